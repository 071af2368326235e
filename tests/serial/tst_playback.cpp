#include "core/Autotime.h"
#include "core/Numbers.h"
#include "core/Session.h"
#include "core/StreamGenerator.h"
#include "serial/LinePacer.h"
#include "serial/MotionTracker.h"
#include "serial/Playback.h"
#include "serial/RobotController.h"
#include "serial/SimulatedSscLine.h"
#include "support/FakeClock.h"
#include "support/FakeFrontend.h"
#include "support/ScriptedPort.h"
#include "support/StateSpy.h"

#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <functional>

using namespace kavrel;
using namespace kavrel::test;

namespace {

// A frontend whose painting hook can be given a job (a stop request).
class PumpFrontend : public FakeFrontend
{
public:
    std::function<void()> onPump;
    void keepPainting() override
    {
        FakeFrontend::keepPainting();
        if (onPump)
            onPump();
    }
};

// A session On Line over the simulated SSC line on a fake clock that moves
// 0.1 ms on every reading.
struct PlayRig
{
    PumpFrontend ui;
    Session s{ui.frontend()};
    StateSpy spy{s.state};
    FakeClock clock{0.0001};
    SimulatedSscLine line{clock};
    RobotController robot{s, line, clock};
    Playback play{s, robot};
    int pokes = 0;

    // Steps given as blank-separated servo values (the last repeats);
    // Advanced operation unless `easy`, so dT stays as given.
    PlayRig(const QStringList& steps, bool easy = false, int dt = 50)
    {
        s.setRobot(&robot);
        robot.pokeIfAutomatic = [this](const Pose*) { ++pokes; };
        s.config.operationMode = easy ? OperationMode::Easy : OperationMode::Advanced;
        StepTable& g = s.grid;
        g.setColumnCount(int(steps.size()) + 2);
        for (int c = 1; c <= steps.size(); ++c) {
            const QStringList v = steps[c - 1].split(u' ');
            g.setCell(StepTable::HeaderRow, c, QString::number(c));
            g.setCell(StepTable::InRow, c, QStringLiteral("2"));
            g.setCell(StepTable::DtRow, c, QString::number(c == 1 ? 0 : dt));
            for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
                g.setCell(r, c, v.value(r - 4, v.last()));
        }
        g.recomputeTotalTimes();
        robot.setCommPort(0);
        robot.selectOnLine();
        line.clearRecord();
        pokes = 0;
    }

    QString allCells() const
    {
        return s.grid.rangeText(StepTable::HeaderRow, 0, s.grid.rowCount() - 1,
                                s.grid.columnCount() - 1);
    }

    // The stream Play all builds from the table as it stands now.
    QByteArray streamOf(int first, int last)
    {
        const StepTable& g = s.grid;
        return *buildMotionStream(g.rangeText(StepTable::InRow, first, g.lastServoRow(), last),
                                  last - first + 1, g.units(), s.config.baudRate);
    }

    QByteArray poseCommands(int col) const
    {
        QByteArray out;
        for (int r = StepTable::FirstServoRow; r <= s.grid.lastServoRow(); ++r) {
            out.append(char(255));
            out.append(char(r - 4));
            out.append(char(num::cellInt(s.grid.cell(r, col))));
        }
        return out;
    }
};

} // namespace

class tst_Playback : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void statistics_data();
    void statistics();
    void streamGoesOutWhole_data();
    void streamGoesOutWhole();
    void pacedByClockAndCount_data();
    void pacedByClockAndCount();
    void serialLineKeepsEveryMoment();

    void playAllAtStep1();
    void playAllFromAnotherPose();
    void playAllFromSamePoseLater();
    void playAllOfManyPieces();
    void playAllEasyTimesFirst();
    void easyPlaySendsTheTimedTable_data();
    void easyPlaySendsTheTimedTable();
    void playAllOffLineDoesNothing();

    void playSelectionSingleColumn();
    void playSelectionRefused();

    void goToFirstCol();

    void stallIsTheCountStandingStill_data();
    void stallIsTheCountStandingStill();
    void portFailsDuringPlayback_data();
    void portFailsDuringPlayback();
    void stopRequestEndsAtOnce();
    void stopHoldsWhereTheRobotIs_data();
    void stopHoldsWhereTheRobotIs();
    void stopDuringPlaySelection();

    void playbackIsFollowedByTheLine_data();
    void playbackIsFollowedByTheLine();
};

void tst_Playback::statistics_data()
{
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("text");
    QTest::newRow("360 bytes at 9600: 0.375 cut to 0.37")
        << qsizetype(360) << 9600 << "Sequence time: 0.37 seconds. Lenght :360 characters.";
    QTest::newRow("3000 bytes at 2400")
        << qsizetype(3000) << 2400 << "Sequence time: 12.5 seconds. Lenght :3000 characters.";
    QTest::newRow("empty") << qsizetype(0) << 9600
                           << "Sequence time: 0 seconds. Lenght :0 characters.";
    QTest::newRow("under a hundredth")
        << qsizetype(6) << 9600 << "Sequence time: 0 seconds. Lenght :6 characters.";
    QTest::newRow("lengths beyond 7 digits in single precision")
        << qsizetype(12345678) << 9600
        << "Sequence time: 12860.08 seconds. Lenght :12345680 characters.";
}

