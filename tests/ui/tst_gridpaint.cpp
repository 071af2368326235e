/*
 * Checks the painting of a GridView over a StepTable by comparing images and paint regions. Qt
 * Test runs init before every test function and data row, and cleanup after it, so each starts
 * from a newly built table, model and window. One test compares cells painted from the cache,
 * through the style and by a synchronised QTableView. Another runs a chain of moves, scrolls and
 * edits and compares the window's backing store with a fresh grab after each one. The last
 * collects the regions of paint events. Changes are followed by settle before pixels or regions
 * are read, since repaints arrive through the event loop.
 */
#include "core/StepTable.h"
#include "ui/GridModel.h"
#include "ui/GridView.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <functional>

using namespace kavrel;

// How the step table paints: the cells copied from the style's pixmaps must
// give the pixels the style paints, which are those Qt's own table view
// painted with the selection in its selection model; and what the view
// repaints piece by piece after moves, scrolls and edits must add up to what
// a whole repaint shows.
class tst_GridPaint : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void cellsLookAsTheTableViewPaintedThem_data();
    void cellsLookAsTheTableViewPaintedThem();
    void repaintedPiecesAddUpToTheWholeView();
    void repaintsOnlyTheCellsThatChange();

private:
    // Qt's table view over the same model, set up as the step table is, with
    // the grid's cursor and selection in its selection model.
    QTableView* referenceView();
    // The viewport's cells as painted by a whole repaint, in the window
    // active and, when focused, with the focus.
    QImage paintedCells(QAbstractItemView* v, bool focused);
    // The viewport as the window shows it now, with no repaint.
    QImage shownCells() const;
    void settle() const;
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier);
    static bool sameImage(const QImage& a, const QImage& b, const QString& name);

    // init creates these three in this order, since the model is built on the table and the view
    // on the model. cleanup deletes them in reverse.
    StepTable* grid = nullptr;
    GridModel* model = nullptr;
    GridView* view = nullptr;
    // Stays null until referenceView is first called, so tests that do not compare with Qt's view
    // open a single window.
    QTableView* reference = nullptr;
};

// Must end with the window exposed, active and focused: the key clicks go to this view, and a
// style may paint a selection differently in an inactive window. When a check fails here, Qt Test
// skips the test function.
void tst_GridPaint::init()
{
    grid = new StepTable;
    grid->setRowCount(StepTable::FirstServoRow + 16); // two units
    grid->setColumnCount(42);                         // 40 steps and the trailing column
    {
        // The inner block ends this object's life before the cursor is set and the model is built,
        // so both start from a finished table.
        TableUpdate batch(*grid);
        for (int c = 1; c <= 40; ++c) {
            // Every third step gets a text in its header: c % 3 is 0 at 3, 6 and so on up to 39,
            // which makes 13 of the 40 steps.
            grid->setCell(StepTable::HeaderRow, c,
                          StepTable::headerText(c, c % 3 ? QString() : QStringLiteral("pose")));
            grid->setCell(StepTable::InRow, c, QStringLiteral("2"));
            // Cycles through 5 to 11: step 1 holds 6, step 6 holds 11 and step 7 falls back to 5.
            grid->setCell(StepTable::DtRow, c, QString::number(5 + c % 7));
            // Neighbouring cells get different numbers within 0 to 255, so a cell painted with its
            // neighbour's content shows up in the comparison. Row 10, step 5 gives 370 + 55 = 425,
            // and 425 % 256 = 169; the step to its right gives 180.
            for (int r = StepTable::FirstServoRow; r <= grid->lastServoRow(); ++r)
                grid->setCell(r, c, QString::number((r * 37 + c * 11) % 256));
        }
        grid->recomputeTotalTimes();
        // Texts a plain number does not cover: one too long for its column
        // (elided), one beyond Latin letters, one empty.
        grid->setCell(StepTable::FirstServoRow, 2, QStringLiteral("1234567890123"));
        // Column 2 now holds the three unusual texts in adjoining rows. The states in the data
        // function place their cursors and selections over them.
        grid->setCell(StepTable::FirstServoRow + 1, 2, QStringLiteral("\u00e4\u03a9"));
        grid->setCell(StepTable::FirstServoRow + 2, 2, QString());
    }
    grid->setCursor(StepTable::InRow, 1);
    grid->setSelection(StepTable::InRow, StepTable::InRow, 1, 1);
    model = new GridModel(*grid);
    view = new GridView(model);
    view->applyMetrics(96);
    view->resize(640, 360);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    view->activateWindow();
    view->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(view));
}

