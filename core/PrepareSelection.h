#pragma once

namespace kavrel {

class Session;

// Checks and adjusts the selection before Play Selection and Autotime
// Selection. Normalises the In row first (normaliseInCodes). Refuses, with its
// reason in the status line, a selection that starts on the last step or
// beyond ("Wrong selection! You're in the end of sequence."), one dragged to
// the left of the cursor while On Line ("Wrong selection! Please drag to the
// right.", the selection then starts at the cursor column) and a single
// column that is the middle of a three-point move ("Wrong selection! Col must
// be in beginning of movement."). Otherwise the selection spans rows 1 to
// 3 + 8N, starts after a three-point middle, covers the step into the next
// column when a single column was selected, ends after a three-point move it
// would cut, and the cursor stands on row 1 of its start column.
bool prepareSelection(Session& s);

} // namespace kavrel
