/*
 * Keeps a grid of texts stored column by column, with chosen rows held apart as plain strings, and
 * turns rectangles of it into text (TAB between cells, CR between rows) and back. slot_ tells
 * where a row lives: a value from 0 up is its place in each CellColumn, a negative one is ~k for
 * entry k of apart_. Edits such as setCell and shiftColumnRows clip to the table, correct
 * separatorCells_ while the old cells can still be read, write, and end in notifyCells. That calls
 * the observer at once or, inside an update, widens one range that endUpdate reports. Large ranges
 * are split among threads by whole columns.
 */
#include "core/TextTable.h"

#include "core/InParts.h"
#include "core/TableObserver.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace kavrel {

namespace {

// Cells a thread writes from a text, at least: fewer are not worth its start.
constexpr std::ptrdiff_t PartCells = 65536;

// TAB and CR are what parts cells and rows in a range's text, so a cell holding either would not
// read back as the one cell it was. LF does not count.
bool holdsSeparator(const QString& text)
{
    for (const QChar ch : text)
        if (ch == u'\t' || ch == u'\r')
            return true;
    return false;
}

// Copies a cell's characters to `dst`.
void putCell(const CellColumn::Piece& p, char16_t* dst)
{
    // An empty piece may have no data to point at, and memcpy must not get a null pointer even for
    // zero bytes.
    if (p.size == 0)
        return;
    if (p.wide) {
        std::memcpy(static_cast<void*>(dst), p.data, static_cast<std::size_t>(p.size) * 2);
    } else {
        // Read as unsigned so that codes from 128 up widen to themselves: 0xE9 must become 0x00E9,
        // while a signed char would give 0xFFE9.
        const auto* src = static_cast<const unsigned char*>(p.data);
        for (qsizetype k = 0; k < p.size; ++k)
            dst[k] = src[k];
    }
}

} // namespace

// Entry k of apart_ belongs to row apartRows_[k], so the list is put in its final order before
// apart_ gets its size: {5, 1, 5, -2} becomes {1, 5}. Row numbers at or past `rows` stay in the
// list with no cells, and take effect when setRowCount brings those rows in.
TextTable::TextTable(int rows, int cols, std::vector<int> rowsApart)
    : rows_(std::max(rows, 0)), apartRows_(std::move(rowsApart)),
      separatorCells_(static_cast<std::size_t>(rows_), 0)
{
    // layOutRows walks this list once beside the rows, which needs ascending order; a repeated
    // number would give one row two entries in apart_.
    std::sort(apartRows_.begin(), apartRows_.end());
    apartRows_.erase(std::unique(apartRows_.begin(), apartRows_.end()), apartRows_.end());
    apartRows_.erase(
        std::remove_if(apartRows_.begin(), apartRows_.end(), [](int r) { return r < 0; }),
        apartRows_.end());
    apart_.resize(apartRows_.size());
    // Must run before setColumnCount, which fills new columns with copies of blank_, and blank_
    // gets its slot count here.
    layOutRows();
    setColumnCount(std::max(cols, 0));
}

// Parts rows r1 to r1 + count - 1 by where their cells are stored. The last member of both records
// is the row's distance from r1, which is also the index of the text line that fills it. The rows
// must lie in the table, and the pointers into apart_ hold only while apart_ is not resized.
void TextTable::sortRows(int r1, int count, std::vector<SlotRow>& slotRows,
                         std::vector<ApartRow>& apartRows)
{
    for (int i = 0; i < count; ++i) {
        const int slot = slot_[static_cast<std::size_t>(r1 + i)];
        if (slot < 0)
            apartRows.push_back(ApartRow{&apart_[static_cast<std::size_t>(~slot)], r1 + i, i});
        else
            slotRows.push_back(SlotRow{slot, i});
    }
}

// Numbers the rows stored in the columns from the top and gives the others ~k, which is negative
// for k = 0 too. With 4 rows and row 1 apart, slot_ becomes 0, -1, 1, 2 and slots_ 3. Rows added
// or removed at the bottom leave the slots above them unchanged, which is why setRowCount can just
// resize each column.
void TextTable::layOutRows()
{
    slot_.assign(static_cast<std::size_t>(rows_), 0);
    slots_ = 0;
    // If no row is stored in the columns, first 0 and last -1 remain as an empty span.
    firstSlotRow_ = 0;
    lastSlotRow_ = -1;
    std::size_t k = 0;
    for (int r = 0; r < rows_; ++r) {
        while (k < apartRows_.size() && apartRows_[k] < r)
            ++k;
        if (k < apartRows_.size() && apartRows_[k] == r) {
            slot_[static_cast<std::size_t>(r)] = ~static_cast<int>(k);
            continue;
        }
        if (slots_ == 0)
            firstSlotRow_ = r;
        lastSlotRow_ = r;
        slot_[static_cast<std::size_t>(r)] = slots_++;
    }
    // blank_ is what setColumnCount and shiftColumnRows put in for an empty column, so its slot
    // count must follow every new layout.
    blank_ = CellColumn(slots_);
}

// Adds or drops columns at the right end. A negative count is taken as 0, and an unchanged count
// returns without telling the observer.
void TextTable::setColumnCount(int count)
{
    count = std::max(count, 0);
    const int old = columnCount();
    if (count == old)
        return;
    // Has to come before the resize: it reads the cells about to go, to take their separators off
    // the rows' counts.
    if (count < old)
        forgetColumns(count, old - 1);
    cols_.resize(static_cast<std::size_t>(count), blank_);
    // Entries of rows below the table stay without cells; setRowCount sizes them when their row
    // appears.
    for (std::size_t k = 0; k < apart_.size(); ++k)
        if (apartRows_[k] < rows_)
            apart_[k].resize(static_cast<std::size_t>(count));
    if (count < old) {
        // A shrink always empties whatever a later grow brings back.
        const int last = std::max(count - 1, 0);
        // With no columns left the positions become 0, which then names no existing column.
        cursorCol_ = std::min(cursorCol_, last);
        sel_.startCol = std::min(sel_.startCol, last);
        sel_.endCol = std::min(sel_.endCol, last);
    }
    // Sent at once, even inside an update that is still holding back cell changes.
    if (observer_)
        observer_->columnCountChanged(old, count);
}

