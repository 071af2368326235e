#pragma once

#include "serial/SerialPort.h"
#include "serial/SscDecoder.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <functional>

namespace kavrel {

// A serial port that passes everything on to another one unchanged and keeps
// the pose the SSC units have received so far: the commands written, decoded
// as a unit decodes them (see SimulatedSscLine), less the bytes the port still
// holds. A command has arrived once its last byte is no longer counted by
// pendingOutput(): of W bytes written with P pending, the first W - P have
// left.
//
// The tap adds no write and no wait of its own: it learns the pending count
// whenever somebody asks the port for it (the senders while they wait, the
// monitor when it samples with pose()). Bytes the port throws away
// (discardOutput) never arrive; closing a port lets the bytes it still holds
// leave (as QtSerialPort does), so they count as arrived. Opening another port
// number forgets the pose: the units on that line have received nothing yet.
class SentPoseTap : public SerialPort
{
public:
    explicit SentPoseTap(SerialPort& port);

    bool open(int portNumber, const LineSettings& settings) override;
    void close() override;
    bool isOpen() const override { return port_.isOpen(); }
    void setLineSettings(const LineSettings& settings) override { port_.setLineSettings(settings); }
    bool write(QByteArrayView bytes) override;
    std::int64_t pendingOutput() override;
    void discardOutput() override;
    QString errorString() const override { return port_.errorString(); }
    QString deviceName() const override { return port_.deviceName(); }
    bool isSimulated() const override { return port_.isSimulated(); }

    // Every servo's last position received by now, -1 where none arrived
    // (asks the open port for its pending count).
    const std::array<int, 256>& pose();
    // The pose as of the last pending count anybody asked for.
    const std::array<int, 256>& lastPose() const { return pose_; }
    // Bytes written that have not arrived by the last pending count.
    std::int64_t inFlight() const { return held_.size() - start_; }

    // Called after every write the port accepted (not from inside the port).
    std::function<void()> written;

private:
    // The port holds `pending` bytes: everything before them has arrived.
    void arrive(std::int64_t pending);
    void receive(unsigned char byte);
    // Forgets the bytes in flight (keeping the buffer's room).
    void drop();

    SerialPort& port_;
    int portNumber_ = -1;
    // Written bytes not yet arrived: held_ from index start_ on.
    QByteArray held_;
    qsizetype start_ = 0;

    SscDecoder decoder_;
    std::array<int, 256> pose_;
};

} // namespace kavrel
