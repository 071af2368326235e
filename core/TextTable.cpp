#include "core/TextTable.h"

#include "core/TableObserver.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace kavrel {

namespace {
const QString kEmpty;

bool holdsSeparator(const QString& text)
{
    for (const QChar ch : text)
        if (ch == u'\t' || ch == u'\r')
            return true;
    return false;
}
// A slot for texts of one to three digits ("7", "07" and "007" apart), or -1.
int smallKey(QStringView piece)
{
    const qsizetype n = piece.size();
    if (n < 1 || n > 3)
        return -1;
    int v = 0;
    for (const QChar ch : piece) {
        const char16_t u = ch.unicode();
        if (u < u'0' || u > u'9')
            return -1;
        v = v * 10 + (u - u'0');
    }
    return n == 1 ? v : n == 2 ? 10 + v : 110 + v;
}
} // namespace

TextTable::TextTable(int rows, int cols)
    : rows_(std::max(rows, 0)), separatorCells_(static_cast<std::size_t>(rows_), 0)
{
    cols_.resize(static_cast<std::size_t>(std::max(cols, 0)),
                 std::vector<QString>(static_cast<std::size_t>(rows_)));
}

void TextTable::setColumnCount(int count)
{
    count = std::max(count, 0);
    const int old = columnCount();
    if (count == old)
        return;
    if (count < old)
        forgetColumns(count, old - 1);
    cols_.resize(static_cast<std::size_t>(count),
                 std::vector<QString>(static_cast<std::size_t>(rows_)));
    if (count < old) {
        // A shrink always empties whatever a later grow brings back.
        const int last = std::max(count - 1, 0);
        cursorCol_ = std::min(cursorCol_, last);
        sel_.startCol = std::min(sel_.startCol, last);
        sel_.endCol = std::min(sel_.endCol, last);
    }
    if (observer_)
        observer_->columnCountChanged(old, count);
}

void TextTable::setRowCount(int count)
{
    count = std::max(count, 0);
    const int old = rows_;
    if (count == old)
        return;
    rows_ = count;
    separatorCells_.resize(static_cast<std::size_t>(count), 0);
    for (auto& c : cols_)
        c.resize(static_cast<std::size_t>(count));
    if (count < old) {
        const int last = std::max(count - 1, 0);
        cursorRow_ = std::min(cursorRow_, last);
        sel_.startRow = std::min(sel_.startRow, last);
        sel_.endRow = std::min(sel_.endRow, last);
    }
    if (observer_)
        observer_->rowCountChanged(old, count);
}

const QString& TextTable::emptyText()
{
    return kEmpty;
}

void TextTable::setCell(int row, int col, const QString& text)
{
    if (row < 0 || row >= rows_ || col < 0 || col >= columnCount())
        return;
    QString& c = cols_[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)];
    if (c == text)
        return;
    countSeparators(c, text, row);
    c = text;
    notifyCells(row, col, row, col);
}

void TextTable::setCursor(int row, int col)
{
    row = std::clamp(row, 0, std::max(rows_ - 1, 0));
    col = std::clamp(col, 0, std::max(columnCount() - 1, 0));
    if (row == cursorRow_ && col == cursorCol_)
        return;
    cursorRow_ = row;
    cursorCol_ = col;
    notifyCursor();
}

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
    return rangeText(r1, c1, r2, c2, -1, {});
}

QString TextTable::rangeText(int r1, int c1, int r2, int c2, int row,
                             const std::vector<QString>& rowCells) const
{
    if (r1 > r2)
        std::swap(r1, r2);
    if (c1 > c2)
        std::swap(c1, c2);
    const int cols = c2 - c1 + 1;
    std::vector<const QString*> column(static_cast<std::size_t>(cols), nullptr);
    for (int c = std::max(c1, 0); c <= std::min(c2, columnCount() - 1); ++c)
        column[static_cast<std::size_t>(c - c1)] = cols_[static_cast<std::size_t>(c)].data();
    if (rowCells.size() < static_cast<std::size_t>(cols))
        row = -1;
    return buildText(column.data(), cols, r1, r2, rows_, row, rowCells.data());
}

QString TextTable::columnsText(const std::vector<Column>& columns, int r1, int r2)
{
    if (r1 > r2)
        std::swap(r1, r2);
    if (columns.empty())
        return QString();
    std::vector<const QString*> column(columns.size(), nullptr);
    const int rows = static_cast<int>(columns.front().size());
    for (std::size_t i = 0; i < columns.size(); ++i)
        column[i] = columns[i].data();
    return buildText(column.data(), static_cast<int>(columns.size()), r1, r2, rows);
}

