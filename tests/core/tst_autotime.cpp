#include "core/Autotime.h"
#include "core/DataFile.h"
#include "core/PrepareSelection.h"
#include "core/Session.h"
#include "core/StreamGenerator.h"
#include "core/TableObserver.h"
#include "core/WorkTable.h"
#include "support/FakeFrontend.h"
#include "support/StateSpy.h"
#include "support/StepBlock.h"

#include <QDirIterator>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <random>

using namespace kavrel;

namespace {

// A session with one step per entry of `codes`; servo 0 takes `servo0`, every
// other servo stays at 127; dT cells from `dts`.
struct Fixture
{
    test::FakeFrontend fake;
    Session s{fake.frontend()};
    test::StateSpy spy{s.state};

    Fixture(const QStringList& codes, const QStringList& dts, const QList<int>& servo0,
            OperationMode mode = OperationMode::Advanced)
    {
        s.config.operationMode = mode;
        s.config.baudRate = 2400;
        test::setSteps(s.grid, codes);
        for (int i = 1; i <= codes.size(); ++i) {
            s.grid.setCell(StepTable::DtRow, i, dts.value(i - 1));
            s.grid.setCell(StepTable::FirstServoRow, i, QString::number(servo0.value(i - 1)));
        }
    }
    void velocity(int row, int level, int v)
    {
        s.config.velocity[std::size_t(level)][std::size_t(row)] = std::int16_t(v);
    }
    QString dtRow() const
    {
        QStringList out;
        for (int i = 1; i <= s.grid.stepCount(); ++i)
            out << s.grid.cell(StepTable::DtRow, i);
        return out.join(u',');
    }
};

QStringList list(const char* csv)
{
    return QString::fromLatin1(csv).split(u',');
}

QList<int> ints(std::initializer_list<int> v)
{
    return QList<int>(v);
}

// The timing of a three-point move written out literally from its rules, a
// second model for the search the autotime does: every candidate split l,
// every moving servo timed in full, the values in single precision. A
// candidate at which a servo's path has no quartic term is left out.
struct ThreePointServo
{
    int S, K, L, v;
};

QPair<int, int> literalThreePoint(const QList<ThreePointServo>& servos)
{
    float best = 3e38f;
    int mid = 0;
    for (float l = 0.01f; l <= 1; l = l + 0.01f) {
        float T = 0;
        bool leftOut = false;
        for (const ThreePointServo& m : servos) {
            const double S = m.S, K = m.K, L = m.L;
            const float A = float(
                (K - S + (2 * std::pow(double(l), 3) - 3 * std::pow(double(l), 2)) * (L - S)) /
                (std::pow(double(l), 4) - 2 * std::pow(double(l), 3) + std::pow(double(l), 2)));
            if (A == 0) {
                leftOut = true;
                break;
            }
            const float C = float(-2 * (L - S + A));
            const float G = float(-1.5 * C - 2 * A);
            const float q = float(std::sqrt(double(C) * C / (4 * std::pow(double(A), 2)) -
                                            2 * double(G) / (3 * double(A))));
            float taus[] = {float(-0.5 * (C / (2 * double(A)) + q)),
                            float(-0.5 * (C / (2 * double(A)) - q))};
            for (float tau : taus) {
                if (!(tau >= 0 && tau <= 1))
                    tau = 0;
                const float sp =
                    float(std::fabs(2 * double(G) * tau + 3 * double(C) * std::pow(double(tau), 2) +
                                    4 * double(A) * std::pow(double(tau), 3)) *
                          m.v / 17000);
                T = std::max(T, sp);
            }
        }
        if (leftOut)
            continue;
        if (T < best) {
            if (T > 327)
                T = 327;
            mid = int(std::nearbyint(double(l) * T * 100 + 0.5));
            best = T;
        }
    }
    const int end = int(std::nearbyint(double(best) * 100 + double(servos.size()) + 0.5 - mid));
    return {mid, std::max(end, 1)};
}

bool timeAll(Session& s, BlockCells* cells)
{
    return autotimeAll(s, cells);
}
bool timeSelection(Session& s, BlockCells* cells)
{
    return autotimeSelection(s, cells);
}

// Autotime all Seq. and Autotime Selection as Autotime () run column after
// column through the table, each result written as it is found: the commands
// must leave a session exactly as these do.
bool stepByStepAll(Session& s)
{
    StepTable& g = s.grid;
    TableUpdate batch(g);
    const int row = g.cursorRow();
    const int col = g.cursorCol();
    g.setCursorCol(1);
    QString error;
    bool ok = true;
    while (ok && g.cursorCol() < g.stepCount())
        ok = autotime(s, &error);
    g.recomputeTotalTimes();
    g.setCursor(row, col);
    g.setSelection(row, row, col, col);
    if (!ok) {
        s.status(QStringLiteral("Error. Time not set: ") + error);
        return false;
    }
    s.status(QStringLiteral("Time for moving all steps set.  "));
    return true;
}

bool stepByStepSelection(Session& s)
{
    StepTable& g = s.grid;
    TableUpdate batch(g);
    const int row = g.cursorRow();
    if (!prepareSelection(s))
        return false;
    const int b = g.selection().startCol;
    const int c = g.selection().endCol;
    g.setCursorCol(b);
    QString error;
    bool ok = true;
    do
        ok = autotime(s, &error);
    while (ok && g.cursorCol() < c);
    g.recomputeTotalTimes();
    g.setCursorRow(row);
    g.setCursorCol(s.currentColumn);
    g.setSelection(StepTable::InRow, 3 + 8 * s.config.sscCount, b, c);
    if (!ok) {
        s.status(QStringLiteral("Error. Time not set: ") + error);
        return false;
    }
    s.status(QStringLiteral("Time for moving from %1 to %2 set.").arg(b).arg(c));
    s.state.requestFocus(FocusTarget::StepTable);
    return true;
}

// What a view is told of the table's changes.
struct Notes : TableObserver
{
    QStringList seen;
    void cellsChanged(int r1, int c1, int r2, int c2) override
    {
        seen << QStringLiteral("cells %1 %2 %3 %4").arg(r1).arg(c1).arg(r2).arg(c2);
    }
    void columnCountChanged(int o, int n) override
    {
        seen << QStringLiteral("columns %1 %2").arg(o).arg(n);
    }
    void rowCountChanged(int o, int n) override
    {
        seen << QStringLiteral("rows %1 %2").arg(o).arg(n);
    }
    void cursorChanged() override { seen << QStringLiteral("cursor"); }
};

// Everything of a session the autotime may change or report.
QStringList sessionState(const test::FakeFrontend& fake, const Session& s, bool result,
                         const Notes& notes)
{
    const StepTable& g = s.grid;
    QStringList out;
    for (int r = 0; r < g.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < g.columnCount(); ++c)
            row << g.cell(r, c);
        out << row.join(u'|');
    }
    const auto sel = g.selection();
    out << QStringLiteral("cursor %1 %2 selection %3 %4 %5 %6 current %7 result %8")
               .arg(g.cursorRow())
               .arg(g.cursorCol())
               .arg(sel.startRow)
               .arg(sel.endRow)
               .arg(sel.startCol)
               .arg(sel.endCol)
               .arg(s.currentColumn)
               .arg(result);
    out << QStringLiteral("dT box ") + fake.dt;
    out << fake.statusHistory;
    out << notes.seen;
    return out;
}

