#pragma once

#include <QString>

namespace kavrel {

class Session;

// Turns the trailing blank column into a new last step: a copy of rows 1..N
// of the last step with In "2" and dT "0", header its number alone. The new
// step becomes the current column without moving the robot and the cursor stays
// on its row in the new column. Takes no undo snapshot.
//
// A full table cannot grow: the status line says so, nothing is written, and
// a cursor on the trailing column goes back to the last step (its row kept,
// the selection's columns kept inside the steps), so that the blank column
// never becomes the cursor's step. Returns whether a step was added.
bool growTable(Session& s);

// The status text of that refusal.
QString gridFullText();

} // namespace kavrel