QString TextTable::buildText(const QString* const* column, int cols, int r1, int r2, int rowsIn,
                             int replacedRow, const QString* replacement)
{
    // The text is built in one exactly sized buffer. The table is stored by
    // column and the text runs by row, so the cells are visited column by
    // column, in the order they lie in memory, each copied to where its row
    // has got to. A null column and rows outside 0..rowsIn-1 read as empty
    // cells. Row `replacedRow`, if any, reads replacement[c] in column c
    // instead.
    const int rows = r2 - r1 + 1;
    const int in1 = std::max(r1, 0);
    const int in2 = std::min(r2, rowsIn - 1);
    // at[i]: where row r1 + i goes on; first its length without separators.
    std::vector<qsizetype> at(static_cast<std::size_t>(rows) + 1, 0);
    for (int c = 0; c < cols; ++c) {
        const QString* base = column[c];
        if (!base)
            continue;
        for (int r = in1; r <= in2; ++r)
            at[static_cast<std::size_t>(r - r1)] += base[r].size();
        if (replacedRow >= in1 && replacedRow <= in2)
            at[static_cast<std::size_t>(replacedRow - r1)] +=
                replacement[c].size() - base[replacedRow].size();
    }
    qsizetype offset = 0;
    for (int i = 0; i < rows; ++i) {
        const qsizetype length = at[static_cast<std::size_t>(i)] + cols; // TABs and the CR
        at[static_cast<std::size_t>(i)] = offset;
        offset += length;
    }
    QString out(offset - 1, Qt::Uninitialized);
    QChar* const dst = out.data();
    for (int c = 0; c < cols; ++c) {
        const QString* base = column[c];
        for (int i = 0; i < rows; ++i) {
            qsizetype& pos = at[static_cast<std::size_t>(i)];
            if (c > 0)
                dst[pos++] = u'\t';
            const int r = r1 + i;
            if (!base || r < in1 || r > in2)
                continue;
            const QString& cell = r == replacedRow ? replacement[c] : base[r];
            const qsizetype n = cell.size();
            if (n) {
                std::memcpy(static_cast<void*>(dst + pos), cell.constData(),
                            static_cast<std::size_t>(n) * sizeof(QChar));
                pos += n;
            }
        }
    }
    for (int i = 0; i + 1 < rows; ++i)
        dst[at[static_cast<std::size_t>(i)]] = u'\r';
    return out;
}

