#include "core/DataFile.h"
#include "core/Pose.h"
#include "core/TableObserver.h"
#include "serial/MotionTracker.h"
#include "serial/RealTimePriority.h"
#include "serial/SimulatedSscLine.h"
#include "support/RobotRig.h"
#include "support/TestFiles.h"

#include <QRect>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <map>

using namespace kavrel;
using namespace kavrel::test;

namespace {

QByteArray cmd(int servo, int pos)
{
    const char c[3] = {char(255), char(servo), char(pos)};
    return QByteArray(c, 3);
}

// On Line: the sequence can be played, the cells cannot be pasted over.
bool playEnabled(const RobotController& robot)
{
    return robot.canPlay() && !robot.canPasteOverwriting();
}

// Off Line: the other way round.
bool playDisabled(const RobotController& robot)
{
    return !robot.canPlay() && robot.canPasteOverwriting();
}

} // namespace

class tst_RobotController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void setBaudRate_data();
    void setBaudRate();
    void setCommPortOpensAndReopens();
    void setCommPortFailure();
    void sendServoBytes_data();
    void sendServoBytes();

    void onLineNeedsOpenPort();
    void onLineRefusesBadTable();
    void onLineHomesThenMovesToStep1();

    void moveFollowsProfile();
    void moveWritesEachPositionAtItsMoment_data();
    void moveWritesEachPositionAtItsMoment();
    void moveBetweenEqualColumns();
    void moveOffLineSendsNothing();
    void walkPassesEveryColumn();
    void walkIsFollowedMoveByMove();
    void homingAndGoingOnLineAreFollowed_data();
    void homingAndGoingOnLineAreFollowed();
    void walkRunsAtRealTimePriority_data();
    void walkRunsAtRealTimePriority();

    void offLineHomesAndKeepsTable();
    void offLineWithClosedPort();
    void moveHome_data();
    void moveHome();
    void goHomeAlreadyAtHome();
    void homeButtonFocusesTable();
    void refreshRobot_data();
    void refreshRobot();

    void portFailureDuringMove_data();
    void portFailureDuringMove();
    void portFailureWhileHoming();
    void stopDuringMove_data();
    void stopDuringMove();

    void homingAsRecorded_data();
    void homingAsRecorded();
    void homingShowsOnlyTheSequence_data() { homingAsRecorded_data(); }
    void homingShowsOnlyTheSequence();
};

void tst_RobotController::setBaudRate_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("status");
    const QString warn =
        QStringLiteral("Baudrate set to 2400. Warning:SSC won't respond if set to 9600 baud.");
    QTest::newRow("2400, port closed") << 2400 << false << warn;
    QTest::newRow("2400, port open") << 2400 << true << warn;
    QTest::newRow("9600 keeps the status line") << 9600 << true << QStringLiteral("before");
}

void tst_RobotController::setBaudRate()
{
    QFETCH(int, baud);
    QFETCH(bool, open);
    QFETCH(QString, status);
    RobotRig rig;
    if (open)
        rig.robot.setCommPort(1);
    const int opens = rig.port.opens;
    rig.s.status(QStringLiteral("before"));
    rig.robot.setBaudRate(baud);
    QCOMPARE(rig.robot.baudRate(), baud);
    QCOMPARE(rig.ui.statusText, status);
    QCOMPARE(rig.s.config.baudRate, baud);
    QCOMPARE(rig.port.settings().text(), QString::number(baud) + QStringLiteral(",N,8,1"));
    QCOMPARE(rig.port.isOpen(), open);
    QCOMPARE(rig.port.opens, opens); // an open port changes rate without reopening
}

void tst_RobotController::setCommPortOpensAndReopens()
{
    RobotRig rig;
    rig.robot.setBaudRate(2400);
    rig.robot.setCommPort(3);
    QVERIFY(rig.port.isOpen());
    QCOMPARE(rig.port.openPort, 3);
    QCOMPARE(rig.port.settings().baud, 2400);
    QCOMPARE(rig.ui.statusText, QStringLiteral("Com Port 3 successfully opened."));
    QCOMPARE(rig.robot.checkedPort(), 3);
    QCOMPARE(rig.s.config.commPort, 3);

    rig.s.status(QString());
    rig.robot.setCommPort(3);
    QCOMPARE(rig.port.closes, 1);
    QCOMPARE(rig.port.opens, 2);
    QCOMPARE(rig.ui.statusText, QStringLiteral("Com Port 3 successfully opened."));

    rig.robot.setCommPort(0);
    QCOMPARE(rig.robot.checkedPort(), 0);
    QCOMPARE(rig.ui.statusText, QStringLiteral("Com Port 0 successfully opened."));
    QVERIFY(rig.ui.messages.isEmpty());
}

void tst_RobotController::setCommPortFailure()
{
    RobotRig rig;
    rig.goOnLine(2);
    rig.port.failingPorts = {4};
    const QString cells = rig.allCells();
    rig.robot.setCommPort(4);

    QVERIFY(!rig.port.isOpen());
    QCOMPARE(rig.robot.checkedPort(), RobotController::NoPort);
    QVERIFY(!rig.robot.isOnLine());
    QVERIFY(playDisabled(rig.robot));
    QCOMPARE(rig.s.config.commPort, 4);
    QCOMPARE(rig.ui.messages.size(), 1);
    const auto& m = rig.ui.messages.first();
    QCOMPARE(m.title, QStringLiteral("Com Port Problem"));
    QCOMPARE(m.text, QStringLiteral("Error opening com port 4 . Please try onother one."));
    QCOMPARE(m.icon, MessageBoxes::Icon::Stop);
    QCOMPARE(m.buttons, MessageBoxes::Buttons::Ok);
    QCOMPARE(m.detail, QStringLiteral("No such device (port 4)"));
    // The port was closed before the switch ran: nothing homed, table as it was.
    QVERIFY(rig.port.writes.isEmpty());
    QCOMPARE(rig.allCells(), cells);
}

void tst_RobotController::sendServoBytes_data()
{
    QTest::addColumn<int>("servo");
    QTest::addColumn<int>("position");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("servo 0 of unit 2 is 8") << 8 << 100 << cmd(8, 100);
    QTest::newRow("servo 7 of unit 32 is 255") << 255 << 1 << cmd(255, 1);
    QTest::newRow("position 255 is the byte 255") << 3 << 255 << cmd(3, 255);
    QTest::newRow("above the byte goes out as 255") << 3 << 300 << cmd(3, 255);
    QTest::newRow("below 0 goes out as 0") << 3 << -4 << cmd(3, 0);
}

void tst_RobotController::sendServoBytes()
{
    QFETCH(int, servo);
    QFETCH(int, position);
    QFETCH(QByteArray, bytes);
    RobotRig rig;
    rig.robot.sendServo(servo, position); // closed: nothing, no failure
    QVERIFY(rig.port.writes.isEmpty());
    rig.robot.setCommPort(1);
    rig.robot.sendServo(servo, position);
    QCOMPARE(rig.port.writes.size(), 1);
    QCOMPARE(rig.port.writes.first().bytes, bytes);
}

