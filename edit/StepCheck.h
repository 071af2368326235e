#pragma once

namespace kavrel {

class Session;

// Checks and completes the step columns strt..nd before they are played or
// after they were pasted:
// - an empty In cell becomes "2", an empty servo cell "0" (both noted as a
//   fill); In and dT are rewritten as their values ("0" + text) in single
//   precision; tT is not looked at;
// - a servo value (read without the "0" in front, so that a negative value
//   counts) below the row's lower limit becomes that limit, one above the upper
//   limit that limit; values within the limits keep their text.
// When something was filled the "Warning!" box says so; the result is still
// true. A cell that is not a number stops the check there: the columns before
// it keep their changes, that cell becomes the current cell and the whole
// selection, the "Wrong Entry" box asks for a correction and the result is
// false. On success the cursor ends where it was.
bool checkSteps(Session& s, int strt, int nd);

} // namespace kavrel
