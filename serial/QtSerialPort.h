#pragma once

#include "serial/SerialPort.h"

#include <QByteArray>
#include <functional>
#include <memory>

class QSerialPort;
class QSocketNotifier;

namespace kavrel {

// The serial port of a real device (a built-in UART or a USB adapter), 8 data
// bits, no parity, 1 stop bit, no flow control (positions 17 and 19 would
// otherwise be taken as XON and XOFF).
//
// Qt's QSerialPort opens and configures the device (and takes its lock file),
// but the bytes go to the file descriptor directly. The callers write and then
// busy-wait on pendingOutput() without ever returning to the event loop, and
// Qt's own buffer moves to the kernel only from the event loop; its flush()
// would do it, but in Qt 6.4 a full kernel queue (EAGAIN) makes it report a
// ResourceError, the same error as a pulled adapter. So this class keeps its
// own buffer and hands it to the non-blocking descriptor at every write() and
// pendingOutput(), and from a socket notifier when the event loop runs, so
// that the last bytes of a live move also leave when nobody polls. Nothing
// here ever blocks for long.
//
// pendingOutput() counts this buffer plus the kernel's output queue (TIOCOUTQ),
// so that zero means the bytes have left the computer's serial driver (the
// small FIFO inside a USB adapter is not counted; the kernel cannot see it).
// A failed device (write error, hang-up, EIO) makes write() false and
// pendingOutput() -1 until the port is closed and opened again.
class QtSerialPort : public SerialPort
{
public:
    // Maps a port number to a device path (empty: no device).
    using DeviceResolver = std::function<QString(int portNumber)>;

    // By default port numbers map through PortMap.
    QtSerialPort();
    explicit QtSerialPort(DeviceResolver resolver);
    ~QtSerialPort() override;
    QtSerialPort(const QtSerialPort&) = delete;
    QtSerialPort& operator=(const QtSerialPort&) = delete;

    bool open(int portNumber, const LineSettings& settings) override;
    // Waits until the bytes written have left (no longer than the line needs
    // for them plus a margin, ten seconds at most), so that the last commands
    // (the robot's home pose at exit) are not lost; a failed device closes at
    // once.
    void close() override;
    bool isOpen() const override;
    void setLineSettings(const LineSettings& settings) override;
    bool write(QByteArrayView bytes) override;
    std::int64_t pendingOutput() override;
    // Drops this buffer and the kernel's output queue.
    void discardOutput() override;
    QString errorString() const override { return error_; }
    QString deviceName() const override { return port_ ? path_ : QString(); }

    // The device path of the open port; empty when closed.
    QString devicePath() const;

private:
    bool pump();
    void fail(int errorNumber);
    void updateNotifier();
    qsizetype buffered() const { return buffer_.size() - sent_; }

    DeviceResolver resolver_;
    std::unique_ptr<QSerialPort> port_;
    std::unique_ptr<QSocketNotifier> notifier_;
    int fd_ = -1;
    QString path_;
    LineSettings settings_;
    // Bytes accepted by write() that the kernel has not taken yet: buffer_
    // from index sent_ on.
    QByteArray buffer_;
    qsizetype sent_ = 0;
    bool failed_ = false;
    QString error_;
};

} // namespace kavrel
