#pragma once

#include <QString>

namespace kavrel {

class BlockCells;
class Session;

// Step durations from the servos' velocities at the chosen speed level. A step
// lasts just long enough for the servo with the farthest way relative to its
// speed: at constant speed for code 1, with the peak of the smooth profile
// held to the velocity for code 2, and for code 3 with the middle pose placed
// in time so that the whole move is shortest. Step 1 gets the time the start
// pose takes on the line (kept at "0" in Advanced operation). Each result is
// written into the dT row and shown in the dT box, as a typed value would be.
//
// A cell the timing reads that is not a number stops the timing: false, with
// the reason in *error when given; what was timed before stays.

// Autotime (): times the step (or the two steps of a three-point move) after
// the cursor column and moves the cursor column past it.
bool autotime(Session& s, QString* error = nullptr);

// Autotime all Seq.: every step, then tT; the cursor goes back where it was
// and the selection becomes that cell. Status "Time for moving all steps set.  ".
// `cells`, when given, receives the facts of every step column 1..n as the
// timing read them, for the stream of every step (openStream) that follows.
bool autotimeAll(Session& s, BlockCells* cells = nullptr);

// Autotime Selection: the steps of the selection as prepareSelection adjusts
// it (its refusals are reported and nothing else changes), then tT; the cursor
// goes to the current column. Status "Time for moving from b to c set.".
// `cells`, when given, receives those of the selection's columns b..c (and
// stays unusable after a refusal).
bool autotimeSelection(Session& s, BlockCells* cells = nullptr);

} // namespace kavrel
