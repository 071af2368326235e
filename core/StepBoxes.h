#pragma once

#include <QString>

namespace kavrel {

class Session;

// The dT box and the label box above the step table, and the change handling
// that writes what they show back into the current column.
namespace stepboxes {

// Shows the dT and the label of the grid's cursor column. A box whose text
// changes runs its change handling, as a typed change would.
void showCurrentStep(Session& s);

// Change of the dT box: "0" + text read as a number, |floor| written into the
// dT cell of the cursor column (row 2 becomes the cursor row). Text that is
// not a number writes "0" into cell and box and reports it.
void dtChanged(Session& s, const QString& text);

// Change of the label box: the label filter, then the header of the cursor
// column becomes number, CR, label (a bare CR for an empty label).
void labelChanged(Session& s, const QString& text);

// Shows `text` in the dT box, running dtChanged if it differs from what the
// box showed.
void showDt(Session& s, const QString& text);
// Likewise for the label box.
void showLabel(Session& s, const QString& text);

} // namespace stepboxes
} // namespace kavrel
