#include "core/TextTable.h"

#include <QThread>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace kavrel {

namespace {

// Columns made together: their cells are found line by line, then each
// column is made from its cells.
constexpr int Batch = 128;
// Columns made in one block of memory: asking the allocator once for many
// columns spares the threads its locks. A block of 32 full columns stays
// below the size the allocator maps from the system one by one, and a column
// written anew later leaves its old room unused only until the block's other
// 31 go too.
constexpr int Together = 32;

CellColumn::Piece latin1Piece(const char* data, qsizetype size)
{
    CellColumn::Piece p;
    p.data = data;
    p.size = size;
    p.wide = false;
    return p;
}

// Whether cell `slot` of `column` holds the Latin-1 text data[0..size).
bool holdsText(const CellColumn& column, int slot, const char* data, qsizetype size)
{
    const CellColumn::Piece p = column.piece(slot);
    if (p.size != size)
        return false;
    if (size == 0)
        return true;
    if (!p.wide)
        return std::memcmp(p.data, data, static_cast<std::size_t>(size)) == 0;
    // Latin-1 bytes equal their UTF-16 code units, but char may be signed: without the cast byte
    // 0xE9 could compare as -23 instead of 233.
    const auto* w = static_cast<const char16_t*>(p.data);
    for (qsizetype k = 0; k < size; ++k)
        if (w[k] != static_cast<unsigned char>(data[k]))
            return false;
    return true;
}

bool holdsSeparator(const QString& text)
{
    return text.contains(u'\t') || text.contains(u'\r');
}

// Runs work(k) for k = 0..count - 1, in ascending order of start, on up to
// `threads` threads.
template <typename Work> void inParallel(int count, int threads, const Work& work)
{
    std::atomic<int> next{0};
    const auto run = [&] {
        for (int k; (k = next.fetch_add(1)) < count;)
            work(k);
    };
    // The calling thread works too, so one helper fewer than `threads` is started. A jthread joins
    // when destroyed, so the function returns only after every k is done.
    std::vector<std::jthread> helpers;
    for (int t = 1; t < std::min(threads, count); ++t)
        helpers.emplace_back(run);
    run();
}

} // namespace

