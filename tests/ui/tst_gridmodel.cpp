/*
 * Checks that the table model mirrors a StepTable with every index shifted by one: grid row 0 and
 * column 0 turn into headers, so grid cell (r, c) is model cell (r - 1, c - 1). Each test builds
 * its own grid and then a model on it, changes one of them and reads the result from the other.
 * Signal spies count how often and for what range the model tells its views, and in two tests Qt's
 * model tester turns any breach of the model contract into a test failure.
 */
#include "core/StepTable.h"
#include "ui/GridModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace kavrel;

// The table model reads the StepTable itself: fixed row and column become
// headers, and every change of the grid reaches the views.
class tst_GridModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shape();
    void headers();
    void gridEditsReachTheView();
    void columnsAndRowsFollowTheGrid();
    void writesGoToTheGrid();
    void largeGrid();
};

void tst_GridModel::shape()
{
    StepTable g;
    GridModel m(g);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(m.rowCount(), g.rowCount() - 1);
    QCOMPARE(m.columnCount(), g.columnCount() - 1);
    QCOMPARE(m.data(m.index(0, 0)).toString(), u"2"_qs); // In of step 1
    QCOMPARE(m.data(m.index(StepTable::FirstServoRow - 1, 0)).toString(), u"127"_qs);
    QCOMPARE(m.data(m.index(0, 1)).toString(), QString()); // trailing column
    // No in-place editor can open on a cell, yet setData() still accepts writes from code, as
    // writesGoToTheGrid() shows.
    QVERIFY(!(m.flags(m.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(m.flags(m.index(0, 0)) & Qt::ItemIsSelectable);
}

void tst_GridModel::headers()
{
    StepTable g;
    GridModel m(g);
    // The cell holds the step number, a carriage return and a name: the shown header gets a line
    // feed instead, the tooltip only the name.
    g.setCell(StepTable::HeaderRow, 1, QStringLiteral("1\rwave"));
    QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), u"1\nwave"_qs);
    QCOMPARE(m.headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(), u"wave"_qs);
    QCOMPARE(m.headerData(0, Qt::Vertical).toString(), u"In"_qs);
    QCOMPARE(m.headerData(1, Qt::Vertical).toString(), u"dT"_qs);
    QCOMPARE(m.headerData(2, Qt::Vertical).toString(), u"tT"_qs);
    QCOMPARE(m.headerData(3, Qt::Vertical).toString(), u"1"_qs);
    QCOMPARE(m.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QCOMPARE(m.headerData(3, Qt::Vertical, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QCOMPARE(GridModel::shownHeader(u"3\r"_qs), u"3\n"_qs);
}

void tst_GridModel::gridEditsReachTheView()
{
    StepTable g;
    GridModel m(g);
    // The spies must exist before the first edit. Their counts add up over the test, so the second
    // header change is entry 1.
    QSignalSpy data(&m, &QAbstractItemModel::dataChanged);
    QSignalSpy header(&m, &QAbstractItemModel::headerDataChanged);

    // Grid row FirstServoRow + 1 is 5, hence model row 4.
    g.setCell(StepTable::FirstServoRow + 1, 1, QStringLiteral("200"));
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.at(0).at(0).toModelIndex(), m.index(4, 0));
    QCOMPARE(m.data(m.index(4, 0)).toString(), u"200"_qs);

    g.setCell(StepTable::HeaderRow, 1, QStringLiteral("1\rstand"));
    QCOMPARE(header.count(), 1);
    QCOMPARE(header.at(0).at(0).value<Qt::Orientation>(), Qt::Horizontal);
    QCOMPARE(data.count(), 1); // a header change is no body change

    g.setCell(StepTable::FirstServoRow, 0, QStringLiteral("hip"));
    QCOMPARE(header.count(), 2);
    QCOMPARE(header.at(1).at(0).value<Qt::Orientation>(), Qt::Vertical);
    QCOMPARE(m.headerData(3, Qt::Vertical).toString(), u"hip"_qs);

    // A batch arrives as one bounding range.
    data.clear();
    {
        // The inner block ends the batch before the count is checked. Grid rows 1 and 11 of column
        // 1 give the range from model row 0 to 10.
        TableUpdate batch(g);
        g.setCell(StepTable::InRow, 1, QStringLiteral("3"));
        g.setCell(StepTable::FirstServoRow + 7, 1, QStringLiteral("9"));
    }
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.at(0).at(0).toModelIndex(), m.index(0, 0));
    QCOMPARE(data.at(0).at(1).toModelIndex(), m.index(10, 0));

    QSignalSpy cursor(&m, &GridModel::gridCursorChanged);
    g.setCursor(StepTable::TtRow, 1);
    g.setSelection(StepTable::InRow, StepTable::FirstServoRow, 1, 1);
    QCOMPARE(cursor.count(), 2);
}

void tst_GridModel::columnsAndRowsFollowTheGrid()
{
    StepTable g;
    GridModel m(g);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&m, &QAbstractItemModel::columnsInserted);
    QSignalSpy removed(&m, &QAbstractItemModel::columnsRemoved);

    // A new grid has three columns, so the model starts with two, 0 and 1. Growing to ten grid
    // columns inserts model columns 2 to 8.
    g.setColumnCount(10);
    QCOMPARE(m.columnCount(), 9);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 2);
    QCOMPARE(inserted.at(0).at(2).toInt(), 8);
    g.setColumnCount(4);
    QCOMPARE(m.columnCount(), 3);
    QCOMPARE(removed.count(), 1);

    // Units: 32 units give 260 rows, back to one gives 12.
    g.setRowCount(StepTable::MaxRows);
    QCOMPARE(m.rowCount(), StepTable::MaxRows - 1);
    g.setRowCount(12);
    QCOMPARE(m.rowCount(), 11);
}

void tst_GridModel::writesGoToTheGrid()
{
    StepTable g;
    GridModel m(g);
    QVERIFY(m.setData(m.index(1, 0), QStringLiteral("50")));
    QCOMPARE(g.cell(StepTable::DtRow, 1), u"50"_qs);
    // Only the role differs from the write above, which uses setData()'s default, Qt::EditRole.
    QVERIFY(!m.setData(m.index(1, 0), QStringLiteral("x"), Qt::DisplayRole));
}

void tst_GridModel::largeGrid()
{
    StepTable g;
    g.setRowCount(StepTable::MaxRows);
    g.setColumnCount(2002);
    // The model is built after the resizing, so it must take its size from the grid without any
    // insert signal.
    GridModel m(g);
    QCOMPARE(m.rowCount(), 259);
    QCOMPARE(m.columnCount(), 2001);
    // Grid row 259 is the last one, and column 2000 the last before the trailing column 2001.
    g.setCell(StepTable::FirstServoRow + 255, 2000, QStringLiteral("77"));
    QCOMPARE(m.data(m.index(258, 1999)).toString(), u"77"_qs);
}

QTEST_GUILESS_MAIN(tst_GridModel)
#include "tst_gridmodel.moc"
