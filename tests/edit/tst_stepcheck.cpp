/*
 * Runs checkSteps over small hand-made tables and over long generated ones, and checks the cells,
 * the return value, the message boxes and the cursor it leaves behind. The small cases spell out
 * their results as literals. The long cases take theirs from plainCheck, a column-by-column model
 * run on a second session that fillOdd fills alike from the same seed. FakeFrontend keeps the
 * messages, so a test can tell the warning after a success from the error box after a stop. A
 * changed rule therefore has to be changed in the literals and in plainCheck as well as in
 * checkSteps.
 */
#include "core/Numbers.h"
#include "core/Session.h"
#include "core/TableObserver.h"
#include "edit/StepCheck.h"
#include "support/FakeFrontend.h"

#include <QRandomGenerator>
#include <QTest>
#include <array>

using namespace kavrel;
using namespace kavrel::test;

// Qt Test finds the test functions through the private slots, and runs a slot ending in _data
// first to supply the rows for the slot of the same name. A new test that is not declared under
// private slots would compile but not run.
class tst_StepCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oneCell_data();
    void oneCell();
    void stopsAtBadCell();
    void warnsOnceAndRestoresCursor();
    void windowShowsBadCellWithItsBox();
    void longRangeMatchesTheCheckCellByCell_data();
    void longRangeMatchesTheCheckCellByCell();
};

// A three-step table; servo row 5 has the limits 20..200.
struct Table
{
    // Must stay declared before the session: members are initialised in declaration order, and the
    // session is built from ui.frontend().
    FakeFrontend ui;
    Session s{ui.frontend()};
    Table()
    {
        StepTable& g = s.grid;
        // Steps sit in columns 1 to 3. Column 0 holds no step, and column 4 is the trailing
        // column, so a check of 1..3 has a neighbour on either side that it must leave alone.
        g.setColumnCount(5);
        for (int c = 1; c <= 3; ++c) {
            g.setCell(StepTable::InRow, c, QStringLiteral("2"));
            g.setCell(StepTable::DtRow, c, QStringLiteral("50"));
            for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
                g.setCell(r, c, QStringLiteral("127"));
        }
        // The limits are indexed by table row, not by servo number, so index 5 belongs to the row
        // FirstServoRow + 1.
        s.config.lowerLimit[5] = 20;
        s.config.upperLimit[5] = 200;
    }
};

void tst_StepCheck::oneCell_data()
{
    // Table row of the changed cell: 1 is In, 2 is dT, 3 is tT, and servos start at 4.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("title"); // message box shown, or empty

    const QString warning = QStringLiteral("Warning!");
    const QString wrong = QStringLiteral("Wrong Entry");
    QTest::newRow("empty In is filled with 2") << 1 << QString() << "2" << true << warning;
    QTest::newRow("In rewritten as its value") << 1 << "007"
                                               << "7" << true << QString();
    // In and dT refuse a sign, while a servo cell accepts one: "-5" in row 5 further down counts
    // as a number and is raised to 20.
    QTest::newRow("In with a minus sign is not a number") << 1 << "-1"
                                                          << "-1" << false << wrong;
    QTest::newRow("empty dT becomes 0 without a warning")
        << 2 << QString() << "0" << true << QString();
    QTest::newRow("dT in single precision") << 2 << "12.50"
                                            << "12.5" << true << QString();
    // The value is narrowed to float before it is written back, which drops the digits beyond
    // single precision and leaves "0.1".
    QTest::newRow("dT 0.1 + noise in single precision") << 2 << "0.10000000000000001"
                                                        << "0.1" << true << QString();
    QTest::newRow("dT with letters") << 2 << "5s"
                                     << "5s" << false << wrong;
    QTest::newRow("tT is not looked at") << 3 << "label"
                                         << "label" << true << QString();
    // Two corrections follow each other: the empty cell is filled with "0", then 0 is below the
    // limit 20 and "20" is written. The warning comes from the fill, since limiting alone shows no
    // box, as the "300" row expects.
    QTest::newRow("empty servo becomes 0, then the lower limit")
        << 5 << QString() << "20" << true << warning;
    QTest::newRow("empty servo with lower limit 0") << 4 << QString() << "0" << true << warning;
    QTest::newRow("above the upper limit, silently") << 5 << "300"
                                                     << "200" << true << QString();
    QTest::newRow("negative servo raised to the lower limit") << 5 << "-5"
                                                              << "20" << true << QString();
    // A servo value inside its limits is not written back, so the leading zero survives, whereas
    // In "007" is rewritten as "7".
    QTest::newRow("within the limits keeps its text") << 5 << "0127"
                                                      << "0127" << true << QString();
    QTest::newRow("decimal servo keeps its text") << 5 << "99.5"
                                                  << "99.5" << true << QString();
    QTest::newRow("letters in a servo cell") << 6 << "12a"
                                             << "12a" << false << wrong;
    QTest::newRow("exponent is not a number") << 6 << "1e2"
                                              << "1e2" << false << wrong;
}

