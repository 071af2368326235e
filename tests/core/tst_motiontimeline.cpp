/*
 * Checks a servo motion timeline against the byte stream it stands for, then checks what is
 * derived from it: positions at given times, step boundaries, per-column low and high ranges for
 * plotting, and the time each step takes on the serial line. Small fixtures with hand-worked
 * numbers pin single rules, while seeded random blocks compare two ways of computing the same
 * budget. Blocks reach the code as text read into a WorkTable or as cells of a StepTable, and both
 * routes end in a MotionTimeline. At 30 bits a command, a Tick lasts 12.5 ms at 2400 baud and
 * 3.125 ms at 9600.
 */
#include "core/LineBudget.h"
#include "core/MotionTimeline.h"
#include "core/PlotReduction.h"
#include "core/StepTable.h"
#include "core/StreamGenerator.h"
#include "core/WorkTable.h"
#include "support/StepBlock.h"

#include <QTest>
#include <algorithm>
#include <random>

using namespace kavrel;
using kavrel::test::blockText;
using kavrel::test::StepColumn;

namespace {

// Servos beyond the end of the list take the rest value; they do not keep the position of the
// column before. In mixedBlock servo 3 goes to 200 in the third column and, being absent from the
// fourth, moves back to 50 there.
StepColumn col(const char* in, const char* dt, QList<int> servos, int rest = 50)
{
    return StepColumn{QString::fromLatin1(in), QString::fromLatin1(dt), servos, rest};
}

// Column 1 of the small fixtures: servo 0 at 100, the others at 50.
StepColumn first(const char* dt = "0")
{
    // With the default dT of 0 the start pose adds no step and no Ticks, so the step under test
    // begins at Tick 0. A dT of 20 instead puts 8 Ticks in front, one for each servo of the unit.
    return col("2", dt, {100});
}

// Goes through the text form of the block, so a fixture has to be valid table text as well as a
// valid motion. The column count handed to the reader and to the builder must be the number of
// columns in that text.
MotionTimeline timeline(const QList<StepColumn>& cols, int units = 1, int baud = 2400)
{
    WorkTable t;
    const int n = int(cols.size());
    // QVERIFY leaves a function with a plain return, which does not compile in one that returns a
    // value. qFatal stops the whole run instead, so a broken fixture cannot pass for a failed
    // check.
    if (!readWorkTable(blockText(cols, units), n, units, t))
        qFatal("fixture does not parse");
    QString error;
    auto m = MotionTimeline::build(t, n, units, baud, 1, nullptr, &error);
    if (!m)
        qFatal("%s", qPrintable(error));
    return *m;
}

// Every In code, a start pose, a pause, a step left out and a crowded step,
// over two units.
QList<StepColumn> mixedBlock()
{
    // The dTs add up to 125 hundredths of a second, the 1.25 s that budgetOfTheWholeStream
    // expects. Changing a dT here means changing that figure, and changing the first column means
    // changing the start positions in tracksHoldEveryCommandOfTheStream.
    return {col("2", "20", {100, 40}),
            col("1", "15", {130, 60, 70}),
            col("2", "30", {90, 80, 20, 200}),
            col("3", "10", {140, 10}),
            col("0", "12", {100, 90, 30}),
            col("69", "25", {20, 90, 31}),
            col("2", "0", {25, 95}),
            col("2", "8", {25, 95}),
            col("2", "5", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0)};
}

// A step table of `units` units holding `cols` from column 1, every third
// step labelled.
StepTable tableOf(const QList<StepColumn>& cols, int units)
{
    StepTable g;
    g.setRowCount(4 + 8 * units);
    // Two columns more than there are steps: steps sit in columns 1 to n, with column 0 before
    // them and one column after them that do not count as steps.
    g.setColumnCount(int(cols.size()) + 2);
    for (int c = 1; c <= cols.size(); ++c) {
        const StepColumn& sc = cols[c - 1];
        g.setCell(StepTable::HeaderRow, c,
                  StepTable::headerText(c, c % 3 ? QString() : QStringLiteral("pose %1").arg(c)));
        g.setCell(StepTable::InRow, c, sc.in);
        g.setCell(StepTable::DtRow, c, sc.dt);
        // Fills a row for each servo of the units, taking the rest value where the list is
        // shorter, so that no servo cell stays empty. Blocks from randomBlock list every servo and
        // never need it.
        for (int sv = 0; sv < 8 * units; ++sv)
            g.setCell(StepTable::FirstServoRow + sv, c,
                      QString::number(sv < sc.servos.size() ? sc.servos[sv] : sc.rest));
    }
    return g;
}

// Random blocks of every In code: few or all servos moving, near and far,
// dTs from 0 to past a second, so that steps run over, servos wait and
// several servos wait equally long.
QList<StepColumn> randomBlock(std::mt19937& rng, int units, int n)
{
    // Both ends are included. The engine is taken by reference, so each draw moves on the caller's
    // sequence; an added or reordered draw changes every block and selection that follows it. The
    // standard fixes the output of mt19937 but not that of the distributions, so one seed can give
    // different blocks under different standard libraries.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int servos = 8 * units;
    QList<int> pose;
    for (int sv = 0; sv < servos; ++sv)
        pose << pick(0, 255);
    const char* codes[] = {"1", "2", "3", "69", "0"};
    QList<StepColumn> cols;
    for (int c = 1; c <= n; ++c) {
        StepColumn sc;
        // A column after a "3" is forced to "0", because the two together form one three-point
        // move. The test for c > 1 has to come first, since back() on the empty list is undefined.
        sc.in = c > 1 && cols.back().in == u"3" ? QStringLiteral("0")
                                                : QString::fromLatin1(codes[pick(0, 4)]);
        // One column in eight gets dT 0. For the rest the upper bound is itself drawn: 150 one
        // time in four, otherwise 30, so most steps are short enough to crowd the line while some
        // last up to 1.5 s.
        sc.dt = QString::number(pick(0, 7) == 0 ? 0 : pick(1, pick(0, 3) == 0 ? 150 : 30));
        // There are at least 8 servos, so the second draw of 0 to 5 can't equal the servo count.
        // Equality therefore means that all of them move, and the loop below then visits each
        // servo once instead of drawing them at random.
        const int moves = pick(0, 5) == 0 ? servos : pick(0, 5);
        for (int m = 0; m < moves; ++m) {
            const int sv = moves == servos ? m : pick(0, servos - 1);
            // The pose carries over from column to column, so a servo that is not drawn stands
            // still. One time in three the move is at most 2 positions, clamped to 0 to 255; a
            // servo drawn twice keeps the later value.
            pose[sv] = pick(0, 2) == 0 ? std::clamp(pose[sv] + pick(-2, 2), 0, 255) : pick(0, 255);
        }
        sc.servos = pose;
        cols << sc;
    }
    return cols;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with the suffix _data first, to supply the
// rows over which its partner is repeated. QFETCH looks columns up by name and type, so both must
// agree between the two.
class tst_MotionTimeline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tracksHoldEveryCommandOfTheStream_data();
    void tracksHoldEveryCommandOfTheStream();
    void positionsAtGivenTimes_data();
    void positionsAtGivenTimes();
    void stepsOfTheStream_data();
    void stepsOfTheStream();
    void tableColumnsAndLabels();
    void reduction_data();
    void reduction();
    void reductionMatchesThePositionsHeld();
    void lineBudget_data();
    void lineBudget();
    void budgetOfTheWholeStream();
    void blockBudgetMatchesTheTimelines_data();
    void blockBudgetMatchesTheTimelines();
    void budgetWalkedInPartsMatchesOneWalk_data();
    void budgetWalkedInPartsMatchesOneWalk();
};

void tst_MotionTimeline::tracksHoldEveryCommandOfTheStream_data()
{
    QTest::addColumn<int>("baud");
    QTest::newRow("2400 baud") << 2400;
    QTest::newRow("9600 baud") << 9600;
}

// The timeline is the stream Play sends, command by command: replaying the
// bytes gives each servo's position after every Tick.
void tst_MotionTimeline::tracksHoldEveryCommandOfTheStream()
{
    QFETCH(int, baud);
    const auto cols = mixedBlock();
    const auto stream = buildMotionStream(blockText(cols, 2), int(cols.size()), 2, baud);
    QVERIFY(stream);
    const MotionTimeline m = timeline(cols, 2, baud);
    QCOMPARE(m.totalTicks(), stream->size() / 3);
    QCOMPARE(m.servoCount(), 16);

    // Before any command has arrived the tracks already report the first column's pose: 100 and 40
    // for servos 0 and 1, and 50 for the rest. The replay must start from the same values or the
    // checks fail until each servo has been sent its first command.
    std::vector<int> held(16, 50);
    held[0] = 100;
    held[1] = 40;
    std::vector<std::size_t> seen(16, 0);
    for (qsizetype k = 0; k < stream->size() / 3; ++k) {
        // A command is three bytes, with the servo in the second and the position in the third.
        // QByteArray holds char, which may be signed, so without the cast a position of 200 would
        // read as -56.
        const int servo = static_cast<unsigned char>(stream->at(3 * k + 1));
        held[std::size_t(servo)] = static_cast<unsigned char>(stream->at(3 * k + 2));
        ++seen[std::size_t(servo)];
        // All 16 tracks are compared after each command, not just the one addressed, so a command
        // filed under the wrong servo shows at once. The argument is k + 1 because positionAt
        // counts the Ticks that have arrived: after command 0 that is one.
        for (int s = 0; s < 16; ++s)
            QCOMPARE(m.track(s).positionAt(k + 1), held[std::size_t(s)]);
    }
    // Holds repeat a position, so losing one from a track would not show in the positions compared
    // above. The command counts catch that.
    for (int s = 0; s < 16; ++s)
        QCOMPARE(m.track(s).ticks.size(), seen[std::size_t(s)]);

    // The steps tile the stream in order.
    std::int64_t next = 0;
    // Each step must start where the one before ended, with neither gap nor overlap. A step of dT
    // 0 that was left out has zero Ticks and shares its first Tick with the step after it.
    for (const TimelineStep& step : m.steps()) {
        QCOMPARE(step.firstTick, next);
        next += step.ticks;
    }
    QCOMPARE(next, m.totalTicks());
}

void tst_MotionTimeline::positionsAtGivenTimes_data()
{
    QTest::addColumn<int>("servo");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("position");

    // Code 2, 2400 baud: 12.5 ms Ticks carrying 101 103 106 110 114 117 119 120.
    QTest::newRow("before the stream") << 0 << -1.0 << 100;
    // A command takes effect when its Tick ends, not when it begins: Tick k arrives at k times
    // 12.5 ms. At 0.0124 s the servo is thus still at 100 and at 0.0125 s it is at 101; at 0.0874
    // s six Ticks have arrived, giving 117, as the seventh is due at 0.0875 s.
    QTest::newRow("at its start") << 0 << 0.0 << 100;
    QTest::newRow("just before the first arrives") << 0 << 0.0124 << 100;
    QTest::newRow("the first command arrives") << 0 << 0.0125 << 101;
    QTest::newRow("halfway") << 0 << 0.05 << 110;
    QTest::newRow("between two commands") << 0 << 0.0874 << 117;
    QTest::newRow("the target") << 0 << 0.1 << 120;
    QTest::newRow("long after") << 0 << 10.0 << 120;
    QTest::newRow("a still servo") << 3 << 0.05 << 50;
    // One unit has servos 0 to 7. An index past them gives position 0 and no failure.
    QTest::newRow("no such servo") << 8 << 0.05 << 0;
}

void tst_MotionTimeline::positionsAtGivenTimes()
{
    QFETCH(int, servo);
    QFETCH(double, seconds);
    QFETCH(int, position);
    const MotionTimeline m = timeline({first(), col("2", "10", {120})});
    QCOMPARE(m.positionAt(servo, seconds), position);
}

void tst_MotionTimeline::stepsOfTheStream_data()
{
    QTest::addColumn<QList<StepColumn>>("cols");
    QTest::addColumn<int>("baud");
    // Per step: first column, last column, first Tick, Ticks, dT in 1/100 s.
    QTest::addColumn<QList<QList<int>>>("expected");

    QTest::newRow("one step") << QList<StepColumn>{first(), col("2", "10", {120})} << 2400
                              << QList<QList<int>>{{2, 2, 0, 8, 10}};
    QTest::newRow("start pose first")
        << QList<StepColumn>{first("20"), col("2", "10", {120})} << 2400
        << QList<QList<int>>{{1, 1, 0, 8, 20}, {2, 2, 8, 8, 10}};
    // The columns of codes 3 and 0 merge: their dTs of 5 and 5 add up to 10, or 0.1 s, which is 8
    // Ticks at 2400 baud. The following step is therefore number 4 and starts at Tick 8.
    QTest::newRow("a three-point move is one step of two columns")
        << QList<StepColumn>{first(), col("3", "5", {120}), col("0", "5", {100}),
                             col("1", "10", {110})}
        << 2400 << QList<QList<int>>{{2, 3, 0, 8, 10}, {4, 4, 8, 8, 10}};
    // The step keeps its entry, with zero Ticks and zero time, so step indices still account for
    // column 2.
    QTest::newRow("a step of dT 0 is left out")
        << QList<StepColumn>{first(), col("2", "0", {120}), col("2", "10", {100})} << 2400
        << QList<QList<int>>{{2, 2, 0, 0, 0}, {3, 3, 0, 8, 10}};
    QTest::newRow("four times the Ticks at 9600")
        << QList<StepColumn>{first(), col("2", "10", {120})} << 9600
        << QList<QList<int>>{{2, 2, 0, 32, 10}};
    // A dT of 5 is 50 ms and has room for 4 Ticks, but all eight servos move and each needs a
    // command. The step grows to 8 Ticks while its nominal time stays 5.
    QTest::newRow("more servos than Ticks")
        << QList<StepColumn>{first(), col("2", "5", {1, 2, 3, 4, 5, 6, 7, 8}, 0)} << 2400
        << QList<QList<int>>{{2, 2, 0, 8, 5}};
}

void tst_MotionTimeline::stepsOfTheStream()
{
    QFETCH(QList<StepColumn>, cols);
    QFETCH(int, baud);
    QFETCH(QList<QList<int>>, expected);
    const MotionTimeline m = timeline(cols, 1, baud);
    // The sizes have to agree before the loop, which indexes the steps by the expected list.
    QCOMPARE(int(m.steps().size()), int(expected.size()));
    for (int i = 0; i < expected.size(); ++i) {
        const TimelineStep& s = m.steps()[std::size_t(i)];
        // Seconds are turned back into whole hundredths with qRound, since a value such as 0.1 has
        // no exact binary form and plain truncation could land one too low.
        const QList<int> got{s.firstColumn, s.lastColumn, int(s.firstTick), int(s.ticks),
                             int(qRound(s.nominalSeconds * 100))};
        QCOMPARE(got, expected[i]);
        // Holds because these fixtures are numbered from 1: the first entry is a start pose
        // exactly when column 1 has time of its own. With a dT of 0 the first entry is column 2,
        // an ordinary step.
        QCOMPARE(s.startPose, i == 0 && s.firstColumn == 1);
    }
}

// A block taken from the middle of the table numbers its steps as the table
// does, carries their labels and says which step plays when.
void tst_MotionTimeline::tableColumnsAndLabels()
{
    StepTable g;
    g.setRowCount(12);
    g.setColumnCount(6);
    const QList<int> servo0{100, 120, 90, 90};
    for (int c = 1; c <= 4; ++c) {
        g.setCell(StepTable::HeaderRow, c,
                  StepTable::headerText(c, c == 3 ? QStringLiteral("wave") : QString()));
        g.setCell(StepTable::InRow, c, QStringLiteral("2"));
        g.setCell(StepTable::DtRow, c, QStringLiteral("10"));
        for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
            g.setCell(r, c, QString::number(r == StepTable::FirstServoRow ? servo0[c - 1] : 50));
    }
    QString error;
    const auto m = MotionTimeline::fromTable(g, 2, 4, 1, 2400, &error);
    QVERIFY2(m, qPrintable(error));
    // Step 2 starts the block: its dT pays for the start pose.
    QCOMPARE(int(m->steps().size()), 3);
    QCOMPARE(m->steps()[0].firstColumn, 2);
    QVERIFY(m->steps()[0].startPose);
    QCOMPARE(m->steps()[1].firstColumn, 3);
    QCOMPARE(m->steps()[1].label, QStringLiteral("wave"));
    QCOMPARE(m->steps()[2].firstColumn, 4);
    // Servo 0 is at 90 in both columns 3 and 4, so nothing moves, yet the line is still filled
    // with commands for the full 0.1 s.
    QCOMPARE(m->steps()[2].ticks, 8); // a pause of holds
    QCOMPARE(m->positionAt(0, 0), 120);
    QCOMPARE(m->positionAt(0, 0.2), 90);
    QCOMPARE(m->nominalSeconds(), 0.3);

    // A step owns its starting moment but not its end: 0.0999 s is still in step 0, while 0.1 s
    // belongs to step 1. Times past the end give the last step. The results are indices into
    // steps(), not column numbers.
    QCOMPARE(m->stepAt(0), 0);
    QCOMPARE(m->stepAt(0.0999), 0);
    QCOMPARE(m->stepAt(0.1), 1);
    QCOMPARE(m->stepAt(0.25), 2);
    QCOMPARE(m->stepAt(99), 2);

    // The table has 6 columns but only steps 1 to 4, so a selection reaching column 5 is refused
    // with a message.
    QVERIFY(!MotionTimeline::fromTable(g, 3, 5, 1, 2400, &error));
    QVERIFY(error.contains(QStringLiteral("not steps")));
    g.setCell(StepTable::FirstServoRow + 2, 3, QStringLiteral("x"));
    QVERIFY(!MotionTimeline::fromTable(g, 2, 4, 1, 2400, &error));
    QVERIFY2(error.contains(QStringLiteral("\"x\"")), qPrintable(error));
}

void tst_MotionTimeline::reduction_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QList<int>>("expected"); // low, high per column

