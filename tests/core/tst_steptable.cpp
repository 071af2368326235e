/*
 * Checks the StepTable grid without any view attached: reading and writing cells as text,
 * resizing, running times, labels kept in the headers, and notices to an observer. Column 0 holds
 * the row names, the steps start at column 1, and a blank column follows the last step, so a table
 * of n steps has n + 2 columns. Most tests start from a grid whose cells name their own row and
 * column, which shows at once where a piece of text ended up.
 */
#include "core/StepTable.h"
#include "core/TableObserver.h"

#include <QTest>

using namespace kavrel;

// The step table: selection text, grow and shrink, times, label parking.
class tst_StepTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void freshGrid();
    void selectionTextRead();
    void selectionTextWrite_data();
    void selectionTextWrite();
    void growAndShrink();
    void recomputeTotalTimes_data();
    void recomputeTotalTimes();
    void parkAndRestore();
    void thirtyTwoUnits();
    void batchedNotification();
};

namespace {

QString S(const char* s)
{
    return QString::fromUtf8(s);
}

// A grid of `steps` steps, cell text "r<row>c<col>" in rows 1..last.
StepTable filled(int steps)
{
    // Row 0 is left as the table makes it, and the blank last column stays empty.
    StepTable g;
    g.setColumnCount(steps + 2);
    for (int c = 1; c <= steps; ++c)
        for (int r = 1; r <= g.lastServoRow(); ++r)
            g.setCell(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
    return g;
}

} // namespace

void tst_StepTable::freshGrid()
{
    const StepTable g;
    // Twelve rows are the header, In, dT, tT and the eight servos of one unit.
    QCOMPARE(g.rowCount(), 12);
    QCOMPARE(g.columnCount(), 3);
    QCOMPARE(g.stepCount(), 1);
    QCOMPARE(g.units(), 1);
    QCOMPARE(g.cell(StepTable::InRow, 0), S("In"));
    QCOMPARE(g.cell(StepTable::TtRow, 0), S("tT"));
    // Servo rows are labelled from 1, so the eighth servo, at offset 7, shows "8".
    QCOMPARE(g.cell(StepTable::FirstServoRow + 7, 0), S("8"));
    QCOMPARE(g.cell(StepTable::HeaderRow, 1), S("1"));
    QCOMPARE(g.cell(StepTable::InRow, 1), S("2"));
    QCOMPARE(g.cell(StepTable::DtRow, 1), QString());
    for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
        QCOMPARE(g.cell(r, 1), S("127"));
    for (int r = 0; r < 12; ++r)
        QCOMPARE(g.cell(r, 2), QString());
}

void tst_StepTable::selectionTextRead()
{
    StepTable g = filled(2);
    g.setSelection(StepTable::InRow, g.lastServoRow(), 1, 2);
    const QString t = g.selectionText();
    // Eleven rows of two cells: a CR between rows makes 10, and one TAB in each row makes 11.
    // There is no CR at the end.
    QCOMPARE(t.count(u'\r'), 10);
    QCOMPARE(t.count(u'\t'), 11);
    QVERIFY(!t.endsWith(u'\r'));
    QVERIFY(t.startsWith(S("r1c1\tr1c2\rr2c1")));
    QVERIFY(t.endsWith(S("r11c1\tr11c2")));
    // Bounds in either order, empty cells as empty pieces.
    g.setSelection(StepTable::FirstServoRow + 1, StepTable::FirstServoRow, 3, 2);
    QCOMPARE(g.selectionText(), S("r4c2\t\rr5c2\t"));
    // The cursor is independent of the selection.
    g.setCursor(StepTable::FirstServoRow + 3, 1);
    // The selection keeps its bounds as given, here with the start row below the end row. They are
    // put in order only when the text is read.
    QCOMPARE(g.selection().startRow, StepTable::FirstServoRow + 1);
    g.setSelection(StepTable::InRow, StepTable::InRow, 1, 1);
    QCOMPARE(g.cursorRow(), StepTable::FirstServoRow + 3);
}

void tst_StepTable::selectionTextWrite_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rowsAfter"); // rows 1..3 of columns 1..4, TAB-joined
    // Selection: rows 1..3, columns 1..4 of a table of "rXcY" cells.
    QTest::newRow("three columns into four keep the fourth")
        << S("a\tb\tc\rd\te\tf\rg\th\ti")
        << QStringList{S("a\tb\tc\tr1c4"), S("d\te\tf\tr2c4"), S("g\th\ti\tr3c4")};
    // X and Y lie beyond the fourth column and Z would be a fourth row. The short rows change only
    // their first cell and leave the rest as it was.
    QTest::newRow("pieces outside are dropped")
        << S("a\tb\tc\td\tX\tY\re\rf\rZ")
        << QStringList{S("a\tb\tc\td"), S("e\tr2c2\tr2c3\tr2c4"), S("f\tr3c2\tr3c3\tr3c4")};
    QTest::newRow("empty pieces blank cells")
        << S("\t\rx")
        << QStringList{S("\t\tr1c3\tr1c4"), S("x\tr2c2\tr2c3\tr2c4"), S("r3c1\tr3c2\tr3c3\tr3c4")};
    // Empty text still counts as one empty piece, so it clears one cell rather than none.
    QTest::newRow("empty text blanks the first cell")
        << QString()
        << QStringList{S("\tr1c2\tr1c3\tr1c4"), S("r2c1\tr2c2\tr2c3\tr2c4"),
                       S("r3c1\tr3c2\tr3c3\tr3c4")};
    // The CR opens a second row with one empty piece, which blanks that row's first cell.
    QTest::newRow("final CR reaches no further")
        << S("a\r")
        << QStringList{S("a\tr1c2\tr1c3\tr1c4"), S("\tr2c2\tr2c3\tr2c4"),
                       S("r3c1\tr3c2\tr3c3\tr3c4")};
    QTest::newRow("LF is ordinary text")
        << S("a\nb")
        << QStringList{S("a\nb\tr1c2\tr1c3\tr1c4"), S("r2c1\tr2c2\tr2c3\tr2c4"),
                       S("r3c1\tr3c2\tr3c3\tr3c4")};
}