void tst_RobotController::onLineNeedsOpenPort()
{
    RobotRig rig;
    rig.robot.selectOnLine();
    QVERIFY(!rig.robot.isOnLine());
    QCOMPARE(rig.ui.statusText, QStringLiteral("Error! Comm port not opened."));
    QVERIFY(playDisabled(rig.robot));
    QVERIFY(rig.port.writes.isEmpty());
}

void tst_RobotController::onLineRefusesBadTable()
{
    RobotRig rig;
    rig.setSteps({QStringLiteral("127"), QStringLiteral("100 1x0")});
    rig.robot.setCommPort(1);
    rig.robot.selectOnLine();
    QVERIFY(!rig.robot.isOnLine());
    QCOMPARE(rig.ui.messages.size(), 1);
    QCOMPARE(rig.ui.messages.first().title, QStringLiteral("Wrong Entry"));
    // The failing cell stays selected for correction (the homing that follows
    // restores the selection).
    QCOMPARE(rig.s.grid.selection().startRow, StepTable::FirstServoRow + 1);
    QCOMPARE(rig.s.grid.selection().endRow, StepTable::FirstServoRow + 1);
    QCOMPARE(rig.s.grid.selection().startCol, 2);
    QCOMPARE(rig.s.grid.selection().endCol, 2);
    QVERIFY(playDisabled(rig.robot));
    // Off Line homing runs with the port open; the table stays as it was.
    QCOMPARE(rig.s.grid.cell(StepTable::FirstServoRow + 1, 2), QStringLiteral("1x0"));
}

void tst_RobotController::onLineHomesThenMovesToStep1()
{
    RobotRig rig;
    RobotConfig& cfg = rig.s.config;
    cfg.finalHome.fill(127);
    cfg.finalHome[4] = 300; // above the upper limit: sent as 250
    cfg.upperLimit[4] = 250;
    cfg.finalHome[5] = 90;
    rig.setSteps({QStringLiteral("250 90 127 127 127 127 127 140"), QStringLiteral("1 2 3")});
    rig.s.grid.setCell(StepTable::DtRow, 2, QStringLiteral("55"));
    rig.s.grid.setCell(StepTable::InRow, 2, QStringLiteral("1")); // Easy operation: 2
    rig.s.currentColumn = 2;
    rig.robot.setCommPort(1);
    rig.port.clearRecord();
    rig.robot.selectOnLine();

    QVERIFY(rig.robot.isOnLine());
    const auto cmds = rig.port.commands();
    // Step 3 of the switch: one jump per servo to its limited home.
    QList<QPair<int, int>> homes;
    for (int i = 0; i < 8; ++i)
        homes << qMakePair(i, i == 0 ? 250 : i == 1 ? 90 : 127);
    QCOMPARE(cmds.mid(0, 8), homes);
    // Then the timed move: only servo 7 differs between home and step 1.
    for (const auto& c : cmds.mid(8))
        QCOMPARE(c.first, 7);
    QVERIFY(cmds.size() > 9);
    QCOMPARE(cmds.last(), qMakePair(7, 140));

    const StepTable& g = rig.s.grid;
    for (int r = 0; r <= g.lastServoRow(); ++r)
        QVERIFY2(g.cell(r, g.trailingColumn()).isEmpty(), qPrintable(QString::number(r)));
    QVERIFY(playEnabled(rig.robot));
    QVERIFY(!rig.robot.canPasteOverwriting());
    QVERIFY(rig.robot.isOnLine());
    QCOMPARE(rig.ui.statusText, QStringLiteral("Online operation enabled."));
    QCOMPARE(g.cell(StepTable::TtRow, 2), QStringLiteral("1.55"));
    QCOMPARE(g.cell(StepTable::InRow, 2), QStringLiteral("2"));
    QCOMPARE(g.cursorRow(), StepTable::InRow);
    QCOMPARE(g.cursorCol(), 1);
    QCOMPARE(g.selection().startCol, 1);
    QCOMPARE(g.selection().endRow, StepTable::InRow);
    QCOMPARE(rig.s.currentColumn, 1);
    QCOMPARE(rig.ui.dt, QStringLiteral("100"));
    QVERIFY(rig.ui.pumps > 0);
}

void tst_RobotController::moveFollowsProfile()
{
    RobotRig rig;
    rig.setSteps({QStringLiteral("127 127 10 127"), QStringLiteral("200 127 0 127")});
    rig.s.speedLevel = 2;
    rig.goOnLine();
    const double v = rig.s.config.velocityAt(4, 2);
    const double T = 1.5 * 73 * v / 17000;
    const double start = rig.clock.peek();
    rig.robot.moveBetweenSteps(1, 2);

    const struct
    {
        int servo, p0, p1;
    } moving[] = {{0, 127, 200}, {2, 10, 0}};
    double lastTime = start;
    for (const auto& m : moving) {
        const double a2 = 3.0 * (m.p1 - m.p0) / (T * T);
        const double a3 = -2.0 * (m.p1 - m.p0) / (T * T * T);
        int last = m.p0;
        int count = 0;
        for (const auto& w : rig.port.writes) {
            if (quint8(w.bytes[1]) != m.servo)
                continue;
            const int x = quint8(w.bytes[2]);
            QVERIFY2(x != last || x == m.p1, "a command without a change of position");
            // The position of the moment read just before the write.
            const double t = std::min(w.time - RobotRig::Step - start, T);
            const int expected =
                static_cast<int>(num::roundHalfEven(m.p0 + a2 * t * t + a3 * t * t * t));
            if (count < std::abs(m.p1 - m.p0) && x != m.p1)
                QCOMPARE(x, expected);
            last = x;
            ++count;
            lastTime = std::max(lastTime, w.time);
        }
        QCOMPARE(last, m.p1);
        QVERIFY(count <= std::abs(m.p1 - m.p0) + 1);
    }
    QVERIFY(lastTime - start >= T);
    QVERIFY(lastTime - start < T + 0.05);
    QCOMPARE(rig.s.currentColumn, 2);
    QCOMPARE(rig.ui.statusText, QString());
    QCOMPARE(rig.s.grid.selection().startRow, StepTable::InRow);
    QCOMPARE(rig.s.grid.selection().endRow, rig.s.grid.lastServoRow());
    QCOMPARE(rig.s.grid.selection().startCol, 2);
    QCOMPARE(rig.pokes, 1);
}

void tst_RobotController::moveWritesEachPositionAtItsMoment_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("level");
    QTest::newRow("up and down, level 3") << "127 127 10 250" << "200 127 0 0" << 3;
    QTest::newRow("one position, and the whole range at level 1") << "100 0" << "101 250" << 1;
    QTest::newRow("every servo alike, level 5") << "0" << "250" << 5;
}

