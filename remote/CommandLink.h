#pragma once

#include "core/Pose.h"
#include "remote/LinkBlock.h"
#include "remote/LinkInfo.h"
#include "remote/LinkTransport.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

namespace kavrel {

class RobotController;
class Playback;
class Session;

// The command link: a conversation with another program that
// steers the sequence and the robot. The program is the client; the peer's
// item holds a command cell and, below it, one line per servo. Whatever the
// peer puts there arrives as link text and runs handlePeerText; the program
// writes the current column's pose back with pokePose.
//
// Own writes never run commands: the link text is written only with the state
// None, and received text is handled only while Automatic. Received text is
// handled one at a time and never inside another operation: text that
// arrives while one runs (the window pumps paint events during moves) waits
// in a queue, and `textWaiting` tells the window to flush it once the
// operation has ended.
//
// While a conversation runs (inConversation) the drag panel gives way to the
// table; `conversationChanged` announces its start and its end.
class CommandLink : public QObject
{
    Q_OBJECT
public:
    using State = LinkTransport::State;

    static QString initialText()
    {
        return QStringLiteral("Use Paste \r\nLink to create \r\nDDE \r\nCommunication\r\n");
    }
    // Received texts kept while an operation runs (or a dialog is open), by
    // count and by the memory their text takes; a peer that sends more before
    // the program gets to them loses the conversation.
    static constexpr std::size_t MaxPending = 1024;
    static constexpr qsizetype MaxPendingBytes = 4 * 1024 * 1024;

    // Sets the link's pokeIfAutomatic hook for the whole life of this object.
    CommandLink(Session& session, LinkTransport& client, RobotController& link, Playback& playback);
    ~CommandLink();
    CommandLink(const CommandLink&) = delete;
    CommandLink& operator=(const CommandLink&) = delete;

    State state() const { return client_.state(); }
    bool isAutomatic() const { return state() == State::Automatic; }
    const LinkTarget& target() const { return target_; }

    // A conversation opened by Paste Link has not ended.
    bool inConversation() const { return open_; }

    // Edit menu items.
    void pasteLink();
    void endConversation();
    // Paste Link is offered while the clipboard holds both link information
    // and text; End DDE Conversation while the conversation is Automatic.
    bool canPasteLink() const;
    bool canEndConversation() const { return isAutomatic(); }

    // Writes "Command" and the servo positions of the current step (or of
    // `pose`, the one a move between poses ended at) to the peer, leaving the
    // conversation Automatic. False when it could not.
    bool pokePose(const Pose* pose = nullptr);

    // The commands and servo values of one received text.
    void handlePeerText(const QString& text);

    // Text from the client; handled now unless an operation runs.
    void received(const QString& text);
    bool hasPending() const { return !pending_.empty(); }
    // Handles the waiting texts, in order, while the conversation is Automatic.
    void flushPending();

    const LinkBlock& block() const { return block_; }

    // A received text waits; the window calls flushPending when it is idle.
    // Without it received text is handled at once.
    std::function<void()> textWaiting;

Q_SIGNALS:
    void conversationChanged();

private:
    void opened(bool automatic);
    void broken(const QString& reason);
    QString pokedText(const Pose* pose) const;
    bool runCommand(const QString& cell);
    void select(const QString& argument);
    void append();
    void applyServoValues();
    void clearPending();
    std::optional<int> linkValue(int row, const QString& text, QStringList& bad) const;

    Session& s_;
    LinkTransport& client_;
    RobotController& link_;
    Playback& playback_;
    LinkBlock block_;
    LinkTarget target_;
    // A conversation was opened by Paste Link and has not ended.
    bool open_ = false;
    bool handling_ = false;
    std::deque<QString> pending_;
    qsizetype pendingBytes_ = 0;
};

} // namespace kavrel
