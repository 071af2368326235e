#pragma once

namespace kavrel {

class Session;

// The unit shown by the drag panel (SessionState::dragUnit) and the captions
// beside its eight bars (SessionState::dragCaption).
namespace dragunit {

// Caption i is that of servo (unit - 1) x 8 + i, for the unit in
// Session::dragUnit.
void relabel(Session& s);

// Shows `unit` (clamped to 1 .. the number of units): records it in
// Session::dragUnit, publishes it with the number of units and relabels.
void show(Session& s, int unit);

// Table row of bar `bar` (0..7) for the unit in Session::dragUnit.
int barRow(const Session& s, int bar);

} // namespace dragunit
} // namespace kavrel