// On a clock that moves only when the move sleeps, each command of a live
// move is written at the first moment its position belongs to the servo's
// curve, and every position on the way is sent in turn, each once.
void tst_RobotController::moveWritesEachPositionAtItsMoment()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, level);
    RobotRig rig;
    rig.setSteps({from, to});
    rig.s.speedLevel = level;
    rig.goOnLine();
    rig.clock.setStepPerRead(0);
    const Pose p0 = poseOfColumn(rig.s.grid, 1);
    const Pose p1 = poseOfColumn(rig.s.grid, 2);
    double T = 0;
    for (int servo = 0; servo < 8; ++servo)
        T = std::max(T, std::fabs(1.5 * (p1[servo] - p0[servo]) *
                                  rig.s.config.velocityAt(servo + 4, level) / 17000.0));
    const double start = rig.clock.peek();
    rig.robot.moveBetweenSteps(1, 2);

    // The first moment the curve from a to b rounds to x (bisection).
    const auto momentOf = [T](int x, int a, int b) {
        const double d = b - a;
        const double boundary = x - 0.5 * (d > 0 ? 1 : -1);
        double lo = 0, hi = T;
        for (int i = 0; i < 60; ++i) {
            const double mid = (lo + hi) / 2;
            const double u = mid / T;
            const double p = a + d * (3 * u * u - 2 * u * u * u);
            ((d > 0 && p < boundary) || (d < 0 && p > boundary) ? lo : hi) = mid;
        }
        return hi;
    };
    for (int servo = 0; servo < 8; ++servo) {
        const int a = p0[servo];
        const int b = p1[servo];
        QList<int> positions;
        for (const auto& w : rig.port.writes) {
            if (quint8(w.bytes[1]) != servo)
                continue;
            const int x = quint8(w.bytes[2]);
            const double t = w.time - start;
            if (t < T) {
                const double due = momentOf(x, a, b);
                QVERIFY2(t >= due - 1e-9 && t <= due + 1e-5,
                         qPrintable(QStringLiteral("servo %1 position %2 written at %3 s, due %4 s")
                                        .arg(servo)
                                        .arg(x)
                                        .arg(t)
                                        .arg(due)));
                positions << x;
            } else {
                QCOMPARE(x, b); // the end pose, sent in full at T
                QVERIFY(t - T < 1e-9);
            }
        }
        QList<int> expected;
        for (int x = a; x != b; x += b > a ? 1 : -1)
            expected << x + (b > a ? 1 : -1);
        // The last position may fall on the end, sent at T.
        if (positions.size() == expected.size() - 1)
            expected.removeLast();
        QCOMPARE(positions, expected);
    }
    QCOMPARE(rig.s.currentColumn, 2);
}

void tst_RobotController::moveBetweenEqualColumns()
{
    RobotRig rig;
    rig.setSteps({QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("50")});
    rig.goOnLine();
    rig.s.status(QStringLiteral("something"));
    rig.robot.moveBetweenSteps(1, 3);
    QVERIFY(rig.port.writes.isEmpty());
    QCOMPARE(rig.s.currentColumn, 3);
    QCOMPARE(rig.ui.statusText, QString());
    QCOMPARE(rig.pokes, 1);
}

void tst_RobotController::moveOffLineSendsNothing()
{
    RobotRig rig;
    rig.setSteps({QStringLiteral("50"), QStringLiteral("60")});
    rig.robot.setCommPort(1);
    rig.port.clearRecord();
    rig.s.status(QStringLiteral("kept"));
    rig.robot.moveBetweenSteps(1, 2);
    QVERIFY(rig.port.writes.isEmpty());
    QCOMPARE(rig.s.currentColumn, 1);
    QCOMPARE(rig.ui.statusText, QStringLiteral("kept"));
    QCOMPARE(rig.pokes, 1);
    rig.robot.walkTo(2); // Off Line: no walk either
    QVERIFY(rig.port.writes.isEmpty());
    QVERIFY(rig.ui.progressHistory.isEmpty());
}

void tst_RobotController::walkPassesEveryColumn()
{
    RobotRig rig;
    QStringList steps;
    for (int c = 1; c <= 8; ++c)
        steps << QString::number(10 * c);
    rig.setSteps(steps);
    rig.goOnLine();
    rig.robot.walkTo(2);
    rig.port.clearRecord();
    rig.ui.progressHistory.clear();
    rig.pokes = 0;
    rig.s.grid.setCursor(StepTable::FirstServoRow + 3, 7);
    rig.robot.walkTo(7);

    QCOMPARE(rig.ui.progressHistory, (QList<int>{20, 40, 60, 80, 100, 0}));
    // Five moves (one poke each); servo 0 climbs through every pose between.
    QCOMPARE(rig.pokes, 5);
    QList<int> path;
    for (const auto& c : rig.port.commands())
        if (c.first == 0)
            path << c.second;
    QVERIFY(std::is_sorted(path.begin(), path.end()));
    for (int p = 30; p <= 70; p += 10)
        QVERIFY2(path.contains(p), qPrintable(QString::number(p)));
    QVERIFY(path.first() > 20);
    QCOMPARE(path.last(), 70);
    QCOMPARE(rig.s.currentColumn, 7);
    QCOMPARE(rig.s.grid.cursorRow(), StepTable::FirstServoRow + 3);
    QCOMPARE(rig.s.grid.selection().startRow, StepTable::FirstServoRow + 3);
    QCOMPARE(rig.s.grid.selection().endRow, StepTable::FirstServoRow + 3);
    QCOMPARE(rig.s.grid.selection().startCol, 7);

    rig.port.clearRecord();
    rig.robot.walkTo(7); // already there
    QVERIFY(rig.port.writes.isEmpty());
    // Neither the caption column nor the blank column after the last step
    // is a pose.
    for (const int notAStep : {0, rig.s.grid.trailingColumn()}) {
        rig.robot.walkTo(notAStep);
        QVERIFY(rig.port.writes.isEmpty());
        QCOMPARE(rig.s.currentColumn, 7);
    }
}

// The On Line walk tells the window where it is: move b of n into the next
// column, the time into the move and the move's length; Idle afterwards.
void tst_RobotController::walkIsFollowedMoveByMove()
{
    RobotRig rig;
    QStringList steps;
    for (int c = 1; c <= 8; ++c)
        steps << QString::number(c == 5 ? 40 : 10 * c);
    rig.setSteps(steps);
    rig.goOnLine();
    rig.robot.walkTo(2);
    std::vector<MotionPosition> seen;
    connect(&rig.robot.tracker(), &MotionTracker::changed, this,
            [&] { seen.push_back(rig.robot.tracker().position()); });
    rig.robot.walkTo(7);

    QVERIFY(!seen.empty());
    QVERIFY(!seen.back().active());
    QVERIFY(!rig.robot.tracker().position().active());
    seen.pop_back();
    std::vector<int> columns;
    std::map<int, double> lengths;
    for (const MotionPosition& p : seen) {
        QCOMPARE(p.kind, MotionPosition::Kind::Walk);
        QCOMPARE(p.steps, 5);
        QCOMPARE(p.column, 2 + p.step);
        QVERIFY(p.seconds >= 0 && p.seconds <= p.totalSeconds);
        if (columns.empty() || columns.back() != p.column)
            columns.push_back(p.column);
        if (p.totalSeconds > 0)
            lengths[p.step] = p.totalSeconds;
        static const QRegularExpression form(
            QStringLiteral("^step [1-5] of 5, \\d+\\.\\d of \\d+\\.\\d s$"));
        QVERIFY2(form.match(p.text()).hasMatch(), qPrintable(p.text()));
    }
    QCOMPARE(columns, (std::vector<int>{3, 4, 5, 6, 7}));
    // Moves of 10 positions take one time, the move from 40 to 60 twice as
    // long; steps 4 and 5 hold the same pose, so that move takes none.
    QCOMPARE(lengths.size(), std::size_t(4));
    QVERIFY(!lengths.count(3));
    QCOMPARE(lengths[2], lengths[1]);
    QCOMPARE(lengths[4], 2 * lengths[1]);
    QCOMPARE(lengths[5], lengths[1]);
    // The time runs through each move.
    int late = 0;
    for (const MotionPosition& p : seen)
        late += p.seconds > p.totalSeconds / 2;
    QVERIFY(late >= 4);
}

