#include "edit/StepCheck.h"

#include "core/Numbers.h"
#include "core/Session.h"

namespace kavrel {

namespace {

// The value of a cell in single precision, written back in its shortest form.
QString singleText(double v)
{
    return num::formatSingle(static_cast<float>(v));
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

    {
        TableUpdate batch(g);
        for (int c = strt; c <= nd && badRow < 0; ++c) {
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
