#pragma once

#include <sched.h>

namespace kavrel {

// Real-time scheduling for the thread that writes a live move's commands at
// their moments. A sleeping thread of normal priority is woken late on a busy
// machine, by milliseconds at times; one under SCHED_FIFO runs ahead of every
// normal thread as soon as its timer fires.
//
// raise() asks for SCHED_FIFO at Priority (or the highest priority below it
// that RLIMIT_RTPRIO allows) where the system grants it: to a process with
// CAP_SYS_NICE (root) or an RLIMIT_RTPRIO above 0. Where it does not, the
// thread keeps its normal scheduling and nothing is said; raise() is not
// tried again by this object. lower() and the destructor give the thread back
// the scheduling it had. A thread that already runs real-time (started under
// chrt, say) is left alone. Children the thread starts begin with normal
// scheduling (SCHED_RESET_ON_FORK).
//
// Only the thread that raised may lower; the object is not shared.
class RealTimePriority
{
public:
    // Modest: below the kernel's interrupt threads (50), so that the serial
    // driver still runs ahead of the writes.
    static constexpr int Priority = 10;

    RealTimePriority() = default;
    ~RealTimePriority() { lower(); }
    RealTimePriority(const RealTimePriority&) = delete;
    RealTimePriority& operator=(const RealTimePriority&) = delete;

    // True when the calling thread now runs real-time.
    bool raise();
    void lower();
    bool raised() const { return raised_; }

    // The real-time priority the calling thread runs at (0 under normal
    // scheduling).
    static int currentPriority();

private:
    bool raised_ = false;
    bool changed_ = false; // raise() changed the policy, lower() puts it back
    bool refused_ = false;
    int policy_ = SCHED_OTHER;
    sched_param param_{};
};

} // namespace kavrel