// Adds or drops rows at the bottom. Counts of separators for added rows start at 0, since those
// rows start empty, and counts of dropped rows go with them.
void TextTable::setRowCount(int count)
{
    count = std::max(count, 0);
    const int old = rows_;
    if (count == old)
        return;
    // The new count must be set before layOutRows, which numbers slots up to rows_; the columns
    // are then resized to the slots_ it finds.
    rows_ = count;
    separatorCells_.resize(static_cast<std::size_t>(count), 0);
    layOutRows();
    for (auto& c : cols_)
        c.resize(slots_);
    // A row kept apart that falls outside loses its cells here, so it comes back empty if the
    // table grows again. One inside gets a cell for each column.
    for (std::size_t k = 0; k < apart_.size(); ++k) {
        if (apartRows_[k] < rows_)
            apart_[k].resize(cols_.size());
        else
            apart_[k].clear();
    }
    if (count < old) {
        const int last = std::max(count - 1, 0);
        cursorRow_ = std::min(cursorRow_, last);
        sel_.startRow = std::min(sel_.startRow, last);
        sel_.endRow = std::min(sel_.endRow, last);
    }
    if (observer_)
        observer_->rowCountChanged(old, count);
}

// Does no range check: the caller must pass a row and a column of this table.
bool TextTable::cellHoldsSeparator(int row, int col) const
{
    const int slot = slot_[static_cast<std::size_t>(row)];
    if (slot < 0)
        return holdsSeparator(
            apart_[static_cast<std::size_t>(~slot)][static_cast<std::size_t>(col)]);
    return cols_[static_cast<std::size_t>(col)].holdsSeparator(slot);
}

// Stores the text as given, TAB and CR included, and keeps the row's count of such cells in step.
// A position outside the table is ignored, and writing the text already there changes and reports
// nothing.
void TextTable::setCell(int row, int col, const QString& text)
{
    if (row < 0 || row >= rows_ || col < 0 || col >= columnCount())
        return;
    const int slot = slot_[static_cast<std::size_t>(row)];
    // Asked before the cell is written over, as the old text is gone afterwards. A row whose count
    // is 0 needs no look at the cell.
    const bool before =
        separatorCells_[static_cast<std::size_t>(row)] > 0 && cellHoldsSeparator(row, col);
    if (slot < 0) {
        QString& c = apart_[static_cast<std::size_t>(~slot)][static_cast<std::size_t>(col)];
        if (c == text)
            return;
        c = text;
    } else {
        CellColumn& c = cols_[static_cast<std::size_t>(col)];
        if (c.equals(slot, text))
            return;
        c.set(slot, text);
    }
    countSeparators(before, holdsSeparator(text), row);
    notifyCells(row, col, row, col);
}

void TextTable::setCursor(int row, int col)
{
    // The inner max keeps the upper bound at 0 for an empty table; clamp must not get an upper
    // bound of -1 below its lower bound of 0.
    row = std::clamp(row, 0, std::max(rows_ - 1, 0));
    col = std::clamp(col, 0, std::max(columnCount() - 1, 0));
    if (row == cursorRow_ && col == cursorCol_)
        return;
    cursorRow_ = row;
    cursorCol_ = col;
    notifyCursor();
}

// Clamps each end by itself and keeps their order, so start may lie after end; rangeText and
// setRangeText swap them when needed.
void TextTable::setSelection(const Selection& s)
{
    const int lastRow = std::max(rows_ - 1, 0);
    const int lastCol = std::max(columnCount() - 1, 0);
    Selection c{std::clamp(s.startRow, 0, lastRow), std::clamp(s.endRow, 0, lastRow),
                std::clamp(s.startCol, 0, lastCol), std::clamp(s.endCol, 0, lastCol)};
    if (c.startRow == sel_.startRow && c.endRow == sel_.endRow && c.startCol == sel_.startCol &&
        c.endCol == sel_.endCol)
        return;
    sel_ = c;
    notifyCursor();
}

void TextTable::setSelectionRows(int startRow, int endRow)
{
    setSelection(Selection{startRow, endRow, sel_.startCol, sel_.endCol});
}

void TextTable::setSelectionCols(int startCol, int endCol)
{
    setSelection(Selection{sel_.startRow, sel_.endRow, startCol, endCol});
}

QString TextTable::selectionText() const
{
    return rangeText(sel_.startRow, sel_.startCol, sel_.endRow, sel_.endCol);
}

void TextTable::setSelectionText(QStringView text)
{
    setRangeText(sel_.startRow, sel_.startCol, sel_.endRow, sel_.endCol, text);
}

QString TextTable::rangeText(int r1, int c1, int r2, int c2) const
{
    // Row -1 is never inside the table, so no row is replaced.
    return rangeText(r1, c1, r2, c2, -1, {});
}

