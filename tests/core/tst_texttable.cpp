/*
 * Checks TextTable and CellColumn by making the same change twice: once through the class under
 * test, once on a plain copy of the cells, and comparing the two. The plain side is a Model, a
 * vector of QStrings, or the same table changed by another route, such as reading its text,
 * emptying the range and writing the text back. Random edits come from generators with fixed
 * seeds, so a failing step happens again at the same place. Other tests look at what a cell
 * comparison can't show: which columns two tables share, which range an observer is told of, and
 * how far the bytes of a text have been read.
 */
#include "core/TableObserver.h"
#include "core/TextTable.h"

#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <array>
#include <tuple>

using namespace kavrel;

namespace {

// A table whose every cell names its place, so that any misplaced cell shows.
TextTable filled(int rows, int cols)
{
    // The cell at row 2, column 3 holds "2:3". No cell is empty or holds a TAB or CR, so an
    // emptied cell stands out and the text of a range splits back into the same cells.
    TextTable t(rows, cols);
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            t.setCell(r, c, QString::number(r) + u':' + QString::number(c));
    return t;
}

// The sizes are compared first, since the loops run over the size of `a` alone: a larger `b` with
// the same leading cells would otherwise pass as equal.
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

// The same table kept the plain way, one text per cell, with each operation
// written out as its description says.
struct Model
{
    // Has to equal the length of each vector in `cols`; setRowCount changes both together. The
    // bounds checks rely on it.
    int rows = 0;
    std::vector<std::vector<QString>> cols; // cols[c][r]

