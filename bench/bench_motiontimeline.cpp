// The motion plot's data on the largest table in use (260 rows x 2,000
// steps, every servo moving in every step): the stream Play would send, its
// timeline, and the line budget; the goal for table to plot data is 50 ms.
#include "BigTable.h"
#include "core/LineBudget.h"
#include "core/MotionTimeline.h"
#include "core/PlotReduction.h"
#include "core/WorkTable.h"

#include <benchmark/benchmark.h>

using namespace kavrel;

namespace {

// Table cells to timeline: read the cells, build the stream with its step
// marks, sort the commands by servo.
void BM_TableToPlotData(benchmark::State& state)
{
    bench::BigTable t;
    const int baud = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto m = MotionTimeline::fromTable(t.s.grid, 1, bench::BigTable::Steps, 32, baud);
        benchmark::DoNotOptimize(m->totalTicks());
    }
}
BENCHMARK(BM_TableToPlotData)->Arg(2400)->Arg(9600)->Unit(benchmark::kMillisecond);

// The stream alone to timeline (the decoding part of the above).
void BM_StreamToTimeline(benchmark::State& state)
{
    bench::BigTable t;
    WorkTable table;
    readColumns(t.s.grid, 1, bench::BigTable::Steps, 32, table);
    std::vector<StreamStep> marks;
    const auto stream = buildMotionStream(table, bench::BigTable::Steps, 32, 9600, &marks);
    const std::vector<int> start(256, 127);
    for (auto _ : state) {
        auto m = MotionTimeline::fromStream(*stream, marks, start, 9600);
        benchmark::DoNotOptimize(m.totalTicks());
    }
}
BENCHMARK(BM_StreamToTimeline)->Unit(benchmark::kMillisecond);

void BM_LineBudget(benchmark::State& state)
{
    bench::BigTable t;
    const auto m = MotionTimeline::fromTable(t.s.grid, 1, bench::BigTable::Steps, 32, 9600);
    for (auto _ : state) {
        auto b = computeLineBudget(*m);
        benchmark::DoNotOptimize(b.lineSeconds);
    }
}
BENCHMARK(BM_LineBudget)->Unit(benchmark::kMillisecond);

// Every servo of the whole sequence reduced to 1,600 pixel columns.
void BM_ReduceAllServos(benchmark::State& state)
{
    bench::BigTable t;
    const auto m = MotionTimeline::fromTable(t.s.grid, 1, bench::BigTable::Steps, 32, 9600);
    std::vector<ColumnRange> out;
    for (auto _ : state) {
        for (int s = 0; s < m->servoCount(); ++s)
            reduceTrack(m->track(s), m->tickSeconds(), 0, m->totalSeconds(), 1600, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ReduceAllServos)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
