/*
 * Sends each call to whichever of two ports was opened last, with active_ null while none is open,
 * so that callers hold a single SerialPort whatever the port number.
 */
#include "serial/PortSelector.h"

#include "serial/PortMap.h"

namespace kavrel {

PortSelector::PortSelector(SerialPort& simulated, SerialPort& device)
    : simulated_(simulated), device_(device)
{
}

bool PortSelector::open(int portNumber, const LineSettings& settings)
{
    close();
    SerialPort& port = portNumber == PortMap::SimulatedPort ? simulated_ : device_;
    if (!port.open(portNumber, settings)) {
        // Copied because active_ stays null after a failed open, and errorString() then answers
        // from error_. The previous port is already closed by now.
        error_ = port.errorString();
        return false;
    }
    active_ = &port;
    port_ = portNumber;
    error_.clear();
    return true;
}

void PortSelector::close()
{
    if (active_)
        active_->close();
    active_ = nullptr;
    port_ = -1;
}

bool PortSelector::isOpen() const
{
    return active_ && active_->isOpen();
}

void PortSelector::setLineSettings(const LineSettings& settings)
{
    if (active_)
        active_->setLineSettings(settings);
}

bool PortSelector::write(QByteArrayView bytes)
{
    if (!active_) {
        error_ = QStringLiteral("The port is not open.");
        return false;
    }
    return active_->write(bytes);
}

std::int64_t PortSelector::pendingOutput()
{
    // With no port open nothing is queued, so the answer is 0, not a negative failure value.
    return active_ ? active_->pendingOutput() : 0;
}

void PortSelector::discardOutput()
{
    if (active_)
        active_->discardOutput();
}

QString PortSelector::errorString() const
{
    return active_ ? active_->errorString() : error_;
}

} // namespace kavrel