    Model(int r, int c) : rows(r), cols(static_cast<std::size_t>(c), std::vector<QString>(r)) {}
    int columnCount() const { return static_cast<int>(cols.size()); }
    // Does no bounds check, so callers keep r and c inside the model. Reads that may fall outside
    // go through cell(), which gives an empty text there.
    QString& at(int r, int c)
    {
        return cols[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
    }
    QString cell(int r, int c) const
    {
        if (r < 0 || r >= rows || c < 0 || c >= columnCount())
            return QString();
        return cols[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
    }
    // Columns are dropped and added at the right end. Shrinking from 8 to 5 and growing back to 8
    // leaves columns 5 to 7 empty, with no trace of their old texts.
    void setColumnCount(int n)
    {
        cols.resize(static_cast<std::size_t>(n), std::vector<QString>(rows));
    }
    void setRowCount(int n)
    {
        rows = n;
        for (auto& c : cols)
            c.resize(static_cast<std::size_t>(n));
    }
    // Cells outside the table count as empty but keep their separators: rows -1..0 by columns 0..1
    // of a filled table give "\t\r0:0\t0:1". An upside-down range gives an empty text.
    QString rangeText(int r1, int c1, int r2, int c2) const
    {
        QStringList lines;
        for (int r = r1; r <= r2; ++r) {
            QStringList cells;
            for (int c = c1; c <= c2; ++c)
                cells << cell(r, c);
            lines << cells.join(u'\t');
        }
        return lines.join(u'\r');
    }
    void setRangeText(int r1, int c1, int r2, int c2, const QString& text)
    {
        const QStringList lines = text.split(u'\r');
        for (int i = 0; i < lines.size() && r1 + i <= std::min(r2, rows - 1); ++i) {
            const QStringList cells = lines[i].split(u'\t');
            for (int j = 0; j < cells.size() && c1 + j <= std::min(c2, columnCount() - 1); ++j)
                at(r1 + i, c1 + j) = cells[j];
        }
    }
    // Cells move within first..last only: what leaves the range is lost and what nothing moves
    // into becomes empty. With columns 2..4 and by = 1, column 4 takes 3, column 3 takes 2, and
    // column 2 is emptied because its source, column 1, is outside.
    void shift(int r1, int r2, int first, int last, int by)
    {
        // The sources are read from a copy, because a shift to the right would otherwise read
        // columns already overwritten: column 3 would take column 2 after column 2 had been
        // emptied.
        const Model old = *this;
        for (int c = first; c <= last; ++c)
            for (int r = r1; r <= r2; ++r)
                at(r, c) = c - by >= first && c - by <= last ? old.cell(r, c - by) : QString();
    }
    bool rowHoldsSeparator(int r) const
    {
        for (const auto& c : cols)
            if (c[static_cast<std::size_t>(r)].contains(u'\t') ||
                c[static_cast<std::size_t>(r)].contains(u'\r'))
                return true;
        return false;
    }
};

// Reads each cell in three ways, as a text, as a view and as a length, since each could go wrong
// alone. `why` is set only when the result is false.
bool sameAs(const TextTable& t, const Model& m, QString* why)
{
    if (t.rowCount() != m.rows || t.columnCount() != m.columnCount()) {
        *why = QStringLiteral("size %1 x %2").arg(t.rowCount()).arg(t.columnCount());
        return false;
    }
    for (int c = 0; c < m.columnCount(); ++c)
        for (int r = 0; r < m.rows; ++r)
            if (t.cell(r, c) != m.cell(r, c) || t.cellView(r, c) != m.cell(r, c) ||
                t.cellLength(r, c) != m.cell(r, c).size()) {
                *why = QStringLiteral("cell %1,%2: %3 instead of %4")
                           .arg(r)
                           .arg(c)
                           .arg(t.cell(r, c), m.cell(r, c));
                return false;
            }
    // Rows are asked one at a time: over a band, a row wrongly said to hold separators would be
    // hidden by a neighbour that does hold one.
    for (int r = 0; r < m.rows; ++r)
        if (t.rowsHoldSeparators(r, r) != m.rowHoldsSeparator(r)) {
            *why = QStringLiteral("separators of row %1").arg(r);
            return false;
        }
    return true;
}

// Cells of every kind a column must hold: empty, short digits, decimals,
// Latin-1 and wider characters, a surrogate pair, long text; `separators`
// adds cells with a TAB or a CR.
QString randomCell(QRandomGenerator& rng, bool separators)
{
    static const QStringList kinds = {
        QString(),       u"0"_qs,      u"7"_qs,          u"127"_qs,      u"255"_qs, u"12.5"_qs,
        u"caf\u00e9"_qs, u"\u03a9"_qs, u"\U0001F600"_qs, u"1\rlabel"_qs, u"a\tb"_qs};
    // Draws 0 to 8 give the first nine kinds and 9 gives a long text. Draws 10 and 11 give kinds 9
    // and 10, the two with a CR and a TAB, and with `separators` false the bound of 10 keeps them
    // out. A kind added to the list has to keep the separator cells last and move these numbers.
    const int kind = rng.bounded(separators ? 12 : 10);
    if (kind < 9)
        return kinds[kind];
    if (kind == 9) {
        // 100 to 399 characters, each a digit or a character from 0xe0 to 0x2df. That span crosses
        // 0xff, the end of Latin-1, so narrow and wide characters stand side by side in one cell.
        QString longText;
        const int n = rng.bounded(100, 400);
        for (int i = 0; i < n; ++i)
            longText += QChar(rng.bounded(2) ? u'0' + rng.bounded(10) : 0xe0 + rng.bounded(0x200));
        return longText;
    }
    return kinds[kind - 1];
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its rows. The class has no data members, so no test depends on what another one
// left behind.
class tst_TextTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shiftMatchesTextRoundTrip_data();
    void shiftMatchesTextRoundTrip();
    void swapExchangesRowsOnly();
    void separatorsAreAccounted();
    void randomEditsMatchAPlainModel_data();
    void randomEditsMatchAPlainModel();
    void copiesShareTheColumnsTheyDoNotChange();
    void columnFollowsEveryWrite();
    void columnsMadeTogetherLiveApart();
    void largeRangeTextMatchesItsRows();
    void largeTextWrittenInPartsMatchesAPlainModel();
    void linesFromBytesMatchTheirText_data();
    void linesFromBytesMatchTheirText();
    void linesFromBytesRefuseWhatDoesNotFit();
};

// The rows are for a table of 12 rows and 10 columns. Besides plain moves they cover shifts that
// push every cell out (columns 2..4 by 5, columns 0..9 by -10) and a range reaching past the last
// row and column, which has to act as if cut off at row 11 and column 9.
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
    // Only cells whose target is still in range are moved. Columns 2..8 by 1 read 2..7 and write
    // 3..8; columns 1..8 by -3 read 4..8 and write 1..5. Columns 2..4 by 5 give srcLast = -1,
    // below srcFirst, so nothing is moved and the range is only emptied.
    const int srcFirst = by > 0 ? first : first - by;
    const int srcLast = by > 0 ? lastIn - by : lastIn;
    // The text has to be read before the loop below empties the range, because source and target
    // columns overlap in most of the rows.
    const QString moved =
        srcFirst <= srcLast ? viaText.rangeText(r1, srcFirst, rowEnd, srcLast) : QString();
    for (int c = first; c <= lastIn; ++c)
        for (int r = r1; r <= rowEnd; ++r)
            viaText.setCell(r, c, QString());
    if (srcFirst <= srcLast)
        viaText.setRangeText(r1, srcFirst + by, rowEnd, srcLast + by, moved);
    QVERIFY(sameCells(direct, viaText));
}

// Rows 1..5 of columns 2 and 3 change places with columns 0 and 1 of `other`. Row 0 is outside the
// band, so both headers stay where they are, and the empty cells of `other` arrive as empty cells.
// Nothing is lost on the way, which is why the same call a second time undoes the first.
void tst_TextTable::swapExchangesRowsOnly()
{
    TextTable t = filled(6, 4);
    const TextTable before = t;
    TextTable other(6, 2);
    other.setCell(2, 0, QStringLiteral("x"));
    other.setCell(0, 1, QStringLiteral("header stays out"));
    t.swapColumnRows(1, 5, 2, other);
    QCOMPARE(t.cell(2, 2), u"x"_qs);
    QCOMPARE(t.cell(0, 3), before.cell(0, 3));
    QCOMPARE(t.cell(1, 3), QString());
    QCOMPARE(t.cell(3, 1), before.cell(3, 1));
    QCOMPARE(other.cell(3, 0), before.cell(3, 2));
    QCOMPARE(other.cell(0, 1), u"header stays out"_qs);
    QCOMPARE(other.cell(5, 1), before.cell(5, 3));
    // Swapping back restores the table.
    t.swapColumnRows(1, 5, 2, other);
    QVERIFY(sameCells(t, before));
}

// Each cell with a TAB or CR is made to vanish in a different way, and its row has to stop
// reporting it: overwritten through a range, shifted past the last column, cut off with its
// column, overwritten by setCell, and cut off with its row.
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
    // The CR put into row 0 at the start is still there: both shifts began at row 1, and column 2
    // and row 0 outlived every change of size.
    QVERIFY(t.rowsHoldSeparators(0, 0));
    QVERIFY(!t.rowsHoldSeparators(1, 4));
}

void tst_TextTable::randomEditsMatchAPlainModel_data()
{
    // The row numbers given to the table's constructor as kept apart from the columns. What the
    // table holds must not depend on them, so each seed runs with none, with two and with all. The
    // longest list goes to row 15 because the edits can grow the table from 10 rows to 13.
    QTest::addColumn<std::vector<int>>("apart");
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 3u}) {
        QTest::addRow("every row in the columns, %u", seed) << std::vector<int>{} << seed;
        QTest::addRow("header and times apart, %u", seed) << std::vector<int>{0, 3} << seed;
        QTest::addRow("all rows apart, %u", seed)
            << std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15} << seed;
    }
}

