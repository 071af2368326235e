/*
 * Shows a step table and turns keys, mouse presses and drags into changes of the table's own
 * cursor and selection. The handlers write to the StepTable; the model passes the change on as
 * gridCursorChanged, and mirrorGrid copies it into Qt's current index and shownSelection_, from
 * which paintEvent draws. Qt's own selection stays unused. Scrolling to the cursor waits for a
 * zero timer, so that several moves in a row scroll once. While playing_ is above 0, that column
 * replaces the selection on screen and the table's selection is left alone.
 */
#include "ui/GridView.h"

#include "core/StepTable.h"
#include "ui/CaptionFit.h"
#include "ui/GridEvents.h"
#include "ui/GridModel.h"
#include "ui/KeyCodes.h"
#include "ui/Twips.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kavrel {

// The model is set before the connections are made, so that Qt's headers hear of new or removed
// sections before mirrorGrid and fitCaptionColumn do. The closing mirrorGrid picks up a cursor
// that the table already has.
GridView::GridView(GridModel* model, QWidget* parent) : QTableView(parent), model_(model)
{
    setObjectName(QStringLiteral("Grid1"));
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection is the grid's rectangle, painted by paintEvent.
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab leaves the table for the next control instead of stepping through the cells.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // With both bars always there, the viewport keeps its size when the table outgrows it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Scroll bar values count sections, not pixels; showPlayingColumn relies on that.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setFont(tableFont());

    // Presses on a header are handled in eventFilter, so Qt's own clicking and moving of sections
    // is off, while dragging an edge still resizes. The filter sits on the viewport because that
    // is where a header's mouse events arrive.
    for (QHeaderView* h : {horizontalHeader(), verticalHeader()}) {
        h->setSectionsClickable(false);
        h->setSectionsMovable(false);
        h->setHighlightSections(false);
        h->setSectionResizeMode(QHeaderView::Interactive);
        h->setDefaultAlignment(Qt::AlignCenter);
        h->viewport()->installEventFilter(this);
    }
    horizontalHeader()->setTextElideMode(Qt::ElideRight);
    // Takes off the same margins as captionElided, so that shortening and tooltip go together. The
    // function holds a pointer to this view, so the model must not be asked for captions after the
    // view is gone.
    model_->setCaptionShown([this](const QString& caption) {
        const QHeaderView* h = verticalHeader();
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        return h->fontMetrics().elidedText(caption, Qt::ElideMiddle,
                                           h->maximumWidth() - 2 * margin - 2);
    });

    // QTableView has no accessor for its corner button, so it is looked up among the children. The
    // code copes with not finding it.
    corner_ = findChild<QAbstractButton*>();
    if (corner_)
        corner_->installEventFilter(this);

    connect(model_, &GridModel::gridCursorChanged, this, &GridView::mirrorGrid);
    // The shown rectangle is clamped to the table's size, so it can change with the number of rows
    // or columns even when the cursor stays put.
    for (auto sig : {&QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved,
                     &QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model_, sig, this, &GridView::mirrorGrid);
    connect(model_, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation o) {
        if (o == Qt::Vertical)
            fitCaptionColumn();
    });
    for (auto sig : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model_, sig, this, &GridView::fitCaptionColumn);
    connect(model_, &QAbstractItemModel::modelReset, this, &GridView::fitCaptionColumn);

    // paintEvent paints the viewport's background itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    // One scroll step every 40 ms, about 25 a second, while a drag is held outside the viewport.
    autoScroll_.setInterval(40);
    connect(&autoScroll_, &QTimer::timeout, this, &GridView::autoScroll);
    mirrorGrid();
}

// Looks for the family first, because Qt would replace a missing one with a font of its own
// choice, which need not have a fixed pitch. Both fonts end up with the same size and hints.
QFont GridView::tableFont()
{
    const QString courier = QStringLiteral("Courier New");
    QFont f;
    if (QFontDatabase::families().contains(courier)) {
        f = QFont(courier);
    } else {
        f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    }
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPointSizeF(8.25);
    return f;
}

StepTable& GridView::grid()
{
    return model_->grid();
}

void GridView::applyMetrics(double dpi)
{
    // Stored before fitCaptionColumn runs, which converts its width limits with it.
    dpi_ = dpi;
    const QFontMetrics fm(font());
    fitCaptionColumn();
    horizontalHeader()->setFixedHeight(twips::toPixels(HeaderRowTwips, dpi));
    // The style's own minimum could be taller than a line of this font plus 4 pixels.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fm.height() + 4);
    horizontalHeader()->setMinimumSectionSize(8);
    // A column has room for at least six digits, however few pixels the twips come to: with digits
    // 7 pixels wide the least width is 6 * 7 + 8 = 50.
    horizontalHeader()->setDefaultSectionSize(std::max(
        twips::toPixels(StepColumnTwips, dpi), fm.horizontalAdvance(QStringLiteral("000000")) + 8));
}

