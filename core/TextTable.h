#pragma once

#include <QString>
#include <vector>

namespace kavrel {

class TableObserver;

// A rectangle of text cells with a cursor and a selection that are independent
// of each other: writing the cursor leaves the selection alone and vice versa.
// Cells are stored column by column so that whole columns move cheaply.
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

    TextTable(int rows, int cols);
    virtual ~TextTable() = default;
    TextTable(const TextTable&) = default;
    TextTable& operator=(const TextTable&) = default;

    int rowCount() const { return rows_; }
    int columnCount() const { return static_cast<int>(cols_.size()); }
    // Growing appends blank columns at the right; shrinking drops the rightmost.
    void setColumnCount(int count);
    // Growing appends blank rows at the bottom; shrinking drops the lowest.
    void setRowCount(int count);

    // Out-of-range reads give the empty text; out-of-range writes are ignored.
    const QString& cell(int row, int col) const
    {
        if (row < 0 || row >= rows_ || col < 0 || col >= columnCount())
            return emptyText();
        return cols_[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)];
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

    // Whole columns: cells top to bottom, rowCount() of them.
    using Column = std::vector<QString>;

    // Column `col` (0 <= col < columnCount()), read in place.
    const Column& column(int col) const { return cols_[static_cast<std::size_t>(col)]; }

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
    // Copies of whole columns first..last (cheap: the texts are shared).
    std::vector<Column> columnsCopy(int first, int last) const;
    // Rows r1..r2 of columns first.. are exchanged with the same rows of
    // `columns` (whole columns of rowCount() cells each); the other rows stay
    // on their side. Columns past the table's end are left out. Neither side
    // may hold a separator in those rows (see rowsHoldSeparators), so that the
    // table's account of them stays right without looking at every cell.
    void swapColumnRows(int r1, int r2, int first, std::vector<Column>& columns);
    // The selection text that rows r1..r2 of `columns` would give.
    static QString columnsText(const std::vector<Column>& columns, int r1, int r2);

    void setObserver(TableObserver* observer) { observer_ = observer; }
    TableObserver* observer() const { return observer_; }

    // Groups many changes into one notification (nestable).
    void beginUpdate() { ++updateDepth_; }
    void endUpdate();

protected:
    void notifyCells(int r1, int c1, int r2, int c2);
    void notifyCursor();

private:
    static const QString& emptyText();
    static QString buildText(const QString* const* columns, int cols, int r1, int r2, int rows,
                             int replacedRow = -1, const QString* replacement = nullptr);
    void countSeparators(const QString& before, const QString& after, int row);
    void forgetColumns(int first, int last);

    int rows_;
    std::vector<Column> cols_;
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
