#pragma once

#include "core/Control.h"

#include <QString>

namespace kavrel {

// The dT box (txtdT), the label box (txtLabel) and the info box (txtInfo).
// Setting a text here only shows it: the change handling that a changed text
// runs is the caller's (see StepBoxes), so a view must not run it again for
// texts set by the program.
class TextBoxes
{
public:
    virtual ~TextBoxes() = default;
    virtual QString dtText() const = 0;
    virtual void setDtText(const QString& text) = 0;
    virtual QString labelText() const = 0;
    virtual void setLabelText(const QString& text) = 0;
    virtual QString infoText() const = 0;
    virtual void setInfoText(const QString& text) = 0;

    // The selected text of the label box (Control::LabelBox) or the info box
    // (Control::InfoBox), and replacing it by `text` (the box shows the
    // result; its change handling is the caller's). A view without a
    // selection treats the whole text as selected.
    virtual QString selectedText(Control box) const
    {
        return box == Control::InfoBox ? infoText() : labelText();
    }
    virtual void replaceSelectedText(Control box, const QString& text)
    {
        if (box == Control::InfoBox)
            setInfoText(text);
        else
            setLabelText(text);
    }
};

} // namespace kavrel
