#include "core/RobotConfig.h"
#include "core/Session.h"
#include "serial/PortSelector.h"
#include "serial/RobotController.h"
#include "serial/SentPoseTap.h"
#include "serial/ServoMonitor.h"
#include "serial/SimulatedSscLine.h"
#include "support/FakeClock.h"
#include "support/FakeFrontend.h"
#include "support/ScriptedPort.h"

#include <QTest>

using namespace kavrel;
using kavrel::test::FakeClock;
using kavrel::test::ScriptedPort;
using Source = ServoMonitor::Source;

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

QByteArray command(int servo, int position)
{
    return bytes({255, servo, position});
}

// The pose a unit holds after taking `stream`, decoded by the simulated unit.
std::array<int, 256> unitPose(const QByteArray& stream)
{
    FakeClock clock;
    SimulatedSscLine unit(clock);
    unit.open(0, LineSettings{9600});
    unit.write(stream);
    clock.advance(1e6);
    return unit.pose();
}

// A monitor over the tap of a port selector with the simulated line behind
// port 0 and a scripted device behind the others, as in the program.
struct MonitorRig
{
    explicit MonitorRig(double stepPerRead = 0.0) : clock(stepPerRead) {}

    // The clock in byte times of the line at `baud`.
    void at(double byteTimes, int baud) { clock.advance(byteTimes * 10.0 / baud - clock.peek()); }

    FakeClock clock;
    SimulatedSscLine line{clock};
    ScriptedPort device{&clock};
    PortSelector selector{line, device};
    SentPoseTap tap{selector};
    ServoMonitor monitor{tap, line};
};

} // namespace

// The servo monitor's model: the positions the units hold, read from the
// simulated unit or as the commands written less the bytes still pending.
class tst_ServoMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void simulatedUnitPositionsAtGivenTimes_data();
    void simulatedUnitPositionsAtGivenTimes();
    void writtenLessPendingOnAScriptedPort();
    void discardedBytesNeverArriveAndClosingDeliversTheRest();
    void aFailedPortLosesWhatItHeld();
    void decodesAsTheUnitDoes_data();
    void decodesAsTheUnitDoes();
    void followsTheLineInUse();
    void followsALiveMoveAndItsStop();
    void scaleKeepsLimitsAndHomeOnTheScale_data();
    void scaleKeepsLimitsAndHomeOnTheScale();
};

// Three commands written at once at 9600 baud, and a fourth later: a position
// shows from the moment its command's last byte has arrived (times in byte
// times, half a byte off every boundary).
void tst_ServoMonitor::simulatedUnitPositionsAtGivenTimes_data()
{
    QTest::addColumn<double>("time");
    QTest::addColumn<int>("servo3");
    QTest::addColumn<int>("servo9");
    QTest::addColumn<bool>("settled");

    QTest::newRow("nothing has arrived yet") << 2.5 << -1 << -1 << false;
    QTest::newRow("the first command") << 3.5 << 100 << -1 << false;
    QTest::newRow("not yet the second") << 5.5 << 100 << -1 << false;
    QTest::newRow("the second, same servo") << 6.5 << 120 << -1 << false;
    QTest::newRow("the third, all arrived") << 9.5 << 120 << 50 << true;
    QTest::newRow("the later command on its way") << 21.5 << 120 << 50 << false;
    QTest::newRow("the later command arrived") << 23.5 << 120 << 60 << true;
}

void tst_ServoMonitor::simulatedUnitPositionsAtGivenTimes()
{
    QFETCH(double, time);
    QFETCH(int, servo3);
    QFETCH(int, servo9);
    QFETCH(bool, settled);

    MonitorRig rig;
    QVERIFY(rig.tap.open(0, LineSettings{9600}));
    QVERIFY(rig.tap.write(command(3, 100) + command(3, 120) + command(9, 50)));
    if (time > 20) {
        rig.at(20, 9600);
        QVERIFY(rig.tap.write(command(9, 60)));
    }
    rig.at(time, 9600);
    const ServoMonitor::Reading& r = rig.monitor.sample();
    QCOMPARE(r.source, Source::SimulatedUnit);
    QVERIFY(r.portOpen);
    QCOMPARE(r.positions[3], servo3);
    QCOMPARE(r.positions[9], servo9);
    QCOMPARE(r.positions[4], -1);
    QCOMPARE(r.settled, settled);
}