void tst_StepCheck::oneCell()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(bool, ok);
    QFETCH(QString, title);
    Table t;
    // The changed cell is in the middle column, with valid steps on both sides, so the outcome
    // depends on this cell alone.
    t.s.grid.setCell(row, 2, text);
    QCOMPARE(checkSteps(t.s, 1, 3), ok);
    QCOMPARE(t.s.grid.cell(row, 2), expected);
    if (title.isEmpty()) {
        QVERIFY(t.ui.messages.isEmpty());
        return;
    }
    // Exactly one box is expected from here on. The ok flag tells which kind it is: the notice
    // that cells were filled, or the error that stopped the check.
    QCOMPARE(t.ui.messages.size(), 1);
    const auto& m = t.ui.messages.first();
    QCOMPARE(m.title, title);
    QCOMPARE(m.buttons, MessageBoxes::Buttons::Ok);
    if (ok) {
        QCOMPARE(m.icon, MessageBoxes::Icon::Stop);
        QCOMPARE(m.text, QStringLiteral("Some cells were left without value.\r"
                                        "Values were inserted, but data may be wrong."));
    } else {
        QCOMPARE(m.icon, MessageBoxes::Icon::None);
        QCOMPARE(m.text, QStringLiteral("Datum error on selected cell!\rPlease correct."));
        // After a stop the cursor is left on the bad cell and the selection shrinks to that single
        // cell, which is what the message text refers to.
        QCOMPARE(t.s.grid.cursorRow(), row);
        QCOMPARE(t.s.grid.cursorCol(), 2);
        const auto sel = t.s.grid.selection();
        QCOMPARE(sel.startRow, row);
        QCOMPARE(sel.endRow, row);
        QCOMPARE(sel.startCol, 2);
        QCOMPARE(sel.endCol, 2);
    }
}

void tst_StepCheck::stopsAtBadCell()
{
    // The check goes column by column and downwards within a column, and it keeps the corrections
    // made before a stop. The bad cell in column 2 therefore separates "250" turned into "200" in
    // column 1 from the cells behind it that keep their text.
    Table t;
    StepTable& g = t.s.grid;
    g.setCell(StepTable::FirstServoRow + 1, 1,
              QStringLiteral("250")); // column 1: corrected before the stop
    g.setCell(StepTable::FirstServoRow, 2, QStringLiteral("x")); // the stop
    g.setCell(StepTable::FirstServoRow + 1, 2,
              QStringLiteral("250"));                      // after it in the same column: untouched
    g.setCell(StepTable::FirstServoRow + 1, 3, QString()); // a later column: untouched, no warning
    QVERIFY(!checkSteps(t.s, 1, 3));
    QCOMPARE(g.cell(StepTable::FirstServoRow + 1, 1), QStringLiteral("200"));
    QCOMPARE(g.cell(StepTable::FirstServoRow + 1, 2), QStringLiteral("250"));
    QCOMPARE(g.cell(StepTable::FirstServoRow + 1, 3), QString());
    // The empty cell in column 3 is not reached, so the error box is the only message.
    QCOMPARE(t.ui.messages.size(), 1);
    QCOMPARE(t.ui.messages.first().title, QStringLiteral("Wrong Entry"));
}

