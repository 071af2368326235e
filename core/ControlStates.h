#pragma once

#include "core/Control.h"

#include <QString>

#include <cstdint>

namespace kavrel {

// The states of the window's controls that the logic sets: enabled, checked
// (menu check marks and option buttons), visible, captions, slider values,
// bar colours, the focus and the window title. A control a view does not have
// ignores the call.
class ControlStates
{
public:
    virtual ~ControlStates() = default;
    virtual void setEnabled(Control c, bool enabled) = 0;
    virtual void setChecked(Control c, bool checked) = 0;
    virtual void setVisible(Control c, bool visible) = 0;
    virtual void setCaption(Control c, const QString& caption) = 0;
    // Sliders (sldSpeed, sldSSC): value and maximum; the minimum is 1.
    virtual void setSlider(Control c, int value, int maximum) = 0;
    // Background of a bar, 0xRRGGBB.
    virtual void setColour(Control c, std::uint32_t rgb) = 0;
    virtual void setFocus(Control c) = 0;
    virtual void setWindowTitle(const QString& title) = 0;
};

} // namespace kavrel