void tst_Playback::statistics()
{
    QFETCH(qsizetype, length);
    QFETCH(int, baud);
    QFETCH(QString, text);
    QCOMPARE(Playback::statistics(length, baud), text);
}

void tst_Playback::streamGoesOutWhole_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("baud");
    QTest::newRow("3000 bytes at 9600") << 3000 << 9600;
    QTest::newRow("2046 bytes at 2400") << 2046 << 2400;
    QTest::newRow("a command cut short at the end") << 1024 << 9600;
    QTest::newRow("shorter than the lead") << 30 << 9600;
    QTest::newRow("empty") << 0 << 9600;
}

// Whatever the pacing, the stream reaches the port whole and in order, in
// writes of whole commands (but for a cut last one) of at most a piece, and
// the progress bar goes up to 100 and back to 0.
void tst_Playback::streamGoesOutWhole()
{
    QFETCH(int, length);
    QFETCH(int, baud);
    FakeFrontend ui;
    Session s{ui.frontend()};
    s.config.baudRate = baud;
    FakeClock clock{0.0001};
    ScriptedPort port{&clock};
    RobotController robot{s, port, clock};
    Playback play{s, robot};
    robot.setCommPort(1);
    QByteArray stream(length, '\0');
    for (int i = 0; i < length; ++i)
        stream[i] = char(i % 251);

    QVERIFY(play.sendStream(stream));
    QCOMPARE(port.sent(), stream);
    for (qsizetype i = 0; i < port.writes.size(); ++i) {
        const qsizetype n = port.writes[i].bytes.size();
        QVERIFY(n > 0 && n <= Playback::PieceSize);
        if (i + 1 < port.writes.size())
            QCOMPARE(n % 3, 0);
    }
    QCOMPARE(port.pendingOutput(), 0);
    QCOMPARE(ui.statusText, Playback::statistics(length, baud));
    if (length > 0) {
        QVERIFY(std::is_sorted(ui.progressHistory.begin(), ui.progressHistory.end() - 1));
        QCOMPARE(ui.progressHistory[ui.progressHistory.size() - 2], 100);
        QCOMPARE(ui.progressHistory.last(), 0);
    }
}

void tst_Playback::pacedByClockAndCount_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("hidden"); // bytes the line takes out of its count at once
    QTest::newRow("serial port, 9600 baud") << 9600 << 0;
    QTest::newRow("serial port, 2400 baud") << 2400 << 0;
    QTest::newRow("line that swallows everything, 9600 baud") << 9600 << 1;
    QTest::newRow("line that swallows everything, 2400 baud") << 2400 << 1;
}

// The bytes handed over never run more than the lead (a tenth of a second of
// line time) ahead of the stream's schedule, nor does the port's count ever
// hold more; and they never fall behind it: the line is never left without
// the next byte.
void tst_Playback::pacedByClockAndCount()
{
    QFETCH(int, baud);
    QFETCH(int, hidden);
    FakeFrontend ui;
    Session s{ui.frontend()};
    s.config.baudRate = baud;
    FakeClock clock{0.0001};
    ScriptedPort port{&clock};
    if (hidden)
        port.bridgeBytes = std::int64_t(1) << 30;
    RobotController robot{s, port, clock};
    Playback play{s, robot};
    robot.setCommPort(1);
    QByteArray stream;
    for (int i = 0; stream.size() < 9000; ++i)
        stream += QByteArray("\xff") + char(i % 8) + char(i % 251);

    QVERIFY(play.sendStream(stream));
    QCOMPARE(port.sent(), stream);
    const double byteTime = 10.0 / baud;
    const double lead = LinePacer::Lead / byteTime;
    const double start = port.writes.first().time;
    qsizetype before = 0;
    for (const auto& w : port.writes) {
        const double due = (w.time - start) / byteTime; // bytes the schedule has begun
        const qsizetype after = before + w.bytes.size();
        // (The schedule starts a few clock readings before the first write.)
        QVERIFY2(double(after) <= due + lead + 1,
                 qPrintable(QStringLiteral("%1 bytes handed over at %2 s, %3 due")
                                .arg(after)
                                .arg(w.time - start)
                                .arg(due)));
        QVERIFY(double(w.pendingBefore + w.bytes.size()) <= lead);
        QVERIFY2(double(before) >= due, qPrintable(QStringLiteral("%1 bytes at %2 s, %3 due")
                                                       .arg(before)
                                                       .arg(w.time - start)
                                                       .arg(due)));
        if (!hidden && before > 0)
            QVERIFY(w.pendingBefore > 0);
        before = after;
    }
    // The playing takes the stream's line time.
    QVERIFY(clock.peek() - start <= double(stream.size()) * byteTime + 0.01);
}

