#pragma once

#include <QByteArray>
#include <QString>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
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

} // namespace kavrel::test
