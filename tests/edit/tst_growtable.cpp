#include "core/Session.h"
#include "edit/GrowTable.h"
#include "support/FakeFrontend.h"
#include "support/SessionRig.h"

#include <QTest>

using namespace kavrel;

class tst_GrowTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void appendsCopyOfLastStep_data();
    void appendsCopyOfLastStep();
    void fullTableDoesNotGrow_data();
    void fullTableDoesNotGrow();
};

void tst_GrowTable::appendsCopyOfLastStep_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("cursorRow");
    QTest::addColumn<int>("cursorCol");
    QTest::newRow("one unit, cursor on trailing column") << 1 << 6 << 3;
    QTest::newRow("four units, cursor on header row") << 4 << 0 << 3;
    // The link's SELECT command may expand with the cursor on another step:
    // that step's dT must survive.
    QTest::newRow("cursor on an earlier step") << 2 << 2 << 1;
}

void tst_GrowTable::appendsCopyOfLastStep()
{
    QFETCH(int, units);
    QFETCH(int, cursorRow);
    QFETCH(int, cursorCol);
    test::FakeFrontend fe;
    Session s(fe.frontend());
    StepTable& g = s.grid;
    g.setRowCount(4 + 8 * units);
    g.setColumnCount(4);
    for (int c = 1; c <= 2; ++c) {
        g.setCell(StepTable::HeaderRow, c, QString::number(c) + QStringLiteral("\rstep"));
        g.setCell(StepTable::InRow, c, QStringLiteral("3"));
        g.setCell(StepTable::DtRow, c, QString::number(40 + c));
        for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
            g.setCell(r, c, QString::number(r * 10 + c));
    }
    g.recomputeTotalTimes();
    g.setCursor(cursorRow, cursorCol);
    g.setSelection(StepTable::InRow, g.lastServoRow(), 1, 3);
    fe.dt = g.cell(StepTable::DtRow, cursorCol);
    const QString before1 = g.rangeText(StepTable::HeaderRow, 1, g.lastServoRow(), 1);

    growTable(s);

    QCOMPARE(g.columnCount(), 5);
    QCOMPARE(g.stepCount(), 3);
    QCOMPARE(g.cell(StepTable::InRow, 3), QStringLiteral("2"));
    QCOMPARE(g.cell(StepTable::DtRow, 3), QStringLiteral("0"));
    QCOMPARE(g.cell(StepTable::TtRow, 3), QStringLiteral("0.83")); // copied, not recomputed
    for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
        QCOMPARE(g.cell(r, 3), QString::number(r * 10 + 2));
    QCOMPARE(g.label(3), QString());
    QCOMPARE(g.cell(StepTable::HeaderRow, 3).section(u'\r', 0, 0), QStringLiteral("3"));
    QCOMPARE(g.rangeText(StepTable::HeaderRow, 1, g.lastServoRow(), 1), before1);
    QCOMPARE(g.cell(StepTable::DtRow, 2), QStringLiteral("42"));
    for (int r = 0; r < g.rowCount(); ++r)
        QCOMPARE(g.cell(r, 4), QString());

    QCOMPARE(s.currentColumn, 3);
    QCOMPARE(g.cursorCol(), 3);
    QCOMPARE(g.cursorRow(), cursorRow);
    QCOMPARE(g.selection().startCol, 3);
    QCOMPARE(g.selection().endCol, 3);
    QCOMPARE(g.selection().startRow, cursorRow);
    QCOMPARE(g.selection().endRow, cursorRow);
    QCOMPARE(fe.dt, QStringLiteral("0"));
    QCOMPARE(fe.label, QString());
    QCOMPARE(fe.statusText, QStringLiteral("New col inserted at the end of data grid."));
}

void tst_GrowTable::fullTableDoesNotGrow_data()
{
    QTest::addColumn<int>("cursorRow");
    QTest::addColumn<int>("selectionTop");
    QTest::addColumn<int>("selectionBottom");
    QTest::addColumn<int>("selectionFirstBack"); // first selected column, steps before the last
    QTest::newRow("a trailing cell") << 5 << 5 << 5 << -1;
    QTest::newRow("the trailing column's heading") << 1 << 1 << 11 << -1;
    QTest::newRow("a selection from an earlier step") << 5 << 5 << 7 << 3;
}

// Nothing is written, the cursor and the selection come back inside the
// steps and the refusal is on the status line.
void tst_GrowTable::fullTableDoesNotGrow()
{
    QFETCH(int, cursorRow);
    QFETCH(int, selectionTop);
    QFETCH(int, selectionBottom);
    QFETCH(int, selectionFirstBack);
    test::SessionRig rig;
    Session& s = rig.s;
    test::fillFullTable(s);
    StepTable& g = s.grid;
    const int last = g.stepCount();
    const int trailing = g.trailingColumn();
    const int first = selectionFirstBack < 0 ? trailing : last - selectionFirstBack;
    g.setCursor(cursorRow, trailing);
    g.setSelection(selectionTop, selectionBottom, first, trailing);
    s.currentColumn = last - 1;
    rig.fe.dt = u"10"_qs;

    QVERIFY(!growTable(s));

    QCOMPARE(g.columnCount(), StepTable::MaxColumns);
    for (int r = 0; r < g.rowCount(); ++r)
        QCOMPARE(g.cell(r, trailing), QString());
    QCOMPARE(g.cursorRow(), cursorRow);
    QCOMPARE(g.cursorCol(), last);
    QCOMPARE(g.selection().startRow, selectionTop);
    QCOMPARE(g.selection().endRow, selectionBottom);
    QCOMPARE(g.selection().startCol, std::min(first, last));
    QCOMPARE(g.selection().endCol, last);
    QCOMPARE(s.currentColumn, last - 1); // the robot was not moved
    QCOMPARE(rig.fe.statusText, u"The data grid is full: no more steps can be added."_qs);
}

QTEST_GUILESS_MAIN(tst_GrowTable)
#include "tst_growtable.moc"
