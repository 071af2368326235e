#pragma once

#include "serial/SerialPort.h"

namespace kavrel {

// The one SerialPort the link controller holds: it opens port 0
// (PortMap::SimulatedPort) on the simulated line and every other number on
// the device port, and forwards everything else to whichever of the two is
// open. Both are owned by the caller and must outlive the selector.
class PortSelector : public SerialPort
{
public:
    PortSelector(SerialPort& simulated, SerialPort& device);

    // Closes the port in use first, also when the same number is chosen again.
    bool open(int portNumber, const LineSettings& settings) override;
    void close() override;
    bool isOpen() const override;
    void setLineSettings(const LineSettings& settings) override;
    bool write(QByteArrayView bytes) override;
    std::int64_t pendingOutput() override;
    void discardOutput() override;
    QString errorString() const override;
    QString deviceName() const override { return active_ ? active_->deviceName() : QString(); }
    bool isSimulated() const override { return active_ && active_->isSimulated(); }

    // The number last opened successfully while it is open; -1 when closed.
    int openPort() const { return active_ ? port_ : -1; }

private:
    SerialPort& simulated_;
    SerialPort& device_;
    SerialPort* active_ = nullptr;
    int port_ = -1;
    QString error_;
};

} // namespace kavrel
