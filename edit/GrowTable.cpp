#include "edit/GrowTable.h"

#include "core/Session.h"
#include "core/StepBoxes.h"

#include <algorithm>

namespace kavrel {

QString gridFullText()
{
    return QStringLiteral("The data grid is full: no more steps can be added.");
}

bool growTable(Session& s)
{
    StepTable& g = s.grid;
    const int last = g.stepCount();
    if (g.isFull()) {
        // Column numbers are 16-bit: the table cannot grow further, and the
        // blank column must not become a step (a robot walked there would
        // go to position 0, a value typed there would make it one).
        TableUpdate batch(g);
        TextTable::Selection sel = g.selection();
        sel.startCol = std::min(sel.startCol, last);
        sel.endCol = std::min(sel.endCol, last);
        g.setCursorCol(std::min(g.cursorCol(), last));
        g.setSelection(sel);
        s.status(gridFullText());
        return false;
    }
    const int row = g.cursorRow();
    const int n = g.lastServoRow();
    {
        TableUpdate batch(g);
        g.setColumnCount(g.columnCount() + 1);
        const int added = last + 1;
        for (int r = StepTable::InRow; r <= n; ++r)
            g.setCell(r, added, g.cell(r, last));
        g.setCell(StepTable::HeaderRow, added, QString::number(added));
        g.setCell(StepTable::InRow, added, QStringLiteral("2"));
        g.setCell(StepTable::DtRow, added, QStringLiteral("0"));
        s.ui.texts.setDtText(QStringLiteral("0"));
        s.currentColumn = added;
        g.setCursor(row, added);
        g.setSelection(row, row, added, added);
    }
    stepboxes::showCurrentStep(s);
    s.status(QStringLiteral("New col inserted at the end of data grid."));
    return true;
}

} // namespace kavrel