void tst_GridPaint::cleanup()
{
    // The reference goes first because it shows the same model. Its pointer is cleared since
    // referenceView creates a view only when it finds null, and the same test object serves the
    // next data row. The other pointers are overwritten by init.
    delete reference;
    reference = nullptr;
    delete view;
    delete model;
    delete grid;
}

// Creates the reference on the first call, and on every call copies the view's present column
// widths, scroll position, cursor and selection into it. A caller that has changed the view must
// therefore call it again before comparing. Returns null when the new window is not exposed in
// time.
QTableView* tst_GridPaint::referenceView()
{
    if (!reference) {
        reference = new QTableView;
        reference->setModel(model);
        reference->setFont(view->font());
        reference->setWordWrap(false);
        reference->setCornerButtonEnabled(false);
        // Bars that are always on keep the viewport's size independent of how much of the table
        // fits.
        reference->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        reference->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        reference->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
        reference->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        reference->setSelectionMode(QAbstractItemView::ContiguousSelection);
        for (const Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
            // Headers take their room from the viewport. With both views the same size, giving
            // both headers the same fixed size lines the cells up pixel for pixel.
            QHeaderView* mine =
                o == Qt::Horizontal ? view->horizontalHeader() : view->verticalHeader();
            QHeaderView* theirs =
                o == Qt::Horizontal ? reference->horizontalHeader() : reference->verticalHeader();
            theirs->setHighlightSections(false);
            theirs->setDefaultAlignment(Qt::AlignCenter);
            theirs->setMinimumSectionSize(mine->minimumSectionSize());
            theirs->setDefaultSectionSize(mine->defaultSectionSize());
            theirs->setFixedSize(mine->size());
        }
        reference->resize(view->size());
        reference->show();
        if (!QTest::qWaitForWindowExposed(reference))
            return nullptr;
    }
    // From here on the code runs for an existing reference too. The widths may have changed since
    // the last call, as in the "resized" state.
    for (int c = 0; c < model->columnCount(); ++c)
        reference->setColumnWidth(c, view->columnWidth(c));
    reference->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value());
    reference->verticalScrollBar()->setValue(view->verticalScrollBar()->value());
    QItemSelectionModel* sm = reference->selectionModel();
    // NoUpdate moves the current index without touching the selection, so a cursor outside the
    // selected block can be reproduced.
    sm->setCurrentIndex(view->currentIndex(), QItemSelectionModel::NoUpdate);
    const QRect sel = view->shownSelection();
    QItemSelection want;
    // The rectangle has columns across and rows down, so top and bottom are rows. A null one
    // leaves the selection empty, and ClearAndSelect then just clears what the last call selected.
    if (!sel.isNull())
        want.select(model->index(sel.top(), sel.left()), model->index(sel.bottom(), sel.right()));
    sm->select(want, QItemSelectionModel::ClearAndSelect);
    return reference;
}

// Handling one event can post others, such as an update request after a layout change, so a single
// pass might return before the painting is done.
void tst_GridPaint::settle() const
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Takes either view, so that the grid and its reference are painted under the same conditions.
// Returns a null image when the window does not become active.
QImage tst_GridPaint::paintedCells(QAbstractItemView* v, bool focused)
{
    v->activateWindow();
    if (!QTest::qWaitForWindowActive(v))
        return {};
    if (focused)
        v->setFocus();
    else
        v->clearFocus();
    settle();
    // grab renders the entire viewport into a new pixmap, whatever regions were waiting for
    // repaint.
    return v->viewport()->grab().toImage();
}

// Reads what earlier paint events left behind, so a region the view forgot to update still shows
// its old pixels here. Call settle first, or pending repaints are missing from the result.
QImage tst_GridPaint::shownCells() const
{
    // The window's pixels as last painted, in its backing store, cut to the
    // viewport.
    QPaintDevice* device = view->backingStore()->paintDevice();
    QImage window;
    // The paint device's type depends on the platform's backing store. A type other than these two
    // leaves the image null.
    if (device->devType() == QInternal::Image)
        window = *static_cast<QImage*>(device);
    else if (device->devType() == QInternal::Pixmap)
        window = static_cast<QPixmap*>(device)->toImage();
    const QWidget* vp = view->viewport();
    const qreal ratio = window.devicePixelRatio();
    // The image counts device pixels while widgets count logical ones, so offset and size are
    // scaled: at a ratio of 2, an offset of 50 starts at pixel 100. The view is its own window,
    // which makes its coordinates those of the window.
    const QRect area(vp->mapTo(view, QPoint(0, 0)) * ratio, vp->size() * ratio);
    return window.copy(area);
}

