#pragma once

#include "serial/Clock.h"

#include <ctime>

namespace kavrel {

// The monotonic system clock (CLOCK_MONOTONIC), counted from the clock's
// construction.
//
// sleepUntil() sleeps on the same clock (clock_nanosleep to an absolute
// moment, so that a late wake-up never adds up over a series of sleeps),
// wakes a little before the moment and spins the last SpinMargin seconds, so
// that it returns within a few microseconds of the moment on an idle machine;
// a signal ends the sleep early.
class SteadyClock : public Clock
{
public:
    // The part of a sleep that is spun rather than slept.
    static constexpr double SpinMargin = 50e-6;

    SteadyClock();
    double now() const override;
    void sleepUntil(double t) override;

private:
    timespec start_{};
};

} // namespace kavrel
