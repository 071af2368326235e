// Autotime all Seq. on the largest tables: 32 units (260 rows) by 2,000 and
// by 32,765 steps (the first argument). Argument 2: 0 for Easy operation (every
// step In "2", as Play times it), 1 for Advanced operation with the In codes
// cycling through 2, 1, 3 + 0 and 2, so that a fifth of the steps are
// three-point moves. Each iteration starts from dTs the autotime changes (set
// outside the timing), so every step is written. Goal: within the 50 ms in
// which Play's first byte leaves, at any size.
#include "bench/BigTable.h"
#include "core/Autotime.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace kavrel;

namespace {

struct Timed : bench::BigTable
{
    explicit Timed(int stepCount, bool advanced) : BigTable(stepCount)
    {
        s.config.baudRate = 9600;
        s.config.operationMode = advanced ? OperationMode::Advanced : OperationMode::Easy;
        if (advanced) {
            const char* pattern[] = {"2", "1", "3", "0", "2"};
            for (int c = 1; c <= steps; ++c)
                s.grid.setCell(StepTable::InRow, c,
                               c == steps ? QStringLiteral("2")
                                          : QString::fromLatin1(pattern[c % 5]));
        }
    }
    // dTs that no step keeps.
    void untime()
    {
        for (int c = 1; c <= steps; ++c)
            s.grid.setCell(StepTable::DtRow, c, QStringLiteral("7777"));
    }
};

Timed& table(int steps, bool advanced)
{
    static std::unique_ptr<Timed> tables[2][2];
    auto& t = tables[steps == bench::BigTable::Steps ? 0 : 1][advanced ? 1 : 0];
    if (!t)
        t = std::make_unique<Timed>(steps, advanced);
    return *t;
}

void BM_AutotimeAll(benchmark::State& state)
{
    Timed& t = table(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        t.untime();
        state.ResumeTiming();
        benchmark::DoNotOptimize(autotimeAll(t.s));
    }
}
BENCHMARK(BM_AutotimeAll)
    ->Args({bench::BigTable::Steps, 0})
    ->Args({bench::BigTable::Steps, 1})
    ->Args({bench::BigTable::MaxSteps, 0})
    ->Args({bench::BigTable::MaxSteps, 1})
    ->Unit(benchmark::kMillisecond);

// The same table once timed: every result equals what the dT cell holds.
void BM_AutotimeAllAgain(benchmark::State& state)
{
    Timed& t = table(static_cast<int>(state.range(0)), false);
    autotimeAll(t.s);
    for (auto _ : state)
        benchmark::DoNotOptimize(autotimeAll(t.s));
}
BENCHMARK(BM_AutotimeAllAgain)
    ->Arg(bench::BigTable::Steps)
    ->Arg(bench::BigTable::MaxSteps)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