    // Code 2, 2400 baud: Ticks 1..8 carry 101 103 106 110 114 117 119 120.
    QTest::newRow("two Ticks a column") << 0.0 << 0.1 << 4
                                        << QList<int>{100, 101, 103, 106, 110, 114, 117, 119};
    QTest::newRow("one column for all") << 0.0 << 1.0 << 1 << QList<int>{100, 120};
    QTest::newRow("half a Tick a column")
        << 0.0 << 0.025 << 4 << QList<int>{100, 100, 100, 100, 101, 101, 101, 101};
    QTest::newRow("a window opening on a command")
        << 0.025 << 0.05 << 1 << QList<int>{103, 106};
    QTest::newRow("after the stream") << 1.0 << 2.0 << 2 << QList<int>{120, 120, 120, 120};
    QTest::newRow("before the stream") << -1.0 << 0.0 << 1 << QList<int>{100, 100};
}

void tst_MotionTimeline::reduction()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, columns);
    QFETCH(QList<int>, expected);
    const MotionTimeline m = timeline({first(), col("2", "10", {120})});
    std::vector<ColumnRange> out;
    reduceTrack(m.track(0), m.tickSeconds(), from, to, columns, out);
    QList<int> got;
    for (const ColumnRange& r : out)
        got << r.low << r.high;
    QCOMPARE(got, expected);
}