// A table of every kind of cell the autotime meets: the In codes it times
// and those it skips or cannot read, servo cells with decimals and the
// occasional one that is not a number, dT and tT cells of any kind, with
// velocities, level, baud rate, operation mode, cursor and selection drawn
// at random. A long table (thousands of steps, timed in parts at once) gets
// at most one cell that is not a number, anywhere.
void randomSession(Session& s, std::mt19937& rng, bool long_ = false)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto oneOf = [&](const QStringList& l) { return l[pick(0, int(l.size()) - 1)]; };
    const int units = pick(1, 3);
    const int steps = long_ ? pick(2000, 6000) : pick(1, 24);
    s.config.sscCount = std::int16_t(units);
    s.config.baudRate = pick(0, 1) ? 2400 : 9600;
    s.config.operationMode = pick(0, 2) ? OperationMode::Advanced : OperationMode::Easy;
    s.speedLevel = pick(0, 6);
    for (int level = 0; level <= RobotConfig::Levels; ++level)
        for (int r = 0; r < 4 + 8 * units; ++r)
            s.config.velocity[std::size_t(level)][std::size_t(r)] = std::int16_t(pick(0, 700));
    StepTable& g = s.grid;
    // Now and then the table has fewer or more rows than the units need.
    const int extra = pick(0, 9) == 0 ? pick(-5, 3) : 0;
    g.setRowCount(4 + 8 * units + extra);
    g.setColumnCount(steps + 2);
    const bool bad = !long_ && pick(0, 3) == 0;
    const QStringList codes = list("2,2,1,3,3,0,2.5,3.4,7,,-1,x");
    const QStringList dts = list("0,0,,13,250,x,2.5,007,1");
    for (int c = 1; c <= steps; ++c) {
        g.setCell(StepTable::HeaderRow, c, StepTable::headerText(c, QString()));
        QString code = oneOf(codes);
        if (!bad && (code == u"x" || code == u"-1"))
            code = QStringLiteral("2");
        g.setCell(StepTable::InRow, c, code);
        QString dt = oneOf(dts);
        if (!bad && dt == u"x")
            dt = QString();
        g.setCell(StepTable::DtRow, c, dt);
        g.setCell(StepTable::TtRow, c,
                  bad && pick(0, 30) == 0 ? QStringLiteral("pose") : QString::number(pick(0, 99)));
        for (int r = StepTable::FirstServoRow; r < g.rowCount(); ++r) {
            QString v;
            const int kind = pick(0, 99);
            if (kind < 40 && c > 1)
                v = g.cell(r, c - 1);
            else if (kind < 90)
                v = QString::number(pick(0, 255));
            else if (kind < 96)
                v = QStringLiteral("%1.%2").arg(pick(0, 254)).arg(pick(0, 99));
            else if (kind < 98)
                v = QString();
            else
                v = bad ? QStringLiteral("x") : QStringLiteral("12");
            g.setCell(r, c, v);
        }
    }
    g.setCursor(pick(0, g.rowCount() - 1), pick(0, g.columnCount() - 1));
    g.setSelection(pick(0, g.rowCount() - 1), pick(0, g.rowCount() - 1), pick(0, steps + 1),
                   pick(0, steps + 1));
    s.currentColumn = pick(1, steps);
    if (long_ && pick(0, 1))
        g.setCell(pick(StepTable::InRow, g.rowCount() - 1), pick(1, steps), QStringLiteral("x"));
}

