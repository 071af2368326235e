#pragma once

#include <QString>

namespace kavrel {

class Session;

// The dT box, the speed slider and the Interpolation menu. The dT box's
// Change is stepboxes::dtChanged; selecting its whole text on GotFocus is the
// window's.
namespace timing {

// KeyDown of the dT box: Enter gives the table the focus (true: consumed).
bool dtKeyDown(Session& s, int key, int modifiers = 0);
// LostFocus of the dT box: the tT row follows the edited dT.
void dtLostFocus(Session& s);

// Caption of lblSpeed for a speed level 1..5; empty for any other value.
QString speedCaption(int level);
// Change of the speed slider: 0 is raised to 1 (and the slider moved there);
// the level is kept in Session::speedLevel and named in lblSpeed. A value
// outside 1..5 keeps the caption and the level.
void speedChanged(Session& s, int value);
// KeyDown of the speed slider: Enter gives the table the focus (true: consumed).
bool speedKeyDown(Session& s, int key, int modifiers = 0);

// Click of the Tools menu: refreshes the Interpolation items.
void toolsClicked(Session& s);
// Click of Interpolation item 1..3: writes the In code into the cursor column;
// 3 also writes 0 into the next step, and 1 or 2 replace a 0 left there by a
// three-point move. The cursor does not move.
void interpClicked(Session& s, int item);
// ActualizeInterp: On Line in Advanced operation, the item matching the cursor
// column's In code is checked, all three are disabled on the second half of a
// three-point move (In 0), and "3 - Point Accel" is disabled on the first and
// the last step. Off Line or in Easy operation nothing changes.
void actualizeInterp(Session& s);

} // namespace timing
} // namespace kavrel