// Each column's range is exactly the positions held at the moments inside it.
void tst_MotionTimeline::reductionMatchesThePositionsHeld()
{
    const MotionTimeline m = timeline(mixedBlock(), 2, 2400);
    const double end = m.totalSeconds();
    // The counts run from many Ticks in a column at 7 to many columns within one Tick at 2000. The
    // window opens before the stream and closes after it, so columns that see only the first or
    // the last pose are covered too.
    for (int columns : {7, 50, 333, 2000}) {
        const double from = -0.01, to = end + 0.05;
        const double w = (to - from) / columns;
        for (int servo : {0, 2, 3, 15}) {
            std::vector<ColumnRange> out;
            reduceTrack(m.track(servo), m.tickSeconds(), from, to, columns, out);
            for (int c = 0; c < columns; ++c) {
                const double a = from + c * w, b = a + w;
                int low = m.positionAt(servo, a), high = low;
                // The position held at the column's start is already counted, so the walk begins
                // at the next Tick. The small margin keeps a Tick that falls on the column's end,
                // give or take rounding, out of this column and leaves it to the next.
                for (std::int64_t k = m.tickAt(a) + 1; k * m.tickSeconds() < b - 1e-12; ++k) {
                    low = std::min(low, m.track(servo).positionAt(k));
                    high = std::max(high, m.track(servo).positionAt(k));
                }
                QCOMPARE(int(out[std::size_t(c)].low), low);
                QCOMPARE(int(out[std::size_t(c)].high), high);
            }
        }
    }
}