void TextTable::setRangeText(int r1, int c1, int r2, int c2, QStringView text)
{
    if (r1 > r2)
        std::swap(r1, r2);
    if (c1 > c2)
        std::swap(c1, c2);
    r2 = std::min(r2, rows_ - 1);
    c2 = std::min(c2, columnCount() - 1);
    if (r1 < 0 || c1 < 0 || r1 > r2 || c1 > c2)
        return;
    // First find every piece that lands in the range (one pass over the
    // text), then write the cells column by column, the order they are stored
    // in.
    const int rows = r2 - r1 + 1;
    const int cols = c2 - c1 + 1;
    // Pieces are noted row by row, in the order the text runs, so the scan
    // writes them sequentially; 8 bytes each keeps the table of them small.
    struct Piece
    {
        std::uint32_t start = UINT32_MAX;
        std::uint32_t length = 0;
    };
    std::vector<Piece> pieces(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    int row = r1;
    int col = c1;
    int maxRow = r1;
    int maxCol = c1;
    qsizetype pieceStart = 0;
    // Offsets are kept in 32 bits; text beyond 4 G characters (far past any
    // table) is not read.
    const qsizetype n = std::min<qsizetype>(text.size(), UINT32_MAX - 1);
    const char16_t* data = reinterpret_cast<const char16_t*>(text.data());
    for (qsizetype i = 0; i <= n; ++i) {
        const char16_t ch = i == n ? u'\r' : data[i];
        if (ch != u'\t' && ch != u'\r')
            continue;
        if (col <= c2) {
            pieces[static_cast<std::size_t>(row - r1) * static_cast<std::size_t>(cols) +
                   static_cast<std::size_t>(col - c1)] =
                Piece{static_cast<std::uint32_t>(pieceStart),
                      static_cast<std::uint32_t>(i - pieceStart)};
            maxRow = std::max(maxRow, row);
            maxCol = std::max(maxCol, col);
        }
        pieceStart = i + 1;
        if (ch == u'\t') {
            ++col;
        } else {
            ++row;
            col = c1;
            if (row > r2)
                break;
        }
    }
    std::vector<QString> small(1110);
    for (int c = c1; c <= maxCol; ++c) {
        QString* base = cols_[static_cast<std::size_t>(c)].data();
        const Piece* p = &pieces[static_cast<std::size_t>(c - c1)];
        for (int r = r1; r <= maxRow; ++r, p += cols) {
            if (p->start == UINT32_MAX)
                continue;
            QString& cell = base[r];
            const QStringView piece = text.mid(p->start, p->length);
            if (cell == piece)
                continue;
            // A piece never holds a separator; the cell it replaces may.
            if (separatorCells_[static_cast<std::size_t>(r)] > 0 && holdsSeparator(cell))
                --separatorCells_[static_cast<std::size_t>(r)];
            // Reuse the cell's own buffer when it is not shared: most writes
            // replace a short number by another.
            if (!piece.isEmpty() && cell.isDetached() && cell.capacity() >= piece.size()) {
                cell.resize(piece.size());
                std::memcpy(static_cast<void*>(cell.data()), piece.data(),
                            static_cast<std::size_t>(piece.size()) * sizeof(QChar));
            } else if (const int key = smallKey(piece); key >= 0) {
                // Short digit strings (servo positions, codes) repeat all
                // over a pasted block: one shared text each.
                QString& shared = small[static_cast<std::size_t>(key)];
                if (shared.isNull())
                    shared = piece.toString();
                cell = shared;
            } else {
                cell = piece.toString();
            }
        }
    }
    notifyCells(r1, c1, maxRow, maxCol);
}

void TextTable::countSeparators(const QString& before, const QString& after, int row)
{
    int& n = separatorCells_[static_cast<std::size_t>(row)];
    n += (holdsSeparator(after) ? 1 : 0) - (n > 0 && holdsSeparator(before) ? 1 : 0);
}

void TextTable::forgetColumns(int first, int last)
{
    for (int r = 0; r < rows_; ++r) {
        int& n = separatorCells_[static_cast<std::size_t>(r)];
        for (int c = first; c <= last && n > 0; ++c)
            if (holdsSeparator(cols_[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)]))
                --n;
    }
}

bool TextTable::rowsHoldSeparators(int r1, int r2) const
{
    if (r1 > r2)
        std::swap(r1, r2);
    for (int r = std::max(r1, 0); r <= std::min(r2, rows_ - 1); ++r)
        if (separatorCells_[static_cast<std::size_t>(r)] > 0)
            return true;
    return false;
}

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
    const auto at = [this](int c) -> Column& { return cols_[static_cast<std::size_t>(c)]; };
    // Dropped cells may have held separators.
    const int dropFirst = by > 0 ? std::max(last - by + 1, first) : first;
    const int dropLast = by > 0 ? last : std::min(first - by - 1, last);
    for (int r = r1; r <= r2; ++r) {
        int& n = separatorCells_[static_cast<std::size_t>(r)];
        for (int c = dropFirst; c <= dropLast && n > 0; ++c)
            if (holdsSeparator(at(c)[static_cast<std::size_t>(r)]))
                --n;
    }
    if (std::abs(by) >= width) {
        for (int c = first; c <= last; ++c)
            std::fill(at(c).begin() + r1, at(c).begin() + r2 + 1, QString());
    } else if (r2 - r1 + 1 < rows_ / 2) {
        // A narrow band: the cells themselves move.
        for (int i = 0; i < width; ++i) {
            const int dst = by > 0 ? last - i : first + i;
            const int src = dst - by;
            Column& d = at(dst);
            if (src < first || src > last) {
                std::fill(d.begin() + r1, d.begin() + r2 + 1, QString());
                continue;
            }
            Column& s = at(src);
            for (int r = r1; r <= r2; ++r)
                d[static_cast<std::size_t>(r)] = std::move(s[static_cast<std::size_t>(r)]);
        }
        // std::move leaves the moved-from cells empty; the vacated ones are
        // among them.
    } else {
        // Most rows move: the columns rotate as a whole and the rows outside
        // the band are swapped back where they were.
        const auto begin = cols_.begin() + first;
        const auto end = cols_.begin() + last + 1;
        std::rotate(begin, by > 0 ? end - by : begin - by, end);
        // Position i now holds the old column (i - by) modulo the width: the
        // outside rows get the inverse permutation.
        for (int r = 0; r < rows_; ++r) {
            if (r >= r1 && r <= r2)
                continue;
            std::vector<QString> keep(static_cast<std::size_t>(width));
            for (int i = 0; i < width; ++i) {
                const int from = ((i - by) % width + width) % width;
                keep[static_cast<std::size_t>(from)] =
                    std::move(at(first + i)[static_cast<std::size_t>(r)]);
            }
            for (int i = 0; i < width; ++i)
                at(first + i)[static_cast<std::size_t>(r)] =
                    std::move(keep[static_cast<std::size_t>(i)]);
        }
        const int vacFirst = by > 0 ? first : last + by + 1;
        const int vacLast = by > 0 ? first + by - 1 : last;
        for (int c = vacFirst; c <= vacLast; ++c)
            std::fill(at(c).begin() + r1, at(c).begin() + r2 + 1, QString());
    }
    notifyCells(r1, first, r2, last);
}

