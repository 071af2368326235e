#pragma once

#include "core/Numbers.h"
#include "core/StepTable.h"

#include <array>

namespace kavrel {

// A pose of the robot: one position for each of the 256 servos, servo 0
// first (servo i stands in row 4 + i of the step table).
using Pose = std::array<int, 256>;

// The pose a step column holds: every servo row's cell read as an integer
// (an empty cell or one that is not a number reads 0); servos without a row
// in the table stand at 0.
inline Pose poseOfColumn(const StepTable& g, int col)
{
    Pose p{};
    for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
        p[static_cast<std::size_t>(r - StepTable::FirstServoRow)] = num::cellInt(g.cell(r, col));
    return p;
}

} // namespace kavrel
