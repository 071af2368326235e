#include "remote/LinkPeer.h"

#include "remote/LocalEndpoint.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace kavrel {

using linkproto::Message;

struct LinkPeer::Conversation
{
    QLocalSocket* socket = nullptr;
    linkproto::LineReader reader;
    bool open = false;
};

LinkPeer::LinkPeer(const QString& application, const QString& topic, const QString& item,
                   QObject* parent)
    : QObject(parent), application_(application), topic_(topic), item_(item)
{
    expected_ = parseLinkInfo(linkInfo()).value_or(LinkTarget{});
}

LinkPeer::~LinkPeer()
{
    for (auto& c : conversations_)
        QObject::disconnect(c->socket, nullptr, this, nullptr);
    conversations_.clear();
    if (server_)
        server_->close();
}

QString LinkPeer::linkInfo() const
{
    return application_ + u'|' + topic_ + u'!' + item_;
}

bool LinkPeer::listen(QString* error)
{
    const std::optional<QString> path = endpoint::socketPath(application_, error);
    if (!path)
        return false;
    if (QFileInfo::exists(*path)) {
        QLocalSocket probe;
        probe.connectToServer(*path);
        if (probe.waitForConnected(300)) {
            probe.abort();
            if (error)
                *error = QStringLiteral("%1 is already served by another program").arg(*path);
            return false;
        }
        QLocalServer::removeServer(*path);
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(*path)) {
        if (error)
            *error = server_->errorString();
        delete server_;
        server_ = nullptr;
        return false;
    }
    path_ = *path;
    connect(server_, &QLocalServer::newConnection, this, &LinkPeer::accept);
    return true;
}

void LinkPeer::accept()
{
    while (QLocalSocket* s = server_->nextPendingConnection()) {
        if (!endpoint::acceptablePeer(endpoint::peerUid(s->socketDescriptor()), ::getuid())) {
            s->abort();
            s->deleteLater();
            Q_EMIT refused(QStringLiteral("a connection of another user"));
            continue;
        }
        s->setReadBufferSize(2 * linkproto::MaxLineBytes);
        auto c = std::make_unique<Conversation>();
        c->socket = s;
        Conversation* raw = c.get();
        conversations_.push_back(std::move(c));
        connect(s, &QLocalSocket::readyRead, this, [this, raw] { readFrom(*raw); });
        connect(s, &QLocalSocket::disconnected, this,
                [this, raw] { end(*raw, QStringLiteral("the program closed the link"), false); });
    }
}

void LinkPeer::readFrom(Conversation& c)
{
    c.reader.feed(c.socket->readAll());
    while (c.reader.hasMessage()) {
        const Message m = c.reader.take();
        if (m.verb == u"OPEN") {
            if (c.open || m.fields[0] != expected_.topic || m.fields[1] != expected_.item) {
                end(c, QStringLiteral("unknown topic or item: %1 %2").arg(m.fields[0], m.fields[1]),
                    true);
                return;
            }
            c.open = true;
            Q_EMIT opened(m.fields[0], m.fields[1]);
        } else if (m.verb == u"POKE" && c.open) {
            text_ = m.fields[0];
            Q_EMIT poked(text_);
        } else if (m.verb == u"CLOSE") {
            end(c, QStringLiteral("the program ended the conversation"), false);
            return;
        } else {
            end(c, QStringLiteral("a %1 message out of place").arg(m.verb), true);
            return;
        }
    }
    if (c.reader.failed())
        end(c, c.reader.error(), true);
}

void LinkPeer::end(Conversation& c, const QString& reason, bool sayError)
{
    QLocalSocket* s = c.socket;
    QObject::disconnect(s, nullptr, this, nullptr);
    if (sayError && s->state() == QLocalSocket::ConnectedState) {
        s->write(linkproto::encode(Message{QStringLiteral("ERROR"), {reason}}));
        s->flush();
    }
    s->disconnectFromServer();
    s->deleteLater();
    const bool wasOpen = c.open;
    std::erase_if(conversations_, [&](const auto& p) { return p.get() == &c; });
    if (wasOpen || sayError)
        Q_EMIT closed(reason);
}

void LinkPeer::setItemText(const QString& text)
{
    text_ = text;
    const QByteArray line = linkproto::encode(Message{QStringLiteral("ADVISE"), {text}});
    for (auto& c : conversations_)
        if (c->open) {
            c->socket->write(line);
            c->socket->flush();
        }
}

int LinkPeer::conversations() const
{
    int n = 0;
    for (const auto& c : conversations_)
        n += c->open ? 1 : 0;
    return n;
}

void LinkPeer::sendRaw(const QByteArray& bytes)
{
    for (auto& c : conversations_) {
        c->socket->write(bytes);
        c->socket->flush();
    }
}

void LinkPeer::closeAll()
{
    const QByteArray line = linkproto::encode(Message{QStringLiteral("CLOSE"), {}});
    while (!conversations_.empty()) {
        Conversation& c = *conversations_.back();
        c.socket->write(line);
        c.socket->flush();
        end(c, QStringLiteral("the peer ended the conversation"), false);
    }
}

} // namespace kavrel
