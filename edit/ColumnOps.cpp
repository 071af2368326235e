#include "edit/ColumnOps.h"

#include "core/Session.h"
#include "core/StepBoxes.h"
#include "core/InCodes.h"
#include "edit/GrowTable.h"

#include <algorithm>

namespace kavrel::columns {

namespace {

constexpr int In = StepTable::InRow;

// The selection's columns in order, kept inside the steps and the trailing
// column: the caption column is never a step.
std::pair<int, int> selectedColumns(const StepTable& g)
{
    const auto& sel = g.selection();
    int s = std::min(sel.startCol, sel.endCol);
    int t = std::max(sel.startCol, sel.endCol);
    s = std::clamp(s, 1, g.trailingColumn());
    t = std::clamp(t, s, g.trailingColumn());
    return {s, t};
}

// The cursor column as a step: the caption column counts as step 1, the
// trailing column as the last step.
int cursorStep(const StepTable& g)
{
    return std::clamp(g.cursorCol(), 1, std::max(g.stepCount(), 1));
}

void placeOn(Session& s, int col)
{
    StepTable& g = s.grid;
    g.setCursor(g.cursorRow(), col);
    g.setSelection(In, g.lastServoRow(), col, col);
    s.currentColumn = col;
}

// Delete Selected Cols. and DELETECOL after their start.
void deleteParked(Session& s)
{
    removeSelectedSteps(s);
    normaliseInCodes(s);
    restoreHeaders(s);
}

} // namespace

void parkHeaders(Session& s)
{
    StepTable& g = s.grid;
    TableUpdate batch(g);
    g.parkLabels(1, g.stepCount());
    g.setSelectionRows(In, g.lastServoRow());
}

void restoreHeaders(Session& s)
{
    StepTable& g = s.grid;
    g.restoreLabels(1, g.stepCount());
    // The boxes show a step: on the trailing column the label box would
    // write a header into the column that must stay blank.
    if (g.cursorCol() >= 1 && g.cursorCol() <= g.stepCount())
        stepboxes::showCurrentStep(s);
    g.recomputeTotalTimes();
}

void duplicateCursorStep(Session& s)
{
    StepTable& g = s.grid;
    const int c = cursorStep(g);
    const int cols = g.columnCount();
    const int n = g.lastServoRow();
    if (c <= cols - 2 && !g.rowsHoldSeparators(In, n)) {
        g.setColumnCount(cols + 1);
        g.shiftColumnRows(In, n, c, cols - 1, 1);
        g.copyColumnRows(In, n, c + 1, c);
    } else {
        const QString moved = g.rangeText(In, c, n, cols - 2);
        g.setColumnCount(cols + 1);
        g.setRangeText(In, c + 1, n, cols - 1, moved);
    }
    placeOn(s, c + 1);
    s.status(QStringLiteral("New col number ") + QString::number(c) + QStringLiteral(" inserted"));
}

void insertColumn(Session& s)
{
    StepTable& g = s.grid;
    if (g.isFull()) {
        s.status(gridFullText());
        return;
    }
    {
        TableUpdate batch(g);
        parkHeaders(s);
        duplicateCursorStep(s);
        normaliseInCodes(s);
    }
    restoreHeaders(s);
}

bool removeSelectedSteps(Session& s)
{
    StepTable& g = s.grid;
    const int cols = g.columnCount();
    const int n = g.lastServoRow();
    const int c = g.cursorCol();
    auto [first, last] = selectedColumns(g);

    if (last < cols - 2) {
        const int e = last - first + 1;
        // The robot goes to the step that takes the selection's place before
        // the columns move.
        s.robot->moveBetweenSteps(c, last + 1);
        TableUpdate batch(g);
        if (!g.rowsHoldSeparators(In, n)) {
            g.shiftColumnRows(In, n, first, cols - 2, -e);
            g.setColumnCount(cols - e - 1);
        } else {
            const QString moved = g.rangeText(In, last + 1, n, cols - 2);
            g.setColumnCount(cols - e - 1);
            g.setRangeText(In, first, n, cols - 2 - e, moved);
        }
        g.setColumnCount(cols - e);
        placeOn(s, first);
        s.status(QStringLiteral("Old cols from ") + QString::number(first) +
                 QStringLiteral(" to ") + QString::number(last) + QStringLiteral(" deleted."));
        return true;
    }

    // A selection of the trailing column alone names no step.
    if (cols < 4 || first > cols - 2) {
        s.status(QStringLiteral("Error. Could not delete col."));
        return false;
    }
    first = std::max(first, 2);
    // The cursor stays on its step when that step remains, else it lands on
    // the last remaining step; the robot goes where the cursor ends, so that
    // it holds the pose of the current column.
    const int target = std::min(std::max(c, 1), first - 1);
    s.robot->moveBetweenSteps(c, target);
    TableUpdate batch(g);
    g.setColumnCount(first);
    g.setColumnCount(first + 1);
    g.setCursor(g.cursorRow(), target);
    g.setSelection(In, n, target, target);
    s.currentColumn = target;
    s.status(QStringLiteral("Old cols from ") + QString::number(first) +
             QStringLiteral(" to the end deleted."));
    return true;
}

void deleteSelectedCols(Session& s)
{
    s.undo.record(UndoHistory::Command::DeleteColumns);
    deleteCol(s);
}

void deleteCol(Session& s)
{
    parkHeaders(s);
    deleteParked(s);
}

bool removeStepBeforeCursor(Session& s)
{
    StepTable& g = s.grid;
    const int c = g.cursorCol();
    // Step 1 goes only when another step takes its place: from the trailing
    // column of a one-step table it is the only step, and a table without
    // steps can neither be saved nor grow.
    if (c < 2 || g.stepCount() < 2) {
        s.status(QStringLiteral("Cannot exclude col 1."));
        return false;
    }
    const int cols = g.columnCount();
    const int n = g.lastServoRow();
    TableUpdate batch(g);
    // From the trailing column there is nothing to move: the last step goes.
    if (c <= cols - 2) {
        if (!g.rowsHoldSeparators(In, n))
            g.shiftColumnRows(In, n, c - 1, cols - 2, -1);
        else
            g.setRangeText(In, c - 1, n, cols - 3, g.rangeText(In, c, n, cols - 2));
    }
    g.setColumnCount(cols - 2);
    g.setColumnCount(cols - 1);
    placeOn(s, std::min(c - 1, g.stepCount()));
    s.status(QStringLiteral("Old col ") + QString::number(c - 1) + QStringLiteral(" excluded."));
    return true;
}

void bkspaceColumn(Session& s)
{
    s.undo.record(UndoHistory::Command::BkspaceColumn);
    parkHeaders(s);
    removeStepBeforeCursor(s);
    restoreHeaders(s);
    normaliseInCodes(s);
}

void cutColumns(Session& s)
{
    s.undo.record(UndoHistory::Command::CutColumns);
    parkHeaders(s);
    StepTable& g = s.grid;
    const auto [first, last] = selectedColumns(g);
    s.ui.clipboard.clear();
    s.ui.clipboard.setText(g.rangeText(In, first, g.lastServoRow(), last));
    const bool removed = removeSelectedSteps(s);
    normaliseInCodes(s);
    restoreHeaders(s);
    s.status(removed ? QStringLiteral("Data copied to clipboard. Selected cols excluded.")
                     : QStringLiteral("Data copied to clipboard. Could not delete col."));
}

void selectAll(Session& s, const std::function<void()>& goToFirstCol)
{
    if (goToFirstCol)
        goToFirstCol();
    StepTable& g = s.grid;
    g.setSelection(In, g.lastServoRow(), 1, g.stepCount());
}

} // namespace kavrel::columns
