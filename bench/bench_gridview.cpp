// The step table on screen at its largest: 32 units (260 rows) and 2000 steps.
// Each iteration is one frame the user would see: a scroll or an edit followed
// by a synchronous repaint of the visible cells.
#include "core/StepTable.h"
#include "ui/GridModel.h"
#include "ui/GridView.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>

using namespace kavrel;

namespace {

struct Fixture
{
    StepTable grid;
    std::unique_ptr<GridModel> model;
    std::unique_ptr<GridView> view;

    Fixture()
    {
        grid.setRowCount(StepTable::MaxRows);
        grid.setColumnCount(2002);
        {
            TableUpdate batch(grid);
            for (int c = 1; c <= 2000; ++c) {
                grid.setCell(StepTable::HeaderRow, c,
                             QString::number(c) + u'\r' + QStringLiteral("step"));
                grid.setCell(StepTable::InRow, c, QStringLiteral("2"));
                grid.setCell(StepTable::DtRow, c, QStringLiteral("25"));
                for (int r = StepTable::FirstServoRow; r < StepTable::MaxRows; ++r)
                    grid.setCell(r, c, QString::number((r * 7 + c) % 256));
            }
        }
        model = std::make_unique<GridModel>(grid);
        view = std::make_unique<GridView>(model.get());
        view->applyMetrics(96);
        view->resize(1000, 700);
        view->show();
        QApplication::processEvents();
    }
    void paint()
    {
        view->viewport()->repaint();
        view->horizontalHeader()->viewport()->repaint();
        view->verticalHeader()->viewport()->repaint();
    }
};

// The fixture's widgets must go before the QApplication does, so main owns it
// (a static would be destroyed after main returned); it is built on first use.
std::optional<Fixture>* fixtureSlot = nullptr;

Fixture& fixture()
{
    if (!*fixtureSlot)
        fixtureSlot->emplace();
    return **fixtureSlot;
}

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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::optional<Fixture> f;
    fixtureSlot = &f;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    f.reset();
    fixtureSlot = nullptr;
    return 0;
}
