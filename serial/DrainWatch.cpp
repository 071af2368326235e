#include "serial/DrainWatch.h"

#include <algorithm>

namespace kavrel {

double DrainWatch::allowance(int baud) const
{
    return lineTime(heldAtProgress_, baud) + margin_;
}

bool DrainWatch::stalled(double now, std::int64_t pending, std::int64_t writtenSince, int baud)
{
    // What left the count since the last sample, beyond what the line can
    // have carried meanwhile, is still on its way; what is on its way leaves
    // at the line rate.
    const std::int64_t left = lastPending_ + writtenSince - pending;
    const double carried =
        primed_ ? std::max(now - lastSample_, 0.0) * (baud > 0 ? baud : 9600) / 10.0 : 0.0;
    ahead_ = std::max(0.0, ahead_ + static_cast<double>(std::max<std::int64_t>(left, 0)) - carried);
    // An idle line, or one whose queue went down since the last look, is
    // moving.
    const bool moved = !primed_ || lastPending_ == 0 || pending == 0 || left > 0;
    primed_ = true;
    lastPending_ = pending;
    lastSample_ = now;
    if (moved) {
        // The time the queue may stand still counts from here.
        heldAtProgress_ = static_cast<double>(pending) + ahead_;
        lastProgress_ = now;
        return false;
    }
    return now - lastProgress_ > allowance(baud);
}

} // namespace kavrel
