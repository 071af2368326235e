#include "edit/TimingControls.h"

#include "core/Session.h"
#include "core/KeyCodes.h"

namespace kavrel::timing {

bool dtKeyDown(Session& s, int k, int /*modifiers*/)
{
    if (k != key::Enter)
        return false;
    s.ui.controls.setFocus(Control::Grid1);
    return true;
}

void dtLostFocus(Session& s)
{
    s.grid.timeCalc();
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
    if (value == 0) {
        value = 1;
        s.ui.controls.setSlider(Control::sldSpeed, 1, 5);
    }
    const QString caption = speedCaption(value);
    if (caption.isEmpty())
        return; // the slider's range is 1..5; the velocities exist only for those
    s.speedLevel = value;
    s.ui.controls.setCaption(Control::lblSpeed, caption);
}

bool speedKeyDown(Session& s, int k, int /*modifiers*/)
{
    if (k != key::Enter)
        return false;
    s.ui.controls.setFocus(Control::Grid1);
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
    const SequenceGrid& g = s.grid;
    const int col = g.cursorCol();
    const QString& code = g.cell(SequenceGrid::InRow, col);
    ControlStates& ui = s.ui.controls;
    for (int i = 1; i <= 3; ++i) {
        ui.setChecked(mnuInterp(i), code == QString::number(i));
        ui.setEnabled(mnuInterp(i), code != u"0");
    }
    // A three-point move needs a step before and a step after.
    if (col == 1 || col == g.stepCount())
        ui.setEnabled(mnuInterp(3), false);
}

void interpClicked(Session& s, int item)
{
    if (item < 1 || item > 3)
        return;
    SequenceGrid& g = s.grid;
    const int col = g.cursorCol();
    if (col < 1 || col > g.stepCount())
        return;
    const int row = g.cursorRow();
    g.setCursorRow(SequenceGrid::InRow);
    const QString code = QString::number(item);
    g.setCell(SequenceGrid::InRow, col, code);
    // The next column, unless it is the trailing blank column, which stays blank.
    const int next = col + 1;
    if (next <= g.stepCount()) {
        if (item == 3)
            g.setCell(SequenceGrid::InRow, next, QStringLiteral("0"));
        else if (g.cell(SequenceGrid::InRow, next) == u"0")
            g.setCell(SequenceGrid::InRow, next, code);
    }
    actualizeInterp(s);
    g.setCursorRow(row);
}

} // namespace kavrel::timing
