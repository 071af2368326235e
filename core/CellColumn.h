#pragma once

#include <QAnyStringView>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace kavrel {

// One column of text cells in one block of memory: where each cell ends, then
// the characters, one byte each while every character of the column is
// Latin-1 (nearly always: the cells are numbers), else two. Copies share the
// block until one of them changes (copy on write): copying a column costs a
// reference count, whatever it holds. A shared block is never written, so a
// copy may be read on another thread while this one changes its own.
//
// A column holds at most 4 G characters; what would go past that is cut.
class CellColumn
{
public:
    // A cell's characters as they lie in a block or in a text.
    struct Piece
    {
        const void* data = nullptr;
        qsizetype size = 0;
        bool wide = false; // char16_t, else Latin-1 bytes

        Piece() = default;
        Piece(QStringView text) : data(text.data()), size(text.size()), wide(true) {}
    };

    // No cells.
    CellColumn() = default;
    // `size` empty cells.
    explicit CellColumn(int size);
    CellColumn(const CellColumn& other) noexcept : d_(other.d_) { retain(); }
    CellColumn(CellColumn&& other) noexcept : d_(other.d_) { other.d_ = nullptr; }
    CellColumn& operator=(const CellColumn& other) noexcept
    {
        CellColumn(other).swap(*this);
        return *this;
    }
    CellColumn& operator=(CellColumn&& other) noexcept
    {
        CellColumn(std::move(other)).swap(*this);
        return *this;
    }
    ~CellColumn() { release(); }
    void swap(CellColumn& other) noexcept { std::swap(d_, other.d_); }

    // The column from its cells, `size` of them, with room for `capacity`
    // characters (at least those of the cells).
    static CellColumn fromPieces(const Piece* cells, int size, qsizetype capacity = 0);
    // Makes `count` columns of `size` cells each, column k from
    // cells[k * size] on, in one block of memory that they share until the
    // last of them is dropped or written anew: making many columns at once
    // asks the allocator once instead of once a column. Column k is as
    // fromPieces would make it, without room to spare.
    static std::vector<CellColumn> fromPiecesTogether(const Piece* cells, int size, int count);

    int size() const { return d_ ? d_->size : 0; }
    // Whether the characters take two bytes each.
    bool isWide() const { return d_ && d_->wide; }
    // Cell i (0 <= i < size()) read in place: valid while this column lives
    // unchanged.
    Piece piece(int i) const
    {
        Piece p;
        const std::uint32_t* e = ends();
        p.size = e[i + 1] - e[i];
        p.wide = d_->wide;
        p.data = d_->wide ? static_cast<const void*>(utf16() + e[i])
                          : static_cast<const void*>(latin1() + e[i]);
        return p;
    }
    QAnyStringView view(int i) const
    {
        const Piece p = piece(i);
        if (p.wide)
            return QStringView(static_cast<const char16_t*>(p.data), p.size);
        return QLatin1StringView(static_cast<const char*>(p.data), p.size);
    }
    qsizetype length(int i) const { return ends()[i + 1] - ends()[i]; }
    QString text(int i) const;
    // Inline: the writes of many cells compare each with what it held.
    bool equals(int i, QStringView text) const
    {
        const std::uint32_t* e = ends();
        const std::uint32_t at = e[i];
        const qsizetype n = e[i + 1] - at;
        if (n != text.size())
            return false;
        const char16_t* t = reinterpret_cast<const char16_t*>(text.data());
        if (d_->wide)
            return n == 0 || std::memcmp(utf16() + at, t, static_cast<std::size_t>(n) * 2) == 0;
        const auto* a = reinterpret_cast<const unsigned char*>(latin1() + at);
        for (qsizetype k = 0; k < n; ++k)
            if (a[k] != t[k])
                return false;
        return true;
    }
    // Whether cell i holds a TAB or a CR.
    bool holdsSeparator(int i) const;
    // All characters of the column.
    qsizetype characters() const { return d_ ? ends()[d_->size] : 0; }

    // Cell i becomes `text`; the block is written in place only when this
    // column alone holds it and the text fits the cell.
    void set(int i, QStringView text);
    // Growing appends empty cells; shrinking drops the last.
    void resize(int size);

    // Whether both share one block (for tests and accounting).
    bool sharesWith(const CellColumn& other) const { return d_ && d_ == other.d_; }

    // Bulk reading: size() + 1 offsets (ends()[i] .. ends()[i + 1] is cell
    // i) into latin1() or utf16(), whichever isWide() says.
    const std::uint32_t* ends() const { return reinterpret_cast<const std::uint32_t*>(d_ + 1); }
    const char* latin1() const { return reinterpret_cast<const char*>(ends() + d_->size + 1); }
    const char16_t* utf16() const { return reinterpret_cast<const char16_t*>(latin1()); }

private:
    struct Data
    {
        std::atomic<int> refs;
        int size;
        // Room for this many characters.
        std::uint32_t capacity;
        bool wide;
        // The count of live columns in the block this one lies in, at the
        // block's start; null for a block of its own.
        std::atomic<int>* together;
    };

    // What a column of these cells takes: its characters and their width.
    struct Measure
    {
        qsizetype total = 0;
        bool wide = false;
    };
    static Measure measure(const Piece* cells, int size);
    static std::size_t blockBytes(int size, std::uint32_t capacity, bool wide);
    static Data* allocate(int size, std::uint32_t capacity, bool wide);
    // Writes the cells into d, which has room for `total` characters.
    static void fill(Data* d, const Piece* cells, int size, qsizetype total);
    void retain() const
    {
        if (d_)
            d_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void release();
    std::uint32_t* mutableEnds() { return reinterpret_cast<std::uint32_t*>(d_ + 1); }

    Data* d_ = nullptr;
};

} // namespace kavrel