// On a line paced by its own rate, every command of the stream reaches the
// unit at the moment the line's pace gives it: back to back from the first,
// as when the whole stream is queued at once.
void tst_Playback::serialLineKeepsEveryMoment()
{
    for (const int baud : {9600, 2400}) {
        QStringList steps;
        for (int i = 0; i < 6; ++i)
            steps << QString::fromLatin1(i % 2 ? "30 200 90" : "220 10 160");
        PlayRig rig(steps, false, 150);
        rig.robot.setBaudRate(baud);
        // The way to step 1 has arrived.
        rig.clock.advance(30);
        rig.line.clearRecord();
        const QByteArray stream = rig.streamOf(1, 6);
        QVERIFY(stream.size() > Playback::PieceSize);
        QVERIFY(rig.play.playAll());
        const auto& log = rig.line.log();
        const auto commands = stream.size() / 3;
        QVERIFY(qsizetype(log.size()) >= commands);
        const double command = 30.0 / baud;
        for (qsizetype k = 0; k < commands; ++k) {
            const auto& a = log[std::size_t(k)];
            QCOMPARE(a.servo, int(quint8(stream[3 * k + 1])));
            QCOMPARE(a.position, int(quint8(stream[3 * k + 2])));
            QVERIFY2(std::abs(a.time - (log[0].time + double(k) * command)) < 1e-9,
                     qPrintable(QStringLiteral("command %1 of %2 at %3 baud arrived %4 s late")
                                    .arg(k)
                                    .arg(commands)
                                    .arg(baud)
                                    .arg(a.time - (log[0].time + double(k) * command))));
        }
    }
}

void tst_Playback::playAllAtStep1()
{
    PlayRig rig({QStringLiteral("100"), QStringLiteral("120 90"), QStringLiteral("140 80")});
    const QByteArray stream = rig.streamOf(1, 3);
    QVERIFY(rig.play.playAll());
    const StepTable& g = rig.s.grid;
    // No homing: the stream first, then the last pose once more.
    QCOMPARE(rig.line.writtenBytes(), stream + rig.poseCommands(3));
    QCOMPARE(rig.play.streamLength(), stream.size());
    QCOMPARE(rig.s.currentColumn, 3);
    QCOMPARE(g.cursorCol(), 3);
    QCOMPARE(g.cursorRow(), g.lastServoRow());
    QCOMPARE(g.selection().startCol, 3);
    QCOMPARE(g.selection().endCol, 3);
    QCOMPARE(rig.ui.statusText, Playback::statistics(stream.size(), 9600));
    QCOMPARE(rig.ui.dt, QStringLiteral("50"));
    QCOMPARE(rig.spy.focus, rig.spy.table());
    QCOMPARE(rig.pokes, 1);
    QVERIFY(rig.ui.pumps > 0);
    // The unit ends on the last pose.
    QCOMPARE(rig.line.position(0), 140);
    QCOMPARE(rig.line.position(1), 80);
}

void tst_Playback::playAllFromAnotherPose()
{
    PlayRig rig({QStringLiteral("100"), QStringLiteral("120 90"), QStringLiteral("140 80")});
    rig.s.grid.setCursor(StepTable::FirstServoRow, 3);
    rig.robot.walkTo(3);
    rig.line.clearRecord();
    const QByteArray stream = rig.streamOf(1, 3);
    QVERIFY(rig.play.playAll());
    // Home first (through the Off Line and On Line switches), then step 1,
    // then the stream and the last pose.
    const QByteArray sent = rig.line.writtenBytes();
    QVERIFY(sent.endsWith(stream + rig.poseCommands(3)));
    const QByteArray before = sent.left(sent.size() - stream.size() - rig.poseCommands(3).size());
    QByteArray homes;
    for (int servo = 0; servo < 8; ++servo)
        homes += QByteArray::fromRawData("\xff", 1) + char(servo) + char(127);
    QVERIFY(before.contains(homes));
    QVERIFY(before.endsWith(QByteArray::fromRawData("\xff", 1) + char(7) + char(100)));
    QCOMPARE(rig.s.currentColumn, 3);
}

// A stream of many pieces, made as the line takes them, is the whole build's
// bytes; its length is the one the status line gives.
void tst_Playback::playAllOfManyPieces()
{
    QStringList steps;
    for (int i = 0; i < 12; ++i)
        steps << QString::fromLatin1(i % 2 ? "250 3" : "0 240");
    PlayRig rig(steps, false, 100);
    rig.s.grid.setCell(StepTable::InRow, 5, QStringLiteral("3"));
    rig.s.grid.setCell(StepTable::InRow, 6, QStringLiteral("0"));
    rig.s.grid.setCell(StepTable::InRow, 8, QStringLiteral("1"));
    const QByteArray stream = rig.streamOf(1, 12);
    QVERIFY(stream.size() > 4 * Playback::PieceSize);
    QVERIFY(rig.play.playAll());
    QCOMPARE(rig.line.writtenBytes(), stream + rig.poseCommands(12));
    QCOMPARE(rig.ui.statusText, Playback::statistics(stream.size(), 9600));
}

void tst_Playback::playAllFromSamePoseLater()
{
    PlayRig rig({QStringLiteral("100"), QStringLiteral("120"), QStringLiteral("100"),
                 QStringLiteral("130")});
    rig.s.grid.setCursor(StepTable::FirstServoRow, 3);
    rig.robot.walkTo(3);
    rig.line.clearRecord();
    const QByteArray stream = rig.streamOf(1, 4);
    QVERIFY(rig.play.playAll());
    QCOMPARE(rig.line.writtenBytes(), stream + rig.poseCommands(4));
    QCOMPARE(rig.s.currentColumn, 4);
}

