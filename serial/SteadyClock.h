#pragma once

#include "serial/Clock.h"

#include <QElapsedTimer>

namespace kavrel {

// The monotonic system clock.
class SteadyClock : public Clock
{
public:
    SteadyClock() { timer_.start(); }
    double now() const override { return static_cast<double>(timer_.nsecsElapsed()) * 1e-9; }

private:
    QElapsedTimer timer_;
};

} // namespace kavrel
