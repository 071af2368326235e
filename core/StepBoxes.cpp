#include "core/StepBoxes.h"

#include "core/Numbers.h"
#include "core/Session.h"
#include "core/TextRules.h"

#include <cmath>

namespace kavrel::stepboxes {

void showDt(Session& s, const QString& text)
{
    if (s.ui.texts.dtText() == text)
        return;
    s.ui.texts.setDtText(text);
    dtChanged(s, text);
}

void showLabel(Session& s, const QString& text)
{
    if (s.ui.texts.labelText() == text)
        return;
    s.ui.texts.setLabelText(text);
    labelChanged(s, text);
}

void showCurrentStep(Session& s)
{
    StepTable& g = s.grid;
    const int row = g.cursorRow();
    const int col = g.cursorCol();
    showDt(s, g.cell(StepTable::DtRow, col));
    showLabel(s, g.label(col));
    g.setCursorRow(row);
}

namespace {

// The blank column after the last step holds nothing. The cursor stands on
// it only for a moment (between a key's press and its release, which makes
// it a step), and the boxes showing it then show what its empty cells mean:
// a dT of 0 and no label. Writing that back would leave a "0" or a bare
// number in the blank column, so a box writes there only a value that
// differs from what the cell already means.
bool echoOnBlankColumn(const StepTable& g, int col, bool same)
{
    return col >= g.trailingColumn() && same;
}

void writeDt(StepTable& g, int col, const QString& text)
{
    if (echoOnBlankColumn(
            g, col, num::readPrefixed(g.cell(StepTable::DtRow, col)) == num::readPrefixed(text)))
        return;
    g.setCell(StepTable::DtRow, col, text);
}

} // namespace

void dtChanged(Session& s, const QString& text)
{
    StepTable& g = s.grid;
    g.setCursorRow(StepTable::DtRow);
    const int col = g.cursorCol();
    const auto x = num::readPrefixed(text);
    if (!x) {
        writeDt(g, col, QStringLiteral("0"));
        showDt(s, QStringLiteral("0"));
        s.status(QStringLiteral("Error. dT must be a number."));
        return;
    }
    writeDt(g, col, num::formatDouble(std::fabs(std::floor(*x))));
}

void labelChanged(Session& s, const QString& text)
{
    const QString filtered = text::filterLabel(text);
    if (filtered != text) {
        // Showing the filtered text raises the change once more; it finds
        // nothing left to replace and writes the header.
        showLabel(s, filtered);
        return;
    }
    StepTable& g = s.grid;
    const int col = g.cursorCol();
    if (echoOnBlankColumn(g, col, g.label(col) == filtered))
        return;
    g.setCell(StepTable::HeaderRow, col, QString::number(col) + u'\r' + filtered);
}

} // namespace kavrel::stepboxes