// The stream of table columns first..first + n - 1 (rows 1..lastRow) opened
// from `cells` in `a` against the whole build of the same columns' text in
// `b`: the same refusal, or the same length, steps and bytes.
void compareStream(const Session& a, const BlockCells& cells, const Session& b, int lastRow)
{
    const int first = cells.firstColumn();
    const int n = cells.columns();
    const int units = a.config.sscCount;
    const int baud = a.config.baudRate;
    StreamPieces pieces;
    QString error;
    const bool opened = pieces.open(a.grid, cells, lastRow, baud, &error);
    WorkTable table;
    QString wholeError;
    std::vector<StreamStep> steps;
    std::optional<QByteArray> whole;
    if (readWorkTable(b.grid.rangeText(1, first, lastRow, first + n - 1), n, units, table,
                      &wholeError))
        whole = buildMotionStream(table, n, units, baud, &steps, &wholeError);
    QCOMPARE(opened, whole.has_value());
    if (!whole) {
        QCOMPARE(error, wholeError);
        return;
    }
    QCOMPARE(pieces.length(), whole->size());
    QCOMPARE(pieces.steps().size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const StreamStep& p = pieces.steps()[i];
        const StreamStep& w = steps[i];
        QVERIFY(p.firstColumn == w.firstColumn && p.lastColumn == w.lastColumn &&
                p.firstCommand == w.firstCommand && p.commands == w.commands);
    }
    for (int c = 1; c <= n; ++c)
        QCOMPARE(pieces.durations()[std::size_t(c - 1)], table.at(c, 2));
    QByteArray read;
    while (!pieces.atEnd())
        read += pieces.next(1023);
    QVERIFY(read == *whole);
}