// Measures the captions as the table holds them. Those from headerData are already shortened to
// the present width, so a column measured by them could not grow again.
void GridView::fitCaptionColumn()
{
    QHeaderView* h = verticalHeader();
    QStringList captions;
    captions.reserve(model_->rowCount());
    for (int r = 0; r < model_->rowCount(); ++r)
        captions << model_->grid().cell(r + 1, 0);
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    const int w = captionfit::width(h->fontMetrics(), captions, 2 * margin + 2,
                                    twips::toPixels(CaptionColumnTwips, dpi_),
                                    twips::toPixels(CaptionColumnMaxTwips, dpi_));
    // The header can have the right width by chance before it was ever fixed, so the minimum is
    // compared too. Leaving an unchanged width alone spares a new layout.
    if (h->width() != w || h->minimumWidth() != w) {
        h->setFixedWidth(w);
        h->viewport()->update();
    }
}

// Tells whether a row's whole caption is too wide for the fixed column. With a margin of 4 and a
// column of 100 pixels, a caption of 90 just fits (90 + 8 + 2 = 100) and one of 91 does not.
bool GridView::captionElided(int section) const
{
    const QHeaderView* h = verticalHeader();
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    const QString& text = model_->grid().cell(section + 1, 0);
    return h->fontMetrics().horizontalAdvance(text) + 2 * margin + 2 > h->maximumWidth();
}

void GridView::setLogo(const QPixmap& logo)
{
    logo_ = logo;
    if (corner_)
        corner_->update();
}

// Brings the view in line with the table's cursor and selection. It compares before it acts, so
// calling it without a change repaints nothing.
void GridView::mirrorGrid()
{
    QItemSelectionModel* sm = selectionModel();
    if (!sm)
        return;
    const StepTable& g = model_->grid();
    // A cursor in the header row or column has no model cell; the index is then invalid and no
    // cell is current.
    const QModelIndex cur = model_->index(g.cursorRow() - 1, g.cursorCol() - 1);
    // Qt repaints the cells the current index leaves and enters.
    if (sm->currentIndex() != cur)
        sm->setCurrentIndex(cur, QItemSelectionModel::NoUpdate);
    const QRect sel = selectionCells();
    // When a selection grows from columns 2 to 4 to columns 2 to 5 over the same rows, the
    // exclusive or of the two areas leaves column 5 alone to repaint.
    if (sel != shownSelection_) {
        // Only the cells that change colour are repainted.
        viewport()->update(QRegion(cellsArea(shownSelection_)).xored(cellsArea(sel)));
        // Set only after the old area was used above. paintEvent colours cells by this rectangle
        // and not by the table's live selection, so what it draws matches what was marked for
        // repainting.
        shownSelection_ = sel;
    }
    scheduleScroll();
}

// Gives the cells to show as selected, as a rectangle in model cells with columns as x and rows as
// y. The table's corners may come in either order: rows 1 to 3 and columns 4 to 2 give (1, 0) to
// (3, 2) in a table large enough.
QRect GridView::selectionCells() const
{
    const StepTable& g = model_->grid();
    const int rows = model_->rowCount();
    const int cols = model_->columnCount();
    TextTable::Selection s = g.selection();
    // The column being played stands in for the selection, from the first row of this range down
    // to the last servo row.
    if (playing_ > 0)
        s = {StepTable::InRow, std::max(g.lastServoRow(), StepTable::InRow), playing_, playing_};
    // A selection wholly within the header row or column shows nothing; one that reaches into the
    // body is clamped to its body part below.
    if (rows == 0 || cols == 0 || std::max(s.endRow, s.startRow) < 1 ||
        std::max(s.startCol, s.endCol) < 1)
        return {};
    const int r1 = std::clamp(std::min(s.startRow, s.endRow) - 1, 0, rows - 1);
    const int r2 = std::clamp(std::max(s.startRow, s.endRow) - 1, 0, rows - 1);
    const int c1 = std::clamp(std::min(s.startCol, s.endCol) - 1, 0, cols - 1);
    const int c2 = std::clamp(std::max(s.startCol, s.endCol) - 1, 0, cols - 1);
    return QRect(QPoint(c1, r1), QPoint(c2, r2));
}

