// Every edit command, Open and Save on the largest tables: 32 units (260
// rows) by 2,000 and by 32,765 steps (the argument). Each iteration does the
// command and then, outside the timing, undoes it, so the table stays the same
// from one iteration to the next. Goals: every edit within 16 ms at 2,000 steps
// and 50 ms at 32,765; Open and Save within 40 ms and 250 ms. Memory counters
// (MB of resident memory): after open at most 3 times the file size plus a
// fixed base; one edit and its undo snapshot add at most 10 %.
#include "bench/BigTable.h"
#include "core/DataFile.h"
#include "core/KeyCodes.h"
#include "edit/CellEntry.h"
#include "edit/ClipboardOps.h"
#include "edit/ColumnOps.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace kavrel;

namespace {

struct Big : bench::BigTable
{
    using BigTable::BigTable;
    int mid() const { return steps / 2; }
    void on(int first, int last)
    {
        s.grid.setCursor(StepTable::InRow, first);
        s.grid.setSelection(StepTable::InRow, s.grid.lastServoRow(), first, last);
    }
};

// One table per size, built once: building 32,765 steps takes seconds.
Big& table(int steps)
{
    static std::unique_ptr<Big> small, large;
    auto& t = steps == bench::BigTable::Steps ? small : large;
    if (!t)
        t = std::make_unique<Big>(steps);
    return *t;
}

// Runs `command` (timed) and `restore` (not timed) each iteration; reports the
// memory before and after the first command and its growth in per cent.
template <typename Command, typename Restore>
void edit(benchmark::State& state, Command command, Restore restore, bool keepHistory = false)
{
    Big& b = table(static_cast<int>(state.range(0)));
    if (!keepHistory)
        b.s.undo.reset();
    const double before = bench::residentMB();
    command(b);
    const double after = bench::residentMB();
    restore(b);
    for (auto _ : state) {
        command(b);
        state.PauseTiming();
        restore(b);
        state.ResumeTiming();
    }
    state.counters["rss_before_MB"] = before;
    state.counters["rss_after_MB"] = after;
    state.counters["growth_pct"] = before > 0 ? (after - before) * 100.0 / before : 0;
}

void undo(Big& b)
{
    b.s.undo.choose();
}

void BM_InsertColumn(benchmark::State& state)
{
    edit(
        state,
        [](Big& b) {
            b.on(b.mid(), b.mid());
            columns::insertColumn(b.s);
        },
        [](Big& b) {
            b.on(b.mid(), b.mid());
            columns::deleteCol(b.s);
        });
}

void BM_DeleteOneColumn(benchmark::State& state)
{
    edit(
        state,
        [](Big& b) {
            b.on(b.mid(), b.mid());
            columns::deleteSelectedCols(b.s);
        },
        undo);
}

void BM_BkspaceColumn(benchmark::State& state)
{
    edit(
        state,
        [](Big& b) {
            b.on(b.mid(), b.mid());
            columns::bkspaceColumn(b.s);
        },
        undo);
}

void BM_CutOneColumn(benchmark::State& state)
{
    edit(
        state,
        [](Big& b) {
            b.on(b.mid(), b.mid());
            columns::cutColumns(b.s);
        },
        undo);
}

void BM_CopyCellsWholeTable(benchmark::State& state)
{
    edit(
        state,
        [](Big& b) {
            b.on(1, b.steps);
            clipboard::copyCells(b.s);
        },
        [](Big&) {});
}

// Copy Cells and then someone reading the text: another program pasting, a
// clipboard manager taking it, or a paste here that cannot use the copied
// cells. The text is made by the read.
void BM_CopyCellsWholeTableThenText(benchmark::State& state)
{
    edit(
        state,
        [](Big& b) {
            b.on(1, b.steps);
            clipboard::copyCells(b.s);
            benchmark::DoNotOptimize(b.s.ui.clipboard.text().size());
        },
        [](Big&) {});
}

// The first paste after a Copy Cells of the whole table: Paste Overwriting
// Cells of it over the whole table, from what Copy Cells left on the
// clipboard (`fromText` false) or from its text, as another program would
// give it back.
void pasteOverWholeTable(benchmark::State& state, bool fromText)
{
    Big& b = table(static_cast<int>(state.range(0)));
    b.on(1, b.steps);
    clipboard::copyCells(b.s);
    if (fromText)
        b.s.ui.clipboard.setText(b.s.ui.clipboard.text());
    edit(
        state,
        [](Big& t) {
            t.on(1, t.steps);
            clipboard::pasteOverwriting(t.s);
        },
        undo);
}

void BM_PasteOverwritingWholeTableAfterCopy(benchmark::State& state)
{
    pasteOverWholeTable(state, false);
}

void BM_PasteOverwritingWholeTableFromText(benchmark::State& state)
{
    pasteOverWholeTable(state, true);
}

// Paste Inserting Cols. of the whole table in front of step 1 (2,000 steps
// only: the largest table has no room for its own steps twice).
void pasteInsertingWholeTable(benchmark::State& state, bool fromText)
{
    Big& b = table(static_cast<int>(state.range(0)));
    b.on(1, b.steps);
    clipboard::copyCells(b.s);
    if (fromText)
        b.s.ui.clipboard.setText(b.s.ui.clipboard.text());
    edit(
        state,
        [](Big& t) {
            t.on(1, 1);
            clipboard::pasteInserting(t.s);
        },
        undo);
}

void BM_PasteInsertingWholeTableAfterCopy(benchmark::State& state)
{
    pasteInsertingWholeTable(state, false);
}

void BM_PasteInsertingWholeTableFromText(benchmark::State& state)
{
    pasteInsertingWholeTable(state, true);
}

void copyOneColumn(Big& b)
{
    b.on(b.mid(), b.mid());
    clipboard::copyCells(b.s);
}

void BM_PasteInsertingOneColumn(benchmark::State& state)
{
    copyOneColumn(table(static_cast<int>(state.range(0))));
    edit(
        state,
        [](Big& b) {
            b.on(b.mid(), b.mid());
            clipboard::pasteInserting(b.s);
        },
        undo);
}

void BM_PasteOverwritingOneColumn(benchmark::State& state)
{
    copyOneColumn(table(static_cast<int>(state.range(0))));
    edit(
        state,
        [](Big& b) {
            b.on(b.mid() + 1, b.mid() + 1);
            clipboard::pasteOverwriting(b.s);
        },
        undo);
}

void BM_Undo(benchmark::State& state)
{
    Big& b = table(static_cast<int>(state.range(0)));
    b.s.undo.reset();
    b.on(b.mid(), b.mid());
    columns::deleteSelectedCols(b.s);
    // Undo and redo alternate (one level): the restore puts the deletion back.
    edit(state, undo, undo, true);
    if (b.s.undo.canUndo())
        b.s.undo.choose();
}

void BM_TypeValue(benchmark::State& state)
{
    // A digit appended to a servo cell, then Enter checks and rewrites it.
    edit(
        state,
        [](Big& b) {
            b.s.grid.setCursor(StepTable::FirstServoRow + 6, b.mid());
            b.s.grid.setSelection(StepTable::FirstServoRow + 6, StepTable::FirstServoRow + 6,
                                  b.mid(), b.mid());
            b.s.grid.setCell(StepTable::FirstServoRow + 6, b.mid(), QStringLiteral("1"));
            cellentry::keyPressed(b.s, key::Digit0 + 2);
            cellentry::keyPressed(b.s, key::Enter);
        },
        [](Big&) {});
}

void BM_SelectAll(benchmark::State& state)
{
    edit(
        state,
        [](Big& b) {
            b.on(1, 1);
            columns::selectAll(b.s, [] {});
        },
        [](Big&) {});
}

void BM_Save(benchmark::State& state)
{
    Big& b = table(static_cast<int>(state.range(0)));
    QTemporaryDir dir;
    b.s.dataPath = dir.filePath(QStringLiteral("big.KVR"));
    for (auto _ : state)
        if (!datafile::saveData(b.s))
            state.SkipWithError("save failed");
    state.counters["file_MB"] = static_cast<double>(QFileInfo(b.s.dataPath).size()) / 1048576.0;
}

void BM_Open(benchmark::State& state)
{
    const int steps = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.KVR"));
    {
        Big& b = table(steps);
        b.s.dataPath = path;
        datafile::saveData(b.s);
    }
    HeadlessFrontend ui;
    auto target = std::make_unique<Session>(ui.frontend());
    const double before = bench::residentMB();
    QString error;
    if (!datafile::loadSequence(*target, path, error))
        state.SkipWithError("open failed");
    const double after = bench::residentMB();
    for (auto _ : state)
        if (!datafile::loadSequence(*target, path, error))
            state.SkipWithError("open failed");
    const double file = static_cast<double>(QFileInfo(path).size()) / 1048576.0;
    state.counters["file_MB"] = file;
    state.counters["rss_open_MB"] = after - before;
    state.counters["rss_per_file"] = file > 0 ? (after - before) / file : 0;
}

// Opening one sequence after another in the same window: two files that
// differ in every step (the second has the steps of the first one place
// further on), opened in turn, so that each open replaces every column, as
// opening a different sequence does.
void BM_OpenAnother(benchmark::State& state)
{
    const int steps = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.KVR"));
    const QString second = dir.filePath(QStringLiteral("second.KVR"));
    {
        Big& b = table(steps);
        datafile::SequenceRecord rec = datafile::currentRecord(b.s);
        datafile::writeRecord(first, rec);
        QStringList rows = rec.table.split(u'\r');
        for (QString& row : rows) {
            QStringList cells = row.split(u'\t');
            cells.move(cells.size() - 1, 0);
            row = cells.join(u'\t');
        }
        rec.table = rows.join(u'\r');
        datafile::writeRecord(second, rec);
    }
    HeadlessFrontend ui;
    auto target = std::make_unique<Session>(ui.frontend());
    QString error;
    bool other = false;
    for (auto _ : state) {
        if (!datafile::loadSequence(*target, other ? second : first, error))
            state.SkipWithError("open failed");
        other = !other;
    }
}

#define SIZES                                                                                      \
    ->Arg(bench::BigTable::Steps)->Arg(bench::BigTable::MaxSteps)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_InsertColumn) SIZES;
BENCHMARK(BM_DeleteOneColumn) SIZES;
BENCHMARK(BM_BkspaceColumn) SIZES;
BENCHMARK(BM_CutOneColumn) SIZES;
BENCHMARK(BM_CopyCellsWholeTable) SIZES;
BENCHMARK(BM_CopyCellsWholeTableThenText) SIZES;
BENCHMARK(BM_PasteOverwritingWholeTableAfterCopy) SIZES;
BENCHMARK(BM_PasteOverwritingWholeTableFromText) SIZES;
BENCHMARK(BM_PasteInsertingWholeTableAfterCopy)
    ->Arg(bench::BigTable::Steps)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteInsertingWholeTableFromText)
    ->Arg(bench::BigTable::Steps)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteInsertingOneColumn) SIZES;
BENCHMARK(BM_PasteOverwritingOneColumn) SIZES;
BENCHMARK(BM_Undo) SIZES;
BENCHMARK(BM_TypeValue) SIZES;
BENCHMARK(BM_SelectAll) SIZES;
BENCHMARK(BM_Save) SIZES;
BENCHMARK(BM_Open) SIZES;
BENCHMARK(BM_OpenAnother) SIZES;

} // namespace

BENCHMARK_MAIN();
