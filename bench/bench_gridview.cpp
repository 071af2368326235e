// The step table on screen. Each iteration is one frame the user would see: a
// scroll, a key or an edit, then the window's pending paints carried out as
// the event loop does them (or, for the whole repaint, a synchronous repaint
// of the visible cells and both headers).
//
// The BM_Scroll*, BM_EditVisibleCell and BM_SelectAllSteps cases use a
// 1000 x 700 view of 260 x 2,000; the BM_Key* cases and BM_WholeRepaint a
// 1600 x 1000 view of 260 rows by the step count given as argument (2,000 and
// the largest table, 32,765), with real key events to the view. The counter
// "painted" is the share of the cell area repainted per frame. The
// BM_Window* cases send the same keys to the table of the main window
// (1600 x 1000, Off Line on the simulated line), so that the handlers the keys
// run and the rest of the window's painting count too.
#include "bench/BigTable.h"
#include "core/DataFile.h"
#include "core/FileDialogs.h"
#include "core/MessageBoxes.h"
#include "core/Session.h"
#include "core/StepTable.h"
#include "ui/GridModel.h"
#include "ui/GridView.h"
#include "ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>

using namespace kavrel;

namespace {

// Adds up the area that the viewport repaints.
struct PaintMeter : QObject
{
    double pixels = 0;
    bool counting = true;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (counting && e->type() == QEvent::Paint) {
            for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
                pixels += double(r.width()) * r.height();
        }
        return false;
    }
};

struct Fixture
{
    bench::BigTable table;
    StepTable& grid;
    std::unique_ptr<GridModel> model;
    std::unique_ptr<GridView> view;
    PaintMeter meter;

    Fixture(int steps, QSize size) : table(steps), grid(table.s.grid)
    {
        grid.setCursor(StepTable::InRow, 1);
        grid.setSelection(StepTable::InRow, StepTable::InRow, 1, 1);
        model = std::make_unique<GridModel>(grid);
        view = std::make_unique<GridView>(model.get());
        view->applyMetrics(96);
        view->resize(size);
        view->show();
        view->setFocus();
        view->viewport()->installEventFilter(&meter);
        settle();
    }
    void paint()
    {
        view->viewport()->repaint();
        view->horizontalHeader()->viewport()->repaint();
        view->verticalHeader()->viewport()->repaint();
    }
    // Runs what the event loop has pending: the view's deferred scroll, then
    // the paints it asked for.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(view.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, k, mods);
        QApplication::sendEvent(view.get(), &release);
        settle();
    }
    // Cursor and selection on one cell, scrolled into view and painted.
    void place(int row, int col)
    {
        TableUpdate batch(grid);
        grid.setCursor(row, col);
        grid.setSelection(row, row, col, col);
    }
    void placeAndSettle(int row, int col)
    {
        place(row, col);
        settle();
    }
    double cellArea() const
    {
        return double(view->viewport()->width()) * view->viewport()->height();
    }
};

// The fixture's widgets must go before the QApplication does, so main owns it
// (a static would be destroyed after main returned); it is built on first use
// and rebuilt when another size is asked for.
std::optional<Fixture>* fixtureSlot = nullptr;
int fixtureSteps = 0;
QSize fixtureSize;

// Only one big table at a time: the window's goes before the view's is built.
void dropWindow();

Fixture& fixture(int steps = bench::BigTable::Steps, QSize size = QSize(1000, 700))
{
    if (!*fixtureSlot || fixtureSteps != steps || fixtureSize != size) {
        dropWindow();
        fixtureSlot->reset();
        fixtureSlot->emplace(steps, size);
        fixtureSteps = steps;
        fixtureSize = size;
    }
    return **fixtureSlot;
}

Fixture& bigWindow(const benchmark::State& state)
{
    return fixture(int(state.range(0)), QSize(1600, 1000));
}

// Runs `prepare` outside the measured time and the painted area.
template <typename F> void untimed(benchmark::State& state, Fixture& f, F prepare)
{
    state.PauseTiming();
    f.meter.counting = false;
    prepare();
    f.meter.counting = true;
    state.ResumeTiming();
}

// Reports the share of the cell area repainted per iteration.
struct Painted
{
    benchmark::State& state;
    Fixture& f;
    explicit Painted(benchmark::State& s, Fixture& fx) : state(s), f(fx) { f.meter.pixels = 0; }
    ~Painted()
    {
        state.counters["painted"] =
            benchmark::Counter(f.meter.pixels / f.cellArea(), benchmark::Counter::kAvgIterations);
    }
};