// Works in two passes over the same columns: measure finds how long each row is in each part, the
// lengths are turned into positions in the buffer, and write copies the cells there. Corners may
// come in either order and may lie outside the table; the text still has a place for each cell
// asked for.
QString TextTable::rangeText(int r1, int c1, int r2, int c2, int row,
                             const std::vector<QString>& rowCells) const
{
    if (r1 > r2)
        std::swap(r1, r2);
    if (c1 > c2)
        std::swap(c1, c2);
    const int rows = r2 - r1 + 1;
    // Rows and columns outside the table read as empty cells. Row `row`, if
    // inside, reads rowCells[c - c1] in the table's columns c instead.
    const int in1 = std::max(r1, 0);
    const int in2 = std::min(r2, rows_ - 1);
    const int k1 = std::max(c1, 0);
    const int k2 = std::min(c2, columnCount() - 1);
    // A replacement with too few cells for the whole width, or for a row outside the clipped
    // range, is dropped and the table's own cells are read.
    if (rowCells.size() < static_cast<std::size_t>(c2 - c1 + 1) || row < in1 || row > in2)
        row = -1;

    // The text is built in one exactly sized buffer. The table is stored by
    // column and the text runs by row, so the cells are visited column by
    // column, in the order they lie in memory, each copied to where its row
    // has got to. Rows stored in the columns are read through their slots,
    // the others (rows kept apart, the replaced row) from their own cells.
    struct SlotSource
    {
        int slot;
        // The row's index in the text, 0 for r1, also when r1 lies above the table.
        int out;
    };
    struct OwnSource
    {
        const QString* cells; // cells[c - offset] for column c of the table
        int offset;
        int out;
    };
    std::vector<SlotSource> slotRows;
    std::vector<OwnSource> ownRows;
    for (int r = in1; r <= in2; ++r) {
        const int slot = slot_[static_cast<std::size_t>(r)];
        // Tested first, so that the replacement is used wherever the table stores this row.
        if (r == row)
            ownRows.push_back(OwnSource{rowCells.data(), c1, r - r1});
        else if (slot < 0)
            ownRows.push_back(OwnSource{apart_[static_cast<std::size_t>(~slot)].data(), 0, r - r1});
        else
            slotRows.push_back(SlotSource{slot, r - r1});
    }

    // Adds the length of each row's cells in columns first..last to len[].
    const auto measure = [&](int first, int last, qsizetype* len) {
        first = std::max(first, k1);
        last = std::min(last, k2);
        if (!slotRows.empty())
            for (int c = first; c <= last; ++c) {
                // The cell in slot s takes the characters from ends[s] up to ends[s + 1], so
                // lengths come from differences without touching the characters: ends of 0, 3, 3,
                // 7 mean cells of 3, 0 and 4.
                const std::uint32_t* e = cols_[static_cast<std::size_t>(c)].ends();
                for (const SlotSource& s : slotRows)
                    len[s.out] += e[s.slot + 1] - e[s.slot];
            }
        for (const OwnSource& o : ownRows)
            for (int c = first; c <= last; ++c)
                len[o.out] += o.cells[c - o.offset].size();
    };
    // Writes columns first..last, each row from at[] on, a TAB before every
    // column but the range's first.
    char16_t* dst = nullptr;
    const auto write = [&](int first, int last, qsizetype* at) {
        for (int c = first; c <= last; ++c) {
            if (c > c1)
                for (int i = 0; i < rows; ++i)
                    dst[at[i]++] = u'\t';
            // A column outside the table has given its TAB above and has no cell to copy. Rows
            // outside get their TABs the same way, as that loop runs over all rows of the range.
            if (c < k1 || c > k2)
                continue;
            if (!slotRows.empty()) {
                const CellColumn& column = cols_[static_cast<std::size_t>(c)];
                const std::uint32_t* e = column.ends();
                if (column.isWide()) {
                    const char16_t* chars = column.utf16();
                    for (const SlotSource& s : slotRows) {
                        qsizetype& pos = at[s.out];
                        const std::uint32_t b = e[s.slot], n = e[s.slot + 1] - b;
                        std::memcpy(static_cast<void*>(dst + pos), chars + b, std::size_t{n} * 2);
                        pos += n;
                    }
                } else if (c + 2 < last) {
                    // At least three TABs follow in every row, written later
                    // by this same call: a cell of up to four characters is
                    // written as four at once, what goes past it being
                    // written over (the columns keep four bytes of room past
                    // their characters for the read).
                    const char* chars = column.latin1();
                    for (const SlotSource& s : slotRows) {
                        qsizetype& pos = at[s.out];
                        const std::uint32_t b = e[s.slot], n = e[s.slot + 1] - b;
                        if (n <= 4) {
                            std::uint32_t x;
                            std::memcpy(&x, chars + b, 4);
                            // Spreads the four bytes over four 16-bit units: 0x44434241 becomes
                            // 0x0044004300420041.
                            const std::uint64_t w = (x & 0xFFu) |
                                                    (std::uint64_t{x & 0xFF00u} << 8) |
                                                    (std::uint64_t{x & 0xFF0000u} << 16) |
                                                    (std::uint64_t{x & 0xFF000000u} << 24);
                            std::memcpy(static_cast<void*>(dst + pos), &w, 8);
                        } else {
                            putCell(column.piece(s.slot), dst + pos);
                        }
                        pos += n;
                    }
                } else {
                    for (const SlotSource& s : slotRows) {
                        qsizetype& pos = at[s.out];
                        putCell(column.piece(s.slot), dst + pos);
                        pos += column.length(s.slot);
                    }
                }
            }
            for (const OwnSource& o : ownRows) {
                qsizetype& pos = at[o.out];
                const QString& cell = o.cells[c - o.offset];
                putCell(CellColumn::Piece(cell), dst + pos);
                pos += cell.size();
            }
        }
    };

    // Large ranges are built by a few threads, each on its own columns.
    const qsizetype cells = static_cast<qsizetype>(rows) * (c2 - c1 + 1);
    // One part for each full million cells, between 1 and 4: 2,500,000 cells give 2 parts, and
    // anything under two million is done by the calling thread alone.
    const int parts = static_cast<int>(std::clamp<qsizetype>(cells / 1000000, 1, 4));
    std::vector<int> from(static_cast<std::size_t>(parts) + 1);
    // Part j takes columns from[j] to from[j + 1] - 1. Columns 0 to 9 in 4 parts give the bounds
    // 0, 2, 5, 7, 10. The product is formed in qsizetype so that it does not overflow int.
    for (int j = 0; j <= parts; ++j)
        from[static_cast<std::size_t>(j)] =
            c1 + static_cast<int>((static_cast<qsizetype>(c2 - c1 + 1) * j) / parts);
    const auto inParallel = [parts](const auto& work) {
        std::vector<std::thread> helpers;
        for (int j = 1; j < parts; ++j)
            helpers.emplace_back(work, j);
        // The calling thread does part 0 itself, then waits for the others; the positions or the
        // text may be used only after that.
        work(0);
        for (auto& t : helpers)
            t.join();
    };
    // at[j][i]: where part j writes row i; first the length of its cells.
    std::vector<std::vector<qsizetype>> at(static_cast<std::size_t>(parts),
                                           std::vector<qsizetype>(static_cast<std::size_t>(rows)));
    inParallel([&](int j) {
        measure(from[static_cast<std::size_t>(j)], from[static_cast<std::size_t>(j) + 1] - 1,
                at[static_cast<std::size_t>(j)].data());
    });
    // Turns lengths into positions, row by row and part by part within a row. For one part and two
    // rows holding "a", "", "bc" and three empty cells, row 0 takes 3 characters and 2 TABs from
    // position 0 with its CR at 5, row 1 starts at 6 with its CR at 8, and offset ends at 9.
    std::vector<qsizetype> crAt(static_cast<std::size_t>(rows));
    qsizetype offset = 0;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < parts; ++j) {
            qsizetype& a = at[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
            const int first = from[static_cast<std::size_t>(j)];
            // A part writes a TAB before each of its columns, but the range's first column has
            // none.
            const int tabs = from[static_cast<std::size_t>(j) + 1] - first - (first == c1 ? 1 : 0);
            const qsizetype length = a + tabs;
            // From here on the entry is no longer a length but the position where this part starts
            // writing the row.
            a = offset;
            offset += length;
        }
        crAt[static_cast<std::size_t>(i)] = offset++;
    }
    // The loop above counted a CR for the last row too, which the text does not have: rows are
    // parted by CR, not ended by it. There is at least one row, so the size is never negative.
    QString out(offset - 1, Qt::Uninitialized);
    // `write` holds dst by reference, so it must point at the buffer before the second pass
    // starts.
    dst = reinterpret_cast<char16_t*>(out.data());
    inParallel([&](int j) {
        write(from[static_cast<std::size_t>(j)], from[static_cast<std::size_t>(j) + 1] - 1,
              at[static_cast<std::size_t>(j)].data());
    });
    for (int i = 0; i + 1 < rows; ++i)
        dst[crAt[static_cast<std::size_t>(i)]] = u'\r';
    return out;
}