void tst_RobotController::homingAndGoingOnLineAreFollowed_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<QList<int>>("mid"); // intermediate homes of servos 0..3
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("moves");
    using K = MotionPosition::Kind;
    const QList<int> none{0, 0, 0, 0};
    const QList<int> some{0, 240, 0, 5};
    QTest::newRow("Home Servos, intermediate homes first") << 0 << some << int(K::Homing) << 2 << 2;
    QTest::newRow("Home Servos, straight home") << 0 << none << int(K::Homing) << 2 << 1;
    QTest::newRow("leaving On Line") << 1 << some << int(K::Homing) << 2 << 2;
    QTest::newRow("going On Line: from home to step 1") << 2 << none << int(K::FromHome) << 1 << 1;
    // Deleting steps On Line moves the robot to the step taking their place.
    QTest::newRow("a move of its own: a walk of one move") << 3 << none << int(K::Walk) << 1 << 1;
}

// The home procedure, the move from home to step 1 going On Line and a move
// of its own are followed as the walk is: move k of n, its time and its
// length, then idle.
void tst_RobotController::homingAndGoingOnLineAreFollowed()
{
    QFETCH(int, what);
    QFETCH(QList<int>, mid);
    QFETCH(int, kind);
    QFETCH(int, column);
    QFETCH(int, moves);
    RobotRig rig;
    RobotConfig& cfg = rig.s.config;
    cfg.finalHome.fill(100);
    for (int i = 0; i < 4; ++i)
        cfg.intermediateHome[std::size_t(4 + i)] = std::int16_t(mid[i]);
    rig.setSteps({QStringLiteral("150 60"), QStringLiteral("200 150 60 30 127")});
    rig.goOnLine();
    rig.robot.walkTo(2);
    if (what == 2)
        rig.robot.selectOffLine();
    const QString cells = rig.allCells();

    std::vector<MotionPosition> seen;
    connect(&rig.robot.tracker(), &MotionTracker::changed, this,
            [&] { seen.push_back(rig.robot.tracker().position()); });
    switch (what) {
    case 0:
        rig.robot.homeServosClicked();
        break;
    case 1:
        rig.robot.selectOffLine();
        break;
    case 2:
        rig.robot.selectOnLine();
        break;
    default:
        rig.robot.moveBetweenSteps(2, 1);
        break;
    }

    QVERIFY(seen.size() >= 2);
    QVERIFY(!seen.back().active());
    QVERIFY(!rig.robot.tracker().position().active());
    seen.pop_back();
    std::map<int, double> lengths;
    std::map<int, double> latest;
    static const QRegularExpression homing(
        QStringLiteral("^homing, move ([12]) of (\\d), \\d+\\.\\d of \\d+\\.\\d s$"));
    static const QRegularExpression fromHome(
        QStringLiteral("^from home to step 1, \\d+\\.\\d of \\d+\\.\\d s$"));
    static const QRegularExpression walk(
        QStringLiteral("^step 1 of 1, \\d+\\.\\d of \\d+\\.\\d s$"));
    for (const MotionPosition& p : seen) {
        QCOMPARE(int(p.kind), kind);
        QCOMPARE(p.column, column);
        QCOMPARE(p.steps, moves);
        QVERIFY(p.step >= 1 && p.step <= moves);
        QVERIFY(p.totalSeconds > 0);
        QVERIFY(p.seconds >= 0 && p.seconds <= p.totalSeconds);
        lengths[p.step] = p.totalSeconds;
        latest[p.step] = std::max(latest[p.step], p.seconds);
        const QRegularExpressionMatch m = (p.kind == MotionPosition::Kind::Homing     ? homing
                                           : p.kind == MotionPosition::Kind::FromHome ? fromHome
                                                                                      : walk)
                                              .match(p.text());
        QVERIFY2(m.hasMatch(), qPrintable(p.text()));
        if (p.kind == MotionPosition::Kind::Homing) {
            QCOMPARE(m.captured(1).toInt(), p.step);
            QCOMPARE(m.captured(2).toInt(), moves);
        }
    }
    // Every move is told, its time running nearly to its end.
    QCOMPARE(int(lengths.size()), moves);
    for (const auto& [step, t] : lengths)
        QVERIFY2(
            latest[step] > t - 2 * MotionTracker::MinInterval,
            qPrintable(QStringLiteral("move %1: %2 of %3").arg(step).arg(latest[step]).arg(t)));
    if (what == 1)
        QCOMPARE(rig.allCells(), cells);
}

void tst_RobotController::walkRunsAtRealTimePriority_data()
{
    QTest::addColumn<bool>("window");
    QTest::newRow("without a window") << false;
    QTest::newRow("in a window") << true;
}

// A walk's moves sleep and write at real-time priority where the system grants
// it (here as root; elsewhere the walk runs at normal priority throughout);
// the window's events are handled at normal priority, and the thread's
// scheduling is as it was once the walk is over. Without a window nothing
// paints, and the priority stays up for the whole walk.
void tst_RobotController::walkRunsAtRealTimePriority()
{
    QFETCH(bool, window);
    int granted = 0;
    {
        RealTimePriority probe;
        if (probe.raise())
            granted = RealTimePriority::currentPriority();
    }
    QCOMPARE(RealTimePriority::currentPriority(), 0);

    RobotRig rig;
    rig.setSteps({QStringLiteral("0"), QStringLiteral("40"), QStringLiteral("0")});
    rig.goOnLine();
    rig.ui.eventLoop = window;
    QSet<int> atSleep, atWrite, atEvents;
    rig.clock.onSleep = [&] { atSleep << RealTimePriority::currentPriority(); };
    rig.port.onWrite = [&] { atWrite << RealTimePriority::currentPriority(); };
    rig.ui.onPaint = [&] { atEvents << RealTimePriority::currentPriority(); };
    rig.robot.walkTo(3);

    QCOMPARE(rig.s.currentColumn, 3);
    QCOMPARE(atSleep, QSet<int>{granted});
    QCOMPARE(atWrite, QSet<int>{granted});
    QCOMPARE(atEvents, QSet<int>{window ? 0 : granted});
    QCOMPARE(RealTimePriority::currentPriority(), 0);
}

