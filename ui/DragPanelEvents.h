#pragma once

namespace kavrel {

// What the "Move" frame reports: bar index 0..7, pointer positions in twips
// within the bar, keys as virtual-key codes with the modifier mask (Shift 1,
// Ctrl 2, Alt 4), buttons as a mask (left 1, right 2, middle 4).
class DragPanelEvents
{
public:
    virtual ~DragPanelEvents() = default;
    // The user moved the unit slider.
    virtual void unitChanged(int unit) = 0;
    virtual void barGotFocus(int bar) = 0;
    virtual void barLostFocus(int bar) = 0;
    virtual void barMouseDown(int bar, int button, int shift, double xTwips) = 0;
    virtual void barMouseMove(int bar, int buttons, int shift, double xTwips) = 0;
    virtual void barKeyDown(int bar, int keyCode, int shift) = 0;
};

} // namespace kavrel
