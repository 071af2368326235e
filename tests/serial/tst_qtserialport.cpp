/*
 * Runs the device port against a pseudo-terminal, with the test reading the far end as the
 * connected hardware would. The port finds its device through a resolver, which lets each test tie
 * a port number to the path of its own terminal. Bytes go in through write() and are taken from
 * the master side, where they must match exactly. The remaining tests cover the terminal settings,
 * the error texts of a failed open and a line that goes away while in use. pendingOutput() gives
 * the bytes still waiting, 0 for a closed port and -1 once the line has failed.
 */
#include "serial/QtSerialPort.h"
#include "support/PtyPair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using kavrel::LineSettings;
using kavrel::QtSerialPort;

namespace {

// The port under test must make the line raw itself: the test leaves the
// pseudo-terminal as the system opens it.
struct Pty : kavrel::test::PtyPair
{
    Pty() : PtyPair(Line::AsOpened) {}
};

// Bytes that show a lost, repeated or displaced stretch. 131 is odd, so each block of 256 holds
// every value once, and i / 256 shifts each block by one against the one before: byte 0 is 0, byte
// 1 is 131, byte 256 is 1. The pattern repeats only after 65536 bytes.
QByteArray pattern(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 131 + i / 256) & 0xff);
    return b;
}

// Resolves a single number; any other gives an empty path, which means no device. The path is held
// by value, so the resolver may outlive the caller's string.
QtSerialPort::DeviceResolver onlyPort(int number, const QString& path)
{
    return [number, path](int n) { return n == number ? path : QString(); };
}

} // namespace

class tst_QtSerialPort : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bytesArriveInOrderAndExact_data();
    void bytesArriveInOrderAndExact();
    void bufferedBytesLeaveFromTheEventLoop();
    void closeLetsTheWrittenBytesLeave();
    void lineSettingsApplyWhileOpen();
    void openFailures_data();
    void openFailures();
    void permissionProblemNamesTheDialoutGroup();
    void hangUpFailsWithoutHanging_data();
    void hangUpFailsWithoutHanging();
};

void tst_QtSerialPort::bytesArriveInOrderAndExact_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("piece");

    // Two rounds, so that the step from 255 back to 0 is sent as well.
    QByteArray everyValue;
    for (int round = 0; round < 2; ++round)
        for (int v = 0; v < 256; ++v)
            everyValue.append(static_cast<char>(v));
    // Control characters that a cooked terminal would change or eat: CR, LF,
    // XON, XOFF, ^C, ^D, ^Z, DEL, 255.
    QTest::newRow("every byte value, one write") << everyValue << int(everyValue.size());
    QTest::newRow("line-discipline characters as single commands")
        << QByteArrayLiteral("\xff\x0d\x0a\xff\x11\x13\xff\x03\x04\xff\x1a\x7f\xff\xff\xff") << 3;
    QTest::newRow("one played piece") << pattern(1023) << 1023;
    QTest::newRow("three pieces") << pattern(3069) << 1023;
    // 294 writes, the last of 261 bytes, so the port has to keep a queue of its own.
    QTest::newRow("far more than the kernel takes at once") << pattern(300000) << 1023;
}

// The callers never return to the event loop while they send: the bytes must
// reach the wire from write() and pendingOutput() alone.
void tst_QtSerialPort::bytesArriveInOrderAndExact()
{
    QFETCH(QByteArray, data);
    QFETCH(int, piece);

    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    QtSerialPort port(onlyPort(2, pty.path));
    QVERIFY2(port.open(2, LineSettings{9600}), qPrintable(port.errorString()));
    QCOMPARE(port.devicePath(), pty.path);

    // The last piece is cut to what is left, as sliced() must not reach past the end.
    for (qsizetype at = 0; at < data.size(); at += piece)
        QVERIFY(port.write(
            QByteArrayView(data).sliced(at, std::min<qsizetype>(piece, data.size() - at))));

    QByteArray got;
    std::int64_t pending = port.pendingOutput();
    QVERIFY(pending >= 0);
    // take() makes room in the terminal and pendingOutput() then hands over more. Both conditions
    // are needed: the port may have nothing pending while bytes still sit in the terminal. The
    // limit on rounds turns a lost byte into a failed comparison instead of an endless loop.
    for (int round = 0; round < 100000 && (pending > 0 || got.size() < data.size()); ++round) {
        got += pty.take();
        pending = port.pendingOutput();
        QVERIFY(pending >= 0);
    }
    // Picks up surplus bytes too, so that a repeated stretch shows in the size.
    got += pty.take();
    QCOMPARE(pending, 0);
    QCOMPARE(got.size(), data.size());
    QCOMPARE(got, data);
}