void tst_RobotController::offLineHomesAndKeepsTable()
{
    RobotRig rig;
    rig.s.config.finalHome.fill(100);
    rig.s.config.finalHome[6] = 10;
    rig.s.config.lowerLimit[6] = 20; // homed to the nearer limit
    rig.setSteps({QStringLiteral("127"), QStringLiteral("200 180 60")});
    rig.goOnLine();
    rig.robot.walkTo(2);
    rig.s.grid.setSelection(StepTable::FirstServoRow + 1, StepTable::FirstServoRow + 2, 2, 2);
    const QString cells = rig.allCells();
    rig.port.clearRecord();

    rig.robot.selectOffLine();
    QVERIFY(!rig.robot.isOnLine());
    QCOMPARE(rig.allCells(), cells);
    QCOMPARE(rig.s.grid.selection().startRow, StepTable::FirstServoRow + 1);
    QCOMPARE(rig.s.grid.selection().endRow, StepTable::FirstServoRow + 2);
    QCOMPARE(rig.lastPositions(8), (QList<int>{100, 100, 20, 100, 100, 100, 100, 100}));
    QCOMPARE(rig.ui.statusText,
             QStringLiteral("Offline operatio is now enabled. You may edit the sequence freely."));
    QVERIFY(playDisabled(rig.robot));
    QVERIFY(rig.robot.canPasteOverwriting());
    for (int i = 1; i <= 3; ++i)
        QVERIFY(rig.s.state.interpolationEnabled(i));
}

void tst_RobotController::offLineWithClosedPort()
{
    RobotRig rig;
    rig.setSteps({QStringLiteral("127"), QStringLiteral("200")});
    rig.s.currentColumn = 2;
    rig.s.status(QStringLiteral("kept"));
    const QString cells = rig.allCells();
    rig.robot.selectOffLine();
    QCOMPARE(rig.allCells(), cells);
    QCOMPARE(rig.s.currentColumn, 2);
    QCOMPARE(rig.ui.statusText, QStringLiteral("kept"));
    QVERIFY(playDisabled(rig.robot));
    QVERIFY(rig.robot.canPasteOverwriting());
    QVERIFY(rig.port.writes.isEmpty());
}

void tst_RobotController::moveHome_data()
{
    // Servos 0..3 in use of unit 1 (others equal everywhere). Columns:
    // intermediate homes, final homes, the pose of the current step, and the
    // servos expected to move in phase 1 with their intermediate targets.
    QTest::addColumn<QList<int>>("mid");
    QTest::addColumn<QList<int>>("home");
    QTest::addColumn<QList<int>>("phase1"); // end of phase 1 per servo
    QTest::newRow("no intermediate home: phase 1 moves nothing")
        << QList<int>{0, 0, 0, 0} << QList<int>{100, 100, 100, 100} << QList<int>{200, 150, 60, 30};
    QTest::newRow("some servos get out of the way first")
        << QList<int>{0, 240, 0, 5} << QList<int>{100, 100, 100, 100}
        << QList<int>{200, 230, 60, 5};
    QTest::newRow("homes outside the limits use the nearer limit")
        << QList<int>{0, 255, 0, 0} << QList<int>{100, 100, 2, 100} << QList<int>{200, 230, 60, 30};
}

void tst_RobotController::moveHome()
{
    QFETCH(QList<int>, mid);
    QFETCH(QList<int>, home);
    QFETCH(QList<int>, phase1);
    RobotRig rig;
    RobotConfig& cfg = rig.s.config;
    cfg.finalHome.fill(127);
    for (int i = 0; i < 4; ++i) {
        cfg.intermediateHome[std::size_t(4 + i)] = std::int16_t(mid[i]);
        cfg.finalHome[std::size_t(4 + i)] = std::int16_t(home[i]);
    }
    cfg.upperLimit[5] = 230;
    cfg.lowerLimit[6] = 20;
    rig.setSteps({QStringLiteral("127"), QStringLiteral("200 150 60 30 127")});
    rig.goOnLine();
    rig.robot.walkTo(2);
    rig.port.clearRecord();
    rig.s.grid.setCursorRow(StepTable::FirstServoRow + 2);

    rig.robot.moveHome();

    // Phase 1 ends where the table's trailing column said; track each servo's
    // path and check that the servos without an intermediate home stood still
    // until every phase-1 servo had arrived.
    const auto cmds = rig.port.commands();
    QList<int> pos{200, 150, 60, 30};
    qsizetype i = 0;
    for (; i < cmds.size() && pos.mid(0, 4) != phase1; ++i)
        if (cmds[i].first < 4)
            pos[cmds[i].first] = cmds[i].second;
    QCOMPARE(pos, phase1);
    QList<int> expectedHome;
    for (int k = 0; k < 4; ++k)
        expectedHome << cfg.limited(4 + k, home[k]);
    QCOMPARE(rig.lastPositions(4), expectedHome);

    const StepTable& g = rig.s.grid;
    QCOMPARE(rig.s.currentColumn, 2);
    for (int k = 0; k < 4; ++k)
        QCOMPARE(g.cell(4 + k, 2).toInt(), expectedHome[k]);
    for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
        QVERIFY(g.cell(r, g.trailingColumn()).isEmpty());
    QCOMPARE(g.cursorRow(), StepTable::FirstServoRow + 2);
    QCOMPARE(g.cursorCol(), 2);
    QCOMPARE(g.selection().startCol, 2);
}

void tst_RobotController::goHomeAlreadyAtHome()
{
    RobotRig rig;
    rig.s.config.finalHome.fill(127);
    rig.setSteps({QStringLiteral("127"), QStringLiteral("60")});
    rig.goOnLine();
    rig.s.grid.setCursorRow(StepTable::FirstServoRow + 1);
    rig.robot.moveHome();
    // Refresh: one command per servo, the table's values.
    QCOMPARE(rig.port.commands().size(), 8);
    QCOMPARE(rig.ui.statusText,
             QStringLiteral("Robot is already at home. Servos positions were refreshed."));
    QCOMPARE(rig.s.grid.cursorRow(), StepTable::FirstServoRow + 1);

    // The comparison is by text with the configured (unlimited) home: the
    // homing runs (nothing to move) and rewrites the cell.
    rig.s.grid.setCell(StepTable::FirstServoRow, 1, QStringLiteral("0127"));
    rig.port.clearRecord();
    rig.robot.moveHome();
    QVERIFY(rig.port.commands().isEmpty());
    QCOMPARE(rig.ui.statusText, QString());
    QCOMPARE(rig.s.grid.cell(StepTable::FirstServoRow, 1), QStringLiteral("127"));
}

void tst_RobotController::homeButtonFocusesTable()
{
    RobotRig rig;
    rig.robot.homeServosClicked();
    QCOMPARE(rig.spy.focus, rig.spy.table());
    rig.spy.focus.reset();
    rig.robot.modeOptionKeyDown(65);
    QVERIFY(!rig.spy.focus);
    rig.robot.modeOptionKeyDown(13);
    QCOMPARE(rig.spy.focus, rig.spy.table());
}

void tst_RobotController::refreshRobot_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("onLine");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("commands");
    QTest::newRow("port closed") << false << false << QStringLiteral("Error! Comm port not opened.")
                                 << 0;
    QTest::newRow("On Line: the table")
        << true << true << QStringLiteral("Servos positions were refreshed.") << 16;
    QTest::newRow("Off Line: the homes")
        << true << false << QStringLiteral("Servos positions refreshed to Home.") << 16;
}