QRect GridView::cellsArea(const QRect& cells) const
{
    // A single cell has width and height 1, so only the rectangle for no cells is null.
    if (cells.isNull())
        return {};
    // Cells the table no longer has are repainted with the table's change.
    if (cells.right() >= model_->columnCount() || cells.bottom() >= model_->rowCount())
        return viewport()->rect();
    const int x1 = columnViewportPosition(cells.left());
    const int x2 = columnViewportPosition(cells.right()) + columnWidth(cells.right());
    const int y1 = rowViewportPosition(cells.top());
    const int y2 = rowViewportPosition(cells.bottom()) + rowHeight(cells.bottom());
    return QRect(x1, y1, x2 - x1, y2 - y1) & viewport()->rect();
}

void GridView::setCellPainting(CellPainting painting)
{
    cellPainting_ = painting;
    // The byte count must go back to 0 with the pixmaps, since cellPixmap decides by it when the
    // cache is full.
    cellPixmaps_.clear();
    cellPixmapBytes_ = 0;
    viewport()->update();
}

void GridView::changeEvent(QEvent* e)
{
    // The pixmaps contain the style, colours and font they were drawn with, and none of these is
    // part of CellKey, so a change has to empty the cache.
    switch (e->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
        cellPixmaps_.clear();
        cellPixmapBytes_ = 0;
        break;
    default:
        break;
    }
    QTableView::changeEvent(e);
}

// CellKey knows only text, size and state. A cell with colours or a font of its own would share a
// pixmap with plain cells of the same text, so it is kept out of the cache.
bool GridView::plainCell(const QModelIndex& index) const
{
    // Colours or a font of its own make a cell the style's business.
    return !model_->data(index, Qt::BackgroundRole).isValid() &&
           !model_->data(index, Qt::ForegroundRole).isValid() &&
           !model_->data(index, Qt::FontRole).isValid();
}

// Both the viewport and the cached pixmaps are painted through here, so a cell looks the same
// either way. The row panel comes first because the delegate draws over it.
void GridView::paintCell(QPainter& painter, const QStyleOptionViewItem& option, const QRect& rect,
                         QStyle::State state, const QModelIndex& index) const
{
    // As the table view paints a cell.
    QStyleOptionViewItem opt = option;
    opt.rect = rect;
    opt.state = state;
    if (opt.state & QStyle::State_Enabled)
        opt.palette.setCurrentColorGroup(QPalette::Normal);
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, &painter, this);
    itemDelegateForIndex(index)->paint(&painter, opt, index);
}

// Returns the picture of a cell, painting it on first use. The reference points into the cache, so
// it has to be used before the next call, which may empty or rearrange it.
const QPixmap& GridView::cellPixmap(const QStyleOptionViewItem& option, const QSize& size,
                                    QStyle::State state, const QModelIndex& index,
                                    const QString& text)
{
    // The position is not part of the key: cells with the same text, size and state share one
    // pixmap.
    CellKey key{text, size, int(state)};
    auto it = cellPixmaps_.find(key);
    if (it != cellPixmaps_.end())
        return *it;
    // At most about 16 MB of cells; most cells hold one of a few hundred
    // numbers, so the cache holds every cell in view many times over.
    const qreal ratio = viewport()->devicePixelRatio();
    const QSize pixels = (QSizeF(size) * ratio).toSize();
    // Four bytes per device pixel: a cell of 80 x 16 at a ratio of 2 is 160 x 32 pixels and takes
    // 20480 bytes, so about 819 such cells fit.
    const qsizetype bytes = qsizetype(pixels.width()) * pixels.height() * 4;
    // At the limit the whole cache goes, not its oldest part; the cells in view fill it again as
    // they are painted.
    if (cellPixmapBytes_ + bytes > 16 * 1024 * 1024) {
        cellPixmaps_.clear();
        cellPixmapBytes_ = 0;
    }
    QPixmap pixmap(pixels);
    // Set before painting, so that paintCell can work in the same logical coordinates as on the
    // viewport.
    pixmap.setDevicePixelRatio(ratio);
    // Under the cell lies the viewport's background, as it does on screen.
    pixmap.fill(viewport()->palette().color(viewport()->backgroundRole()));
    {
        // The painter lives only in this block, so it has finished with the pixmap before the
        // pixmap is moved into the cache.
        QPainter p(&pixmap);
        paintCell(p, option, QRect(QPoint(0, 0), size), state, index);
    }
    cellPixmapBytes_ += bytes;
    return *cellPixmaps_.insert(std::move(key), std::move(pixmap));
}

