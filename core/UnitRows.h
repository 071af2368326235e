#pragma once

namespace kavrel {

class Session;

// Fitting the step table and the drag panel to the number of SSC units.
namespace units {

// The drag panel's eight labels show the captions of the servos of the unit
// selected with the unit slider (Session::dragUnit), as the slider's own
// change handling does.
void refreshDragLabels(Session& s);

// The caption column of the step table shows the configured captions of the
// servo rows in use.
void refreshCaptionColumn(Session& s);

// applyUnitCount: the unit slider, the servo rows (8 per unit: dropped rows go
// with their contents, added rows hold 127 in every step), the caption column
// and the drag labels follow config.sscCount. Times, labels and In codes stay.
void applyUnitCount(Session& s);

} // namespace units
} // namespace kavrel
