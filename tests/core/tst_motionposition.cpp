#include "core/MotionPosition.h"
#include "core/MotionTimeline.h"
#include "core/Session.h"
#include "support/FakeFrontend.h"

#include <QTest>

using namespace kavrel;

// Where a stream being played stands, by the bytes that have left the line:
// the column whose commands are leaving, its step in the block, and the time
// of the whole commands that have left.
class tst_MotionPosition : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void text_data();
    void text();
    void positionByBytesLeft_data();
    void positionByBytesLeft();
    void emptyStreamIsIdle();
    void playheadOnAnotherStreamOfTheSameSteps_data();
    void playheadOnAnotherStreamOfTheSameSteps();
};

namespace {

// Six steps of one unit at 9600 baud (a Tick is 1/320 s): step 1 has no dT,
// so the stream starts with the move into step 2 (0.1 s, 32 Ticks); steps 3
// and 4 are one three-point move (0.2 s + 0.1 s), step 5 has no dT and no
// commands, step 6 takes 0.1 s. Every Tick carries one command.
struct Fixture
{
    test::FakeFrontend ui;
    Session s{ui.frontend()};
    std::vector<StreamStep> steps;

    // The stream of columns first..last; `longer` gives that column a
    // longer dT before the stream is built.
    explicit Fixture(int first = 1, int last = 6, int longer = 0) : lastColumn(last)
    {
        s.config.baudRate = 9600;
        StepTable& g = s.grid;
        const char* in[] = {"2", "2", "3", "0", "2", "2"};
        const char* dt[] = {"0", "10", "20", "10", "0", "10"};
        g.setColumnCount(8);
        for (int c = 1; c <= 6; ++c) {
            g.setCell(StepTable::InRow, c, QString::fromLatin1(in[c - 1]));
            g.setCell(StepTable::DtRow, c, QString::fromLatin1(dt[c - 1]));
            for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
                g.setCell(r, c, QString::number(50 + 20 * c + r));
        }
        if (longer)
            g.setCell(StepTable::DtRow, longer, QStringLiteral("13"));
        g.recomputeTotalTimes();
        const int n = last - first + 1;
        if (!generateStream(s, g.rangeText(StepTable::InRow, first, g.lastServoRow(), last), n,
                            nullptr, &steps))
            qFatal("the fixture's stream was not built");
    }
    StreamProgress progress(int first = 1) const
    {
        return StreamProgress(steps, s.grid, first, lastColumn - first + 1, s.motionStream.size(),
                              9600);
    }
    int lastColumn;
};

constexpr double Tick = 30.0 / 9600;

} // namespace

void tst_MotionPosition::text_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("steps");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("text");
    using K = MotionPosition::Kind;
    for (const K kind : {K::Playback, K::Walk}) {
        const char* name = kind == K::Playback ? "playback" : "walk";
        QTest::addRow("%s part way", name)
            << int(kind) << 12 << 40 << 8.44 << 29.14 << u"step 12 of 40, 8.4 of 29.1 s"_qs;
        QTest::addRow("%s at the start", name)
            << int(kind) << 1 << 3 << 0.0 << 0.3 << u"step 1 of 3, 0.0 of 0.3 s"_qs;
        QTest::addRow("%s rounded", name)
            << int(kind) << 2 << 2 << 0.96 << 1.0 << u"step 2 of 2, 1.0 of 1.0 s"_qs;
    }
    QTest::newRow("homing") << int(K::Homing) << 2 << 2 << 0.44 << 1.26
                            << u"homing, move 2 of 2, 0.4 of 1.3 s"_qs;
    QTest::newRow("from home") << int(K::FromHome) << 1 << 1 << 1.0 << 2.0
                               << u"from home to step 1, 1.0 of 2.0 s"_qs;
    QTest::newRow("idle") << int(K::Idle) << 1 << 1 << 1.0 << 2.0 << QString();
}

