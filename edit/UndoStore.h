#pragma once

#include <QString>

namespace kavrel {

class Session;

// One level of undo on Session::undo. Undo and Redo are the same swap of the
// table (rows 1..N of every step) and of the clipboard text with the snapshot,
// so the Undo item alternates between them for as long as the user likes.
namespace undo {

// Whether a recording keeps the selection's rows (Copy Cells, Paste
// Overwriting Cells, Paste Link) or sets them to 1..N (the column commands).
enum class Rows
{
    AllServoRows,
    Keep
};

// Records a snapshot before an operation changes anything: the clipboard
// text, then the table with the labels of every step parked in the tT row.
// The Undo item gets `caption` and is enabled. The labels stay parked: the
// operation that follows restores them (restoreLabels, then recomputeTotalTimes). The
// selection keeps its columns; its rows are kept or become 1..N.
void recordUndo(Session& s, const QString& caption, Rows rows = Rows::AllServoRows);

// Click of the Undo item: the caption flips between Undo and Redo, the
// clipboard text is exchanged with the snapshot's, the program goes Off Line
// if it was On Line, and the table is exchanged with the snapshot. Every step
// ends selected (rows 1..N). Does nothing while the item is disabled.
void undoClicked(Session& s);

// The caption the item shows after a swap: "&Undo Grid Till" and "&Redo Grid
// Till" exchange their first 15 characters; other captions starting with
// "&Undo " or "&Redo " exchange those words.
QString flippedCaption(const QString& caption);

} // namespace undo
} // namespace kavrel