// On a real port a command counts as received once the port's pending count no
// longer holds its last byte, also when its bytes came in separate writes.
void tst_ServoMonitor::writtenLessPendingOnAScriptedPort()
{
    MonitorRig rig;
    QVERIFY(rig.tap.open(2, LineSettings{2400}));
    QVERIFY(rig.tap.write(command(0, 10) + command(1, 20)));
    // A command whose position byte comes later.
    QVERIFY(rig.tap.write(bytes({255, 2})));

    struct Check
    {
        double time; // byte times at 2400 baud
        int s0, s1, s2;
        qint64 inFlight;
    };
    const Check checks[] = {
        {0.5, -1, -1, -1, 8},
        {2.5, -1, -1, -1, 6},
        {3.5, 10, -1, -1, 5},
        {6.5, 10, 20, -1, 2},
        {7.5, 10, 20, -1, 1},
        // The position byte is written here.
        {8.5, 10, 20, -1, 1},
        {10.0, 10, 20, 30, 0},
    };
    for (const Check& c : checks) {
        rig.at(c.time, 2400);
        if (c.time == 8.5)
            QVERIFY(rig.tap.write(bytes({30})));
        const ServoMonitor::Reading& r = rig.monitor.sample();
        const QByteArray where = QByteArray::number(c.time) + " byte times";
        QVERIFY2(r.source == Source::SentToPort, where);
        QVERIFY2(r.positions[0] == c.s0, where);
        QVERIFY2(r.positions[1] == c.s1, where);
        QVERIFY2(r.positions[2] == c.s2, where);
        QVERIFY2(rig.tap.inFlight() == c.inFlight, where);
        QVERIFY2(r.settled == (c.inFlight == 0), where);
    }
    // The senders' own looks at the pending count move the pose as well.
    QVERIFY(rig.tap.write(command(5, 55)));
    rig.at(13.5, 2400);
    QCOMPARE(rig.tap.pendingOutput(), 0);
    QCOMPARE(rig.tap.lastPose()[5], 55);
}

void tst_ServoMonitor::discardedBytesNeverArriveAndClosingDeliversTheRest()
{
    MonitorRig rig;
    QVERIFY(rig.tap.open(2, LineSettings{9600}));
    QVERIFY(rig.tap.write(command(0, 1) + command(0, 2) + command(0, 3) + command(0, 4)));
    rig.at(4.5, 9600);
    rig.tap.discardOutput();
    rig.at(100, 9600);
    QCOMPARE(rig.monitor.sample().positions[0], 1);
    QVERIFY(rig.monitor.last().settled);

    // The discard cut the second command after its sync: the unit takes the
    // next sync as a servo number and finds its way back at the sync after.
    // Closing lets what the port still holds leave.
    QVERIFY(rig.tap.write(command(0, 7) + command(1, 8) + command(2, 9)));
    rig.tap.close();
    const ServoMonitor::Reading& r = rig.monitor.sample();
    QVERIFY(!r.portOpen);
    QCOMPARE(r.source, Source::SentToPort);
    QCOMPARE(r.positions[0], 1);
    QCOMPARE(r.positions[255], 0);
    QCOMPARE(r.positions[1], 8);
    QCOMPARE(r.positions[2], 9);
    QVERIFY(r.settled);
    QVERIFY(r.positions == unitPose(rig.device.sent().left(4) + rig.device.sent().mid(12)));

    // The same port again: the units still hold their pose. Another port: its
    // units have received nothing yet.
    QVERIFY(rig.tap.open(2, LineSettings{9600}));
    QCOMPARE(rig.monitor.sample().positions[1], 8);
    QVERIFY(rig.tap.open(3, LineSettings{9600}));
    QCOMPARE(rig.monitor.sample().positions[1], -1);
    QCOMPARE(rig.monitor.last().positions[255], -1);
}

