#include "core/TextTable.h"

#include "core/TableObserver.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kavrel {

namespace {
const QString kEmpty;
}

TextTable::TextTable(int rows, int cols) : rows_(std::max(rows, 0))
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

const QString& TextTable::cell(int row, int col) const
{
    if (row < 0 || row >= rows_ || col < 0 || col >= columnCount())
        return kEmpty;
    return cols_[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)];
}

void TextTable::setCell(int row, int col, const QString& text)
{
    if (row < 0 || row >= rows_ || col < 0 || col >= columnCount())
        return;
    QString& c = cols_[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)];
    if (c == text)
        return;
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
    if (r1 > r2)
        std::swap(r1, r2);
    if (c1 > c2)
        std::swap(c1, c2);
    // The text is built in one exactly sized buffer: the table is stored by
    // column and read by row, so each cell is one lookup and one copy.
    const int rows = r2 - r1 + 1;
    const int cols = c2 - c1 + 1;
    std::vector<const QString*> column(static_cast<std::size_t>(cols), nullptr);
    qsizetype size = static_cast<qsizetype>(rows) * cols - 1;
    for (int c = c1; c <= c2; ++c) {
        if (c < 0 || c >= columnCount())
            continue;
        const QString* base = cols_[static_cast<std::size_t>(c)].data();
        column[static_cast<std::size_t>(c - c1)] = base;
        for (int r = std::max(r1, 0); r <= std::min(r2, rows_ - 1); ++r)
            size += base[r].size();
    }
    QString out(size, Qt::Uninitialized);
    QChar* dst = out.data();
    for (int r = r1; r <= r2; ++r) {
        const bool rowInside = r >= 0 && r < rows_;
        if (r > r1)
            *dst++ = u'\r';
        for (int c = c1; c <= c2; ++c) {
            if (c > c1)
                *dst++ = u'\t';
            const QString* base = column[static_cast<std::size_t>(c - c1)];
            if (!base || !rowInside)
                continue;
            const QString& cell = base[r];
            const qsizetype n = cell.size();
            if (n) {
                std::memcpy(static_cast<void*>(dst), cell.constData(),
                            static_cast<std::size_t>(n) * sizeof(QChar));
                dst += n;
            }
        }
    }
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
    struct Piece
    {
        qsizetype start = -1;
        qsizetype length = 0;
    };
    std::vector<Piece> pieces(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    int row = r1;
    int col = c1;
    int maxRow = r1;
    int maxCol = c1;
    qsizetype pieceStart = 0;
    const qsizetype n = text.size();
    const char16_t* data = reinterpret_cast<const char16_t*>(text.data());
    for (qsizetype i = 0; i <= n; ++i) {
        const char16_t ch = i == n ? u'\r' : data[i];
        if (ch != u'\t' && ch != u'\r')
            continue;
        if (col <= c2) {
            pieces[static_cast<std::size_t>(col - c1) * static_cast<std::size_t>(rows) +
                   static_cast<std::size_t>(row - r1)] = Piece{pieceStart, i - pieceStart};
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
    for (int c = c1; c <= maxCol; ++c) {
        QString* base = cols_[static_cast<std::size_t>(c)].data();
        const Piece* p = &pieces[static_cast<std::size_t>(c - c1) * static_cast<std::size_t>(rows)];
        for (int r = r1; r <= maxRow; ++r, ++p) {
            if (p->start < 0)
                continue;
            QString& cell = base[r];
            const QStringView piece = text.mid(p->start, p->length);
            if (cell == piece)
                continue;
            // Reuse the cell's own buffer when it is not shared: most writes
            // replace a short number by another.
            if (!piece.isEmpty() && cell.isDetached() && cell.capacity() >= piece.size()) {
                cell.resize(piece.size());
                std::memcpy(static_cast<void*>(cell.data()), piece.data(),
                            static_cast<std::size_t>(piece.size()) * sizeof(QChar));
            } else {
                cell = piece.toString();
            }
        }
    }
    notifyCells(r1, c1, maxRow, maxCol);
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
