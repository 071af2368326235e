#pragma once

namespace kavrel {

// Told of every change of a TextTable, so that a view can follow without a
// second copy of the cells. Bulk operations report one bounding range.
class TableObserver
{
public:
    virtual ~TableObserver() = default;
    // Cells in rows r1..r2 and columns c1..c2 (inclusive) may have new text.
    virtual void cellsChanged(int r1, int c1, int r2, int c2) = 0;
    virtual void columnCountChanged(int oldCount, int newCount) = 0;
    virtual void rowCountChanged(int oldCount, int newCount) = 0;
    // The cursor or the selection moved.
    virtual void cursorChanged() = 0;
};

} // namespace kavrel
