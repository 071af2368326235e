#pragma once

#include "core/CellColumn.h"

#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <functional>
#include <vector>

namespace kavrel {

class TableObserver;

// A rectangle of text cells with a cursor and a selection that are independent
// of each other: writing the cursor leaves the selection alone and vice versa.
//
// Cells are stored column by column, each column one compact block shared
// between copies of the table until one of them changes it (CellColumn), so
// that whole columns move, and copies of them are taken, without touching
// their cells. Rows whose cells change all along the table at once (a step
// table's step numbers and times) are kept apart, row by row, out of the
// columns: writing them copies no column.
class TextTable
{
public:
    struct Selection
    {
        int startRow = 0;
        int endRow = 0;
        int startCol = 0;
        int endCol = 0;
    };

    // `rowsApart`: rows kept row by row (see above); any row may be one.
    TextTable(int rows, int cols, std::vector<int> rowsApart = {});
    virtual ~TextTable() = default;
    TextTable(const TextTable&) = default;
    TextTable& operator=(const TextTable&) = default;
    TextTable(TextTable&&) = default;
    TextTable& operator=(TextTable&&) = default;

    int rowCount() const { return rows_; }
    int columnCount() const { return static_cast<int>(cols_.size()); }
    // Growing appends blank columns at the right; shrinking drops the rightmost.
    void setColumnCount(int count);
    // Growing appends blank rows at the bottom; shrinking drops the lowest.
    void setRowCount(int count);

    // Out-of-range reads give the empty text; out-of-range writes are ignored.
    QString cell(int row, int col) const
    {
        if (row < 0 || row >= rows_ || col < 0 || col >= columnCount())
            return QString();
        const int slot = slot_[static_cast<std::size_t>(row)];
        if (slot < 0)
            return apart_[static_cast<std::size_t>(~slot)][static_cast<std::size_t>(col)];
        return cols_[static_cast<std::size_t>(col)].text(slot);
    }
    // The same text without a copy, valid until the table next changes.
    QAnyStringView cellView(int row, int col) const
    {
        if (row < 0 || row >= rows_ || col < 0 || col >= columnCount())
            return QAnyStringView();
        const int slot = slot_[static_cast<std::size_t>(row)];
        if (slot < 0)
            return apart_[static_cast<std::size_t>(~slot)][static_cast<std::size_t>(col)];
        return cols_[static_cast<std::size_t>(col)].view(slot);
    }
    qsizetype cellLength(int row, int col) const { return cellView(row, col).size(); }
    // The first of rows r1..r2 (inside the table) of column `col` whose text
    // satisfies `test(row, text)`, or r2 + 1 when none does. The text is a
    // QLatin1StringView or a QStringView, as the cell is stored, valid during
    // the call only; `test` must not change the table. The quick way through
    // many cells of a column.
    template <typename Test> int firstCellWhere(int col, int r1, int r2, Test&& test) const
    {
        r1 = std::max(r1, 0);
        r2 = std::min(r2, rows_ - 1);
        if (col < 0 || col >= columnCount())
            return r2 + 1;
        const CellColumn& column = cols_[static_cast<std::size_t>(col)];
        for (int r = r1; r <= r2; ++r) {
            const int slot = slot_[static_cast<std::size_t>(r)];
            if (slot < 0) {
                const QString& cell =
                    apart_[static_cast<std::size_t>(~slot)][static_cast<std::size_t>(col)];
                if (test(r, QStringView(cell)))
                    return r;
                continue;
            }
            const std::uint32_t* e = column.ends();
            const std::uint32_t at = e[slot];
            const qsizetype n = e[slot + 1] - at;
            if (column.isWide() ? test(r, QStringView(column.utf16() + at, n))
                                : test(r, QLatin1StringView(column.latin1() + at, n)))
                return r;
        }
        return r2 + 1;
    }
    void setCell(int row, int col, const QString& text);

    int cursorRow() const { return cursorRow_; }
    int cursorCol() const { return cursorCol_; }
    void setCursor(int row, int col);
    void setCursorRow(int row) { setCursor(row, cursorCol_); }
    void setCursorCol(int col) { setCursor(cursorRow_, col); }

    const Selection& selection() const { return sel_; }
    void setSelection(const Selection& s);
    void setSelection(int startRow, int endRow, int startCol, int endCol)
    {
        setSelection(Selection{startRow, endRow, startCol, endCol});
    }
    void setSelectionRows(int startRow, int endRow);
    void setSelectionCols(int startCol, int endCol);

    // Cells of the selection, row by row: TAB between cells, CR between rows,
    // no CR after the last row. The bounds may be given in either order.
    QString selectionText() const;
    // Distributes text over the selection from its top-left cell: CR starts the
    // next row, TAB the next cell; pieces outside the selection are dropped and
    // cells the text does not reach keep their text.
    void setSelectionText(QStringView text);

    // The text of any rectangle, without touching the selection.
    QString rangeText(int r1, int c1, int r2, int c2) const;
    // The same text with the cells of row `row` read from `rowCells`, one
    // per column of the range, in place of the table's.
    QString rangeText(int r1, int c1, int r2, int c2, int row,
                      const std::vector<QString>& rowCells) const;
    void setRangeText(int r1, int c1, int r2, int c2, QStringView text);
    // Writes rows sr1..sr2 of columns sc1..sc2 of `source` over rows r1..r2
    // of columns c1..c2 from their top-left cell on, what lies outside either
    // rectangle dropped: the same as setRangeText with source's rangeText of
    // those cells, provided none of them holds a separator (see
    // rowsHoldSeparators). Whole columns are shared with `source` where the
    // rows written hold all of a column's stored cells, at the same rows of
    // two tables that lay their rows out alike. `source` is another table.
    void setRangeFrom(int r1, int c1, int r2, int c2, const TextTable& source, int sr1, int sc1,
                      int sr2, int sc2);