void tst_Playback::playAllEasyTimesFirst()
{
    PlayRig rig({QStringLiteral("100"), QStringLiteral("200")}, true, 1);
    QVERIFY(rig.play.playAll());
    const StepTable& g = rig.s.grid;
    // 100 positions at the medium velocity need far more than 1/100 s.
    QVERIFY(g.cell(StepTable::DtRow, 2).toInt() > 1);
    QCOMPARE(rig.line.writtenBytes(), rig.streamOf(1, 2) + rig.poseCommands(2));
}

void tst_Playback::easyPlaySendsTheTimedTable_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // The robot first holds step `from`; Play Selection of first..last, or
    // Play all when first is 0. Long enough for the timing to read the
    // columns on several threads.
    QTest::newRow("Play all at step 1") << 1 << 0 << 0;
    QTest::newRow("Play all from another pose") << 700 << 0 << 0;
    QTest::newRow("Play Selection") << 300 << 300 << 1100;
}

// Easy operation times the steps and sends the stream of the table as the
// timing left it (the stream opened from the cells the timing read).
void tst_Playback::easyPlaySendsTheTimedTable()
{
    QFETCH(int, from);
    QFETCH(int, first);
    QFETCH(int, last);
    const int steps = 1200;
    QStringList poses;
    for (int c = 1; c <= steps; ++c)
        poses << QStringLiteral("%1 %2 %3")
                     .arg(40 + c * 37 % 170)
                     .arg(200 - c * 11 % 150)
                     .arg(c % 7 ? 90 : 180);
    PlayRig rig(poses, true, 1);
    StepTable& g = rig.s.grid;
    if (from > 1) {
        g.setCursor(StepTable::FirstServoRow, from);
        rig.robot.walkTo(from);
    }
    if (first) {
        g.setCursor(StepTable::FirstServoRow, first);
        g.setSelection(StepTable::FirstServoRow, StepTable::FirstServoRow, first, last);
    }
    FakeFrontend refUi;
    Session ref(refUi.frontend());
    ref.config = rig.s.config;
    ref.grid = g;
    ref.grid.setObserver(nullptr);
    ref.speedLevel = rig.s.speedLevel;
    QVERIFY(first ? autotimeSelection(ref) : autotimeAll(ref));
    rig.line.clearRecord();
    rig.ui.statusHistory.clear();

    QVERIFY(first ? rig.play.playSelection() : rig.play.playAll());
    for (const int row : {StepTable::DtRow, StepTable::TtRow})
        QCOMPARE(g.rangeText(row, 1, row, steps), ref.grid.rangeText(row, 1, row, steps));
    const int a = first ? first : 1;
    const int b = first ? last : steps;
    const QByteArray expected = rig.streamOf(a, b) + rig.poseCommands(b);
    const QByteArray sent = rig.line.writtenBytes();
    if (from == 1 || first)
        QCOMPARE(sent.size(), expected.size());
    QVERIFY(sent.endsWith(expected));
    const QString timed = first ? QStringLiteral("Time for moving from %1 to %2 set.").arg(a).arg(b)
                                : QStringLiteral("Time for moving all steps set.  ");
    const auto at = rig.ui.statusHistory.indexOf(timed);
    QVERIFY(at >= 0);
    QVERIFY(rig.ui.statusHistory.indexOf(
                Playback::statistics(expected.size() - rig.poseCommands(b).size(), 9600)) > at);
    QCOMPARE(rig.s.currentColumn, b);
}

void tst_Playback::playAllOffLineDoesNothing()
{
    PlayRig rig({QStringLiteral("100"), QStringLiteral("200")});
    rig.robot.selectOffLine();
    rig.line.clearRecord();
    const QString cells = rig.allCells();
    QVERIFY(!rig.play.playAll());
    QVERIFY(!rig.play.playSelection());
    QVERIFY(rig.line.writtenBytes().isEmpty());
    QCOMPARE(rig.allCells(), cells);
}

void tst_Playback::playSelectionSingleColumn()
{
    PlayRig rig({QStringLiteral("100"), QStringLiteral("120"), QStringLiteral("140"),
                 QStringLiteral("160")});
    StepTable& g = rig.s.grid;
    g.setCursor(StepTable::FirstServoRow, 2);
    rig.robot.walkTo(2);
    g.setCursor(StepTable::FirstServoRow + 2, 2);
    g.setSelection(StepTable::FirstServoRow + 2, StepTable::FirstServoRow + 2, 2, 2);
    rig.line.clearRecord();
    rig.pokes = 0;
    const QByteArray stream = rig.streamOf(2, 3);
    QVERIFY(rig.play.playSelection());
    QCOMPARE(rig.line.writtenBytes(), stream + rig.poseCommands(3));
    QCOMPARE(rig.s.currentColumn, 3);
    QCOMPARE(g.cursorCol(), 3);
    QCOMPARE(g.cursorRow(), StepTable::FirstServoRow + 2);
    QCOMPARE(g.selection().startCol, 3);
    QCOMPARE(g.selection().endCol, 3);
    QCOMPARE(rig.ui.statusText, QStringLiteral("Done."));
    QVERIFY(rig.ui.statusHistory.contains(QStringLiteral("Playing movement...")));
    QCOMPARE(rig.pokes, 1);
}

