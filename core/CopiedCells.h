#pragma once

#include "core/TextTable.h"

#include <QString>
#include <mutex>

namespace kavrel {

// Cells copied out of a table for the clipboard: rows firstRow()..lastRow()
// of every column of table(), a copy of the copied columns that shares their
// stored cells with the table they came from (TextTable::columnsCopy), so
// that taking it costs neither the text nor memory for the cells. Later
// changes to the source table leave it as it was taken (copy on write).
//
// Its text, the selection text of the cells (TAB between cells, CR between
// rows, no CR after the last), is made only when first asked for and then
// kept. Immutable otherwise; text() may be called from any thread.
class CopiedCells
{
public:
    // Rows r1..r2 (r1 <= r2, inside `columns`) of all of `columns`' columns.
    CopiedCells(TextTable columns, int r1, int r2);

    const TextTable& table() const { return columns_; }
    int firstRow() const { return r1_; }
    int lastRow() const { return r2_; }
    int rowCount() const { return r2_ - r1_ + 1; }
    int columnCount() const { return columns_.columnCount(); }

    // Whether the text is empty: no column, or a single empty cell.
    bool isEmpty() const;
    // Whether a copied cell holds a TAB or a CR. The text then reads back as
    // other cells than these; without them, reading the text back gives
    // exactly these cells, one line per row, one piece per column.
    bool holdsSeparator() const { return separator_; }

    // The selection text of the cells, made on the first call.
    QString text() const;
    // Whether text() has been made (for tests and accounting).
    bool textMade() const;

private:
    TextTable columns_;
    int r1_;
    int r2_;
    bool separator_;
    mutable std::mutex textLock_;
    mutable bool made_ = false;
    mutable QString text_;
};

} // namespace kavrel