// Takes the text apart at CR into rows and at TAB into cells. What does not fit the range is
// ignored, and cells for which the text has no piece keep their text: "a\tb\rc" on a 3 by 3 range
// writes two cells of the first row and one of the second. A piece between two TABs is empty and
// empties its cell.
void TextTable::setRangeText(int r1, int c1, int r2, int c2, QStringView text)
{
    if (r1 > r2)
        std::swap(r1, r2);
    if (c1 > c2)
        std::swap(c1, c2);
    // Only the far corner is clipped. A range that starts above or left of the table writes
    // nothing at all.
    r2 = std::min(r2, rows_ - 1);
    c2 = std::min(c2, columnCount() - 1);
    if (r1 < 0 || c1 < 0 || r1 > r2 || c1 > c2)
        return;
    // The text runs by row and the table is stored by column: the lines are
    // found first, then the columns are written a few at a time, each line
    // read on from where it had got to, so that both the text and the columns
    // are visited in the order they lie in memory.
    const int rows = r2 - r1 + 1;
    const char16_t* const data = reinterpret_cast<const char16_t*>(text.data());
    const qsizetype size = text.size();
    // Line i runs from pos[i] (where it has been read to) to end[i]; past its
    // end it has no more pieces.
    std::vector<qsizetype> pos;
    std::vector<qsizetype> end;
    for (qsizetype at = 0; static_cast<int>(pos.size()) < rows;) {
        const qsizetype cr = text.indexOf(u'\r', at);
        pos.push_back(at);
        end.push_back(cr < 0 ? size : cr);
        if (cr < 0)
            break;
        at = cr + 1;
    }
    const int lines = static_cast<int>(pos.size());
    const int maxRow = r1 + lines - 1;

    std::vector<SlotRow> slotRows;
    std::vector<ApartRow> ownRows;
    sortRows(r1, lines, slotRows, ownRows);

    // A long range is written in parts of whole columns, on several threads:
    // part k writes columns from[k] .. from[k + 1] - 1, each line read from
    // where the piece of its first column starts, found first, line by line.
    // Every part writes its own columns (and their cells of the rows kept
    // apart) and counts on its own what it overwrites, so that the table
    // ends as one pass over all the columns leaves it.
    const int width = c2 - c1 + 1;
    // The second argument is the number of columns that makes up PartCells cells: 65 for 1000
    // lines, and at least 1 when there are more lines than PartCells.
    const std::ptrdiff_t parts =
        partsOf(width, std::max<std::ptrdiff_t>(PartCells / std::max(lines, 1), 1));
    std::vector<int> from(static_cast<std::size_t>(parts) + 1);
    for (std::ptrdiff_t k = 0; k <= parts; ++k)
        from[static_cast<std::size_t>(k)] = c1 + static_cast<int>(width * k / parts);
    // starts[k * lines + i]: where the piece of column from[k] starts in line
    // i, or past the line's end when it has fewer pieces.
    std::vector<qsizetype> starts(static_cast<std::size_t>(parts) *
                                  static_cast<std::size_t>(lines));
    // Part 0 starts where each line starts; only the later parts need their starts searched for.
    std::copy(pos.begin(), pos.end(), starts.begin());
    if (parts > 1)
        inParts(lines, 1, [&](std::ptrdiff_t firstLine, std::ptrdiff_t endLine) {
            for (std::ptrdiff_t i = firstLine; i < endLine; ++i) {
                qsizetype p = pos[static_cast<std::size_t>(i)];
                const qsizetype e = end[static_cast<std::size_t>(i)];
                for (std::ptrdiff_t k = 1; k < parts; ++k) {
                    for (int j = from[static_cast<std::size_t>(k) - 1];
                         j < from[static_cast<std::size_t>(k)] && p <= e; ++j) {
                        qsizetype q = p;
                        while (q < e && data[q] != u'\t')
                            ++q;
                        // Steps past the TAB. After the last piece this gives e + 1, where the
                        // search stops, so all later parts of a line that has run out get e + 1
                        // and see it as ended.
                        p = q + 1;
                    }
                    starts[static_cast<std::size_t>(k) * static_cast<std::size_t>(lines) +
                           static_cast<std::size_t>(i)] = p;
                }
            }
        });

    // Per part: the last column a line reached, and per line the cells
    // holding a separator that were written over.
    std::vector<int> reached(static_cast<std::size_t>(parts), c1);
    // One counter for each part and line, so that threads never add to the same one;
    // separatorCells_ itself is corrected after all parts are done.
    std::vector<int> gone(static_cast<std::size_t>(parts) * static_cast<std::size_t>(lines), 0);
    const auto writePart = [&](std::ptrdiff_t k) {
        const int partFirst = from[static_cast<std::size_t>(k)];
        const int partLast = from[static_cast<std::size_t>(k) + 1] - 1;
        // Line i is read on from at[i] to end[i].
        const qsizetype* partStarts =
            &starts[static_cast<std::size_t>(k) * static_cast<std::size_t>(lines)];
        std::vector<qsizetype> at(partStarts, partStarts + lines);
        int* overwritten = &gone[static_cast<std::size_t>(k) * static_cast<std::size_t>(lines)];
        int maxCol = c1;
        // The pieces of a few columns, column by column: start and length,
        // or a negative length where the line has ended.
        constexpr int Batch = 32;
        struct Span
        {
            qsizetype start;
            qsizetype length;
        };
        // Laid out column after column: the piece of the batch's column j in line i is at j *
        // lines + i. The lines fill it with steps of `lines`, and each column then reads its
        // pieces side by side.
        std::vector<Span> spans(static_cast<std::size_t>(Batch) * static_cast<std::size_t>(lines));
        std::vector<CellColumn::Piece> cells(static_cast<std::size_t>(slots_));
        for (int first = partFirst; first <= partLast; first += Batch) {
            const int batchWidth = std::min(Batch, partLast - first + 1);
            bool more = false;
            for (int i = 0; i < lines; ++i) {
                qsizetype p = at[static_cast<std::size_t>(i)];
                const qsizetype e = end[static_cast<std::size_t>(i)];
                Span* span = &spans[static_cast<std::size_t>(i)];
                for (int j = 0; j < batchWidth; ++j, span += lines) {
                    if (p > e) {
                        // Only the length is set. The start may be left over from an earlier batch
                        // and must not be used when the length is negative.
                        span->length = -1;
                        continue;
                    }
                    // The loop condition is p > e and not p >= e, so a TAB at the end of a line
                    // leaves one more empty piece: "a\t" gives (0, 1) and (2, 0), and then p is 3
                    // with e 2.
                    qsizetype q = p;
                    while (q < e && data[q] != u'\t')
                        ++q;
                    *span = Span{p, q - p};
                    maxCol = std::max(maxCol, first + j);
                    p = q + 1;
                }
                at[static_cast<std::size_t>(i)] = p;
                // Once no line has a piece left, the remaining columns of this part are not
                // touched.
                more = more || p <= e;
            }
            for (int j = 0; j < batchWidth; ++j) {
                const int c = first + j;
                const Span* span =
                    &spans[static_cast<std::size_t>(j) * static_cast<std::size_t>(lines)];
                // A piece never holds a separator; the cell it replaces may.
                CellColumn& column = cols_[static_cast<std::size_t>(c)];
                bool changed = false;
                for (const SlotRow& s : slotRows) {
                    const Span& sp = span[s.line];
                    // The length is tested first, since a view must not be made with a negative
                    // length.
                    if (sp.length < 0 ||
                        column.equals(s.slot, QStringView(data + sp.start, sp.length)))
                        continue;
                    changed = true;
                    // The counts are only read while parts run, so they still tell what each row
                    // held before the call. The cell is looked at before the column is rebuilt
                    // below.
                    if (separatorCells_[static_cast<std::size_t>(r1 + s.line)] > 0 &&
                        column.holdsSeparator(s.slot))
                        ++overwritten[s.line];
                }
                // One changed cell means the whole column is built anew: all slots are first taken
                // from the old column, then those with a piece are replaced. A column whose cells
                // all stay equal is left as it is.
                if (changed) {
                    for (int k2 = 0; k2 < slots_; ++k2)
                        cells[static_cast<std::size_t>(k2)] = column.piece(k2);
                    for (const SlotRow& s : slotRows) {
                        const Span& sp = span[s.line];
                        if (sp.length >= 0)
                            cells[static_cast<std::size_t>(s.slot)] =
                                QStringView(data + sp.start, sp.length);
                    }
                    // The new column is complete before the old one is replaced, which matters
                    // because `cells` still points at characters of the old one.
                    column = CellColumn::fromPieces(cells.data(), slots_);
                }
                for (const ApartRow& o : ownRows) {
                    const Span& sp = span[o.line];
                    if (sp.length < 0)
                        continue;
                    QString& cell = (*o.cells)[static_cast<std::size_t>(c)];
                    const QStringView piece(data + sp.start, sp.length);
                    if (cell == piece)
                        continue;
                    if (separatorCells_[static_cast<std::size_t>(o.row)] > 0 &&
                        holdsSeparator(cell))
                        ++overwritten[o.line];
                    // An empty piece is stored as a null QString, the same value that
                    // shiftColumnRows puts in emptied cells.
                    cell = piece.isEmpty() ? QString() : piece.toString();
                }
            }
            if (!more)
                break;
        }
        reached[static_cast<std::size_t>(k)] = maxCol;
    };
    inParts(parts, 1, [&](std::ptrdiff_t firstPart, std::ptrdiff_t endPart) {
        for (std::ptrdiff_t k = firstPart; k < endPart; ++k)
            writePart(k);
    });
    // The reported range ends at the furthest column any line reached and at the last line's row,
    // not at the corner asked for.
    const int maxCol = *std::max_element(reached.begin(), reached.end());
    for (int i = 0; i < lines; ++i) {
        int overwritten = 0;
        for (std::ptrdiff_t k = 0; k < parts; ++k)
            overwritten += gone[static_cast<std::size_t>(k) * static_cast<std::size_t>(lines) +
                                static_cast<std::size_t>(i)];
        int& n = separatorCells_[static_cast<std::size_t>(r1 + i)];
        // Only subtracts: pieces are cut at TAB and CR, so none of the new cells can raise the
        // count.
        n = std::max(0, n - overwritten);
    }
    // Sent even if all cells already had these texts; the range may also hold cells that a shorter
    // line did not reach.
    notifyCells(r1, c1, maxRow, maxCol);
}