void tst_ServoMonitor::aFailedPortLosesWhatItHeld()
{
    MonitorRig rig;
    QVERIFY(rig.tap.open(2, LineSettings{9600}));
    rig.device.refuseWritesAfter = 1;
    QVERIFY(rig.tap.write(command(0, 1) + command(0, 2)));
    // A refused write carries nothing.
    QVERIFY(!rig.tap.write(command(0, 3)));
    QCOMPARE(rig.tap.inFlight(), 6);
    rig.at(3.5, 9600);
    QCOMPARE(rig.monitor.sample().positions[0], 1);
    // The count fails: the pose stays as it was, and when the link gives the
    // port up (discard, close) the rest never arrives.
    rig.device.brokenPendingAfter = 1;
    rig.at(10, 9600);
    QCOMPARE(rig.tap.pendingOutput(), -1);
    QCOMPARE(rig.monitor.sample().positions[0], 1);
    rig.tap.discardOutput();
    rig.tap.close();
    QCOMPARE(rig.tap.inFlight(), 0);
    QCOMPARE(rig.monitor.sample().positions[0], 1);
}

void tst_ServoMonitor::decodesAsTheUnitDoes_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("servo");
    QTest::addColumn<int>("position");

    QTest::newRow("plain command") << bytes({255, 12, 200}) << 12 << 200;
    QTest::newRow("stray bytes before a sync are skipped") << bytes({7, 9, 255, 1, 2}) << 1 << 2;
    QTest::newRow("servo 255, position 255") << bytes({255, 255, 255}) << 255 << 255;
    QTest::newRow("255 inside a command is data") << bytes({255, 3, 255, 255, 4, 5}) << 4 << 5;
    QTest::newRow("a lost byte: a sync taken as position")
        << bytes({255, 1, 255, 2, 3, 255, 6, 66}) << 1 << 255;
    QTest::newRow("incomplete command at the end") << bytes({255, 8, 80, 255, 8}) << 8 << 80;
}

void tst_ServoMonitor::decodesAsTheUnitDoes()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, servo);
    QFETCH(int, position);

    ScriptedPort port; // sends at once
    SentPoseTap tap(port);
    QVERIFY(tap.open(2, LineSettings{9600}));
    // Byte by byte, so that commands span writes.
    for (const char c : stream)
        QVERIFY(tap.write(QByteArrayView(&c, 1)));
    const std::array<int, 256> pose = tap.pose();
    QCOMPARE(pose[static_cast<std::size_t>(servo)], position);
    QVERIFY(pose == unitPose(stream));
}

// Port 0 shows the simulated unit, the others what was sent; with no port open
// the line last used stays.
void tst_ServoMonitor::followsTheLineInUse()
{
    MonitorRig rig;
    QCOMPARE(rig.monitor.sample().source, Source::SentToPort);
    QVERIFY(!rig.monitor.last().portOpen);

    QVERIFY(rig.tap.open(0, LineSettings{9600}));
    QVERIFY(rig.tap.write(command(4, 44)));
    rig.at(3.5, 9600);
    QCOMPARE(rig.monitor.sample().source, Source::SimulatedUnit);
    QCOMPARE(rig.monitor.last().positions[4], 44);
    QVERIFY(rig.monitor.last().device.isEmpty());
    QVERIFY(!ServoMonitor::sourceText(rig.monitor.last()).isEmpty());
    rig.tap.close();
    QCOMPARE(rig.monitor.sample().source, Source::SimulatedUnit);
    QVERIFY(!rig.monitor.last().portOpen);
    QCOMPARE(rig.monitor.last().positions[4], 44);
    QVERIFY(ServoMonitor::sourceText(rig.monitor.last()) !=
            ServoMonitor::sourceText(ServoMonitor::Reading{}));

    QVERIFY(rig.tap.open(2, LineSettings{9600}));
    QCOMPARE(rig.monitor.sample().source, Source::SentToPort);
    QCOMPARE(rig.monitor.last().positions[4], -1);
}