// Runs `batch` and `reference` on two copies of a session and compares all
// they leave; then `batch` again on a third copy, gathering the cells of the
// columns it times as Play does, which must leave the same, and whose stream
// opened from those cells must be that of the table's text as `reference`
// left it. Play all opens every step, Play Selection the selection the
// autotime leaves. Returns whether the cells could open the stream.
template <typename Setup, typename Batch, typename Reference>
bool compareWithStepByStep(Setup setup, Batch batch, Reference reference)
{
    const bool all = batch == timeAll;
    test::FakeFrontend fa, fb, fc;
    Session a(fa.frontend()), b(fb.frontend()), c(fc.frontend());
    setup(a);
    setup(b);
    setup(c);
    Notes na, nb, nc;
    a.grid.setObserver(&na);
    b.grid.setObserver(&nb);
    c.grid.setObserver(&nc);
    const bool ra = batch(a, nullptr);
    const bool rb = reference(b);
    BlockCells cells;
    const bool rc = batch(c, &cells);
    a.grid.setObserver(nullptr);
    b.grid.setObserver(nullptr);
    c.grid.setObserver(nullptr);
    const QStringList expected = sessionState(fb, b, rb, nb);
    [&] { QCOMPARE(sessionState(fa, a, ra, na), expected); }();
    if (QTest::currentTestFailed())
        return false;
    [&] { QCOMPARE(sessionState(fc, c, rc, nc), expected); }();
    if (QTest::currentTestFailed() || !rc || !cells.usable())
        return false;
    const StepTable& g = c.grid;
    const int first = all ? 1 : g.selection().startCol;
    const int last = all ? g.stepCount() : g.selection().endCol;
    [&] {
        QCOMPARE(cells.firstColumn(), first);
        QCOMPARE(cells.columns(), last - first + 1);
    }();
    if (QTest::currentTestFailed())
        return false;
    compareStream(c, cells, b, all ? g.lastServoRow() : g.selection().endRow);
    return !QTest::currentTestFailed();
}
} // namespace

class tst_Autotime : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void allSteps_data();
    void allSteps();
    void startPoseTime_data();
    void startPoseTime();
    void levelsAndServos();
    void restoresCursorAndShowsBox();
    void selection();
    void selectionRefused();
    void unreadableCell();
    void threePointMatchesLiteralModel();
    void matchesStepByStepOnRandomTables();
    void matchesStepByStepOnSequenceFiles();
    void matchesStepByStepOnLongTables();
};

void tst_Autotime::allSteps_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QList<int>>("servo0");
    QTest::addColumn<int>("velocity");
    QTest::addColumn<QString>("expected");

    // Velocity 20 at the chosen level, step 1 kept at "0" (Advanced).
    QTest::newRow("code 2") << list("2,2") << ints({100, 170}) << 20 << QStringLiteral("0,13");
    QTest::newRow("code 1") << list("2,1") << ints({100, 170}) << 20 << QStringLiteral("0,10");
    QTest::newRow("code 3 splits at the middle")
        << list("2,3,0") << ints({100, 120, 100}) << 20 << QStringLiteral("0,4,5");
    QTest::newRow("code 3 pause") << list("2,3,0") << ints({100, 100, 100}) << 20
                                  << QStringLiteral("0,0,1");
    QTest::newRow("pauses of codes 1 and 2")
        << list("2,1,2") << ints({100, 100, 100}) << 20 << QStringLiteral("0,0,0");
    QTest::newRow("code 0 skips two columns")
        << list("2,0,2") << ints({100, 170, 100}) << 20 << QStringLiteral("0,77,77");
    QTest::newRow("unknown code skips one column")
        << list("2,7,2") << ints({100, 170, 100}) << 20 << QStringLiteral("0,77,13");
    QTest::newRow("code 3 without end column timed as code 2")
        << list("2,3") << ints({100, 170}) << 20 << QStringLiteral("0,13");
    QTest::newRow("code 3 capped at 327 s")
        << list("2,3,0") << ints({0, 255, 0}) << 32767 << QStringLiteral("0,327,32374");
    QTest::newRow("mixed steps") << list("2,1,2,3,0,2") << ints({100, 170, 100, 120, 100, 100})
                                 << 20 << QStringLiteral("0,10,13,4,5,0");
}

