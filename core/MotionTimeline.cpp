/*
 * Decodes a motion stream into the positions each servo receives over time, and tells where servos
 * and steps stand at a given moment. fromTable reads a range of columns and hands it to build,
 * which generates the stream, has fromStream split it into tracks and steps, then adds durations,
 * table column numbers and labels. Lookups by time convert seconds to whole Ticks and binary
 * search the tracks or steps, so both must stay in ascending order.
 */
#include "core/MotionTimeline.h"

#include "core/MotionPosition.h"
#include "core/Numbers.h"
#include "core/StepTable.h"
#include "core/WorkTable.h"

#include <algorithm>
#include <cmath>

namespace kavrel {

int ServoTrack::positionAt(std::int64_t tick) const
{
    // With commands arriving at Ticks 3 and 7, Tick 2 gives index 0 and so the initial position,
    // while Tick 7 gives 2 and so the second command's position.
    const std::size_t i = firstAfter(tick);
    return i == 0 ? initial : positions[i - 1];
}

std::size_t ServoTrack::firstAfter(std::int64_t tick) const
{
    // Both range checks come before the narrowing cast, which would wrap a negative or very large
    // Tick to an unrelated one.
    if (tick < 0)
        return 0;
    if (tick >= std::int64_t(UINT32_MAX))
        return ticks.size();
    const auto t = static_cast<std::uint32_t>(tick);
    return static_cast<std::size_t>(std::upper_bound(ticks.begin(), ticks.end(), t) -
                                    ticks.begin());
}

MotionTimeline MotionTimeline::fromStream(const QByteArray& stream,
                                          const std::vector<StreamStep>& marks,
                                          const std::vector<int>& start, int baud)
{
    MotionTimeline m;
    m.baud_ = baud > 0 ? baud : 9600;
    const qsizetype commands = stream.size() / 3;
    m.totalTicks_ = commands;
    m.tracks_.resize(start.size());
    for (std::size_t s = 0; s < start.size(); ++s)
        m.tracks_[s].initial = start[s];

    // Two passes: count each servo's commands, then fill without regrowing.
    const auto* p = reinterpret_cast<const unsigned char*>(stream.constData());
    const std::size_t servos = m.tracks_.size();
    std::vector<std::size_t> counts(servos, 0);
    for (qsizetype k = 0; k < commands; ++k) {
        const unsigned servo = p[3 * k + 1];
        if (servo < servos)
            ++counts[servo];
    }
    for (std::size_t s = 0; s < servos; ++s) {
        m.tracks_[s].ticks.resize(counts[s]);
        m.tracks_[s].positions.resize(counts[s]);
        // Reset to serve as each servo's write index in the second pass.
        counts[s] = 0;
    }
    for (qsizetype k = 0; k < commands; ++k) {
        // The second byte of a command is its servo and the third its position. A servo outside
        // the start pose has no track, but its command still takes up a Tick because k counts them
        // all.
        const unsigned servo = p[3 * k + 1];
        if (servo >= servos)
            continue;
        ServoTrack& t = m.tracks_[servo];
        const std::size_t i = counts[servo]++;
        t.ticks[i] = static_cast<std::uint32_t>(k + 1);
        t.positions[i] = p[3 * k + 2];
    }

    m.steps_.reserve(marks.size());
    for (const StreamStep& mark : marks) {
        TimelineStep step;
        step.firstColumn = mark.firstColumn;
        step.lastColumn = mark.lastColumn;
        step.firstTick = mark.firstCommand;
        step.ticks = mark.commands;
        m.steps_.push_back(step);
    }
    return m;
}

std::optional<MotionTimeline> MotionTimeline::build(const WorkTable& table, int n, int units,
                                                    int baud, int firstColumn, const StepTable* g,
                                                    QString* error)
{
    std::vector<StreamStep> marks;
    const auto stream = buildMotionStream(table, n, units, baud, &marks, error);
    if (!stream)
        return std::nullopt;
    std::vector<int> start(static_cast<std::size_t>(8 * units), 0);
    // The block's first column holds the pose before the stream, with the servo positions from
    // index 4 on. With no columns the pose stays all zeros.
    if (n >= 1)
        for (int s = 0; s < 8 * units; ++s)
            start[static_cast<std::size_t>(s)] = num::roundHalfEvenInt(table.at(1, s + 4));
    MotionTimeline m = fromStream(*stream, marks, start, baud);

    // Step columns in table numbers, their durations and labels.
    const int shift = firstColumn - 1;
    bool poseFirst = !marks.empty() && marks.front().firstColumn == 1;
    for (TimelineStep& step : m.steps_) {
        double dt = 0;
        // Has to run before the shift below, since the work table is indexed by block columns from
        // 1. dT counts hundredths of a second: 50 and 30 over a three-point move give 0.8 s.
        for (int c = step.firstColumn; c <= step.lastColumn; ++c)
            dt += static_cast<double>(table.at(c, 2));
        step.nominalSeconds = dt / 100.0;
        step.startPose = poseFirst && &step == &m.steps_.front();
        step.firstColumn += shift;
        step.lastColumn += shift;
    }
    // Labels are looked up by table column, so this must follow the shift.
    if (g)
        m.labelSteps(*g);
    double total = 0;
    for (int c = 1; c <= n; ++c)
        total += static_cast<double>(table.at(c, 2));
    m.nominalSeconds_ = total / 100.0;
    return m;
}

std::optional<MotionTimeline> MotionTimeline::fromTable(const StepTable& g, int first, int last,
                                                        int units, int baud, QString* error)
{
    const int n = last - first + 1;
    // n < 1 also catches a last column before the first. The check comes ahead of readColumns, so
    // no cell is read for a bad range.
    if (first < 1 || n < 1 || last > g.stepCount()) {
        if (error)
            *error = QStringLiteral("Steps %1 to %2 are not steps of the sequence.")
                         .arg(first)
                         .arg(last);
        return std::nullopt;
    }
    WorkTable table;
    if (!readColumns(g, first, n, units, table, error))
        return std::nullopt;
    return build(table, n, units, baud, first, &g, error);
}

void MotionTimeline::labelSteps(const StepTable& g)
{
    for (TimelineStep& step : steps_)
        step.label = g.label(step.firstColumn);
}

std::int64_t MotionTimeline::tickAt(double seconds) const
{
    // Written as a negation so that NaN gives 0 too, instead of reaching the integer cast.
    if (!(seconds > 0))
        return 0;
    // A little slack so that k x tickSeconds() lands on Tick k.
    return static_cast<std::int64_t>(std::floor(seconds / tickSeconds() + 1e-9));
}

int MotionTimeline::positionAt(int servo, double seconds) const
{
    if (servo < 0 || servo >= servoCount())
        return 0;
    return track(servo).positionAt(tickAt(seconds));
}

int MotionTimeline::stepAt(double seconds) const
{
    const std::int64_t tick = tickAt(seconds);
    // The last step whose first Tick has begun (firstTick <= tick); a step
    // without Ticks shares its firstTick with the next one, which wins.
    auto it = std::upper_bound(steps_.begin(), steps_.end(), tick,
                               [](std::int64_t t, const TimelineStep& s) { return t < s.firstTick; });
    if (it == steps_.begin())
        return -1;
    // Beyond the stream's end this stays at the last step; -1 comes only from an empty list or a
    // time before the first step begins.
    return static_cast<int>(it - steps_.begin()) - 1;
}

double MotionTimeline::playheadAt(const MotionPosition& position) const
{
    const MotionPosition::Move& move = position.move;
    if (position.kind != MotionPosition::Kind::Playback || move.commands <= 0)
        return -1;
    // Finds the first step moving into this column, which relies on the steps being in ascending
    // column order. The loop then tries each step that shares the column.
    const auto it = std::lower_bound(
        steps_.begin(), steps_.end(), move.firstColumn,
        [](const TimelineStep& st, int column) { return st.firstColumn < column; });
    for (auto st = it; st != steps_.end() && st->firstColumn == move.firstColumn; ++st) {
        // All three must agree, as a column sent as the start pose in one stream may be moved into
        // in another. For a match with firstTick 200 and 40 commands done, at 9600 baud, the
        // result is 240 x 0.003125 = 0.75 s.
        if (st->startPose == move.startPose && st->lastColumn == move.lastColumn &&
            st->ticks == move.commands)
            return static_cast<double>(st->firstTick + move.done) * tickSeconds();
    }
    return -1;
}

} // namespace kavrel
