/*
 * Counts seconds from a start moment taken at construction and waits in two stages: an absolute
 * kernel sleep that ends SpinMargin early, then a loop on now() for the rest.
 */
#include "serial/SteadyClock.h"

#include <cerrno>
#include <cmath>
#include <sys/prctl.h>

namespace kavrel {

namespace {

double seconds(const timespec& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace

SteadyClock::SteadyClock()
{
    ::clock_gettime(CLOCK_MONOTONIC, &start_);
}

double SteadyClock::now() const
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    // Seconds and nanoseconds are subtracted as integers before the conversion to double. The
    // nanosecond difference may be negative: start 5.9 s, now 7.1 s gives 2 - 0.8 = 1.2.
    return static_cast<double>(t.tv_sec - start_.tv_sec) +
           static_cast<double>(t.tv_nsec - start_.tv_nsec) * 1e-9;
}

void SteadyClock::sleepUntil(double t)
{
    const double wake = t - SpinMargin;
    if (now() < wake) {
        // The kernel may otherwise let a sleeper wake up to 50 microseconds
        // late to group wake-ups; the moments here matter more than that.
        ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
        const double at = seconds(start_) + wake;
        double whole = 0;
        const double fraction = std::modf(at, &whole);
        timespec abs{};
        abs.tv_sec = static_cast<time_t>(whole);
        abs.tv_nsec = static_cast<long>(fraction * 1e9);
        if (abs.tv_nsec >= 1000000000L) {
            abs.tv_sec += 1;
            abs.tv_nsec -= 1000000000L;
        }
        // A signal skips the spin as well, so now() may still be below t.
        if (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &abs, nullptr) == EINTR)
            return;
    }
    while (now() < t) {
    }
}

} // namespace kavrel
