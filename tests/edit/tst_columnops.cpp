/*
 * Checks what inserting, deleting, backspacing and cutting steps do to a grid of robot steps, and
 * which status text, undo state, clipboard content and robot moves follow. Every test builds its
 * own Fixture with a chosen number of steps, places the cursor and selection, runs an operation
 * and compares the outcome, so no state passes between tests. The table-driven tests take their
 * rows from the slot of the same name ending in _data. Columns count from 1, and the column just
 * after the last step is a trailing one where the cursor may stand although it holds no step.
 */
#include "core/Session.h"
#include "core/InCodes.h"
#include "edit/ColumnOps.h"
#include "support/SessionRig.h"
#include "support/StepFixtures.h"

#include <QTest>

using namespace kavrel;

namespace {

enum Op
{
    Insert,
    Delete,
    Bkspace,
    Cut,
    SelectAllThenDelete
};

// The inherited constructor takes the number of steps. The expected values below rely on the rig's
// fill pattern: odd step n carries the label Ln, and servo row r of step n holds 20 * n + r, so
// step 3 has 64 in row 4. A column can therefore be traced to the step it came from.
struct Fixture : test::StepsRig
{
    using StepsRig::StepsRig;
    // Cursor and selection are independent, so a row can put the cursor outside first to last.
    // currentColumn is held to a real step: cursor 3 in a two-step table gives currentColumn 2.
    void select(int cursor, int first, int last)
    {
        s.grid.setCursor(StepTable::DtRow, cursor);
        s.grid.setSelection(StepTable::InRow, s.grid.lastServoRow(), first, last);
        s.currentColumn = std::min(cursor, s.grid.stepCount());
    }
    // Takes an int because the test rows carry the operation in an int column.
    void run(int op)
    {
        switch (op) {
        case Insert:
            columns::insertColumn(s);
            break;
        case Delete:
            columns::deleteSelectedCols(s);
            break;
        case Bkspace:
            columns::bkspaceColumn(s);
            break;
        case Cut:
            columns::cutColumns(s);
            break;
        case SelectAllThenDelete:
            // selectAll gets the cursor move as a callback; this one puts the cursor on column 1.
            columns::selectAll(s, [this] { s.grid.setCursorCol(1); });
            columns::deleteSelectedCols(s);
            break;
        }
    }
};

} // namespace

class tst_ColumnOps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stepsMoveWithTheirLabels_data();
    void stepsMoveWithTheirLabels();
    void cutPutsWholeColumnsOnTheClipboard();
    void deleteMovesTheRobotOnceOnLine_data();
    void deleteMovesTheRobotOnceOnLine();
    void deleteColLeavesUndoAndClipboardAlone();
    void insertRefusedWhenTheTableIsFull();
    void inCodePatterns_data();
    void inCodePatterns();
};