// Settles after the click, so callers can read the backing store or the recorded regions at once.
void tst_GridPaint::key(int k, Qt::KeyboardModifiers mods)
{
    QTest::keyClick(view, Qt::Key(k), mods);
    settle();
}

// Compares pixel by pixel with no tolerance. On a mismatch it saves a as "-got" and b as "-want"
// and logs the place, so pass the image under test first. The name becomes part of a file name,
// which is why callers replace spaces in it.
bool tst_GridPaint::sameImage(const QImage& a, const QImage& b, const QString& name)
{
    // Both go to one format first, because a grab and the backing store may hold the same colours
    // in different formats.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() == y.size() && x == y)
        return true;
    const QString dir = QDir::temp().filePath(QStringLiteral("tst_gridpaint"));
    QDir().mkpath(dir);
    x.save(dir + u'/' + name + QStringLiteral("-got.png"));
    y.save(dir + u'/' + name + QStringLiteral("-want.png"));
    if (x.size() != y.size()) {
        qWarning() << name << "sizes differ" << x.size() << y.size();
        return false;
    }
    // Scans row by row, so the reported pixel is the leftmost one in the topmost row that differs.
    for (int py = 0; py < x.height(); ++py)
        for (int px = 0; px < x.width(); ++px)
            if (x.pixel(px, py) != y.pixel(px, py)) {
                qWarning().nospace() << name << ": first difference at " << px << "," << py
                                     << " (device pixels), images in " << dir;
                return false;
            }
    return false;
}

// Qt Test calls this before init, when the table and view of a row do not exist yet. The states
// therefore receive them as arguments and must not use the members.
void tst_GridPaint::cellsLookAsTheTableViewPaintedThem_data()
{
    QTest::addColumn<std::function<void(StepTable&, GridView&)>>("state");
    QTest::addColumn<bool>("focused");
    using State = std::function<void(StepTable&, GridView&)>;
    // The cursor sits on the cell whose text goes beyond Latin letters.
    const State one = [](StepTable& g, GridView&) {
        g.setCursor(StepTable::FirstServoRow + 1, 2);
        g.setSelection(StepTable::FirstServoRow + 1, StepTable::FirstServoRow + 1, 2, 2);
    };
    // Covers all three unusual texts of column 2, with the cursor in the block's top right corner
    // instead of its top left.
    const State block = [](StepTable& g, GridView&) {
        g.setCursor(StepTable::DtRow, 3);
        g.setSelection(StepTable::DtRow, StepTable::FirstServoRow + 3, 1, 3);
    };
    // The cursor outside the selection, as the logic leaves it at times.
    const State apart = [](StepTable& g, GridView&) {
        g.setCursor(StepTable::FirstServoRow + 5, 6);
        g.setSelection(StepTable::InRow, StepTable::TtRow, 2, 4);
    };
    const State all = [](StepTable& g, GridView&) {
        g.setCursor(StepTable::InRow, 1);
        g.setSelection(StepTable::InRow, g.lastServoRow(), 1, g.stepCount());
    };
    const State scrolled = [](StepTable& g, GridView& v) {
        g.setCursor(StepTable::FirstServoRow + 10, 30);
        g.setSelection(StepTable::TtRow, StepTable::FirstServoRow + 12, 28, 31);
        // Model indexes leave out the fixed row and column, hence the 1 taken off each: this is
        // the last servo row in the trailing column.
        v.scrollTo(v.model()->index(g.lastServoRow() - 1, g.trailingColumn() - 1));
    };
    // A column made wider and one narrower than the rest.
    const State resized = [](StepTable& g, GridView& v) {
        v.setColumnWidth(0, 100);
        // Model column 1 is table column 2, so the narrow column is the one with the unusual
        // texts, and the cursor is on the longest of them.
        v.setColumnWidth(1, 20);
        g.setCursor(StepTable::FirstServoRow, 2);
        g.setSelection(StepTable::FirstServoRow, StepTable::FirstServoRow + 1, 1, 2);
    };
    // The table ends inside the view, across and down.
    const State small = [](StepTable& g, GridView&) {
        g.setColumnCount(5);
        g.setRowCount(StepTable::FirstServoRow + 8);
        g.setCursor(StepTable::FirstServoRow, 2);
        g.setSelection(StepTable::DtRow, StepTable::FirstServoRow + 2, 2, 4);
    };
    const State none = [](StepTable& g, GridView&) {
        g.setCursor(StepTable::InRow, 1);
        // Selects only the fixed corner cell, which the view does not show as selected, while the
        // cursor stays in the table.
        g.setSelection(0, 0, 0, 0);
    };
    // Eight states, each with and without focus, give 16 rows.
    for (const bool focused : {true, false}) {
        const char* f = focused ? "focused" : "unfocused";
        QTest::addRow("one cell, %s", f) << one << focused;
        QTest::addRow("block, %s", f) << block << focused;
        QTest::addRow("cursor apart, %s", f) << apart << focused;
        QTest::addRow("all, %s", f) << all << focused;
        QTest::addRow("scrolled, %s", f) << scrolled << focused;
        QTest::addRow("resized, %s", f) << resized << focused;
        QTest::addRow("nothing selected, %s", f) << none << focused;
        QTest::addRow("small table, %s", f) << small << focused;
    }
}

