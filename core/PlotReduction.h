#pragma once

#include <cstdint>
#include <vector>

namespace kavrel {

struct ServoTrack;

// The least and greatest position a servo holds within one pixel column.
struct ColumnRange
{
    std::uint8_t low = 0;
    std::uint8_t high = 0;
};

// Reduces a servo's track to one range per pixel column over the time window
// [from, to) seconds split into `columns` equal columns: column c covers
// [from + c w, from + (c + 1) w), w = (to - from) / columns, and holds the
// position held at its start and every position that arrives inside it. A
// command arriving exactly on a column's edge belongs to the column it opens.
// Costs one search plus the commands inside the window. `out` is resized.
void reduceTrack(const ServoTrack& track, double tickSeconds, double from, double to, int columns,
                 std::vector<ColumnRange>& out);

} // namespace kavrel