void tst_StepTable::selectionTextWrite()
{
    QFETCH(QString, text);
    QFETCH(QStringList, rowsAfter);
    StepTable g = filled(5);
    // The selection is smaller than the table on the right and below, so the checks at the end can
    // look at its neighbours.
    g.setSelection(StepTable::InRow, StepTable::TtRow, 1, 4);
    g.setSelectionText(text);
    QCOMPARE(g.rangeText(StepTable::InRow, 1, StepTable::TtRow, 4).split(u'\r'), rowsAfter);
    // Nothing outside the selection changed.
    QCOMPARE(g.cell(StepTable::FirstServoRow, 1), S("r4c1"));
    QCOMPARE(g.cell(StepTable::InRow, 5), S("r1c5"));
    QCOMPARE(g.cell(StepTable::HeaderRow, 1), S("1"));
}

void tst_StepTable::growAndShrink()
{
    StepTable g = filled(3);
    g.setCursor(StepTable::FirstServoRow + 1, 4);
    g.setSelection(StepTable::InRow, g.lastServoRow(), 2, 4);
    // Three columns leave one step. Column 2, once the second step, becomes the trailing column,
    // and the cursor and the end of the selection are pulled back to it.
    g.setColumnCount(3);
    QCOMPARE(g.stepCount(), 1);
    QCOMPARE(g.cursorCol(), 2);
    QCOMPARE(g.selection().endCol, 2);
    // Growing brings blank columns, not the dropped contents.
    g.setColumnCount(5);
    for (int r = 0; r < g.rowCount(); ++r) {
        // Column 2 was never dropped and keeps its text, while column 3 was and comes back blank.
        // Row 0 is empty because the helper does not fill it.
        QCOMPARE(g.cell(r, 2), r == 0 ? QString() : S("r%1c2").arg(r));
        QCOMPARE(g.cell(r, 3), QString());
    }
    // Four rows above the servos plus two units of eight make 20.
    g.setRowCount(20);
    QCOMPARE(g.units(), 2);
    QCOMPARE(g.cell(StepTable::FirstServoRow + 15, 1), QString());
    g.setRowCount(12);
    g.setRowCount(20);
    // Row 12 belongs to the second unit and is blank, while row 11, the last of the first unit,
    // has kept its text.
    QCOMPARE(g.cell(StepTable::FirstServoRow + 8, 1), QString());
    QCOMPARE(g.cell(StepTable::FirstServoRow + 7, 1), S("r11c1"));
    // Out-of-range access is harmless.
    g.setCell(100, 100, S("x"));
    QCOMPARE(g.cell(100, 100), QString());
    QCOMPARE(g.cell(-1, 0), QString());
}

