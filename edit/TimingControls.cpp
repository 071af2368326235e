/*
 * Handles the dT box, the speed slider and the Interpolation menu. Enter in the box or on the
 * slider hands the focus to the table, and leaving the box recomputes the total times. The menu
 * mirrors the In code of the cursor column: interpClicked() writes codes into the table and then
 * calls actualizeInterp() to bring the items in line.
 */
#include "edit/TimingControls.h"

#include "core/Session.h"
#include "core/KeyCodes.h"

namespace kavrel::timing {

bool dtKeyDown(Session& s, int k, int /*modifiers*/)
{
    if (k != key::Enter)
        return false;
    s.state.requestFocus(FocusTarget::StepTable);
    return true;
}

void dtLostFocus(Session& s)
{
    s.grid.recomputeTotalTimes();
}

QString speedCaption(int level)
{
    switch (level) {
    case 1:
        return QStringLiteral("Speed: Extra Slow");
    case 2:
        return QStringLiteral("Speed: Slow");
    case 3:
        return QStringLiteral("Speed: Medium");
    case 4:
        return QStringLiteral("Speed: Fast");
    case 5:
        return QStringLiteral("Speed: Maximum");
    default:
        return QString();
    }
}

void speedChanged(Session& s, int value)
{
    if (value == 0)
        value = 1;
    const QString caption = speedCaption(value);
    if (caption.isEmpty())
        return; // the slider's range is 1..5; the velocities exist only for those
    s.speedLevel = value;
    s.state.setSpeed(value, caption);
}

bool speedKeyDown(Session& s, int k, int /*modifiers*/)
{
    if (k != key::Enter)
        return false;
    s.state.requestFocus(FocusTarget::StepTable);
    return true;
}

void toolsClicked(Session& s)
{
    actualizeInterp(s);
}

void actualizeInterp(Session& s)
{
    if (!s.isOnLine() || s.config.operationMode != OperationMode::Advanced)
        return;
    const StepTable& g = s.grid;
    const int col = g.cursorCol();
    const QString& code = g.cell(StepTable::InRow, col);
    SessionState& state = s.state;
    for (int i = 1; i <= 3; ++i) {
        // The code is compared as text. A code of 0 matches none of the items, so all three end
        // unchecked and disabled.
        state.setInterpolationChecked(i, code == QString::number(i));
        // A three-point move needs a step before and a step after.
        const bool threePointImpossible = i == 3 && (col == 1 || col == g.stepCount());
        state.setInterpolationEnabled(i, code != u"0" && !threePointImpossible);
    }
}

void interpClicked(Session& s, int item)
{
    if (item < 1 || item > 3)
        return;
    StepTable& g = s.grid;
    const int col = g.cursorCol();
    // Column 0 and the trailing blank column are not steps, so no code is written there.
    if (col < 1 || col > g.stepCount())
        return;
    const int row = g.cursorRow();
    g.setCursorRow(StepTable::InRow);
    const QString code = QString::number(item);
    g.setCell(StepTable::InRow, col, code);
    // The next column, unless it is the trailing blank column, which stays blank.
    const int next = col + 1;
    // With 6 steps, choosing 3 in step 4 writes 3 there and 0 in step 5; choosing 1 in step 4
    // afterwards writes 1 in both. Items 1 and 2 leave any other code in the next step alone.
    if (next <= g.stepCount()) {
        if (item == 3)
            g.setCell(StepTable::InRow, next, QStringLiteral("0"));
        else if (g.cell(StepTable::InRow, next) == u"0")
            g.setCell(StepTable::InRow, next, code);
    }
    actualizeInterp(s);
    g.setCursorRow(row);
}

} // namespace kavrel::timing
