#include "core/WorkTable.h"

#include "core/Numbers.h"

#include <cmath>

namespace kavrel {

void WorkTable::reset(int columns, int rows)
{
    columns_ = std::max(columns, 0);
    rows_ = std::max(rows, 0);
    cells_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0.0f);
}

bool string2Array(QStringView text, int columns, int units, WorkTable& table, QString* error)
{
    const int rows = 3 + 8 * units;
    table.reset(columns, rows);
    const QChar* p = text.data();
    const QChar* const end = p + text.size();
    int row = 1;
    int col = 1;
    // The text ends as if a CR followed its last cell.
    while (row <= rows) {
        const QChar* cellEnd = p;
        while (cellEnd != end && *cellEnd != u'\t' && *cellEnd != u'\r')
            ++cellEnd;
        const QStringView cell(p, cellEnd);
        const auto value = num::readPrefixed(cell);
        if (!value) {
            if (error)
                *error = QStringLiteral("Row %1 of column %2 is not a number: \"%3\".")
                             .arg(row)
                             .arg(col)
                             .arg(cell.toString());
            return false;
        }
        if (col <= columns)
            table.set(col, row, static_cast<float>(std::floor(*value)));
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

} // namespace kavrel