void tst_MotionTimeline::lineBudget_data()
{
    QTest::addColumn<QList<StepColumn>>("cols");
    QTest::addColumn<int>("baud");
    // The last step's figures, in milliseconds, and its flags.
    QTest::addColumn<double>("lineMs");
    QTest::addColumn<double>("intervalMs");
    QTest::addColumn<int>("intervalServo");
    QTest::addColumn<bool>("overrun");
    QTest::addColumn<bool>("starved");

    const QList<int> eightFar{200, 150, 150, 150, 150, 150, 150, 150};
    // A lone moving servo gets every Tick, so it waits 12.5 ms between commands. With eight servos
    // taking turns the wait is 8 times that, 100 ms, which counts as starved.
    QTest::newRow("one servo updated every Tick")
        << QList<StepColumn>{first(), col("2", "10", {120})} << 2400 << 100.0 << 12.5 << 0
        << false << false;
    QTest::newRow("eight servos each every eighth Tick at 2400")
        << QList<StepColumn>{first(), col("1", "100", eightFar)} << 2400 << 1000.0 << 100.0 << 0
        << false << true;
    // At 9600 a servo's position changes only every 3.2 Ticks, so a pass
    // often sends nothing and the servos drift apart: the longest wait is 15
    // Ticks, still inside the limit.
    QTest::newRow("the same at 9600 keeps up")
        << QList<StepColumn>{first(), col("1", "100", eightFar)} << 9600 << 1000.0 << 46.875 << 7
        << false << false;
    QTest::newRow("a slow servo sent one position at a time waits for nothing")
        << QList<StepColumn>{first(), col("1", "200", {102})} << 2400 << 2000.0 << 0.0 << -1
        << false << false;
    // The 50 ms of the dT hold 4 Ticks but eight are needed, so the line takes 100 ms and the step
    // overruns. Servo 7 comes last and waits all 8 Ticks.
    QTest::newRow("more moving servos than Ticks run over")
        << QList<StepColumn>{first(), col("2", "5", {1, 2, 3, 4, 5, 6, 7, 8}, 0)} << 2400
        << 100.0 << 100.0 << 7 << true << true;
    // Two moving servos and one more command make 3 Ticks, 9.375 ms at 3.125 ms each. With no
    // nominal time at all that is an overrun, but the wait is too short to starve a servo.
    QTest::newRow("code 1 with dT 0 takes its moving servos and one more")
        << QList<StepColumn>{first(), col("1", "0", {120, 60})} << 9600 << 9.375 << 9.375 << 1
        << true << false;
    QTest::newRow("a start pose longer than its dT")
        << QList<StepColumn>{first("5")} << 2400 << 100.0 << 0.0 << -1 << true << false;
    // Holds do not count as waiting: with no servo moving the interval is 0 and the servo is -1.
    QTest::newRow("a pause")
        << QList<StepColumn>{first(), col("2", "10", {100})} << 2400 << 100.0 << 0.0 << -1
        << false << false;
}