void BM_ScrollAcross(benchmark::State& state)
{
    Fixture& f = fixture();
    QScrollBar* h = f.view->horizontalScrollBar();
    int v = 0;
    for (auto _ : state) {
        v = (v + 7) % std::max(h->maximum(), 1);
        h->setValue(v);
        f.paint();
    }
}
BENCHMARK(BM_ScrollAcross)->Unit(benchmark::kMicrosecond);

void BM_ScrollDown(benchmark::State& state)
{
    Fixture& f = fixture();
    QScrollBar* sb = f.view->verticalScrollBar();
    int v = 0;
    for (auto _ : state) {
        v = (v + 3) % std::max(sb->maximum(), 1);
        sb->setValue(v);
        f.paint();
    }
}
BENCHMARK(BM_ScrollDown)->Unit(benchmark::kMicrosecond);

void BM_EditVisibleCell(benchmark::State& state)
{
    Fixture& f = fixture();
    f.view->horizontalScrollBar()->setValue(1000);
    const QModelIndex at = f.view->indexAt(QPoint(10, 10));
    int n = 0;
    for (auto _ : state) {
        f.grid.setCell(at.row() + 1, at.column() + 1, QString::number(n++ % 256));
        f.paint();
    }
}
BENCHMARK(BM_EditVisibleCell)->Unit(benchmark::kMicrosecond);

void BM_SelectAllSteps(benchmark::State& state)
{
    Fixture& f = fixture();
    bool all = false;
    for (auto _ : state) {
        all = !all;
        f.grid.setSelection(StepTable::InRow, all ? StepTable::MaxRows - 1 : 1, 1, all ? 2000 : 1);
        f.paint();
    }
}
BENCHMARK(BM_SelectAllSteps)->Unit(benchmark::kMicrosecond);

// PageDown from the top row to the last, then again from the top.
void BM_KeyPageDown(benchmark::State& state)
{
    Fixture& f = bigWindow(state);
    const int col = 5;
    f.placeAndSettle(StepTable::InRow, col);
    Painted meter(state, f);
    for (auto _ : state) {
        if (f.grid.cursorRow() == f.grid.lastServoRow()) {
            untimed(state, f, [&] { f.placeAndSettle(StepTable::InRow, col); });
        }
        f.key(Qt::Key_PageDown);
    }
}

// PageUp from the last row to the top, then again from the last.
void BM_KeyPageUp(benchmark::State& state)
{
    Fixture& f = bigWindow(state);
    const int col = 5;
    f.placeAndSettle(f.grid.lastServoRow(), col);
    Painted meter(state, f);
    for (auto _ : state) {
        if (f.grid.cursorRow() == StepTable::InRow) {
            untimed(state, f, [&] { f.placeAndSettle(f.grid.lastServoRow(), col); });
        }
        f.key(Qt::Key_PageUp);
    }
}

// One key from a cell placed (and painted) beforehand.
void keyFrom(benchmark::State& state, int row, int col, int k,
             Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    Fixture& f = bigWindow(state);
    if (row < 0)
        row = f.grid.lastServoRow();
    if (col < 0)
        col = f.grid.trailingColumn();
    Painted meter(state, f);
    for (auto _ : state) {
        untimed(state, f, [&] { f.placeAndSettle(row, col); });
        f.key(k, mods);
    }
}

void BM_KeyHome(benchmark::State& state)
{
    keyFrom(state, 40, -1, Qt::Key_Home);
}
void BM_KeyEnd(benchmark::State& state)
{
    keyFrom(state, 40, 1, Qt::Key_End);
}
void BM_KeyCtrlHome(benchmark::State& state)
{
    keyFrom(state, -1, -1, Qt::Key_Home, Qt::ControlModifier);
}
void BM_KeyCtrlEnd(benchmark::State& state)
{
    keyFrom(state, StepTable::InRow, 1, Qt::Key_End, Qt::ControlModifier);
}

// Right and Left in turn, inside the visible cells.
void BM_KeyArrow(benchmark::State& state)
{
    Fixture& f = bigWindow(state);
    f.placeAndSettle(20, 3);
    Painted meter(state, f);
    bool right = true;
    for (auto _ : state) {
        f.key(right ? Qt::Key_Right : Qt::Key_Left);
        right = !right;
    }
}

// Select all as the Edit menu's command does it (the cursor to step 1, then
// every step's rows selected), from one selected cell in view at the left.
void BM_KeySelectAll(benchmark::State& state)
{
    Fixture& f = bigWindow(state);
    Painted meter(state, f);
    for (auto _ : state) {
        untimed(state, f, [&] { f.placeAndSettle(20, 3); });
        {
            TableUpdate batch(f.grid);
            f.grid.setSelectionCols(1, 1);
            f.grid.setCursorCol(1);
            f.grid.setSelection(StepTable::InRow, f.grid.lastServoRow(), 1, f.grid.stepCount());
        }
        Fixture::settle();
    }
}

