/*
 * Builds, reads and edits columns whose cells lie end to end in a reference-counted block.
 * Construction measures the cells first, to learn the length and character width, then allocates
 * and fills the block in one pass. An edit writes into the existing block when it can; otherwise
 * it gathers pieces pointing into the old block, builds a new one from them and lets move
 * assignment release the old. Columns made together also share a second count, which decides when
 * their common memory is freed.
 */
#include "core/CellColumn.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace kavrel {

namespace {

// Cell ends are stored as 32-bit offsets, so the column's total has to fit one.
constexpr qsizetype MaxCharacters = std::numeric_limits<std::uint32_t>::max();

// ORs the units together instead of testing each: the result passes 0xFF exactly when some unit
// does.
bool beyondLatin1(const char16_t* s, qsizetype n)
{
    char16_t any = 0;
    for (qsizetype i = 0; i < n; ++i)
        any |= s[i];
    return any > 0xFF;
}

} // namespace

std::size_t CellColumn::blockBytes(int size, std::uint32_t capacity, bool wide)
{
    static_assert(alignof(Data) <= 8 && sizeof(Data) % 8 == 0,
                  "blocks of columns made together follow one another at multiples of eight");
    // Four bytes more, so that the last cell may be read four bytes at a
    // time; rounded to eight, so that blocks may follow one another.
    const std::size_t bytes = sizeof(Data) + (static_cast<std::size_t>(size) + 1) * 4 +
                              static_cast<std::size_t>(capacity) * (wide ? 2 : 1) + 4;
    // With 3 cells and 5 one-byte characters, 16 + 5 + 4 = 25 bytes follow the header, and these
    // round up to 32.
    return (bytes + 7) & ~std::size_t(7);
}

CellColumn::Data* CellColumn::allocate(int size, std::uint32_t capacity, bool wide)
{
    void* block = ::operator new(blockBytes(size, capacity, wide));
    return new (block) Data{{1}, size, capacity, wide, nullptr};
}

// Drops this column's hold. The last holder destroys the header, but a block made together with
// others is freed only when the last of its columns goes, and then from its start, where the count
// lies.
void CellColumn::release()
{
    if (d_ && d_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // Read before the header that holds it is destroyed.
        std::atomic<int>* together = d_->together;
        d_->~Data();
        if (!together) {
            ::operator delete(static_cast<void*>(d_));
        } else if (together->fetch_sub(1, std::memory_order_acq_rel) == 1) {
            together->~atomic();
            ::operator delete(static_cast<void*>(together));
        }
    }
    d_ = nullptr;
}

CellColumn::CellColumn(int size)
{
    if (size <= 0)
        return;
    d_ = allocate(size, 0, false);
    // allocate leaves the offsets unset; all zeros make every cell empty. With capacity 0, the
    // first text that isn't empty makes set build a new block.
    std::fill_n(mutableEnds(), size + 1, 0u);
}

CellColumn::Measure CellColumn::measure(const Piece* cells, int size)
{
    Measure m;
    for (int i = 0; i < size; ++i) {
        const Piece& p = cells[i];
        m.total += p.size;
        // A 16-bit piece makes the column wide only if it holds a character past Latin-1, so
        // numbers given as QStringView are still stored in one byte each.
        if (p.wide && !m.wide)
            m.wide = beyondLatin1(static_cast<const char16_t*>(p.data), p.size);
    }
    m.total = std::min(m.total, MaxCharacters);
    return m;
}

// Writes running ends: cells "12", "" and "-5" give 0, 2, 2, 4. The width must come from measure,
// since narrow storage keeps just the low byte of each unit.
void CellColumn::fill(Data* d, const Piece* cells, int size, qsizetype total)
{
    auto* ends = reinterpret_cast<std::uint32_t*>(d + 1);
    char* bytes = reinterpret_cast<char*>(ends + size + 1);
    char16_t* units = reinterpret_cast<char16_t*>(bytes);
    const bool wide = d->wide;
    qsizetype at = 0;
    ends[0] = 0;
    for (int i = 0; i < size; ++i) {
        const Piece& p = cells[i];
        // Once total is used up, the cell is cut and those after it come out empty.
        const qsizetype n = std::min(p.size, total - at);
        if (wide) {
            if (p.wide) {
                // An empty piece may have a null pointer, which memcpy must not be given even for
                // zero bytes.
                if (n > 0)
                    std::memcpy(units + at, p.data, static_cast<std::size_t>(n) * 2);
            } else {
                const auto* src = static_cast<const unsigned char*>(p.data);
                for (qsizetype k = 0; k < n; ++k)
                    units[at + k] = src[k];
            }
        } else if (p.wide) {
            const auto* src = static_cast<const char16_t*>(p.data);
            for (qsizetype k = 0; k < n; ++k)
                bytes[at + k] = static_cast<char>(src[k]);
        } else if (n > 0) {
            std::memcpy(bytes + at, p.data, static_cast<std::size_t>(n));
        }
        at += n;
        ends[i + 1] = static_cast<std::uint32_t>(at);
    }
}

CellColumn CellColumn::fromPieces(const Piece* cells, int size, qsizetype capacity)
{
    CellColumn column;
    if (size <= 0)
        return column;
    const Measure m = measure(cells, size);
    // A capacity below what the cells need, such as the default 0, is raised to their total.
    capacity = std::clamp(capacity, m.total, MaxCharacters);
    column.d_ = allocate(size, static_cast<std::uint32_t>(capacity), m.wide);
    fill(column.d_, cells, size, m.total);
    return column;
}

