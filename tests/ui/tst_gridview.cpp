/*
 * Drives a GridView with simulated keys, clicks and focus events and checks what arrives in the
 * StepTable and at the registered event handler. The handler is a Recorder that notes the table's
 * cursor with each key and mouse event, so its log shows whether the handler ran before or after
 * the cursor moved. Tests compare that log, the table's cursor and its selection with expected
 * values. Table coordinates count the fixed row and column and model indexes do not, so table cell
 * (5, 2) is model index (4, 1).
 */
#include "core/StepTable.h"
#include "ui/GridEvents.h"
#include "ui/GridModel.h"
#include "ui/GridView.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

using namespace kavrel;

namespace {

// Records the table's events and the grid's cursor at each of them.
struct Recorder : GridEvents
{
    // Keeps a reference to the table, so the table has to outlive the recorder.
    explicit Recorder(StepTable& grid) : g(grid) {}
    StepTable& g;
    QStringList log;
    // Row first, then column, read at the moment of the call: "@1,2" is row 1, column 2.
    QString at() const { return QStringLiteral("@%1,%2").arg(g.cursorRow()).arg(g.cursorCol()); }
    void gridKeyDown(int k, int s) override
    {
        log << QStringLiteral("down %1 %2 ").arg(k).arg(s) + at();
    }
    void gridKeyUp(int k, int s) override
    {
        log << QStringLiteral("up %1 %2 ").arg(k).arg(s) + at();
    }
    void gridMouseDown(int b, int s) override
    {
        log << QStringLiteral("mouse %1 %2 ").arg(b).arg(s) + at();
    }
    void gridGotFocus() override { log << QStringLiteral("got focus"); }
    void gridLostFocus() override { log << QStringLiteral("lost focus"); }
};

using Sel = TextTable::Selection;
// The fields run start row, end row, start column, end column, so Sel{2, 3, 2, 4} means rows 2 to
// 3 and columns 2 to 4.
bool same(const Sel& a, const Sel& b)
{
    return a.startRow == b.startRow && a.endRow == b.endRow && a.startCol == b.startCol &&
           a.endCol == b.endCol;
}

} // namespace

class tst_GridView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void mirrorsCursorAndSelectionIndependently();
    void keysRunHandlersAroundTheMove();
    void shiftExtendsSelectionKeepingCursor();
    void clicksAndDrags();
    void headerClicksSelectWholeColumnsAndRows();
    void focusEvents();
    void metrics();

private:
    StepTable* grid = nullptr;
    GridModel* model = nullptr;
    GridView* view = nullptr;
    Recorder* rec = nullptr;
};

// Leaves the cursor and a selection of one cell at row 1, column 1, where the tests begin. The
// recorder is attached before the window is shown and may already hold focus entries, so tests
// clear the log or look only at its last entry.
void tst_GridView::init()
{
    grid = new StepTable;
    grid->setColumnCount(6); // five steps and the trailing column
    model = new GridModel(*grid);
    view = new GridView(model);
    rec = new Recorder(*grid);
    view->setEvents(rec);
    view->applyMetrics(96);
    view->resize(600, 400);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    grid->setCursor(StepTable::InRow, 1);
    grid->setSelection(StepTable::InRow, StepTable::InRow, 1, 1);
}

// The view goes first, as it uses both the model and the recorder; the table goes last, as those
// two refer to it.
void tst_GridView::cleanup()
{
    delete view;
    delete model;
    delete rec;
    delete grid;
}

void tst_GridView::mirrorsCursorAndSelectionIndependently()
{
    // Shown selections are model cells: columns across, rows down.
    grid->setCursor(StepTable::FirstServoRow + 1, 2);
    QCOMPARE(view->currentIndex(), model->index(4, 1));
    // The selection stays where it was until it is written.
    QCOMPARE(view->shownSelection(), QRect(0, 0, 1, 1));

    grid->setSelection(StepTable::DtRow, StepTable::FirstServoRow, 3, 4);
    QCOMPARE(view->currentIndex(), model->index(4, 1));
    // Columns 3 to 4 and rows 2 to 4 of the table: x = 3 - 1, y = 2 - 1, two wide and three high.
    QCOMPARE(view->shownSelection(), QRect(2, 1, 2, 3));

    // Fixed row and column are never shown as selected.
    grid->setSelection(StepTable::HeaderRow, StepTable::DtRow, 0, 1);
    // Rows 0 to 2 and columns 0 to 1 were asked for. Without the fixed ones, rows 1 to 2 of column
    // 1 remain.
    QCOMPARE(view->shownSelection(), QRect(0, 0, 1, 2));
    // Nor is anything beyond the table, and a selection of fixed cells
    // alone shows none.
    grid->setSelection(StepTable::TtRow, 400, 5, 900);
    // A QRect built from two points includes both corners, so the far one is the model's last
    // cell.
    QCOMPARE(view->shownSelection(),
             QRect(QPoint(4, 2), QPoint(model->columnCount() - 1, model->rowCount() - 1)));
    grid->setSelection(StepTable::HeaderRow, StepTable::HeaderRow, 0, 3);
    QVERIFY(view->shownSelection().isNull());
    // Qt's own selection model holds none of it.
    QVERIFY(!view->selectionModel()->hasSelection());
}