void tst_StepCheck::warnsOnceAndRestoresCursor()
{
    Table t;
    StepTable& g = t.s.grid;
    // Three empty cells in three different columns must still lead to a single warning at the end.
    // The two servo rows used here have the lower limit 0, so their filled "0" stays, unlike in
    // row 5, where it would become "20".
    g.setCell(StepTable::InRow, 1, QString());
    g.setCell(StepTable::FirstServoRow + 3, 2, QString());
    g.setCell(StepTable::FirstServoRow + 4, 3, QString());
    g.setCell(StepTable::FirstServoRow + 4, 4,
              QStringLiteral("junk")); // the trailing column is outside 1..3
    // Placed away from the filled cells, so that a check that moves the cursor and does not put it
    // back is noticed.
    g.setCursor(StepTable::FirstServoRow + 5, 3);
    QVERIFY(checkSteps(t.s, 1, 3));
    QCOMPARE(g.cell(StepTable::InRow, 1), QStringLiteral("2"));
    QCOMPARE(g.cell(StepTable::FirstServoRow + 3, 2), QStringLiteral("0"));
    QCOMPARE(g.cell(StepTable::FirstServoRow + 4, 3), QStringLiteral("0"));
    QCOMPARE(t.ui.messages.size(), 1);
    QCOMPARE(g.cursorRow(), StepTable::FirstServoRow + 5);
    QCOMPARE(g.cursorCol(), 3);
}

namespace {

// The window's view of the table: what it has been told when a box opens.
struct WindowView : TableObserver
{
    // Running counts of notifications. They show that the window was told of a change, not which
    // cell it concerned.
    int cursorNotes = 0;
    int cellNotes = 0;
    void cellsChanged(int, int, int, int) override { ++cellNotes; }
    void columnCountChanged(int, int) override {}
    void rowCountChanged(int, int) override {}
    void cursorChanged() override { ++cursorNotes; }
};

struct ObservingFrontend : FakeFrontend
{
    // Has to be set before the first box opens, because ask reads the counts through it.
    WindowView* view = nullptr;
    // Counts copied at the moment a box opens. The start value -1 means that no box has opened, so
    // the later tests for more than 0 fail in that case too.
    int cursorNotesAtBox = -1;
    int cellNotesAtBox = -1;
    Answer ask(const Message& m) override
    {
        // Copied before the message is passed on, so notifications sent after the box has been
        // answered cannot make the test pass.
        cursorNotesAtBox = view->cursorNotes;
        cellNotesAtBox = view->cellNotes;
        return FakeFrontend::ask(m);
    }
};

} // namespace

void tst_StepCheck::windowShowsBadCellWithItsBox()
{
    // "Datum error on selected cell!" points at a cell the window must already
    // show selected, with the corrections made before it, while the box is up.
    ObservingFrontend ui;
    Session s{ui.frontend()};
    StepTable& g = s.grid;
    g.setColumnCount(4);
    // The dT cells stay empty on purpose or not at no cost: an empty dT becomes "0" and does not
    // stop the check.
    for (int c = 1; c <= 2; ++c) {
        g.setCell(StepTable::InRow, c, QStringLiteral("2"));
        for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
            g.setCell(r, c, QStringLiteral("127"));
    }
    g.setCell(StepTable::FirstServoRow + 1, 1,
              QStringLiteral("300")); // corrected to 255 before the stop
    g.setCell(StepTable::FirstServoRow + 2, 2, QStringLiteral("x"));
    WindowView view;
    ui.view = &view;
    // Attached after the table has been filled, so the counts start at 0 and contain just what
    // checkSteps causes.
    g.setObserver(&view);
    QVERIFY(!checkSteps(s, 1, 2));
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY(ui.cursorNotesAtBox > 0);
    QVERIFY(ui.cellNotesAtBox > 0);
    QCOMPARE(g.cell(StepTable::FirstServoRow + 1, 1), QStringLiteral("255"));
}

