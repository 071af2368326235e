#pragma once

namespace kavrel {

class Session;

// Turns the trailing blank column into a new last step: a copy of rows 1..N
// of the last step with In "2" and dT "0", header its number alone. The new
// step becomes the CurrentColumn without moving the robot and the cursor stays
// on its row in the new column. Takes no undo snapshot.
void expandGrid(Session& s);

} // namespace kavrel