    // Whether a cell of rows r1..r2 (any column) holds a TAB or a CR, which a
    // selection text cannot carry: moving such cells through their text would
    // split them, so the direct moves below are only equivalent without them.
    bool rowsHoldSeparators(int r1, int r2) const;
    // Rows r1..r2 of columns first..last move `by` columns (to the right when
    // positive) inside that range: cells pushed past either end of it are
    // dropped and the cells left behind are empty. Other rows stay put. The
    // result is that of reading the range's text and writing it back shifted,
    // provided no moved cell holds a separator.
    void shiftColumnRows(int r1, int r2, int first, int last, int by);
    // Rows r1..r2 of column dst become copies of those of column src.
    void copyColumnRows(int r1, int r2, int src, int dst);
    // A table of whole columns first..last of this one (columns 0.., as many
    // rows, the same rows kept apart, no observer). Cheap: the columns are
    // shared until either side changes them.
    TextTable columnsCopy(int first, int last) const;
    // Rows r1..r2 of columns first.. are exchanged with the same rows of
    // `columns`' columns 0..; the other rows stay on their side. Columns past
    // the table's end are left out. Neither side may hold a separator in
    // those rows (see rowsHoldSeparators), so that the account of them stays
    // right without looking at every cell.
    void swapColumnRows(int r1, int r2, int first, TextTable& columns);
    // Whether column `col` and column `otherCol` of `other` share their
    // stored cells (the rows kept apart aside).
    bool sharesColumn(int col, const TextTable& other, int otherCol) const;

    // Rows r1..r1 + lines.size() - 1 of columns c1..c1 + width - 1 become
    // the cells of `lines`, line i those of row r1 + i: Latin-1 text (one
    // byte a character) of exactly `width` cells joined by TAB, without a
    // CR. The result is that of setRangeText over that rectangle with the
    // lines joined by CR, made straight from the bytes, the columns a few at
    // a time on several threads for a large text. `readTo`, when given, is
    // told now and then, from one thread at a time, that the bytes before
    // offsets[i] of every line i will not be read again. False, with the
    // table unchanged, when the rectangle reaches past the table or a line
    // has another number of cells.
    using ReadTo = std::function<void(const std::vector<qsizetype>& offsets)>;
    bool setLinesLatin1(int r1, int c1, int width, const std::vector<QByteArrayView>& lines,
                        const ReadTo& readTo = {});

    void setObserver(TableObserver* observer) { observer_ = observer; }
    TableObserver* observer() const { return observer_; }

    // Groups many changes into one notification (nestable).
    void beginUpdate() { ++updateDepth_; }
    void endUpdate();

protected:
    void notifyCells(int r1, int c1, int r2, int c2);
    void notifyCursor();

private:
    // Where each row lives: its slot in the columns, or ~index in apart_.
    void layOutRows();
    // Whether rows r1..r2 hold every slot of the columns, so that whole
    // columns may stand for them.
    bool coversColumns(int r1, int r2) const
    {
        return slots_ == 0 || (r1 <= firstSlotRow_ && r2 >= lastSlotRow_);
    }
    // Rows r1 .. r1 + count - 1 of a write, sorted by where they live: in a
    // slot of the columns, or kept apart; `line` counts from r1.
    struct SlotRow
    {
        int slot;
        int line;
    };
    struct ApartRow
    {
        std::vector<QString>* cells;
        int row;
        int line;
    };
    void sortRows(int r1, int count, std::vector<SlotRow>& slotRows,
                  std::vector<ApartRow>& apartRows);
    bool cellHoldsSeparator(int row, int col) const;
    void countSeparators(bool before, bool after, int row);
    void forgetColumns(int first, int last);
    void recountSeparators(const TextTable& source, int firstCol);

    int rows_;
    std::vector<int> apartRows_; // sorted
    std::vector<int> slot_;      // per row
    int slots_ = 0;
    int firstSlotRow_ = 0;
    int lastSlotRow_ = -1;
    std::vector<CellColumn> cols_;
    // Per row kept apart (as apartRows_), one cell per column; empty while
    // the row lies past the table.
    std::vector<std::vector<QString>> apart_;
    // The column every new column starts as: slots_ empty cells.
    CellColumn blank_;
    // Per row, the number of cells holding a TAB or a CR.
    std::vector<int> separatorCells_;
    int cursorRow_ = 0;
    int cursorCol_ = 0;
    Selection sel_;
    TableObserver* observer_ = nullptr;
    int updateDepth_ = 0;
    bool pendingCells_ = false;
    bool pendingCursor_ = false;
    int dirtyR1_ = 0, dirtyC1_ = 0, dirtyR2_ = 0, dirtyC2_ = 0;
};

// Scoped beginUpdate / endUpdate.
class TableUpdate
{
public:
    explicit TableUpdate(TextTable& t) : t_(t) { t_.beginUpdate(); }
    ~TableUpdate() { t_.endUpdate(); }
    TableUpdate(const TableUpdate&) = delete;
    TableUpdate& operator=(const TableUpdate&) = delete;

private:
    TextTable& t_;
};

} // namespace kavrel