void tst_TextTable::randomEditsMatchAPlainModel()
{
    // Random edits of every kind on the table and on the model side by side;
    // copies taken on the way must keep what they held whatever follows.
    QFETCH(std::vector<int>, apart);
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    TextTable t(10, 8, apart);
    Model m(10, 8);
    struct Kept
    {
        TextTable table;
        Model model;
    };
    std::vector<Kept> kept;
    QString why;
    for (int step = 0; step < 600; ++step) {
        const int cols = t.columnCount();
        const int rows = t.rowCount();
        // Column moves are mostly of whole columns, or of all rows but the
        // first, as the step commands make them.
        int r1 = rng.bounded(rows), r2 = rng.bounded(r1, rows);
        // r1 and r2 drawn above lie within the table, with r1 <= r2. Half of the time they are
        // replaced by a band from row 0 or 1 to the last row; the min keeps r1 at 0 when the table
        // is down to one row.
        if (rng.bounded(2)) {
            r1 = rng.bounded(std::min(2, rows));
            r2 = rows - 1;
        }
        const int c1 = rng.bounded(cols), c2 = rng.bounded(c1, cols);
        // True when no row of the band holds a TAB or CR anywhere. The swap below runs only then.
        const bool plainBand = [&] {
            for (int r = r1; r <= r2; ++r)
                if (m.rowHoldsSeparator(r))
                    return false;
            return true;
        }();
        QString op;
        // A pick below 8 selects the case of that number, and the higher picks add weight to the
        // common edits. Out of 44, cell writes get 14 (0, 1 and 8 to 19), range texts and shifts
        // 11 each, and writes from another table 4.
        switch (const int pick = rng.bounded(44); pick < 8    ? pick
                                                  : pick < 20 ? 0
                                                  : pick < 30 ? 2
                                                  : pick < 40 ? 3
                                                              : 9) {
        case 0:
        case 1: {
            const int r = rng.bounded(rows), c = rng.bounded(cols);
            const QString text = randomCell(rng, true);
            op = QStringLiteral("setCell %1,%2").arg(r).arg(c);
            t.setCell(r, c, text);
            m.at(r, c) = text;
            break;
        }
        case 2: {
            // Text as another program would give it: lines and cells that
            // may fall short of the range or go past it.
            QStringList lines;
            // One line up to one more than the range has rows: for rows 3..5 that is 1 to 4 lines.
            // The cells of a line are drawn the same way. They hold no separators, since a TAB
            // inside a cell would split it and move the rest of its line.
            for (int i = rng.bounded(1, r2 - r1 + 3); i > 0; --i) {
                QStringList cells;
                for (int j = rng.bounded(1, c2 - c1 + 3); j > 0; --j)
                    cells << randomCell(rng, false);
                lines << cells.join(u'\t');
            }
            const QString text = lines.join(u'\r');
            op = QStringLiteral("setRangeText %1..%2 x %3..%4").arg(r1).arg(r2).arg(c1).arg(c2);
            t.setRangeText(r1, c1, r2, c2, text);
            m.setRangeText(r1, c1, r2, c2, text);
            break;
        }
        case 3: {
            // From -cols to cols, both included, so some shifts empty the whole band and some are
            // by 0, which has to leave the table as it is.
            const int by = rng.bounded(-cols, cols + 1);
            op = QStringLiteral("shift %1..%2 x %3..%4 by %5")
                     .arg(r1)
                     .arg(r2)
                     .arg(c1)
                     .arg(c2)
                     .arg(by);
            t.shiftColumnRows(r1, r2, c1, c2, by);
            if (by != 0)
                m.shift(r1, r2, c1, c2, by);
            break;
        }
        case 4: {
            op = QStringLiteral("copy %1..%2 from %3 to %4").arg(r1).arg(r2).arg(c1).arg(c2);
            t.copyColumnRows(r1, r2, c1, c2);
            for (int r = r1; r <= r2; ++r)
                m.at(r, c2) = m.cell(r, c1);
            break;
        }
        case 5: {
            if (!plainBand)
                break;
            // The other side: a copy of some columns, changed, without
            // separators in the band.
            const int first = rng.bounded(cols), last = rng.bounded(first, cols);
            TextTable other = t.columnsCopy(first, last);
            // Built from the model, not from the copy, so that a fault in columnsCopy shows up as
            // well.
            Model theirs(rows, last - first + 1);
            for (int c = 0; c <= last - first; ++c)
                for (int r = 0; r < rows; ++r)
                    theirs.at(r, c) = m.cell(r, first + c);
            for (int k = rng.bounded(4); k > 0; --k) {
                const int r = rng.bounded(r1, r2 + 1), c = rng.bounded(last - first + 1);
                const QString text = randomCell(rng, false);
                other.setCell(r, c, text);
                theirs.at(r, c) = text;
            }
            op = QStringLiteral("swap %1..%2 at %3 with %4..%5")
                     .arg(r1)
                     .arg(r2)
                     .arg(c1)
                     .arg(first)
                     .arg(last);
            t.swapColumnRows(r1, r2, c1, other);
            // Columns of the other table that would land past the right edge aren't swapped. With
            // c1 = 6, four columns in `other` and 8 in the table, only columns 6 and 7 change
            // places, and the last two of `other` keep their cells.
            for (int c = c1; c < std::min(c1 + theirs.columnCount(), cols); ++c)
                for (int r = r1; r <= r2; ++r)
                    std::swap(m.at(r, c), theirs.at(r, c - c1));
            QVERIFY2(sameAs(other, theirs, &why), qPrintable(op + u": other side, "_qs + why));
            break;
        }
        case 6: {
            // Never 0, and neither is the row count below: the next step draws its places with
            // bounded(cols) and bounded(rows), which need at least one of each.
            const int n = rng.bounded(1, 12);
            op = QStringLiteral("columns %1").arg(n);
            t.setColumnCount(n);
            m.setColumnCount(n);
            break;
        }
        case 7: {
            const int n = rng.bounded(1, 14);
            op = QStringLiteral("rows %1").arg(n);
            t.setRowCount(n);
            m.setRowCount(n);
            break;
        }
        case 9: {
            // Cells of another table written over a range: a copy of some
            // of this table's columns, changed (laid out alike, so whole
            // columns may be shared), or a table of another shape.
            const bool alike = rng.bounded(2) == 0;
            const int first = rng.bounded(cols), last = rng.bounded(first, cols);
            TextTable other =
                alike ? t.columnsCopy(first, last)
                      : TextTable(rng.bounded(1, 14), rng.bounded(1, 6),
                                  rng.bounded(2) ? std::vector<int>{0, 3} : std::vector<int>{});
            Model theirs(other.rowCount(), other.columnCount());
            for (int c = 0; c < other.columnCount(); ++c)
                for (int r = 0; r < other.rowCount(); ++r)
                    theirs.at(r, c) = alike ? m.cell(r, first + c) : QString();
            // A table of another shape starts empty, so it gets up to 39 writes to have something
            // to copy; a copy of this table's columns gets at most 3, so that many of its columns
            // stay unchanged.
            for (int k = rng.bounded(alike ? 4 : 40); k > 0; --k) {
                const int r = rng.bounded(other.rowCount()), c = rng.bounded(other.columnCount());
                const QString text = randomCell(rng, true);
                other.setCell(r, c, text);
                theirs.at(r, c) = text;
            }
            // Mostly the same rows, as the pastes of whole columns have them.
            const int sr1 =
                rng.bounded(2) && r1 < other.rowCount() ? r1 : rng.bounded(other.rowCount());
            const int sr2 = rng.bounded(sr1, other.rowCount());
            const int sc1 = rng.bounded(other.columnCount());
            const int sc2 = rng.bounded(sc1, other.columnCount());
            op = QStringLiteral("setRangeFrom %1..%2 x %3..%4 of %5..%6 x %7..%8")
                     .arg(r1)
                     .arg(r2)
                     .arg(c1)
                     .arg(c2)
                     .arg(sr1)
                     .arg(sr2)
                     .arg(sc1)
                     .arg(sc2);
            t.setRangeFrom(r1, c1, r2, c2, other, sr1, sc1, sr2, sc2);
            const QString text = theirs.rangeText(sr1, sc1, sr2, sc2);
            // Asks about whole rows of the source, so a separator in a column outside sc1..sc2
            // also skips the comparison with the text. That loses a check but can't make a wrong
            // one.
            const bool clean = !other.rowsHoldSeparators(sr1, sr2);
            // Taken before `m` changes, so that writing the text starts from the same cells as the
            // direct copy.
            Model viaText = m;
            // The write ends at the first of three limits: the target range, the table's edge and
            // the end of the source. With r1 = 2, r2 = 8, 10 rows and source rows 1..3, the limits
            // are 8, 9 and 4, so rows 2..4 are written and 5..8 keep their cells.
            for (int r = r1; r <= std::min({r2, rows - 1, r1 + sr2 - sr1}); ++r)
                for (int c = c1; c <= std::min({c2, cols - 1, c1 + sc2 - sc1}); ++c)
                    m.at(r, c) = theirs.cell(sr1 + r - r1, sc1 + c - c1);
            // Without separators the cells are what their text gives.
            if (clean) {
                viaText.setRangeText(r1, c1, r2, c2, text);
                QVERIFY2(viaText.cols == m.cols, qPrintable(op + u": not the text's cells"_qs));
            }
            QVERIFY2(sameAs(other, theirs, &why), qPrintable(op + u": other side, "_qs + why));
            break;
        }
        case 8: {
            op = QStringLiteral("keep a copy");
            if (rng.bounded(2))
                kept.push_back(Kept{t, m});
            else
                kept.push_back(Kept{t.columnsCopy(0, cols - 1), m});
            break;
        }
        }
        QVERIFY2(sameAs(t, m, &why),
                 qPrintable(QStringLiteral("step %1, %2: ").arg(step).arg(op) + why));
        // Ranges start as early as -1 and end as late as one past the count, so both sides have to
        // give empty cells outside the table. `rows` and `cols` are from before the edit; after
        // the table has shrunk, the range simply reaches further out.
        const int tr1 = rng.bounded(-1, rows + 1), tr2 = rng.bounded(tr1, rows + 2);
        const int tc1 = rng.bounded(-1, cols + 1), tc2 = rng.bounded(tc1, cols + 2);
        QCOMPARE(t.rangeText(tr1, tc1, tr2, tc2), m.rangeText(tr1, tc1, tr2, tc2));
    }
    for (const Kept& k : kept)
        QVERIFY2(sameAs(k.table, k.model, &why), qPrintable(u"kept copy: "_qs + why));
}

