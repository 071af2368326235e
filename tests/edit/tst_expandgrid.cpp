#include "core/Session.h"
#include "edit/ExpandGrid.h"
#include "support/FakeFrontend.h"

#include <QTest>

using namespace kavrel;

class tst_ExpandGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void appendsCopyOfLastStep_data();
    void appendsCopyOfLastStep();
    void fullTableDoesNotGrow();
};

void tst_ExpandGrid::appendsCopyOfLastStep_data()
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

void tst_ExpandGrid::appendsCopyOfLastStep()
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
    g.setSelection(1, g.lastServoRow(), 1, 3);
    fe.dt = g.cell(StepTable::DtRow, cursorCol);
    const QString before1 = g.rangeText(0, 1, g.lastServoRow(), 1);

    expandGrid(s);

    QCOMPARE(g.columnCount(), 5);
    QCOMPARE(g.stepCount(), 3);
    QCOMPARE(g.cell(StepTable::InRow, 3), QStringLiteral("2"));
    QCOMPARE(g.cell(StepTable::DtRow, 3), QStringLiteral("0"));
    QCOMPARE(g.cell(StepTable::TtRow, 3), QStringLiteral("0.83")); // copied, not recomputed
    for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
        QCOMPARE(g.cell(r, 3), QString::number(r * 10 + 2));
    QCOMPARE(g.label(3), QString());
    QCOMPARE(g.cell(StepTable::HeaderRow, 3).section(u'\r', 0, 0), QStringLiteral("3"));
    QCOMPARE(g.rangeText(0, 1, g.lastServoRow(), 1), before1);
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

void tst_ExpandGrid::fullTableDoesNotGrow()
{
    test::FakeFrontend fe;
    Session s(fe.frontend());
    StepTable& g = s.grid;
    g.setColumnCount(StepTable::MaxColumns);
    g.setCursor(5, g.trailingColumn());
    expandGrid(s);
    QCOMPARE(g.columnCount(), StepTable::MaxColumns);
    QCOMPARE(g.cell(5, g.trailingColumn()), QString());
    QVERIFY(!fe.statusText.isEmpty());
    QVERIFY(fe.statusText != QStringLiteral("New col inserted at the end of data grid."));
}

QTEST_GUILESS_MAIN(tst_ExpandGrid)
#include "tst_expandgrid.moc"