// Works out the visible range, fills the background where no cell will cover it, then paints the
// cells and grid lines of each dirty rectangle. The viewport is declared opaque, so each dirty
// pixel has to be covered here or old contents stay on screen.
void GridView::paintEvent(QPaintEvent* e)
{
    // The table view's painting, with the selection taken from the grid's
    // rectangle and plain cells copied from their pixmaps.
    const QHeaderView* hh = horizontalHeader();
    const QHeaderView* vh = verticalHeader();
    QPainter painter(viewport());
    const QBrush background = viewport()->palette().brush(viewport()->backgroundRole());
    // Without sections there is no cell to find, and the code below takes at least one row and
    // column for granted.
    if (hh->count() == 0 || vh->count() == 0) {
        for (const QRect& dirty : e->region())
            painter.fillRect(dirty, background);
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const bool showGrid = this->showGrid();
    const int gridSize = showGrid ? 1 : 0;
    const QColor gridColor = QColor::fromRgba(
        static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const QPen gridPen(gridColor, 1, gridStyle());
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const StepTable& g = model_->grid();

    // Copying pixmaps gives the style's pixels only at whole device pixels
    // and over a plain background.
    const qreal ratio = viewport()->devicePixelRatio();
    // At a ratio of 1.5 a cell that starts at x = 33 starts at device pixel 49.5, where a copied
    // pixmap would be blurred or shifted; such cells are painted directly.
    const bool cached = cellPainting_ == CellPainting::Cached && ratio == std::floor(ratio) &&
                        background.style() == Qt::SolidPattern && background.isOpaque();
    const bool solidLines = gridStyle() == Qt::SolidLine && ratio == std::floor(ratio);
    // The ratio is not part of CellKey either, so pixmaps made for another screen scale must not
    // be found again.
    if (ratio != cellPixmapRatio_) {
        cellPixmaps_.clear();
        cellPixmapBytes_ = 0;
        cellPixmapRatio_ = ratio;
    }

    // The last pixel of the last column, in viewport coordinates: with columns 500 pixels long in
    // all and scrolled by 120, this is 379.
    const int xEnd = hh->length() - hh->offset() - 1;
    const int yEnd = vh->length() - vh->offset() - 1;
    const int firstRow = std::max(vh->visualIndexAt(0), 0);
    // Below the last row visualIndexAt gives -1, and the last row ends the range. The columns are
    // treated alike.
    int lastRow = vh->visualIndexAt(vh->height());
    if (lastRow == -1)
        lastRow = vh->count() - 1;
    const int firstCol = std::max(hh->visualIndexAt(0), 0);
    int lastCol = hh->visualIndexAt(hh->width());
    if (lastCol == -1)
        lastCol = hh->count() - 1;
    // A cell in two of the region's rectangles is painted once.
    const int visibleCols = lastCol - firstCol + 1;
    std::vector<bool> drawn(std::size_t(std::max(lastRow - firstRow + 1, 0)) *
                            std::size_t(std::max(visibleCols, 0)));

    // The viewport does not fill its background (most cells are copied whole
    // over it): the background goes under what is painted by the style, and
    // beside and below the table.
    const bool fillAll = !cached || gridColor.alpha() != 255;
    for (const QRect& dirty : e->region()) {
        if (fillAll) {
            painter.fillRect(dirty, background);
            continue;
        }
        if (dirty.right() > xEnd)
            painter.fillRect(dirty & QRect(QPoint(xEnd + 1, dirty.top()), dirty.bottomRight()),
                             background);
        if (dirty.bottom() > yEnd)
            painter.fillRect(dirty & QRect(QPoint(dirty.left(), yEnd + 1), dirty.bottomRight()),
                             background);
    }

    for (QRect dirty : e->region()) {
        // The loop works on a copy, trimmed to the table. A rectangle wholly beside or below the
        // table becomes invalid here and is left to the background fill above.
        dirty.setBottom(std::min(dirty.bottom(), yEnd));
        dirty.setRight(std::min(dirty.right(), xEnd));
        if (!dirty.isValid())
            continue;
        int left = hh->visualIndexAt(dirty.left());
        int right = hh->visualIndexAt(dirty.right());
        if (left == -1)
            left = 0;
        if (right == -1)
            right = hh->count() - 1;
        int top = vh->visualIndexAt(dirty.top());
        int bottom = vh->visualIndexAt(dirty.bottom());
        if (bottom == -1)
            bottom = vh->count() - 1;
        if (top == -1 || top > bottom)
            continue;

        for (int vr = top; vr <= bottom; ++vr) {
            const int row = vh->logicalIndex(vr);
            if (vh->isSectionHidden(row))
                continue;
            const int rowY = rowViewportPosition(row);
            const int rowH = rowHeight(row) - gridSize;
            for (int vc = left; vc <= right; ++vc) {
                // One bit per visible cell, row by row: with firstRow 10, firstCol 4 and 8 visible
                // columns, the cell at row 12 and column 6 has bit 2 * 8 + 2 = 18.
                const std::size_t bit = std::size_t(vr - firstRow) * std::size_t(visibleCols) +
                                        std::size_t(vc - firstCol);
                // The range checks come before the bit is read, since a cell outside the visible
                // range has none.
                if (vr < firstRow || vc < firstCol || vc > lastCol || bit >= drawn.size() ||
                    drawn[bit])
                    continue;
                drawn[bit] = true;
                const int col = hh->logicalIndex(vc);
                if (hh->isSectionHidden(col))
                    continue;
                const QModelIndex index = model_->index(row, col);
                if (!index.isValid())
                    continue;
                // Leaves out the pixel at the right and bottom that belongs to the grid line.
                const QRect rect(columnViewportPosition(col), rowY, columnWidth(col) - gridSize,
                                 rowH);
                QStyle::State state = option.state;
                // The rectangle holds columns as x and rows as y, hence the order of the
                // arguments.
                if (shownSelection_.contains(col, row))
                    state |= QStyle::State_Selected;
                const bool focused = focus && index == current;
                if (focused)
                    state |= QStyle::State_HasFocus;
                if (cached && !focused && plainCell(index)) {
                    // Into the cell's rectangle: drawn at a point instead, the
                    // pixmaps of two pixels per point came out shifted in
                    // resized columns.
                    painter.drawPixmap(rect, cellPixmap(option, rect.size(), state, index,
                                                        g.cell(row + 1, col + 1)));
                } else {
                    // The style need not cover the whole cell, so the background goes under it
                    // unless the first loop has laid it already.
                    if (!fillAll)
                        painter.fillRect(rect, background);
                    paintCell(painter, option, rect, state, index);
                }
            }
        }

        if (showGrid) {
            while (bottom > top && vh->isSectionHidden(vh->logicalIndex(bottom)))
                --bottom;
            // The table view's grid lines: one pixel wide, on the last pixel
            // of each row and column (half a pixel in, so that they fill whole
            // device pixels at any scale). Solid ones are the same pixels as
            // rectangles, which are much cheaper.
            const auto line = [&](int x1, int y1, int x2, int y2) {
                if (solidLines)
                    painter.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), gridColor);
                else
                    painter.drawLine(QLineF(x1, y1, x2, y2).translated(0.5, 0.5));
            };
            const QPen old = painter.pen();
            painter.setPen(gridPen);
            for (int vr = top; vr <= bottom; ++vr) {
                const int row = vh->logicalIndex(vr);
                if (vh->isSectionHidden(row))
                    continue;
                // A row at y = 40 with a height of 18 has its line at 57, just below the cell's
                // own pixels 40 to 56.
                const int lineY = rowViewportPosition(row) + rowHeight(row) - gridSize;
                line(dirty.left(), lineY, dirty.right(), lineY);
            }
            for (int vc = left; vc <= right; ++vc) {
                const int col = hh->logicalIndex(vc);
                if (hh->isSectionHidden(col))
                    continue;
                const int lineX = columnViewportPosition(col) + columnWidth(col) - gridSize;
                line(lineX, dirty.top(), lineX, dirty.bottom());
            }
            painter.setPen(old);
        }
    }
}

