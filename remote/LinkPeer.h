#pragma once

#include "remote/LinkInfo.h"
#include "remote/LinkProtocol.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace kavrel {

// The serving end of the command link, as another program offers it: one
// topic and one item of application `application`, served at
// endpoint::socketPath(application). Only connections of the same user are
// accepted; a conversation must open on exactly this topic and item (after
// the same reduction Paste Link applies to the link information). Every poke
// becomes the item's text; setItemText sends the new text to every open
// conversation.
class LinkPeer : public QObject
{
    Q_OBJECT
public:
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
    void readFrom(Conversation& c);
    void end(Conversation& c, const QString& reason, bool sayError);

    QString application_;
    QString topic_;
    QString item_;
    LinkTarget expected_;
    QString text_;
    QString path_;
    QLocalServer* server_ = nullptr;
    std::vector<std::unique_ptr<Conversation>> conversations_;
};

} // namespace kavrel
