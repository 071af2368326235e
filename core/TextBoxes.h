#pragma once

#include <QString>

namespace kavrel {

// The dT box (txtdT), the label box (txtLabel) and the info box (txtInfo).
// Setting a text here only shows it: the change handling that a changed text
// runs is the caller's (see StepBoxes), so a view must not run it again for
// texts set by the program.
class TextBoxes
{
public:
    // The boxes whose selection the Edit menu's text commands use.
    enum class Box
    {
        Label,
        Info
    };

    virtual ~TextBoxes() = default;
    virtual QString dtText() const = 0;
    virtual void setDtText(const QString& text) = 0;
    virtual QString labelText() const = 0;
    virtual void setLabelText(const QString& text) = 0;
    virtual QString infoText() const = 0;
    virtual void setInfoText(const QString& text) = 0;

    // The selected text of the label box or the info box, and replacing it
    // by `text` (the box shows the result; its change handling is the
    // caller's). A view without a selection treats the whole text as selected.
    virtual QString selectedText(Box box) const
    {
        return box == Box::Info ? infoText() : labelText();
    }
    virtual void replaceSelectedText(Box box, const QString& text)
    {
        if (box == Box::Info)
            setInfoText(text);
        else
            setLabelText(text);
    }
};

} // namespace kavrel
