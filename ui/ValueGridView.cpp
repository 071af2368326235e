/*
 * Shows a ValueGrid as a table and turns keys and mouse events into changes of that grid. The
 * small table model reads captions and cells straight from the grid's table, shifting indexes by
 * one because the grid counts its header row and column. Handlers that change the cursor or
 * selection do so in the grid and then call refresh(), which copies both into Qt's selection
 * model. A selection made in Qt alone would be overwritten by the next refresh().
 */
#include "ui/ValueGridView.h"

#include "config/ValueGrid.h"
#include "core/KeyCodes.h"
#include "ui/GridView.h"
#include "ui/KeyCodes.h"
#include "ui/Twips.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QToolTip>
#include <algorithm>
#include <functional>

namespace kavrel {

namespace {

// Grid cell (r, c) is model cell (r - 1, c - 1); row 0 and column 0 are the
// headers.
class ValueGridModel : public QAbstractTableModel
{
public:
    ValueGridModel(ValueGrid& g, QObject* parent) : QAbstractTableModel(parent), g_(g) {}
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // lastRow() is an index, but with row 0 taken by the header it is also the number of data
        // rows: a lastRow() of 8 gives model rows 0 to 7 for grid rows 1 to 8.
        return parent.isValid() ? 0 : g_.lastRow();
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : g_.lastCol();
    }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role == Qt::DisplayRole)
            return g_.table().cell(i.row() + 1, i.column() + 1);
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (o == Qt::Horizontal)
            return g_.table().cell(0, section + 1);
        const QString& caption = g_.table().cell(section + 1, 0);
        return captionShown ? captionShown(caption) : caption;
    }
    // A caption too long for its column is elided in the middle.
    std::function<QString(const QString&)> captionShown;
    Qt::ItemFlags flags(const QModelIndex&) const override
    {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    // Announces new cell contents only, not a different number of rows or columns.
    void changed() { Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1)); }

private:
    ValueGrid& g_;
};

} // namespace

ValueGridView::ValueGridView(ValueGrid& grid, QWidget* parent)
    : QTableView(parent), grid_(grid), model_(new ValueGridModel(grid, this))
{
    setObjectName(QStringLiteral("Grid1"));
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setFont(GridView::tableFont());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (QHeaderView* h : {horizontalHeader(), verticalHeader()}) {
        h->setSectionsClickable(false);
        h->setHighlightSections(false);
        h->setDefaultAlignment(Qt::AlignCenter);
    }
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The width left for text is the column less both header margins and 2 pixels: 100 wide with a
    // margin of 4 leaves 90. maximumWidth() is the column's width once applyMetrics() has fixed
    // it.
    static_cast<ValueGridModel*>(model_)->captionShown = [this](const QString& caption) {
        const QHeaderView* h = verticalHeader();
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        return h->fontMetrics().elidedText(caption, Qt::ElideMiddle,
                                           h->maximumWidth() - 2 * margin - 2);
    };
    // Tooltip events for the captions arrive at the header's viewport, not at the header, so the
    // filter sits there.
    verticalHeader()->viewport()->installEventFilter(this);
    refresh();
}

ValueGridView::~ValueGridView() = default;

void ValueGridView::applyMetrics(double dpi, int widthTwips, int reservedTwips)
{
    const int columns = grid_.lastCol() + 1;
    // Rounded to whole twips first, then to pixels. With 5655 twips, 400 reserved and 6 columns,
    // each gets 876 twips, which is 58 pixels at 96 dpi.
    const int each = static_cast<int>(std::lround(double(widthTwips - reservedTwips) / columns));
    const int px = twips::toPixels(each, dpi);
    verticalHeader()->setFixedWidth(px);
    for (int c = 0; c < grid_.lastCol(); ++c)
        setColumnWidth(c, px);
    const int rowPx = std::max(fontMetrics().height() + 4, twips::toPixels(240, dpi));
    verticalHeader()->setDefaultSectionSize(rowPx);
    horizontalHeader()->setFixedHeight(rowPx);
}

