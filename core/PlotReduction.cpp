#include "core/PlotReduction.h"

#include "core/MotionTimeline.h"

#include <algorithm>
#include <cmath>

namespace kavrel {

void reduceTrack(const ServoTrack& track, double tickSeconds, double from, double to, int columns,
                 std::vector<ColumnRange>& out)
{
    out.assign(static_cast<std::size_t>(std::max(columns, 0)), ColumnRange{});
    if (columns <= 0 || !(to > from) || !(tickSeconds > 0))
        return;
    // Work in Ticks: a command of Tick k is held from k x tickSeconds on.
    const double start = from / tickSeconds;
    const double width = (to - from) / tickSeconds / columns;
    const std::size_t n = track.ticks.size();
    std::size_t i = track.firstAfter(static_cast<std::int64_t>(std::floor(start)));
    int current = i == 0 ? track.initial : track.positions[i - 1];
    for (int c = 0; c < columns; ++c) {
        const double open = start + width * c;
        const double edge = start + width * (c + 1);
        // What arrives on the column's opening edge is held from there on.
        while (i < n && static_cast<double>(track.ticks[i]) <= open)
            current = track.positions[i++];
        int low = current, high = current;
        while (i < n && static_cast<double>(track.ticks[i]) < edge) {
            current = track.positions[i++];
            low = std::min(low, current);
            high = std::max(high, current);
        }
        out[static_cast<std::size_t>(c)] =
            ColumnRange{static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high)};
    }
}

} // namespace kavrel
