// The Edit menu's column commands on the largest table in use: 32 units
// (260 rows) by 2,000 steps. Each iteration does the command and its undo,
// so the table stays the same size from one iteration to the next.
#include "bench/BigTable.h"
#include "edit/ClipboardOps.h"
#include "edit/ColumnOps.h"

#include <benchmark/benchmark.h>

using namespace kavrel;

namespace {

constexpr int Steps = bench::BigTable::Steps;

struct Big : bench::BigTable
{
    // Selects the In row down to the last servo row of steps first to last, both included. The
    // column commands take only the session, so each benchmark calls this first.
    void on(int first, int last)
    {
        s.grid.setCursor(StepTable::InRow, first);
        s.grid.setSelection(StepTable::InRow, s.grid.lastServoRow(), first, last);
    }
};

void BM_InsertColumn(benchmark::State& state)
{
    Big b;
    for (auto _ : state) {
        b.on(1000, 1000);
        columns::insertColumn(b.s);
        state.PauseTiming();
        // Takes the inserted column out again with no on() in between, so it works at the place
        // insertColumn left current.
        columns::deleteCol(b.s);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertColumn)->Unit(benchmark::kMillisecond);

void BM_DeleteSelectedCols(benchmark::State& state)
{
    Big b;
    for (auto _ : state) {
        // Both ends count: 1000 to 1010 is eleven steps.
        b.on(1000, 1010);
        columns::deleteSelectedCols(b.s);
        state.PauseTiming();
        b.s.undo.choose();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteSelectedCols)->Unit(benchmark::kMillisecond);

void BM_Undo(benchmark::State& state)
{
    Big b;
    b.on(1000, 1010);
    columns::deleteSelectedCols(b.s);
    // One undo level alternates: the first pass brings the eleven steps back, the next deletes
    // them again, so the time is a mean of both directions.
    for (auto _ : state)
        b.s.undo.choose();
}
BENCHMARK(BM_Undo)->Unit(benchmark::kMillisecond);

void BM_PasteInsertingWholeTable(benchmark::State& state)
{
    Big b;
    b.on(1, Steps);
    clipboard::copyCells(b.s);
    for (auto _ : state) {
        b.on(1, 1);
        clipboard::pasteInserting(b.s);
        state.PauseTiming();
        // Without this, every pass would add another 2,000 steps to the table.
        b.s.undo.choose();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PasteInsertingWholeTable)->Unit(benchmark::kMillisecond);

void BM_CopyCellsWholeTable(benchmark::State& state)
{
    Big b;
    // Copying leaves the table as it was, so nothing has to be undone.
    for (auto _ : state) {
        b.on(1, Steps);
        clipboard::copyCells(b.s);
    }
}
BENCHMARK(BM_CopyCellsWholeTable)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
