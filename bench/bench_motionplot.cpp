// The motion plot's drawing and its rebuild after an edit. Goals: redraw 32
// servos over 2,000 steps in under 16 ms, all 256 servos over 32,765 steps in
// under 100 ms; an edit of the 260-row, 2,000-step table is shown in under
// 50 ms, in Easy operation too, where the autotime of the whole table comes
// first and its longer steps give the stream more Ticks.
#include "BigTable.h"
#include "core/MotionPlotModel.h"
#include "core/RobotConfig.h"
#include "core/WorkTable.h"
#include "ui/MotionPlotWidget.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>

using namespace kavrel;

namespace {

constexpr int Width = 1600;
constexpr int Height = 600;

// A plot of a 32-unit block built from a work table of `steps` columns,
// every servo moving in every step (In 2, dT 10..99).
std::shared_ptr<MotionPlotModel::Data> plotData(int steps)
{
    WorkTable t;
    t.reset(steps, 3 + 256);
    for (int c = 1; c <= steps; ++c) {
        t.set(c, 1, 2);
        t.set(c, 2, static_cast<float>(10 + c % 90));
        for (int r = 4; r <= 259; ++r)
            t.set(c, r, static_cast<float>((r * 7 + c) % 256));
    }
    auto d = std::make_shared<MotionPlotModel::Data>();
    d->timeline = MotionTimeline::build(t, steps, 32, 9600, 1, nullptr);
    d->budget = computeLineBudget(*d->timeline);
    return d;
}

void redraw(benchmark::State& state, int steps, int servos)
{
    bench::BigTable t; // a session for the model; its table is not shown
    MotionPlotModel model(t.s);
    model.show(plotData(steps));
    RobotConfig config;
    MotionPlotWidget plot(model, config);
    plot.resize(Width, Height);
    std::vector<int> shown;
    for (int s = 0; s < servos; ++s)
        shown.push_back(s);
    plot.setServos(shown);
    plot.fitAll();
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        plot.render(p, image.size());
    }
    state.counters["commands"] = double(model.data()->timeline->totalTicks());
}

void BM_Redraw32ServosOver2000Steps(benchmark::State& state)
{
    redraw(state, 2000, 32);
}
BENCHMARK(BM_Redraw32ServosOver2000Steps)->Unit(benchmark::kMillisecond);

// The same plot without tracks: frame, bands, step lines, limits and texts.
void BM_RedrawNoServosOver2000Steps(benchmark::State& state)
{
    redraw(state, 2000, 0);
}
BENCHMARK(BM_RedrawNoServosOver2000Steps)->Unit(benchmark::kMillisecond);

void BM_RedrawAll256ServosOver32765Steps(benchmark::State& state)
{
    redraw(state, 32765, 256);
}
BENCHMARK(BM_RedrawAll256ServosOver32765Steps)->Unit(benchmark::kMillisecond);

// One cell edited to the new plot published: read on this thread, built on
// the worker, handed back through the event loop. Argument 0: Advanced
// operation (the table's dTs); 1: Easy operation, where the worker first runs
// the autotime over its copy of the whole table, as Play does.
void BM_EditToPlot(benchmark::State& state)
{
    bench::BigTable t;
    t.s.config.operationMode = state.range(0) ? OperationMode::Easy : OperationMode::Advanced;
    MotionPlotModel model(t.s);
    QEventLoop loop;
    QObject::connect(&model, &MotionPlotModel::changed, &loop, &QEventLoop::quit);
    loop.exec(); // the first build
    int v = 0;
    for (auto _ : state) {
        t.s.grid.setCell(StepTable::FirstServoRow + 6, 1000, QString::number(v++ % 256));
        model.tableChanged();
        loop.exec();
    }
}
BENCHMARK(BM_EditToPlot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
