/*
 * Turns dragging and key presses on eight bars into changes of servo values in the step table. A
 * bar stands for one table row, chosen by the current drag unit. Mouse and arrow keys both end in
 * apply(), which holds the change to the servo's limits, sends the cursor column's new value to
 * the robot when on line, and adds the same difference to the selected steps. A drag needs
 * mouseDown() first: it stores a reference tying the pointer position to the current value, which
 * mouseMove() reads and arrow keys correct.
 */
#include "edit/DragPanel.h"

#include "core/Numbers.h"
#include "core/Session.h"
#include "edit/DragUnit.h"
#include "core/KeyCodes.h"

#include <algorithm>
#include <cstdlib>

namespace kavrel {

namespace {

constexpr double kTravel = 2100.0; // twips of pointer travel per full scale

QString usageText()
{
    return QStringLiteral("Use arrows,PgUp,PgDown,1-8,Shift,Ctrl / Drag with mouse (left or "
                          "rigth button) to move servos.");
}

// Serves both directions of the drag sum. On press, `reference` is the cell value and the result
// is the stored offset; on a move, `reference` is that offset and the result is the new value. At
// scale 100, pressing at x = 1050 on value 90 stores 50 - 90 = -40; moving to x = 1260 gives 60 +
// 40 = 100.
long long roundedTarget(double x, int scale, long long reference)
{
    return static_cast<long long>(
        num::roundHalfEven(x * scale / kTravel - static_cast<double>(reference)));
}

} // namespace

DragPanel::DragPanel(Session& s) : s_(s) {}

int DragPanel::dragReference(int bar) const
{
    return bar >= 0 && bar < 8 ? static_cast<int>(dragReference_[static_cast<std::size_t>(bar)])
                               : 0;
}

int DragPanel::row(int bar) const
{
    return dragunit::barRow(s_, bar);
}

bool DragPanel::validBar(int bar) const
{
    // A unit beyond the table's rows (the unit count just went down) has no
    // servos to move.
    return bar >= 0 && bar < 8 && row(bar) >= StepTable::FirstServoRow &&
           row(bar) <= s_.grid.lastServoRow();
}

void DragPanel::unitChanged(int unit)
{
    // The upper bound is at least 1 because std::clamp is undefined when it lies below the lower
    // one.
    s_.dragUnit = std::clamp(unit, 1, std::max(s_.grid.units(), 1));
    s_.state.setDragUnit(s_.dragUnit, s_.state.dragUnitCount());
    dragunit::relabel(s_);
}

void DragPanel::barGotFocus(int bar)
{
    if (!validBar(bar))
        return;
    const int r = row(bar);
    s_.grid.setCursorRow(r);
    s_.grid.setSelectionRows(r, r);
    for (int i = 0; i < 8; ++i)
        s_.state.setBarHighlight(i, i == bar ? BarHighlight::Active : BarHighlight::Plain);
    s_.status(usageText());
}

void DragPanel::barLostFocus(int bar)
{
    // Only the index is checked, so a bar whose row has gone from the table still loses its
    // highlight.
    if (bar >= 0 && bar < 8)
        s_.state.setBarHighlight(bar, BarHighlight::Plain);
}

void DragPanel::cutSelection()
{
    StepTable& g = s_.grid;
    const auto& sel = g.selection();
    const int last = g.stepCount();
    if (sel.startCol > last || sel.endCol > last)
        g.setSelectionCols(std::min(sel.startCol, last), std::min(sel.endCol, last));
}

// Returns the difference really applied, after limiting, or 0 when the move is refused; keyDown()
// needs it to keep the drag reference right.
long long DragPanel::apply(int bar, long long d, Source source)
{
    cutSelection();
    StepTable& g = s_.grid;
    const int r = row(bar);
    const auto& sel = g.selection();
    const int c1 = std::max(std::min(sel.startCol, sel.endCol), 1);
    const int c2 = std::min(std::max(sel.startCol, sel.endCol), g.stepCount());

    const long long cur = num::cellInt(g.cell(r, g.cursorCol()));
    // The lowest and highest selected values decide how far the group can move, since one
    // difference goes to all of them. With an upper limit of 255 and a highest value of 250, a
    // step of 10 to the right becomes 5.
    long long lo = cur;
    long long hi = cur;
    for (int c = c1; c <= c2; ++c) {
        const long long v = num::cellInt(g.cell(r, c));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const long long lower = s_.config.lowerLimit[static_cast<std::size_t>(r)];
    const long long upper = s_.config.upperLimit[static_cast<std::size_t>(r)];

    bool cut = false;
    switch (source) {
    case Source::LeftKey:
        if (d < lower - lo)
            d = lower - lo, cut = true;
        break;
    case Source::RightKey:
        if (d > upper - hi)
            d = upper - hi, cut = true;
        break;
    case Source::Mouse: {
        // In the direction of the move the whole selection must stay within the limit; against it
        // only the cursor's cell counts.
        const long long low = d < 0 ? lo : cur;
        const long long high = d >= 0 ? hi : cur;
        if (d < lower - low)
            d = lower - low, cut = true;
        else if (d > upper - high)
            d = upper - high, cut = true;
        break;
    }
    }
    s_.state.setBarHighlight(bar, cut ? BarHighlight::Cut : BarHighlight::Active);

    const bool onLine = s_.isOnLine();
    // A refused jump leaves table, robot and drag reference as they were, so the drag resumes once
    // the pointer is back near the current value.
    if (source == Source::Mouse && onLine && std::llabs(d) > MaxOnLineJump) {
        return 0;
    }
    if (onLine)
        s_.robot->sendServo(r - StepTable::FirstServoRow, static_cast<int>(cur + d));

    TableUpdate batch(g);
    for (int c = c1; c <= c2; ++c)
        g.setCell(r, c, QString::number(num::cellInt(g.cell(r, c)) + d));
    return d;
}

void DragPanel::mouseDown(int bar, int button, int /*modifiers*/, double x)
{
    if (!validBar(bar))
        return;
    StepTable& g = s_.grid;
    const int r = row(bar);
    g.setCursorRow(r);
    const long long cur = num::cellInt(g.cell(r, g.cursorCol()));
    auto& ref = dragReference_[static_cast<std::size_t>(bar)];
    if (button == LeftButton)
        ref = roundedTarget(x, 255, cur);
    else if (button == RightButton)
        ref = roundedTarget(x, 100, cur);
}

void DragPanel::mouseMove(int bar, int buttons, int /*modifiers*/, double x)
{
    if (!validBar(bar))
        return;
    StepTable& g = s_.grid;
    const int r = row(bar);
    if (g.cursorRow() != r)
        return;
    // The reference was taken for one button's scale: with both held the
    // scale is ambiguous, and nothing moves.
    const int held = buttons & (LeftButton | RightButton);
    int scale = 0;
    if (held == LeftButton)
        scale = 255;
    else if (held == RightButton)
        scale = 100;
    else
        return;
    const long long cur = num::cellInt(g.cell(r, g.cursorCol()));
    // The target comes from the pointer's position, not from the last move, so rounding does not
    // add up during a drag.
    const long long target = roundedTarget(x, scale, dragReference_[static_cast<std::size_t>(bar)]);
    apply(bar, target - cur, Source::Mouse);
}

void DragPanel::keyDown(int bar, int k, int modifiers)
{
    // Only the index is tested here, so that Enter, paging and moving between bars still work on a
    // bar without a servo row.
    if (bar < 0 || bar >= 8)
        return;
    cutSelection();
    const int units = std::max(s_.grid.units(), 1);
    const int m = modifiers & (key::Shift | key::Ctrl | key::Alt);
    // No modifier gives a step of 1; a mask value of 2 would give 5.
    const long long step = static_cast<long long>(m) * m + 1;
    switch (k) {
    case key::Enter:
        if (validBar(bar))
            s_.grid.setCursorRow(row(bar));
        s_.state.requestFocus(FocusTarget::StepTable);
        break;
    case key::Left:
    case key::Right:
        if (validBar(bar)) {
            const long long d = apply(bar, k == key::Left ? -step : step,
                                      k == key::Left ? Source::LeftKey : Source::RightKey);
            // The reference is position minus value, so it falls by what the value gained;
            // otherwise the next mouse move would undo the key step.
            dragReference_[static_cast<std::size_t>(bar)] -= d;
        }
        break;
    case key::Up:
        if (bar > 0) {
            s_.state.requestFocus(FocusTarget::DragBar, bar - 1);
        } else if (s_.dragUnit > 1) {
            dragunit::show(s_, s_.dragUnit - 1);
            s_.state.requestFocus(FocusTarget::DragBar, 7);
        }
        break;
    case key::Down:
        if (bar < 7) {
            s_.state.requestFocus(FocusTarget::DragBar, bar + 1);
        } else if (s_.dragUnit < units) {
            dragunit::show(s_, s_.dragUnit + 1);
            s_.state.requestFocus(FocusTarget::DragBar, 0);
        }
        break;
    case key::PageUp:
        if (s_.dragUnit > 1) {
            dragunit::show(s_, s_.dragUnit - 1);
            // The focus stays on this bar while its row changes, so the focus handling is run
            // directly to move the cursor and the selected rows.
            barGotFocus(bar);
        }
        break;
    case key::PageDown:
        if (s_.dragUnit < units) {
            dragunit::show(s_, s_.dragUnit + 1);
            barGotFocus(bar);
        }
        break;
    default:
        if (k >= key::Digit0 + 1 && k <= key::Digit0 + 8)
            s_.state.requestFocus(FocusTarget::DragBar, k - (key::Digit0 + 1));
        break;
    }
}

} // namespace kavrel
