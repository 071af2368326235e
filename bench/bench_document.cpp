// The document's table operations and files on the largest table in use:
// 32 units (260 rows) by 2,000 steps.
#include "bench/BigTable.h"
#include "core/DataFile.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kavrel;

namespace {

constexpr int Steps = bench::BigTable::Steps;

struct Big : bench::BigTable
{
    // The text calls below act on the current selection, so it is set once here: steps 1 to 2,000,
    // without column 0 and the blank last column.
    Big() { s.grid.setSelection(StepTable::InRow, s.grid.lastServoRow(), 1, Steps); }
};

void BM_SelectionTextRead(benchmark::State& state)
{
    Big b;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.s.grid.selectionText());
}
BENCHMARK(BM_SelectionTextRead)->Unit(benchmark::kMillisecond);

void BM_SelectionTextWrite(benchmark::State& state)
{
    Big b;
    // Alternating two texts, so that every cell really changes.
    const QString a = b.s.grid.selectionText();
    QString other = a;
    // One digit replaces another, so both texts have the same length and layout: 127 becomes 327.
    other.replace(u'1', u'3');
    bool flip = false;
    for (auto _ : state) {
        // The table starts out holding a, so the first pass writes other.
        b.s.grid.setSelectionText(flip ? a : other);
        flip = !flip;
    }
}
BENCHMARK(BM_SelectionTextWrite)->Unit(benchmark::kMillisecond);

void BM_RecomputeTotalTimes(benchmark::State& state)
{
    Big b;
    for (auto _ : state)
        b.s.grid.recomputeTotalTimes();
}
BENCHMARK(BM_RecomputeTotalTimes)->Unit(benchmark::kMillisecond);

// Parking and restoring are timed as a pair. Every tenth step is labelled, so 200 of the 2,000
// headers carry a label.
void BM_ParkAndRestore(benchmark::State& state)
{
    Big b;
    for (auto _ : state) {
        b.s.grid.parkLabels(1, Steps);
        b.s.grid.restoreLabels(1, Steps);
    }
}
BENCHMARK(BM_ParkAndRestore)->Unit(benchmark::kMillisecond);

void BM_DataFileSave(benchmark::State& state)
{
    Big b;
    QTemporaryDir dir;
    // Each pass saves to this same path, and the folder is removed when the benchmark returns.
    b.s.dataPath = dir.filePath(QStringLiteral("big.KVR"));
    for (auto _ : state)
        if (!datafile::saveData(b.s))
            state.SkipWithError("save failed");
}
BENCHMARK(BM_DataFileSave)->Unit(benchmark::kMillisecond);

void BM_DataFileOpen(benchmark::State& state)
{
    Big b;
    QTemporaryDir dir;
    b.s.dataPath = dir.filePath(QStringLiteral("big.KVR"));
    datafile::saveData(b.s);
    // A second full table, so that the first load already replaces 2,000 steps, as the later ones
    // do.
    Big target;
    for (auto _ : state) {
        QString error;
        if (!datafile::loadSequence(target.s, b.s.dataPath, error))
            state.SkipWithError("open failed");
    }
}
BENCHMARK(BM_DataFileOpen)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
