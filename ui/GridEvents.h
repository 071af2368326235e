#pragma once

namespace kavrel {

// What the step table reports to the program's handlers. Keys come as
// virtual-key codes with the modifier mask (Shift 1, Ctrl 2, Alt 4), buttons
// as a mask (left 1, right 2, middle 4).
//
// Order of events, as the handlers expect it: a key press runs keyDown before
// the table moves its cursor for that key and keyUp after; a mouse press
// moves the cursor first and then runs mouseDown. Focus events are reported
// only for real focus changes, not when a menu or another window opens.
class GridEvents
{
public:
    virtual ~GridEvents() = default;
    virtual void gridKeyDown(int keyCode, int shift) = 0;
    virtual void gridKeyUp(int keyCode, int shift) = 0;
    virtual void gridMouseDown(int button, int shift) = 0;
    virtual void gridGotFocus() = 0;
    virtual void gridLostFocus() = 0;
};

} // namespace kavrel