// Asks for one scroll when control returns to the event loop; further requests until then are
// absorbed by scrollPending_.
void GridView::scheduleScroll()
{
    // The logic often moves the cursor away and back within one operation; only
    // where it comes to rest is scrolled into view.
    if (scrollPending_)
        return;
    scrollPending_ = true;
    // With this view as the context object, Qt drops the call if the view is destroyed first. The
    // cursor and the playing column are read when the timer fires, not when it was set.
    QTimer::singleShot(0, this, [this] {
        scrollPending_ = false;
        if (playing_ > 0) {
            showPlayingColumn();
            return;
        }
        const QModelIndex cur = currentIndex();
        // During a drag the view follows the pointer, and a jump back to the cursor would work
        // against it.
        if (cur.isValid() && drag_ == DragKind::None)
            bringIntoView(cur);
    });
}

void GridView::bringIntoView(const QModelIndex& index)
{
    // The table view's scrollTo repaints the cell even when it is in view
    // already.
    if (!viewport()->rect().contains(visualRect(index)))
        scrollTo(index);
}

// A column of 0 or less ends the playing display. mirrorGrid then shows the table's own selection
// again and schedules a scroll to the cursor.
void GridView::setPlayingColumn(int column)
{
    if (column == playing_)
        return;
    playing_ = std::max(column, 0);
    mirrorGrid();
}

