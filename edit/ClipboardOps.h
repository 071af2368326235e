#pragma once

namespace kavrel {

class Session;

// Step data on the clipboard, and the Edit menu items that act on the label
// and info boxes instead while one of them is the active control.
//
// Clipboard text of step data is the selection text of a rectangle: lines
// joined by CR, cells by TAB, no CR after the last line, labels (parked) in
// place of the tT times. Whole columns are rows 1..N: exactly N - 1 CRs.
namespace clipboard {

// What the Edit menu's Cut, Copy and Paste act on: the control that had the
// focus when the item was chosen.
enum class EditTarget
{
    StepTable,
    LabelBox,
    InfoBox
};

// The menu items: the box commands for the label and the info box, the
// table's for the table.
void cutClicked(Session& s, EditTarget active);
void copyClicked(Session& s, EditTarget active);
void pasteInsClicked(Session& s, EditTarget active);

// Copy Cells: the selection (without the trailing column) to the clipboard,
// recording it for undo first. An empty single cell copies nothing. The
// clipboard gets the copied cells (core/CopiedCells.h), which share the
// table's columns: their text is made only when someone reads it.
void copyCells(Session& s);

// Paste Inserting Cols.: whole columns from the clipboard in front of the
// cursor's step. Refused, with nothing recorded or changed, when the
// clipboard is empty, its line count is not the table's or the table would
// exceed its column limit. Cells a short line does not reach start empty, so
// the check fills them and says so. A cell that is not a number is selected
// and reported; the pasted text stays (Undo takes it back), the labels stay
// with their steps.
void pasteInserting(Session& s);

// Paste Overwriting Cells: the clipboard text over the selection from its
// top-left cell; what lies outside the selection is dropped.
//
// Both pastes take cells this program copied straight from the clipboard,
// without their text, when no copied cell holds a TAB or a CR: the table
// then ends as writing their text would leave it.
void pasteOverwriting(Session& s);

} // namespace clipboard
} // namespace kavrel
