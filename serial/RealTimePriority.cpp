/*
 * Switches the calling thread to SCHED_FIFO and back. raise() records the scheduling it finds, and
 * lower() reapplies that record only if raise() changed it. Both may be repeated freely, since
 * flags turn extra calls into no-ops.
 */
#include "serial/RealTimePriority.h"

#include <algorithm>
#include <sys/resource.h>

namespace kavrel {

bool RealTimePriority::raise()
{
    if (raised_)
        return true;
    if (refused_)
        return false;
    const int policy = ::sched_getscheduler(0);
    if (policy < 0 || ::sched_getparam(0, &param_) != 0) {
        refused_ = true;
        return false;
    }
    // The kernel may report the reset-on-fork flag within the policy, which would defeat the
    // comparisons below.
    const int base = policy & ~SCHED_RESET_ON_FORK;
    if (base == SCHED_FIFO || base == SCHED_RR) {
        raised_ = true;
        changed_ = false;
        return true;
    }
    policy_ = policy;
    // Root (CAP_SYS_NICE) gets Priority; otherwise RLIMIT_RTPRIO caps it.
    sched_param p{};
    p.sched_priority = Priority;
    bool granted = ::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &p) == 0;
    if (!granted) {
        rlimit limit{};
        if (::getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0) {
            // A limit of 5 gives 5, and 40 gives 10. Comparing as rlim_t keeps RLIM_INFINITY from
            // becoming negative in an int.
            p.sched_priority =
                static_cast<int>(std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(Priority)));
            granted = ::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &p) == 0;
        }
    }
    if (!granted) {
        refused_ = true;
        return false;
    }
    raised_ = true;
    changed_ = true;
    return true;
}

void RealTimePriority::lower()
{
    if (!raised_)
        return;
    raised_ = false;
    // Only a privileged thread may clear the reset-on-fork flag again; it
    // is harmless to keep.
    if (changed_ && ::sched_setscheduler(0, policy_, &param_) != 0)
        ::sched_setscheduler(0, policy_ | SCHED_RESET_ON_FORK, &param_);
    changed_ = false;
}

int RealTimePriority::currentPriority()
{
    // A failed query (-1) stays negative after masking, matches neither policy and yields 0.
    const int policy = ::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    sched_param p{};
    if ((policy != SCHED_FIFO && policy != SCHED_RR) || ::sched_getparam(0, &p) != 0)
        return 0;
    return p.sched_priority;
}

} // namespace kavrel
