#include "core/LineBudget.h"

#include "core/MotionTimeline.h"
#include "core/Numbers.h"
#include "core/StepTable.h"
#include "core/StreamGenerator.h"
#include "core/WorkTable.h"

#include <QThread>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>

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

// The walk of one part of the stream: steps [firstStep, endStep). For each
// servo: the position it was last sent in the part (-1: none yet), and the
// Tick it was sent at or, for its first command in a step, the step's first
// Tick. The position a servo's first command in the part moves from is
// known only once the parts before are walked, so whether that command
// ends an interval is left to the merge, with the interval it would end.
struct PartWalk
{
    struct Pending
    {
        std::size_t step = 0;
        std::int64_t interval = 0;
        int to = -1; // -1: the servo is not sent in the part
    };
    std::vector<int> last;
    std::vector<Pending> first;
    bool complete = true;
};

// Over a step the longest interval wins, the lowest servo among equals.
inline void offer(std::int64_t interval, int servo, std::int64_t& longest, StepBudget& sb)
{
    if (interval > longest || (interval == longest && servo < sb.intervalServo)) {
        longest = interval;
        sb.intervalServo = servo;
    }
}

// Walks the commands of steps [firstStep, endStep), each as it is built,
// into the steps' longest intervals (theirs alone: parts do not share steps).
void walkPart(const StreamPieces& pieces, std::size_t firstStep, std::size_t endStep, int servos,
              PartWalk& part, std::vector<std::int64_t>& longest, std::vector<StepBudget>& steps)
{
    const auto count = static_cast<std::size_t>(servos);
    part.last.assign(count, -1);
    part.first.assign(count, PartWalk::Pending{});
    std::vector<std::int64_t> since(count, 0);
    std::vector<std::size_t> sinceStep(count, SIZE_MAX);
    const std::vector<StreamStep>& marks = pieces.steps();
    part.complete = pieces.buildSteps(
        firstStep, endStep, [&](std::size_t j, const char* bytes, qsizetype size) {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes);
            const std::int64_t firstTick = marks[j].firstCommand;
            std::int64_t tickNow = firstTick; // the Tick the command ends at
            for (qsizetype i = 0; i + 2 < size; i += 3) {
                ++tickNow;
                const unsigned s = p[i + 1];
                if (s >= count)
                    continue;
                if (sinceStep[s] != j) {
                    sinceStep[s] = j;
                    since[s] = firstTick;
                }
                const int to = p[i + 2];
                const int from = part.last[s];
                if (from < 0)
                    part.first[s] = PartWalk::Pending{j, tickNow - since[s], to};
                else if (std::abs(to - from) > 1)
                    offer(tickNow - since[s], static_cast<int>(s), longest[j], steps[j]);
                since[s] = tickNow;
                part.last[s] = to;
            }
        });
}

// Where the parts of a walk over `threads` threads start: a few parts a
// thread, of about as many commands each, so that a slow part holds up
// little; one part for a short stream.
std::vector<std::size_t> walkParts(const std::vector<StreamStep>& marks, int threads)
{
    constexpr std::int64_t ShortStream = 65536; // commands
    std::vector<std::size_t> starts;
    if (marks.empty())
        return starts;
    const std::int64_t commands = marks.back().firstCommand + marks.back().commands;
    const int parts = commands < ShortStream ? 1 : std::max(1, threads) * 4;
    const std::int64_t each = std::max<std::int64_t>(commands / parts, 1);
    std::int64_t next = each;
    for (std::size_t j = 1; j < marks.size(); ++j)
        if (marks[j].firstCommand >= next) {
            starts.push_back(j);
            next = marks[j].firstCommand + each;
        }
    return starts;
}