// An arrow key after Select all: the selection falls back to one cell.
void BM_KeyArrowAfterSelectAll(benchmark::State& state)
{
    Fixture& f = bigWindow(state);
    Painted meter(state, f);
    for (auto _ : state) {
        untimed(state, f, [&] {
            f.place(20, 1);
            f.grid.setSelection(StepTable::InRow, f.grid.lastServoRow(), 1, f.grid.stepCount());
            Fixture::settle();
        });
        f.key(Qt::Key_Right);
    }
}

// The visible cells and both headers repainted whole.
void BM_WholeRepaint(benchmark::State& state)
{
    Fixture& f = bigWindow(state);
    f.placeAndSettle(20, 3);
    for (auto _ : state)
        f.paint();
}

// Questions get their default answer and no file is chosen.
struct Quiet : MessageBoxes, FileDialogs
{
    // The file Open Data is given (none: the dialog is cancelled).
    std::optional<QString> toOpen;
    Answer ask(const Message& m) override
    {
        // Open does not save the table first.
        if (m.text.startsWith(QStringLiteral("Save data before? ")))
            return Answer::No;
        return m.buttons == Buttons::Ok ? Answer::Ok : m.defaultButton;
    }
    std::optional<QString> openFile(const Request&) override { return toOpen; }
    std::optional<QString> saveFile(const Request&) override { return std::nullopt; }
};

struct WindowFixture
{
    Quiet quiet;
    QTemporaryDir folder;
    std::unique_ptr<MainWindow> w;
    StepTable* grid = nullptr;

    explicit WindowFixture(int steps)
    {
        MainWindow::Options o;
        o.boxes = &quiet;
        o.dialogs = &quiet;
        o.programFolder = folder.path();
        o.simulatedLine = true;
        o.runDialog = [](QDialog&) { return 0; };
        w = std::make_unique<MainWindow>(o);
        w->startUp();
        w->resize(1600, 1000);
        qobject_cast<QRadioButton*>(w->widget(Control::OffLineOption))->click();
        // The benchmarks' table, as BigTable fills it.
        Session& s = w->session();
        grid = &s.grid;
        s.config.sscCount = 32;
        {
            TableUpdate batch(*grid);
            grid->setRowCount(StepTable::MaxRows);
            grid->setColumnCount(steps + 2);
            for (int c = 1; c <= steps; ++c) {
                grid->setCell(
                    StepTable::HeaderRow, c,
                    StepTable::headerText(c, c % 10 ? QString() : QStringLiteral("pose")));
                grid->setCell(StepTable::InRow, c, QStringLiteral("2"));
                grid->setCell(StepTable::DtRow, c, QString::number(10 + c % 90));
                for (int r = StepTable::FirstServoRow; r < StepTable::MaxRows; ++r)
                    grid->setCell(r, c, QString::number((r * 7 + c) % 256));
            }
            grid->recomputeTotalTimes();
        }
        w->activateWindow();
        w->gridView()->setFocus();
        Fixture::settle();
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(w->gridView(), &press);
        QKeyEvent release(QEvent::KeyRelease, k, mods);
        QApplication::sendEvent(w->gridView(), &release);
        Fixture::settle();
    }
    void placeAndSettle(int row, int col)
    {
        {
            TableUpdate batch(*grid);
            grid->setCursor(row, col);
            grid->setSelection(row, row, col, col);
        }
        Fixture::settle();
    }
};

std::optional<WindowFixture>* windowSlot = nullptr;
int windowSteps = 0;

void dropWindow()
{
    windowSlot->reset();
    windowSteps = 0;
}

WindowFixture& window(const benchmark::State& state)
{
    const int steps = int(state.range(0));
    if (!*windowSlot || windowSteps != steps) {
        fixtureSlot->reset();
        windowSlot->reset();
        windowSlot->emplace(steps);
        windowSteps = steps;
    }
    return **windowSlot;
}

void BM_WindowPageDown(benchmark::State& state)
{
    WindowFixture& f = window(state);
    for (auto _ : state) {
        if (f.grid->cursorRow() == f.grid->lastServoRow()) {
            state.PauseTiming();
            f.placeAndSettle(StepTable::InRow, 5);
            state.ResumeTiming();
        }
        f.key(Qt::Key_PageDown);
    }
}

// One key from a cell placed (and painted) beforehand.
void windowKeyFrom(benchmark::State& state, int row, int col, int k,
                   Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    WindowFixture& f = window(state);
    if (row < 0)
        row = f.grid->lastServoRow();
    if (col < 0)
        col = f.grid->trailingColumn() - 1;
    for (auto _ : state) {
        state.PauseTiming();
        f.placeAndSettle(row, col);
        state.ResumeTiming();
        f.key(k, mods);
    }
}

