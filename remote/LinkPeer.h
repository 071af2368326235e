#pragma once

#include "remote/LinkInfo.h"
#include "remote/LinkProtocol.h"

#include <QObject>
#include <QString>
#include <memory>
#include <sys/types.h>
#include <vector>

class QLocalSocket;
class QSocketNotifier;

namespace kavrel {

// The serving end of the command link, as another program offers it: one
// topic and one item of application `application`, served at
// endpoint::socketPath(application). Only connections of the same user are
// accepted; a conversation must open on exactly this topic and item (after
// the same reduction Paste Link applies to the link information). Every poke
// becomes the item's text; setItemText sends the new text to every open
// conversation.
//
// It keeps listening whatever its clients do: at most MaxConnections
// connections are kept (more are refused); a connection that has not opened
// its conversation, or holds an unfinished line, for IdleTimeoutMs is dropped;
// a connection that cannot be accepted for want of file descriptors is refused
// and the socket stays.
class LinkPeer : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxConnections = 32;
    static constexpr int IdleTimeoutMs = 10000;

    LinkPeer(const QString& application, const QString& topic, const QString& item,
             QObject* parent = nullptr);
    ~LinkPeer() override;

    // Listens at the application's socket. A socket file left by a peer that
    // is gone is replaced; one that still answers is not. False with the
    // reason in *error.
    bool listen(QString* error = nullptr);
    QString socketPath() const { return path_; }

    // "application|topic!item", as the clipboard carries it.
    QString linkInfo() const;
    QString itemText() const { return text_; }
    void setItemText(const QString& text);
    int conversations() const;
    // Connections kept, with a conversation open or not yet.
    int connections() const { return static_cast<int>(conversations_.size()); }
    // For tests: other bounds than MaxConnections and IdleTimeoutMs.
    void setLimits(int maxConnections, int idleTimeoutMs);

    // Sends raw bytes to every open conversation (for checking how the program
    // copes with a peer that breaks the protocol).
    void sendRaw(const QByteArray& bytes);
    // Ends every conversation with CLOSE.
    void closeAll();

Q_SIGNALS:
    void opened(const QString& topic, const QString& item);
    void poked(const QString& text);
    void closed(const QString& reason);
    void refused(const QString& reason);

private:
    struct Conversation;
    void accept();
    void acceptWithoutDescriptors();
    void pauseListening();
    void take(int fd);
    void readFrom(Conversation& c);
    void watchIdle(Conversation& c);
    void end(Conversation& c, const QString& reason, bool sayError);
    void stopListening();

    QString application_;
    QString topic_;
    QString item_;
    LinkTarget expected_;
    QString text_;
    QString path_;
    int maxConnections_ = MaxConnections;
    int idleTimeoutMs_ = IdleTimeoutMs;
    // The listening socket, its notifier, and a descriptor held in reserve
    // so that a connection can still be taken and closed when the process
    // has no descriptor left.
    int listenFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    int spareFd_ = -1;
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
    std::vector<std::unique_ptr<Conversation>> conversations_;
};

} // namespace kavrel