void tst_Playback::playSelectionRefused()
{
    PlayRig rig({QStringLiteral("100"), QStringLiteral("120"), QStringLiteral("140"),
                 QStringLiteral("160")});
    StepTable& g = rig.s.grid;
    g.setCursor(StepTable::FirstServoRow, 3);
    rig.robot.walkTo(3);
    rig.line.clearRecord();
    const QString cells = rig.allCells();

    g.setSelection(StepTable::FirstServoRow, StepTable::FirstServoRow, 4, 4); // the last step
    QVERIFY(!rig.play.playSelection());
    QCOMPARE(rig.ui.statusText, QStringLiteral("Wrong selection! You're in the end of sequence."));

    g.setSelection(StepTable::FirstServoRow, StepTable::FirstServoRow, 1,
                   3); // dragged leftwards from the cursor
    QVERIFY(!rig.play.playSelection());
    QCOMPARE(rig.ui.statusText, QStringLiteral("Wrong selection! Please drag to the right."));
    QCOMPARE(g.selection().startCol, 3);

    QVERIFY(rig.line.writtenBytes().isEmpty());
    QCOMPARE(rig.allCells(), cells);
    QCOMPARE(rig.s.currentColumn, 3);
}

void tst_Playback::goToFirstCol()
{
    PlayRig rig({QStringLiteral("100"), QStringLiteral("120"), QStringLiteral("100")});
    StepTable& g = rig.s.grid;

    // On Line, the pose of step 3 reads like step 1: no move.
    g.setCursor(StepTable::FirstServoRow, 3);
    rig.robot.walkTo(3);
    rig.line.clearRecord();
    rig.play.goToFirstCol();
    QVERIFY(rig.line.writtenBytes().isEmpty());
    QCOMPARE(rig.s.currentColumn, 1);
    QCOMPARE(g.cursorCol(), 1);
    QCOMPARE(g.selection().startRow, StepTable::InRow);
    QCOMPARE(g.selection().endRow, g.lastServoRow());
    QCOMPARE(g.selection().startCol, 1);
    QCOMPARE(rig.ui.statusText, QStringLiteral("Go directly to first col."));

    // On Line from another pose: home, then step 1.
    g.setCursor(StepTable::FirstServoRow, 2);
    rig.robot.walkTo(2);
    rig.line.clearRecord();
    rig.play.goToFirstCol();
    QVERIFY(!rig.line.writtenBytes().isEmpty());
    rig.clock.advance(5.0); // let the line finish
    QCOMPARE(rig.line.position(0), 100);
    QCOMPARE(rig.s.currentColumn, 1);
    QVERIFY(rig.robot.isOnLine());
    QCOMPARE(rig.ui.statusText, QStringLiteral("Go directly to first col."));

    // Off Line: the cursor only.
    rig.robot.selectOffLine();
    rig.s.currentColumn = 2;
    g.setCursor(StepTable::FirstServoRow + 1, 3);
    g.setSelection(StepTable::FirstServoRow + 1, StepTable::FirstServoRow + 2, 2, 3);
    rig.s.status(QStringLiteral("kept"));
    rig.line.clearRecord();
    rig.play.goToFirstCol();
    QVERIFY(rig.line.writtenBytes().isEmpty());
    QCOMPARE(g.cursorCol(), 1);
    QCOMPARE(g.cursorRow(), StepTable::FirstServoRow + 1);
    QCOMPARE(g.selection().startCol, 1);
    QCOMPARE(g.selection().endCol, 1);
    QCOMPARE(g.selection().startRow, StepTable::FirstServoRow + 1);
    QCOMPARE(rig.s.currentColumn, 2);
    QCOMPARE(rig.ui.statusText, QStringLiteral("kept"));
}

void tst_Playback::stallIsTheCountStandingStill_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("bridge");    // bytes a bridge takes ahead of the count; 0: none
    QTest::addColumn<int>("chunk");     // the bridge shows its room in chunks of this size
    QTest::addColumn<double>("stopAt"); // the far end stops reading then; < 0: never
    // A pseudo-terminal takes about 19 KB and frees room in 2 KB; a relay
    // between two of them (socat) holds about 46 KB and reads 8 KB at a time.
    QTest::newRow("serial port") << 2400 << 0 << 1 << -1.0;
    QTest::newRow("pseudo-terminal, 2400 baud") << 2400 << 19456 << 2048 << -1.0;
    QTest::newRow("pseudo-terminal, 9600 baud") << 9600 << 19456 << 2048 << -1.0;
    QTest::newRow("relay, 2400 baud") << 2400 << 47104 << 8192 << -1.0;
    QTest::newRow("serial port, reader stops") << 2400 << 0 << 1 << 20.0;
    QTest::newRow("pseudo-terminal, reader stops") << 2400 << 19456 << 2048 << 30.0;
    QTest::newRow("relay, reader stops") << 9600 << 47104 << 8192 << 5.0;
}

