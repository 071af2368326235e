/*
 * Serves one topic and item to other programs over a Unix-domain socket. The listening socket's
 * notifier runs accept, take wraps an accepted descriptor in a Conversation, and readFrom works
 * through its lines: OPEN must come before POKE, and CLOSE or a message out of place leads to end.
 * In the other direction, setItemText and closeAll write to the entries of conversations_. end
 * removes an entry and destroys it, so a caller must not touch the conversation afterwards.
 */
#include "remote/LinkPeer.h"

#include "remote/LocalEndpoint.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kavrel {

using linkproto::Message;

namespace {

// A listening socket may wait for a moment after a failure it cannot clear
// at once (a descriptor shortage the reserve could not cover).
constexpr int RetryListeningMs = 100;

int openSpare()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

// Held by unique_ptr, so its address stays put when conversations_ changes and the lambdas in take
// can keep a plain pointer to it. The socket belongs to the LinkPeer by Qt parentage and is
// deleted through end or the destructor.
struct LinkPeer::Conversation
{
    QLocalSocket* socket = nullptr;
    linkproto::LineReader reader;
    bool open = false;
    // Runs while the connection has not opened its conversation or holds an
    // unfinished line; when it runs out, the connection is dropped. A child
    // of the socket, so that it goes when the socket does.
    QTimer* idle = nullptr;
};

LinkPeer::LinkPeer(const QString& application, const QString& topic, const QString& item,
                   QObject* parent)
    : QObject(parent), application_(application), topic_(topic), item_(item)
{
    // The own link text goes through the same parser as a clipboard's, so the topic compared in
    // OPEN has the same form: with the application, and without a folder path before a bracket.
    expected_ = parseLinkInfo(linkInfo()).value_or(LinkTarget{});
}

LinkPeer::~LinkPeer()
{
    // abort can emit disconnected, which would run end and erase from the list being walked, so
    // the signals are cut first.
    for (auto& c : conversations_) {
        QObject::disconnect(c->socket, nullptr, this, nullptr);
        c->socket->abort();
        delete c->socket;
    }
    conversations_.clear();
    stopListening();
}

QString LinkPeer::linkInfo() const
{
    return application_ + u'|' + topic_ + u'!' + item_;
}

void LinkPeer::setLimits(int maxConnections, int idleTimeoutMs)
{
    maxConnections_ = maxConnections;
    idleTimeoutMs_ = idleTimeoutMs;
}

bool LinkPeer::listen(QString* error)
{
    const std::optional<QString> path = endpoint::socketPath(application_, error);
    if (!path)
        return false;
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QByteArray native = QFile::encodeName(*path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs a terminating zero, so a name that just fills sun_path is refused too.
    if (native.size() >= qsizetype(sizeof address.sun_path))
        return fail(QStringLiteral("%1 is too long a path for a socket").arg(*path));
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    // bind fails on an existing file, even one left by a program that has ended. A file where
    // nobody answers within 300 ms counts as left over and is removed.
    if (QFileInfo::exists(*path)) {
        QLocalSocket probe;
        probe.connectToServer(*path);
        if (probe.waitForConnected(300)) {
            probe.abort();
            return fail(QStringLiteral("%1 is already served by another program").arg(*path));
        }
        ::unlink(native.constData());
    }
    stopListening();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // The folder is the user's alone; the socket is too.
    const mode_t mask = ::umask(0077);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bindError = errno;
    ::umask(mask);
    struct stat st = {};
    if (bound != 0 || ::listen(fd, SOMAXCONN) != 0 || ::fstat(fd, &st) != 0) {
        const int e = bound != 0 ? bindError : errno;
        ::close(fd);
        // When bind failed, the file at the path is not this socket's and stays.
        if (bound == 0)
            ::unlink(native.constData());
        return fail(QStringLiteral("Cannot listen at %1: %2")
                        .arg(*path, QString::fromLocal8Bit(std::strerror(e))));
    }
    struct stat file = {};
    // The file's identity is taken through the path, because fstat on the descriptor describes the
    // socket itself and not its file. stopListening compares it before removing the file.
    if (::stat(native.constData(), &file) == 0) {
        socketDevice_ = file.st_dev;
        socketInode_ = file.st_ino;
    }
    listenFd_ = fd;
    spareFd_ = openSpare();
    path_ = *path;
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &LinkPeer::accept);
    return true;
}

void LinkPeer::stopListening()
{
    if (listenFd_ < 0)
        return;
    // The notifier goes before its descriptor is closed, so it does not watch a closed or reused
    // number. Conversations already taken go on.
    delete notifier_;
    notifier_ = nullptr;
    ::close(listenFd_);
    listenFd_ = -1;
    if (spareFd_ >= 0)
        ::close(spareFd_);
    spareFd_ = -1;
    // Removes the socket file unless another peer has put its own there.
    const QByteArray native = QFile::encodeName(path_);
    struct stat file = {};
    if (::stat(native.constData(), &file) == 0 && file.st_dev == socketDevice_ &&
        file.st_ino == socketInode_)
        ::unlink(native.constData());
}

void LinkPeer::accept()
{
    // One notification may stand for several connections, so they are taken until EAGAIN, which
    // the non-blocking socket gives once none waits.
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            take(fd);
            continue;
        }
        switch (errno) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return;
        // These concern an interrupted call or one connection that failed on its own, so the next
        // is tried at once.
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue;
        case EMFILE:
        case ENFILE:
            acceptWithoutDescriptors();
            return;
        default:
            // Whatever went wrong, the socket stays; try again shortly.
            pauseListening();
            return;
        }
    }
}