void tst_TextTable::copiesShareTheColumnsTheyDoNotChange()
{
    // An undo snapshot's way: a copy of whole columns, then a step removed
    // from the middle of the table and one cell changed.
    TextTable t = filled(12, 40);
    // The same cells as in `t`, but with rows 0 and 3 kept apart from the columns, so any
    // difference in sharing below comes from the layout alone.
    TextTable t2(12, 40, {0, 3});
    for (int c = 0; c < 40; ++c)
        for (int r = 0; r < 12; ++r)
            t2.setCell(r, c, t.cell(r, c));
    for (TextTable* table : {&t, &t2}) {
        // Column c of the table is column c - 1 of the snapshot, because the copy starts at column
        // 1.
        const TextTable snapshot = table->columnsCopy(1, 38);
        const TextTable before = *table;
        for (int c = 1; c <= 38; ++c)
            QVERIFY(table->sharesColumn(c, snapshot, c - 1));
        // Rows 1.. move; row 0 stays, as a step table's header row does.
        table->shiftColumnRows(1, 11, 20, 38, -1);
        table->setCell(5, 7, u"typed"_qs);
        // Columns left of the shift are still shared, except 7: typing into row 5 gave the table a
        // column of its own there.
        for (int c = 1; c < 20; ++c)
            QCOMPARE(table->sharesColumn(c, snapshot, c - 1), c != 7);
        // After the shift, column c holds what column c + 1 held, which is column c of the
        // snapshot. In `t` the column also contains row 0, which didn't move, so it is a new mix
        // and can't be shared. In `t2` row 0 is kept apart, and the moved columns remain the
        // snapshot's own.
        for (int c = 20; c < 38; ++c)
            QCOMPARE(table->sharesColumn(c, snapshot, c), table == &t2);
        // The snapshot still holds every cell as it was.
        for (int c = 1; c <= 38; ++c)
            for (int r = 0; r < 12; ++r)
                QCOMPARE(snapshot.cell(r, c - 1), before.cell(r, c));
        QCOMPARE(table->cell(5, 7), u"typed"_qs);
        QCOMPARE(table->cell(4, 20), before.cell(4, 21));
        QCOMPARE(table->cell(0, 20), before.cell(0, 20));
    }
}