// Playing a long stream over lines that drain at their rate, the count seen
// or not: the wait goes on as long as the count goes down. When the far end
// stops reading, the port is given up once what was still on its way (and
// what a hidden buffer took after the stop) has had time to leave, plus the
// margin, and closed with nothing left to wait for.
void tst_Playback::stallIsTheCountStandingStill()
{
    QFETCH(int, baud);
    QFETCH(int, bridge);
    QFETCH(int, chunk);
    QFETCH(double, stopAt);
    PumpFrontend ui;
    Session s{ui.frontend()};
    s.config.baudRate = baud;
    FakeClock clock{0.01};
    ScriptedPort port{&clock};
    port.bridgeBytes = bridge;
    port.bridgeChunk = chunk;
    port.stallAt = stopAt;
    RobotController robot{s, port, clock};
    s.setRobot(&robot);
    Playback play{s, robot};
    robot.setCommPort(2);
    QVERIFY(port.isOpen());
    QByteArray stream;
    for (int i = 0; stream.size() < 60000; ++i)
        stream += QByteArray("\xff") + char(i % 8) + char(i % 251);
    std::int64_t undelivered = -1;
    ui.onPump = [&] {
        if (stopAt >= 0 && undelivered < 0 && clock.peek() >= stopAt)
            undelivered = port.sent().size() - port.delivered;
    };
    bool played = false;
    robot.operation([&] { played = play.sendStream(stream); });

    if (stopAt < 0) {
        QVERIFY2(played, qPrintable(ui.statusText));
        QCOMPARE(port.sent(), stream);
        QVERIFY(port.isOpen());
        return;
    }
    QVERIFY(!played);
    QVERIFY2(ui.statusText.startsWith(
                 u"Sending stopped: Com Port 2 failed (its output stopped leaving)."_qs),
             qPrintable(ui.statusText));
    QVERIFY(!port.isOpen());
    QCOMPARE(port.heldAtClose, 0);
    QVERIFY(undelivered > 0);
    const double givenUp = clock.peek();
    QVERIFY(givenUp > stopAt + DrainWatch::DefaultMargin);
    // A line that hides a buffer from its count goes on taking the paced
    // stream after its far end has stopped, until the buffer is full; only
    // then can the count stand still.
    QVERIFY2(givenUp <= stopAt + DrainWatch::lineTime(double(undelivered + bridge), baud) +
                            DrainWatch::DefaultMargin + 0.1,
             qPrintable(QStringLiteral("given up %1 s after the stop, %2 bytes on their way")
                            .arg(givenUp - stopAt)
                            .arg(undelivered)));
}

void tst_Playback::portFailsDuringPlayback_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("write refused") << 0;
    QTest::newRow("pending count -1") << 1;
    QTest::newRow("output stops leaving") << 2;
}

void tst_Playback::portFailsDuringPlayback()
{
    QFETCH(int, how);
    FakeFrontend ui;
    Session s{ui.frontend()};
    s.config.operationMode = OperationMode::Advanced;
    FakeClock clock{0.0001};
    ScriptedPort port{&clock};
    RobotController robot{s, port, clock};
    s.setRobot(&robot);
    robot.setDrainMargin(0.2);
    Playback play{s, robot};
    StepTable& g = s.grid;
    g.setColumnCount(12);
    for (int c = 1; c <= 10; ++c) {
        g.setCell(StepTable::InRow, c, QStringLiteral("2"));
        g.setCell(StepTable::DtRow, c, QStringLiteral("100"));
        for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
            g.setCell(r, c, QString::number(c % 2 ? 50 : 200));
    }
    robot.setCommPort(2);
    robot.selectOnLine();
    const QString cells =
        g.rangeText(StepTable::HeaderRow, 0, g.rowCount() - 1, g.columnCount() - 1);
    // Let the line send what the way to step 1 queued.
    clock.advance(5.0);
    QCOMPARE(port.pendingOutput(), 0);
    port.clearRecord();
    if (how == 0)
        port.refuseWritesAfter = 1;
    else if (how == 1)
        port.brokenPendingAfter = 1;
    else
        port.stalled = true;
    const double start = clock.peek();

    QVERIFY(!play.playAll());
    QCOMPARE(port.writes.size(), 1); // the first piece; nothing after the failure
    QVERIFY(!port.isOpen());
    QVERIFY(!robot.isOnLine());
    QVERIFY(!robot.canPlay());
    QVERIFY2(ui.statusText.startsWith(QStringLiteral("Sending stopped: Com Port 2 failed")),
             qPrintable(ui.statusText));
    QCOMPARE(g.rangeText(StepTable::HeaderRow, 0, g.rowCount() - 1, g.columnCount() - 1), cells);
    QCOMPARE(s.currentColumn, 1);
    QCOMPARE(ui.progressHistory.last(), 0);
    // A stalled port is given up after what its piece needs plus the margin.
    QVERIFY(clock.peek() - start < DrainWatch::lineTime(1023, 9600) + 0.5);
}

void tst_Playback::stopRequestEndsAtOnce()
{
    PlayRig rig({QStringLiteral("0"), QStringLiteral("250"), QStringLiteral("0"),
                 QStringLiteral("250"), QStringLiteral("0")},
                false, 300);
    int pumps = 0;
    std::size_t writesAtStop = 0;
    rig.ui.onPump = [&] {
        if (++pumps == 200 && rig.robot.moving()) {
            rig.robot.stopSending(QStringLiteral("Stopped by the user."));
            writesAtStop = rig.line.writeSizes().size();
        }
    };
    const QString cells = rig.allCells();
    QVERIFY(!rig.play.playAll());
    QVERIFY(rig.robot.stoppedByUser());
    QCOMPARE(rig.ui.statusText, QStringLiteral("Stopped by the user."));
    QVERIFY(!rig.line.isOpen());
    QVERIFY(!rig.robot.isOnLine());
    QVERIFY(writesAtStop > 0);
    QCOMPARE(rig.line.writeSizes().size(), writesAtStop);
    QCOMPARE(rig.allCells(), cells);
    QCOMPARE(rig.s.currentColumn, 1);
}

