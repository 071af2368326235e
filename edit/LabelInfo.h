#pragma once

#include "core/SessionState.h"

namespace kavrel {

class Session;

// The label box, the info box and the Edit menu modes that follow the focus
// between them and the table. The label box's Change is stepboxes::labelChanged;
// selecting the whole text on GotFocus is the window's.
namespace labelinfo {

using kavrel::EditMenuMode;

// The Edit menu offers the commands of `mode` (SessionState::editMenuMode).
void setEditMenuMode(Session& s, EditMenuMode mode);

// Focus events. When the focus moves between these controls the window runs
// the LostFocus of the old one before the GotFocus of the new one.
void tableGotFocus(Session& s);
void tableLostFocus(Session& s);
void labelGotFocus(Session& s);
void labelLostFocus(Session& s);
void infoGotFocus(Session& s);
void infoLostFocus(Session& s);

// KeyDown in the label box: Enter gives the table the focus on the In row of
// its cursor column and returns true (the key is consumed); other keys act as
// in any text box and return false.
bool labelKeyDown(Session& s, int key, int modifiers = 0);

} // namespace labelinfo
} // namespace kavrel