// Does directly, without a text in between, what reading the source rectangle and writing it here
// would do. Places of that rectangle outside the source give empty cells, and cells here beyond
// its size keep their text.
void TextTable::setRangeFrom(int r1, int c1, int r2, int c2, const TextTable& source, int sr1,
                             int sc1, int sr2, int sc2)
{
    if (r1 > r2)
        std::swap(r1, r2);
    if (c1 > c2)
        std::swap(c1, c2);
    if (sr1 > sr2)
        std::swap(sr1, sr2);
    if (sc1 > sc2)
        std::swap(sc1, sc2);
    // As setRangeText: the range clipped to the table, and to as many lines
    // and pieces as the source rectangle gives.
    r2 = std::min({r2, rows_ - 1, r1 + (sr2 - sr1)});
    // Filling columns 2 to 9 from source columns 0 to 3 ends at column 5.
    c2 = std::min({c2, columnCount() - 1, c1 + (sc2 - sc1)});
    if (r1 < 0 || c1 < 0 || r1 > r2 || c1 > c2)
        return;
    // Added to a row or column here, these give the one in the source: r1 = 5 and sr1 = 2 make dr
    // -3, so row 6 reads source row 3.
    const int dr = sr1 - r1;
    const int dc = sc1 - c1;
    // The replaced cells leave the account of separators, the written ones
    // enter it (none, as the text would have it, but the account stays
    // right either way).
    for (int r = r1; r <= r2; ++r) {
        // All counts are settled before any cell is written, while the cells to be replaced can
        // still be asked. The scan of a row ends as soon as its count reaches 0.
        int& n = separatorCells_[static_cast<std::size_t>(r)];
        for (int c = c1; c <= c2 && n > 0; ++c)
            if (cellHoldsSeparator(r, c))
                --n;
        const int sr = r + dr;
        if (sr >= 0 && sr < source.rows_ &&
            source.separatorCells_[static_cast<std::size_t>(sr)] > 0)
            for (int c = c1; c <= c2; ++c) {
                const int sc = c + dc;
                if (sc >= 0 && sc < source.columnCount() && source.cellHoldsSeparator(sr, sc))
                    ++n;
            }
    }
    // Both tables then give each row the same slot, so a column of one fits the other as it
    // stands. When the range also takes in all rows stored in the columns, the column is assigned
    // whole instead of being put together cell by cell.
    const bool alike = dr == 0 && source.rows_ == rows_ && source.apartRows_ == apartRows_;
    const bool whole = alike && coversColumns(r1, r2);
    std::vector<CellColumn::Piece> cells(static_cast<std::size_t>(slots_));
    for (int c = c1; c <= c2; ++c) {
        const int sc = c + dc;
        const bool inSource = sc >= 0 && sc < source.columnCount();
        for (std::size_t k = 0; k < apart_.size(); ++k) {
            const int r = apartRows_[k];
            if (r < r1 || r > r2)
                continue;
            QString& cell = apart_[k][static_cast<std::size_t>(c)];
            cell = inSource ? source.cell(r + dr, sc) : QString();
        }
        if (slots_ == 0)
            continue;
        CellColumn& column = cols_[static_cast<std::size_t>(c)];
        if (whole && inSource) {
            column = source.cols_[static_cast<std::size_t>(sc)];
            continue;
        }
        const CellColumn* from = inSource ? &source.cols_[static_cast<std::size_t>(sc)] : nullptr;
        const CellColumn mine = column;
        // Collects one piece for each slot: the column's own text outside the range, nothing where
        // the source has no such cell, and otherwise the source's cell, from its column or from
        // its rows kept apart. The two tables may store the same row differently, so the source
        // row goes through its own slot_.
        for (int r = 0; r < rows_; ++r) {
            const int slot = slot_[static_cast<std::size_t>(r)];
            if (slot < 0)
                continue;
            CellColumn::Piece& p = cells[static_cast<std::size_t>(slot)];
            const int sr = r + dr;
            if (r < r1 || r > r2) {
                p = mine.piece(slot);
            } else if (!from || sr < 0 || sr >= source.rows_) {
                p = CellColumn::Piece();
            } else if (const int ss = source.slot_[static_cast<std::size_t>(sr)]; ss >= 0) {
                p = from->piece(ss);
            } else {
                p = QStringView(
                    source.apart_[static_cast<std::size_t>(~ss)][static_cast<std::size_t>(sc)]);
            }
        }
        column = CellColumn::fromPieces(cells.data(), slots_);
    }
    notifyCells(r1, c1, r2, c2);
}