void GridView::showPlayingColumn()
{
    // A column that leaves the view brings the next page: it comes second,
    // after the column it follows, so that the view moves a page at a time.
    const int section = playing_ - 1;
    if (section < 0 || section >= model_->columnCount())
        return;
    const int x = columnViewportPosition(section);
    // A column cut off at either side counts as out of view.
    if (x >= 0 && x + columnWidth(section) <= viewport()->width())
        return;
    // Playing column 9 is section 8, so the bar goes to 7: column 8 comes first in the view and
    // column 9 second.
    horizontalScrollBar()->setValue(std::max(section - 1, 0));
}

// One row less than fits, so that a row of the old page stays in view: 200 pixels with rows of 18
// hold 11 and move by 10. The result is at least 1, so the page keys move even in a tiny view.
int GridView::pageRows() const
{
    const int h = std::max(verticalHeader()->defaultSectionSize(), 1);
    return std::max(viewport()->height() / h - 1, 1);
}

// Takes a table position, which may lie outside the table, and limits it to the rows down to the
// last servo row and to the step columns. When extending, the cursor stays and only the
// selection's far corner moves.
void GridView::putCursor(int row, int col, bool extend)
{
    StepTable& g = model_->grid();
    // The inner max keeps the upper bound from falling below the lower one, for which std::clamp
    // is undefined.
    row = std::clamp(row, StepTable::InRow, std::max(g.lastServoRow(), StepTable::InRow));
    col = std::clamp(col, 1, std::max(g.columnCount() - 1, 1));
    if (extend) {
        extendTo(row, col);
        return;
    }
    TableUpdate batch(g);
    g.setCursor(row, col);
    g.setSelection(row, row, col, col);
}

// Spans the selection between the cursor, which is the fixed corner, and the given cell. With the
// cursor at row 3, column 5, the cell at row 1, column 7 gives rows 1 to 3 and columns 5 to 7.
void GridView::extendTo(int row, int col)
{
    StepTable& g = model_->grid();
    g.setSelection(std::min(g.cursorRow(), row), std::max(g.cursorRow(), row),
                   std::min(g.cursorCol(), col), std::max(g.cursorCol(), col));
    const QModelIndex far = model_->index(row - 1, col - 1);
    if (far.isValid())
        bringIntoView(far);
}

void GridView::navigate(int key, Qt::KeyboardModifiers mods)
{
    StepTable& g = model_->grid();
    const bool extend = mods.testFlag(Qt::ShiftModifier);
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    // When extending, the far corner of the selection moves; otherwise the cursor.
    const TextTable::Selection& s = g.selection();
    int row = g.cursorRow();
    int col = g.cursorCol();
    if (extend) {
        // The table keeps no record of which corner is the far one; it is the side that is not the
        // cursor's. With the cursor in row 3, a selection of rows 3 to 5 continues from 5, and one
        // of rows 1 to 3 continues from 1.
        row = s.startRow == g.cursorRow() ? s.endRow : s.startRow;
        col = s.startCol == g.cursorCol() ? s.endCol : s.startCol;
    }
    const int lastRow = g.rowCount() - 1;
    const int lastCol = g.columnCount() - 1;
    switch (key) {
    case Qt::Key_Left:
        --col;
        break;
    case Qt::Key_Right:
        ++col;
        break;
    case Qt::Key_Up:
        --row;
        break;
    case Qt::Key_Down:
        ++row;
        break;
    case Qt::Key_PageUp:
        row -= pageRows();
        break;
    case Qt::Key_PageDown:
        row += pageRows();
        break;
    case Qt::Key_Home:
        col = 1;
        if (ctrl)
            row = 1;
        break;
    case Qt::Key_End:
        col = lastCol;
        if (ctrl)
            row = lastRow;
        break;
    default:
        return;
    }
    // The steps above may overshoot: page up by 10 from row 3 gives -7, which putCursor brings
    // back into range.
    putCursor(row, col, extend);
    // The cursor is read again because putCursor may have limited it. When extending, extendTo has
    // already scrolled to the far corner.
    if (!extend) {
        const QModelIndex cur = model_->index(g.cursorRow() - 1, g.cursorCol() - 1);
        if (cur.isValid())
            bringIntoView(cur);
    }
}

void GridView::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    // navigate reads the cursor after the handler has run, so it moves on from wherever the
    // handler left it.
    if (events_)
        events_->gridKeyDown(keys::virtualKey(*e), keys::shiftMask(e->modifiers()));
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        navigate(key, e->modifiers());
        break;
    default:
        break;
    }
    // Accepted whether or not the key was used, so that it does not go on to the parent widget.
    e->accept();
}

