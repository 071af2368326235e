/*
 * Turns a raw selection into a start and an end column that do not cut a three-point move, or
 * refuses it. In codes are normalised first, because the later tests for code 3 read them. Each
 * adjustment is written back to the grid, so a refusal can still leave the selection changed.
 */
#include "core/PrepareSelection.h"

#include "core/Session.h"
#include "core/InCodes.h"

#include <utility>

namespace kavrel {

bool prepareSelection(Session& s)
{
    normaliseInCodes(s);
    StepTable& g = s.grid;
    const int n = g.stepCount();
    TextTable::Selection sel = g.selection();
    // The selection is handled from its leftmost column whichever way it was
    // made.
    if (sel.startCol > sel.endCol)
        std::swap(sel.startCol, sel.endCol);
    // A move needs a following step: with 5 steps, column 4 is the last start accepted and column
    // 5 is refused.
    if (sel.startCol > n - 1) {
        s.status(QStringLiteral("Wrong selection! You're in the end of sequence."));
        return false;
    }
    sel.startRow = StepTable::InRow;
    sel.endRow = 3 + 8 * s.config.sscCount;
    g.setSelection(sel);
    if (s.isOnLine() && sel.startCol != g.cursorCol()) {
        s.status(QStringLiteral("Wrong selection! Please drag to the right."));
        sel.startCol = g.cursorCol();
        g.setSelection(sel);
        return false;
    }
    const QString three = QStringLiteral("3");
    g.setCursor(StepTable::InRow, sel.startCol);
    if (g.cell(StepTable::InRow, sel.startCol) == three) {
        if (sel.startCol == sel.endCol) {
            s.status(QStringLiteral("Wrong selection! Col must be in beginning of movement."));
            return false;
        }
        ++sel.startCol;
    }
    // Also catches a start just moved past a 3: columns 2 to 3 became 3 to 3 and now become 3 to
    // 4.
    if (sel.startCol == sel.endCol)
        ++sel.endCol;
    // The trailing blank column is no step: playing into it would send every
    // servo to 0.
    if (sel.endCol > n)
        sel.endCol = n;
    g.setSelection(sel);
    g.setCursor(StepTable::InRow, sel.endCol);
    // Code 3 marks the middle of a move, so an end on column 5 holding it goes on to 6.
    if (g.cell(StepTable::InRow, sel.endCol) == three) {
        ++sel.endCol;
        g.setSelection(sel);
    }
    g.setCursorCol(sel.startCol);
    return true;
}

} // namespace kavrel