void tst_GridPaint::cellsLookAsTheTableViewPaintedThem()
{
    QFETCH(std::function<void(StepTable&, GridView&)>, state);
    QFETCH(bool, focused);
    // The reference follows the table's changes as the view does.
    QVERIFY(referenceView());
    {
        // Destroyed at the end of this block, before settle runs the event loop.
        TableUpdate batch(*grid);
        state(*grid, *view);
    }
    settle();
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');

    // Painted twice, so that the second paint comes from the pixmaps.
    paintedCells(view, focused);
    const QImage cached = paintedCells(view, focused);
    // From here the view paints through the style. It is not switched back, since cleanup deletes
    // the view.
    view->setCellPainting(GridView::CellPainting::Style);
    const QImage styled = paintedCells(view, focused);
    QVERIFY(sameImage(cached, styled, name + QStringLiteral("-cached")));

    // The second call carries the state's widths, scroll position and selection over to the
    // reference.
    QTableView* ref = referenceView();
    QVERIFY(ref);
    QVERIFY(sameImage(cached, paintedCells(ref, focused), name + QStringLiteral("-qt")));
    // The headers do not depend on Qt's selection model.
    QVERIFY(sameImage(view->horizontalHeader()->grab().toImage(),
                      ref->horizontalHeader()->grab().toImage(), name + QStringLiteral("-top")));
    QVERIFY(sameImage(view->verticalHeader()->grab().toImage(),
                      ref->verticalHeader()->grab().toImage(), name + QStringLiteral("-left")));
}

// The steps form one chain: each starts from the cursor, scroll position and table size the one
// before it left. Inserting or reordering steps changes what the later ones exercise.
void tst_GridPaint::repaintedPiecesAddUpToTheWholeView()
{
    struct Step
    {
        // Serves as the failure message and, with underscores for spaces, as the name of the saved
        // images.
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Step> steps{
        {"right", [&] { key(Qt::Key_Right); }},
        {"down", [&] { key(Qt::Key_Down); }},
        {"shift+right", [&] { key(Qt::Key_Right, Qt::ShiftModifier); }},
        {"shift+down", [&] { key(Qt::Key_Down, Qt::ShiftModifier); }},
        {"page down", [&] { key(Qt::Key_PageDown); }},
        {"page down again", [&] { key(Qt::Key_PageDown); }},
        {"page up", [&] { key(Qt::Key_PageUp); }},
        {"end", [&] { key(Qt::Key_End); }},
        {"left", [&] { key(Qt::Key_Left); }},
        {"home", [&] { key(Qt::Key_Home); }},
        {"ctrl+end", [&] { key(Qt::Key_End, Qt::ControlModifier); }},
        {"ctrl+home", [&] { key(Qt::Key_Home, Qt::ControlModifier); }},
        {"select all",
         [&] {
             grid->setSelection(StepTable::InRow, grid->lastServoRow(), 1, grid->stepCount());
             settle();
         }},
        {"shift+page down", [&] { key(Qt::Key_PageDown, Qt::ShiftModifier); }},
        {"arrow after select all", [&] { key(Qt::Key_Right); }},
        {"edit a cell in view",
         [&] {
             grid->setCell(grid->cursorRow(), grid->cursorCol(), QStringLiteral("99"));
             settle();
         }},
        {"scroll by the bar",
         [&] {
             view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + 3);
             settle();
         }},
        {"scroll back",
         [&] {
             // Both bars move before a single settle, so the horizontal and the vertical scroll
             // are checked by one comparison.
             view->horizontalScrollBar()->setValue(0);
             view->verticalScrollBar()->setValue(2);
             settle();
         }},
        {"a step fewer",
         [&] {
             grid->setColumnCount(grid->columnCount() - 1);
             settle();
         }},
        {"three steps and one unit",
         [&] {
             // Five columns are the fixed one, three steps and the trailing one. The area the
             // removed cells covered has to be painted over as well.
             grid->setColumnCount(5);
             grid->setRowCount(StepTable::FirstServoRow + 8);
             settle();
         }},
        {"focus out",
         [&] {
             view->clearFocus();
             settle();
         }},
        {"select while unfocused",
         [&] {
             grid->setSelection(StepTable::TtRow, StepTable::FirstServoRow + 2, 1, 2);
             settle();
         }},
    };
    grid->setCursor(StepTable::DtRow, 2);
    grid->setSelection(StepTable::DtRow, StepTable::DtRow, 2, 2);
    settle();
    for (const Step& step : steps) {
        step.run();
        const QString name = QString::fromLatin1(step.what).replace(u' ', u'_');
        // A missed update makes these two differ: the backing store keeps the stale pixels, the
        // grab does not.
        const QImage shown = shownCells();
        // The whole repaint goes to an image, not to the screen.
        const QImage whole = view->viewport()->grab().toImage();
        QVERIFY2(sameImage(shown, whole, name), step.what);
    }
}

