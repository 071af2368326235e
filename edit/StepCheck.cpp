#include "edit/StepCheck.h"

#include "core/InParts.h"
#include "core/Numbers.h"
#include "core/Session.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace kavrel {

namespace {

// Columns a thread looks at, at least: some 65,000 positions of the largest
// table, a thread's start being worth it only for that many.
constexpr std::ptrdiff_t PartColumns = 256;

// The value of a cell in single precision, written back in its shortest form.
QString singleText(double v)
{
    return num::formatSingle(static_cast<float>(v));
}

// Whether `text` is plain digits (as readPlainDigits reads them) whose value
// lies within lo..hi. The commonest position, one to three digits stored one
// byte each, is read here without a call.
template <typename View> bool plainWithin(View text, int lo, int hi)
{
    if constexpr (std::is_same_v<View, QLatin1StringView>) {
        const qsizetype n = text.size();
        if (n >= 1 && n <= 3) {
            const auto* p = reinterpret_cast<const unsigned char*>(text.data());
            const unsigned d0 = p[0] - unsigned{'0'};
            const unsigned d1 = n > 1 ? p[1] - unsigned{'0'} : 0u;
            const unsigned d2 = n > 2 ? p[2] - unsigned{'0'} : 0u;
            if (!((d0 < 10u) & (d1 < 10u) & (d2 < 10u)))
                return false;
            const auto v = static_cast<int>(n == 1   ? d0
                                            : n == 2 ? d0 * 10 + d1
                                                     : d0 * 100 + d1 * 10 + d2);
            return v >= lo && v <= hi;
        }
    }
    const auto digits = num::readPlainDigits(text);
    if (!digits)
        return false;
    const auto v = static_cast<std::int64_t>(*digits);
    return v >= lo && v <= hi;
}

// Whether the check leaves column c exactly as it is, filling and reporting
// nothing: an In code and a dT already in their written form, every position
// plain digits within its row's limits. Only reads the table, so that
// columns may be looked at on several threads at once.
bool leftAlone(const StepTable& g, const RobotConfig& config, int c, int n)
{
    const QAnyStringView in = g.cellView(StepTable::InRow, c);
    if (in.size() == 0 || !num::isWrittenSingle(in) ||
        !num::isWrittenSingle(g.cellView(StepTable::DtRow, c)))
        return false;
    return g.firstCellWhere(c, StepTable::FirstServoRow, n, [&config](int r, auto text) {
        const auto row = static_cast<std::size_t>(r);
        return !plainWithin(text, config.lowerLimit[row], config.upperLimit[row]);
    }) > n;
}

} // namespace

bool checkSteps(Session& s, int strt, int nd)
{
    StepTable& g = s.grid;
    const int keepRow = g.cursorRow();
    const int keepCol = g.cursorCol();
    const int n = g.lastServoRow();
    bool filled = false;

    // The box opens once the batch has ended, so that the window already shows
    // the cell it asks about, selected, and the corrections made before it.
    int badRow = -1;
    auto fail = [&](int row, int col) {
        g.setCursor(row, col);
        g.setSelection(row, row, col, col);
        badRow = row;
    };

    // Nearly every column is one the check leaves alone. Those are found
    // first, a long range on several threads (which only read), and only the
    // others are gone through, in order, as before: the cells written, the
    // stop and the messages are those of going through every column.
    const std::ptrdiff_t count = std::max(nd - strt + 1, 0);
    std::vector<char> alone(static_cast<std::size_t>(count));
    inParts(count, PartColumns, [&](std::ptrdiff_t from, std::ptrdiff_t to) {
        for (std::ptrdiff_t i = from; i < to; ++i)
            alone[static_cast<std::size_t>(i)] =
                leftAlone(g, s.config, strt + static_cast<int>(i), n) ? 1 : 0;
    });

    {
        TableUpdate batch(g);
        for (int c = strt; c <= nd && badRow < 0; ++c) {
            if (alone[static_cast<std::size_t>(c - strt)])
                continue;
            if (g.cellView(StepTable::InRow, c).size() == 0) {
                g.setCell(StepTable::InRow, c, QStringLiteral("2"));
                filled = true;
            }
            for (const int r : {StepTable::InRow, StepTable::DtRow}) {
                // Nearly every code and time is already in its written form.
                if (num::isWrittenSingle(g.cellView(r, c)))
                    continue;
                const auto v = num::readPrefixed(g.cell(r, c));
                if (!v) {
                    fail(r, c);
                    break;
                }
                g.setCell(r, c, singleText(*v));
            }
            // Nearly every position is plain digits within its limits, which
            // the check leaves as they are: it starts at the first other.
            const int from =
                g.firstCellWhere(c, StepTable::FirstServoRow, n, [&s](int r, auto text) {
                    const auto digits = num::readPlainDigits(text);
                    if (!digits)
                        return true;
                    const auto v = static_cast<std::int64_t>(*digits);
                    const auto row = static_cast<std::size_t>(r);
                    return v < s.config.lowerLimit[row] || v > s.config.upperLimit[row];
                });
            for (int r = from; r <= n && badRow < 0; ++r) {
                if (g.cellView(r, c).size() == 0) {
                    g.setCell(r, c, QStringLiteral("0"));
                    filled = true;
                }
                const auto v = num::parseDecimal(g.cell(r, c));
                if (!v) {
                    fail(r, c);
                    break;
                }
                const auto row = static_cast<std::size_t>(r);
                if (*v < s.config.lowerLimit[row])
                    g.setCell(r, c, QString::number(s.config.lowerLimit[row]));
                else if (*v > s.config.upperLimit[row])
                    g.setCell(r, c, QString::number(s.config.upperLimit[row]));
            }
        }
        if (badRow < 0)
            g.setCursor(keepRow, keepCol);
    }
    if (badRow >= 0) {
        MessageBoxes::Message m;
        m.title = QStringLiteral("Wrong Entry");
        m.text = QStringLiteral("Datum error on selected cell!\rPlease correct.");
        m.icon = MessageBoxes::Icon::None;
        s.ui.boxes.ask(m);
        return false;
    }

    if (filled) {
        MessageBoxes::Message m;
        m.title = QStringLiteral("Warning!");
        m.text = QStringLiteral(
            "Some cells were left without value.\rValues were inserted, but data may be wrong.");
        m.icon = MessageBoxes::Icon::Stop;
        s.ui.boxes.ask(m);
    }
    return true;
}

} // namespace kavrel