void tst_MotionTimeline::lineBudget()
{
    QFETCH(QList<StepColumn>, cols);
    QFETCH(int, baud);
    QFETCH(double, lineMs);
    QFETCH(double, intervalMs);
    QFETCH(int, intervalServo);
    QFETCH(bool, overrun);
    QFETCH(bool, starved);
    const MotionTimeline m = timeline(cols, 1, baud);
    const LineBudget b = computeLineBudget(m);
    QCOMPARE(b.steps.size(), m.steps().size());
    const StepBudget& s = b.steps.back();
    QCOMPARE(s.lineSeconds * 1000, lineMs);
    QCOMPARE(s.longestIntervalSeconds * 1000, intervalMs);
    QCOMPARE(s.intervalServo, intervalServo);
    QCOMPARE(s.overrun, overrun);
    QCOMPARE(s.starved, starved);
    // Works because each of these fixtures has a single step: the start pose has either no time of
    // its own or is itself the step tested. A second flagged step would break the comparison.
    QCOMPARE(b.flagged().empty(), !(overrun || starved));
}

void tst_MotionTimeline::budgetOfTheWholeStream()
{
    const auto cols = mixedBlock();
    const MotionTimeline m = timeline(cols, 2, 2400);
    const LineBudget b = computeLineBudget(m);
    QCOMPARE(b.lineSeconds, double(m.totalTicks()) * 30 / 2400);
    QCOMPARE(b.nominalSeconds, 1.25);
    // The crowded last step (16 servos in 4 Ticks) and the start pose of 16
    // servos in 0.2 s (16 Ticks, 0.2 s: on time) at 2400 baud.
    const std::vector<int> flagged = b.flagged();
    QVERIFY(!flagged.empty());
    QCOMPARE(flagged.back(), int(b.steps.size()) - 1);
    QVERIFY(b.steps.back().overrun);
    // Filling the dT exactly is not an overrun; the line time has to exceed it.
    QVERIFY(!b.steps.front().overrun);
    double sum = 0;
    for (const StepBudget& s : b.steps)
        sum += s.lineSeconds;
    QCOMPARE(sum, b.lineSeconds);
}

