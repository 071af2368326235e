#include "core/TextTable.h"

#include <QTest>

using namespace kavrel;

namespace {

// A table whose every cell names its place, so that any misplaced cell shows.
TextTable filled(int rows, int cols)
{
    TextTable t(rows, cols);
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            t.setCell(r, c, QString::number(r) + u':' + QString::number(c));
    return t;
}

bool sameCells(const TextTable& a, const TextTable& b)
{
    if (a.rowCount() != b.rowCount() || a.columnCount() != b.columnCount())
        return false;
    for (int c = 0; c < a.columnCount(); ++c)
        for (int r = 0; r < a.rowCount(); ++r)
            if (a.cell(r, c) != b.cell(r, c))
                return false;
    return true;
}

} // namespace

class tst_TextTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shiftMatchesTextRoundTrip_data();
    void shiftMatchesTextRoundTrip();
    void swapExchangesRowsOnly();
    void separatorsAreAccounted();
};

void tst_TextTable::shiftMatchesTextRoundTrip_data()
{
    QTest::addColumn<int>("r1");
    QTest::addColumn<int>("r2");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("by");
    QTest::newRow("all but the header, right by one") << 1 << 11 << 2 << 8 << 1;
    QTest::newRow("all but the header, left by three") << 1 << 11 << 1 << 8 << -3;
    QTest::newRow("narrow band, right by two") << 4 << 5 << 0 << 9 << 2;
    QTest::newRow("narrow band, left by one") << 3 << 3 << 3 << 9 << -1;
    QTest::newRow("shift wider than the range") << 1 << 11 << 2 << 4 << 5;
    QTest::newRow("left to the very end") << 0 << 11 << 0 << 9 << -10;
    QTest::newRow("range past the table") << 1 << 20 << 5 << 30 << 2;
}

void tst_TextTable::shiftMatchesTextRoundTrip()
{
    QFETCH(int, r1);
    QFETCH(int, r2);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, by);
    TextTable direct = filled(12, 10);
    TextTable viaText = direct;
    direct.shiftColumnRows(r1, r2, first, last, by);

    // The same move done the way the commands describe it: read the text of
    // the cells that stay in range, empty the range, write the text shifted.
    const int lastIn = std::min(last, viaText.columnCount() - 1);
    const int rowEnd = std::min(r2, viaText.rowCount() - 1);
    const int srcFirst = by > 0 ? first : first - by;
    const int srcLast = by > 0 ? lastIn - by : lastIn;
    const QString moved =
        srcFirst <= srcLast ? viaText.rangeText(r1, srcFirst, rowEnd, srcLast) : QString();
    for (int c = first; c <= lastIn; ++c)
        for (int r = r1; r <= rowEnd; ++r)
            viaText.setCell(r, c, QString());
    if (srcFirst <= srcLast)
        viaText.setRangeText(r1, srcFirst + by, rowEnd, srcLast + by, moved);
    QVERIFY(sameCells(direct, viaText));
}

void tst_TextTable::swapExchangesRowsOnly()
{
    TextTable t = filled(6, 4);
    const TextTable before = t;
    std::vector<TextTable::Column> other = TextTable(6, 2).columnsCopy(0, 1);
    other[0][2] = QStringLiteral("x");
    other[1][0] = QStringLiteral("header stays out");
    t.swapColumnRows(1, 5, 2, other);
    QCOMPARE(t.cell(2, 2), u"x"_qs);
    QCOMPARE(t.cell(0, 3), before.cell(0, 3));
    QCOMPARE(t.cell(1, 3), QString());
    QCOMPARE(t.cell(3, 1), before.cell(3, 1));
    QCOMPARE(other[0][3], before.cell(3, 2));
    QCOMPARE(other[1][0], u"header stays out"_qs);
    QCOMPARE(other[1][5], before.cell(5, 3));
    // Swapping back restores the table.
    t.swapColumnRows(1, 5, 2, other);
    QVERIFY(sameCells(t, before));
}

void tst_TextTable::separatorsAreAccounted()
{
    TextTable t = filled(5, 6);
    QVERIFY(!t.rowsHoldSeparators(0, 4));
    t.setCell(0, 2, QStringLiteral("1\rlabel"));
    t.setCell(3, 4, QStringLiteral("a\tb"));
    QVERIFY(t.rowsHoldSeparators(0, 0));
    QVERIFY(!t.rowsHoldSeparators(1, 2));
    QVERIFY(t.rowsHoldSeparators(1, 4));
    // Moving keeps the cell; overwriting, shifting out or dropping it
    // forgets it.
    t.shiftColumnRows(1, 4, 0, 5, -1);
    QCOMPARE(t.cell(3, 3), u"a\tb"_qs);
    QVERIFY(t.rowsHoldSeparators(3, 3));
    t.setRangeText(3, 3, 3, 3, u"plain");
    QVERIFY(!t.rowsHoldSeparators(1, 4));
    t.setCell(2, 5, QStringLiteral("\r"));
    t.shiftColumnRows(1, 4, 0, 5, 1);
    QVERIFY(!t.rowsHoldSeparators(2, 2));
    t.setCell(4, 5, QStringLiteral("\t"));
    t.setColumnCount(5);
    QVERIFY(!t.rowsHoldSeparators(4, 4));
    t.setColumnCount(6);
    t.setCell(4, 1, QStringLiteral("\t"));
    t.setCell(4, 1, QStringLiteral("no tab"));
    QVERIFY(!t.rowsHoldSeparators(4, 4));
    t.setCell(4, 1, QStringLiteral("\t"));
    t.setRowCount(4);
    t.setRowCount(5);
    QVERIFY(t.rowsHoldSeparators(0, 0));
    QVERIFY(!t.rowsHoldSeparators(1, 4));
}

QTEST_GUILESS_MAIN(tst_TextTable)
#include "tst_texttable.moc"
