#pragma once

#include "remote/LinkTransport.h"
#include "remote/LinkProtocol.h"

#include <QPointer>

class QLocalSocket;

namespace kavrel {

// The conversation over a local socket: the peer application serves it at
// endpoint::socketPath(application) (the application is the part of the topic
// before its "|"). Connecting checks that the server runs as the same user
// (SO_PEERCRED) and refuses anyone else's socket. Incoming text is read on
// the thread that owns the client, from the event loop.
//
// Connecting waits at most ConnectTimeoutMs. Messages are bounded
// (linkproto::MaxLineBytes); a peer that disconnects, refuses, or sends
// anything the protocol does not allow ends the conversation: the state goes
// to None and `failed` is called once.
class LocalLinkTransport : public LinkTransport
{
public:
    static constexpr int ConnectTimeoutMs = 2000;

    LocalLinkTransport();
    ~LocalLinkTransport() override;

    void setTarget(const QString& topic, const QString& item) override;
    bool setState(State s) override;
    State state() const override { return state_; }
    void setLinkText(const QString& text) override { text_ = text; }
    QString linkText() const override { return text_; }
    bool poke() override;
    void close() override;
    QString lastError() const override { return error_; }

    bool connected() const;

private:
    bool open();
    bool send(const linkproto::Message& m);
    void readIncoming();
    void fail(const QString& reason);
    void drop();

    QString topic_;
    QString item_;
    QString text_;
    QString error_;
    State state_ = State::None;
    QPointer<QLocalSocket> socket_;
    linkproto::LineReader reader_;
};

} // namespace kavrel
