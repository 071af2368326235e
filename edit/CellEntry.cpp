#include "edit/CellEntry.h"

#include "core/Numbers.h"
#include "core/Session.h"
#include "core/TextRules.h"
#include "core/StepBoxes.h"
#include "edit/DragUnit.h"
#include "edit/GrowTable.h"
#include "core/KeyCodes.h"

#include <algorithm>

namespace kavrel::cellentry {

namespace {

using Icon = MessageBoxes::Icon;

void showError(Session& s, const QString& text)
{
    MessageBoxes::Message m;
    m.title = QStringLiteral("Error!");
    m.text = text;
    m.icon = Icon::Exclamation;
    s.ui.boxes.ask(m);
}

// A cell of a step: rows 1..N of columns 1..n. The header row and the caption
// column are fixed, and the trailing blank column stays blank.
bool isStepCell(const StepTable& g, int row, int col)
{
    return row >= StepTable::InRow && row <= g.lastServoRow() && col >= 1 &&
           col <= g.stepCount();
}

// A cursor on the trailing blank column turns it into a new step or, when the
// table is full, goes back to the last step. False for that refusal.
bool leaveTrailingColumn(Session& s)
{
    if (s.grid.cursorCol() != s.grid.trailingColumn())
        return true;
    return growTable(s);
}

// The cursor cell does not read as a number (a letter left behind by a paste
// that failed its check, a label still parked in the tT row): nothing is
// rewritten, the cell is selected alone and the user is told what to correct.
void reportNotANumber(Session& s, const QString& text)
{
    StepTable& g = s.grid;
    const int row = g.cursorRow();
    const int col = g.cursorCol();
    g.setSelection(row, row, col, col);
    QString shown = text;
    if (shown.size() > 40)
        shown = shown.left(40) + QStringLiteral("...");
    shown.replace(u'\r', u' ').replace(u'\n', u' ').replace(u'\t', u' ');
    shown = text::printable(shown);
    MessageBoxes::Message m;
    m.title = QStringLiteral("Wrong Entry");
    m.text = QStringLiteral("The selected cell holds \"") + shown +
             QStringLiteral("\", which is not a number.\rPlease correct it.");
    m.icon = Icon::Exclamation;
    s.ui.boxes.ask(m);
}

void appendToCursorCell(Session& s, QChar c)
{
    StepTable& g = s.grid;
    const int row = g.cursorRow();
    const int col = g.cursorCol();
    if (!isStepCell(g, row, col))
        return;
    g.setCell(row, col, g.cell(row, col) + c);
}

void backspaceCursorCell(Session& s)
{
    StepTable& g = s.grid;
    const int row = g.cursorRow();
    const int col = g.cursorCol();
    if (!isStepCell(g, row, col))
        return;
    QString t = g.cell(row, col);
    if (t.isEmpty())
        return;
    t.chop(1);
    g.setCell(row, col, t);
}

void deleteSelection(Session& s)
{
    StepTable& g = s.grid;
    const auto& sel = g.selection();
    const int top = std::min(sel.startRow, sel.endRow);
    const int left = std::min(sel.startCol, sel.endCol);
    if (top < StepTable::InRow || left < 1)
        return;
    g.setSelectionText(QString());
}

void enterHandOver(Session& s)
{
    const int row = s.grid.cursorRow();
    if (row == StepTable::DtRow) {
        if (dtBoxEnabled(s))
            s.state.requestFocus(FocusTarget::DtBox);
    } else if (row == StepTable::TtRow) {
        if (labelBoxEnabled(s))
            s.state.requestFocus(FocusTarget::LabelBox);
    } else if (row >= StepTable::FirstServoRow && row <= s.grid.lastServoRow()) {
        dragunit::show(s, (row + 4) / 8);
        s.state.requestFocus(FocusTarget::DragBar, (row - StepTable::FirstServoRow) % 8);
    }
}

} // namespace

bool dtBoxEnabled(const Session& s)
{
    return s.config.operationMode == OperationMode::Advanced;
}

bool labelBoxEnabled(const Session&)
{
    return true;
}

void validateEntry(Session& s)
{
    if (s.isOnLine())
        return;
    StepTable& g = s.grid;
    const int r = g.cursorRow();
    const int c = g.cursorCol();
    if (!isStepCell(g, r, c))
        return;

    auto read = [&]() { return num::readPrefixed(g.cell(r, c)); };
    auto v = read();
    if (!v) {
        reportNotANumber(s, g.cell(r, c));
        return;
    }

    if (r >= StepTable::FirstServoRow) {
        const auto idx = static_cast<std::size_t>(r);
        const int upper = s.config.upperLimit[idx];
        const int lower = s.config.lowerLimit[idx];
        if (*v > upper) {
            showError(s, QStringLiteral("The maximum value is ") + QString::number(upper));
            g.setCell(r, c, QString::number(upper));
        }
        v = read();
        if (v && *v < lower) {
            showError(s, QStringLiteral("The minimum value is ") + QString::number(lower));
            g.setCell(r, c, QString::number(lower));
        }
    }

    v = read();
    if (v && *v > 30000) {
        showError(s, QStringLiteral("Invalid value"));
        g.setCell(r, c, QStringLiteral("30000"));
    }

    v = read();
    if (!v)
        return; // only the bounds written above can stand here, and they read
    g.setCell(r, c, num::formatSingle(static_cast<float>(*v)));

    if (r == StepTable::InRow) {
        v = read();
        const double code = v ? num::roundHalfEven(*v) : 0.0;
        g.setCell(r, c, code > 3 ? QStringLiteral("3") : num::formatDouble(code));
        if (s.config.operationMode == OperationMode::Easy)
            g.setCell(r, c, QStringLiteral("2"));
    }
}

void keyPressed(Session& s, int k, int /*modifiers*/)
{
    if (k >= key::Digit0 && k <= key::Digit9) {
        if (!s.isOnLine())
            appendToCursorCell(s, QChar(u'0' + (k - key::Digit0)));
    } else if (k >= key::Numpad0 && k <= key::Numpad9) {
        if (!s.isOnLine())
            appendToCursorCell(s, QChar(u'0' + (k - key::Numpad0)));
    } else if (k == key::Backspace) {
        if (!s.isOnLine())
            backspaceCursorCell(s);
    } else if (k == key::Delete) {
        if (!s.isOnLine())
            deleteSelection(s);
    } else if (k == key::Enter || k == key::Separator) {
        validateEntry(s);
        enterHandOver(s);
    } else if (k == key::Left || k == key::Up || k == key::Down) {
        validateEntry(s);
    } else if (k == key::Right) {
        leaveTrailingColumn(s);
        validateEntry(s);
    }
}

void keyReleased(Session& s, int k, int /*modifiers*/)
{
    const bool full = !leaveTrailingColumn(s);
    if (k == key::Left || k == key::Right) {
        s.robot->walkTo(s.grid.cursorCol());
        stepboxes::showCurrentStep(s);
    }
    // A walk clears the status line; the refusal stays on it.
    if (full)
        s.status(gridFullText());
}

void mousePressed(Session& s)
{
    StepTable& g = s.grid;
    // The click has set the selection: a whole step for its heading, a whole
    // row for its caption. A new step in the trailing column keeps it; the
    // walk must not narrow it.
    TextTable::Selection clicked = g.selection();
    const bool full = !leaveTrailingColumn(s);
    if (full)
        clicked = g.selection(); // kept inside the steps
    if (s.isOnLine())
        s.robot->walkTo(g.cursorCol());
    g.setSelection(clicked);
    stepboxes::showCurrentStep(s);
    if (full)
        s.status(gridFullText());
}

void stepChosen(Session& s, int col)
{
    StepTable& g = s.grid;
    if (col < 1 || col > g.stepCount())
        return;
    const int row = std::max(g.cursorRow(), StepTable::InRow);
    g.setCursor(row, col);
    g.setSelection(row, row, col, col);
    mousePressed(s);
}

} // namespace kavrel::cellentry
