#pragma once

#include "core/Clipboard.h"
#include "core/TextTable.h"

#include <QObject>
#include <QString>
#include <deque>
#include <vector>

namespace kavrel {

class Session;
class StepTable;

// What an undo puts back: rows 1..N of steps 1..C-2 with the labels parked in
// the tT row (each label in the tT cell of its own step), and the clipboard
// text. The steps are kept as a copy of the table's columns, which shares
// every column with the table until one side changes it, so that taking and
// putting them back costs neither a text round trip nor memory for the
// columns a command leaves alone; the text form is built on demand.
struct UndoState
{
    // Column count C of the table when taken (steps 1..C-2, trailing column).
    // 0: the state is not held (the table holds it).
    int columnCount = 0;
    // The steps' whole columns, as many rows as the table had. Only rows
    // 1..N count; row 0 is whatever the columns held.
    TextTable columns{0, 0};
    // Whether no cell of rows 1..N held a TAB or a CR when they were taken:
    // only then are the columns the same as their text read back.
    bool clean = true;
    // The clipboard's content, copied cells kept as cells (their text is
    // not made for the undo store).
    ClipboardContent clipboard;

    // The state of `g` and of the clipboard's content `clipboard`; `g` is
    // not touched (its labels are parked in the copies only).
    static UndoState take(const StepTable& g, const ClipboardContent& clipboard);

    // The selection text of rows 1..N of the steps.
    QString text() const
    {
        if (columns.columnCount() == 0 || rowCount() < 2)
            return QString();
        return columns.rangeText(1, 0, rowCount() - 1, columns.columnCount() - 1);
    }
    int rowCount() const { return columns.columnCount() == 0 ? 0 : columns.rowCount(); }
};

// The history of the recorded table commands, owned by the Session: every
// command holds the state before it and, once undone, the state after it, so
// undoing and redoing are the same exchange of the table and the clipboard
// text with the command's other state. Whatever changed in the table without
// a recording since (typing, Insert Column, autotime) goes out with the table
// and comes back with it.
//
// The history keeps at most `limit` commands; the program uses one level, and
// then the Undo item alternates between undoing and redoing the one command
// (choose()). With a higher limit, record() and undo()/redo() already keep
// the older commands; what changes is the menu: choose() would only undo
// (undoing further back), a Redo item would call redo(), canUndo() would be
// the undo side alone and a redoCaption() would name the command redo() takes.
//
// It publishes the Undo item's state (canUndo(), caption()) and says when it
// changes; it never touches a widget.
class UndoHistory : public QObject
{
    Q_OBJECT

public:
    // The commands that record, each named by the Undo item's caption.
    enum class Command
    {
        CutColumns,
        DeleteColumns,
        BkspaceColumn,
        CopyCells,
        PasteInserting,
        PasteOverwriting,
        PasteLink
    };

    explicit UndoHistory(Session& s, int limit = 1);

    int limit() const { return limit_; }

    // Whether the Undo item may be chosen: a command to undo or, with one
    // level, to redo.
    bool canUndo() const { return done_ > 0 || canRedo(); }
    bool canRedo() const { return done_ < commands_.size(); }
    // The Undo item's caption: "Can't Undo" before anything was recorded,
    // "Can't &Undo" after a reset, "&Undo " or "&Redo " followed by the name
    // of the command that choosing the item undoes or redoes.
    QString caption() const;

    // Records `command` before it changes anything: the steps and the
    // clipboard text as they are now. Touches neither the table (not even
    // its selection) nor the clipboard. Commands that stood undone are gone;
    // past the limit the oldest goes.
    void record(Command command);

    // The Undo item: undoes the last command, or redoes it while it stands
    // undone. Does nothing while canUndo() is false.
    void choose();
    // The exchange for the last done command, and for the next undone one.
    // Either first goes Off Line if the program is On Line (the robot goes
    // home before the table changes), then exchanges the clipboard text and
    // the table with the command's other state; every step ends selected
    // (rows 1..N) and current column keeps its step while that exists.
    void undo();
    void redo();

    // Forgets every command (New Sequence, a successful Save Data or Save
    // Data As): the Undo item reads "Can't &Undo" and is disabled.
    void reset();

Q_SIGNALS:
    // After every recording, undo, redo and reset.
    void changed();

private:
    struct SnapshotCommand
    {
        Command command;
        // The table's state before the command; held while it stands done.
        UndoState before;
        // The table's state after it (and after whatever followed without a
        // recording); held while it stands undone.
        UndoState after;
    };

    // Puts `incoming` into the table and the clipboard and the present state
    // into `outgoing`.
    void exchange(UndoState& incoming, UndoState& outgoing);

    Session& s_;
    int limit_;
    std::deque<SnapshotCommand> commands_;
    // commands_[0 .. done_ - 1] stand done, the rest undone.
    std::size_t done_ = 0;
    bool wasReset_ = false;
};

} // namespace kavrel