void tst_MotionPosition::text()
{
    QFETCH(int, kind);
    QFETCH(int, step);
    QFETCH(int, steps);
    QFETCH(double, seconds);
    QFETCH(double, total);
    const MotionPosition p{MotionPosition::Kind(kind), step, 1, step, steps, seconds, total};
    QTEST(p.text(), "text");
}

void tst_MotionPosition::positionByBytesLeft_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<qsizetype>("bytes");
    QTest::addColumn<int>("column");
    QTest::addColumn<qsizetype>("commands");

    // Play all: the block starts at column 1.
    QTest::newRow("nothing left yet") << 1 << qsizetype(0) << 2 << qsizetype(0);
    QTest::newRow("part of the first command") << 1 << qsizetype(2) << 2 << qsizetype(0);
    QTest::newRow("one command") << 1 << qsizetype(3) << 2 << qsizetype(1);
    QTest::newRow("the last command of step 2 leaving")
        << 1 << qsizetype(31 * 3) << 2 << qsizetype(31);
    QTest::newRow("step 2 has left") << 1 << qsizetype(32 * 3) << 3 << qsizetype(32);
    QTest::newRow("before the middle pose is due")
        << 1 << qsizetype((32 + 63) * 3) << 3 << qsizetype(95);
    QTest::newRow("the middle pose is due")
        << 1 << qsizetype((32 + 64) * 3 + 1) << 4 << qsizetype(96);
    // Step 5 has no commands: step 6 follows the three-point move.
    QTest::newRow("after the three-point move") << 1 << qsizetype(128 * 3) << 6 << qsizetype(128);
    QTest::newRow("all has left") << 1 << qsizetype(160 * 3) << 6 << qsizetype(160);
    QTest::newRow("more than the stream") << 1 << qsizetype(1000) << 6 << qsizetype(160);
    QTest::newRow("a negative count") << 1 << qsizetype(-5) << 2 << qsizetype(0);

    // Play Selection from column 2: the start pose (column 2 has a dT), the
    // three-point move, step 5, step 6.
    QTest::newRow("selection: the start pose") << 2 << qsizetype(0) << 2 << qsizetype(0);
    QTest::newRow("selection: into step 3") << 2 << qsizetype(8 * 3) << 3 << qsizetype(8);
    QTest::newRow("selection: the middle pose")
        << 2 << qsizetype((8 + 64) * 3) << 4 << qsizetype(72);
    QTest::newRow("selection: the end") << 2 << qsizetype(136 * 3) << 6 << qsizetype(136);
}

void tst_MotionPosition::positionByBytesLeft()
{
    QFETCH(int, first);
    QFETCH(qsizetype, bytes);
    QFETCH(int, column);
    QFETCH(qsizetype, commands);
    const Fixture f(first);
    const qsizetype total = f.s.motionStream.size() / 3;
    QCOMPARE(total, first == 1 ? 160 : 136);
    const MotionPosition p = f.progress(first).at(bytes);
    QCOMPARE(p.kind, MotionPosition::Kind::Playback);
    QCOMPARE(p.column, column);
    QCOMPARE(p.firstColumn, first);
    QCOMPARE(p.step, column - first + 1);
    QCOMPARE(p.steps, 6 - first + 1);
    QCOMPARE(p.seconds, double(commands) * Tick);
    // The whole time, as the statistics of the status line count it.
    QCOMPARE(p.totalSeconds, double(f.s.motionStream.size()) * 10 / 9600);
}

void tst_MotionPosition::emptyStreamIsIdle()
{
    const Fixture f;
    QVERIFY(!StreamProgress().at(0).active());
    QVERIFY(!StreamProgress(f.steps, f.s.grid, 1, 6, 0, 9600).at(30).active());
    QVERIFY(!StreamProgress({}, f.s.grid, 1, 6, 300, 9600).at(30).active());
}