void tst_StepTable::recomputeTotalTimes_data()
{
    QTest::addColumn<QStringList>("dts");
    QTest::addColumn<QStringList>("times");
    QTest::newRow("one empty step") << QStringList{QString()} << QStringList{S("0")};
    // Each time is the running sum in hundredths: 50, 75 and 100 give 0.5, 0.75 and 1.
    QTest::newRow("50 25 25") << QStringList{S("50"), S("25"), S("25")}
                              << QStringList{S("0.5"), S("0.75"), S("1")};
    QTest::newRow("no binary noise")
        << QStringList{S("10"), S("10"), S("10")} << QStringList{S("0.1"), S("0.2"), S("0.3")};
    QTest::newRow("decimal dT floored")
        << QStringList{S("12.7"), S("3")} << QStringList{S("0.12"), S("0.15")};
    // Unreadable cells add nothing but still get a time, so the sum stays at 7 until the final 1
    // makes it 8.
    QTest::newRow("not a number counts 0")
        << QStringList{S("7"), S("x"), S("-5"), S("1")}
        << QStringList{S("0.07"), S("0.07"), S("0.07"), S("0.08")};
    // The sum of 65534 is beyond a signed 16-bit number, so the total needs a wider type than a
    // single dT.
    QTest::newRow("large") << QStringList{S("32767"), S("32767")}
                           << QStringList{S("327.67"), S("655.34")};
    // Adding 0.1 sixty times drifts to 5.99999999999999; the times of a long
    // sequence stay exact.
    QStringList tens(60, S("10"));
    QStringList tensTimes;
    // Each expected time comes from one division rather than from repeated adding, so no error
    // builds up in it.
    for (int i = 1; i <= 60; ++i)
        tensTimes << QString::number(i / 10.0);
    QTest::newRow("sixty steps of 10 end at 6") << tens << tensTimes;
    QStringList ones(100, S("1"));
    QStringList onesTimes;
    for (int i = 1; i <= 100; ++i)
        onesTimes << QString::number(i / 100.0);
    QTest::newRow("a hundred steps of 1 end at 1") << ones << onesTimes;
}

void tst_StepTable::recomputeTotalTimes()
{
    QFETCH(QStringList, dts);
    QFETCH(QStringList, times);
    StepTable g;
    const int n = static_cast<int>(dts.size());
    g.setColumnCount(n + 2);
    for (int i = 0; i < n; ++i)
        g.setCell(StepTable::DtRow, i + 1, dts[i]);
    // Old text in the trailing column shows that the loop over the steps stops before it.
    g.setCell(StepTable::TtRow, n + 1, S("stale"));
    g.setCursor(StepTable::FirstServoRow + 2, 1);
    g.recomputeTotalTimes();
    for (int i = 0; i < n; ++i)
        QCOMPARE(g.cell(StepTable::TtRow, i + 1), times[i]);
    QCOMPARE(g.cell(StepTable::TtRow, n + 1), S("stale")); // trailing column untouched
    QCOMPARE(g.cursorRow(), StepTable::FirstServoRow + 2);
    QCOMPARE(g.cursorCol(), 1);
}

