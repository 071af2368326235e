// The motion engine on a full table: 32 units x 1,000 steps with mixed In
// codes (1, 2 and three-point pairs 3 + 0) and varied dT values, at 9600 baud.
#include "core/Autotime.h"
#include "core/Frontend.h"
#include "core/StreamGenerator.h"
#include "core/Session.h"

#include <benchmark/benchmark.h>
#include <cstdint>

using namespace kavrel;

namespace {

constexpr int Units = 32;
constexpr int Steps = 1000;

// A deterministic table: in each step about a quarter of the servos move to a
// new position; codes cycle through 2, 1, 3 + 0 and 2.
void fill(Session& s)
{
    s.config.sscCount = Units;
    s.config.baudRate = 9600;
    s.config.operationMode = OperationMode::Easy;
    StepTable& g = s.grid;
    g.setRowCount(4 + 8 * Units);
    g.setColumnCount(Steps + 2);
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const char* pattern[] = {"2", "1", "3", "0", "2"};
    for (int c = 1; c <= Steps; ++c) {
        g.setCell(StepTable::HeaderRow, c, QString::number(c));
        g.setCell(StepTable::InRow, c,
                  c == Steps ? QStringLiteral("2") : QString::fromLatin1(pattern[c % 5]));
        g.setCell(StepTable::DtRow, c, QString::number(10 + next() % 90));
        for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r) {
            const QString prev = c == 1 ? QStringLiteral("127") : g.cell(r, c - 1);
            g.setCell(r, c, next() % 4 == 0 ? QString::number(next() % 256) : prev);
        }
    }
    g.recomputeTotalTimes();
}

struct Table
{
    HeadlessFrontend ui;
    Session s{ui.frontend()};
    Table() { fill(s); }
    QString allSteps()
    {
        s.grid.setSelection(StepTable::InRow, 3 + 8 * Units, 1, Steps);
        return s.grid.selectionText();
    }
};

void BM_GenerateStream(benchmark::State& state)
{
    Table t;
    const QString text = t.allSteps();
    qsizetype commands = 0;
    for (auto _ : state) {
        auto stream = buildMotionStream(text, Steps, Units, 9600);
        commands = stream->size() / 3;
        benchmark::DoNotOptimize(stream);
    }
    state.counters["commands"] = double(commands);
    state.counters["commands/s"] =
        benchmark::Counter(double(commands), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GenerateStream)->Unit(benchmark::kMillisecond);

void BM_AutotimeAll(benchmark::State& state)
{
    Table t;
    for (auto _ : state)
        benchmark::DoNotOptimize(autotimeAll(t.s));
}
BENCHMARK(BM_AutotimeAll)->Unit(benchmark::kMillisecond);

// What Play all does before its first byte in Easy operation: the autotime,
// the table's text of all steps, the build.
void BM_PlayFirstByteEasy(benchmark::State& state)
{
    Table t;
    for (auto _ : state) {
        autotimeAll(t.s);
        const QString text = t.allSteps();
        generateStream(t.s, text, Steps);
        benchmark::DoNotOptimize(t.s.motionStream.data());
    }
}
BENCHMARK(BM_PlayFirstByteEasy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