void tst_TextTable::columnFollowsEveryWrite()
{
    // Writes of every length into one column, held alone (written in place)
    // or shared with a copy (written anew), narrow and wide.
    QRandomGenerator rng(11);
    CellColumn column(12);
    std::vector<QString> model(12);
    std::vector<std::pair<CellColumn, std::vector<QString>>> copies;
    for (int step = 0; step < 3000; ++step) {
        const int i = rng.bounded(column.size());
        const QString text = randomCell(rng, true);
        if (rng.bounded(50) == 0)
            copies.emplace_back(column, model);
        // The resize ends the step without a write, because `i` was drawn for the old size and may
        // lie past the new one.
        if (rng.bounded(200) == 0) {
            const int size = rng.bounded(1, 20);
            column.resize(size);
            model.resize(static_cast<std::size_t>(size));
            continue;
        }
        column.set(i, text);
        model[static_cast<std::size_t>(i)] = text;
        // The sum of all cell lengths, compared with the column's own total after each write. A
        // total kept up to date by differences would drift here if one write miscounted the text
        // it replaced.
        qsizetype characters = 0;
        QCOMPARE(column.size(), static_cast<int>(model.size()));
        for (int k = 0; k < column.size(); ++k) {
            QCOMPARE(column.text(k), model[static_cast<std::size_t>(k)]);
            QVERIFY(column.equals(k, model[static_cast<std::size_t>(k)]));
            QCOMPARE(column.holdsSeparator(k),
                     model[static_cast<std::size_t>(k)].contains(u'\t') ||
                         model[static_cast<std::size_t>(k)].contains(u'\r'));
            characters += model[static_cast<std::size_t>(k)].size();
        }
        QCOMPARE(column.characters(), characters);
    }
    for (const auto& [copy, cells] : copies)
        for (int k = 0; k < copy.size(); ++k)
            QCOMPARE(copy.text(k), cells[static_cast<std::size_t>(k)]);
}