void tst_Autotime::allSteps()
{
    QFETCH(QStringList, codes);
    QFETCH(QList<int>, servo0);
    QFETCH(int, velocity);
    QFETCH(QString, expected);
    QStringList dts(codes.size(), QStringLiteral("77"));
    dts[0] = QStringLiteral("0");
    Fixture f(codes, dts, servo0);
    f.velocity(StepTable::FirstServoRow, 3, velocity);
    QVERIFY(autotimeAll(f.s));
    QCOMPARE(f.dtRow(), expected);
    QCOMPARE(f.fake.statusText, QStringLiteral("Time for moving all steps set.  "));
}

void tst_Autotime::startPoseTime_data()
{
    QTest::addColumn<bool>("easy");
    QTest::addColumn<QString>("dt1");
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("expected");
    QTest::newRow("advanced keeps 0") << false << "0" << 1 << 2400 << "0";
    QTest::newRow("advanced replaces empty") << false << "" << 1 << 2400 << "10";
    QTest::newRow("advanced replaces other") << false << "55" << 1 << 9600 << "3";
    QTest::newRow("easy replaces 0") << true << "0" << 1 << 2400 << "10";
    QTest::newRow("two units at 2400") << true << "0" << 2 << 2400 << "20";
    QTest::newRow("two units at 9600") << true << "0" << 2 << 9600 << "6";
}

void tst_Autotime::startPoseTime()
{
    QFETCH(bool, easy);
    QFETCH(QString, dt1);
    QFETCH(int, units);
    QFETCH(int, baud);
    QFETCH(QString, expected);
    Fixture f(list("2,2"), {dt1, QStringLiteral("5")}, ints({100, 100}),
              easy ? OperationMode::Easy : OperationMode::Advanced);
    f.s.config.sscCount = std::int16_t(units);
    f.s.grid.setRowCount(4 + 8 * units);
    f.s.config.baudRate = baud;
    QVERIFY(autotimeAll(f.s));
    QCOMPARE(f.s.grid.cell(StepTable::DtRow, 1), expected);
}

void tst_Autotime::levelsAndServos()
{
    // Default velocities 100, 80, 60, 40, 20: level 1 longest, level 5 shortest.
    const QList<QPair<int, QString>> levels{
        {1, QStringLiteral("62")}, {3, QStringLiteral("38")}, {5, QStringLiteral("13")}};
    for (const auto& [level, dt] : levels) {
        Fixture f(list("2,2"), list("0,0"), ints({100, 170}));
        f.s.speedLevel = level;
        QVERIFY(autotimeAll(f.s));
        QCOMPARE(f.s.grid.cell(StepTable::DtRow, 2), dt);
    }
    // The longest servo sets the step; code 1 adds one per moving servo. A
    // servo of a 180-degree unit has its velocity stored doubled.
    Fixture f(list("2,1"), list("0,0"), ints({100, 170}));
    f.s.grid.setCell(StepTable::FirstServoRow + 1, 2, QStringLiteral("137"));
    f.velocity(4, 3, 20);
    f.velocity(5, 3, 40);
    QVERIFY(autotimeAll(f.s));
    // servo 0: 70 / 170 x 20 = 8.24; servo 1: 10 / 170 x 40 = 2.35.
    QCOMPARE(f.s.grid.cell(StepTable::DtRow, 2), QStringLiteral("11"));
    f.velocity(5, 3, 400);
    QVERIFY(autotimeAll(f.s));
    // servo 1 now 23.53: 23.53 + 0.5 + 2.
    QCOMPARE(f.s.grid.cell(StepTable::DtRow, 2), QStringLiteral("26"));
}

