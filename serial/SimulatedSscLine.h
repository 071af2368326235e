#pragma once

#include "serial/Clock.h"
#include "serial/SerialPort.h"
#include "serial/SscDecoder.h"

#include <QByteArray>
#include <array>
#include <deque>
#include <vector>

namespace kavrel {

// A serial line with an SSC unit at its far end, in software. It stands in for
// a real port and robot (port number 0 of the Comm Port menu, the tests and
// the benchmarks):
// - bytes leave at the real pace of the line, 10 bit times each (start bit,
//   8 data bits, stop bit), one after another on the given Clock, so that
//   pendingOutput() drains at baud / 10 bytes per second as on a UART;
// - the far end decodes the byte stream as an SSC unit does and records every
//   command, stamped with the time its last byte finished arriving, and the
//   pose (the last position each servo received).
//
// Decoding is the unit's (SscDecoder): bytes that arrive while the unit waits
// for a sync are dropped and counted in skippedBytes().
//
// The unit follows any baud rate the line is set to. Closing the line does not
// throw queued bytes away: they finish arriving at the pace they were queued
// with, as the operating system finishes sending a real port's queue.
class SimulatedSscLine : public SerialPort
{
public:
    // One command as the unit took it.
    struct Arrival
    {
        double time;  // when its position byte finished arriving, in Clock seconds
        int servo;    // 0..255
        int position; // 0..255
        bool operator==(const Arrival&) const = default;
    };

    explicit SimulatedSscLine(const Clock& clock);

    bool open(int portNumber, const LineSettings& settings) override;
    void close() override;
    bool isOpen() const override { return open_; }
    // A change of rate applies at once to the bytes not yet sent.
    void setLineSettings(const LineSettings& settings) override;
    bool write(QByteArrayView bytes) override;
    // Closed: 0. Failed (see unplug()): -1.
    std::int64_t pendingOutput() override;
    // Drops what has not begun to leave, except the rest of a command whose
    // first byte has: the unit never waits for the end of a command that
    // will not come.
    void discardOutput() override;
    QString errorString() const override { return error_; }
    bool isSimulated() const override { return true; }

    // What the unit has received by now (reads the clock).
    const std::vector<Arrival>& log();
    // The servo's last received position by now, -1 if it never got one.
    int position(int servo);
    // Every servo's last position by now, -1 where none arrived.
    const std::array<int, 256>& pose();
    // Bytes dropped while waiting for a sync, by now.
    std::int64_t skippedBytes();

    // Everything write() accepted, in order, whether it has arrived or not,
    // and the length of every accepted write (empty writes included).
    const QByteArray& writtenBytes() const { return written_; }
    const std::vector<qsizetype>& writeSizes() const { return writeSizes_; }
    LineSettings lineSettings() const { return settings_; }
    // Forgets the record (log, written bytes, write sizes, skipped count);
    // the pose, the unit's decoding state and the bytes in flight stay.
    void clearRecord();

    // Failure hooks for tests of the callers.
    // The adapter is pulled out: bytes in flight are lost, write() fails and
    // pendingOutput() is -1 until the line is closed and opened again.
    void unplug();
    // While refused, open() fails as a missing device would.
    void setOpenRefused(bool refused) { refused_ = refused; }

private:
    struct Queued
    {
        double done; // when the byte's stop bit has left
        unsigned char byte;
    };
    void advanceTo(double t);
    void receive(unsigned char byte, double t);
    double byteTime() const { return 10.0 / settings_.baud; }

    const Clock& clock_;
    LineSettings settings_;
    bool open_ = false;
    bool failed_ = false;
    bool refused_ = false;
    QString error_;

    std::deque<Queued> queue_;
    // The moment the line falls idle once everything queued has left, and the
    // start of the current run of back-to-back bytes with its length so far:
    // byte k of a run ends at start + k * 10 / baud, computed from the run's
    // start so that long streams do not gather rounding drift.
    double runStart_ = 0.0;
    std::int64_t runLength_ = 0;

    SscDecoder decoder_;

    std::vector<Arrival> log_;
    std::array<int, 256> pose_;
    std::int64_t skipped_ = 0;
    std::int64_t accepted_ = 0; // bytes write() ever took
    QByteArray written_;
    std::vector<qsizetype> writeSizes_;
};

} // namespace kavrel
