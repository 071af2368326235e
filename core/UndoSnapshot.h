#pragma once

#include <QString>

namespace kavrel {

// The single level of undo: the step table as it was before the last recorded
// operation, with the clipboard text of that moment, and the Undo item's
// caption and enabled state, which are the whole undo state the user sees.
// Undo and Redo both swap the table and the clipboard with this snapshot.
struct UndoSnapshot
{
    // Column count C of the table when taken (steps 1..C-2, trailing column).
    // 0: nothing taken since start-up or the last reset.
    int columnCount = 0;
    // Selection text of rows 1..N of steps 1..C-2, labels parked in the tT row.
    QString tableText;
    QString clipboardText;
    // Caption of the Undo item and whether it may be used.
    QString caption = QStringLiteral("Can't Undo");
    bool ready = false;
};

} // namespace kavrel
