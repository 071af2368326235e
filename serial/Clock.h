#pragma once

namespace kavrel {

// A clock that does not jump: seconds since an arbitrary fixed start.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
    // Sleeps until now() reaches `t` (returns at once when it has). It may
    // return earlier, when a signal arrives (such as Ctrl+C), so callers that
    // must reach `t` look at the clock again.
    virtual void sleepUntil(double t) = 0;
};

} // namespace kavrel
