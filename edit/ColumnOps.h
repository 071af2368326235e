#pragma once

#include <functional>

namespace kavrel {

class Session;

// The Edit menu's column commands. Steps always move as whole columns (rows
// 1..N) with their labels parked in the tT row, so that each label stays with
// its step; afterwards every header is renumbered after its position, the dT
// and label boxes show the cursor column and the tT row is recomputed. Their
// texts go to the status line.
namespace columns {

// Insert Column: the cursor's step stands twice in a row; the cursor and the
// current column go to the second copy. Records nothing for undo and moves no
// servo (also the link's INSERTCOL).
void insertColumn(Session& s);

// Delete Selected Cols.: records it for undo, then removes the selected
// steps (step 1 stays when the selection reaches the end).
void deleteSelectedCols(Session& s);

// The link's DELETECOL: the same removal without recording it for undo and
// without touching the clipboard.
void deleteCol(Session& s);

// Bkspace Column: records it for undo, then removes the step to the left
// of the cursor (refused on step 1, and on the trailing column of a one-step
// table: the only step is never removed).
void bkspaceColumn(Session& s);

// Cut Columns in table mode: records it for undo, puts rows 1..N of the
// selected columns on the clipboard (labels on the third line) and removes
// them.
void cutColumns(Session& s);

// Select all: Go to First Col (the link layer's, passed in), then every step,
// rows 1..N, without the trailing column.
void selectAll(Session& s, const std::function<void()>& goToFirstCol);

// The column moves themselves, on a table whose labels are parked.
void duplicateCursorStep(Session& s);
// False when nothing was removed ("Error. Could not delete col.").
bool removeSelectedSteps(Session& s);
// False on step 1 and for the only step ("Cannot exclude col 1.").
bool removeStepBeforeCursor(Session& s);

// The labels of every step parked in the tT row and the selection's rows
// set to 1..N: the start of every column move.
void parkHeaders(Session& s);
// Labels back into the headers of every step, boxes refreshed, tT recomputed:
// the end of every column move.
void restoreHeaders(Session& s);

} // namespace columns
} // namespace kavrel