namespace {

// The check written out cell by cell as StepCheck.h describes it, every
// column gone through, for the quick way through a long range to be
// compared with: whether it succeeded, whether it filled a cell and which
// cell stopped it.
struct PlainOutcome
{
    // The start values describe a success: row and col stay -1 unless a cell stops the check. On a
    // stop, filled still tells whether an earlier cell was filled, although no warning is shown
    // then.
    bool ok = true;
    bool filled = false;
    int row = -1;
    int col = -1;
};

PlainOutcome plainCheck(StepTable& g, const RobotConfig& config, int strt, int nd)
{
    PlainOutcome out;
    for (int c = strt; c <= nd; ++c) {
        // Filling comes before reading. An empty dT is not handled here, because it reads as 0 and
        // does not count as filled.
        if (g.cell(StepTable::InRow, c).isEmpty()) {
            g.setCell(StepTable::InRow, c, u"2"_qs);
            out.filled = true;
        }
        for (const int r : {StepTable::InRow, StepTable::DtRow}) {
            const auto v = num::readPrefixed(g.cell(r, c));
            if (!v)
                return {false, out.filled, r, c};
            // Written back even when the value is unchanged, which brings the text into its
            // standard form, for example "12.50" to "12.5".
            g.setCell(r, c, num::formatSingle(static_cast<float>(*v)));
        }
        for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r) {
            if (g.cell(r, c).isEmpty()) {
                g.setCell(r, c, u"0"_qs);
                out.filled = true;
            }
            const auto v = num::parseDecimal(g.cell(r, c));
            if (!v)
                return {false, out.filled, r, c};
            const auto row = static_cast<std::size_t>(r);
            // The filled "0" passes through here as well, so with a lower limit of 10 an empty
            // cell ends as "10". A value within the limits, the limits included, keeps its text.
            if (*v < config.lowerLimit[row])
                g.setCell(r, c, QString::number(config.lowerLimit[row]));
            else if (*v > config.upperLimit[row])
                g.setCell(r, c, QString::number(config.upperLimit[row]));
        }
    }
    return out;
}

// A table of two units and `steps` steps, mostly positions of plain digits
// within their limits, with cells of every other kind here and there: on
// and just past the limits, leading zeros, decimals, signs, blanks, long
// numbers, empty cells; In codes and times not in their written
// form. Built alike from the same seed.
void fillOdd(Session& s, int steps, quint32 seed)
{
    QRandomGenerator rng(seed);
    StepTable& g = s.grid;
    // Four rows above the servos plus eight for each of two units give 20 rows. The two extra
    // columns are column 0 and the trailing column.
    g.setRowCount(4 + 8 * 2);
    g.setColumnCount(steps + 2);
    s.config.sscCount = 2;
    static constexpr std::array<std::int16_t, 4> lower{0, 10, 20, -5};
    static constexpr std::array<std::int16_t, 4> upper{255, 200, 180, 99};
    for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r) {
        // The highest lower limit is 20 and the lowest upper limit is 99, so any pairing leaves a
        // valid range.
        s.config.lowerLimit[static_cast<std::size_t>(r)] = lower[rng.bounded(4)];
        s.config.upperLimit[static_cast<std::size_t>(r)] = upper[rng.bounded(4)];
    }
    const QStringList codes = {u"2"_qs, u""_qs, u"007"_qs, u"3"_qs, u"1.0"_qs};
    const QStringList times = {u"50"_qs, u""_qs, u"12.50"_qs, u"050"_qs, u"0.10000000000000001"_qs};
    for (int c = 1; c <= steps; ++c) {
        // One draw in 40 picks from the whole list, which also contains the plain entry, so about
        // one cell in 50 differs from it. The order and number of draws decide the table, and both
        // sessions must go through the same ones.
        g.setCell(StepTable::InRow, c, rng.bounded(40) ? codes[0] : codes[rng.bounded(5)]);
        g.setCell(StepTable::DtRow, c, rng.bounded(40) ? times[0] : times[rng.bounded(5)]);
        for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r) {
            const int lo = s.config.lowerLimit[static_cast<std::size_t>(r)];
            const int hi = s.config.upperLimit[static_cast<std::size_t>(r)];
            const QStringList odd = {QString::number(lo),
                                     QString::number(lo - 1),
                                     QString::number(hi),
                                     QString::number(hi + 1),
                                     u"0127"_qs,
                                     u"99.5"_qs,
                                     u" 12"_qs,
                                     u"123456789"_qs,
                                     u"+12"_qs,
                                     QString(),
                                     u"5"_qs};
            // Of 300 equally likely values the first 11 select an odd entry, about one servo cell
            // in 27. The others get plain digits from the lower limit, or from 0 when that is
            // negative, up to and including the upper limit, since the end given to bounded is
            // exclusive.
            const auto kind = static_cast<qsizetype>(rng.bounded(300));
            g.setCell(r, c,
                      kind < odd.size() ? odd[kind]
                                        : QString::number(rng.bounded(std::max(lo, 0), hi + 1)));
        }
    }
    g.setCursor(StepTable::FirstServoRow + 3, steps / 3);
    g.setSelection(StepTable::InRow, g.lastServoRow(), 1, steps);
}

} // namespace

