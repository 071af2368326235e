#pragma once

#include "serial/SerialPort.h"
#include "support/FakeClock.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <algorithm>
#include <cstdint>
#include <functional>

namespace kavrel::test {

// A serial port for tests of the senders. Records every write (as one call)
// with the clock time it happened at; drains its queue at the line rate on the
// given clock (or at once without one); opens every port number except those
// marked as failing; and fails on request: refusing writes, reporting -1 as its
// pending count, or holding its queue still.
//
// With a bridge (bridgeBytes > 0) it stands for a bridged, virtual or wireless
// line: the bridge takes bytes out of the pending count as long as it has
// room, passes them on at the line rate, and shows the room it gets back only
// in whole chunks, so the count stands still while the far end still receives.
class ScriptedPort : public SerialPort
{
public:
    explicit ScriptedPort(const FakeClock* clock = nullptr) : clock_(clock) {}

    struct Write
    {
        QByteArray bytes;
        double time;
        std::int64_t pendingBefore; // what the queue still held at the write
    };

    // SerialPort
    bool open(int portNumber, const LineSettings& settings) override
    {
        ++opens;
        if (failingPorts.contains(portNumber)) {
            error = QStringLiteral("No such device (port %1)").arg(portNumber);
            return false;
        }
        openPort = portNumber;
        settings_ = settings;
        queued_ = bridged_ = 0;
        isOpen_ = true;
        return true;
    }
    void close() override
    {
        if (isOpen_) {
            ++closes;
            heldAtClose = queued_;
        }
        isOpen_ = false;
        queued_ = 0;
    }
    void discardOutput() override { queued_ = 0; }
    bool isOpen() const override { return isOpen_; }
    void setLineSettings(const LineSettings& s) override
    {
        settings_ = s;
        settingsHistory << s.text();
    }
    bool write(QByteArrayView bytes) override
    {
        if (!isOpen_)
            return false;
        if (refuseWritesAfter >= 0 && writes.size() >= refuseWritesAfter) {
            error = QStringLiteral("Input/output error");
            return false;
        }
        drain();
        if (onWrite)
            onWrite();
        writes << Write{bytes.toByteArray(), clock_ ? clock_->peek() : 0.0, queued_};
        queued_ += bytes.size();
        return true;
    }
    std::int64_t pendingOutput() override
    {
        if (!isOpen_)
            return 0;
        if (brokenPendingAfter >= 0 && writes.size() >= brokenPendingAfter) {
            error = QStringLiteral("Resource temporarily unavailable");
            return -1;
        }
        drain();
        return queued_;
    }
    QString errorString() const override { return error; }

    // Called at every write the port takes.
    std::function<void()> onWrite;

    // What arrived, all writes joined.
    QByteArray sent() const
    {
        QByteArray all;
        for (const Write& w : writes)
            all += w.bytes;
        return all;
    }
    // The servo commands that arrived, as (servo, position) pairs.
    QList<QPair<int, int>> commands() const
    {
        QList<QPair<int, int>> out;
        const QByteArray all = sent();
        for (qsizetype i = 0; i + 2 < all.size(); i += 3)
            out << qMakePair(int(quint8(all[i + 1])), int(quint8(all[i + 2])));
        return out;
    }
    void clearRecord() { writes.clear(); }
    const LineSettings& settings() const { return settings_; }

    QSet<int> failingPorts;
    int openPort = -1;
    int opens = 0;
    int closes = 0;
    QStringList settingsHistory;
    QList<Write> writes;
    QString error;
    // Writes (counted from the start of the record) after which the port fails.
    qsizetype refuseWritesAfter = -1;
    qsizetype brokenPendingAfter = -1;
    // While set, the queue does not shrink; from the clock time stallAt on
    // (when not negative) neither.
    bool stalled = false;
    double stallAt = -1;
    // What the queue held when the port was last closed (what a close would
    // have to wait for).
    std::int64_t heldAtClose = 0;
    std::int64_t bridgeBytes = 0;
    std::int64_t bridgeChunk = 2048;
    // Bytes that reached the far end.
    std::int64_t delivered = 0;

private:
    // Bytes leave at baud / 10 per second of the clock, through the bridge
    // when there is one.
    void drain()
    {
        if (!clock_) {
            if (!stalled) {
                delivered += queued_ + bridged_;
                queued_ = bridged_ = 0;
            }
            return;
        }
        const double now = clock_->peek();
        const bool still = stalled || (stallAt >= 0 && now >= stallAt);
        fillBridge();
        std::int64_t& front = bridgeBytes > 0 ? bridged_ : queued_;
        if (!still && front > 0) {
            const double perByte = 10.0 / settings_.baud;
            const auto gone = std::min<std::int64_t>(
                front, static_cast<std::int64_t>((now - lastDrain_) / perByte));
            front -= gone;
            delivered += gone;
            lastDrain_ += static_cast<double>(gone) * perByte;
            if (front == 0)
                lastDrain_ = now;
            fillBridge();
        } else {
            lastDrain_ = now;
        }
    }
    void fillBridge()
    {
        if (bridgeBytes <= 0)
            return;
        // A chunk is given back once all of it has been passed on.
        const std::int64_t room = bridgeBytes - bridged_ - delivered % bridgeChunk;
        const std::int64_t take = std::min(queued_, room);
        queued_ -= take;
        bridged_ += take;
    }

    const FakeClock* clock_;
    bool isOpen_ = false;
    LineSettings settings_;
    std::int64_t queued_ = 0;
    std::int64_t bridged_ = 0;
    double lastDrain_ = 0;
};

// The device side of a machine with no serial adapter: no port number opens,
// so that a window test does not depend on what is plugged in.
struct NoDevicePorts : ScriptedPort
{
    NoDevicePorts() { failingPorts = {1, 2, 3, 4, 5, 6, 7, 8}; }
};

} // namespace kavrel::test