// Moves the row's count by one replaced cell: with a count of 1, replacing a cell that held a
// separator by one that does not gives 0, and by one that does leaves 1. Nothing is subtracted
// from a count of 0, so it never goes negative.
void TextTable::countSeparators(bool before, bool after, int row)
{
    int& n = separatorCells_[static_cast<std::size_t>(row)];
    n += (after ? 1 : 0) - (n > 0 && before ? 1 : 0);
}

// Takes columns first to last off each row's count. The cells must still exist, and rows at 0 are
// passed over without reading any.
void TextTable::forgetColumns(int first, int last)
{
    for (int r = 0; r < rows_; ++r) {
        int& n = separatorCells_[static_cast<std::size_t>(r)];
        for (int c = first; c <= last && n > 0; ++c)
            if (cellHoldsSeparator(r, c))
                --n;
    }
}

// Counts anew after columns were copied from `source`, where column c here is firstCol + c there.
// It needs at least as many rows in the source as here, and uses the source's counts to skip rows
// without separators.
void TextTable::recountSeparators(const TextTable& source, int firstCol)
{
    for (int r = 0; r < rows_; ++r) {
        int& n = separatorCells_[static_cast<std::size_t>(r)];
        n = 0;
        if (source.separatorCells_[static_cast<std::size_t>(r)] == 0)
            continue;
        for (int c = 0; c < columnCount(); ++c)
            if (source.cellHoldsSeparator(r, firstCol + c))
                ++n;
    }
}

// Answers from the counts alone, without reading cells. Rows may come in either order, and those
// outside the table are ignored.
bool TextTable::rowsHoldSeparators(int r1, int r2) const
{
    if (r1 > r2)
        std::swap(r1, r2);
    for (int r = std::max(r1, 0); r <= std::min(r2, rows_ - 1); ++r)
        if (separatorCells_[static_cast<std::size_t>(r)] > 0)
            return true;
    return false;
}