void tst_MotionTimeline::blockBudgetMatchesTheTimelines_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("seed");
    QTest::newRow("1 unit, 400 steps, 2400") << 1 << 400 << 2400 << 1;
    QTest::newRow("1 unit, 400 steps, 9600") << 1 << 400 << 9600 << 2;
    QTest::newRow("3 units, 150 steps, 9600") << 3 << 150 << 9600 << 3;
    QTest::newRow("32 units, 40 steps, 2400") << 32 << 40 << 2400 << 4;
}

// The budget walked over the stream's pieces is the one of its timeline,
// figure for figure, for whole tables and selections starting anywhere.
void tst_MotionTimeline::blockBudgetMatchesTheTimelines()
{
    QFETCH(int, units);
    QFETCH(int, steps);
    QFETCH(int, baud);
    QFETCH(int, seed);
    std::mt19937 rng(seed);
    const StepTable g = tableOf(randomBlock(rng, units, steps), units);
    int flagged = 0;
    for (int k = 0; k < 10; ++k) {
        // The first round takes the whole table, the others a random stretch, which may be a
        // single step or open in the middle of a three-point move. The local name hides the
        // fixture helper first() inside the loop.
        const int first = k == 0 ? 1 : std::uniform_int_distribution<int>(1, steps)(rng);
        const int last = k == 0 ? steps : std::uniform_int_distribution<int>(first, steps)(rng);
        const QByteArray where = QStringLiteral("steps %1 to %2").arg(first).arg(last).toUtf8();
        const auto m = MotionTimeline::fromTable(g, first, last, units, baud);
        const auto walked = blockLineBudget(g, first, last, units, baud);
        QVERIFY2(m && walked, where);
        const LineBudget b = computeLineBudget(*m);
        const LineBudget& w = walked->budget;
        QCOMPARE(w.lineSeconds, b.lineSeconds);
        QCOMPARE(w.nominalSeconds, b.nominalSeconds);
        QCOMPARE(walked->steps.size(), m->steps().size());
        QCOMPARE(w.steps.size(), b.steps.size());
        for (std::size_t j = 0; j < b.steps.size(); ++j) {
            const TimelineStep& ts = m->steps()[j];
            const TimelineStep& ws = walked->steps[j];
            const QByteArray at = where + " step " + QByteArray::number(qulonglong(j));
            // Plain == asks for identical doubles here, whereas QCOMPARE above allows a tiny
            // relative difference. Both computations must therefore arrive at each step's figures
            // by equivalent arithmetic, and reordering a sum in one of them can fail this check.
            QVERIFY2(ws.firstColumn == ts.firstColumn && ws.lastColumn == ts.lastColumn &&
                         ws.label == ts.label && ws.nominalSeconds == ts.nominalSeconds &&
                         ws.firstTick == ts.firstTick && ws.ticks == ts.ticks &&
                         ws.startPose == ts.startPose,
                     at);
            const StepBudget& x = w.steps[j];
            const StepBudget& y = b.steps[j];
            QVERIFY2(x.lineSeconds == y.lineSeconds && x.nominalSeconds == y.nominalSeconds &&
                         x.longestIntervalSeconds == y.longestIntervalSeconds &&
                         x.intervalServo == y.intervalServo && x.overrun == y.overrun &&
                         x.starved == y.starved,
                     at + QStringLiteral(": servo %1 waits %2, the timeline's %3 waits %4")
                              .arg(x.intervalServo)
                              .arg(x.longestIntervalSeconds)
                              .arg(y.intervalServo)
                              .arg(y.longestIntervalSeconds)
                              .toUtf8());
        }
        flagged += int(b.flagged().size());
    }
    // If no step were ever flagged, the comparisons of overrun and starved would pass without
    // having tested a true value.
    QVERIFY(flagged > 0);

    // Steps that are not steps of the table: no budget, as no timeline.
    QVERIFY(!blockLineBudget(g, 0, 3, units, baud));
    QVERIFY(!blockLineBudget(g, 5, steps + 1, units, baud));
}