// Walks the parts beginning at steps `starts` (ascending, after step 0) on
// up to QThread::idealThreadCount() threads, then merges them in stream
// order: each part's first command of a servo moves it from where the parts
// before left it (`position`, the start pose's column before the first).
void walkInParts(const StreamPieces& pieces, const std::vector<std::size_t>& starts, int servos,
                 std::vector<int>& position, std::vector<std::int64_t>& longest,
                 std::vector<StepBudget>& steps)
{
    const std::size_t stepCount = pieces.steps().size();
    std::vector<std::size_t> bounds{0};
    for (const std::size_t s : starts)
        if (s > bounds.back() && s < stepCount)
            bounds.push_back(s);
    bounds.push_back(stepCount);
    const std::size_t partCount = bounds.size() - 1;
    std::vector<PartWalk> parts(partCount);
    std::atomic<std::size_t> nextPart{0};
    const auto work = [&] {
        for (std::size_t k; (k = nextPart.fetch_add(1)) < partCount;)
            walkPart(pieces, bounds[k], bounds[k + 1], servos, parts[k], longest, steps);
    };
    const auto threads = std::min<std::size_t>(
        partCount, static_cast<std::size_t>(std::max(1, QThread::idealThreadCount())));
    {
        std::vector<std::jthread> helpers;
        for (std::size_t t = 1; t < threads; ++t)
            helpers.emplace_back(work);
        work();
    }
    for (std::size_t k = 0; k < partCount; ++k) {
        const PartWalk& part = parts[k];
        for (int s = 0; s < servos; ++s) {
            const auto ss = static_cast<std::size_t>(s);
            const PartWalk::Pending& f = part.first[ss];
            if (f.to >= 0 && std::abs(f.to - position[ss]) > 1)
                offer(f.interval, s, longest[f.step], steps[f.step]);
            if (part.last[ss] >= 0)
                position[ss] = part.last[ss];
        }
        // A part that could not be built ends the walk there, as the
        // pieces end where a step cannot be built.
        if (!part.complete) {
            for (std::size_t j = bounds[k + 1]; j < stepCount; ++j) {
                longest[j] = 0;
                steps[j].intervalServo = -1;
            }
            break;
        }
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

namespace {

// The budget over `opened`, or over pieces opened here when it is null.
std::optional<BlockBudget> walkedBudget(const StepTable& g, int first, int last, int units,
                                        int baud, const StreamPieces* opened, QString* error,
                                        const std::vector<std::size_t>* partStarts)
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
    StreamPieces own;
    if (!opened && !own.open(g, first, n, rows, units, baud, error))
        return std::nullopt;
    const StreamPieces& pieces = opened ? *opened : own;
    WorkTable start;
    if (!readColumns(g, first, 1, units, start, error))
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

    const int servos = 8 * units;
    std::vector<int> position(static_cast<std::size_t>(servos));
    for (int s = 0; s < servos; ++s)
        position[static_cast<std::size_t>(s)] = num::roundHalfEvenInt(start.at(1, s + 4));
    std::vector<std::int64_t> longest(marks.size(), 0);
    const std::vector<std::size_t> starts =
        partStarts ? *partStarts : walkParts(marks, QThread::idealThreadCount());
    walkInParts(pieces, starts, servos, position, longest, b.steps);
    finishSteps(b, out.steps, longest, tick);
    return out;
}

} // namespace

std::optional<BlockBudget> blockLineBudget(const StepTable& g, int first, int last, int units,
                                           int baud, QString* error)
{
    return walkedBudget(g, first, last, units, baud, nullptr, error, nullptr);
}

std::optional<BlockBudget> blockLineBudget(const StepTable& g, int first, int last, int units,
                                           int baud, const StreamPieces& pieces, QString* error)
{
    return walkedBudget(g, first, last, units, baud, &pieces, error, nullptr);
}

std::optional<BlockBudget> blockLineBudget(const StepTable& g, int first, int last, int units,
                                           int baud, QString* error,
                                           const std::vector<std::size_t>* partStarts)
{
    return walkedBudget(g, first, last, units, baud, nullptr, error, partStarts);
}

} // namespace kavrel