void tst_QtSerialPort::bufferedBytesLeaveFromTheEventLoop()
{
    Pty pty;
    QtSerialPort port(onlyPort(3, pty.path));
    QVERIFY(port.open(3, LineSettings{9600}));
    const QByteArray data = pattern(200000);
    QVERIFY(port.write(data));

    // Nobody polls pendingOutput(): once the event loop runs, the rest of a
    // live move's commands still leave.
    QByteArray got;
    // Bounds the wait to 20 seconds if bytes never arrive.
    QElapsedTimer guard;
    guard.start();
    while (got.size() < data.size() && guard.elapsed() < 20000) {
        // Sending and reading share this thread, so the event loop gets short turns and the
        // terminal is emptied in between; otherwise it would fill up and stop the port.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        got += pty.take();
    }
    QCOMPARE(got, data);
    QCOMPARE(port.pendingOutput(), 0);
}

// The home pose sent just before the program ends must not be lost at close.
void tst_QtSerialPort::closeLetsTheWrittenBytesLeave()
{
    Pty pty;
    QtSerialPort port(onlyPort(2, pty.path));
    QVERIFY(port.open(2, LineSettings{9600}));
    const QByteArray data = pattern(300000);

    QByteArray got;
    // The far end must be read while the main thread is inside close(): the data is more than the
    // terminal holds, so without a reader the rest could not leave.
    std::thread reader([&] {
        QElapsedTimer guard;
        guard.start();
        while (got.size() < data.size() && guard.elapsed() < 20000) {
            // Waits up to 10 ms for data, so the loop neither spins nor misses its time limit.
            pollfd p{pty.master, POLLIN, 0};
            ::poll(&p, 1, 10);
            got += pty.take();
        }
    });
    QVERIFY(port.write(data));
    port.close();
    // Until the join the reader thread owns `got`; only afterwards may it be compared.
    reader.join();
    QVERIFY(!port.isOpen());
    QCOMPARE(got.size(), data.size());
    QCOMPARE(got, data);
}

void tst_QtSerialPort::lineSettingsApplyWhileOpen()
{
    Pty pty;
    QtSerialPort port(onlyPort(1, pty.path));
    QVERIFY(port.open(1, LineSettings{9600}));

    termios t = pty.settings();
    QCOMPARE(cfgetospeed(&t), speed_t(B9600));
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    // No parity, one stop bit and no hardware handshake.
    QCOMPARE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    // With software flow control on, the data bytes 17 and 19 would act as XON and XOFF.
    QCOMPARE(t.c_iflag & (IXON | IXOFF | IXANY), tcflag_t(0));
    // Output processing could turn a line feed into two bytes.
    QCOMPARE(t.c_oflag & OPOST, tcflag_t(0));

    // Changes the speed on the open terminal; the port stays open and usable.
    port.setLineSettings(LineSettings{2400});
    t = pty.settings();
    QCOMPARE(cfgetospeed(&t), speed_t(B2400));
    QVERIFY(port.isOpen());
    QVERIFY(port.write(QByteArrayLiteral("\xff\x01\x80")));
    QCOMPARE(port.pendingOutput(), 0);
    QCOMPARE(pty.take(), QByteArrayLiteral("\xff\x01\x80"));

    port.setLineSettings(LineSettings{9600});
    t = pty.settings();
    QCOMPARE(cfgetospeed(&t), speed_t(B9600));
    QVERIFY(port.errorString().isEmpty());
}

void tst_QtSerialPort::openFailures_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QStringList>("mentions");

    QTest::newRow("number without a device") << QString() << QStringList{QStringLiteral("port 7")};
    QTest::newRow("device node missing")
        << QStringLiteral("/dev/kavrel-no-such-device")
        << QStringList{QStringLiteral("/dev/kavrel-no-such-device"),
                       QString::fromLocal8Bit(std::strerror(ENOENT))};
    // This node exists and can be opened, but it has no terminal settings, so the failure comes at
    // a later step than in the row above.
    QTest::newRow("not a terminal")
        << QStringLiteral("/dev/null") << QStringList{QStringLiteral("/dev/null")};
}

void tst_QtSerialPort::openFailures()
{
    QFETCH(QString, device);
    QFETCH(QStringList, mentions);

    QtSerialPort port(onlyPort(7, device));
    QVERIFY(!port.open(7, LineSettings{9600}));
    QVERIFY(!port.isOpen());
    for (const QString& m : mentions)
        QVERIFY2(port.errorString().contains(m), qPrintable(port.errorString()));
    // The literal keeps its zero bytes, so this is a full three-byte command.
    QVERIFY(!port.write(QByteArrayLiteral("\xff\x00\x00")));
    // 0 and not -1: nothing was ever open that could have failed.
    QCOMPARE(port.pendingOutput(), 0);
    port.close();
}

