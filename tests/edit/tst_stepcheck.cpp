/*
 * Exercises checkSteps, which walks a range of step columns, fills or corrects cell values and
 * stops at the first cell it cannot read as a number. oneCell puts one text into an otherwise good
 * table and compares result, cell and message box. The other tests look at the order of the walk,
 * the single warning, the cursor, and what an observer has been told when the box opens. The fake
 * frontend collects the messages, so they are read back after the call.
 */
#include "core/Session.h"
#include "core/TableObserver.h"
#include "edit/StepCheck.h"
#include "support/FakeFrontend.h"

#include <QTest>

using namespace kavrel;
using namespace kavrel::test;

class tst_StepCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oneCell_data();
    void oneCell();
    void stopsAtBadCell();
    void warnsOnceAndRestoresCursor();
    void windowShowsBadCellWithItsBox();
};

// A three-step table; servo row 5 has the limits 20..200.
struct Table
{
    // Declared before the session because members are built in this order and s is constructed
    // from ui.frontend().
    FakeFrontend ui;
    Session s{ui.frontend()};
    Table()
    {
        StepTable& g = s.grid;
        g.setColumnCount(5);
        for (int c = 1; c <= 3; ++c) {
            g.setCell(StepTable::InRow, c, QStringLiteral("2"));
            g.setCell(StepTable::DtRow, c, QStringLiteral("50"));
            for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
                g.setCell(r, c, QStringLiteral("127"));
        }
        // Limits are indexed by table row, not by servo number. Rows 1 to 3 are In, dT and tT and
        // the servos start at row 4, so index 5 is the second servo row.
        s.config.lowerLimit[5] = 20;
        s.config.upperLimit[5] = 200;
    }
};

void tst_StepCheck::oneCell_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("title"); // message box shown, or empty

    const QString warning = QStringLiteral("Warning!");
    const QString wrong = QStringLiteral("Wrong Entry");
    QTest::newRow("empty In is filled with 2") << 1 << QString() << "2" << true << warning;
    // "007" becomes "7" because the In cell is rewritten from its number, while a servo cell
    // inside its limits keeps its text, as "0127" does further down.
    QTest::newRow("In rewritten as its value") << 1 << "007"
                                               << "7" << true << QString();
    QTest::newRow("In with a minus sign is not a number") << 1 << "-1"
                                                          << "-1" << false << wrong;
    QTest::newRow("empty dT becomes 0 without a warning")
        << 2 << QString() << "0" << true << QString();
    QTest::newRow("dT in single precision") << 2 << "12.50"
                                            << "12.5" << true << QString();
    QTest::newRow("dT 0.1 + noise in single precision") << 2 << "0.10000000000000001"
                                                        << "0.1" << true << QString();
    QTest::newRow("dT with letters") << 2 << "5s"
                                     << "5s" << false << wrong;
    QTest::newRow("tT is not looked at") << 3 << "label"
                                         << "label" << true << QString();
    // Filling comes before the limit check: the empty cell becomes 0, 0 is below 20, and 20 is
    // stored. The one warning is for the filling; being raised to a limit is silent.
    QTest::newRow("empty servo becomes 0, then the lower limit")
        << 5 << QString() << "20" << true << warning;
    QTest::newRow("empty servo with lower limit 0") << 4 << QString() << "0" << true << warning;
    QTest::newRow("above the upper limit, silently") << 5 << "300"
                                                     << "200" << true << QString();
    // A minus sign is accepted in a servo cell, unlike in the In row: -5 is read as a number and
    // then raised to 20.
    QTest::newRow("negative servo raised to the lower limit") << 5 << "-5"
                                                              << "20" << true << QString();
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
    t.s.grid.setCell(row, 2, text);
    QCOMPARE(checkSteps(t.s, 1, 3), ok);
    QCOMPARE(t.s.grid.cell(row, 2), expected);
    if (title.isEmpty()) {
        QVERIFY(t.ui.messages.isEmpty());
        return;
    }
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
        // A rejected cell keeps the cursor and a one-cell selection on it, which is what "selected
        // cell" in the message refers to.
        QCOMPARE(t.s.grid.cursorRow(), row);
        QCOMPARE(t.s.grid.cursorCol(), 2);
        const auto sel = t.s.grid.selection();
        QCOMPARE(sel.startRow, row);
        QCOMPARE(sel.endRow, row);
        QCOMPARE(sel.startCol, 2);
        QCOMPARE(sel.endCol, 2);
    }
}

// The walk goes down one column before it starts the next. Going by rows, the "x" in row 4 would
// stop it before row 5 and the 250 in column 1 would remain; it becomes 200, which proves the
// column order.
void tst_StepCheck::stopsAtBadCell()
{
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
    QCOMPARE(t.ui.messages.size(), 1);
    QCOMPARE(t.ui.messages.first().title, QStringLiteral("Wrong Entry"));
}

void tst_StepCheck::warnsOnceAndRestoresCursor()
{
    Table t;
    StepTable& g = t.s.grid;
    g.setCell(StepTable::InRow, 1, QString());
    g.setCell(StepTable::FirstServoRow + 3, 2, QString());
    g.setCell(StepTable::FirstServoRow + 4, 3, QString());
    g.setCell(StepTable::FirstServoRow + 4, 4,
              QStringLiteral("junk")); // the trailing column is outside 1..3
    // Row 9, column 3 is none of the filled cells, so finding the cursor there afterwards shows
    // that a successful check leaves it where the user had it, unlike a rejected cell.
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
    int cursorNotes = 0;
    int cellNotes = 0;
    void cellsChanged(int, int, int, int) override { ++cellNotes; }
    void columnCountChanged(int, int) override {}
    void rowCountChanged(int, int) override {}
    void cursorChanged() override { ++cursorNotes; }
};

struct ObservingFrontend : FakeFrontend
{
    // Borrowed, and to be set before the check runs, because ask dereferences it.
    WindowView* view = nullptr;
    // -1 means that no box has opened yet, so the comparisons with 0 also fail if ask was not
    // called.
    int cursorNotesAtBox = -1;
    int cellNotesAtBox = -1;
    Answer ask(const Message& m) override
    {
        // The counts are copied before the message is passed on, so they hold what the view knew
        // at the moment the box opens.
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
    // The dT cells are not set here. An empty dT becomes 0 without a message, so the test can
    // still expect exactly one box.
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
    // Attached after the table is filled, so the counters start at zero and see just what
    // checkSteps does.
    g.setObserver(&view);
    QVERIFY(!checkSteps(s, 1, 2));
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY(ui.cursorNotesAtBox > 0);
    QVERIFY(ui.cellNotesAtBox > 0);
    // This session sets no limits of its own, so 300 comes down to 255 and not to the 200 that row
    // 5 has in Table.
    QCOMPARE(g.cell(StepTable::FirstServoRow + 1, 1), QStringLiteral("255"));
}

QTEST_GUILESS_MAIN(tst_StepCheck)
#include "tst_stepcheck.moc"
