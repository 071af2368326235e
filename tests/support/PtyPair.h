#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace kavrel::test {

// A pseudo-terminal pair standing in for a serial cable: the program opens the
// slave by its path, the test reads at the master what went down the wire.
// The test keeps the slave open too, so that the program closing its end is
// not a hang-up.
struct PtyPair
{
    // Raw: the test makes the line raw before the program opens it. AsOpened:
    // the line keeps the system's cooked defaults, so that only the program
    // under test can have changed them.
    enum class Line
    {
        Raw,
        AsOpened
    };

    int master = -1;
    int slave = -1;
    QString path;

    explicit PtyPair(Line line = Line::Raw)
    {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        if (line == Line::Raw) {
            termios t{};
            ::tcgetattr(slave, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(slave, TCSANOW, &t);
        }
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        path = QString::fromLocal8Bit(name);
    }
    ~PtyPair()
    {
        closeMaster();
        if (slave >= 0)
            ::close(slave);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isValid() const { return master >= 0; }

    // What unplugging the cable looks like to the program at the slave.
    void closeMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }

    // The line settings as the slave has them now.
    termios settings() const
    {
        termios t{};
        ::tcgetattr(slave, &t);
        return t;
    }

    // How many bytes a pseudo-terminal like this takes from the program before
    // a write must wait for the other end to read: the buffers of a line that
    // its pending count does not see. Measured on a pair of its own, writing
    // until the system has settled (it moves bytes between its buffers a
    // little later).
    static qsizetype bufferCapacity()
    {
        PtyPair probe;
        if (!probe.isValid())
            return 0;
        ::fcntl(probe.slave, F_SETFL, ::fcntl(probe.slave, F_GETFL) | O_NONBLOCK);
        const QByteArray block(1023, 'x');
        qsizetype taken = 0;
        for (int idle = 0; idle < 3;) {
            qsizetype now = 0;
            for (;;) {
                const ssize_t n = ::write(probe.slave, block.constData(), size_t(block.size()));
                if (n <= 0)
                    break;
                now += n;
            }
            taken += now;
            idle = now > 0 ? 0 : idle + 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return taken;
    }

    // Reads what has arrived, waiting up to `ms` for the first byte.
    QByteArray take(int ms = 0)
    {
        QByteArray got;
        pollfd p{master, POLLIN, 0};
        if (ms > 0)
            ::poll(&p, 1, ms);
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, n);
        }
        return got;
    }
};

// The far end of a line: reads the master of a PtyPair on a thread of its own,
// steadily at `bytesPerSecond` (a serial line's rate is baud / 10), until
// told to stop; then it holds what it read and reads no more.
class PacedReader
{
public:
    PacedReader(int master, double bytesPerSecond)
        : thread_([this, master, bytesPerSecond] { run(master, bytesPerSecond); })
    {
    }
    ~PacedReader() { stop(); }
    PacedReader(const PacedReader&) = delete;
    PacedReader& operator=(const PacedReader&) = delete;

    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    qsizetype count() const { return count_; }
    // What was read; only after stop().
    const QByteArray& received() const { return got_; }

private:
    void run(int master, double rate)
    {
        using clock = std::chrono::steady_clock;
        // What it may read now: the line rate's share of the time since the
        // last look, catching up no more than a quarter of a second of it.
        const double burst = std::max(16.0, rate * 0.25);
        double credit = 0;
        auto last = clock::now();
        char buf[4096];
        while (!stop_) {
            const auto now = clock::now();
            credit =
                std::min(burst, credit + rate * std::chrono::duration<double>(now - last).count());
            last = now;
            const auto want = std::min<size_t>(sizeof buf, size_t(credit));
            if (want > 0) {
                const ssize_t n = ::read(master, buf, want);
                if (n > 0) {
                    got_.append(buf, n);
                    credit -= double(n);
                    count_ = got_.size();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<qsizetype> count_{0};
    QByteArray got_;
    std::thread thread_;
};

} // namespace kavrel::test