void tst_RobotController::refreshRobot()
{
    QFETCH(bool, open);
    QFETCH(bool, onLine);
    QFETCH(QString, status);
    QFETCH(int, commands);
    RobotRig rig;
    rig.s.grid.setRowCount(4 + 16);
    rig.s.config.sscCount = 2;
    rig.s.config.finalHome.fill(127);
    rig.s.config.finalHome[13] = 255; // servo 9, above its upper limit
    rig.s.config.upperLimit[13] = 200;
    rig.setSteps({QStringLiteral("10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25")});
    if (open && onLine)
        rig.goOnLine();
    else if (open)
        rig.robot.setCommPort(1);
    rig.port.clearRecord();
    rig.pokes = 0;
    rig.robot.refreshRobot();
    QCOMPARE(rig.ui.statusText, status);
    const auto cmds = rig.port.commands();
    QCOMPARE(cmds.size(), commands);
    for (int i = 0; i < cmds.size(); ++i) {
        QCOMPARE(cmds[i].first, i);
        const int expected = onLine ? 10 + i : (i == 9 ? 255 : 127);
        QCOMPARE(cmds[i].second, expected);
    }
    QCOMPARE(rig.pokes, open ? 1 : 1);
}

void tst_RobotController::portFailureDuringMove_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("write refused") << 0;
    QTest::newRow("pending count -1") << 1;
    QTest::newRow("output stops leaving") << 2;
}

void tst_RobotController::portFailureDuringMove()
{
    QFETCH(int, how);
    RobotRig rig;
    rig.setSteps({QStringLiteral("0"), QStringLiteral("250"), QStringLiteral("0")});
    rig.s.speedLevel = 1; // a long move
    rig.goOnLine();
    rig.clock.advance(5.0); // the line has sent everything
    QCOMPARE(rig.port.pendingOutput(), 0);
    rig.robot.setDrainMargin(0.05);
    switch (how) {
    case 0:
        rig.port.refuseWritesAfter = 10;
        break;
    case 1:
        rig.port.brokenPendingAfter = 10;
        break;
    default:
        rig.port.stalled = true;
        break;
    }
    const QString cells = rig.allCells();
    rig.s.grid.setCursor(StepTable::FirstServoRow, 3);
    const double t0 = rig.clock.peek();
    rig.robot.walkTo(3);

    QVERIFY(!rig.port.isOpen());
    QVERIFY(!rig.robot.isOnLine());
    QVERIFY(playDisabled(rig.robot));
    QCOMPARE(rig.robot.checkedPort(), RobotController::NoPort);
    QVERIFY2(rig.ui.statusText.startsWith(QStringLiteral("Sending stopped: Com Port 2 failed")),
             qPrintable(rig.ui.statusText));
    QVERIFY(rig.ui.statusText.endsWith(QStringLiteral("choose a Comm Port to reconnect.")));
    QCOMPARE(rig.allCells(), cells);
    QCOMPARE(rig.s.currentColumn, 1); // the first move never finished
    QCOMPARE(rig.ui.progressHistory.last(), 0);
    // Nothing more was attempted once the port had failed; the move was cut
    // short long before its 2.2 s.
    QVERIFY2(rig.port.writes.size() <= 60, qPrintable(QString::number(rig.port.writes.size())));
    QVERIFY(rig.clock.peek() - t0 < 1.0);
    QVERIFY(rig.ui.messages.isEmpty());

    // The program carries on Off Line; choosing the port again reconnects.
    rig.port.refuseWritesAfter = rig.port.brokenPendingAfter = -1;
    rig.port.stalled = false;
    rig.robot.setCommPort(2);
    rig.robot.selectOnLine();
    QVERIFY(rig.robot.isOnLine());
}

void tst_RobotController::portFailureWhileHoming()
{
    RobotRig rig;
    rig.s.config.finalHome.fill(127);
    rig.s.config.intermediateHome[4] = 20;
    rig.setSteps({QStringLiteral("127"), QStringLiteral("250")});
    rig.goOnLine();
    rig.robot.walkTo(2);
    const QString cells = rig.allCells();
    rig.port.refuseWritesAfter = rig.port.writes.size() + 5;

    rig.robot.homeServosClicked(); // an On Line homing that changes column 2 when it succeeds
    QCOMPARE(rig.allCells(), cells);
    QVERIFY(!rig.robot.isOnLine());
    QVERIFY(rig.ui.statusText.startsWith(QStringLiteral("Sending stopped")));

    rig.port.refuseWritesAfter = -1;
    rig.robot.setCommPort(2);
    rig.robot.selectOnLine();
    rig.robot.walkTo(2);
    rig.port.refuseWritesAfter = rig.port.writes.size() + 5;
    rig.robot.selectOffLine();
    QCOMPARE(rig.allCells(), cells);
    QVERIFY(rig.ui.statusText.startsWith(QStringLiteral("Sending stopped")));
}

namespace {

// The simulated line, every write stamped with the clock's time at that moment.
class StampedLine : public SerialPort
{
public:
    explicit StampedLine(const FakeClock& clock) : clock_(clock), line_(clock) {}
    bool open(int n, const LineSettings& s) override { return line_.open(n, s); }
    void close() override { line_.close(); }
    bool isOpen() const override { return line_.isOpen(); }
    void setLineSettings(const LineSettings& s) override { line_.setLineSettings(s); }
    bool write(QByteArrayView bytes) override
    {
        writes << qMakePair(clock_.peek(), bytes.toByteArray());
        return line_.write(bytes);
    }
    std::int64_t pendingOutput() override { return line_.pendingOutput(); }
    QString errorString() const override { return line_.errorString(); }

    SimulatedSscLine& line() { return line_; }
    QList<QPair<double, QByteArray>> writes;

private:
    const FakeClock& clock_;
    SimulatedSscLine line_;
};

// The operations that home the robot or move it between home and a step.
enum class Homing
{
    OnLine,           // the On Line switch: home, then step 1
    OnLineRefused,    // a table that fails the check: the Off Line switch homes
    OffLine,          // the Off Line switch from step 3, through intermediate homes
    OffLineAtHome,    // the Off Line switch with the step at home: a refresh
    OffThenOn,        // the resynchronisation of the limits dialog or an import
    HomeServosOnLine, // Home Servos from step 2: the step takes the home pose
    HomeServosOffLine,
    RefreshOnLine,
    RefreshOffLine,
    Exit,
};

// Two units, homes and intermediate homes inside and outside the limits, three
// steps; the clock moves 1 ms on every reading.
struct LineRig
{
    FakeFrontend ui;
    Session s{ui.frontend()};
    FakeClock clock{0.001};
    StampedLine port{clock};
    RobotController robot{s, port, clock};
    int pokes = 0;
    // The servo cells the command link would poke, one string per poke.
    QStringList poked;
    long readsBefore = 0;