void tst_TextTable::columnsMadeTogetherLiveApart()
{
    // Columns made in one block, narrow and wide, then written in place,
    // written anew, copied and dropped in random order: each keeps its own
    // cells to the end, whichever goes last.
    QRandomGenerator rng(5);
    for (int round = 0; round < 20; ++round) {
        const int size = rng.bounded(1, 9), count = rng.bounded(1, 12);
        std::vector<std::vector<QString>> model(static_cast<std::size_t>(count));
        std::vector<CellColumn::Piece> pieces;
        for (auto& cells : model) {
            cells.reserve(static_cast<std::size_t>(size));
            for (int i = 0; i < size; ++i) {
                cells.push_back(randomCell(rng, true));
                // A piece points into a text of the model, so the columns have to be built before
                // the model is first changed. Pieces go column by column: with 3 cells a column,
                // pieces[3] is the first cell of column 1. They are marked wide because utf16()
                // gives 16-bit characters, even for plain digits.
                CellColumn::Piece p;
                p.data = cells.back().utf16();
                p.size = cells.back().size();
                p.wide = true;
                pieces.push_back(p);
            }
        }
        std::vector<CellColumn> columns =
            CellColumn::fromPiecesTogether(pieces.data(), size, count);
        std::vector<std::pair<CellColumn, std::vector<QString>>> copies;
        for (int step = 0; step < 60; ++step) {
            const auto k = static_cast<std::size_t>(rng.bounded(count));
            switch (rng.bounded(4)) {
            case 0:
                copies.emplace_back(columns[k], model[k]);
                break;
            case 1:
                // Puts a fresh column in place of one from the common block, so the old one lets
                // go of its part while its neighbours and copies still use theirs.
                columns[k] = CellColumn(size);
                model[k].assign(static_cast<std::size_t>(size), QString());
                break;
            default: {
                const int i = rng.bounded(size);
                // Short texts fit in place, long ones do not.
                const QString text = rng.bounded(2) ? randomCell(rng, true).left(1)
                                                    : randomCell(rng, true).repeated(9);
                columns[k].set(i, text);
                model[k][static_cast<std::size_t>(i)] = text;
            }
            }
            // Copies are dropped at random, so some go before the column they were taken from and
            // others outlive it.
            if (!copies.empty() && rng.bounded(3) == 0)
                copies.erase(copies.begin() + rng.bounded(static_cast<int>(copies.size())));
        }
        for (std::size_t k = 0; k < columns.size(); ++k)
            for (int i = 0; i < size; ++i)
                QCOMPARE(columns[k].text(i), model[k][static_cast<std::size_t>(i)]);
        for (const auto& [copy, cells] : copies)
            for (int i = 0; i < size; ++i)
                QCOMPARE(copy.text(i), cells[static_cast<std::size_t>(i)]);
    }
}

