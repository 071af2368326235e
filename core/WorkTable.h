#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace kavrel {

class TextTable;

// Scratch table of the motion engine: single precision numbers indexed by
// block column 1..columns and row 1..rows (row 1 In code, row 2 dT, row 3 tT,
// rows 4.. servo positions), filled from a block's selection text. Every value
// is an integer: cells are floored when read.
class WorkTable
{
public:
    // Empties the table and gives it the size of a block; every cell reads 0.
    void reset(int columns, int rows);

    int columns() const { return columns_; }
    int rows() const { return rows_; }

    // Out-of-range reads give 0.
    float at(int column, int row) const
    {
        if (column < 1 || column > columns_ || row < 1 || row > rows_)
            return 0.0f;
        return cells_[index(column, row)];
    }
    void set(int column, int row, float value)
    {
        if (column >= 1 && column <= columns_ && row >= 1 && row <= rows_)
            cells_[index(column, row)] = value;
    }

    // set() for a cell known to lie inside the table.
    void setInside(int column, int row, float value) { cells_[index(column, row)] = value; }

    // The cells of one column, rows 1..rows() at [0..rows() - 1].
    const float* column(int column) const { return cells_.data() + index(column, 1); }
    float* column(int column) { return cells_.data() + index(column, 1); }

private:
    std::size_t index(int column, int row) const
    {
        return static_cast<std::size_t>(column - 1) * static_cast<std::size_t>(rows_) +
               static_cast<std::size_t>(row - 1);
    }

    int columns_ = 0;
    int rows_ = 0;
    std::vector<float> cells_;
};

// Fills `table` (sized `columns` x 3 + 8 x units, every cell 0 first) from the
// text of a block of rows 1..3 + 8 x units: TAB between cells, CR between rows,
// no CR after the last row. Each cell is read as "0" + its text and floored, so
// an empty cell reads 0 and 12.7 reads 12. Rows past 3 + 8 x units are ignored,
// cells right of `columns` are checked but not stored. A cell that is not a
// number stops the parse: false, with the reason in *error when given.
bool readWorkTable(QStringView text, int columns, int units, WorkTable& table,
                   QString* error = nullptr);

// The same values readWorkTable reads from the selection text of rows
// 1..3 + 8 x units over `columns` columns from `firstColumn`, taken from the
// cells directly (table column firstColumn is work table column 1). The
// error names the row and the table column.
bool readColumns(const TextTable& source, int firstColumn, int columns, int units, WorkTable& table,
                 QString* error = nullptr);

// One table column as readColumns reads it: the cells of rows first..last of
// column `col` into out[0..last - first]. Returns 0 when every one is a
// number, else the first row whose cell is not (what follows it is not read).
int readColumnCells(const TextTable& source, int col, int first, int last, float* out);

// The reason readColumns gives for a cell that is not a number.
QString cellNotANumber(const TextTable& source, int row, int col);

} // namespace kavrel
