#include "edit/DragUnit.h"

#include "core/Session.h"

#include <algorithm>

namespace kavrel::dragunit {

int sliderMaximum(const Session& s)
{
    const int units = s.grid.units();
    return units < 2 ? 2 : units;
}

int barRow(const Session& s, int bar)
{
    return (s.dragUnit - 1) * 8 + bar + SequenceGrid::FirstServoRow;
}

void relabel(Session& s)
{
    for (int i = 0; i < 8; ++i) {
        const int row = barRow(s, i);
        const QString caption = row >= RobotConfig::FirstRow && row <= RobotConfig::LastRow
                                    ? s.config.captions[static_cast<std::size_t>(row)]
                                    : QString();
        s.ui.controls.setCaption(lblMove(i), caption);
    }
}

void show(Session& s, int unit)
{
    s.dragUnit = std::clamp(unit, 1, std::max(s.grid.units(), 1));
    s.ui.controls.setSlider(Control::sldSSC, s.dragUnit, sliderMaximum(s));
    relabel(s);
}

} // namespace kavrel::dragunit
