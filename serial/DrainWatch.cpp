#include "serial/DrainWatch.h"

namespace kavrel {

bool DrainWatch::stalled(double now, std::int64_t pending, std::int64_t writtenSince, int baud)
{
    // An idle line, or one whose queue shrank since the last look, is moving;
    // the time its bytes may take counts from here.
    if (!primed_ || lastPending_ == 0 || pending < lastPending_ + writtenSince || pending == 0) {
        primed_ = true;
        lastPending_ = pending;
        pendingAtProgress_ = pending;
        lastProgress_ = now;
        return false;
    }
    lastPending_ = pending;
    // What stood in the queue when it last moved has had time enough to leave.
    return now - lastProgress_ > lineTime(pendingAtProgress_, baud) + margin_;
}

} // namespace kavrel