void tst_TextTable::largeRangeTextMatchesItsRows()
{
    // A range large enough to be built in parts, with cells of every length
    // around the four characters written at once, and wide columns: its text
    // is its rows' texts, each built whole, joined by CRs.
    const int rows = 30, cols = 80000;
    TextTable t(rows, cols, {0, 3});
    // Most columns draw from the first seven kinds, with lengths 0 to 6; only columns divisible by
    // 997 may also get the last two, which have characters beyond ASCII. Row 1, column 2 gives 7 +
    // 26 + 0 = 33, and 33 % 7 = 5, so "12345". The c / 1000 term moves the pattern on every
    // thousand columns, so distant parts of a row differ.
    const QStringList kinds = {QString(),   u"7"_qs,      u"42"_qs,     u"127"_qs,      u"1024"_qs,
                               u"12345"_qs, u"123456"_qs, u"\u03a9"_qs, u"caf\u00e9"_qs};
    QStringList lines;
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        for (int c = 0; c < cols; ++c)
            cells << kinds[(r * 7 + c * 13 + c / 1000) % (c % 997 == 0 ? 9 : 7)];
        lines << cells.join(u'\t');
    }
    t.setRangeText(0, 0, rows - 1, cols - 1, lines.join(u'\r'));
    for (const auto& [r1, c1, r2, c2] :
         {std::array{0, 0, rows - 1, cols - 1}, std::array{1, 5, rows - 2, cols - 3},
          std::array{-2, -1, rows + 1, cols + 2}}) {
        // Each row is read by a call of its own. The last of the three ranges goes past the table
        // on all four sides, so its first two lines consist of TABs only.
        QStringList expected;
        for (int r = r1; r <= r2; ++r)
            expected << t.rangeText(r, c1, r, c2);
        QCOMPARE(t.rangeText(r1, c1, r2, c2), expected.join(u'\r'));
    }
    // The loop above compares rangeText with itself; this compares it with the text that was
    // written, so a fault common to small and large ranges can't hide.
    QCOMPARE(t.rangeText(0, 0, rows - 1, cols - 1), lines.join(u'\r'));
}

namespace {

// Keeps only the latest range it was told of; all -1 means that none has come yet. The other
// notifications are ignored because the test using it writes cells only.
struct LastChange : TableObserver
{
    std::array<int, 4> cells{-1, -1, -1, -1};
    void cellsChanged(int r1, int c1, int r2, int c2) override { cells = {r1, c1, r2, c2}; }
    void columnCountChanged(int, int) override {}
    void rowCountChanged(int, int) override {}
    void cursorChanged() override {}
};

} // namespace

void tst_TextTable::largeTextWrittenInPartsMatchesAPlainModel()
{
    // A text over a range long enough to be written in parts of columns on
    // several threads, its lines ending anywhere: before the range, inside
    // it (at the first column, near the ends of parts, empty), exactly at
    // its end or past it; more lines than the range has rows. Over cells of
    // every kind, separators included: the table ends as the plain model
    // says, its account of separators right, the change reported once.
    const int rows = 40, cols = 14000, r1 = 2, r2 = 36, c1 = 3, c2 = cols - 4;
    const int width = c2 - c1 + 1;
    QRandomGenerator rng(23);
    TextTable t(rows, cols, {0, 2, 3});
    Model m(rows, cols);
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            const QString text = c % 50 == 0 || r % 13 == 1 ? randomCell(rng, true)
                                                            : QString::number(rng.bounded(256));
            t.setCell(r, c, text);
            m.at(r, c) = text;
        }
    LastChange change;
    // Set after the table has been filled, so the observer hears of the range writes and not of
    // the single cells.
    t.setObserver(&change);
    for (int round = 0; round < 3; ++round) {
        QStringList lines;
        int longest = 0;
        for (int i = 0; i < r2 - r1 + 4; ++i) {
            const int pick = rng.bounded(8);
            // Lengths near multiples of an eighth of the width, up to two cells either way, put
            // line ends close to where a split into parts may fall. The other picks give one cell,
            // exactly the width, seven cells too many, or any length up to the width.
            const int pieces = pick == 0   ? 1
                               : pick == 1 ? width
                               : pick == 2 ? width + 7
                               : pick == 3 ? width * rng.bounded(1, 8) / 8 + rng.bounded(-2, 3)
                                           : rng.bounded(1, width + 1);
            // The text has 38 lines for 35 rows. The last three are never written, so their
            // lengths must not widen the range expected below.
            if (i < r2 - r1 + 1)
                longest = std::max(longest, pieces);
            QStringList cells;
            for (int j = 0; j < pieces; ++j)
                cells << (rng.bounded(20) ? QString::number(rng.bounded(300))
                                          : randomCell(rng, false));
            lines << (pick == 0 && rng.bounded(2) ? QString() : cells.join(u'\t'));
        }
        const QString text = lines.join(u'\r');
        t.setRangeText(r1, c1, r2, c2, text);
        m.setRangeText(r1, c1, r2, c2, text);
        QString why;
        QVERIFY2(sameAs(t, m, &why), qPrintable(QStringLiteral("round %1: ").arg(round) + why));
        // The reported range ends at the longest written line, cut at the range's edge: a longest
        // line of width + 7 cells gives c1 + width - 1, which is c2. As LastChange keeps just the
        // last report, reports made part by part would end with a smaller range.
        QCOMPARE(change.cells, (std::array{r1, c1, r2, c1 + std::min(longest, width) - 1}));
    }
    // `change` is declared after `t` and so is destroyed before it; the table must not be left
    // pointing at it.
    t.setObserver(nullptr);
}