void tst_ColumnOps::stepsMoveWithTheirLabels_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("cursorAfter");
    QTest::addColumn<QString>("status");

    // An id is the step's number before the operation followed by its label, if it has one. An id
    // that appears twice marks a duplicated step.
    const QStringList five{u"1:L1"_qs, u"2:"_qs, u"3:L3"_qs, u"4:"_qs, u"5:L5"_qs};
    QTest::newRow("insert on step 3 of five")
        << 5 << int(Insert) << 3 << 3 << 3
        << QStringList{u"1:L1"_qs, u"2:"_qs, u"3:L3"_qs, u"3:L3"_qs, u"4:"_qs, u"5:L5"_qs} << 4
        << u"New col number 3 inserted"_qs;
    QTest::newRow("insert on the last step")
        << 2 << int(Insert) << 2 << 2 << 2 << QStringList{u"1:L1"_qs, u"2:"_qs, u"2:"_qs} << 3
        << u"New col number 2 inserted"_qs;
    // Cursor 3 is the trailing column of two steps, so step 2 is the one copied and the cursor
    // ends on the copy in column 3.
    QTest::newRow("insert from the trailing column duplicates the last step")
        << 2 << int(Insert) << 3 << 3 << 3 << QStringList{u"1:L1"_qs, u"2:"_qs, u"2:"_qs} << 3
        << u"New col number 2 inserted"_qs;
    QTest::newRow("delete steps 2 to 3 of five")
        << 5 << int(Delete) << 2 << 2 << 3 << QStringList{u"1:L1"_qs, u"4:"_qs, u"5:L5"_qs} << 2
        << u"Old cols from 2 to 3 deleted."_qs;
    QTest::newRow("delete step 1 when steps follow")
        << 3 << int(Delete) << 1 << 1 << 1 << QStringList{u"2:"_qs, u"3:L3"_qs} << 1
        << u"Old cols from 1 to 1 deleted."_qs;
    QTest::newRow("delete steps 3 to 5 of five, to the end")
        << 5 << int(Delete) << 3 << 3 << 5 << QStringList{u"1:L1"_qs, u"2:"_qs} << 2
        << u"Old cols from 3 to the end deleted."_qs;
    // Last is 6, which takes in the trailing column, yet the outcome is the same as for a range
    // ending on step 5. The cursor on 1 lies before the removed range and stays.
    QTest::newRow("delete to the end keeps a cursor on a remaining step")
        << 5 << int(Delete) << 1 << 3 << 6 << QStringList{u"1:L1"_qs, u"2:"_qs} << 1
        << u"Old cols from 3 to the end deleted."_qs;
    QTest::newRow("select all, then delete: step 1 remains")
        << 5 << int(SelectAllThenDelete) << 4 << 4 << 4 << QStringList{u"1:L1"_qs} << 1
        << u"Old cols from 2 to the end deleted."_qs;
    QTest::newRow("delete in a one-step sequence")
        << 1 << int(Delete) << 1 << 1 << 1 << QStringList{u"1:L1"_qs} << 1
        << u"Error. Could not delete col."_qs;
    QTest::newRow("delete of the trailing column alone removes nothing")
        << 3 << int(Delete) << 4 << 4 << 4 << QStringList{u"1:L1"_qs, u"2:"_qs, u"3:L3"_qs} << 4
        << u"Error. Could not delete col."_qs;
    QTest::newRow("bkspace on step 1")
        << 5 << int(Bkspace) << 1 << 1 << 1 << five << 1 << u"Cannot exclude col 1."_qs;
    // Bkspace goes by the cursor and not by the selection: with the cursor on 4 and column 1
    // selected, step 3 is removed. The cursor drops to 3 and so still stands on old step 4.
    QTest::newRow("bkspace on step 4 of five")
        << 5 << int(Bkspace) << 4 << 1 << 1
        << QStringList{u"1:L1"_qs, u"2:"_qs, u"4:"_qs, u"5:L5"_qs} << 3
        << u"Old col 3 excluded."_qs;
    // The cursor lands on 2, the last step left, and not on the new trailing column 3.
    QTest::newRow("bkspace from the trailing column removes the last step")
        << 3 << int(Bkspace) << 4 << 4 << 4 << QStringList{u"1:L1"_qs, u"2:"_qs} << 2
        << u"Old col 3 excluded."_qs;
    // The only step is never removed, whatever column the cursor is on.
    QTest::newRow("bkspace from the trailing column of a one-step sequence")
        << 1 << int(Bkspace) << 2 << 2 << 2 << QStringList{u"1:L1"_qs} << 2
        << u"Cannot exclude col 1."_qs;
    QTest::newRow("delete from the trailing column of a one-step sequence")
        << 1 << int(Delete) << 2 << 1 << 2 << QStringList{u"1:L1"_qs} << 2
        << u"Error. Could not delete col."_qs;
    QTest::newRow("cut steps 2 to 3")
        << 5 << int(Cut) << 2 << 2 << 3 << QStringList{u"1:L1"_qs, u"4:"_qs, u"5:L5"_qs} << 2
        << u"Data copied to clipboard. Selected cols excluded."_qs;
    QTest::newRow("cut of all steps keeps step 1")
        << 5 << int(Cut) << 1 << 1 << 5 << QStringList{u"1:L1"_qs} << 1
        << u"Data copied to clipboard. Selected cols excluded."_qs;
    // The two halves of a cut are reported separately: the copy succeeds even where the deletion
    // is refused.
    QTest::newRow("cut of a one-step sequence")
        << 1 << int(Cut) << 1 << 1 << 1 << QStringList{u"1:L1"_qs} << 1
        << u"Data copied to clipboard. Could not delete col."_qs;
    QTest::newRow("cut of the only step and the trailing column")
        << 1 << int(Cut) << 2 << 1 << 2 << QStringList{u"1:L1"_qs} << 2
        << u"Data copied to clipboard. Could not delete col."_qs;
}