std::vector<CellColumn> CellColumn::fromPiecesTogether(const Piece* cells, int size, int count)
{
    std::vector<CellColumn> made(static_cast<std::size_t>(std::max(count, 0)));
    if (count <= 0 || size <= 0)
        return made;
    std::vector<Measure> measures(static_cast<std::size_t>(count));
    // The live count first, then the columns one after another.
    std::size_t bytes = 8;
    for (int k = 0; k < count; ++k) {
        const Measure m = measure(cells + static_cast<std::ptrdiff_t>(k) * size, size);
        measures[static_cast<std::size_t>(k)] = m;
        bytes += blockBytes(size, static_cast<std::uint32_t>(m.total), m.wide);
    }
    char* block = static_cast<char*>(::operator new(bytes));
    // Starts at count because each column gives up one share in release, whether it is dropped or
    // moves to a block of its own.
    auto* together = new (block) std::atomic<int>(count);
    std::size_t at = 8;
    for (int k = 0; k < count; ++k) {
        const Measure& m = measures[static_cast<std::size_t>(k)];
        const auto capacity = static_cast<std::uint32_t>(m.total);
        Data* d = new (block + at) Data{{1}, size, capacity, m.wide, together};
        fill(d, cells + static_cast<std::ptrdiff_t>(k) * size, size, m.total);
        // Must advance by the same sizes that were summed above, or the columns would overrun the
        // block.
        at += blockBytes(size, capacity, m.wide);
        made[static_cast<std::size_t>(k)].d_ = d;
    }
    return made;
}

QString CellColumn::text(int i) const
{
    const Piece p = piece(i);
    if (p.size == 0)
        return QString();
    if (p.wide)
        return QString(reinterpret_cast<const QChar*>(p.data), p.size);
    return QString::fromLatin1(static_cast<const char*>(p.data), p.size);
}

bool CellColumn::holdsSeparator(int i) const
{
    const Piece p = piece(i);
    if (p.wide) {
        const auto* s = static_cast<const char16_t*>(p.data);
        return std::any_of(s, s + p.size, [](char16_t c) { return c == u'\t' || c == u'\r'; });
    }
    const auto* s = static_cast<const char*>(p.data);
    return std::any_of(s, s + p.size, [](char c) { return c == '\t' || c == '\r'; });
}

void CellColumn::set(int i, QStringView text)
{
    if (i < 0 || i >= size())
        return;
    const char16_t* src = reinterpret_cast<const char16_t*>(text.data());
    const qsizetype total = characters();
    // Only the new text is cut at the limit; the other cells keep their characters.
    const qsizetype n = std::min(text.size(), MaxCharacters - (total - length(i)));
    const qsizetype grown = total - length(i) + n;
    // The block is written in place only if no copy shares it, the new total fits and the width
    // suffices. The acquire load pairs with the release of a copy dropped on another thread, so
    // that copy's reads are over before the write.
    if (d_->refs.load(std::memory_order_acquire) != 1 || grown > d_->capacity ||
        (!d_->wide && beyondLatin1(src, n))) {
        // Written anew, with room to grow in place from now on.
        std::vector<Piece> cells(static_cast<std::size_t>(size()));
        // These pieces point into the old block, which stays alive until the assignment below has
        // the new one complete.
        for (int k = 0; k < size(); ++k)
            cells[static_cast<std::size_t>(k)] = k == i ? Piece(text.left(n)) : piece(k);
        *this = fromPieces(cells.data(), size(), grown + grown / 4 + 16);
        return;
    }
    // In place: the characters after the cell move by the change of length.
    std::uint32_t* ends = mutableEnds();
    const std::uint32_t at = ends[i];
    const std::uint32_t after = ends[i + 1];
    const qsizetype delta = n - (after - at);
    const std::size_t unit = d_->wide ? 2 : 1;
    char* base = const_cast<char*>(latin1());
    // The tail moves before the new text is written, or a longer text would overwrite the next
    // cell. Setting cell 1 of "12", "7", "30" to "-45" gives delta 2: "30" moves from 3 to 5 and
    // the ends 0, 2, 3, 5 become 0, 2, 5, 7.
    if (delta != 0) {
        std::memmove(base + (after + delta) * unit, base + after * unit,
                     static_cast<std::size_t>(total - after) * unit);
        for (int k = i + 1; k <= d_->size; ++k)
            ends[k] = static_cast<std::uint32_t>(ends[k] + delta);
    }
    if (d_->wide) {
        if (n > 0)
            std::memcpy(base + at * unit, src, static_cast<std::size_t>(n) * 2);
    } else {
        char* dst = base + at;
        for (qsizetype k = 0; k < n; ++k)
            dst[k] = static_cast<char>(src[k]);
    }
}

void CellColumn::resize(int size)
{
    size = std::max(size, 0);
    if (size == this->size())
        return;
    // Pieces past the old size stay default, which makes them empty cells. The new block has no
    // spare room, and size 0 leaves the column without a block.
    std::vector<Piece> cells(static_cast<std::size_t>(size));
    for (int k = 0; k < std::min(size, this->size()); ++k)
        cells[static_cast<std::size_t>(k)] = piece(k);
    *this = fromPieces(cells.data(), size);
}

} // namespace kavrel