// Through the link: at every moment a live move lets the window paint, and
// after a stop that throws the queue away, the monitor shows what has left the
// port and nothing else.
void tst_ServoMonitor::followsALiveMoveAndItsStop()
{
    test::FakeFrontend ui;
    Session s{ui.frontend()};
    FakeClock clock{0.001};
    ScriptedPort port{&clock};
    SentPoseTap tap{port};
    SimulatedSscLine unused{clock};
    ServoMonitor monitor{tap, unused};
    RobotController robot{s, tap, clock};
    s.setRobot(&robot);
    StepTable& g = s.grid;
    g.setColumnCount(4);
    for (int c = 1; c <= 2; ++c) {
        g.setCell(StepTable::InRow, c, QStringLiteral("2"));
        g.setCell(StepTable::DtRow, c, QStringLiteral("100"));
        for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
            g.setCell(r, c, QString::number(c == 1 ? 20 + r : 230 - r));
    }
    g.recomputeTotalTimes();
    robot.setCommPort(2);
    robot.selectOnLine();
    QVERIFY(robot.isOnLine());

    auto received = [&] {
        return unitPose(port.sent().left(static_cast<qsizetype>(port.delivered)));
    };
    int looks = 0;
    bool agreed = true;
    const double start = clock.peek();
    ui.onPaint = [&] {
        ++looks;
        // The sample asks the port for its count first.
        const std::array<int, 256> shown = monitor.sample().positions;
        agreed = agreed && shown == received();
        if (clock.peek() - start > 0.4)
            robot.requestStop();
    };
    g.setCursor(StepTable::FirstServoRow, 2);
    robot.walkTo(2);
    ui.onPaint = {};
    QVERIFY(robot.stopRequested());
    QVERIFY(looks > 10);
    QVERIFY(agreed);
    clock.advance(10);
    QCOMPARE(monitor.sample().positions, received());
    QVERIFY(monitor.last().settled);
    // The move was cut short: servo 0 holds between its two positions.
    QVERIFY(monitor.last().positions[0] > 24 && monitor.last().positions[0] < 226);
    s.setRobot(nullptr);
}

void tst_ServoMonitor::scaleKeepsLimitsAndHomeOnTheScale_data()
{
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("home");
    QTest::addColumn<QList<int>>("scale");

    QTest::newRow("defaults") << 0 << 255 << 127 << QList<int>{0, 255, 127};
    QTest::newRow("narrow limits") << 30 << 200 << 100 << QList<int>{30, 200, 100};
    QTest::newRow("home outside the limits") << 30 << 200 << 250 << QList<int>{30, 200, 200};
    QTest::newRow("numbers off the scale") << -40 << 900 << -3 << QList<int>{0, 255, 0};
    QTest::newRow("lower above upper") << 180 << 90 << 127 << QList<int>{180, 180, 180};
}

void tst_ServoMonitor::scaleKeepsLimitsAndHomeOnTheScale()
{
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(int, home);
    QFETCH(QList<int>, scale);

    RobotConfig config;
    const std::size_t row = 17 + RobotConfig::FirstRow;
    config.lowerLimit[row] = static_cast<std::int16_t>(lower);
    config.upperLimit[row] = static_cast<std::int16_t>(upper);
    config.finalHome[row] = static_cast<std::int16_t>(home);
    const ServoMonitor::Scale s = ServoMonitor::scaleOf(config, 17);
    QCOMPARE((QList<int>{s.lower, s.upper, s.home}), scale);
}

QTEST_GUILESS_MAIN(tst_ServoMonitor)
#include "tst_servomonitor.moc"
