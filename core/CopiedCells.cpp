/*
 * Holds a row range of copied columns and builds its clipboard text once, on demand, under a lock.
 */
#include "core/CopiedCells.h"

namespace kavrel {

// Members initialise in declaration order, so columns_ already holds the moved table when
// separator_ is worked out from it.
CopiedCells::CopiedCells(TextTable columns, int r1, int r2)
    : columns_(std::move(columns)), r1_(r1), r2_(r2),
      separator_(columns_.rowsHoldSeparators(r1, r2))
{
}

bool CopiedCells::isEmpty() const
{
    return columnCount() == 0 ||
           (r1_ == r2_ && columnCount() == 1 && columns_.cellLength(r1_, 0) == 0);
}

QString CopiedCells::text() const
{
    const std::lock_guard<std::mutex> lock(textLock_);
    if (!made_ && columnCount() > 0)
        text_ = columns_.rangeText(r1_, 0, r2_, columnCount() - 1);
    made_ = true;
    return text_;
}

bool CopiedCells::textMade() const
{
    const std::lock_guard<std::mutex> lock(textLock_);
    return made_;
}

} // namespace kavrel