// Moves cells sideways within columns first to last, to the right for a positive `by`; nothing
// outside them changes. For columns 2 to 6 and by = 2, the cells of 5 and 6 are dropped, 2 to 4
// move to 4 to 6, and 2 and 3 become empty. With by = -2, columns 2 and 3 are dropped, and 5 and 6
// become empty.
void TextTable::shiftColumnRows(int r1, int r2, int first, int last, int by)
{
    if (r1 > r2)
        std::swap(r1, r2);
    r1 = std::max(r1, 0);
    r2 = std::min(r2, rows_ - 1);
    first = std::max(first, 0);
    last = std::min(last, columnCount() - 1);
    if (r1 > r2 || first > last || by == 0)
        return;
    const int width = last - first + 1;
    // Dropped cells may have held separators.
    const int dropFirst = by > 0 ? std::max(last - by + 1, first) : first;
    const int dropLast = by > 0 ? last : std::min(first - by - 1, last);
    // Done before the shift, while the dropped cells are still in place. Cells that only move stay
    // in their row and do not change its count.
    for (int r = r1; r <= r2; ++r) {
        int& n = separatorCells_[static_cast<std::size_t>(r)];
        for (int c = dropFirst; c <= dropLast && n > 0; ++c)
            if (cellHoldsSeparator(r, c))
                --n;
    }
    // Cells of one row kept apart, or whole columns, move as a sequence:
    // those pushed out are dropped and the vacated ones become `blank`.
    const auto shift = [&](auto& seq, const auto& blank) {
        const auto begin = seq.begin() + first;
        const auto end = seq.begin() + last + 1;
        // Nothing stays inside, and the moves below would step past the ends of the sequence.
        if (std::abs(by) >= width) {
            std::fill(begin, end, blank);
        } else if (by > 0) {
            // Source and target overlap, so a move to the right has to go from the back, or cells
            // would be written over before they were moved. The vacated places are then filled, as
            // a moved-from value cannot be relied on to be empty.
            std::move_backward(begin, end - by, end);
            std::fill(begin, begin + by, blank);
        } else {
            // by is negative here, so begin - by lies to the right of begin, and end + by to the
            // left of end. Moving left, the front goes first.
            std::move(begin - by, end, begin);
            std::fill(end + by, end, blank);
        }
    };
    // r2 is already clipped to the table, so entries of rows below it, which have no cells, are
    // not reached.
    for (std::size_t k = 0; k < apart_.size(); ++k)
        if (apartRows_[k] >= r1 && apartRows_[k] <= r2)
            shift(apart_[k], QString());
    // If all rows stored in the columns move, the columns themselves change places and no text is
    // copied out of them.
    if (coversColumns(r1, r2)) {
        shift(cols_, blank_);
    } else {
        // Part of the columns' rows move: each column is written anew.
        const std::vector<CellColumn> old(cols_.begin() + first, cols_.begin() + last + 1);
        std::vector<CellColumn::Piece> cells(static_cast<std::size_t>(slots_));
        for (int c = first; c <= last; ++c) {
            // The source is read from `old`, as the column at src may already have been written:
            // for by = 1, column c takes its cells from c - 1, which the round before replaced.
            const int src = c - by;
            const CellColumn& mine = old[static_cast<std::size_t>(c - first)];
            for (int r = 0; r < rows_; ++r) {
                const int slot = slot_[static_cast<std::size_t>(r)];
                if (slot < 0)
                    continue;
                CellColumn::Piece& p = cells[static_cast<std::size_t>(slot)];
                if (r < r1 || r > r2)
                    p = mine.piece(slot);
                else if (src < first || src > last)
                    p = CellColumn::Piece();
                else
                    p = old[static_cast<std::size_t>(src - first)].piece(slot);
            }
            cols_[static_cast<std::size_t>(c)] = CellColumn::fromPieces(cells.data(), slots_);
        }
    }
    notifyCells(r1, first, r2, last);
}

// Copies the cells of column src to dst in rows r1 to r2; the other rows of dst stay. A column
// outside the table, or the same column twice, does nothing.
void TextTable::copyColumnRows(int r1, int r2, int src, int dst)
{
    if (r1 > r2)
        std::swap(r1, r2);
    r1 = std::max(r1, 0);
    r2 = std::min(r2, rows_ - 1);
    if (r1 > r2 || src == dst || src < 0 || dst < 0 || src >= columnCount() || dst >= columnCount())
        return;
    // Must come before the copy, which removes the old cells of dst that are asked about here.
    for (int r = r1; r <= r2; ++r)
        countSeparators(separatorCells_[static_cast<std::size_t>(r)] > 0 &&
                            cellHoldsSeparator(r, dst),
                        cellHoldsSeparator(r, src), r);
    for (std::size_t k = 0; k < apart_.size(); ++k)
        if (apartRows_[k] >= r1 && apartRows_[k] <= r2)
            apart_[k][static_cast<std::size_t>(dst)] = apart_[k][static_cast<std::size_t>(src)];
    const CellColumn& s = cols_[static_cast<std::size_t>(src)];
    CellColumn& d = cols_[static_cast<std::size_t>(dst)];
    if (coversColumns(r1, r2)) {
        d = s;
    } else {
        // Rows in the range take their piece from src and the others from dst. The result is built
        // in full before it replaces dst, to which some of the pieces still point.
        std::vector<CellColumn::Piece> cells(static_cast<std::size_t>(slots_));
        for (int r = 0; r < rows_; ++r) {
            const int slot = slot_[static_cast<std::size_t>(r)];
            if (slot >= 0)
                cells[static_cast<std::size_t>(slot)] =
                    r >= r1 && r <= r2 ? s.piece(slot) : d.piece(slot);
        }
        d = CellColumn::fromPieces(cells.data(), slots_);
    }
    notifyCells(r1, dst, r2, dst);
}

