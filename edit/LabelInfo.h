#pragma once

#include "core/Control.h"

namespace kavrel {

class Session;

// The label box, the info box and the Edit menu modes that follow the focus
// between them and the table. The label box's Change is stepboxes::labelChanged;
// selecting the whole text on GotFocus is the window's.
namespace labelinfo {

// Which commands the Edit menu offers: the table's column and cell commands,
// the three text commands of the label or the info box, or none of them
// (any other control has the focus).
enum class EditMenuMode
{
    Table,
    Label,
    Info,
    Hidden
};

// Shows and captions the mode-dependent Edit menu items for `mode`. Undo, the
// last separator and End DDE Conversation are never touched, nor is any
// item's enabled state.
void setEditMenuMode(Session& s, EditMenuMode mode);

// Whether `item` is shown in `mode` (for the shortcut of a hidden item, which
// does nothing). Items the modes do not govern are always shown.
bool isItemShown(EditMenuMode mode, Control item);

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
