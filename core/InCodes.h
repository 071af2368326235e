#pragma once

namespace kavrel {

class Session;

// Normalises the In row of every step. Easy operation: every step gets "2".
// Advanced operation: "1", "2" and "3" stay, the step after a "3" becomes "0"
// whatever it held, anything else becomes "2", and a "3" in the last step
// becomes "2"; so every "3" is followed by exactly one "0" and a "0" stands
// nowhere else. The cursor is left where it was.
void normaliseInCodes(Session& s);

} // namespace kavrel
