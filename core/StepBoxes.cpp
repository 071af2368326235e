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

void dtChanged(Session& s, const QString& text)
{
    StepTable& g = s.grid;
    g.setCursorRow(StepTable::DtRow);
    const int col = g.cursorCol();
    const auto x = num::readPrefixed(text);
    if (!x) {
        g.setCell(StepTable::DtRow, col, QStringLiteral("0"));
        showDt(s, QStringLiteral("0"));
        s.status(QStringLiteral("Error. dT must be a number."));
        return;
    }
    g.setCell(StepTable::DtRow, col, num::formatDouble(std::fabs(std::floor(*x))));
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
    g.setCell(StepTable::HeaderRow, col, QString::number(col) + u'\r' + filtered);
}

} // namespace kavrel::stepboxes