    LineRig()
    {
        s.setRobot(&robot);
        robot.pokeIfAutomatic = [this](const Pose* pose) {
            ++pokes;
            QStringList cells;
            for (int r = StepTable::FirstServoRow; r <= s.grid.lastServoRow(); ++r)
                cells << (pose ? QString::number((*pose)[std::size_t(r - 4)])
                               : s.grid.cell(r, s.currentColumn));
            poked << cells.join(u' ');
        };
        s.config.sscCount = 2;
        s.grid.setRowCount(4 + 16);
        RobotConfig& c = s.config;
        for (int i = 0; i < 16; ++i)
            c.finalHome[std::size_t(4 + i)] = std::int16_t(60 + 9 * i);
        c.finalHome[4] = 300;
        c.upperLimit[4] = 250;
        c.finalHome[6] = 5;
        c.lowerLimit[6] = 20;
        c.intermediateHome[5] = 240;
        c.upperLimit[5] = 230;
        c.intermediateHome[7] = 40;
        c.intermediateHome[16] = 200;
        c.velocity[4][10] = 70;
        s.speedLevel = 4;
        StepTable& g = s.grid;
        g.setColumnCount(5);
        for (int col = 1; col <= 3; ++col) {
            g.setCell(StepTable::HeaderRow, col, QString::number(col));
            g.setCell(StepTable::InRow, col, QStringLiteral("2"));
            g.setCell(StepTable::DtRow, col, QStringLiteral("100"));
            for (int i = 0; i < 16; ++i) {
                const int v = col == 1 ? 100 + 5 * i : col == 2 ? 200 - 7 * i : 30 + 11 * i;
                g.setCell(4 + i, col, QString::number(v));
            }
        }
        g.recomputeTotalTimes();
    }

    QString allCells() const
    {
        return s.grid.rangeText(StepTable::HeaderRow, 0, s.grid.rowCount() - 1,
                                s.grid.columnCount() - 1);
    }

    // The column holds every servo's final home.
    void stepAtHome(int col)
    {
        for (int r = StepTable::FirstServoRow; r <= s.grid.lastServoRow(); ++r)
            s.grid.setCell(r, col, QString::number(s.config.finalHome[std::size_t(r)]));
    }

    void openPort() { robot.setCommPort(0); }
    void goOnLine()
    {
        openPort();
        robot.selectOnLine();
    }

    // Sets up `op` and forgets what that sent, with the line idle.
    void prepare(Homing op)
    {
        switch (op) {
        case Homing::OnLine:
        case Homing::HomeServosOffLine:
        case Homing::RefreshOffLine:
            openPort();
            break;
        case Homing::OnLineRefused:
            s.grid.setCell(StepTable::FirstServoRow + 5, 2, QStringLiteral("1x0"));
            openPort();
            break;
        case Homing::OffLineAtHome:
            s.config.finalHome[4] = 250; // inside the limits, so the check keeps it
            s.config.finalHome[6] = 20;
            stepAtHome(1);
            goOnLine();
            break;
        case Homing::OffLine:
        case Homing::OffThenOn:
        case Homing::Exit:
            goOnLine();
            robot.walkTo(3);
            break;
        case Homing::HomeServosOnLine:
        case Homing::RefreshOnLine:
            goOnLine();
            s.grid.setCursor(StepTable::FirstServoRow + 2, 2);
            robot.walkTo(2);
            break;
        }
        if (op == Homing::HomeServosOffLine)
            s.grid.setCursor(StepTable::FirstServoRow + 1, 2);
        clock.advance(1.0);
        port.line().clearRecord();
        port.writes.clear();
        ui.statusHistory.clear();
        ui.progressHistory.clear();
        ui.messages.clear();
        ui.pumps = 0;
        pokes = 0;
        poked.clear();
        readsBefore = clock.reads();
    }

    void run(Homing op)
    {
        switch (op) {
        case Homing::OnLine:
        case Homing::OnLineRefused:
            robot.selectOnLine();
            break;
        case Homing::OffLine:
        case Homing::OffLineAtHome:
            robot.selectOffLine();
            break;
        case Homing::OffThenOn:
            robot.selectOffLine();
            robot.selectOnLine();
            break;
        case Homing::HomeServosOnLine:
        case Homing::HomeServosOffLine:
            robot.homeServosClicked();
            break;
        case Homing::RefreshOnLine:
        case Homing::RefreshOffLine:
            robot.refreshRobotClicked();
            break;
        case Homing::Exit:
            ui.answerNext(MessageBoxes::Answer::No); // not saved
            datafile::exitProgram(s);
            break;
        }
    }

    // What the line and the window saw, one item a line: every write with the
    // moment it was made, every command with the moment it arrived, then the
    // status line's texts, the progress bar, pokes, paints, clock readings,
    // the step the robot holds and the table.
    QString record()
    {
        const long reads = clock.reads() - readsBefore;
        const auto t = [](double v) { return QString::number(v, 'g', 17); };
        QStringList out;
        for (const auto& w : port.writes)
            out << QStringLiteral("write %1 %2")
                       .arg(t(w.first), QString::fromLatin1(w.second.toHex()));
        for (const auto& a : port.line().log())
            out << QStringLiteral("arrive %1 %2 %3").arg(t(a.time)).arg(a.servo).arg(a.position);
        for (const QString& st : ui.statusHistory)
            out << QStringLiteral("status ") + st;
        for (const auto& m : ui.messages)
            out << QStringLiteral("box ") + m.title;
        QStringList progress;
        for (const int p : ui.progressHistory)
            progress << QString::number(p);
        out << QStringLiteral("progress ") + progress.join(u' ');
        out << QStringLiteral("pokes %1").arg(pokes);
        for (const QString& p : poked)
            out << QStringLiteral("poke ") + p;
        out << QStringLiteral("paints %1").arg(ui.pumps);
        out << QStringLiteral("clock reads %1").arg(reads);
        out << QStringLiteral("on line %1").arg(robot.isOnLine() ? 1 : 0);
        out << QStringLiteral("current column %1").arg(s.currentColumn);
        const StepTable& g = s.grid;
        for (int r = 0; r < g.rowCount(); ++r)
            out << QStringLiteral("row %1: ").arg(r) +
                       g.rangeText(r, 0, r, g.columnCount() - 1).replace(u'\t', u' ');
        return out.join(u'\n') + u'\n';
    }
};

} // namespace

void tst_RobotController::homingAsRecorded_data()
{
    QTest::addColumn<Homing>("op");
    QTest::addColumn<QString>("recording");
    const struct
    {
        Homing op;
        const char* name;
    } cases[] = {
        {Homing::OnLine, "on-line"},
        {Homing::OnLineRefused, "on-line-refused"},
        {Homing::OffLine, "off-line"},
        {Homing::OffLineAtHome, "off-line-at-home"},
        {Homing::OffThenOn, "off-then-on"},
        {Homing::HomeServosOnLine, "home-servos-on-line"},
        {Homing::HomeServosOffLine, "home-servos-off-line"},
        {Homing::RefreshOnLine, "refresh-on-line"},
        {Homing::RefreshOffLine, "refresh-off-line"},
        {Homing::Exit, "exit"},
    };
    for (const auto& c : cases)
        QTest::newRow(c.name) << c.op
                              << QStringLiteral(KAVREL_TEST_DATA "/robotcontroller/%1.txt")
                                     .arg(QLatin1String(c.name));
}

