#include "core/TextTable.h"

#include "core/TableObserver.h"

#include <algorithm>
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
    cols_.resize(static_cast<std::size_t>(count), std::vector<QString>(static_cast<std::size_t>(rows_)));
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
    qsizetype size = 0;
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c)
            size += cell(r, c).size() + 1;
    QString out;
    out.reserve(size);
    for (int r = r1; r <= r2; ++r) {
        if (r > r1)
            out += u'\r';
        for (int c = c1; c <= c2; ++c) {
            if (c > c1)
                out += u'\t';
            out += cell(r, c);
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
    int row = r1;
    int col = c1;
    int maxRow = r1;
    int maxCol = c1;
    qsizetype pieceStart = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i <= n; ++i) {
        const bool atEnd = (i == n);
        const char16_t ch = atEnd ? u'\r' : text[i].unicode();
        if (ch != u'\t' && ch != u'\r')
            continue;
        if (row <= r2 && col <= c2) {
            QString& c = cols_[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)];
            const QStringView piece = text.mid(pieceStart, i - pieceStart);
            if (c != piece)
                c = piece.toString();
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
