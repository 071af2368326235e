#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>

namespace kavrel {

// Line settings: the baud rate; always no parity, 8 data bits, 1 stop bit.
struct LineSettings
{
    int baud = 9600;
    // "9600,N,8,1"
    QString text() const { return QString::number(baud) + QStringLiteral(",N,8,1"); }
};

// The serial line to the SSC units. Exactly what the senders rely on: open a
// numbered port, close, is-open, change the line settings (also while open),
// write bytes without waiting for them to leave, and count the bytes written
// but not yet sent.
class SerialPort
{
public:
    virtual ~SerialPort() = default;
    // Opens port `portNumber` with `settings`; false on any failure, with the
    // reason in errorString(). Never fatal.
    virtual bool open(int portNumber, const LineSettings& settings) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Takes effect at once when open; used at the next open otherwise.
    virtual void setLineSettings(const LineSettings& settings) = 0;
    // Queues bytes in order and returns before they are sent. False when the
    // port is closed or has failed (the bytes are then not sent).
    virtual bool write(QByteArrayView bytes) = 0;
    // Bytes written and not yet sent, including what the operating system
    // still holds. -1 when the port has failed.
    virtual std::int64_t pendingOutput() = 0;
    // Throws away the bytes written and not yet sent, as far as the port can
    // still reach them, so that a stop takes effect at once. The default
    // leaves them to leave.
    virtual void discardOutput() {}
    // Why the last open or write failed; may carry a hint for the user.
    virtual QString errorString() const = 0;
    // The device the open port sends to (such as "/dev/ttyUSB0"); empty while
    // closed and for a line with no device behind it.
    virtual QString deviceName() const { return QString(); }
    // Whether the open port is the simulated line, which drives no robot.
    virtual bool isSimulated() const { return false; }
};

} // namespace kavrel