void tst_RobotController::homingAsRecorded()
{
    // The bytes on the line and the moments they were written and arrived,
    // compared with recordings of these operations. KAVREL_RECORD=1 writes the
    // recordings instead.
    QFETCH(Homing, op);
    QFETCH(QString, recording);
    LineRig rig;
    rig.prepare(op);
    rig.run(op);
    const QByteArray got = rig.record().toUtf8();
    if (qEnvironmentVariableIntValue("KAVREL_RECORD") == 1)
        QVERIFY(!writeFile(recording, got).isEmpty());
    QCOMPARE(QString::fromUtf8(got), QString::fromUtf8(readAll(recording)));
}

namespace {

// The cell ranges a table reports changed.
struct ChangeLog : TableObserver
{
    QList<QRect> cells; // x: columns, y: rows
    int shapes = 0;     // column or row count changes
    void cellsChanged(int r1, int c1, int r2, int c2) override
    {
        cells << QRect(QPoint(c1, r1), QPoint(c2, r2));
    }
    void columnCountChanged(int, int) override { ++shapes; }
    void rowCountChanged(int, int) override { ++shapes; }
    void cursorChanged() override {}
};

} // namespace

void tst_RobotController::homingShowsOnlyTheSequence()
{
    // Whenever the window paints (during the moves, under a message box) the
    // table shows the sequence as it was and the mode has not gone back and
    // forth; the table reports no change but the sequence's own: the checked
    // steps of the On Line switch and the home pose Home Servos leaves in the
    // current step.
    QFETCH(Homing, op);
    LineRig rig;
    rig.prepare(op);
    StepTable& g = rig.s.grid;
    const QString before = rig.allCells();
    const int step = rig.s.currentColumn;
    ChangeLog changes;
    g.setObserver(&changes);
    QList<bool> modes{rig.robot.isOnLine()};
    int paintsShowingOtherCells = 0;
    rig.ui.onPaint = [&] {
        if (rig.allCells() != before)
            ++paintsShowingOtherCells;
        if (modes.last() != rig.robot.isOnLine())
            modes << rig.robot.isOnLine();
    };
    rig.run(op);
    rig.ui.onPaint = nullptr;
    g.setObserver(nullptr);
    if (modes.last() != rig.robot.isOnLine())
        modes << rig.robot.isOnLine();

    QCOMPARE(paintsShowingOtherCells, 0);
    // Each switch changes the mode once at most: Off Line then On Line again
    // when the program selects both.
    if (op == Homing::OffThenOn)
        QCOMPARE(modes, (QList<bool>{true, false, true}));
    else
        QVERIFY2(modes.size() <= 2, "the mode went back and forth");
    QCOMPARE(changes.shapes, 0);
    const bool checksSteps =
        op == Homing::OnLine || op == Homing::OnLineRefused || op == Homing::OffThenOn;
    const bool homesStep = op == Homing::HomeServosOnLine || op == Homing::HomeServosOffLine;
    const QRect stepServos(QPoint(step, 4), QPoint(step, g.lastServoRow()));
    for (const QRect& r : changes.cells) {
        const QString where = QStringLiteral("rows %1..%2, columns %3..%4")
                                  .arg(r.top())
                                  .arg(r.bottom())
                                  .arg(r.left())
                                  .arg(r.right());
        QVERIFY2(r.right() < g.trailingColumn(), qPrintable(where));
        QVERIFY2(checksSteps || (homesStep && r == stepServos), qPrintable(where));
    }
    if (homesStep)
        QCOMPARE(changes.cells.size(), 1);
    else if (!checksSteps)
        QCOMPARE(rig.allCells(), before);
}

void tst_RobotController::stopDuringMove_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("onLine");
    QTest::newRow("walk, in the move into step 3")
        << 0 << "Stopped at step 2 of 4. The robot holds between steps 2 and 3." << true;
    QTest::newRow("Home Servos")
        << 1 << "Stopped on the way home. The robot holds between step 2 and its home pose."
        << true;
    QTest::newRow("the walk to step 1 going On Line")
        << 2
        << "Stopped on the way to step 1; still Off Line. The robot holds between its home pose "
           "and step 1."
        << false;
}

// Esc in a live move: nothing more is written, the port stays open, the
// table is untouched and the current step is the last one reached.
void tst_RobotController::stopDuringMove()
{
    QFETCH(int, what);
    QFETCH(QString, message);
    QFETCH(bool, onLine);
    RobotRig rig;
    rig.setSteps({QStringLiteral("200"), QStringLiteral("0"), QStringLiteral("250"),
                  QStringLiteral("0")});
    rig.s.speedLevel = 1; // long moves
    if (what != 2) {
        rig.goOnLine();
        rig.s.grid.setCursor(StepTable::FirstServoRow, 2);
        rig.robot.walkTo(2);
    } else {
        rig.robot.setCommPort(2);
    }
    rig.clock.advance(1.0);
    rig.port.clearRecord();
    const QString cells = rig.allCells();
    const int current = rig.s.currentColumn;

    bool moved = false;
    qsizetype writesAtStop = -1;
    const double t0 = rig.clock.peek();
    rig.ui.onPaint = [&] {
        moved = moved || rig.robot.moving();
        // Into the first move of the operation (2.2 s long; from home to
        // step 1 under a second).
        if (writesAtStop < 0 && rig.clock.peek() - t0 > (what == 2 ? 0.2 : 1.0)) {
            rig.robot.requestStop();
            writesAtStop = rig.port.writes.size();
        }
    };
    QSignalSpy changes(&rig.robot, &RobotController::stateChanged);
    switch (what) {
    case 0:
        rig.s.grid.setCursor(StepTable::FirstServoRow, 4);
        rig.robot.walkTo(4);
        break;
    case 1:
        rig.robot.homeServosClicked();
        break;
    default:
        rig.robot.selectOnLine();
        break;
    }
    QVERIFY(moved);
    QVERIFY(writesAtStop > 0);
    QCOMPARE(rig.port.writes.size(), writesAtStop);
    QVERIFY(!rig.robot.moving());
    QVERIFY(!rig.robot.tracker().position().active());
    QVERIFY(changes.size() >= 2);
    QCOMPARE(rig.ui.statusText, message);
    QVERIFY(rig.port.isOpen());
    QCOMPARE(rig.robot.isOnLine(), onLine);
    QCOMPARE(rig.allCells(), cells);
    QCOMPARE(rig.s.currentColumn, what == 0 ? 2 : current);
    QVERIFY(rig.ui.messages.isEmpty());

    // A stop while nothing moves does nothing; the next move runs in full.
    rig.ui.onPaint = {};
    rig.robot.requestStop();
    QCOMPARE(rig.port.writes.size(), writesAtStop);
    QCOMPARE(rig.ui.statusText, message);
    if (onLine) {
        rig.s.grid.setCursor(StepTable::FirstServoRow, 3);
        rig.robot.walkTo(3);
        QCOMPARE(rig.s.currentColumn, 3);
        QCOMPARE(rig.lastPositions(1).first(), 250);
    }
}

QTEST_GUILESS_MAIN(tst_RobotController)
#include "tst_robotcontroller.moc"
