#include "core/Session.h"
#include "serial/Playback.h"
#include "serial/QtSerialPort.h"
#include "serial/RobotController.h"
#include "serial/SteadyClock.h"
#include "support/FakeClock.h"
#include "support/FakeFrontend.h"
#include "support/PtyPair.h"
#include "support/ScriptedPort.h"

#include <QElapsedTimer>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;

// Playing over a real device port on a pseudo-terminal: every byte arrives at
// the other end, in the order the same session sends to a recording port. A
// pseudo-terminal takes many kilobytes beyond what the port's pending count
// sees and gives its room back in chunks, as bridged and virtual lines do.
class tst_PlaybackPty : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void playAllArrivesInOrder();
    void lineDrainingInChunksIsNoStall();
    void stoppedReaderIsGivenUpWithoutWaiting();
};

namespace {

// Goes On Line from home, walks to step 3 and plays all (homing on the way),
// on a fake clock so that the live moves send the same commands on any port.
QByteArray playThrough(SerialPort& port, const std::function<QByteArray()>& drain)
{
    FakeFrontend ui;
    Session s{ui.frontend()};
    s.config.operationMode = OperationMode::Advanced;
    FakeClock clock{0.001};
    RobotController robot{s, port, clock};
    s.setRobot(&robot);
    Playback play{s, robot};
    StepTable& g = s.grid;
    g.setColumnCount(6);
    const int poses[4][8] = {{100, 17, 19, 255, 0, 127, 127, 127},
                             {140, 19, 17, 0, 255, 127, 60, 127},
                             {60, 250, 100, 128, 128, 127, 200, 127},
                             {127, 17, 19, 255, 3, 127, 127, 127}};
    for (int c = 1; c <= 4; ++c) {
        g.setCell(StepTable::InRow, c, QStringLiteral("2"));
        g.setCell(StepTable::DtRow, c, c == 1 ? QStringLiteral("10") : QStringLiteral("40"));
        for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
            g.setCell(r, c, QString::number(poses[c - 1][r - StepTable::FirstServoRow]));
    }
    QByteArray got;
    robot.setCommPort(1);
    robot.selectOnLine();
    got += drain();
    g.setCursor(StepTable::FirstServoRow, 3);
    robot.walkTo(3);
    got += drain();
    if (!play.playAll())
        return {};
    robot.waitUntilSent({});
    port.close();
    return got + drain();
}

} // namespace

void tst_PlaybackPty::playAllArrivesInOrder()
{
    ScriptedPort recording;
    const QByteArray expected = playThrough(recording, [&] {
        const QByteArray all = recording.sent();
        recording.clearRecord();
        return all;
    });
    QVERIFY(expected.size() > 1000);

    PtyPair pty;
    if (!pty.isValid())
        QSKIP("no pseudo-terminal available");
    const QString path = pty.path;
    QtSerialPort device([path](int) { return path; });
    QByteArray got = playThrough(device, [&] { return pty.take(); });
    got += pty.take(200);
    QCOMPARE(got.size(), expected.size());
    QCOMPARE(got, expected);
}

namespace {

// Servo commands, `bytes` long.
QByteArray commandStream(qsizetype bytes)
{
    QByteArray b;
    for (int i = 0; b.size() < bytes; ++i)
        b += QByteArray("\xff") + char(i % 8) + char(i % 251);
    b.truncate(bytes);
    return b;
}

// A session with the port of the pseudo-terminal open at `baud`.
struct PtyRig
{
    FakeFrontend ui;
    Session s{ui.frontend()};
    QtSerialPort device;
    RobotController robot;
    Playback play{s, robot};

    PtyRig(const QString& path, int baud, Clock& clock)
        : device([path](int) { return path; }), robot(s, device, clock)
    {
        s.setRobot(&robot);
        s.config.baudRate = baud;
        robot.setCommPort(1);
    }
    bool output(const QByteArray& stream)
    {
        bool ok = false;
        robot.operation([&] { ok = play.sendStream(stream); });
        return ok;
    }
};

} // namespace

// The far end reads steadily at the line rate, but the port's count stands
// still for the time a chunk of the pseudo-terminal takes (2 s at 9600 baud),
// longer than a piece needs: the playing goes on to its end.
void tst_PlaybackPty::lineDrainingInChunksIsNoStall()
{
    PtyPair pty;
    if (!pty.isValid())
        QSKIP("no pseudo-terminal available");
    const qsizetype hidden = PtyPair::bufferCapacity();
    SteadyClock clock;
    PtyRig rig(pty.path, 9600, clock);
    QVERIFY(rig.device.isOpen());
    rig.robot.setDrainMargin(0.2);
    // Past what the pseudo-terminal takes at once by four pieces.
    const QByteArray stream = commandStream(hidden + 4 * Playback::PieceSize);
    PacedReader reader(pty.master, 960);

    QVERIFY2(rig.output(stream), qPrintable(rig.ui.statusText));
    QVERIFY(rig.device.isOpen());
    reader.stop();
    QCOMPARE(reader.received() + pty.take(), stream);
}

// The far end stops reading: once what the port and the pseudo-terminal hold
// has had time to leave, plus the margin, the port is given up, and closed
// without waiting for a queue that will not drain.
void tst_PlaybackPty::stoppedReaderIsGivenUpWithoutWaiting()
{
    PtyPair pty;
    if (!pty.isValid())
        QSKIP("no pseudo-terminal available");
    const qsizetype hidden = PtyPair::bufferCapacity();
    FakeClock clock{0.01};
    PtyRig rig(pty.path, 2400, clock);
    QVERIFY(rig.device.isOpen());
    const QByteArray stream = commandStream(hidden + 8 * Playback::PieceSize);
    const double start = clock.peek();
    QElapsedTimer wall;
    wall.start();

    QVERIFY(!rig.output(stream));
    const qint64 ms = wall.elapsed();
    QVERIFY2(rig.ui.statusText.startsWith(
                 u"Sending stopped: Com Port 1 failed (its output stopped leaving)."_qs),
             qPrintable(rig.ui.statusText));
    QVERIFY(!rig.device.isOpen());
    // The stall is seen on the fake clock at once; a close that waited for
    // the piece still in the port would take at least its line time.
    QVERIFY2(ms < DrainWatch::lineTime(double(Playback::PieceSize), 2400) * 1000,
             qPrintable(QString::number(ms)));
    const double given = clock.peek() - start;
    // Not before the bytes the pseudo-terminal took could have left, nor
    // after what was written at all could have.
    QVERIFY2(given > DrainWatch::lineTime(double(hidden) / 2, 2400) &&
                 given < DrainWatch::lineTime(double(stream.size()), 2400) +
                             DrainWatch::DefaultMargin + 1.0,
             qPrintable(QString::number(given)));
}

QTEST_GUILESS_MAIN(tst_PlaybackPty)
#include "tst_playback_pty.moc"