// Checks both directions for each action: what changed must be painted, and nothing outside it may
// be. The recorded region only grows, so it is emptied before each measured action.
void tst_GridPaint::repaintsOnlyTheCellsThatChange()
{
    // Records what the viewport repaints.
    struct Meter : QObject
    {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(e)->region();
            // False lets the event go on to the viewport, which still has to paint.
            return false;
        }
    } meter;
    grid->setCursor(StepTable::FirstServoRow, 3);
    grid->setSelection(StepTable::FirstServoRow, StepTable::FirstServoRow, 3, 3);
    settle();
    // Installed after settle, so the repaint for the starting cursor is not counted. Qt drops the
    // filter when meter is destroyed at the end of the test.
    view->viewport()->installEventFilter(&meter);
    // Takes table coordinates, both ends included, and subtracts 1 for the model: row 4, columns 3
    // to 4 become model row 3, columns 2 to 3.
    const auto cells = [&](int r1, int c1, int r2, int c2) {
        QRegion r;
        for (int row = r1; row <= r2; ++row)
            for (int col = c1; col <= c2; ++col)
                r += view->visualRect(model->index(row - 1, col - 1));
        return r;
    };
    // visualRect leaves out the grid line at each cell's right and bottom.
    const auto covers = [](const QRegion& painted, const QRegion& want) {
        return (want - painted).isEmpty();
    };
    // The bounding rectangle takes in the grid lines between the cells, and the extra pixel those
    // at the right and bottom edges. This suits only solid blocks of cells, which all callers
    // pass.
    const auto within = [](const QRegion& painted, const QRegion& want) {
        return (painted - want.boundingRect().adjusted(0, 0, 1, 1)).isEmpty();
    };

    // A move repaints the cell left and the cell entered.
    meter.painted = {};
    key(Qt::Key_Right);
    const QRegion moved = cells(StepTable::FirstServoRow, 3, StepTable::FirstServoRow, 4);
    QVERIFY(covers(meter.painted, moved));
    QVERIFY(within(meter.painted, moved));

    // Widening the selection repaints the cells that join it.
    meter.painted = {};
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    // The cursor is in column 4 after the move, and two presses add the two rows below it. The
    // cursor's own cell lies outside this block, so repainting it fails the check.
    const QRegion joined = cells(StepTable::FirstServoRow + 1, 4, StepTable::FirstServoRow + 2, 4);
    QVERIFY(covers(meter.painted, joined));
    QVERIFY(within(meter.painted, joined));

    // Scrolling by one column moves what stays and repaints the strip that
    // comes into view.
    view->horizontalScrollBar()->setValue(0);
    settle();
    meter.painted = {};
    view->horizontalScrollBar()->setValue(1);
    settle();
    const int w = view->columnWidth(0);
    const QRect vp = view->viewport()->rect();
    // Column 0 leaves on the left, so a strip of its width opens on the right. QRect's right is
    // the last pixel inside: with a viewport 500 wide and w = 40, right is 499 and the strip
    // covers 460 to 499.
    const QRect strip(vp.right() - w + 1, 0, w, vp.height());
    QVERIFY2(covers(meter.painted, strip), "the exposed strip is painted");
    QVERIFY2((meter.painted - strip).isEmpty(), "nothing else is painted");
}

// Widgets need the QApplication this main creates. The include after it brings in moc's output for
// a Q_OBJECT class defined in a source file.
QTEST_MAIN(tst_GridPaint)
#include "tst_gridpaint.moc"
