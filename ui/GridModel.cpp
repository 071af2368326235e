/*
 * Presents a StepTable to Qt's views by shifting every index by one and by turning the table's
 * observer calls into Qt model signals. Reads go straight to the table, and so do edits, which
 * come back as cellsChanged and are announced from there. The sizes given to Qt come from
 * shownRows_ and shownCols_, not from the table. Both change only between a begin and an end call,
 * so a view does not meet a size that it was not told of.
 */
#include "ui/GridModel.h"

#include "core/StepTable.h"

#include <algorithm>

namespace kavrel {

// The header row and column are left out of the counts: a table of 5 rows shows 4, and one without
// rows shows 0. The table is held by reference and must outlive the model, whose destructor still
// uses it.
GridModel::GridModel(StepTable& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), shownRows_(std::max(grid.rowCount() - 1, 0)),
      shownCols_(std::max(grid.columnCount() - 1, 0))
{
    grid_.setObserver(this);
}

GridModel::~GridModel()
{
    // Another observer may have registered since, and its registration must stay.
    if (grid_.observer() == this)
        grid_.setObserver(nullptr);
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : shownRows_;
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shownCols_;
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return grid_.cell(index.row() + 1, index.column() + 1);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        // Notes are asked for by table column, so model column 0 asks for column 1.
        if (notes_ && index.row() + 1 == StepTable::DtRow) {
            const QString note = notes_(index.column() + 1);
            if (!note.isEmpty())
                return note;
        }
        return {};
    default:
        return {};
    }
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // The grid reports the change back through cellsChanged.
    grid_.setCell(index.row() + 1, index.column() + 1, value.toString());
    return true;
}

QString GridModel::shownHeader(const QString& cellText)
{
    QString t = cellText;
    t.replace(u'\r', u'\n');
    return t;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    if (orientation == Qt::Horizontal) {
        const QString text = grid_.cell(StepTable::HeaderRow, section + 1);
        return role == Qt::ToolTipRole ? QVariant(grid_.label(section + 1))
                                       : QVariant(shownHeader(text));
    }
    // Without a captionShown_ function the display role gives the whole caption, as the tooltip
    // role does.
    const QString& caption = grid_.cell(section + 1, 0);
    return role == Qt::DisplayRole && captionShown_ ? captionShown_(caption) : caption;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    // No Qt cell editor: typing goes to the table's key handling.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void GridModel::stepNotesChanged()
{
    // The row constant counts table rows, the signal model rows. A table too short to have the row
    // announces nothing.
    const int row = StepTable::DtRow - 1;
    if (shownCols_ > 0 && row < shownRows_)
        Q_EMIT dataChanged(index(row, 0), index(row, shownCols_ - 1), {Qt::ToolTipRole});
}

// Splits a range of table cells, its corners in either order, into header and body signals. With 4
// rows and 5 columns shown, table cells (0, 0) to (2, 3) announce horizontal sections 0 to 2,
// vertical sections 0 to 1 and body cells (0, 0) to (1, 2).
void GridModel::cellsChanged(int r1, int c1, int r2, int c2)
{
    if (r1 > r2)
        std::swap(r1, r2);
    if (c1 > c2)
        std::swap(c1, c2);
    if (r1 <= 0 && c2 >= 1 && shownCols_ > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, std::max(c1 - 1, 0),
                                 std::min(c2 - 1, shownCols_ - 1));
    if (c1 <= 0 && r2 >= 1 && shownRows_ > 0)
        Q_EMIT headerDataChanged(Qt::Vertical, std::max(r1 - 1, 0),
                                 std::min(r2 - 1, shownRows_ - 1));
    const int top = std::max(r1 - 1, 0);
    const int left = std::max(c1 - 1, 0);
    const int bottom = std::min(r2 - 1, shownRows_ - 1);
    const int right = std::min(c2 - 1, shownCols_ - 1);
    if (r2 >= 1 && c2 >= 1 && top <= bottom && left <= right)
        Q_EMIT dataChanged(index(top, left), index(bottom, right), {Qt::DisplayRole});
}

// Compares the new count with what the views were last told and ignores the old count. With 3
// columns shown, a new count of 6 gives a target of 5 and inserts sections 3 to 4. Columns are
// announced as coming and going at the right end.
void GridModel::columnCountChanged(int, int newCount)
{
    const int target = std::max(newCount - 1, 0);
    if (target > shownCols_) {
        beginInsertColumns({}, shownCols_, target - 1);
        shownCols_ = target;
        endInsertColumns();
    } else if (target < shownCols_) {
        beginRemoveColumns({}, target, shownCols_ - 1);
        shownCols_ = target;
        endRemoveColumns();
    }
}

// Works as columnCountChanged does, with rows announced at the bottom.
void GridModel::rowCountChanged(int, int newCount)
{
    const int target = std::max(newCount - 1, 0);
    if (target > shownRows_) {
        beginInsertRows({}, shownRows_, target - 1);
        shownRows_ = target;
        endInsertRows();
    } else if (target < shownRows_) {
        beginRemoveRows({}, target, shownRows_ - 1);
        shownRows_ = target;
        endRemoveRows();
    }
}

void GridModel::cursorChanged()
{
    Q_EMIT gridCursorChanged();
}

} // namespace kavrel