void tst_GridView::keysRunHandlersAroundTheMove()
{
    view->setFocus();
    rec->log.clear();
    QTest::keyClick(view, Qt::Key_Right);
    // The press is logged at the old column and the release at the new one: the move happens after
    // the key-down handler and before key-up.
    QCOMPARE(rec->log, (QStringList{u"down 39 0 @1,1"_qs, u"up 39 0 @1,2"_qs}));
    QVERIFY(same(grid->selection(), Sel{1, 1, 2, 2}));

    rec->log.clear();
    QTest::keyClick(view, Qt::Key_5);
    QTest::keyClick(view, Qt::Key_Down);
    // The digit reaches the handlers like any other key and leaves the cursor where it was.
    QCOMPARE(rec->log, (QStringList{u"down 53 0 @1,2"_qs, u"up 53 0 @1,2"_qs, u"down 40 0 @1,2"_qs,
                                    u"up 40 0 @2,2"_qs}));

    // Moves stop at the edges: no fixed row or column, nothing beyond the last.
    QTest::keyClick(view, Qt::Key_Up);
    // Starting from row 2, column 2, the first Up reached row 1 and this one has nowhere to go.
    // Home then leads to column 1, where Left is stopped in the same way.
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Home);
    QTest::keyClick(view, Qt::Key_Left);
    QCOMPARE(grid->cursorRow(), StepTable::InRow);
    QCOMPARE(grid->cursorCol(), 1);
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(grid->cursorRow(), grid->rowCount() - 1);
    QCOMPARE(grid->cursorCol(), grid->columnCount() - 1);
    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(grid->cursorCol(), grid->columnCount() - 1);

    // Modifiers arrive as the mask (Shift 1, Ctrl 2).
    rec->log.clear();
    grid->setCursor(StepTable::TtRow, 2);
    grid->setSelection(StepTable::TtRow, StepTable::TtRow, 2, 2);
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    // The modifier keys report their own presses first, as they are pressed.
    QVERIFY(rec->log.contains(u"down 39 3 @3,2"_qs));
    // Digits never reach a Qt editor: the grid text is the handlers' business.
    QCOMPARE(grid->cell(StepTable::InRow, 2), QString());
}

void tst_GridView::shiftExtendsSelectionKeepingCursor()
{
    view->setFocus();
    grid->setCursor(StepTable::DtRow, 2);
    grid->setSelection(StepTable::DtRow, StepTable::DtRow, 2, 2);
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(grid->cursorRow(), StepTable::DtRow);
    QCOMPARE(grid->cursorCol(), 2);
    // Two steps right and one down from cell (2, 2), which remains the fixed corner.
    QVERIFY(same(grid->selection(), Sel{2, 3, 2, 4}));
    // Back across the cursor: the far corner moves, the cursor still anchors.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
    // The far corner went from column 4 over 3 and 2 to 1. The bounds stay in ascending order
    // although the cursor is now at the right edge.
    QVERIFY(same(grid->selection(), Sel{2, 3, 1, 2}));
    // A plain move collapses the selection onto the cursor.
    QTest::keyClick(view, Qt::Key_Down);
    // Down counts from the cursor at (2, 2), not from the far corner of the selection.
    QVERIFY(same(grid->selection(), Sel{3, 3, 2, 2}));
}