void TextTable::copyColumnRows(int r1, int r2, int src, int dst)
{
    if (r1 > r2)
        std::swap(r1, r2);
    r1 = std::max(r1, 0);
    r2 = std::min(r2, rows_ - 1);
    if (r1 > r2 || src == dst || src < 0 || dst < 0 || src >= columnCount() || dst >= columnCount())
        return;
    const Column& s = cols_[static_cast<std::size_t>(src)];
    Column& d = cols_[static_cast<std::size_t>(dst)];
    for (int r = r1; r <= r2; ++r) {
        const auto i = static_cast<std::size_t>(r);
        if (d[i] == s[i])
            continue;
        countSeparators(d[i], s[i], r);
        d[i] = s[i];
    }
    notifyCells(r1, dst, r2, dst);
}

std::vector<TextTable::Column> TextTable::columnsCopy(int first, int last) const
{
    first = std::max(first, 0);
    last = std::min(last, columnCount() - 1);
    if (first > last)
        return {};
    return std::vector<Column>(cols_.begin() + first, cols_.begin() + last + 1);
}

void TextTable::swapColumnRows(int r1, int r2, int first, std::vector<Column>& columns)
{
    if (r1 > r2)
        std::swap(r1, r2);
    r1 = std::max(r1, 0);
    r2 = std::min(r2, rows_ - 1);
    const int last = std::min(first + static_cast<int>(columns.size()) - 1, columnCount() - 1);
    if (r1 > r2 || first < 0 || first > last)
        return;
    for (int c = first; c <= last; ++c) {
        Column& mine = cols_[static_cast<std::size_t>(c)];
        Column& theirs = columns[static_cast<std::size_t>(c - first)];
        if (theirs.size() == mine.size() && r2 - r1 + 1 >= rows_ / 2) {
            // Whole columns change places; the outside rows go back.
            mine.swap(theirs);
            const auto swapRow = [&](int r) {
                std::swap(mine[static_cast<std::size_t>(r)], theirs[static_cast<std::size_t>(r)]);
            };
            for (int r = 0; r < r1; ++r)
                swapRow(r);
            for (int r = r2 + 1; r < rows_; ++r)
                swapRow(r);
        } else {
            if (theirs.size() < static_cast<std::size_t>(r2 + 1))
                theirs.resize(static_cast<std::size_t>(r2 + 1));
            for (int r = r1; r <= r2; ++r)
                std::swap(mine[static_cast<std::size_t>(r)], theirs[static_cast<std::size_t>(r)]);
        }
    }
    notifyCells(r1, first, r2, last);
}

void TextTable::endUpdate()
{
    if (updateDepth_ > 0 && --updateDepth_ == 0) {
        if (pendingCells_ && observer_)
            observer_->cellsChanged(dirtyR1_, dirtyC1_, dirtyR2_, dirtyC2_);
        if (pendingCursor_ && observer_)
            observer_->cursorChanged();
        pendingCells_ = pendingCursor_ = false;
    }
}

void TextTable::notifyCells(int r1, int c1, int r2, int c2)
{
    if (!observer_)
        return;
    if (updateDepth_ == 0) {
        observer_->cellsChanged(r1, c1, r2, c2);
        return;
    }
    if (!pendingCells_) {
        dirtyR1_ = r1, dirtyC1_ = c1, dirtyR2_ = r2, dirtyC2_ = c2;
        pendingCells_ = true;
    } else {
        dirtyR1_ = std::min(dirtyR1_, r1);
        dirtyC1_ = std::min(dirtyC1_, c1);
        dirtyR2_ = std::max(dirtyR2_, r2);
        dirtyC2_ = std::max(dirtyC2_, c2);
    }
}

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