// A device the user may not open: the reason from the system and what to do
// about it. Root may open anything, so as root the check runs in a child
// process that has given up its privileges.
void tst_QtSerialPort::permissionProblemNamesTheDialoutGroup()
{
    Pty pty;
    const QByteArray path = pty.path.toLocal8Bit();
    // Only the owner may open the terminal now, which shuts out the child's user below.
    QVERIFY(::chmod(path.constData(), 0600) == 0);

    auto attempt = [&pty]() {
        QtSerialPort port(onlyPort(2, pty.path));
        const bool opened = port.open(2, LineSettings{9600});
        return std::make_pair(opened, port.errorString());
    };

    if (::geteuid() != 0) {
        // Mode 0 refuses even the owner, so an ordinary user needs no second process.
        QVERIFY(::chmod(path.constData(), 0) == 0);
        const auto [opened, error] = attempt();
        QVERIFY(!opened);
        QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(EACCES))), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("\"dialout\" group")), qPrintable(error));
        return;
    }

    // Carries the error text from the child; its exit code tells the rest: 0 for refused, 1 for
    // opened, 3 when the privileges could not be dropped, 4 when the text could not be written.
    int out[2];
    QVERIFY(::pipe(out) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(out[0]);
        // The group goes first, since after setuid() the process may no longer change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const auto [opened, error] = attempt();
        const QByteArray text = error.toUtf8();
        if (::write(out[1], text.constData(), static_cast<size_t>(text.size())) < 0)
            ::_exit(4);
        ::_exit(opened ? 1 : 0);
    }
    ::close(out[1]);
    QByteArray text;
    char buf[1024];
    ssize_t n;
    // Ends when no write end is open any more, which is why the parent closes its own copy before
    // reading.
    while ((n = ::read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3)
        QSKIP("cannot drop privileges here");
    QCOMPARE(WEXITSTATUS(status), 0);
    const QString error = QString::fromUtf8(text);
    QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(EACCES))), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("\"dialout\" group")), qPrintable(error));
}

void tst_QtSerialPort::hangUpFailsWithoutHanging_data()
{
    QTest::addColumn<int>("waiting");
    QTest::newRow("idle port") << 0;
    QTest::newRow("bytes waiting for the kernel") << 300000;
}

// Closing the master is what pulling out a USB adapter looks like to the
// program: the next write or poll reports failure at once.
void tst_QtSerialPort::hangUpFailsWithoutHanging()
{
    QFETCH(int, waiting);

    Pty pty;
    QtSerialPort port(onlyPort(2, pty.path));
    QVERIFY(port.open(2, LineSettings{9600}));
    if (waiting > 0) {
        QVERIFY(port.write(pattern(waiting)));
        // Proves that part of the data is still queued, so the hang-up meets a port with work
        // left.
        QVERIFY(port.pendingOutput() > 0);
    }
    pty.closeMaster();

    // With bytes queued, the poll itself runs into the hang-up. The idle port has nothing to send
    // and is first tested by the write.
    if (waiting > 0)
        QCOMPARE(port.pendingOutput(), -1);
    QVERIFY(!port.write(QByteArrayLiteral("\xff\x01\x02")));
    QCOMPARE(port.pendingOutput(), -1);
    // The failure lasts: a later write does not revive the port.
    QVERIFY(!port.write(QByteArrayLiteral("\xff\x01\x02")));
    QVERIFY2(port.errorString().contains(pty.path), qPrintable(port.errorString()));
    // A failed port still counts as open until the caller closes it.
    QVERIFY(port.isOpen());
    port.close();
    QVERIFY(!port.isOpen());

    // Plugged in again (a new device under the same number): the port works.
    Pty again;
    // The first resolver holds the old path, so the new terminal gets a resolver and port of its
    // own.
    QtSerialPort replug(onlyPort(2, again.path));
    QVERIFY(replug.open(2, LineSettings{9600}));
    QVERIFY(replug.write(QByteArrayLiteral("\xff\x01\x02")));
    QCOMPARE(replug.pendingOutput(), 0);
    QCOMPARE(again.take(), QByteArrayLiteral("\xff\x01\x02"));
}

QTEST_GUILESS_MAIN(tst_QtSerialPort)
#include "tst_qtserialport.moc"
