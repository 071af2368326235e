#pragma once

#include "serial/Clock.h"

#include <functional>

namespace kavrel::test {

// A clock for tests. Time moves only when told: by advance(), by `step`
// seconds on every reading, so that a loop waiting on it always ends and a
// move is checked command by command without real waiting, and by a sleep,
// which jumps to the moment slept until.
class FakeClock : public Clock
{
public:
    explicit FakeClock(double stepPerRead = 0.0) : step_(stepPerRead) {}
    double now() const override
    {
        const double t = t_;
        t_ += step_;
        ++reads_;
        return t;
    }
    void sleepUntil(double t) override
    {
        ++sleeps_;
        if (onSleep)
            onSleep();
        if (t > t_)
            t_ = t;
    }
    void advance(double seconds) { t_ += seconds; }
    void setStepPerRead(double seconds) { step_ = seconds; }
    double peek() const { return t_; }
    long reads() const { return reads_; }
    long sleeps() const { return sleeps_; }
    // Called at every sleep, before the clock jumps.
    std::function<void()> onSleep;

private:
    mutable double t_ = 0.0;
    mutable long reads_ = 0;
    long sleeps_ = 0;
    double step_;
};

} // namespace kavrel::test
