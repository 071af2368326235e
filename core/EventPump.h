#pragma once

namespace kavrel {

// Called while the robot moves or a sequence plays. User input is never
// carried out then; a window uses it to keep painting so that it does not look
// hung, and to see Esc or the Stop button.
class EventPump
{
public:
    virtual ~EventPump() = default;
    // Hands over the events that have come, when it is time to (called
    // between commands of a busy stretch).
    virtual void keepPainting() = 0;
    // Waits up to `seconds` for events and hands them over as they come, so
    // that a wait of the sender sleeps and still sees a stop at once. Returns
    // early after events were handled; false at once, without waiting, where
    // there is no event loop to wait in: the caller then sleeps on its clock.
    virtual bool awaitEvents(double seconds)
    {
        static_cast<void>(seconds);
        return false;
    }
    // Whether awaitEvents() waits in a window's event loop, and whether
    // keepPainting() would hand events over now: the window's painting, which
    // a live move does not let run at real-time priority.
    virtual bool hasEventLoop() const { return false; }
    virtual bool paintingDue() const { return false; }
};

} // namespace kavrel
