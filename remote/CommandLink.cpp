/*
 * Turns text from a peer into changes of the step table and moves of the robot, and pokes the
 * current step's servo values back. received queues a text, flushPending takes the queue out in
 * order, and handlePeerText lays one text out in block_, from which the command and the servo
 * values are read. open_ says whether a conversation exists, while the client's state gates both
 * directions: texts are handled in Automatic, and a poke drops to None and climbs back.
 */
#include "remote/CommandLink.h"

#include "core/Autotime.h"
#include "core/Numbers.h"
#include "core/Session.h"
#include "core/StepBoxes.h"
#include "edit/ColumnOps.h"
#include "edit/GrowTable.h"
#include "serial/RobotController.h"
#include "serial/Playback.h"

#include <cmath>

namespace kavrel {

namespace {
constexpr int FirstServoRow = StepTable::FirstServoRow;
} // namespace

CommandLink::CommandLink(Session& session, LinkTransport& client, RobotController& link, Playback& playback)
    : s_(session), client_(client), link_(link), playback_(playback)
{
    client_.setState(State::None);
    client_.setLinkText(initialText());
    client_.textArrived = [this](const QString& text) { received(text); };
    client_.failed = [this](const QString& reason) { broken(reason); };
    link_.pokeIfAutomatic = [this](const Pose* pose) {
        if (isAutomatic())
            pokePose(pose);
    };
}

CommandLink::~CommandLink()
{
    // The client and the controller outlive this object and would otherwise call hooks that point
    // into it.
    link_.pokeIfAutomatic = nullptr;
    client_.textArrived = nullptr;
    client_.failed = nullptr;
}

bool CommandLink::canPasteLink() const
{
    return s_.ui.clipboard.hasLinkInfo() && s_.ui.clipboard.hasText();
}

void CommandLink::pasteLink()
{
    StepTable& g = s_.grid;
    // The table looks as before, its headers renumbered and its times
    // brought up to date.
    s_.undo.record(UndoHistory::Command::PasteLink);
    g.renumberHeaders(1, g.stepCount());
    g.recomputeTotalTimes();

    const QString info = s_.ui.clipboard.linkInfo();
    if (std::optional<LinkTarget> t = parseLinkInfo(info)) {
        client_.setState(State::None);
        if (*t != target_)
            client_.close();
        target_ = *t;
        client_.setTarget(target_.topic, target_.item);
    }
    if (target_.topic.isEmpty()) {
        s_.status(QStringLiteral("DDE Conversation not iniciated: the clipboard's link names no "
                                 "program (application|topic!item expected)."));
        return;
    }
    // pokePose refuses to work while open_ is false, so the flag goes up before the first poke and
    // comes down again when that poke fails.
    open_ = true;
    if (!pokePose()) {
        open_ = false;
        client_.close();
        Q_EMIT conversationChanged();
        s_.status(QStringLiteral("DDE Conversation not iniciated. Topic: ") + target_.topic +
                  QStringLiteral(" ;Item: ") + target_.item + QStringLiteral(" (") +
                  client_.lastError() + u')');
        return;
    }
    Q_EMIT conversationChanged();
    s_.status(QStringLiteral("DDE Conversation Iniciated. Topic: ") + target_.topic +
              QStringLiteral(" ;Item: ") + target_.item);
}

void CommandLink::endConversation()
{
    client_.setState(State::None);
    client_.close();
    open_ = false;
    clearPending();
    Q_EMIT conversationChanged();
    s_.status(QStringLiteral("DDE Conversation Terminated."));
}

void CommandLink::broken(const QString& reason)
{
    if (!open_)
        return;
    open_ = false;
    clearPending();
    client_.setState(State::None);
    Q_EMIT conversationChanged();
    s_.status(QStringLiteral("DDE Conversation Terminated. ") + reason);
}

// Lines are separated by CR with none at the end: servo values 1500 and 1200 give
// "Command\r1500\r1200". A pose is indexed from 0, so row FirstServoRow takes its entry 0.
QString CommandLink::pokedText(const Pose* pose) const
{
    const StepTable& g = s_.grid;
    QString text = QStringLiteral("Command");
    for (int r = FirstServoRow; r <= g.lastServoRow(); ++r)
        text +=
            u'\r' + (pose ? QString::number((*pose)[static_cast<std::size_t>(r - FirstServoRow)])
                          : g.cell(r, s_.currentColumn));
    return text;
}

bool CommandLink::pokePose(const Pose* pose)
{
    if (!open_)
        return false;
    StepTable& g = s_.grid;
    // The text is written under None and sent under Manual, and Automatic returns once the poke
    // has succeeded. An early return skips that last step, and flushPending leaves texts waiting
    // as long as the state is not Automatic.
    client_.setState(State::None);
    g.setSelection(FirstServoRow, g.lastServoRow(), s_.currentColumn, s_.currentColumn);
    client_.setLinkText(pokedText(pose));
    if (!client_.setState(State::Manual))
        return false;
    if (!client_.poke())
        return false;
    return client_.setState(State::Automatic);
}

void CommandLink::received(const QString& text)
{
    if (!open_)
        return;
    // A QChar takes 2 bytes, so the 4 MiB limit is 2097152 characters. Exactly that much may wait,
    // and up to 1024 texts; the text that goes beyond either limit ends the conversation, and
    // broken drops the whole queue.
    const qsizetype bytes = text.size() * qsizetype(sizeof(QChar));
    if (pending_.size() >= MaxPending || pendingBytes_ + bytes > MaxPendingBytes) {
        const QString reason =
            pending_.size() >= MaxPending
                ? QStringLiteral("The peer program sent more than the link can keep.")
                : QStringLiteral("The peer program sent more text than the link can keep "
                                 "(%1 MB waiting).")
                      .arg(MaxPendingBytes / (1024 * 1024));
        client_.close();
        broken(reason);
        return;
    }
    pending_.push_back(text);
    pendingBytes_ += bytes;
    if (textWaiting)
        textWaiting();
    else
        flushPending();
}

void CommandLink::flushPending()
{
    if (handling_)
        return;
    while (!pending_.empty() && isAutomatic()) {
        // The text is copied out and its bytes are taken off before handling, because clearPending
        // may empty the queue in the middle; subtracting afterwards would make pendingBytes_
        // negative.
        const QString text = pending_.front();
        pending_.pop_front();
        pendingBytes_ -= text.size() * qsizetype(sizeof(QChar));
        handlePeerText(text);
    }
    if (!open_)
        clearPending();
}

void CommandLink::clearPending()
{
    pending_.clear();
    pendingBytes_ = 0;
}

void CommandLink::handlePeerText(const QString& text)
{
    if (!isAutomatic() || handling_)
        return;
    // layOut overwrites block_ in place while append and applyServoValues read from it, so a
    // second text must not get in before the first is done.
    handling_ = true;
    block_.layOut(text);
    const QString& cell = block_.cell(1, 1);
    bool stop = false;
    // "COMMAND" is skipped here, and "Command", as pokePose writes it, matches no word in
    // runCommand, so either way the servo values below are applied.
    if (!cell.isEmpty() && cell != u"COMMAND")
        stop = runCommand(cell);
    if (!stop)
        applyServoValues();
    handling_ = false;
}

// True when the command ends the handling.
bool CommandLink::runCommand(const QString& cell)
{
    // The first comma splits the cell and the word is not trimmed: "select,-2" gives SELECT and
    // "-2". After an unknown word the block's servo values are applied; after a known one they are
    // not, though APPEND reads the block itself.
    const qsizetype comma = cell.indexOf(u',');
    const QString word = (comma < 0 ? cell : cell.left(comma)).toUpper();
    const QString argument = comma < 0 ? QString() : cell.mid(comma + 1);
    if (word == u"SELECT") {
        select(argument);
    } else if (word == u"AUTOTIME") {
        autotimeAll(s_);
    } else if (word == u"INSERTCOL") {
        columns::insertColumn(s_);
    } else if (word == u"DELETECOL") {
        columns::deleteCol(s_);
    } else if (word == u"GOFIRSTCOL") {
        // The moves on the way send no pokes.
        client_.setState(State::None);
        playback_.goToFirstCol();
        // The conversation may have ended while the robot moved, and Automatic must not be set on
        // a closed one.
        if (open_)
            client_.setState(State::Automatic);
    } else if (word == u"APPEND") {
        append();
    } else {
        return false;
    }
    if (open_)
        pokePose();
    return true;
}

void CommandLink::select(const QString& argument)
{
    StepTable& g = s_.grid;
    const std::optional<double> n = num::parseDecimal(argument);
    if (!n) {
        s_.status(QStringLiteral("Link command SELECT needs a whole number of steps, not \"") +
                  argument.left(40) + QStringLiteral("\"."));
        return;
    }
    // The number counts steps from the cursor: from column 3, "2" leads to 5 if the table reaches
    // that far, and "-5" to -2, which becomes 1. The sum stays a double until it is limited,
    // because casting a huge value to int is undefined.
    const double target = g.cursorCol() + num::roundHalfEven(*n);
    const int col =
        target <= 0 ? 1 : static_cast<int>(std::min<double>(target, g.trailingColumn()));
    if (col == g.trailingColumn()) {
        // The robot walks to the last step first, so that it holds the pose of
        // the appended step (a copy of the last) when that becomes current.
        g.setCursorCol(col - 1);
        if (s_.isOnLine())
            s_.robot->walkTo(col - 1);
        g.setCursorCol(col);
        growTable(s_);
    } else {
        g.setCursorCol(col);
    }
    // The cursor is read again instead of using col, since growTable puts it back on the last step
    // when the table is full.
    if (s_.isOnLine())
        s_.robot->walkTo(g.cursorCol());
    stepboxes::showCurrentStep(s_);
}

std::optional<int> CommandLink::linkValue(int row, const QString& text, QStringList& bad) const
{
    const std::optional<double> v = num::readPrefixed(text);
    if (!v) {
        bad << QString::number(row - FirstServoRow);
        return std::nullopt;
    }
    // The limits are indexed by table row, while bad lists servo numbers. A value out of range is
    // limited without being reported: with limits 600 and 2400, "2600" gives 2400, and "1500.5"
    // rounds to the even 1500.
    const auto i = static_cast<std::size_t>(row);
    if (*v < s_.config.lowerLimit[i])
        return s_.config.lowerLimit[i];
    if (*v > s_.config.upperLimit[i])
        return s_.config.upperLimit[i];
    return static_cast<int>(num::roundHalfEven(*v));
}

void CommandLink::applyServoValues()
{
    StepTable& g = s_.grid;
    // Between a key's press and its release the cursor may stand on the blank
    // column after the last step. Values always land in a step: the blank
    // column becomes one as the release would make it, or on a full table
    // the cursor goes back to the last step.
    if (g.cursorCol() > g.stepCount())
        growTable(s_);
    const int col = g.cursorCol();
    QStringList bad;
    for (int r = FirstServoRow; r <= g.lastServoRow(); ++r) {
        const QString& text = block_.cell(r - 2, 1);
        if (text.isEmpty())
            continue;
        const std::optional<int> v = linkValue(r, text, bad);
        if (!v)
            continue;
        const QString written = QString::number(*v);
        // A value equal to the table's text is skipped, so a peer that echoes the current step's
        // values, when they lie within the limits, neither moves the robot nor changes a cell.
        if (written == g.cell(r, col))
            continue;
        s_.robot->sendServo(r - FirstServoRow, *v);
        g.setCell(r, col, written);
    }
    if (!bad.isEmpty())
        s_.status(QStringLiteral("Link values that are not numbers were left out (servo ") +
                  bad.join(QStringLiteral(", ")) + QStringLiteral(")."));
}

void CommandLink::append()
{
    StepTable& g = s_.grid;
    const int last = g.stepCount();
    if (s_.currentColumn != last) {
        g.setCursorCol(last);
        if (s_.isOnLine())
            s_.robot->walkTo(last);
    }
    // Column 1 and every column after it up to the first one left all empty.
    int width = 1;
    // Column 1 counts even when it holds nothing but the command. Text in columns 1, 2 and 4 gives
    // a width of 2, and column 4 is ignored.
    while (width < LinkBlock::MaxCells) {
        bool empty = true;
        for (int l = 1; l <= block_.lines() && empty; ++l)
            empty = block_.cell(l, width + 1).isEmpty();
        if (empty)
            break;
        ++width;
    }
    const int room = StepTable::MaxColumns - g.columnCount();
    if (room <= 0) {
        s_.status(gridFullText());
        return;
    }
    width = std::min(width, room);
    QStringList bad;
    {
        TableUpdate batch(g);
        // The blank column after the last step becomes the first new step: with 5 steps and a
        // width of 2, columns 6 and 7 are filled and column 8 is the new blank.
        g.setColumnCount(g.columnCount() + width);
        for (int k = 1; k <= width; ++k) {
            const int col = last + k;
            g.setCell(StepTable::HeaderRow, col, QString::number(col));
            g.setCell(StepTable::InRow, col, QStringLiteral("2"));
            g.setCell(StepTable::DtRow, col, QStringLiteral("0"));
            for (int r = FirstServoRow; r <= g.lastServoRow(); ++r) {
                const QString& text = block_.cell(r - 2, k);
                std::optional<int> v;
                if (!text.isEmpty())
                    v = linkValue(r, text, bad);
                // An empty or unreadable value copies the former last step, not the new column
                // before it.
                g.setCell(r, col, v ? QString::number(*v) : g.cell(r, last));
            }
        }
        g.recomputeTotalTimes();
        g.setCursorCol(last + width);
        g.setSelection(g.cursorRow(), g.cursorRow(), last + width, last + width);
    }
    if (s_.isOnLine())
        s_.robot->walkTo(g.cursorCol());
    stepboxes::showCurrentStep(s_);
    if (!bad.isEmpty())
        s_.status(QStringLiteral("Link values that are not numbers were left out (servo ") +
                  bad.join(QStringLiteral(", ")) + QStringLiteral(")."));
    else
        s_.status(QStringLiteral("%1 new cols appended at the end of data grid.").arg(width));
}

} // namespace kavrel