void tst_ColumnOps::stepsMoveWithTheirLabels()
{
    QFETCH(int, steps);
    QFETCH(int, op);
    QFETCH(int, cursor);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QStringList, after);
    QFETCH(int, cursorAfter);
    QFETCH(QString, status);

    Fixture f(steps);
    f.select(cursor, first, last);
    f.run(op);

    const StepTable& g = f.s.grid;
    QCOMPARE(test::stepIds(g), after);
    QString why;
    QVERIFY2(test::consistent(g, &why), qPrintable(why));
    QCOMPARE(g.cursorCol(), cursorAfter);
    // The cursor may rest on the trailing column but currentColumn may not: with three steps and
    // the cursor on 4, it must be 3.
    QCOMPARE(f.s.currentColumn, std::min(cursorAfter, g.stepCount()));
    QCOMPARE(f.fe.statusText, status);
    // Easy operation: every step plays with code 2.
    for (int c = 1; c <= g.stepCount(); ++c)
        QCOMPARE(g.cell(StepTable::InRow, c), u"2"_qs);
    // The boxes show the cursor's step.
    if (g.cursorCol() <= g.stepCount()) {
        QCOMPARE(f.fe.label, g.label(g.cursorCol()));
        QCOMPARE(f.fe.dt, g.cell(StepTable::DtRow, g.cursorCol()));
    }
    // Undo is expected after every operation here except insert, including the rows where nothing
    // could be removed.
    const bool records = op != Insert;
    QCOMPARE(f.s.undo.canUndo(), records);
}

void tst_ColumnOps::cutPutsWholeColumnsOnTheClipboard()
{
    Fixture f(5);
    // A known text beforehand makes the restore by undo visible at the end.
    f.fe.clipboard.setText(u"before"_qs);
    f.select(2, 2, 3);
    columns::cutColumns(f.s);
    // Rows 1 to 11 of steps 2 and 3: In, dT, the labels in place of the
    // times, the servos. 11 lines, 10 CRs, 11 TABs.
    QStringList lines{u"2\t2"_qs, u"20\t30"_qs, u"\tL3"_qs};
    // Servo cells follow 20 * step + row, so row 4 reads 44 for step 2 and 64 for step 3.
    for (int r = 4; r <= 11; ++r)
        lines << QStringLiteral("%1\t%2").arg(40 + r).arg(60 + r);
    QCOMPARE(f.fe.clipboard.text(), lines.join(u'\r'));
    QCOMPARE(f.s.undo.caption(), u"&Undo Grid Till Cut Cols."_qs);
    // Undo gives back what the clipboard held before the cut.
    f.s.undo.choose();
    QCOMPARE(f.fe.clipboard.text(), u"before"_qs);
}

void tst_ColumnOps::deleteMovesTheRobotOnceOnLine_data()
{
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // Both are step numbers from before the deletion. With steps 2 and 3 gone, old step 4 sits in
    // column 2, hence a move from 2 to 4.
    QTest::addColumn<int>("moveFrom");
    QTest::addColumn<int>("moveTo");
    QTest::newRow("steps 2 and 3, cursor on 2: to step 4's pose") << 2 << 2 << 3 << 2 << 4;
    QTest::newRow("to the end, cursor inside: to the last step kept") << 4 << 3 << 5 << 4 << 2;
    // The robot must hold the pose of the step that becomes current.
    QTest::newRow("to the end, cursor before: the robot stays") << 1 << 3 << 5 << 1 << 1;
}

