#include "core/LineBudget.h"

#include "core/MotionTimeline.h"

#include <cstdlib>

namespace kavrel {

std::vector<int> LineBudget::flagged() const
{
    std::vector<int> out;
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].flagged())
            out.push_back(static_cast<int>(i));
    return out;
}

LineBudget computeLineBudget(const MotionTimeline& timeline)
{
    LineBudget b;
    const double tick = timeline.tickSeconds();
    const auto& steps = timeline.steps();
    b.steps.resize(steps.size());
    b.lineSeconds = timeline.totalSeconds();
    b.nominalSeconds = timeline.nominalSeconds();

    // The longest interval of each step, in Ticks, servo by servo: the steps
    // tile the stream, so one walk over a servo's commands visits them all.
    std::vector<std::int64_t> longest(steps.size(), 0);
    for (int s = 0; s < timeline.servoCount(); ++s) {
        const ServoTrack& t = timeline.track(s);
        const std::size_t n = t.ticks.size();
        std::size_t i = 0;
        int position = t.initial;
        for (std::size_t j = 0; j < steps.size() && i < n; ++j) {
            const std::int64_t first = steps[j].firstTick;
            const std::int64_t end = first + steps[j].ticks;
            while (i < n && t.ticks[i] <= first)
                position = t.positions[i++];
            std::int64_t since = first;
            while (i < n && t.ticks[i] <= end) {
                const int p = t.positions[i];
                if (std::abs(p - position) > 1 && t.ticks[i] - since > longest[j]) {
                    longest[j] = t.ticks[i] - since;
                    b.steps[j].intervalServo = s;
                }
                since = t.ticks[i];
                position = p;
                ++i;
            }
        }
    }
    for (std::size_t j = 0; j < steps.size(); ++j) {
        StepBudget& sb = b.steps[j];
        sb.lineSeconds = static_cast<double>(steps[j].ticks) * tick;
        sb.nominalSeconds = steps[j].nominalSeconds;
        sb.longestIntervalSeconds = static_cast<double>(longest[j]) * tick;
        sb.overrun = sb.lineSeconds > sb.nominalSeconds + tick / 2 + 1e-9;
        sb.starved = sb.longestIntervalSeconds > MaxUpdateIntervalSeconds + 1e-9;
    }
    return b;
}

} // namespace kavrel
