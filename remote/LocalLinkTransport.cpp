/*
 * Runs the client end of the conversation on a QLocalSocket. setState opens the connection when
 * needed, poke sends text_ through send, and the socket's signals lead to readIncoming or fail. A
 * non-null socket_ marks a conversation that has not been torn down: drop clears it, and fail does
 * nothing without it, so several signals about one breakdown give one report.
 */
#include "remote/LocalLinkTransport.h"

#include "remote/LocalEndpoint.h"

#include <QLocalSocket>
#include <unistd.h>

namespace kavrel {

using linkproto::Message;

LocalLinkTransport::LocalLinkTransport() = default;

LocalLinkTransport::~LocalLinkTransport()
{
    // close() below can still wait on the socket; with the callbacks cleared, nothing reaches the
    // owner while this object is being destroyed.
    failed = nullptr;
    textArrived = nullptr;
    close();
}

bool LocalLinkTransport::connected() const
{
    return socket_ && socket_->state() == QLocalSocket::ConnectedState;
}

void LocalLinkTransport::setTarget(const QString& topic, const QString& item)
{
    if (topic == topic_ && item == item_)
        return;
    close();
    topic_ = topic;
    item_ = item;
}

bool LocalLinkTransport::setState(State s)
{
    // Only the mode changes; the socket stays connected, so the next Manual or Automatic skips
    // open().
    if (s == State::None) {
        state_ = State::None;
        return true;
    }
    if (!connected() && !open())
        return false;
    state_ = s;
    return true;
}

bool LocalLinkTransport::open()
{
    // Clears away a socket that is still held but no longer connected.
    drop();
    const QString application = topic_.section(u'|', 0, 0);
    const std::optional<QString> path = endpoint::socketPath(application, &error_);
    if (!path)
        return false;
    auto* socket = new QLocalSocket;
    socket->setReadBufferSize(2 * linkproto::MaxLineBytes);
    socket->connectToServer(*path);
    if (!socket->waitForConnected(ConnectTimeoutMs)) {
        error_ =
            QStringLiteral("no program serves %1 (%2)").arg(application, socket->errorString());
        delete socket;
        return false;
    }
    // The check comes before OPEN is sent, so another user's server learns neither topic nor item.
    if (!endpoint::acceptablePeer(endpoint::peerUid(socket->socketDescriptor()), ::getuid())) {
        error_ = QStringLiteral("%1 is served by another user; refused").arg(*path);
        socket->abort();
        delete socket;
        return false;
    }
    socket_ = socket;
    // A half line or a fault left from the previous conversation must not carry over into this
    // one.
    reader_ = {};
    // The handlers are attached only now, so a failed connection attempt is reported by the return
    // value and error_, not through `failed`.
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this] { readIncoming(); });
    QObject::connect(socket, &QLocalSocket::disconnected, socket,
                     [this] { fail(QStringLiteral("The peer program closed the link.")); });
    QObject::connect(socket, &QLocalSocket::errorOccurred, socket,
                     [this](QLocalSocket::LocalSocketError e) {
                         if (e != QLocalSocket::PeerClosedError)
                             fail(QStringLiteral("The link to the peer program failed: ") +
                                  (socket_ ? socket_->errorString() : QString()) + u'.');
                         else
                             fail(QStringLiteral("The peer program closed the link."));
                     });
    if (!send(Message{QStringLiteral("OPEN"), {topic_, item_}})) {
        drop();
        return false;
    }
    return true;
}

bool LocalLinkTransport::send(const Message& m)
{
    if (!connected()) {
        error_ = QStringLiteral("the conversation is not open");
        return false;
    }
    const QByteArray line = linkproto::encode(m);
    // The limit applies to the escaped line with its LF: 200000 line feeds as text become 400006
    // bytes with POKE and TAB, over the 262144 allowed.
    if (line.size() > linkproto::MaxLineBytes) {
        error_ = QStringLiteral("the link text is too long to send");
        return false;
    }
    if (socket_->write(line) != line.size()) {
        error_ = socket_->errorString();
        return false;
    }
    socket_->flush();
    return true;
}

bool LocalLinkTransport::poke()
{
    if (state_ == State::None) {
        error_ = QStringLiteral("no conversation");
        return false;
    }
    if (!send(Message{QStringLiteral("POKE"), {text_}})) {
        // The reason is put together from error_ before fail() overwrites it. Text that is too
        // long ends the conversation too.
        fail(QStringLiteral("The link text could not be sent: ") + error_ + u'.');
        return false;
    }
    return true;
}

void LocalLinkTransport::readIncoming()
{
    if (!socket_)
        return;
    reader_.feed(socket_->readAll());
    while (reader_.hasMessage()) {
        const Message m = reader_.take();
        if (m.verb == u"ADVISE") {
            text_ = m.fields.first();
            if (textArrived)
                textArrived(text_);
            // The callback may have closed the conversation or changed its target, which clears
            // socket_; the remaining messages are then dropped.
            if (!socket_)
                return;
        } else if (m.verb == u"ERROR") {
            fail(QStringLiteral("The peer program refused the conversation: ") +
                 m.fields.first().left(200));
            return;
        } else if (m.verb == u"CLOSE") {
            fail(QStringLiteral("The peer program ended the conversation."));
            return;
        } else {
            // OPEN and POKE get this far because the reader knows them as verbs, but only the
            // client may send them.
            fail(QStringLiteral("The peer program sent a %1 message, which it may not.")
                     .arg(m.verb));
            return;
        }
    }
    // Checked after the loop, so valid messages that came ahead of the bad line are still
    // delivered.
    if (reader_.failed())
        fail(QStringLiteral("The peer program sent ") + reader_.error() + u'.');
}

void LocalLinkTransport::fail(const QString& reason)
{
    if (!socket_)
        return;
    // Everything is settled before the callback runs, so it sees the state None and may open a new
    // conversation at once.
    drop();
    state_ = State::None;
    error_ = reason;
    if (failed)
        failed(reason);
}

void LocalLinkTransport::drop()
{
    if (!socket_)
        return;
    QLocalSocket* s = socket_;
    // Cleared before abort(), so that anything run by the teardown already finds no conversation.
    socket_ = nullptr;
    QObject::disconnect(s, nullptr, nullptr, nullptr);
    s->abort();
    // drop() can run inside one of this socket's own signals, where deleting it directly would
    // destroy the sender in mid-call.
    s->deleteLater();
}

void LocalLinkTransport::close()
{
    if (connected())
        send(Message{QStringLiteral("CLOSE"), {}});
    // abort() in drop() discards unsent bytes, so CLOSE gets up to 200 ms to leave first.
    if (socket_)
        socket_->waitForBytesWritten(200);
    drop();
    state_ = State::None;
}

} // namespace kavrel
