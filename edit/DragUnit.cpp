/*
 * Keeps the shown unit in the session, from which rows and captions are derived.
 */
#include "edit/DragUnit.h"

#include "core/Session.h"
#include "core/UnitRows.h"

#include <algorithm>

namespace kavrel::dragunit {

int barRow(const Session& s, int bar)
{
    return (s.dragUnit - 1) * 8 + bar + StepTable::FirstServoRow;
}

void relabel(Session& s)
{
    units::refreshDragLabels(s);
}

void show(Session& s, int unit)
{
    // The inner max keeps the clamp's bounds in order when there are no units.
    s.dragUnit = std::clamp(unit, 1, std::max(s.grid.units(), 1));
    s.state.setDragUnit(s.dragUnit, s.grid.units());
    relabel(s);
}

} // namespace kavrel::dragunit
