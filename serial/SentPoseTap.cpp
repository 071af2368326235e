#include "serial/SentPoseTap.h"

#include <algorithm>

namespace kavrel {

SentPoseTap::SentPoseTap(SerialPort& port) : port_(port)
{
    pose_.fill(-1);
}

bool SentPoseTap::open(int portNumber, const LineSettings& settings)
{
    if (port_.isOpen())
        close();
    if (!port_.open(portNumber, settings))
        return false;
    if (portNumber != portNumber_) {
        pose_.fill(-1);
        decoder_.reset();
    }
    portNumber_ = portNumber;
    return true;
}

void SentPoseTap::close()
{
    // A failed port loses what it held; a working one lets it leave as it
    // closes.
    if (port_.isOpen() && port_.pendingOutput() < 0)
        drop();
    port_.close();
    arrive(0);
}

void SentPoseTap::drop()
{
    held_.resize(0);
    start_ = 0;
}

bool SentPoseTap::write(QByteArrayView bytes)
{
    if (!port_.write(bytes))
        return false;
    held_.append(bytes.data(), bytes.size());
    if (written)
        written();
    return true;
}

std::int64_t SentPoseTap::pendingOutput()
{
    const std::int64_t pending = port_.pendingOutput();
    if (pending >= 0)
        arrive(pending);
    return pending;
}

void SentPoseTap::discardOutput()
{
    if (!port_.isOpen()) {
        port_.discardOutput();
        return;
    }
    // What had left before the discard arrived; of the rest, only what the
    // port still counts afterwards (the end of a command under way) will.
    const std::int64_t before = port_.pendingOutput();
    if (before < 0) {
        // A failed port: nothing it held arrives.
        port_.discardOutput();
        drop();
        return;
    }
    arrive(before);
    port_.discardOutput();
    const std::int64_t after = port_.pendingOutput();
    if (after >= 0 && after < inFlight())
        held_.truncate(start_ + static_cast<qsizetype>(after));
}

const std::array<int, 256>& SentPoseTap::pose()
{
    if (port_.isOpen())
        pendingOutput();
    return pose_;
}

void SentPoseTap::arrive(std::int64_t pending)
{
    const qsizetype end = held_.size() - static_cast<qsizetype>(std::min(pending, inFlight()));
    for (; start_ < end; ++start_)
        receive(static_cast<unsigned char>(held_[start_]));
    // Keep the buffer small without moving bytes on every call.
    if (start_ == held_.size()) {
        drop();
    } else if (start_ > 4096 && start_ > held_.size() / 2) {
        held_.remove(0, start_);
        start_ = 0;
    }
}

void SentPoseTap::receive(unsigned char byte)
{
    if (decoder_.take(byte) == SscDecoder::Took::Command)
        pose_[static_cast<std::size_t>(decoder_.servo())] = decoder_.position();
}

} // namespace kavrel
