#pragma once

namespace kavrel {

class Session;

// Typing into the step table. The table has no separate cell editor: keys
// change the text of the cursor cell directly, and a cell is checked and
// rewritten (validateEntry) when the user confirms it or leaves it with an
// arrow key. Key codes and modifier masks are those of edit/KeyCodes.h.
//
// The window calls keyPressed before its grid moves the cursor for that key,
// keyReleased after, and mousePressed once the pressed cell has become the
// cursor cell. None of them moves the cursor for navigation keys.
namespace cellentry {

// Key pressed in the table. Digits (main keyboard and keypad) append to the
// cursor cell, Backspace removes its last character, Delete empties the
// top-left cell of the selection; all three are ignored On Line. Enter and the
// keypad separator run validateEntry and then hand the focus on by the cursor
// row; Left, Up and Down run validateEntry; Right first turns the trailing
// blank column into a step when the cursor stands on it (see growTable). Modifiers are not
// examined.
void keyPressed(Session& s, int key, int modifiers = 0);

// Key released in the table: a cursor on the trailing blank column appends a
// step there (or, in a full table, goes back to the last step, the refusal
// staying on the status line); Left and Right then walk the robot to the
// cursor column (On Line) and show its dT and label.
void keyReleased(Session& s, int key, int modifiers = 0);

// Mouse button pressed in the table: a click on the trailing blank column
// appends a step (or, in a full table, puts the cursor on the last step);
// On Line the robot walks to the cursor column; the dT and label boxes show
// the cursor column. The selection the click made (a whole step for a
// heading, a whole row for a caption) stays as it is.
void mousePressed(Session& s);

// A step chosen outside the table (a click in the motion plot): the cursor
// goes to step `col` on its row, with the selection on that cell, and then as
// for a click in the table. A column that is not a step is ignored.
void stepChosen(Session& s, int col);

// Checks and rewrites the cursor cell (Off Line only): servo values are held
// inside the row's limits, no value may exceed 30000, the text is rewritten as
// its single precision value and an In code is an integer 0..3 (always 2 in
// Easy operation). A correction is announced in a message box titled "Error!".
// A cell that does not read as a number is reported and left selected for
// correction.
void validateEntry(Session& s);

// Whether Enter on the dT row may hand the focus to the dT box: only in
// Advanced operation, whose action enables the box (Easy operation disables
// it).
bool dtBoxEnabled(const Session& s);
// Whether Enter on the tT row may hand the focus to the label box. The label
// box is never disabled while the table can have the focus.
bool labelBoxEnabled(const Session& s);

} // namespace cellentry
} // namespace kavrel