void tst_StepTable::parkAndRestore()
{
    StepTable g;
    g.setColumnCount(6);
    g.setCell(StepTable::HeaderRow, 1, S("1"));
    // A header is the column number, optionally followed by a CR and a label. Only the first CR
    // separates them, so later ones belong to the label.
    g.setCell(StepTable::HeaderRow, 2, S("2\rwave"));
    g.setCell(StepTable::HeaderRow, 3, S("3\r")); // bare CR
    g.setCell(StepTable::HeaderRow, 4, S("9\rold number\rsecond CR"));
    g.setCursor(StepTable::FirstServoRow + 1, 2);
    // Parking overwrites this time with the label, so times have to be computed again once the
    // labels are restored.
    g.setCell(StepTable::TtRow, 2, S("0.5"));
    // The copy is independent of g and keeps the state before parking for the comparisons below.
    const StepTable unparked = g;
    g.parkLabels(1, 4);
    QCOMPARE(g.rangeText(StepTable::TtRow, 1, StepTable::TtRow, 4),
             S("\twave\t\told number\rsecond CR"));
    // The text with the labels parked can be read without parking them.
    const int ranges[][4] = {{3, 1, 3, 4}, {1, 0, 5, 5}, {2, 2, 4, 3}, {4, 1, 6, 4}, {3, 4, 1, 2}};
    // Each range is start row, start column, end row, end column. They cover the tT row alone,
    // among other rows and not at all, and the last one has its bounds reversed.
    for (const auto& r : ranges)
        QCOMPARE(unparked.rangeTextWithLabels(r[0], r[1], r[2], r[3]),
                 g.rangeText(r[0], r[1], r[2], r[3]));
    QCOMPARE(g.cell(StepTable::HeaderRow, 2), S("2\rwave")); // headers unchanged while parked
    // The number comes from the column, not from the old header: "9" in column 4 becomes "4" and
    // its label stays. An empty label leaves no CR, so "3\r" becomes "3".
    g.restoreLabels(1, 4);
    QCOMPARE(g.cell(StepTable::HeaderRow, 1), S("1"));
    QCOMPARE(g.cell(StepTable::HeaderRow, 2), S("2\rwave"));
    QCOMPARE(g.cell(StepTable::HeaderRow, 3), S("3"));
    QCOMPARE(g.cell(StepTable::HeaderRow, 4), S("4\rold number\rsecond CR"));
    QCOMPARE(g.label(4), S("old number\rsecond CR"));
    QCOMPARE(g.cursorRow(), StepTable::FirstServoRow + 1);
    QCOMPARE(g.cursorCol(), 2);
    // Renumbering gives the headers what parking and restoring gives them.
    StepTable renumbered = unparked;
    renumbered.renumberHeaders(1, 4);
    // Columns 0 and 5 lie outside the renumbered range and are compared to show that they stay as
    // they were.
    QCOMPARE(renumbered.rangeText(StepTable::HeaderRow, 0, StepTable::HeaderRow, 5),
             g.rangeText(StepTable::HeaderRow, 0, StepTable::HeaderRow, 5));
    QCOMPARE(StepTable::headerText(7, QString()), S("7"));
    QCOMPARE(StepTable::headerText(7, S("x")), S("7\rx"));
}

void tst_StepTable::thirtyTwoUnits()
{
    StepTable g;
    g.setRowCount(StepTable::MaxRows);
    QCOMPARE(g.units(), 32);
    // 32 units of 8 servos after the four top rows end at row 4 + 256 - 1 = 259. That is servo 255
    // counted from 0, the last servo of unit 31.
    QCOMPARE(g.lastServoRow(), 259);
    const int servo = g.lastServoRow() - StepTable::FirstServoRow;
    QCOMPARE(servo % 8, 7);
    QCOMPARE(servo / 8, 31);
    g.setSelection(StepTable::InRow, g.lastServoRow(), 1, 1);
    // Rows 1 to 259 are 259 rows, with 258 CRs between them.
    QCOMPARE(g.selectionText().count(u'\r'), 258);
}

namespace {

// Counts the notices and keeps the rectangle of the latest one, as first row and column, then last
// row and column.
struct CountingObserver : TableObserver
{
    int cells = 0, cursor = 0;
    int r1 = -1, c1 = -1, r2 = -1, c2 = -1;
    void cellsChanged(int a, int b, int c, int d) override
    {
        ++cells;
        r1 = a, c1 = b, r2 = c, c2 = d;
    }
    void columnCountChanged(int, int) override {}
    void rowCountChanged(int, int) override {}
    void cursorChanged() override { ++cursor; }
};

} // namespace

void tst_StepTable::batchedNotification()
{
    StepTable g;
    // The table is sized before the observer is set, so the counts start with the cell writes.
    g.setColumnCount(12);
    CountingObserver o;
    g.setObserver(&o);
    for (int c = 1; c <= 10; ++c)
        g.setCell(StepTable::DtRow, c, S("10"));
    // Single cell writes are reported one by one, which is what the batch below is measured
    // against.
    QCOMPARE(o.cells, 10);
    o.cells = 0;
    g.recomputeTotalTimes();
    // Ten times are written but reported as one rectangle, row 3 from column 1 to 10, so a view
    // can repaint once.
    QCOMPARE(o.cells, 1);
    QCOMPARE(o.r1, 3);
    QCOMPARE(o.c1, 1);
    QCOMPARE(o.c2, 10);
    // The observer is destroyed before the table, since it was declared later. Taking it out first
    // leaves the table no pointer to a dead object.
    g.setObserver(nullptr);
}

QTEST_GUILESS_MAIN(tst_StepTable)
#include "tst_steptable.moc"