void tst_Playback::stopHoldsWhereTheRobotIs_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<double>("share");
    QTest::newRow("9600, early in step 2") << 9600 << 0.05;
    QTest::newRow("9600, midway") << 9600 << 0.5;
    QTest::newRow("2400, midway") << 2400 << 0.5;
    QTest::newRow("2400, in the last step") << 2400 << 0.95;
}

// Esc in the middle of Play all: nothing more is written, what the line held
// is dropped, the table and the mode stay, and the current step is the last
// one whose commands have all arrived.
void tst_Playback::stopHoldsWhereTheRobotIs()
{
    QFETCH(int, baud);
    QFETCH(double, share);
    QStringList steps;
    for (int i = 0; i < 8; ++i)
        steps << QString::fromLatin1(i % 2 ? "250" : "0");
    PlayRig rig(steps, false, 50);
    rig.robot.setBaudRate(baud);
    // The walk to step 1 has left the line.
    rig.clock.advance(30);
    const double total = double(rig.streamOf(1, 8).size()) * 10.0 / baud;
    const QString cells = rig.allCells();

    double start = -1;
    double stopAt = 0;
    qsizetype writtenAtStop = 0;
    std::size_t arrivedAtStop = 0;
    rig.ui.onPump = [&] {
        if (rig.robot.stopRequested())
            return;
        if (start < 0 && !rig.line.writtenBytes().isEmpty())
            start = rig.clock.peek();
        if (start >= 0 && rig.clock.peek() - start >= share * total) {
            rig.robot.requestStop();
            stopAt = rig.clock.peek() - start;
            writtenAtStop = rig.line.writtenBytes().size();
            arrivedAtStop = rig.line.log().size();
        }
    };
    QVERIFY(!rig.play.playAll());
    QVERIFY(rig.robot.stopRequested());
    QVERIFY(!rig.robot.moving());
    QVERIFY(!rig.robot.tracker().position().active());

    // Nothing more goes out: no write after the stop, and of what was
    // written only the rest of the command on the wire arrives.
    rig.clock.advance(60);
    QCOMPARE(rig.line.writtenBytes().size(), writtenAtStop);
    QCOMPARE(rig.line.pendingOutput(), 0);
    QVERIFY(rig.line.log().size() - arrivedAtStop <= 1);
    QCOMPARE(rig.line.skippedBytes(), 0);

    QVERIFY(rig.robot.isOnLine());
    QVERIFY(rig.line.isOpen());
    QCOMPARE(rig.allCells(), cells);
    static const QRegularExpression message(
        QStringLiteral("^Stopped at step (\\d+) of 8 \\((\\d+\\.\\d) s of (\\d+\\.\\d) s\\)\\. "
                       "The robot holds (between steps (\\d+) and (\\d+)|step 8)\\.$"));
    const QRegularExpressionMatch m = message.match(rig.ui.statusText);
    QVERIFY2(m.hasMatch(), qPrintable(rig.ui.statusText));
    const int k = m.captured(1).toInt();
    QCOMPARE(rig.s.currentColumn, k);
    QCOMPARE(rig.s.grid.cursorCol(), k);
    if (k < 8) {
        QCOMPARE(m.captured(5).toInt(), k);
        QCOMPARE(m.captured(6).toInt(), k + 1);
    }
    QCOMPARE(m.captured(3), num::formatTenths(total));
    QVERIFY2(std::abs(m.captured(2).toDouble() - stopAt) <= 0.051, qPrintable(rig.ui.statusText + QString::number(stopAt)));
    // Step k ends by the moment of the stop, step k + 1 after it (tT row,
    // within a command's time).
    const double tick = 30.0 / baud;
    QVERIFY(rig.s.grid.cell(StepTable::TtRow, k).toDouble() <= stopAt + tick);
    if (k < 8)
        QVERIFY(rig.s.grid.cell(StepTable::TtRow, k + 1).toDouble() > stopAt - tick);

    // The next live move starts from there.
    rig.line.clearRecord();
    rig.ui.onPump = {};
    const int to = k == 1 ? 2 : 1;
    rig.s.grid.setCursorCol(to);
    rig.robot.walkTo(to);
    QVERIFY(!rig.robot.stopRequested());
    QVERIFY(!rig.line.writtenBytes().isEmpty());
    // (The walk on this clock writes faster than the line carries.)
    rig.clock.advance(double(rig.line.pendingOutput()) * 10.0 / baud + 1);
    QCOMPARE(rig.line.position(0), to == 2 ? 250 : 0);
    QCOMPARE(rig.s.currentColumn, to);
}

