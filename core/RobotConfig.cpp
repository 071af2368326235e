/*
 * Fills table rows 4 to 259 only; lower limits, intermediate homes and velocity level 0 keep the
 * zeros of their initialisers.
 */
#include "core/RobotConfig.h"

namespace kavrel {

RobotConfig::RobotConfig()
{
    for (int r = FirstRow; r <= LastRow; ++r) {
        const auto i = static_cast<std::size_t>(r);
        captions[i] = QString::number(r - 3);
        finalHome[i] = 127;
        upperLimit[i] = 255;
        for (int level = 1; level <= Levels; ++level)
            velocity[static_cast<std::size_t>(level)][i] = static_cast<std::int16_t>(120 - 20 * level);
    }
}

} // namespace kavrel
