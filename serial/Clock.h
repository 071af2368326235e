#pragma once

namespace kavrel {

// A clock that does not jump: seconds since an arbitrary fixed start.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

} // namespace kavrel