void tst_MotionPosition::playheadOnAnotherStreamOfTheSameSteps_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // Whether the plot is of the whole sequence (following the selection
    // played) or of the selection (following Play all).
    QTest::addColumn<bool>("wholePlot");
    QTest::addColumn<int>("longer"); // a column whose dT changed since the plot
    QTest::newRow("Play all on its own plot") << 1 << 6 << true << 0;
    QTest::newRow("a selection with a start pose and a three-point move") << 2 << 6 << true << 0;
    QTest::newRow("a selection ending with the three-point move") << 2 << 4 << true << 0;
    QTest::newRow("a selection from a step without commands") << 5 << 6 << true << 0;
    QTest::newRow("Play all on the plot of steps 2 to 6") << 2 << 6 << false << 0;
    QTest::newRow("Play all on the plot of steps 1 to 4") << 1 << 4 << false << 0;
    QTest::newRow("a step changed since the plot was built") << 2 << 6 << true << 6;
}

// Where a playback stands, found in the plot of another stream that holds
// the same steps: wherever the plot has the step under way, the playhead
// follows the commands of that step as they leave the line, one by one.
void tst_MotionPosition::playheadOnAnotherStreamOfTheSameSteps()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(bool, wholePlot);
    QFETCH(int, longer);
    const Fixture whole(1, 6, wholePlot ? 0 : longer);
    const Fixture part(first, last, wholePlot ? longer : 0);
    const Fixture& played = wholePlot ? part : whole;
    const int playedFirst = wholePlot ? first : 1;
    const auto plot = wholePlot ? MotionTimeline::fromTable(whole.s.grid, 1, 6, 1, 9600)
                                : MotionTimeline::fromTable(part.s.grid, first, last, 1, 9600);
    const QByteArray plotted = (wholePlot ? whole : part).s.motionStream;
    QVERIFY(plot);
    QCOMPARE(plot->totalTicks(), plotted.size() / 3);
    const StreamProgress progress = played.progress(playedFirst);
    const qsizetype total = played.s.motionStream.size() / 3;
    int shown = 0;
    for (qsizetype k = 0; k <= total; ++k) {
        const MotionPosition p = progress.at(3 * k);
        const MotionPosition::Move& m = p.move;
        const QString where = QStringLiteral("%1 commands left, step into %2..%3%4")
                                  .arg(k)
                                  .arg(m.firstColumn)
                                  .arg(m.lastColumn)
                                  .arg(m.startPose ? QStringLiteral(" (start pose)") : QString());
        // A start pose stands only in a stream of the same block start; a
        // selection's steps in the whole sequence's, Play all's steps in a
        // selection's plot where the selection has them; a changed step in
        // neither.
        bool expected =
            m.startPose ? first == 1 : wholePlot || (m.firstColumn > first && m.lastColumn <= last);
        if (longer && m.lastColumn == longer)
            expected = false;
        const double t = plot->playheadAt(p);
        QVERIFY2((t >= 0) == expected, qPrintable(where));
        if (t < 0)
            continue;
        ++shown;
        const auto tick = static_cast<std::int64_t>(std::llround(t / Tick));
        QCOMPARE(t, double(tick) * Tick);
        // The command that left last is the one the plot has just before
        // the playhead.
        if (m.done > 0)
            QVERIFY2(plotted.mid(3 * (tick - 1), 3) == played.s.motionStream.mid(3 * (k - 1), 3),
                     qPrintable(where));
    }
    QVERIFY(shown > 0);
    // Idle and live moves have no place in a plot.
    QCOMPARE(plot->playheadAt(MotionPosition{}), -1.0);
    MotionPosition walk = progress.at(30);
    walk.kind = MotionPosition::Kind::Walk;
    QCOMPARE(plot->playheadAt(walk), -1.0);
}

QTEST_GUILESS_MAIN(tst_MotionPosition)
#include "tst_motionposition.moc"