void tst_TextTable::linesFromBytesMatchTheirText_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("r1");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("filledBefore");
    QTest::newRow("one cell") << 4 << 3 << 1 << 1 << false;
    QTest::newRow("all rows of a fresh table") << 12 << 300 << 0 << 12 << false;
    // Not all of the columns' rows: the others keep their cells.
    QTest::newRow("some rows over cells of every kind") << 12 << 300 << 2 << 7 << true;
    // Several threads and batches, the last batch short.
    QTest::newRow("large, in parts") << 40 << 20001 << 1 << 38 << true;
    QTest::newRow("large, all rows of a fresh table") << 40 << 20001 << 0 << 40 << false;
}

// The columns made straight from a text's bytes are those its text makes,
// whatever the cells held before (separators, wide characters, the same
// text); the bytes the table says it has read are not read again.
void tst_TextTable::linesFromBytesMatchTheirText()
{
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(int, r1);
    QFETCH(int, lines);
    QFETCH(bool, filledBefore);
    QRandomGenerator rng(11);
    TextTable viaBytes(rows, cols, {0, 3});
    if (filledBefore)
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r)
                viaBytes.setCell(r, c, randomCell(rng, true));
    TextTable viaText = viaBytes;
    // Latin-1 cells: empty, numbers, characters above 127, control codes,
    // and now and then the cell's own text again.
    const QStringList kinds = {
        QString(), u"0"_qs, u"127"_qs, u"12.5"_qs, u"\u00e9t\u00e9"_qs, u"\u00ff\n\u0001"_qs,
        u" 9 "_qs};
    QStringList text;
    std::vector<QByteArray> bytes;
    for (int i = 0; i < lines; ++i) {
        QStringList cells;
        for (int c = 1; c < cols; ++c) {
            const int kind = rng.bounded(kinds.size() + 1);
            const QString before = viaText.cell(r1 + i, c);
            const bool latin1 = std::all_of(before.begin(), before.end(), [](QChar ch) {
                return ch.unicode() <= 0xff && ch != u'\t' && ch != u'\r';
            });
            // The old text is used again only if it is Latin-1 without separators, since toLatin1
            // would lose a wider character and a TAB would add a cell. Otherwise kind 7 wraps
            // round to kind 0, the empty text.
            cells << (kind == kinds.size() && latin1 ? before : kinds[kind % kinds.size()]);
        }
        text << cells.join(u'\t');
        bytes.push_back(text.back().toLatin1());
    }
    // The views look straight into `bytes`, so what `told` overwrites is what the table would see
    // if it read there again. `bytes` must not grow or be reassigned from here on.
    std::vector<QByteArrayView> views(bytes.begin(), bytes.end());
    std::vector<qsizetype> readTo(static_cast<std::size_t>(lines), 0);
    // Gets, for each line, the offset up to which it has been read. Offsets may not go back or
    // pass the line's end. For a line of 10 bytes, offsets 4 and then 10 spoil bytes 0..3 and then
    // 4..9.
    const auto told = [&](const std::vector<qsizetype>& offsets) {
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            QVERIFY(offsets[i] >= readTo[i] && offsets[i] <= bytes[i].size());
            // What was read is spoilt: it must not be read again.
            std::fill(bytes[i].data() + readTo[i], bytes[i].data() + offsets[i], '#');
            readTo[i] = offsets[i];
        }
    };
    QVERIFY(viaBytes.setLinesLatin1(r1, 1, cols - 1, views, told));
    viaText.setRangeText(r1, 1, r1 + lines - 1, cols - 1, text.join(u'\r'));
    QVERIFY(sameCells(viaBytes, viaText));
    for (int r = 0; r < rows; ++r)
        QCOMPARE(viaBytes.rowsHoldSeparators(r, r), viaText.rowsHoldSeparators(r, r));
    // Only the large tables have to report their lines as read to the very end; for the small ones
    // any reports, or none, will do.
    if (cols > 1000)
        for (int i = 0; i < lines; ++i)
            QCOMPARE(readTo[static_cast<std::size_t>(i)],
                     bytes[static_cast<std::size_t>(i)].size());
}

void tst_TextTable::linesFromBytesRefuseWhatDoesNotFit()
{
    const TextTable before = filled(5, 4);
    const QByteArray fits = "a\tb\tc", short_ = "a\tb", long_ = "a\tb\tc\td";
    // The table has 5 rows and 4 columns, and each case breaks one rule: a second line with a cell
    // too few or too many, a second line that would be row 5, columns 2..4 where 3 is the last,
    // and a start at row -1.
    for (const auto& [r1, c1, width, second] :
         {std::tuple{0, 1, 3, short_}, std::tuple{0, 1, 3, long_}, std::tuple{4, 1, 3, fits},
          std::tuple{0, 2, 3, fits}, std::tuple{-1, 0, 3, fits}}) {
        TextTable t = before;
        QVERIFY(!t.setLinesLatin1(r1, c1, width, {QByteArrayView(fits), QByteArrayView(second)}));
        // In the first three cases the first line would fit by itself, so an unchanged table shows
        // that a refusal comes before anything is written, not halfway through.
        QVERIFY(sameCells(t, before));
    }
}

// Makes a main() with a QCoreApplication, so the test needs no display. The .moc file has to be
// included below because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_TextTable)
#include "tst_texttable.moc"