void GridView::keyReleaseEvent(QKeyEvent* e)
{
    e->accept();
    // A held key repeats its press; the release counts once, when it is let go.
    if (e->isAutoRepeat())
        return;
    if (events_)
        events_->gridKeyUp(keys::virtualKey(*e), keys::shiftMask(e->modifiers()));
}

// Only the left button on a cell moves the cursor and starts a drag. Other buttons, and presses
// beside the cells, are still reported to the handler.
void GridView::pressAt(const QPoint& pos, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    const QModelIndex idx = indexAt(pos);
    if (idx.isValid() && button == Qt::LeftButton) {
        putCursor(idx.row() + 1, idx.column() + 1, mods.testFlag(Qt::ShiftModifier));
        drag_ = DragKind::Cells;
    }
    if (events_)
        events_->gridMouseDown(keys::buttonMask(button), keys::shiftMask(mods));
}

// Selects a whole column or row and puts the cursor in its first cell. With Shift the cursor stays
// and the selection runs from it to the pressed section: with the cursor in column 4, section 6 is
// column 7 and gives columns 4 to 7.
void GridView::pressHeader(Qt::Orientation o, int section, Qt::MouseButton button,
                           Qt::KeyboardModifiers mods)
{
    StepTable& g = model_->grid();
    if (section >= 0 && button == Qt::LeftButton) {
        const int lastRow = std::max(g.lastServoRow(), StepTable::InRow);
        const int lastCol = std::max(g.columnCount() - 1, 1);
        const bool extend = mods.testFlag(Qt::ShiftModifier);
        TableUpdate batch(g);
        if (o == Qt::Horizontal) {
            const int col = section + 1;
            if (extend) {
                g.setSelection(StepTable::InRow, lastRow, std::min(g.cursorCol(), col),
                               std::max(g.cursorCol(), col));
            } else {
                g.setCursor(StepTable::InRow, col);
                g.setSelection(StepTable::InRow, lastRow, col, col);
            }
            drag_ = DragKind::Columns;
        } else {
            const int row = section + 1;
            if (extend) {
                g.setSelection(std::min(g.cursorRow(), row), std::max(g.cursorRow(), row), 1,
                               lastCol);
            } else {
                g.setCursor(row, 1);
                g.setSelection(row, row, 1, lastCol);
            }
            drag_ = DragKind::Rows;
        }
    }
    // Reported even for a press beyond the last section, where section is negative and nothing was
    // selected.
    if (events_)
        events_->gridMouseDown(keys::buttonMask(button), keys::shiftMask(mods));
}

// Extends the selection that the press began, by cells, columns or rows. A column drag ignores the
// pointer's height and a row drag its sideways position.
void GridView::dragTo(const QPoint& pos)
{
    StepTable& g = model_->grid();
    // A pointer outside the viewport counts as being at its nearest edge, so the selection goes on
    // following it there. Beyond the last row or column the lookup below gives -1 and that
    // direction is skipped.
    const QPoint clamped(std::clamp(pos.x(), 0, std::max(viewport()->width() - 1, 0)),
                         std::clamp(pos.y(), 0, std::max(viewport()->height() - 1, 0)));
    const int row = rowAt(clamped.y());
    const int col = columnAt(clamped.x());
    switch (drag_) {
    case DragKind::Cells:
        if (row >= 0 && col >= 0)
            extendTo(row + 1, col + 1);
        break;
    case DragKind::Columns:
        if (col >= 0)
            g.setSelection(StepTable::InRow, g.rowCount() - 1, std::min(g.cursorCol(), col + 1),
                           std::max(g.cursorCol(), col + 1));
        break;
    case DragKind::Rows:
        if (row >= 0)
            g.setSelection(std::min(g.cursorRow(), row + 1), std::max(g.cursorRow(), row + 1), 1,
                           g.columnCount() - 1);
        break;
    case DragKind::None:
        break;
    }
    // Tested with the real position, not the clamped one, which never lies outside.
    const bool outside = !viewport()->rect().contains(pos);
    if (outside && !autoScroll_.isActive())
        autoScroll_.start();
    else if (!outside)
        autoScroll_.stop();
}

void GridView::autoScroll()
{
    if (drag_ == DragKind::None) {
        autoScroll_.stop();
        return;
    }
    const QPoint p = lastDragPos_;
    const QRect r = viewport()->rect();
    if (p.x() < r.left())
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (p.x() > r.right())
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (p.y() < r.top())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (p.y() > r.bottom())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // A pointer held still sends no move events, but after the scroll another cell lies under the
    // same pixel, so the drag is repeated with the last position. It also stops the timer once
    // that position lies inside the viewport.
    dragTo(p);
}

