#include "serial/MotionTracker.h"

#include <cmath>

namespace kavrel {

void MotionTracker::report(const MotionPosition& p)
{
    // A live move (the walk's, the homing's, the one from home) is told at
    // once when it begins and when its length is known.
    const bool due = p.kind != shown_.kind ||
                     (p.kind != MotionPosition::Kind::Playback &&
                      (p.step != shown_.step || p.totalSeconds != shown_.totalSeconds)) ||
                     std::fabs(p.seconds - shown_.seconds) >= MinInterval ||
                     // Its end is told as well, however soon it follows.
                     (p.seconds >= p.totalSeconds && shown_.seconds < p.totalSeconds);
    if (!due || p == shown_)
        return;
    shown_ = p;
    Q_EMIT changed();
}

void MotionTracker::finish()
{
    if (!shown_.active())
        return;
    shown_ = MotionPosition{};
    Q_EMIT changed();
}

} // namespace kavrel
