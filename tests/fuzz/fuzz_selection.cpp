// Writing a selection text into a table, as paste, Open and Import do. The
// first bytes give the table's size and a selection (possibly reversed or
// outside the table), the rest is the text. The result must match a plain
// model: the piece at (row, cell) of the text lands in the selection's cell at
// that offset when it lies inside both the selection and the table, and every
// other cell keeps its text.
#include "FuzzSupport.h"
#include "core/TextTable.h"

#include <QStringList>
#include <algorithm>

using namespace kavrel;
using kavrel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6)
        return 0;
    const int rows = data[0] % 12;
    const int cols = data[1] % 12;
    // Signed offsets reach past both ends of the table.
    const auto coord = [](std::uint8_t v) { return static_cast<int>(v % 18) - 3; };
    TextTable t(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            t.setCell(r, c, QStringLiteral("%1,%2").arg(r).arg(c));
    const TextTable before = t;
    t.setSelection(coord(data[2]), coord(data[3]), coord(data[4]), coord(data[5]));
    const TextTable::Selection sel = t.selection();
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data + 6),
                                             static_cast<qsizetype>(size - 6));
    t.setSelectionText(text);

    const int r1 = std::min(sel.startRow, sel.endRow), r2 = std::max(sel.startRow, sel.endRow);
    const int c1 = std::min(sel.startCol, sel.endCol), c2 = std::max(sel.startCol, sel.endCol);
    const bool usable = r1 >= 0 && c1 >= 0 && r1 < rows && c1 < cols;
    const QStringList lines = text.split(u'\r');
    require(t.rowCount() == rows && t.columnCount() == cols, "the table keeps its size");
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            QString want = before.cell(r, c);
            if (usable && r >= r1 && r <= r2 && c >= c1 && c <= c2) {
                const int li = r - r1;
                if (li < lines.size()) {
                    const QStringList cells = lines[li].split(u'\t');
                    if (c - c1 < cells.size())
                        want = cells[c - c1];
                }
            }
            require(t.cell(r, c) == want, "a cell holds what the model says",
                    QStringLiteral("(%1, %2): \"%3\" instead of \"%4\"")
                        .arg(r)
                        .arg(c)
                        .arg(t.cell(r, c), want));
        }
    }
    return 0;
}