void GridView::mousePressEvent(QMouseEvent* e)
{
    // Focus comes first, so that a gain of focus is reported to the handlers before the press is.
    setFocus(Qt::MouseFocusReason);
    lastDragPos_ = e->position().toPoint();
    pressAt(lastDragPos_, e->button(), e->modifiers());
    e->accept();
}

void GridView::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second press of a double click counts as an ordinary press and reports its own mouse
    // down.
    mousePressEvent(e);
}

void GridView::mouseMoveEvent(QMouseEvent* e)
{
    // Moves without a drag begun by a press on a cell or header are ignored, even with the button
    // held.
    if (drag_ != DragKind::None && e->buttons().testFlag(Qt::LeftButton)) {
        lastDragPos_ = e->position().toPoint();
        dragTo(lastDragPos_);
    }
    e->accept();
}

void GridView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        drag_ = DragKind::None;
        autoScroll_.stop();
    }
    e->accept();
}

// Asked both when focus goes and when it comes, so a trip to a menu and back stays unreported at
// both ends.
bool GridView::forwardsFocus(Qt::FocusReason reason)
{
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
           reason != Qt::MenuBarFocusReason;
}

void GridView::focusInEvent(QFocusEvent* e)
{
    // Not QAbstractItemView's: it would invent a current cell of its own.
    QAbstractScrollArea::focusInEvent(e);
    // paintEvent marks the current cell only while the table has the focus, so gaining it changes
    // the picture.
    viewport()->update();
    if (events_ && forwardsFocus(e->reason()))
        events_->gridGotFocus();
}

void GridView::focusOutEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
    if (events_ && forwardsFocus(e->reason()))
        events_->gridLostFocus();
}

// Watches the corner button and the viewports of the two headers. Returning true ends an event
// here; returning false lets the header handle it as usual.
bool GridView::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == corner_ && e->type() == QEvent::Paint) {
        QPainter p(corner_);
        p.fillRect(corner_->rect(), palette().button());
        if (!logo_.isNull()) {
            // Scales the logo to fit and centres it: one of 200 x 100 in a corner of 80 x 30
            // becomes 60 x 30 and is drawn at (10, 0).
            const QSize s =
                logo_.deviceIndependentSize().toSize().scaled(corner_->size(), Qt::KeepAspectRatio);
            const QRect target(
                QPoint((corner_->width() - s.width()) / 2, (corner_->height() - s.height()) / 2),
                s);
            p.drawPixmap(target, logo_);
        }
        // Ends the event, as otherwise the button would paint itself over the logo.
        return true;
    }
    const bool hHeader = watched == horizontalHeader()->viewport();
    const bool vHeader = watched == verticalHeader()->viewport();
    if (!hHeader && !vHeader)
        return QTableView::eventFilter(watched, e);
    QHeaderView* header = hHeader ? horizontalHeader() : verticalHeader();
    switch (e->type()) {
    case QEvent::ToolTip:
        // A caption's tooltip only where the column cannot show it whole.
        if (vHeader) {
            const auto* he = static_cast<QHelpEvent*>(e);
            const int at = header->logicalIndexAt(he->pos());
            if (at >= 0 && captionElided(at))
                QToolTip::showText(he->globalPos(), model_->grid().cell(at + 1, 0), header);
            else
                QToolTip::hideText();
            return true;
        }
        // The horizontal header shows its own tooltip, which headerData fills with the step's
        // label.
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint p = me->position().toPoint();
        // Presses on a section edge resize the column as usual.
        const int at = header->logicalIndexAt(p);
        const int edge = header->orientation() == Qt::Horizontal ? p.x() : p.y();
        const int start = header->sectionViewportPosition(at);
        const int end = start + header->sectionSize(at);
        // Presses within 3 pixels of an edge are left to the header: for a section at 100 with a
        // size of 80 these are 100 to 103 and 177 to 179.
        if (at >= 0 && (edge - start <= 3 || end - edge <= 3))
            return false;
        setFocus(Qt::MouseFocusReason);
        pressHeader(header->orientation(), at, me->button(), me->modifiers());
        return true;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (drag_ == DragKind::None || !me->buttons().testFlag(Qt::LeftButton))
            return false;
        // The header that took the press goes on getting the moves, in its own coordinates, while
        // dragTo expects those of the table's viewport.
        lastDragPos_ = viewport()->mapFromGlobal(me->globalPosition().toPoint());
        dragTo(lastDragPos_);
        return true;
    }
    case QEvent::MouseButtonRelease:
        // The release after a header press arrives here and not in mouseReleaseEvent, so the drag
        // has to be ended here as well. Without a drag it may be the end of a resize, which the
        // header must see.
        if (drag_ != DragKind::None) {
            drag_ = DragKind::None;
            autoScroll_.stop();
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace kavrel