void tst_MotionTimeline::budgetWalkedInPartsMatchesOneWalk_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("seed");
    QTest::newRow("1 unit, 1500 steps, 2400") << 1 << 1500 << 2400 << 11;
    QTest::newRow("1 unit, 1500 steps, 9600") << 1 << 1500 << 9600 << 12;
    QTest::newRow("4 units, 400 steps, 2400") << 4 << 400 << 2400 << 13;
    QTest::newRow("32 units, 80 steps, 9600") << 32 << 80 << 9600 << 14;
}

// The walk split into parts at any steps, the parts walked at once on
// several threads, gives the figures of one walk over the whole stream and
// of its timeline: a servo's intervals and the position its first command
// in a part moves from carry over from the parts before.
void tst_MotionTimeline::budgetWalkedInPartsMatchesOneWalk()
{
    QFETCH(int, units);
    QFETCH(int, steps);
    QFETCH(int, baud);
    QFETCH(int, seed);
    std::mt19937 rng(seed);
    const StepTable g = tableOf(randomBlock(rng, units, steps), units);
    const auto pick = [&](std::size_t lo, std::size_t hi) {
        return std::uniform_int_distribution<std::size_t>(lo, hi)(rng);
    };
    // Returns an empty array when the budgets agree, otherwise a description of the first
    // difference. A QVERIFY in here would leave just the lambda and let the test run on, so the
    // caller checks the result. Sizes are compared before the loop because it indexes both sides.
    const auto same = [](const BlockBudget& x, const BlockBudget& y, const QByteArray& where) {
        if (x.budget.lineSeconds != y.budget.lineSeconds ||
            x.budget.nominalSeconds != y.budget.nominalSeconds ||
            x.budget.steps.size() != y.budget.steps.size() || x.steps.size() != y.steps.size())
            return where + ": the stream differs";
        for (std::size_t j = 0; j < x.budget.steps.size(); ++j) {
            const StepBudget& a = x.budget.steps[j];
            const StepBudget& b = y.budget.steps[j];
            if (a.lineSeconds != b.lineSeconds || a.nominalSeconds != b.nominalSeconds ||
                a.longestIntervalSeconds != b.longestIntervalSeconds ||
                a.intervalServo != b.intervalServo || a.overrun != b.overrun ||
                a.starved != b.starved || x.steps[j].firstTick != y.steps[j].firstTick)
                return where + QStringLiteral(" step %1: servo %2 waits %3, not servo %4 %5")
                                   .arg(j)
                                   .arg(a.intervalServo)
                                   .arg(a.longestIntervalSeconds)
                                   .arg(b.intervalServo)
                                   .arg(b.longestIntervalSeconds)
                                   .toUtf8();
        }
        return QByteArray();
    };
    int flagged = 0;
    for (int k = 0; k < 6; ++k) {
        const int first = k == 0 ? 1 : std::uniform_int_distribution<int>(1, steps / 2)(rng);
        const int last = k == 0 ? steps : std::uniform_int_distribution<int>(first, steps)(rng);
        const QByteArray where = QStringLiteral("steps %1 to %2").arg(first).arg(last).toUtf8();
        // An empty list of starts asks for a single part. That differs from passing no list, as is
        // done further down, where the function picks the parts itself.
        const std::vector<std::size_t> onePart;
        const auto whole = blockLineBudget(g, first, last, units, baud, nullptr, &onePart);
        const auto m = MotionTimeline::fromTable(g, first, last, units, baud);
        QVERIFY2(whole && m, where);
        const BlockBudget timeline{m->steps(), computeLineBudget(*m)};
        QByteArray fault = same(*whole, timeline, where + " in one part");
        QVERIFY2(fault.isEmpty(), fault);
        flagged += int(whole->budget.flagged().size());

        const std::size_t n = whole->steps.size();
        std::vector<std::vector<std::size_t>> splits;
        // Every step a part of its own; then a few parts, and many, at random.
        std::vector<std::size_t> each;
        // Starts are indices into the steps, not column numbers. The first part begins at step 0
        // without being listed, so n steps split singly need n - 1 starts, and a list always
        // describes one part more than it has entries.
        for (std::size_t j = 1; j < n; ++j)
            each.push_back(j);
        splits.push_back(each);
        for (const std::size_t parts : {std::size_t(2), std::size_t(7), n / 3 + 1}) {
            std::vector<std::size_t> starts;
            // With fewer than two steps there is nowhere to split, and pick(1, n - 1) would get a
            // lower bound above the upper one or, for n of 0, a wrapped one. For n of 30 the last
            // choice is 11 parts, thus 10 draws.
            for (std::size_t p = 1; p < parts && n > 1; ++p)
                starts.push_back(pick(1, n - 1));
            // The draws come in any order and may repeat. Sorting puts equal starts side by side,
            // which std::unique needs, and leaves a strictly rising list with no empty part.
            std::sort(starts.begin(), starts.end());
            starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
            splits.push_back(starts);
        }
        for (const std::vector<std::size_t>& starts : splits) {
            const auto parted = blockLineBudget(g, first, last, units, baud, nullptr, &starts);
            QVERIFY2(parted, where);
            fault =
                same(*parted, *whole,
                     where + " in " + QByteArray::number(qulonglong(starts.size() + 1)) + " parts");
            QVERIFY2(fault.isEmpty(), fault);
        }
        const auto chosen = blockLineBudget(g, first, last, units, baud);
        QVERIFY2(chosen, where);
        fault = same(*chosen, *whole, where + " in the parts chosen");
        QVERIFY2(fault.isEmpty(), fault);
    }
    QVERIFY(flagged > 0);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_MotionTimeline)
#include "tst_motiontimeline.moc"