void tst_GridView::clicksAndDrags()
{
    // The digits in these names are table row and column, so c31 is row 3, column 1, at model
    // index (2, 0).
    const QPoint c31 = view->visualRect(model->index(2, 0)).center();
    const QPoint c53 = view->visualRect(model->index(4, 2)).center();
    rec->log.clear();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, c31);
    // The cursor was at (1, 1) before, so for the mouse the handler runs after the cursor has
    // moved, unlike for key presses.
    QCOMPARE(rec->log.last(), u"mouse 1 0 @3,1"_qs);
    QTest::mouseMove(view->viewport(), c53);
    // QTest's move carries no button; send one that does.
    QMouseEvent move(QEvent::MouseMove, c53, view->viewport()->mapToGlobal(c53), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, c53);
    QCOMPARE(grid->cursorRow(), StepTable::TtRow);
    QCOMPARE(grid->cursorCol(), 1);
    QVERIFY(same(grid->selection(), Sel{3, 5, 1, 3}));

    // Shift+click extends from the cursor.
    const QPoint c24 = view->visualRect(model->index(1, 3)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, c24);
    // Only the cursor at (3, 1) and the clicked cell (2, 4) count; the corner left by the drag is
    // dropped.
    QVERIFY(same(grid->selection(), Sel{2, 3, 1, 4}));
    QCOMPARE(rec->log.last(), u"mouse 1 1 @3,1"_qs);

    // The right button reports without moving.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, c53);
    QCOMPARE(rec->log.last(), u"mouse 2 0 @3,1"_qs);
}

// A header click puts the cursor in the first cell beyond the fixed ones and selects through to
// the last row or column. Shift keeps the cursor and extends from its column.
void tst_GridView::headerClicksSelectWholeColumnsAndRows()
{
    QHeaderView* h = view->horizontalHeader();
    // Header sections are numbered like the model, so section 2 is table column 3. The point is
    // the middle of the section, clear of the edges where a header starts resizing.
    const QPoint col3(h->sectionViewportPosition(2) + h->sectionSize(2) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, col3);
    QCOMPARE(grid->cursorRow(), StepTable::InRow);
    QCOMPARE(grid->cursorCol(), 3);
    QVERIFY(same(grid->selection(), Sel{1, grid->rowCount() - 1, 3, 3}));
    QCOMPARE(rec->log.last(), u"mouse 1 0 @1,3"_qs);

    const QPoint col5(h->sectionViewportPosition(4) + h->sectionSize(4) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::ShiftModifier, col5);
    QVERIFY(same(grid->selection(), Sel{1, grid->rowCount() - 1, 3, 5}));
    QCOMPARE(grid->cursorCol(), 3);

    QHeaderView* v = view->verticalHeader();
    const QPoint row5(v->width() / 2, v->sectionViewportPosition(4) + v->sectionSize(4) / 2);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, row5);
    QCOMPARE(grid->cursorRow(), StepTable::FirstServoRow + 1);
    QCOMPARE(grid->cursorCol(), 1);
    QVERIFY(same(grid->selection(), Sel{5, 5, 1, grid->columnCount() - 1}));
}

// Losing focus to a popup or to another window is not reported, a Tab out and in is. The events
// are sent straight to the view, so the real focus does not move and the reason is exactly the one
// given.
void tst_GridView::focusEvents()
{
    QLineEdit other;
    other.show();
    view->activateWindow();
    view->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(view->hasFocus());
    rec->log.clear();
    QFocusEvent popupOut(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(view, &popupOut);
    QFocusEvent windowOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(view, &windowOut);
    QVERIFY(rec->log.isEmpty());
    QFocusEvent tabOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(view, &tabOut);
    QFocusEvent tabIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(view, &tabIn);
    QCOMPARE(rec->log, (QStringList{u"lost focus"_qs, u"got focus"_qs}));
}

void tst_GridView::metrics()
{
    view->applyMetrics(96);
    // A twip is 1/1440 inch, so 810 * 96 / 1440 = 54 and 1035 * 96 / 1440 = 69. At 192 dots per
    // inch both double.
    QCOMPARE(view->verticalHeader()->width(), 54);    // 810 twips
    QCOMPARE(view->horizontalHeader()->height(), 69); // 1035 twips
    view->applyMetrics(192);
    QCOMPARE(view->verticalHeader()->width(), 108);
    QCOMPARE(view->horizontalHeader()->height(), 138);
    QVERIFY(view->font().fixedPitch());
    // Points do not depend on the resolution, so the size is the same after the change to 192.
    QCOMPARE(view->font().pointSizeF(), 8.25);
}

QTEST_MAIN(tst_GridView)
#include "tst_gridview.moc"
