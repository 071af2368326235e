#pragma once

#include "core/RobotConfig.h"
#include "config/ValueGrid.h"

#include <QStringList>
#include <array>
#include <cstdint>

namespace kavrel {

class Session;

// What the home and the limits dialogs share: a grid of two values per servo
// in use, each a byte, loaded from two tables of the configuration and stored
// back into them on OK. The grid is a working copy until then.
class ServoPairDialogModel
{
public:
    ValueGrid& grid() { return grid_; }

protected:
    using ServoValues = std::array<std::int16_t, RobotConfig::Rows>;

    // headings: the texts of the two value columns; first and second: the
    // configuration tables shown in them. The cursor starts on the first value.
    ServoPairDialogModel(Session& s, const QStringList& headings, ServoValues RobotConfig::*first,
                         ServoValues RobotConfig::*second, ValueGrid::Rules rules = {});

    // Values above 255 become 255, each with its message; true when none was.
    bool clampToByte();
    // Both value columns into the configuration.
    void store();

    Session& s_;
    ValueGrid grid_;

private:
    ServoValues RobotConfig::*first_;
    ServoValues RobotConfig::*second_;
};

} // namespace kavrel