// Out of descriptors: the reserve makes room for the waiting connection,
// which is taken and closed at once, so that it does not wait in vain and
// the listening socket does not report it again and again.
void LinkPeer::acceptWithoutDescriptors()
{
    if (spareFd_ >= 0) {
        ::close(spareFd_);
        spareFd_ = -1;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        spareFd_ = openSpare();
        Q_EMIT refused(QStringLiteral("a connection: no file descriptor left (%1)")
                           .arg(QString::fromLocal8Bit(std::strerror(EMFILE))));
        // With the reserve back, further waiting connections make the notifier fire again. If
        // nothing was taken or the reserve is gone, that could repeat without progress, hence the
        // pause.
        if (fd >= 0 && spareFd_ >= 0)
            return;
    }
    pauseListening();
}

void LinkPeer::pauseListening()
{
    if (!notifier_)
        return;
    notifier_->setEnabled(false);
    QTimer::singleShot(RetryListeningMs, this, [this] {
        if (!notifier_)
            return;
        if (spareFd_ < 0)
            spareFd_ = openSpare();
        notifier_->setEnabled(true);
        accept();
    });
}

void LinkPeer::take(int fd)
{
    if (!endpoint::acceptablePeer(endpoint::peerUid(fd), ::getuid())) {
        ::close(fd);
        Q_EMIT refused(QStringLiteral("a connection of another user"));
        return;
    }
    if (connections() >= maxConnections_) {
        ::close(fd);
        Q_EMIT refused(QStringLiteral("a connection: %1 connections are open").arg(connections()));
        return;
    }
    auto* s = new QLocalSocket(this);
    // The descriptor is this method's to close until setSocketDescriptor succeeds; from then on
    // the socket closes it.
    if (!s->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(fd);
        delete s;
        return;
    }
    // Qt stops reading ahead at this size, so a fast sender has to wait instead of filling memory.
    s->setReadBufferSize(2 * linkproto::MaxLineBytes);
    auto c = std::make_unique<Conversation>();
    c->socket = s;
    Conversation* raw = c.get();
    conversations_.push_back(std::move(c));
    raw->idle = new QTimer(s);
    raw->idle->setSingleShot(true);
    raw->idle->setInterval(idleTimeoutMs_);
    connect(raw->idle, &QTimer::timeout, this, [this, raw] {
        end(*raw,
            raw->open ? QStringLiteral("a line left unfinished for %1 ms").arg(idleTimeoutMs_)
                      : QStringLiteral("no conversation opened in %1 ms").arg(idleTimeoutMs_),
            true);
    });
    raw->idle->start();
    connect(s, &QLocalSocket::readyRead, this, [this, raw] { readFrom(*raw); });
    connect(s, &QLocalSocket::disconnected, this,
            [this, raw] { end(*raw, QStringLiteral("the program closed the link"), false); });
    // Bytes may have come with the connection.
    if (s->bytesAvailable() > 0)
        QTimer::singleShot(0, s, [this, raw] { readFrom(*raw); });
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
            // CLOSE is accepted before OPEN too; closed is then not emitted, as nothing had been
            // opened.
            end(c, QStringLiteral("the program ended the conversation"), false);
            return;
        } else {
            end(c, QStringLiteral("a %1 message out of place").arg(m.verb), true);
            return;
        }
    }
    // Tested after the loop, so whole messages received before the faulty line still count.
    if (c.reader.failed()) {
        end(c, c.reader.error(), true);
        return;
    }
    watchIdle(c);
}

// An open conversation may stay silent without limit between whole lines, but not in the middle of
// one.
void LinkPeer::watchIdle(Conversation& c)
{
    // The time counts from the moment the connection began to wait, not from
    // its last byte, so that a trickle does not keep it.
    if (c.open && c.reader.buffered() == 0)
        c.idle->stop();
    else if (!c.idle->isActive())
        c.idle->start();
}

void LinkPeer::end(Conversation& c, const QString& reason, bool sayError)
{
    QLocalSocket* s = c.socket;
    // disconnectFromServer can emit disconnected at once, which would call end again for an entry
    // already being removed.
    QObject::disconnect(s, nullptr, this, nullptr);
    c.idle->stop();
    QObject::disconnect(c.idle, nullptr, this, nullptr);
    if (sayError && s->state() == QLocalSocket::ConnectedState) {
        s->write(linkproto::encode(Message{QStringLiteral("ERROR"), {reason}}));
        s->flush();
    }
    s->disconnectFromServer();
    // end may run inside a signal of this socket or of its child timer, so the deletion waits for
    // the event loop.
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

// The bytes go out unencoded and also to connections without an open conversation, so the caller
// supplies the line format.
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
    // end erases the entry, which would upset a range-for over the list; taking the last one until
    // none is left does not.
    while (!conversations_.empty()) {
        Conversation& c = *conversations_.back();
        c.socket->write(line);
        c.socket->flush();
        end(c, QStringLiteral("the peer ended the conversation"), false);
    }
}

} // namespace kavrel
