#include "core/LineBudget.h"

#include "core/MotionTimeline.h"
#include "core/Numbers.h"
#include "core/StepTable.h"
#include "core/StreamGenerator.h"
#include "core/WorkTable.h"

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

namespace {

// Each step's figures from its Ticks, its dT and its longest interval in
// Ticks (the servo of that interval already set).
void finishSteps(LineBudget& b, const std::vector<TimelineStep>& steps,
                 const std::vector<std::int64_t>& longest, double tick)
{
    for (std::size_t j = 0; j < steps.size(); ++j) {
        StepBudget& sb = b.steps[j];
        sb.lineSeconds = static_cast<double>(steps[j].ticks) * tick;
        sb.nominalSeconds = steps[j].nominalSeconds;
        sb.longestIntervalSeconds = static_cast<double>(longest[j]) * tick;
        sb.overrun = sb.lineSeconds > sb.nominalSeconds + tick / 2 + 1e-9;
        sb.starved = sb.longestIntervalSeconds > MaxUpdateIntervalSeconds + 1e-9;
    }
}

} // namespace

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
    finishSteps(b, steps, longest, tick);
    return b;
}

std::optional<BlockBudget> blockLineBudget(const StepTable& g, int first, int last, int units,
                                           int baud, QString* error)
{
    const int n = last - first + 1;
    const int rows = 3 + 8 * units;
    // The timeline reads every cell whole; the pieces read a cell holding a
    // TAB or a CR as the block's text splits it. Those tables, and those the
    // stream cannot be made for, go the timeline's way.
    if (first < 1 || n < 1 || last > g.stepCount() || units < 1 || units > 32 || baud <= 0 ||
        g.rowsHoldSeparators(1, rows)) {
        const auto m = MotionTimeline::fromTable(g, first, last, units, baud, error);
        if (!m)
            return std::nullopt;
        return BlockBudget{m->steps(), computeLineBudget(*m)};
    }
    StreamPieces pieces;
    WorkTable start;
    if (!pieces.open(g, first, n, rows, units, baud, error) ||
        !readColumns(g, first, 1, units, start, error))
        return std::nullopt;

    // The steps as the timeline has them, in table columns.
    BlockBudget out;
    const std::vector<StreamStep>& marks = pieces.steps();
    const std::vector<float>& dts = pieces.durations();
    out.steps.reserve(marks.size());
    const bool poseFirst = !marks.empty() && marks.front().firstColumn == 1;
    for (const StreamStep& mark : marks) {
        TimelineStep step;
        double dt = 0;
        for (int c = mark.firstColumn; c <= mark.lastColumn; ++c)
            dt += static_cast<double>(dts[static_cast<std::size_t>(c - 1)]);
        step.nominalSeconds = dt / 100.0;
        step.startPose = poseFirst && out.steps.empty();
        step.firstColumn = mark.firstColumn + first - 1;
        step.lastColumn = mark.lastColumn + first - 1;
        step.label = g.label(step.firstColumn);
        step.firstTick = mark.firstCommand;
        step.ticks = mark.commands;
        out.steps.push_back(std::move(step));
    }
    double total = 0;
    for (const float dt : dts)
        total += static_cast<double>(dt);

    LineBudget& b = out.budget;
    const double tick = 30.0 / baud;
    b.steps.resize(marks.size());
    b.lineSeconds = static_cast<double>(pieces.length() / 3) * tick;
    b.nominalSeconds = total / 100.0;

    // One walk over the commands in stream order. For each servo: the
    // position it was last sent, and the Tick it was sent at or, for its
    // first command in a step, the step's first Tick. Over a step the
    // longest interval wins, the lowest servo among equals, as the walk
    // servo by servo finds them.
    const int servos = 8 * units;
    std::vector<int> position(static_cast<std::size_t>(servos));
    for (int s = 0; s < servos; ++s)
        position[static_cast<std::size_t>(s)] = num::roundHalfEvenInt(start.at(1, s + 4));
    std::vector<std::int64_t> since(static_cast<std::size_t>(servos), 0);
    std::vector<std::size_t> sinceStep(static_cast<std::size_t>(servos), marks.size());
    std::vector<std::int64_t> longest(marks.size(), 0);
    std::size_t j = 0;
    std::int64_t k = 0; // commands walked
    constexpr qsizetype Chunk = 3 * 16384;
    while (!pieces.atEnd()) {
        const QByteArray piece = pieces.next(Chunk);
        if (piece.isEmpty())
            break;
        const auto* p = reinterpret_cast<const unsigned char*>(piece.constData());
        for (qsizetype i = 0; i + 2 < piece.size(); i += 3, ++k) {
            while (j < marks.size() && k >= marks[j].firstCommand + marks[j].commands)
                ++j;
            const unsigned s = p[i + 1];
            if (j == marks.size() || s >= static_cast<unsigned>(servos))
                continue;
            const std::int64_t tickNow = k + 1;
            if (sinceStep[s] != j) {
                sinceStep[s] = j;
                since[s] = marks[j].firstCommand;
            }
            const int to = p[i + 2];
            if (std::abs(to - position[s]) > 1) {
                const std::int64_t interval = tickNow - since[s];
                StepBudget& sb = b.steps[j];
                if (interval > longest[j] ||
                    (interval == longest[j] && static_cast<int>(s) < sb.intervalServo)) {
                    longest[j] = interval;
                    sb.intervalServo = static_cast<int>(s);
                }
            }
            since[s] = tickNow;
            position[s] = to;
        }
    }
    finishSteps(b, out.steps, longest, tick);
    return out;
}

} // namespace kavrel