// Gives a table of the same rows holding only the columns first to last, clipped to this table. If
// none are left it has the rows but no columns. Cursor, selection and observer are not taken over.
TextTable TextTable::columnsCopy(int first, int last) const
{
    first = std::max(first, 0);
    last = std::min(last, columnCount() - 1);
    // The same row count and the same rows kept apart give the same slots, so the columns can be
    // taken over unchanged below.
    TextTable t(rows_, 0, apartRows_);
    if (first > last)
        return t;
    t.cols_.assign(cols_.begin() + first, cols_.begin() + last + 1);
    for (std::size_t k = 0; k < apart_.size(); ++k)
        if (apartRows_[k] < rows_)
            t.apart_[k].assign(apart_[k].begin() + first, apart_[k].begin() + last + 1);
    // The columns were put in without setCell, so the new table's counts are still 0 and have to
    // be made here.
    t.recountSeparators(*this, first);
    return t;
}

// Exchanges rows r1 to r2 between this table's columns from `first` on and those of `columns`,
// whose column 0 meets column `first`. Each side gets the other's cells, so a second call with the
// same arguments exchanges them back.
void TextTable::swapColumnRows(int r1, int r2, int first, TextTable& columns)
{
    if (r1 > r2)
        std::swap(r1, r2);
    r1 = std::max(r1, 0);
    r2 = std::min(r2, rows_ - 1);
    // As many columns as `columns` has, but not past the last one here. With no columns to
    // exchange this lies before `first`, and nothing is done.
    const int last = std::min(first + columns.columnCount() - 1, columnCount() - 1);
    if (r1 > r2 || first < 0 || first > last)
        return;
    // Grown so that it has a place for each row it is to receive; the added rows are empty and so
    // empty the rows here.
    if (columns.rows_ < r2 + 1)
        columns.setRowCount(r2 + 1);
    // Slots of the two tables match only with equal row counts and the same rows kept apart.
    // Otherwise each cell goes through setCell, which finds its place on either side.
    if (columns.apartRows_ != apartRows_ || columns.rows_ != rows_) {
        // Laid out otherwise: cell by cell.
        for (int c = first; c <= last; ++c)
            for (int r = r1; r <= r2; ++r) {
                const QString mine = cell(r, c);
                setCell(r, c, columns.cell(r, c - first));
                columns.setCell(r, c - first, mine);
            }
        notifyCells(r1, first, r2, last);
        return;
    }
    for (std::size_t k = 0; k < apart_.size(); ++k)
        if (apartRows_[k] >= r1 && apartRows_[k] <= r2)
            std::swap_ranges(apart_[k].begin() + first, apart_[k].begin() + last + 1,
                             columns.apart_[k].begin());
    if (coversColumns(r1, r2)) {
        std::swap_ranges(cols_.begin() + first, cols_.begin() + last + 1, columns.cols_.begin());
    } else {
        std::vector<CellColumn::Piece> a(static_cast<std::size_t>(slots_));
        std::vector<CellColumn::Piece> b(static_cast<std::size_t>(slots_));
        for (int c = first; c <= last; ++c) {
            CellColumn& mine = cols_[static_cast<std::size_t>(c)];
            CellColumn& theirs = columns.cols_[static_cast<std::size_t>(c - first)];
            for (int r = 0; r < rows_; ++r) {
                const int slot = slot_[static_cast<std::size_t>(r)];
                if (slot < 0)
                    continue;
                // For a row in the range each side takes the other's piece, and outside it both
                // keep their own.
                const bool in = r >= r1 && r <= r2;
                a[static_cast<std::size_t>(slot)] = in ? theirs.piece(slot) : mine.piece(slot);
                b[static_cast<std::size_t>(slot)] = in ? mine.piece(slot) : theirs.piece(slot);
            }
            // Both lists point into both old columns, so this result waits until the other column
            // has been built, and only then replaces the old one.
            CellColumn newMine = CellColumn::fromPieces(a.data(), slots_);
            theirs = CellColumn::fromPieces(b.data(), slots_);
            mine = std::move(newMine);
        }
    }
    notifyCells(r1, first, r2, last);
}

// Compares the stored columns only; rows kept apart play no part in the answer. A column outside
// its table shares nothing.
bool TextTable::sharesColumn(int col, const TextTable& other, int otherCol) const
{
    if (col < 0 || col >= columnCount() || otherCol < 0 || otherCol >= other.columnCount())
        return false;
    return cols_[static_cast<std::size_t>(col)].sharesWith(
        other.cols_[static_cast<std::size_t>(otherCol)]);
}

// Only the end of the outermost update reports, the cells before the cursor. A call without an
// open update does nothing.
void TextTable::endUpdate()
{
    if (updateDepth_ > 0 && --updateDepth_ == 0) {
        if (pendingCells_ && observer_)
            observer_->cellsChanged(dirtyR1_, dirtyC1_, dirtyR2_, dirtyC2_);
        if (pendingCursor_ && observer_)
            observer_->cursorChanged();
        // Cleared whether or not an observer was told, so that the next update starts with nothing
        // pending.
        pendingCells_ = pendingCursor_ = false;
    }
}

// Without an observer nothing is remembered, even inside an update. Outside an update each change
// is passed on as it comes.
void TextTable::notifyCells(int r1, int c1, int r2, int c2)
{
    if (!observer_)
        return;
    if (updateDepth_ == 0) {
        observer_->cellsChanged(r1, c1, r2, c2);
        return;
    }
    // The first range of an update is taken as it is; the old bounds come from an earlier update
    // and must not be widened.
    if (!pendingCells_) {
        dirtyR1_ = r1, dirtyC1_ = c1, dirtyR2_ = r2, dirtyC2_ = c2;
        pendingCells_ = true;
    } else {
        // Widens to the rectangle around both: cells (2, 3) and (7, 1) become rows 2 to 7 and
        // columns 1 to 3, which also takes in cells that did not change.
        dirtyR1_ = std::min(dirtyR1_, r1);
        dirtyC1_ = std::min(dirtyC1_, c1);
        dirtyR2_ = std::max(dirtyR2_, r2);
        dirtyC2_ = std::max(dirtyC2_, c2);
    }
}

// A flag is enough here, as the observer's call carries no position: many moves inside one update
// become a single call.
void TextTable::notifyCursor()
{
    if (!observer_)
        return;
    if (updateDepth_ == 0)
        observer_->cursorChanged();
    else
        pendingCursor_ = true;
}

} // namespace kavrel