// A stop in Play Selection counts its steps from the selection's first
// column.
void tst_Playback::stopDuringPlaySelection()
{
    QStringList steps;
    for (int i = 0; i < 8; ++i)
        steps << QString::fromLatin1(i % 2 ? "250" : "0");
    PlayRig rig(steps, false, 50);
    rig.s.grid.setCursor(StepTable::FirstServoRow, 3);
    rig.robot.walkTo(3);
    rig.clock.advance(30);
    rig.s.grid.setSelection(StepTable::InRow, rig.s.grid.lastServoRow(), 3, 7);
    const QString cells = rig.allCells();
    double streamStart = -1;
    bool stopped = false;
    rig.ui.onPump = [&] {
        if (stopped || !rig.ui.statusText.startsWith(u"Sequence time:"_qs))
            return;
        if (streamStart < 0)
            streamStart = rig.clock.peek();
        // The start pose (step 3), the moves into steps 4 and 5 (0.5 s each),
        // and into step 6.
        if (rig.clock.peek() - streamStart >= 1.2) {
            rig.robot.requestStop();
            stopped = true;
        }
    };
    QVERIFY(!rig.play.playSelection());
    QVERIFY2(stopped, qPrintable(rig.ui.statusHistory.join(u"|")));
    QVERIFY2(rig.ui.statusText.startsWith(u"Stopped at step 5 of 8 (1.2 s of "_qs) &&
                 rig.ui.statusText.endsWith(u"The robot holds between steps 5 and 6."_qs),
             qPrintable(rig.ui.statusText));
    QCOMPARE(rig.s.currentColumn, 5);
    QVERIFY(rig.robot.isOnLine());
    QCOMPARE(rig.allCells(), cells);
}

void tst_Playback::playbackIsFollowedByTheLine_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("first"); // 1: Play all; else Play Selection from there
    QTest::addColumn<int>("last");
    QTest::newRow("Play all, 9600") << 9600 << 1 << 8;
    QTest::newRow("Play all, 2400") << 2400 << 1 << 8;
    QTest::newRow("Play Selection 3..7") << 9600 << 3 << 7;
}

// While a sequence plays, the link's tracker tells where the line is: the
// column whose commands are arriving, its step in the block played, the time
// of the commands that have arrived and the stream's whole time, at least 10
// and at most 50 times a second of line time, and its end; Idle again then.
void tst_Playback::playbackIsFollowedByTheLine()
{
    QFETCH(int, baud);
    QFETCH(int, first);
    QFETCH(int, last);
    QStringList steps;
    for (int i = 0; i < 8; ++i)
        steps << QString::fromLatin1(i % 2 ? "250" : "0");
    PlayRig rig(steps, false, 50);
    rig.robot.setBaudRate(baud);
    StepTable& g = rig.s.grid;
    if (first > 1) {
        g.setCursor(StepTable::FirstServoRow, first);
        rig.robot.walkTo(first);
        g.setSelection(StepTable::InRow, g.lastServoRow(), first, last);
    }
    rig.clock.advance(30);
    rig.line.clearRecord();
    const double tick = 30.0 / baud;
    const double total = double(rig.streamOf(first, last).size()) * 10.0 / baud;
    const auto tT = [&](int c) { return g.cell(StepTable::TtRow, c).toDouble(); };
    // The stream's time beyond the steps' own: the start pose, if any.
    const double pose = total - (tT(last) - tT(first));

    struct Seen
    {
        MotionPosition at;
        std::size_t arrived; // commands the unit has received by then
    };
    std::vector<Seen> seen;
    MotionTracker& tracker = rig.robot.tracker();
    connect(&tracker, &MotionTracker::changed, this, [&] {
        seen.push_back({tracker.position(), rig.line.log().size()});
    });
    QVERIFY(first == 1 ? rig.play.playAll() : rig.play.playSelection());

    QVERIFY(seen.size() > 2);
    QVERIFY(!seen.back().at.active());
    QVERIFY(!tracker.position().active());
    seen.pop_back();
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const MotionPosition& p = seen[i].at;
        const QString where = QStringLiteral("announcement %1: column %2 at %3 s")
                                  .arg(i)
                                  .arg(p.column)
                                  .arg(p.seconds);
        QCOMPARE(p.kind, MotionPosition::Kind::Playback);
        QCOMPARE(p.firstColumn, first);
        QCOMPARE(p.steps, last - first + 1);
        QCOMPARE(p.step, p.column - first + 1);
        QCOMPARE(p.totalSeconds, total);
        // The commands that have arrived, give or take the one on the wire.
        QVERIFY2(std::abs(p.seconds - double(seen[i].arrived) * tick) <= tick + 1e-9,
                 qPrintable(where));
        // The column is the one whose moment it is.
        const double into = p.seconds - pose;
        if (p.column == first) {
            QVERIFY2(p.seconds <= pose + tick, qPrintable(where));
        } else {
            QVERIFY2(into >= tT(p.column - 1) - tT(first) - tick, qPrintable(where));
            QVERIFY2(into <= tT(p.column) - tT(first) + tick, qPrintable(where));
        }
        if (i > 0) {
            const double gap = p.seconds - seen[i - 1].at.seconds;
            // The end is told however soon it follows.
            if (p.seconds < total)
                QVERIFY2(gap >= MotionTracker::MinInterval - 1e-9, qPrintable(where));
            QVERIFY2(gap <= 0.1, qPrintable(where));
            QVERIFY(p.column >= seen[i - 1].at.column);
        }
    }
    QVERIFY(seen.front().at.seconds <= 0.1);
    QCOMPARE(seen.back().at.seconds, total);
    QCOMPARE(seen.back().at.column, last);
}

QTEST_GUILESS_MAIN(tst_Playback)
#include "tst_playback.moc"
