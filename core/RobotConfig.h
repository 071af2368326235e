#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace kavrel {

enum class OperationMode { Easy, Advanced };

// What the sequences drive: per servo (indexed by its table row 4..259, the
// same row numbers as the step table), per unit (0..31) and global settings.
// All 256 servo entries exist whatever the number of units in use.
struct RobotConfig
{
    static constexpr int FirstRow = 4;
    static constexpr int LastRow = 259;
    static constexpr int Rows = 260;
    static constexpr int Units = 32;
    static constexpr int Levels = 5;
    static constexpr const char* DefaultFileName = "Default.CFG";

    std::array<QString, Rows> captions;
    std::array<std::int16_t, Rows> intermediateHome{};
    std::array<std::int16_t, Rows> finalHome{};
    std::array<std::int16_t, Rows> lowerLimit{};
    std::array<std::int16_t, Rows> upperLimit{};
    // velocity[level][row] for levels 1..5 (index 0 unused), in 1/100 s per
    // 60 degrees, doubled for servos of a unit switched to 180 degrees.
    std::array<std::array<std::int16_t, Rows>, Levels + 1> velocity{};
    std::array<std::int16_t, Units> sscSwitch{};

    std::int16_t sscCount = 1;
    int baudRate = 9600;
    std::int16_t commPort = 2;
    OperationMode operationMode = OperationMode::Easy;
    QString configPath = QString::fromLatin1(DefaultFileName);

    // The built-in defaults: captions "1".."256", final home 127, limits 0 and
    // 255, velocities 100, 80, 60, 40, 20 for levels 1..5, no intermediate home.
    RobotConfig();

    // Raised to the lower limit if below, else lowered to the upper limit.
    int limited(int row, int value) const
    {
        if (value < lowerLimit[static_cast<std::size_t>(row)])
            return lowerLimit[static_cast<std::size_t>(row)];
        if (value > upperLimit[static_cast<std::size_t>(row)])
            return upperLimit[static_cast<std::size_t>(row)];
        return value;
    }
    int velocityAt(int row, int level) const
    {
        return velocity[static_cast<std::size_t>(level)][static_cast<std::size_t>(row)];
    }
    // The title of a configuration dialog: `withPath` followed by configPath,
    // or `bare` while no configuration file is in use.
    QString dialogTitle(const QString& withPath, const QString& bare) const
    {
        return configPath.isEmpty() ? bare : withPath + configPath;
    }
    // Rows in use for the configured number of units: 3 + 8 x sscCount.
    int lastServoRow() const { return 3 + 8 * sscCount; }
};

} // namespace kavrel
