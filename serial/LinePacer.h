#pragma once

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kavrel {

// How far ahead of the line a stream may be handed to the port: by the clock
// and by the port's pending count.
//
// The stream has a nominal schedule: its byte i starts to leave at
// start + i x 10 / baud, `start` being the moment the line would begin it
// (now, plus the time what the port still holds needs). Bytes are handed over
// at most Lead seconds of line time ahead of that schedule, and the port's
// count never holds more than Lead seconds of line time. On a serial port the
// count keeps the line fed exactly as it drains, so that no moment changes;
// on a line that takes bytes faster than it delivers them (a pseudo-terminal,
// a bridged, wireless or network line, an adapter with a large buffer) the
// clock holds them back, so that every byte is handed over within Lead of its
// time and a stop has little in flight.
class LinePacer
{
public:
    // Seconds of line time the bytes handed over may run ahead.
    static constexpr double Lead = 0.1;

    LinePacer(int baud, double now, std::int64_t pending)
        : byteTime_(10.0 / (baud > 0 ? baud : 9600)),
          lead_(std::max<qsizetype>(3, qsizetype(Lead / byteTime_) / 3 * 3)),
          start_(now + static_cast<double>(std::max<std::int64_t>(pending, 0)) * byteTime_)
    {
    }

    // The bytes the lead amounts to (whole commands).
    qsizetype leadBytes() const { return lead_; }
    double start() const { return start_; }

    // How many bytes of the stream may have been handed over by `now`, of
    // which `written` were and the port still holds `pending`.
    qsizetype allowed(double now, qsizetype written, std::int64_t pending) const
    {
        const double bySchedule = std::floor((now - start_) / byteTime_ + Epsilon);
        const double byCount = static_cast<double>(written - pending);
        return qsizetype(std::max(0.0, std::min(bySchedule, byCount) + double(lead_)));
    }

    // The moment allowed() reaches `target`, with the port's count going down
    // at the line rate from now on.
    double momentFor(qsizetype target, double now, qsizetype written, std::int64_t pending) const
    {
        const double bytes = static_cast<double>(target - lead_);
        const double bySchedule = start_ + bytes * byteTime_;
        const double byCount = now + (bytes - static_cast<double>(written - pending)) * byteTime_;
        return std::max(bySchedule, byCount);
    }

private:
    // Keeps a wake-up at a computed moment from landing a hair before it.
    static constexpr double Epsilon = 1e-6;

    double byteTime_;
    qsizetype lead_;
    double start_;
};

} // namespace kavrel
