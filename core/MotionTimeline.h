#pragma once

#include "core/StreamGenerator.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kavrel {

class StepTable;
class WorkTable;
struct MotionPosition;

// What every servo receives from a motion stream, command by command, and
// when. The stream carries no times: its commands leave the line one per Tick
// (30 bit times), so command k (counted from 0) has arrived at the unit at the
// end of Tick k + 1. A servo holds the position of the last command it has
// received; before its first one it holds its position in the block's first
// column, the pose the robot stands in when the stream starts.
struct ServoTrack
{
    int initial = 0;
    // Tick at whose end each command for this servo has arrived, ascending.
    std::vector<std::uint32_t> ticks;
    std::vector<std::uint8_t> positions;

    // The position held at the end of Tick `tick` (0: before the stream).
    int positionAt(std::int64_t tick) const;
    // Index of the first command that arrives after Tick `tick`.
    std::size_t firstAfter(std::int64_t tick) const;
};

// One step of the stream: the table columns it moves into (two for a
// three-point move; the start pose is the block's first column alone), their
// durations and labels, and the Ticks its commands take.
struct TimelineStep
{
    int firstColumn = 1;
    int lastColumn = 1;
    // The label of firstColumn's heading (its step number is firstColumn).
    QString label;
    // The sum of the dT of firstColumn..lastColumn, in seconds.
    double nominalSeconds = 0;
    // Its commands arrive at the ends of Ticks firstTick + 1 .. firstTick + ticks.
    std::int64_t firstTick = 0;
    std::int64_t ticks = 0;
    bool startPose = false;
};

class MotionTimeline
{
public:
    // Builds from a parsed block (work table columns 1..n stand for table
    // columns firstColumn..firstColumn + n - 1, labels taken from `g`) with
    // the generator Play uses, at `baud` for `units` units. The error is the
    // generator's.
    static std::optional<MotionTimeline> build(const WorkTable& table, int n, int units, int baud,
                                               int firstColumn, const StepTable* g,
                                               QString* error = nullptr);

    // Builds the block of table columns first..last of `g` (first < last, or
    // one column for the start pose only), reading the cells as the
    // selection text would give them.
    static std::optional<MotionTimeline> fromTable(const StepTable& g, int first, int last,
                                                   int units, int baud, QString* error = nullptr);

    // Decodes a stream with its step marks (as buildMotionStream gives them).
    // `start` is the pose before the stream (one position per servo).
    static MotionTimeline fromStream(const QByteArray& stream, const std::vector<StreamStep>& marks,
                                     const std::vector<int>& start, int baud);

    // Gives every step the label of its first column's heading in `g`.
    void labelSteps(const StepTable& g);

    int baud() const { return baud_; }
    double tickSeconds() const { return 30.0 / baud_; }
    int servoCount() const { return static_cast<int>(tracks_.size()); }
    std::int64_t totalTicks() const { return totalTicks_; }
    double totalSeconds() const { return static_cast<double>(totalTicks_) * tickSeconds(); }
    // The sum of the dT of every column of the block, in seconds.
    double nominalSeconds() const { return nominalSeconds_; }

    const ServoTrack& track(int servo) const { return tracks_[static_cast<std::size_t>(servo)]; }
    const std::vector<TimelineStep>& steps() const { return steps_; }

    // The Tick at whose end `seconds` falls (0 up to the end of the first Tick).
    std::int64_t tickAt(double seconds) const;
    // The position servo `servo` holds at `seconds` from the stream's start.
    int positionAt(int servo, double seconds) const;
    // Index in steps() of the step being played at `seconds`: the last step
    // whose first Tick has begun; -1 when there is none.
    int stepAt(double seconds) const;

    // Where a playback stands in this stream: the time from its start at
    // which the commands of the playback's step under way that have left the
    // line end here, when this stream has that step (moving into the same
    // columns, with as many commands); -1 when it has not, or for anything
    // but a playback. A step plays from the pose of the column before it in
    // every stream that holds it, so its commands are the same in each: the
    // stream of the whole sequence holds every step of a selection's, and a
    // selection's stream the steps of Play all's that it covers. A step whose
    // length differs (its dT changed since this stream was built) has none.
    double playheadAt(const MotionPosition& position) const;

private:
    int baud_ = 9600;
    std::int64_t totalTicks_ = 0;
    double nominalSeconds_ = 0;
    std::vector<ServoTrack> tracks_;
    std::vector<TimelineStep> steps_;
};

} // namespace kavrel
