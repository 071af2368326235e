#pragma once

#include "serial/Clock.h"

namespace kavrel::test {

// A clock for tests. Time moves only when told: by advance(), or by `step`
// seconds on every reading, so that a busy loop waiting on it always ends and
// a move is checked command by command without real waiting.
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
    void advance(double seconds) { t_ += seconds; }
    void setStepPerRead(double seconds) { step_ = seconds; }
    double peek() const { return t_; }
    long reads() const { return reads_; }

private:
    mutable double t_ = 0.0;
    mutable long reads_ = 0;
    double step_;
};

} // namespace kavrel::test