void BM_WindowEnd(benchmark::State& state)
{
    windowKeyFrom(state, 40, 1, Qt::Key_End);
}
void BM_WindowCtrlHome(benchmark::State& state)
{
    windowKeyFrom(state, -1, -1, Qt::Key_Home, Qt::ControlModifier);
}

// Right and Left in turn, inside the visible cells.
void BM_WindowArrow(benchmark::State& state)
{
    WindowFixture& f = window(state);
    f.placeAndSettle(20, 3);
    bool right = true;
    for (auto _ : state) {
        f.key(right ? Qt::Key_Right : Qt::Key_Left);
        right = !right;
    }
}

// The Edit menu's Select all (Ctrl+A), from one selected cell at the left.
void BM_WindowSelectAll(benchmark::State& state)
{
    WindowFixture& f = window(state);
    QAction* selectAll = nullptr;
    for (QAction* a : f.w->findChildren<QAction*>())
        if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_A))
            selectAll = a;
    if (!selectAll) {
        state.SkipWithError("no Select all");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        f.placeAndSettle(20, 3);
        state.ResumeTiming();
        selectAll->trigger();
        Fixture::settle();
    }
}

// File > Open Data... of a file of the window's own table, from the file
// chosen to the window drawn again with it.
void BM_WindowOpen(benchmark::State& state)
{
    WindowFixture& f = window(state);
    const QString path = f.folder.filePath(QStringLiteral("open.KVR"));
    if (!datafile::writeRecord(path, datafile::currentRecord(f.w->session())).isEmpty()) {
        state.SkipWithError("not saved");
        return;
    }
    QAction* open = nullptr;
    for (QAction* a : f.w->findChildren<QAction*>())
        if (a->text() == u"Open Data...")
            open = a;
    if (!open) {
        state.SkipWithError("no Open Data...");
        return;
    }
    f.quiet.toOpen = path;
    for (auto _ : state) {
        open->trigger();
        Fixture::settle();
    }
    f.quiet.toOpen.reset();
    if (f.w->session().dataPath != path)
        state.SkipWithError("not opened");
}

// Registered size by size, so that each table is built once.
#define AT_SIZE(steps)                                                                             \
    BENCHMARK(BM_KeyPageDown)->Arg(steps)->Unit(benchmark::kMillisecond);                          \
    BENCHMARK(BM_KeyPageUp)->Arg(steps)->Unit(benchmark::kMillisecond);                            \
    BENCHMARK(BM_KeyHome)->Arg(steps)->Unit(benchmark::kMillisecond);                              \
    BENCHMARK(BM_KeyEnd)->Arg(steps)->Unit(benchmark::kMillisecond);                               \
    BENCHMARK(BM_KeyCtrlHome)->Arg(steps)->Unit(benchmark::kMillisecond);                          \
    BENCHMARK(BM_KeyCtrlEnd)->Arg(steps)->Unit(benchmark::kMillisecond);                           \
    BENCHMARK(BM_KeyArrow)->Arg(steps)->Unit(benchmark::kMillisecond);                             \
    BENCHMARK(BM_KeySelectAll)->Arg(steps)->Unit(benchmark::kMillisecond);                         \
    BENCHMARK(BM_KeyArrowAfterSelectAll)->Arg(steps)->Unit(benchmark::kMillisecond);               \
    BENCHMARK(BM_WholeRepaint)->Arg(steps)->Unit(benchmark::kMillisecond)
AT_SIZE(2000);
AT_SIZE(32765);

#define WINDOW_AT_SIZE(steps)                                                                      \
    BENCHMARK(BM_WindowPageDown)->Arg(steps)->Unit(benchmark::kMillisecond);                       \
    BENCHMARK(BM_WindowEnd)->Arg(steps)->Unit(benchmark::kMillisecond);                            \
    BENCHMARK(BM_WindowCtrlHome)->Arg(steps)->Unit(benchmark::kMillisecond);                       \
    BENCHMARK(BM_WindowArrow)->Arg(steps)->Unit(benchmark::kMillisecond);                          \
    BENCHMARK(BM_WindowSelectAll)->Arg(steps)->Unit(benchmark::kMillisecond);                      \
    BENCHMARK(BM_WindowOpen)->Arg(steps)->Unit(benchmark::kMillisecond)
WINDOW_AT_SIZE(2000);
WINDOW_AT_SIZE(32765);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::optional<Fixture> f;
    std::optional<WindowFixture> w;
    fixtureSlot = &f;
    windowSlot = &w;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    f.reset();
    w.reset();
    fixtureSlot = nullptr;
    windowSlot = nullptr;
    return 0;
}