void tst_StepCheck::longRangeMatchesTheCheckCellByCell_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("badRow"); // -1: none
    QTest::addColumn<int>("badCol");
    QTest::addColumn<QString>("bad");
    // Must equal the step count in the test function, which builds the tables; the columns in the
    // rows below refer to it.
    const int steps = 2000;
    QTest::newRow("nothing wrong") << 1 << steps << -1 << 0 << QString();
    QTest::newRow("part of the steps") << 37 << steps - 5 << -1 << 0 << QString();
    QTest::newRow("letters in a late step") << 1 << steps << 14 << 1711 << u"12a"_qs;
    QTest::newRow("a sign in a dT in the middle") << 1 << steps << 2 << 1000 << u"-3"_qs;
    QTest::newRow("the first step") << 1 << steps << 4 << 1 << u"1e2"_qs;
    QTest::newRow("the last step") << 1 << steps << 1 << steps << u"x"_qs;
    // The bad cell is in column 2000 while the range ends at 1999, so the check must not stop
    // there.
    QTest::newRow("past the range: not looked at") << 1 << steps - 1 << 8 << steps << u"x"_qs;
}

// However the long range is shared out, the table, the result, the cursor
// and the messages are those of going through it cell by cell.
void tst_StepCheck::longRangeMatchesTheCheckCellByCell()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, badRow);
    QFETCH(int, badCol);
    QFETCH(QString, bad);
    const int steps = 2000;
    FakeFrontend quickUi, plainUi;
    Session quick{quickUi.frontend()}, plain{plainUi.frontend()};
    for (Session* s : {&quick, &plain}) {
        // The bad cell is put in after filling, otherwise fillOdd would overwrite it.
        fillOdd(*s, steps, 5);
        if (badRow >= 0)
            s->grid.setCell(badRow, badCol, bad);
    }
    // The expected stop is taken from the model rather than from badRow and badCol, so the
    // comparison holds wherever the first bad cell of the generated table lies.
    const PlainOutcome expected = plainCheck(plain.grid, plain.config, first, last);
    QCOMPARE(checkSteps(quick, first, last), expected.ok);
    const StepTable& g = quick.grid;
    // Covers the whole table, including columns outside the checked range, so a stray write there
    // is found. After a stop it also shows that the columns behind the bad cell were left
    // unchanged, even if the work was divided.
    for (int c = 0; c < g.columnCount(); ++c)
        for (int r = 0; r < g.rowCount(); ++r)
            if (g.cell(r, c) != plain.grid.cell(r, c))
                QFAIL(qPrintable(QStringLiteral("cell %1,%2: %3 instead of %4")
                                     .arg(r)
                                     .arg(c)
                                     .arg(g.cell(r, c), plain.grid.cell(r, c))));
    if (!expected.ok) {
        // Cells filled before the stop do not add a warning, so there is one message whatever
        // expected.filled says.
        QCOMPARE(quickUi.messages.size(), 1);
        QCOMPARE(quickUi.messages.first().title, u"Wrong Entry"_qs);
        QCOMPARE(g.cursorRow(), expected.row);
        QCOMPARE(g.cursorCol(), expected.col);
        QCOMPARE(g.selection().startCol, expected.col);
        QCOMPARE(g.selection().endRow, expected.row);
        return;
    }
    QCOMPARE(quickUi.messages.size(), expected.filled ? 1 : 0);
    if (expected.filled)
        QCOMPARE(quickUi.messages.first().title, u"Warning!"_qs);
    // fillOdd put the cursor here, in column 666 for 2000 steps, and a successful check must leave
    // it there.
    QCOMPARE(g.cursorRow(), StepTable::FirstServoRow + 3);
    QCOMPARE(g.cursorCol(), steps / 3);
}

// Runs with a QCoreApplication, so the test needs no display; the boxes go to the fake frontend.
QTEST_GUILESS_MAIN(tst_StepCheck)
#include "tst_stepcheck.moc"
