#include "edit/LabelInfo.h"

#include "core/Session.h"
#include "core/KeyCodes.h"

#include <array>

namespace kavrel::labelinfo {

namespace {

// The three items whose caption names what they act on.
struct Captioned
{
    Control item;
    const char16_t* table;
    const char16_t* label;
    const char16_t* info;
};

constexpr std::array<Captioned, 3> kCaptioned{{
    {Control::CutColumns, u"Cut Columns", u"Cut Label Text", u"Cut Info Text"},
    {Control::PasteInserting, u"Paste Inserting Cols.", u"Paste Label Text", u"Paste Info Text"},
    {Control::CopyCells, u"Copy Cells", u"Copy Label Text", u"Copy Info Text"},
}};

// Items shown in table mode only.
constexpr std::array<Control, 8> kTableOnly{
    Control::EditSeparator1, Control::DeleteColumns,   Control::InsertColumn,    Control::BackspaceColumn,
    Control::EditSeparator2, Control::PasteOverwriting, Control::SelectAll, Control::PasteLink,
};

bool isTableOnly(Control c)
{
    for (Control t : kTableOnly)
        if (t == c)
            return true;
    return false;
}

bool isCaptioned(Control c)
{
    for (const auto& k : kCaptioned)
        if (k.item == c)
            return true;
    return false;
}

} // namespace

bool isItemShown(EditMenuMode mode, Control item)
{
    if (isCaptioned(item))
        return mode != EditMenuMode::Hidden;
    if (isTableOnly(item))
        return mode == EditMenuMode::Table;
    return true;
}

void setEditMenuMode(Session& s, EditMenuMode mode)
{
    ControlStates& ui = s.ui.controls;
    for (const auto& k : kCaptioned) {
        switch (mode) {
        case EditMenuMode::Table:
            ui.setCaption(k.item, QString::fromUtf16(k.table));
            break;
        case EditMenuMode::Label:
            ui.setCaption(k.item, QString::fromUtf16(k.label));
            break;
        case EditMenuMode::Info:
            ui.setCaption(k.item, QString::fromUtf16(k.info));
            break;
        case EditMenuMode::Hidden:
            break;
        }
        ui.setVisible(k.item, mode != EditMenuMode::Hidden);
    }
    for (Control c : kTableOnly)
        ui.setVisible(c, mode == EditMenuMode::Table);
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
    s.ui.controls.setFocus(Control::StepGrid);
    s.grid.setCursorRow(StepTable::InRow);
    return true;
}

} // namespace kavrel::labelinfo
