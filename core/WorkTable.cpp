#include "core/WorkTable.h"

#include "core/Numbers.h"
#include "core/TextTable.h"

#include <cmath>
#include <optional>

namespace kavrel {

void WorkTable::reset(int columns, int rows)
{
    columns_ = std::max(columns, 0);
    rows_ = std::max(rows, 0);
    cells_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0.0f);
}

namespace {

// A cell as the work table reads it: "0" + text, floored; nullopt when it is
// not a number.
std::optional<float> readCell(QStringView cell)
{
    // Plain digits and simple decimals, nearly every cell, are read directly:
    // the same value readPrefixed gives, without its general parse. The empty
    // cell reads 0.
    const qsizetype n = cell.size();
    if (n <= 9) {
        unsigned digits = 0;
        qsizetype i = 0;
        for (; i < n; ++i) {
            const unsigned d = static_cast<unsigned>(cell[i].unicode() - u'0');
            if (d >= 10u)
                break;
            digits = digits * 10 + d;
        }
        if (i == n)
            return static_cast<float>(digits);
    }
    double simple;
    if (num::parseSimpleDecimal(cell, simple))
        return static_cast<float>(std::floor(simple));
    const auto value = num::readPrefixed(cell);
    if (!value)
        return std::nullopt;
    return static_cast<float>(std::floor(*value));
}

} // namespace

bool readWorkTable(QStringView text, int columns, int units, WorkTable& table, QString* error)
{
    const int rows = 3 + 8 * units;
    table.reset(columns, rows);
    const char16_t* p = reinterpret_cast<const char16_t*>(text.data());
    const char16_t* const end = p + text.size();
    int row = 1;
    int col = 1;
    // The text ends as if a CR followed its last cell.
    while (row <= rows) {
        // Up to nine plain digits are read on the way to the cell's end, in
        // one pass; any other cell is found first and read by readCell.
        const char16_t* cellEnd = p;
        const char16_t* const stop = end - p > 9 ? p + 9 : end;
        unsigned digits = 0;
        while (cellEnd != stop && static_cast<unsigned>(*cellEnd - u'0') < 10u) {
            digits = digits * 10 + static_cast<unsigned>(*cellEnd - u'0');
            ++cellEnd;
        }
        float value;
        if (cellEnd == end || *cellEnd == u'\t' || *cellEnd == u'\r') {
            value = static_cast<float>(digits);
        } else {
            while (cellEnd != end && *cellEnd != u'\t' && *cellEnd != u'\r')
                ++cellEnd;
            const QStringView cell(p, cellEnd);
            const auto read = readCell(cell);
            if (!read) {
                if (error)
                    *error = QStringLiteral("Row %1 of column %2 is not a number: \"%3\".")
                                 .arg(row)
                                 .arg(col)
                                 .arg(cell.toString());
                return false;
            }
            value = *read;
        }
        if (col <= columns)
            table.setInside(col, row, value);
        if (cellEnd == end)
            break;
        if (*cellEnd == u'\t') {
            ++col;
        } else {
            ++row;
            col = 1;
        }
        p = cellEnd + 1;
    }
    return true;
}

int readColumnCells(const TextTable& source, int col, int first, int last, float* out)
{
    // Plain digits, nearly every cell, are read in place, in one walk down
    // the column that stops at any other cell; cells outside the table read
    // as empty.
    const bool inside = col >= 0 && col < source.columnCount();
    const int lastInside = inside ? std::min(last, source.rowCount() - 1) : first - 1;
    int r = first;
    while (r <= lastInside) {
        r = source.firstCellWhere(col, r, lastInside, [&out](int, auto text) {
            const auto digits = num::readPlainDigits(text);
            if (digits)
                *out++ = static_cast<float>(*digits);
            return !digits;
        });
        if (r > lastInside)
            break;
        const auto value = readCell(source.cell(r, col));
        if (!value)
            return r;
        *out++ = *value;
        ++r;
    }
    for (; r <= last; ++r) {
        const auto value = readCell(source.cell(r, col));
        if (!value)
            return r;
        *out++ = *value;
    }
    return 0;
}

QString cellNotANumber(const TextTable& source, int row, int col)
{
    return QStringLiteral("Row %1 of step %2 is not a number: \"%3\".")
        .arg(row)
        .arg(col)
        .arg(source.cell(row, col));
}

bool readColumns(const TextTable& source, int firstColumn, int columns, int units, WorkTable& table,
                 QString* error)
{
    const int rows = 3 + 8 * units;
    table.reset(columns, rows);
    for (int c = 1; c <= columns; ++c) {
        const int col = firstColumn + c - 1;
        // The column's cells go straight into the table's column c.
        float* into = table.column(c);
        if (const int bad = readColumnCells(source, col, 1, rows, into)) {
            if (error)
                *error = cellNotANumber(source, bad, col);
            return false;
        }
    }
    return true;
}

} // namespace kavrel
