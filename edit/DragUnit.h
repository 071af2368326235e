#pragma once

namespace kavrel {

class Session;

// The unit shown by the drag panel: the unit slider sldSSC and the captions
// of the eight labels dragLabel(0..7) beside the bars.
namespace dragunit {

// Maximum of the unit slider: the number of units, or 2 with a single unit
// (the slider is then disabled and stays at 1).
int sliderMaximum(const Session& s);

// Label i shows the caption of servo (unit - 1) x 8 + i, for the unit in
// Session::dragUnit.
void relabel(Session& s);

// Moves the slider to `unit` (clamped to 1 .. the number of units), records
// it in Session::dragUnit and relabels. Setting the slider here does not
// raise its change handling in the view.
void show(Session& s, int unit);

// Table row of bar `bar` (0..7) for the unit in Session::dragUnit.
int barRow(const Session& s, int bar);

} // namespace dragunit
} // namespace kavrel
