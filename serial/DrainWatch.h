#pragma once

#include <cstdint>

namespace kavrel {

// Tells a port whose output has stopped leaving from one that is merely busy.
// Fed with samples of the port's pending output and the bytes written since the
// previous sample. The queue has moved when it holds less than the last sample
// plus what was written since; it counts as stalled when it has not moved for
// longer than the bytes it held at its last move need at the baud rate, plus a
// margin.
class DrainWatch
{
public:
    // Extra time a queue may stand still beyond what its bytes need.
    static constexpr double DefaultMargin = 2.0;

    explicit DrainWatch(double marginSeconds = DefaultMargin) : margin_(marginSeconds) {}

    // Forgets the history: the next sample starts the count afresh.
    void reset() { primed_ = false; }

    // Records a sample at `now` seconds; true when the queue is stalled.
    bool stalled(double now, std::int64_t pending, std::int64_t writtenSince, int baud);

    // Seconds that `bytes` need on the line at `baud` (10 bit times a byte).
    static double lineTime(std::int64_t bytes, int baud)
    {
        return static_cast<double>(bytes) * 10.0 / (baud > 0 ? baud : 9600);
    }

private:
    double margin_;
    bool primed_ = false;
    std::int64_t lastPending_ = 0;
    std::int64_t pendingAtProgress_ = 0;
    double lastProgress_ = 0.0;
};

} // namespace kavrel
