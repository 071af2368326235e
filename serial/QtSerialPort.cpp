#include "serial/QtSerialPort.h"

#include "serial/PortMap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kavrel {

namespace {

QString systemReason(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// The text for an open that failed; for a permission problem it tells the
// user what to do, since that is the usual first-run trouble on Linux.
QString openFailureText(const QString& path, QSerialPort::SerialPortError error,
                        const QString& qtReason)
{
    QString text = QStringLiteral("Cannot open %1: %2.").arg(path, qtReason);
    if (error != QSerialPort::PermissionError)
        return text;
    const QByteArray native = path.toLocal8Bit();
    if (::access(native.constData(), R_OK | W_OK) != 0 && errno == EACCES) {
        text += QStringLiteral(
            "\nYour user account may not use serial ports. It must be a member of the "
            "\"dialout\" group: run \"sudo usermod -a -G dialout $USER\", then log out "
            "and log in again.");
    } else {
        text += QStringLiteral("\nAnother program may be using the port; close it and try again.");
    }
    return text;
}

} // namespace

QtSerialPort::QtSerialPort() : QtSerialPort([](int n) { return PortMap::devicePath(n); }) {}

QtSerialPort::QtSerialPort(DeviceResolver resolver) : resolver_(std::move(resolver)) {}

QtSerialPort::~QtSerialPort()
{
    close();
}

bool QtSerialPort::open(int portNumber, const LineSettings& settings)
{
    close();
    settings_ = settings;
    const QString path = resolver_ ? resolver_(portNumber) : QString();
    if (path.isEmpty()) {
        error_ = QStringLiteral("There is no serial device for port %1. Plug in the serial "
                                "adapter or choose another port.")
                     .arg(portNumber);
        return false;
    }

    auto port = std::make_unique<QSerialPort>();
    port->setPortName(path);
    port->setBaudRate(settings.baud);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    // Write-only: nothing is ever read, and Qt 6.4's read notifier can stall
    // on a stale errno.
    if (!port->open(QIODevice::WriteOnly)) {
        error_ = openFailureText(path, port->error(), port->errorString());
        return false;
    }
    // Qt 6.4 does not flush the device's queues at open.
    port->clear();

    port_ = std::move(port);
    fd_ = static_cast<int>(port_->handle());
    path_ = path;
    failed_ = false;
    error_.clear();
    buffer_.clear();
    sent_ = 0;
    // Without an event loop (a tool with no application object) the buffer
    // still moves at every write() and pendingOutput().
    if (QCoreApplication::instance()) {
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
        notifier_->setEnabled(false);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                         [this] { pump(); });
    }
    return true;
}

void QtSerialPort::discardOutput()
{
    buffer_.clear();
    sent_ = 0;
    if (fd_ >= 0)
        ::tcflush(fd_, TCOFLUSH);
}

void QtSerialPort::close()
{
    if (!port_)
        return;
    // Qt puts back the terminal settings it found at open when it closes, so
    // bytes still queued would leave at another rate (and cooked). Let the
    // queue run out first, waiting no longer than the line needs for it plus
    // a margin, and at most ten seconds; what is left then is dropped rather
    // than sent as garbage.
    bool drained = failed_;
    QElapsedTimer timer;
    timer.start();
    qint64 limitMs = -1;
    while (!drained) {
        const std::int64_t left = pendingOutput();
        if (left <= 0) {
            drained = true;
            break;
        }
        if (limitMs < 0) {
            const double lineMs =
                static_cast<double>(left) * 10.0 * 1000.0 / std::max(settings_.baud, 1);
            limitMs = std::min<qint64>(static_cast<qint64>(lineMs) + 500, 10000);
        }
        if (timer.elapsed() >= limitMs)
            break;
        if (buffered() > 0) {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 5);
        } else {
            ::usleep(2000);
        }
    }
    if (!drained)
        ::tcflush(fd_, TCOFLUSH);
    notifier_.reset();
    port_->close();
    port_.reset();
    fd_ = -1;
    path_.clear();
    buffer_.clear();
    sent_ = 0;
    failed_ = false;
}

bool QtSerialPort::isOpen() const
{
    return port_ != nullptr;
}

void QtSerialPort::setLineSettings(const LineSettings& settings)
{
    settings_ = settings;
    if (!port_ || failed_)
        return;
    if (!port_->setBaudRate(settings.baud)) {
        if (port_->error() == QSerialPort::ResourceError) {
            fail(EIO);
        } else {
            error_ = QStringLiteral("Cannot set %1 to %2: %3.")
                         .arg(path_, settings.text(), port_->errorString());
        }
    }
}

bool QtSerialPort::write(QByteArrayView bytes)
{
    if (!port_) {
        error_ = QStringLiteral("The port is not open.");
        return false;
    }
    if (failed_)
        return false;
    buffer_.append(bytes.data(), bytes.size());
    return pump();
}

std::int64_t QtSerialPort::pendingOutput()
{
    if (!port_)
        return 0;
    if (failed_ || !pump())
        return -1;
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) {
        // A driver without the count: only our own buffer can be told.
        if (errno != ENOTTY && errno != EINVAL) {
            fail(errno);
            return -1;
        }
        queued = 0;
    }
    return static_cast<std::int64_t>(buffered()) + std::max(queued, 0);
}

QString QtSerialPort::devicePath() const
{
    return path_;
}

// Hands as much of the buffer to the kernel as it takes now; false when the
// device has failed.
bool QtSerialPort::pump()
{
    if (!port_ || failed_)
        return false;
    while (buffered() > 0) {
        const ssize_t n =
            ::write(fd_, buffer_.constData() + sent_, static_cast<size_t>(buffered()));
        if (n > 0) {
            sent_ += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
            break; // the kernel queue is full; the rest goes later
        fail(errno);
        return false;
    }
    if (buffered() == 0) {
        buffer_.clear();
        sent_ = 0;
    } else if (sent_ > 65536 && sent_ > buffer_.size() / 2) {
        buffer_.remove(0, sent_);
        sent_ = 0;
    }
    updateNotifier();
    return true;
}

void QtSerialPort::fail(int errorNumber)
{
    failed_ = true;
    buffer_.clear();
    sent_ = 0;
    error_ = QStringLiteral("The serial device %1 stopped working: %2. Check that it is "
                            "plugged in, then choose the port again.")
                 .arg(path_, systemReason(errorNumber));
    updateNotifier();
}

void QtSerialPort::updateNotifier()
{
    if (notifier_)
        notifier_->setEnabled(!failed_ && buffered() > 0);
}

} // namespace kavrel
