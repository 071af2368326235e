#include "edit/DragUnit.h"

#include "core/Session.h"
#include "core/UnitRows.h"

#include <algorithm>

namespace kavrel::dragunit {

int sliderMaximum(const Session& s)
{
    const int units = s.grid.units();
    return units < 2 ? 2 : units;
}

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
    s.dragUnit = std::clamp(unit, 1, std::max(s.grid.units(), 1));
    s.ui.controls.setSlider(Control::UnitSlider, s.dragUnit, sliderMaximum(s));
    relabel(s);
}

} // namespace kavrel::dragunit
