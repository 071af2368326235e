/*
 * Simulates a serial line without a thread or timer: write() stamps each byte with the time its
 * last bit leaves, and later calls deliver the bytes that have come due. advanceTo() does this by
 * comparing the queue with the clock and passing due bytes to the decoder, which updates the pose
 * and the log. Methods that read or change this state therefore advance the line first.
 */
#include "serial/SimulatedSscLine.h"

#include <algorithm>

namespace kavrel {

SimulatedSscLine::SimulatedSscLine(const Clock& clock) : clock_(clock)
{
    pose_.fill(-1);
}

bool SimulatedSscLine::open(int portNumber, const LineSettings& settings)
{
    Q_UNUSED(portNumber);
    if (open_)
        close();
    if (refused_) {
        error_ = QStringLiteral("The simulated SSC line is not available.");
        return false;
    }
    setLineSettings(settings);
    open_ = true;
    failed_ = false;
    error_.clear();
    return true;
}

void SimulatedSscLine::close()
{
    advanceTo(clock_.now());
    // Bytes not yet due stay queued with their times, and later calls still deliver them.
    open_ = false;
}

void SimulatedSscLine::setLineSettings(const LineSettings& settings)
{
    if (settings.baud <= 0)
        return; // a rate the line cannot run at; keep the present one
    const double t = clock_.now();
    advanceTo(t);
    settings_ = settings;
    // What is still queued leaves from now on at the new rate.
    runStart_ = t;
    // Every queued byte is timed afresh, so one partly sent starts over at the new rate.
    runLength_ = 0;
    for (Queued& q : queue_)
        q.done = runStart_ + static_cast<double>(++runLength_) * 10.0 / settings_.baud;
}

bool SimulatedSscLine::write(QByteArrayView bytes)
{
    if (!open_) {
        error_ = QStringLiteral("The port is not open.");
        return false;
    }
    if (failed_)
        return false;
    const double t = clock_.now();
    advanceTo(t);
    if (queue_.empty()) {
        // The line is idle: the first start bit goes out now.
        runStart_ = t;
        runLength_ = 0;
    }
    for (const char c : bytes) {
        // A byte takes 10 bits with its start and stop bits, so at 9600 baud a 3-byte command ends
        // 3.125 ms after the run starts. Counting from the run's start avoids adding up rounding
        // errors.
        const double done = runStart_ + static_cast<double>(++runLength_) * 10.0 / settings_.baud;
        queue_.push_back({done, static_cast<unsigned char>(c)});
    }
    accepted_ += bytes.size();
    written_.append(bytes.data(), bytes.size());
    writeSizes_.push_back(bytes.size());
    return true;
}

std::int64_t SimulatedSscLine::pendingOutput()
{
    if (!open_)
        return 0;
    if (failed_)
        return -1;
    advanceTo(clock_.now());
    return static_cast<std::int64_t>(queue_.size());
}

void SimulatedSscLine::discardOutput()
{
    const double t = clock_.now();
    advanceTo(t);
    if (queue_.empty())
        return;
    // The first byte still queued is the stream's byte number `next`; bytes
    // that complete the command it belongs to stay, when that command has
    // begun to leave (a byte on the wire or an earlier byte of it arrived).
    const std::int64_t next = accepted_ - static_cast<std::int64_t>(queue_.size());
    const bool onWire = queue_.front().done - byteTime() < t;
    // Commands start at stream positions divisible by 3. With next = 4, bytes 4 and 5 stay to
    // finish the command begun at 3; with next = 6, nothing stays unless byte 6 is already on the
    // wire.
    std::size_t keep = static_cast<std::size_t>((3 - next % 3) % 3);
    if (keep == 0 && onWire)
        keep = 3;
    keep = std::min(keep, queue_.size());
    queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(keep), queue_.end());
    if (!queue_.empty()) {
        // Later writes must follow the kept bytes, so a new run starts where the last one ends.
        runStart_ = queue_.back().done;
        runLength_ = 0;
    }
}

const std::vector<SimulatedSscLine::Arrival>& SimulatedSscLine::log()
{
    advanceTo(clock_.now());
    return log_;
}

int SimulatedSscLine::position(int servo)
{
    if (servo < 0 || servo > 255)
        return -1;
    return pose()[static_cast<std::size_t>(servo)];
}

const std::array<int, 256>& SimulatedSscLine::pose()
{
    advanceTo(clock_.now());
    return pose_;
}

std::int64_t SimulatedSscLine::skippedBytes()
{
    advanceTo(clock_.now());
    return skipped_;
}

void SimulatedSscLine::clearRecord()
{
    // Bytes already due belong to the old record and must be delivered before it is emptied. The
    // pose and the queue are kept.
    advanceTo(clock_.now());
    log_.clear();
    written_.clear();
    writeSizes_.clear();
    skipped_ = 0;
}

void SimulatedSscLine::unplug()
{
    // What left before the disconnection still arrives; the rest is lost.
    advanceTo(clock_.now());
    queue_.clear();
    failed_ = true;
    error_ = QStringLiteral("The simulated SSC line was disconnected.");
}

void SimulatedSscLine::advanceTo(double t)
{
    while (!queue_.empty() && queue_.front().done <= t) {
        const Queued q = queue_.front();
        queue_.pop_front();
        // Passing the byte's own due time keeps the log exact however late the line is polled.
        receive(q.byte, q.done);
    }
}

void SimulatedSscLine::receive(unsigned char byte, double t)
{
    switch (decoder_.take(byte)) {
    case SscDecoder::Took::Skipped:
        ++skipped_;
        break;
    case SscDecoder::Took::Part:
        break;
    case SscDecoder::Took::Command:
        pose_[static_cast<std::size_t>(decoder_.servo())] = decoder_.position();
        log_.push_back({t, decoder_.servo(), decoder_.position()});
        break;
    }
}

} // namespace kavrel