bool TextTable::setLinesLatin1(int r1, int c1, int width, const std::vector<QByteArrayView>& lines,
                               const ReadTo& readTo)
{
    const int count = static_cast<int>(lines.size());
    if (count == 0 || width < 1 || r1 < 0 || c1 < 0 || r1 + count > rows_ ||
        c1 + width > columnCount())
        return false;
    const int batches = (width + Batch - 1) / Batch;
    const auto at = [batches](int line, int batch) {
        return static_cast<std::size_t>(line) * static_cast<std::size_t>(batches + 1) +
               static_cast<std::size_t>(batch);
    };
    qsizetype bytes = 0;
    for (const QByteArrayView& line : lines)
        bytes += line.size();
    const int threads = static_cast<int>(std::clamp<qsizetype>(
        bytes / (1024 * 1024), 1, std::clamp(QThread::idealThreadCount(), 1, 8)));

    // Where each batch of columns starts in each line (the line's end for
    // the batch after the last), found line by line, which also counts the
    // lines' cells.
    std::vector<qsizetype> starts(static_cast<std::size_t>(count) *
                                  static_cast<std::size_t>(batches + 1));
    std::atomic<bool> misshapen{false};
    inParallel(count, threads, [&](int i) {
        const QByteArrayView line = lines[static_cast<std::size_t>(i)];
        const char* d = line.data();
        const qsizetype n = line.size();
        qsizetype* s = &starts[at(i, 0)];
        s[0] = 0;
        int cell = 0;
        int untilBatch = Batch;
        for (qsizetype q = 0; q < n; ++q) {
            if (d[q] != '\t')
                continue;
            ++cell;
            if (--untilBatch == 0) {
                untilBatch = Batch;
                if (cell / Batch < batches)
                    s[cell / Batch] = q + 1;
            }
        }
        if (cell + 1 != width)
            misshapen = true;
        s[batches] = n;
    });
    if (misshapen)
        return false;

    std::vector<SlotRow> slotRows;
    std::vector<ApartRow> ownRows;
    sortRows(r1, count, slotRows, ownRows);

    // Cells holding a separator that were written over, per line.
    std::vector<int> overwritten(static_cast<std::size_t>(count), 0);
    // The batches done, and all before `lowest` among them.
    std::mutex progress;
    std::vector<char> done(static_cast<std::size_t>(batches), 0);
    int lowest = 0;
    std::vector<qsizetype> offsets(static_cast<std::size_t>(count));

    struct Span
    {
        qsizetype start;
        qsizetype length;
    };
    const auto makeBatch = [&](int b, std::vector<Span>& spans,
                               std::vector<CellColumn::Piece>& cells,
                               std::vector<int>& changedColumns, std::vector<int>& gone) {
        const int first = c1 + b * Batch;
        const int w = std::min(Batch, width - b * Batch);
        for (int i = 0; i < count; ++i) {
            const char* d = lines[static_cast<std::size_t>(i)].data();
            const qsizetype e = lines[static_cast<std::size_t>(i)].size();
            qsizetype p = starts[at(i, b)];
            Span* span = &spans[static_cast<std::size_t>(i)];
            for (int j = 0; j < w; ++j, span += count) {
                qsizetype q = p;
                while (q < e && d[q] != '\t')
                    ++q;
                *span = Span{p, q - p};
                p = q + 1;
            }
        }
        // The changed columns' cells, one column after another, made into
        // columns together whenever `Together` of them are gathered and at
        // the batch's end. A column's cells that stay lie in the column it
        // replaces, which goes only then.
        int changedCount = 0;
        const auto makeChanged = [&] {
            if (changedCount == 0)
                return;
            std::vector<CellColumn> made =
                CellColumn::fromPiecesTogether(cells.data(), slots_, changedCount);
            for (int k = 0; k < changedCount; ++k)
                cols_[static_cast<std::size_t>(changedColumns[static_cast<std::size_t>(k)])] =
                    std::move(made[static_cast<std::size_t>(k)]);
            changedCount = 0;
        };
        for (int j = 0; j < w; ++j) {
            const int c = first + j;
            const Span* span =
                &spans[static_cast<std::size_t>(j) * static_cast<std::size_t>(count)];
            const auto text = [&](int line) {
                return lines[static_cast<std::size_t>(line)].data() + span[line].start;
            };
            const CellColumn& column = cols_[static_cast<std::size_t>(c)];
            bool changed = false;
            for (const SlotRow& s : slotRows) {
                const Span& sp = span[s.line];
                if (holdsText(column, s.slot, text(s.line), sp.length))
                    continue;
                changed = true;
                if (separatorCells_[static_cast<std::size_t>(r1 + s.line)] > 0 &&
                    column.holdsSeparator(s.slot))
                    ++gone[static_cast<std::size_t>(s.line)];
            }
            if (changed) {
                CellColumn::Piece* mine = &cells[static_cast<std::size_t>(changedCount) *
                                                 static_cast<std::size_t>(slots_)];
                for (int k = 0; k < slots_; ++k)
                    mine[k] = column.piece(k);
                for (const SlotRow& s : slotRows)
                    mine[s.slot] = latin1Piece(text(s.line), span[s.line].length);
                changedColumns[static_cast<std::size_t>(changedCount++)] = c;
                if (changedCount == Together)
                    makeChanged();
            }
            for (const ApartRow& o : ownRows) {
                QString& cell = (*o.cells)[static_cast<std::size_t>(c)];
                const QLatin1StringView piece(text(o.line), span[o.line].length);
                if (cell == piece)
                    continue;
                if (separatorCells_[static_cast<std::size_t>(o.row)] > 0 && holdsSeparator(cell))
                    ++gone[static_cast<std::size_t>(o.line)];
                cell = piece.isEmpty() ? QString() : QString(piece);
            }
        }
        makeChanged();
    };

    // Each thread with cells of its own for the batches it makes.
    std::atomic<int> next{0};
    const auto work = [&] {
        std::vector<Span> spans(static_cast<std::size_t>(Batch) * static_cast<std::size_t>(count));
        std::vector<CellColumn::Piece> cells(static_cast<std::size_t>(Together) *
                                             static_cast<std::size_t>(slots_));
        std::vector<int> changedColumns(static_cast<std::size_t>(Together));
        std::vector<int> gone(static_cast<std::size_t>(count), 0);
        for (int b; (b = next.fetch_add(1)) < batches;) {
            makeBatch(b, spans, cells, changedColumns, gone);
            if (!readTo)
                continue;
            const std::lock_guard lock(progress);
            done[static_cast<std::size_t>(b)] = 1;
            const int before = lowest;
            while (lowest < batches && done[static_cast<std::size_t>(lowest)])
                ++lowest;
            if (lowest == before)
                continue;
            for (int i = 0; i < count; ++i)
                offsets[static_cast<std::size_t>(i)] = starts[at(i, lowest)];
            readTo(offsets);
        }
        const std::lock_guard lock(progress);
        for (std::size_t i = 0; i < gone.size(); ++i)
            overwritten[i] += gone[i];
    };
    {
        std::vector<std::jthread> helpers;
        for (int t = 1; t < std::min(threads, batches); ++t)
            helpers.emplace_back(work);
        work();
    }
    for (int i = 0; i < count; ++i) {
        int& n = separatorCells_[static_cast<std::size_t>(r1 + i)];
        n = std::max(0, n - overwritten[static_cast<std::size_t>(i)]);
    }
    notifyCells(r1, c1, r1 + count - 1, c1 + width - 1);
    return true;
}

} // namespace kavrel
