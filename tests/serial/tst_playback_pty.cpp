#include "core/Session.h"
#include "serial/RobotController.h"
#include "serial/Playback.h"
#include "serial/QtSerialPort.h"
#include "support/FakeClock.h"
#include "support/FakeFrontend.h"
#include "support/PtyPair.h"
#include "support/ScriptedPort.h"

#include <QTest>

using namespace kavrel;
using namespace kavrel::test;

// Play all over a real device port on a pseudo-terminal: every byte arrives
// at the other end, in the order the same session sends to a recording port.
class tst_PlaybackPty : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void playAllArrivesInOrder();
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
        g.setCell(1, c, QStringLiteral("2"));
        g.setCell(2, c, c == 1 ? QStringLiteral("10") : QStringLiteral("40"));
        for (int r = 4; r < 12; ++r)
            g.setCell(r, c, QString::number(poses[c - 1][r - 4]));
    }
    QByteArray got;
    robot.setCommPort(1);
    robot.selectOnLine();
    got += drain();
    g.setCursor(4, 3);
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

QTEST_GUILESS_MAIN(tst_PlaybackPty)
#include "tst_playback_pty.moc"
