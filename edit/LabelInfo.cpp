/*
 * Publishes the Edit menu mode as the focus moves between the table, the label box and the info
 * box. A loss of focus always hides the commands, so it must be handled before the next control's
 * gain, or the menu would end up hidden.
 */
#include "edit/LabelInfo.h"

#include "core/Session.h"
#include "core/KeyCodes.h"

namespace kavrel::labelinfo {

void setEditMenuMode(Session& s, EditMenuMode mode)
{
    s.state.setEditMenuMode(mode);
}

void tableGotFocus(Session& s)
{
    setEditMenuMode(s, EditMenuMode::Table);
}

void tableLostFocus(Session& s)
{
    setEditMenuMode(s, EditMenuMode::Hidden);
}

void labelGotFocus(Session& s)
{
    setEditMenuMode(s, EditMenuMode::Label);
}

void labelLostFocus(Session& s)
{
    setEditMenuMode(s, EditMenuMode::Hidden);
}

void infoGotFocus(Session& s)
{
    setEditMenuMode(s, EditMenuMode::Info);
}

void infoLostFocus(Session& s)
{
    setEditMenuMode(s, EditMenuMode::Hidden);
}

bool labelKeyDown(Session& s, int k, int /*modifiers*/)
{
    if (k != key::Enter)
        return false;
    s.state.requestFocus(FocusTarget::StepTable);
    // Only the row is set, so the cursor stays in its step.
    s.grid.setCursorRow(StepTable::InRow);
    return true;
}

} // namespace kavrel::labelinfo