void ValueGridView::refresh()
{
    static_cast<ValueGridModel*>(model_)->changed();
    const TextTable& t = grid_.table();
    const auto& s = t.selection();
    // The end lies before the start when a selection was grown up or left, while the range needs
    // its top left corner first. Start row 5 and end row 2 become model rows 1 to 4.
    QItemSelection sel(
        model_->index(std::min(s.startRow, s.endRow) - 1, std::min(s.startCol, s.endCol) - 1),
        model_->index(std::max(s.startRow, s.endRow) - 1, std::max(s.startCol, s.endCol) - 1));
    const QModelIndex cur = model_->index(t.cursorRow() - 1, t.cursorCol() - 1);
    // NoUpdate moves the current cell without touching the selection, which the next call replaces
    // as a whole.
    selectionModel()->setCurrentIndex(cur, QItemSelectionModel::NoUpdate);
    selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    scrollTo(cur);
}

void ValueGridView::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        // Esc cancels the dialog, whichever control has the focus.
        e->ignore();
        return;
    }
    const int key = keys::virtualKey(*e);
    const bool ctrlOrAlt = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (key == 0 || ctrlOrAlt) {
        // Tab and the menu shortcuts belong to the dialog.
        QTableView::keyPressEvent(e);
        return;
    }
    e->accept();
    TextTable& t = grid_.table();
    const int row = t.cursorRow();
    const int col = t.cursorCol();
    if (grid_.keyDown(key)) {
        refresh();
        return;
    }
    // The arrows: the cursor moves one cell; with Shift the selection grows
    // from the cursor instead.
    int dr = 0, dc = 0;
    if (key == key::Up)
        dr = -1;
    else if (key == key::Down)
        dr = 1;
    else if (key == key::Left)
        dc = -1;
    else if (key == key::Right)
        dc = 1;
    if (e->modifiers() & Qt::ShiftModifier) {
        auto s = t.selection();
        // A selection that does not start at the cursor is dropped for the cursor's single cell.
        // From there Shift+Down at row 3 gives rows 3 to 4; the clamps keep the end off the header
        // and inside the grid.
        if (s.startRow != row || s.startCol != col)
            s = TextTable::Selection{row, row, col, col};
        s.endRow = std::clamp(s.endRow + dr, 1, grid_.lastRow());
        s.endCol = std::clamp(s.endCol + dc, 1, grid_.lastCol());
        t.setSelection(s);
    } else {
        // The target is not clamped here: Up in row 1 passes row 0, so the range is up to
        // putCursor(). A key that is no arrow passes the old cell.
        grid_.putCursor(row + dr, col + dc);
    }
    refresh();
}

void ValueGridView::mousePressEvent(QMouseEvent* e)
{
    const QModelIndex i = indexAt(e->position().toPoint());
    if (!i.isValid() || e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const int r = i.row() + 1, c = i.column() + 1;
    TextTable& t = grid_.table();
    t.setSelection(r, r, c, c);
    grid_.mouseDown(r, c);
    dragging_ = true;
    refresh();
    e->accept();
}

void ValueGridView::mouseMoveEvent(QMouseEvent* e)
{
    // Set only by a left press on a cell, so a drag begun elsewhere selects nothing.
    if (!dragging_)
        return;
    const QModelIndex i = indexAt(e->position().toPoint());
    if (!i.isValid())
        return;
    TextTable& t = grid_.table();
    // The start stays at the pressed cell and only the end follows the mouse; outside the cells
    // the last end is kept.
    auto s = t.selection();
    s.endRow = i.row() + 1;
    s.endCol = i.column() + 1;
    t.setSelection(s);
    refresh();
}

void ValueGridView::mouseReleaseEvent(QMouseEvent* e)
{
    dragging_ = false;
    e->accept();
}

void ValueGridView::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt sends the second press of a double click here instead of to mousePressEvent(), so it
    // neither moves the cursor nor starts a drag.
    e->accept();
}

bool ValueGridView::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != verticalHeader()->viewport() || e->type() != QEvent::ToolTip)
        return QTableView::eventFilter(watched, e);
    const QHeaderView* h = verticalHeader();
    const auto* he = static_cast<QHelpEvent*>(e);
    const int at = h->logicalIndexAt(he->pos());
    const QString caption = at >= 0 ? grid_.table().cell(at + 1, 0) : QString();
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    // Uses the same margins as the elision, so the tooltip appears just for shortened captions: 95
    // pixels of text need 105 with a margin of 4, too many for a column of 100.
    if (!caption.isEmpty() &&
        h->fontMetrics().horizontalAdvance(caption) + 2 * margin + 2 > h->maximumWidth())
        QToolTip::showText(he->globalPos(), caption, verticalHeader());
    else
        QToolTip::hideText();
    return true;
}

} // namespace kavrel
