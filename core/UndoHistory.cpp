#include "core/UndoHistory.h"

#include "core/Session.h"
#include "core/StepBoxes.h"
#include "core/StepTable.h"

#include <algorithm>

namespace kavrel {

namespace {

constexpr int In = StepTable::InRow;

bool holdsSeparator(const QString& text)
{
    return text.contains(u'\t') || text.contains(u'\r');
}

// The name the Undo item gives each command after "&Undo " or "&Redo ".
QString commandName(UndoHistory::Command command)
{
    switch (command) {
    case UndoHistory::Command::CutColumns:
        return QStringLiteral("Grid Till Cut Cols.");
    case UndoHistory::Command::DeleteColumns:
        return QStringLiteral("Grid Till Delete Cols.");
    case UndoHistory::Command::BkspaceColumn:
        return QStringLiteral("Grid Till Bkspace Cols.");
    case UndoHistory::Command::CopyCells:
        return QStringLiteral("Grid Till Copy Cells");
    case UndoHistory::Command::PasteInserting:
        return QStringLiteral("Grid Till Paste Ins.");
    case UndoHistory::Command::PasteOverwriting:
        return QStringLiteral("Paste Overw. Grid");
    case UndoHistory::Command::PasteLink:
        return QStringLiteral("Grid Till Paste Link");
    }
    return QString();
}

// An empty text means the clipboard held nothing: it is emptied rather than
// given an empty text, so that a later paste says so.
void putOnClipboard(Session& s, const ClipboardContent& content)
{
    s.ui.clipboard.clear();
    if (!content.isEmpty())
        s.ui.clipboard.setContent(content);
}

} // namespace

UndoState UndoState::take(const StepTable& g, const ClipboardContent& clipboard)
{
    UndoState state;
    state.clipboard = clipboard;
    const int c = g.columnCount();
    state.columnCount = c;
    state.columns = g.columnsCopy(1, c - 2);
    // The copies share their cells with the table; only their tT cells, kept
    // apart from the shared columns, get the labels.
    bool labelSeparator = false;
    for (int i = 0; i < state.columns.columnCount(); ++i) {
        const QString label = g.label(i + 1);
        labelSeparator = labelSeparator || holdsSeparator(label);
        state.columns.setCell(StepTable::TtRow, i, label);
    }
    state.clean = !labelSeparator && !g.rowsHoldSeparators(In, StepTable::DtRow) &&
                  !g.rowsHoldSeparators(StepTable::FirstServoRow, g.lastServoRow());
    return state;
}

UndoHistory::UndoHistory(Session& s, int limit) : s_(s), limit_(std::max(limit, 1)) {}

QString UndoHistory::caption() const
{
    if (done_ > 0)
        return QStringLiteral("&Undo ") + commandName(commands_[done_ - 1].command);
    if (canRedo())
        return QStringLiteral("&Redo ") + commandName(commands_[done_].command);
    return wasReset_ ? QStringLiteral("Can't &Undo") : QStringLiteral("Can't Undo");
}

void UndoHistory::record(Command command)
{
    commands_.erase(commands_.begin() + static_cast<std::ptrdiff_t>(done_), commands_.end());
    commands_.push_back(
        SnapshotCommand{command, UndoState::take(s_.grid, s_.ui.clipboard.content()), UndoState{}});
    while (commands_.size() > static_cast<std::size_t>(limit_))
        commands_.pop_front();
    done_ = commands_.size();
    Q_EMIT changed();
}

void UndoHistory::choose()
{
    if (done_ > 0)
        undo();
    else
        redo();
}

void UndoHistory::undo()
{
    if (done_ == 0 || commands_[done_ - 1].before.columnCount < 3)
        return;
    SnapshotCommand& command = commands_[--done_];
    // The item shows its new caption before the robot goes home.
    Q_EMIT changed();
    exchange(command.before, command.after);
}

void UndoHistory::redo()
{
    if (!canRedo() || commands_[done_].after.columnCount < 3)
        return;
    SnapshotCommand& command = commands_[done_++];
    Q_EMIT changed();
    exchange(command.after, command.before);
}

void UndoHistory::reset()
{
    commands_.clear();
    done_ = 0;
    wasReset_ = true;
    Q_EMIT changed();
}

void UndoHistory::exchange(UndoState& incoming, UndoState& outgoing)
{
    StepTable& g = s_.grid;
    const int n = g.lastServoRow();

    int presentCount = 0;
    {
        TableUpdate batch(g);
        presentCount = g.columnCount();
        g.parkLabels(1, presentCount - 2);
    }
    // The present steps are taken as they stand now, before going Off Line
    // moves the robot from the table's poses: the copy shares the columns.
    UndoState present;
    present.columnCount = presentCount;
    present.columns = g.columnsCopy(1, presentCount - 2);
    present.clean = !g.rowsHoldSeparators(In, n);

    present.clipboard = s_.ui.clipboard.content();
    putOnClipboard(s_, incoming.clipboard);

    // The robot goes home before the table changes under it.
    if (s_.isOnLine())
        s_.robot->selectOffLine();

    {
        TableUpdate batch(g);
        const int c = incoming.columnCount;
        if (!g.rowsHoldSeparators(In, n) && incoming.clean && incoming.rowCount() == g.rowCount()) {
            // The incoming columns take the steps' places, which is what
            // writing their text over them gives.
            g.setColumnCount(c - 1);
            g.setColumnCount(c);
            g.swapColumnRows(In, n, 1, incoming.columns);
        } else {
            // The rows in use may differ from the recording's (the number of
            // units changed): the text is written over rows 1..N.
            const QString text = incoming.text();
            g.setColumnCount(c - 1);
            g.setColumnCount(c);
            g.setRangeText(In, 1, n, c - 2, text);
        }
        g.restoreLabels(1, c - 2);
        g.setSelection(In, n, 1, c - 2);
        // The robot's step must still exist; Off Line it is only a number.
        if (s_.currentColumn > c - 2)
            s_.currentColumn = c - 2;
    }
    incoming = UndoState{};
    outgoing = std::move(present);
    stepboxes::showCurrentStep(s_);
    g.recomputeTotalTimes();
}

} // namespace kavrel