void tst_ColumnOps::deleteMovesTheRobotOnceOnLine()
{
    QFETCH(int, cursor);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, moveFrom);
    QFETCH(int, moveTo);
    Fixture f(5);
    f.robot.onLine = true;
    f.select(cursor, first, last);
    columns::deleteSelectedCols(f.s);
    // Comparing the whole list demands exactly one move, so an extra one fails as surely as a
    // missing one. The outer parentheses keep the commas inside the braces from splitting the
    // macro's arguments.
    QCOMPARE(f.robot.moves, (QList<QPair<int, int>>{{moveFrom, moveTo}}));
    QVERIFY(f.robot.onLine);
    // The pose the robot holds is the pose of the current column.
    const int heldStep = moveTo;
    // Turns the first servo value back into the original step number: 84 gives (84 - 4) / 20 = 4.
    QCOMPARE((f.s.grid.cell(StepTable::FirstServoRow, f.s.currentColumn).toInt() - 4) / 20,
             heldStep);
}

// Unlike deleteSelectedCols, deleteCol must leave no undo entry behind, while the step still goes
// and the table stays consistent.
void tst_ColumnOps::deleteColLeavesUndoAndClipboardAlone()
{
    Fixture f(4);
    f.fe.clipboard.setText(u"keep"_qs);
    f.select(2, 2, 2);
    columns::deleteCol(f.s);
    QCOMPARE(test::stepIds(f.s.grid), (QStringList{u"1:L1"_qs, u"3:L3"_qs, u"4:"_qs}));
    QVERIFY(test::consistent(f.s.grid));
    QCOMPARE(f.fe.clipboard.text(), u"keep"_qs);
    QVERIFY(!f.s.undo.canUndo());
    QCOMPARE(f.s.undo.caption(), u"Can't Undo"_qs);
    QCOMPARE(f.spy.changes, 0);
}

void tst_ColumnOps::insertRefusedWhenTheTableIsFull()
{
    Fixture f(1);
    StepTable& g = f.s.grid;
    // Widens the table to its limit while it still has one step, so the refusal is reached without
    // filling in steps.
    g.setColumnCount(StepTable::MaxColumns);
    f.select(1, 1, 1);
    columns::insertColumn(f.s);
    QCOMPARE(g.columnCount(), StepTable::MaxColumns);
    QCOMPARE(f.fe.statusText, u"The data grid is full: no more steps can be added."_qs);
}

void tst_ColumnOps::inCodePatterns_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QString>("after");
    // Duplicating the 3 gives 3, 3, 0, 2. The copy turns into the 0 that follows a 3, and the old
    // 0, now second after it, becomes 2.
    QTest::newRow("insert a 3: its copy becomes the 0")
        << int(Insert) << 1 << u"302"_qs << u"3022"_qs;
    QTest::newRow("insert a 0: the copy becomes 2") << int(Insert) << 3 << u"230"_qs << u"2302"_qs;
    // Removing the 0 leaves 3, 2, 1; the 2 now follows the 3 and has to become 0.
    QTest::newRow("delete the 0 after a 3") << int(Delete) << 2 << u"3021"_qs << u"301"_qs;
    // With the cursor on 3 it is step 2, the 3, that goes. The remaining 0 has no 3 before it and
    // becomes 2.
    QTest::newRow("bkspace leaves a 3 last") << int(Bkspace) << 3 << u"230"_qs << u"22"_qs;
}

void tst_ColumnOps::inCodePatterns()
{
    QFETCH(int, op);
    QFETCH(int, cursor);
    QFETCH(QString, codes);
    QFETCH(QString, after);
    Fixture f(static_cast<int>(codes.size()));
    // Under easy operation every step is expected to play with code 2, which would hide these
    // patterns.
    f.s.config.operationMode = OperationMode::Advanced;
    for (int c = 1; c <= codes.size(); ++c)
        f.s.grid.setCell(StepTable::InRow, c, codes.mid(c - 1, 1));
    f.select(cursor, cursor, cursor);
    f.run(op);
    QString got;
    for (int c = 1; c <= f.s.grid.stepCount(); ++c)
        got += f.s.grid.cell(StepTable::InRow, c);
    QCOMPARE(got, after);
}

// The guiless main runs the tests on a QCoreApplication, so no display is needed. The moc include
// below is required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(tst_ColumnOps)
#include "tst_columnops.moc"