void tst_Autotime::restoresCursorAndShowsBox()
{
    Fixture f(list("2,2,2,3,0"), list("0,0,0,0,0"), ints({100, 170, 100, 120, 100}));
    f.velocity(4, 3, 20);
    f.s.grid.setCursor(StepTable::FirstServoRow + 2, 2);
    f.s.grid.setSelection(StepTable::FirstServoRow, StepTable::FirstServoRow + 4, 1, 3);
    QVERIFY(autotimeAll(f.s));
    QCOMPARE(f.dtRow(), QStringLiteral("0,13,13,4,5"));
    QCOMPARE(f.s.grid.cursorRow(), StepTable::FirstServoRow + 2);
    QCOMPARE(f.s.grid.cursorCol(), 2);
    const auto sel = f.s.grid.selection();
    QCOMPARE(sel.startRow, StepTable::FirstServoRow + 2);
    QCOMPARE(sel.endRow, StepTable::FirstServoRow + 2);
    QCOMPARE(sel.startCol, 2);
    QCOMPARE(sel.endCol, 2);
    // The dT box shows the last result copied into it: the middle of code 3.
    QCOMPARE(f.fake.dt, QStringLiteral("4"));
    // tT follows the new dTs.
    QCOMPARE(f.s.grid.cell(StepTable::TtRow, 5), QStringLiteral("0.35"));
}

void tst_Autotime::selection()
{
    Fixture f(list("2,2,2,2"), list("0,77,77,77"), ints({100, 170, 100, 170}));
    f.velocity(4, 3, 20);
    f.s.currentColumn = 2;
    f.s.grid.setCursor(StepTable::FirstServoRow + 3, 2);
    f.s.grid.setSelection(StepTable::FirstServoRow + 3, StepTable::FirstServoRow + 3, 2, 2);
    QVERIFY(autotimeSelection(f.s));
    // A single column times the step into the next column only.
    QCOMPARE(f.dtRow(), QStringLiteral("0,77,13,77"));
    QCOMPARE(f.fake.statusText, QStringLiteral("Time for moving from 2 to 3 set."));
    QCOMPARE(f.s.grid.cursorRow(), StepTable::FirstServoRow + 3);
    QCOMPARE(f.s.grid.cursorCol(), 2);
    QCOMPARE(f.s.grid.selection().startCol, 2);
    QCOMPARE(f.s.grid.selection().endCol, 3);
    QCOMPARE(f.s.grid.selection().startRow, StepTable::InRow);
    QCOMPARE(f.s.grid.selection().endRow, f.s.grid.lastServoRow());
    QCOMPARE(f.spy.focus, f.spy.table());

    // From step 1 the start pose time is set as well.
    f.s.grid.setSelection(StepTable::InRow, f.s.grid.lastServoRow(), 1, 4);
    f.s.grid.setCell(StepTable::DtRow, 1, QString());
    f.s.grid.setCursor(StepTable::FirstServoRow + 3, 1);
    QVERIFY(autotimeSelection(f.s));
    QCOMPARE(f.dtRow(), QStringLiteral("10,13,13,13"));
    QCOMPARE(f.fake.statusText, QStringLiteral("Time for moving from 1 to 4 set."));
}

void tst_Autotime::selectionRefused()
{
    Fixture f(list("2,2,2"), list("0,77,77"), ints({100, 170, 100}));
    f.s.grid.setCursor(StepTable::FirstServoRow + 1, 3);
    f.s.grid.setSelection(StepTable::FirstServoRow + 1, StepTable::FirstServoRow + 1, 3, 3);
    QVERIFY(!autotimeSelection(f.s));
    QCOMPARE(f.fake.statusText, QStringLiteral("Wrong selection! You're in the end of sequence."));
    QCOMPARE(f.dtRow(), QStringLiteral("0,77,77"));
}

void tst_Autotime::unreadableCell()
{
    Fixture f(list("2,2,2"), list("0,77,77"), ints({100, 170, 100}));
    f.s.grid.setCell(StepTable::FirstServoRow + 2, 3, QStringLiteral("x"));
    QVERIFY(!autotimeAll(f.s));
    QVERIFY(f.fake.statusText.startsWith(QStringLiteral("Error. Time not set: ")));
    // What was timed before the bad cell stays; nothing else is lost.
    QCOMPARE(f.dtRow(), QStringLiteral("0,38,77"));
    QCOMPARE(f.s.grid.cell(StepTable::FirstServoRow + 2, 3), QStringLiteral("x"));

    // An In code that is not a number stops the timing in the same way.
    Fixture g(list("2,2,2"), list("0,77,77"), ints({100, 170, 100}));
    g.s.grid.setCell(StepTable::InRow, 3, QStringLiteral("2x"));
    QVERIFY(!autotimeAll(g.s));
    QVERIFY2(g.fake.statusText.startsWith(QStringLiteral("Error. Time not set: Row 1 of step 3")),
             qPrintable(g.fake.statusText));
    QCOMPARE(g.dtRow(), QStringLiteral("0,38,77"));
}

