#pragma once

#include <cstdint>

namespace kavrel {

// Tells a port whose output has stopped leaving from one that is merely busy.
// Fed with samples of the port's pending output and the bytes written since the
// previous sample.
//
// The queue has moved when it holds less than the last sample plus what was
// written since. A serial port's count goes down byte by byte, but a bridged,
// virtual or wireless line takes bytes into buffers the count does not see and
// frees them in chunks, so its count can stand still for many seconds while
// the far end keeps receiving. So the watch also keeps the bytes that left the
// count faster than the baud rate can carry them: they are still on their way
// (ahead of the count), and leave at the baud rate. The queue counts as
// stalled when it has not moved for longer than the bytes it held at its last
// move and the bytes ahead of them then need at the baud rate, plus a margin.
// The total time a queue takes does not matter, only that it keeps moving.
class DrainWatch
{
public:
    // Extra time a queue may stand still beyond what its bytes need.
    static constexpr double DefaultMargin = 2.0;

    explicit DrainWatch(double marginSeconds = DefaultMargin) : margin_(marginSeconds) {}

    // Forgets the history: the next sample starts the count afresh.
    void reset()
    {
        primed_ = false;
        lastPending_ = 0;
        ahead_ = 0.0;
    }

    // Records a sample at `now` seconds; true when the queue is stalled.
    bool stalled(double now, std::int64_t pending, std::int64_t writtenSince, int baud);

    // Bytes that left the count faster than the line carries them, as of the
    // last sample.
    double bytesAhead() const { return ahead_; }
    // How long the queue may now stand still before it counts as stalled,
    // counted from its last move.
    double allowance(int baud) const;

    // Seconds that `bytes` need on the line at `baud` (10 bit times a byte).
    static double lineTime(double bytes, int baud)
    {
        return bytes * 10.0 / (baud > 0 ? baud : 9600);
    }

private:
    double margin_;
    bool primed_ = false;
    std::int64_t lastPending_ = 0;
    double lastSample_ = 0.0;
    double ahead_ = 0.0;
    double heldAtProgress_ = 0.0;
    double lastProgress_ = 0.0;
};

} // namespace kavrel