void tst_Autotime::threePointMatchesLiteralModel()
{
    // Many servos of two units with their own velocities, some still, some
    // returning to their start, some held still into or out of the middle.
    std::mt19937 rng(7321);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 300; ++round) {
        Fixture f(list("2,3,0"), list("0,0,0"), ints({}));
        f.s.config.sscCount = 2;
        f.s.grid.setRowCount(4 + 16);
        f.s.speedLevel = pick(1, 5);
        QList<ThreePointServo> moving;
        for (int r = 4; r < 20; ++r) {
            const int S = pick(0, 255);
            int K = S, L = S;
            switch (pick(0, 4)) {
            case 0:
                break;
            case 1:
                K = pick(0, 255);
                L = S;
                break;
            case 2:
                L = pick(0, 255);
                break;
            case 3:
                K = pick(0, 255);
                L = K;
                break;
            default:
                K = pick(0, 255);
                L = pick(0, 255);
            }
            const int v = pick(1, 3) == 1 ? pick(1, 20) : pick(20, 600);
            f.velocity(r, f.s.speedLevel, v);
            f.s.grid.setCell(r, 1, QString::number(S));
            f.s.grid.setCell(r, 2, QString::number(K));
            f.s.grid.setCell(r, 3, QString::number(L));
            if (S != K || S != L)
                moving << ThreePointServo{S, K, L, v};
        }
        QVERIFY(autotimeAll(f.s));
        const auto [mid, end] = literalThreePoint(moving);
        QCOMPARE(f.dtRow(), QStringLiteral("0,%1,%2").arg(mid).arg(end));
    }
}

void tst_Autotime::matchesStepByStepOnRandomTables()
{
    int opened[2] = {0, 0};
    for (int round = 0; round < 1500; ++round) {
        const auto setup = [round](Session& s) {
            std::mt19937 rng(std::uint32_t(round) * 7919u + 17u);
            randomSession(s, rng);
        };
        opened[0] += compareWithStepByStep(setup, timeAll, stepByStepAll);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("Autotime all Seq., round %1").arg(round)));
        opened[1] += compareWithStepByStep(setup, timeSelection, stepByStepSelection);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("Autotime Selection, round %1").arg(round)));
    }
    // Most tables are wholly readable: their streams opened from the cells.
    QVERIFY(opened[0] > 500 && opened[1] > 500);
}

void tst_Autotime::matchesStepByStepOnSequenceFiles()
{
    QDirIterator it(QStringLiteral(KAVREL_TEST_DATA), {QStringLiteral("*.KVR")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        for (const bool easy : {false, true})
            for (int level = 1; level <= RobotConfig::Levels; level += 2) {
                const auto setup = [&](Session& s) {
                    QString error;
                    QVERIFY2(datafile::loadSequence(s, path, error), qPrintable(error));
                    s.config.operationMode = easy ? OperationMode::Easy : OperationMode::Advanced;
                    s.speedLevel = level;
                    s.grid.setCursor(StepTable::FirstServoRow, s.grid.stepCount());
                };
                compareWithStepByStep(setup, timeAll, stepByStepAll);
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(path));
            }
    }
    QVERIFY(files > 0);
}

void tst_Autotime::matchesStepByStepOnLongTables()
{
    int opened = 0;
    for (int round = 0; round < 12; ++round) {
        const auto setup = [round](Session& s) {
            std::mt19937 rng(std::uint32_t(round) + 4242u);
            randomSession(s, rng, true);
            // Mostly the whole table, as Play in Easy operation times it.
            if (round % 3)
                s.grid.setSelection(StepTable::InRow, s.grid.lastServoRow(), 1, s.grid.stepCount());
        };
        opened += compareWithStepByStep(setup, timeAll, stepByStepAll);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("Autotime all Seq., round %1").arg(round)));
        opened += compareWithStepByStep(setup, timeSelection, stepByStepSelection);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("Autotime Selection, round %1").arg(round)));
    }
    QVERIFY(opened > 4);
}

QTEST_GUILESS_MAIN(tst_Autotime)
#include "tst_autotime.moc"
