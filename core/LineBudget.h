#pragma once

#include "core/MotionTimeline.h"

#include <QString>
#include <optional>
#include <vector>

namespace kavrel {

class StepTable;
class StreamPieces;

// The longest a moving servo may wait for its next update before its motion
// turns visibly jerky.
inline constexpr double MaxUpdateIntervalSeconds = 0.050;

// What the line can carry in one step of a stream. Every command takes one
// Tick, so a step with more moving servos than Ticks lasts longer than its dT,
// and when many servos move each one is updated only every few Ticks.
struct StepBudget
{
    // The step's real time on the line (its Ticks) and its dT, in seconds.
    double lineSeconds = 0;
    double nominalSeconds = 0;
    // The longest interval between two updates of a moving servo, in seconds,
    // and that servo (-1: none). An interval counts when the update that ends
    // it moves the servo by more than one position, i.e. the servo had fallen
    // behind its path; a slow servo sent one position at a time, as soon as it
    // changes, is not waiting. The first interval runs from the step's start.
    double longestIntervalSeconds = 0;
    int intervalServo = -1;
    // Over its dT: longer by more than half a Tick, the most the rounding of
    // its Tick count adds.
    bool overrun = false;
    // A moving servo waited more than MaxUpdateIntervalSeconds.
    bool starved = false;

    bool flagged() const { return overrun || starved; }
};

struct LineBudget
{
    // One per step of the timeline, in the same order.
    std::vector<StepBudget> steps;
    // The whole stream's time on the line and the sum of its dT values.
    double lineSeconds = 0;
    double nominalSeconds = 0;

    // Indexes of the flagged steps, ascending.
    std::vector<int> flagged() const;
};

LineBudget computeLineBudget(const MotionTimeline& timeline);

// The steps of a block's stream and its line budget.
struct BlockBudget
{
    std::vector<TimelineStep> steps;
    LineBudget budget;
};

// The line budget of the stream Play sends of table columns first..last of
// `g`, with its steps: what computeLineBudget gives for
// MotionTimeline::fromTable of the same block (nothing where it gives
// nothing), found by walking the stream piece by piece as it is made, so
// that neither the stream nor the servos' commands are kept.
//
// The stream's steps are built and walked in parts at the same time, on up to
// QThread::idealThreadCount() threads.
std::optional<BlockBudget> blockLineBudget(const StepTable& g, int first, int last, int units,
                                           int baud, QString* error = nullptr);
// The same over `pieces`, already opened (StreamPieces::open) from rows 1 to
// 3 + 8 x units of those columns of `g` for `units` at `baud`, for a caller
// that has them open; they are only read.
std::optional<BlockBudget> blockLineBudget(const StepTable& g, int first, int last, int units,
                                           int baud, const StreamPieces& pieces,
                                           QString* error = nullptr);
// The same, the parts starting at the stream's steps `partStarts` (indexes
// into BlockBudget::steps, ascending; the first part starts at 0).
std::optional<BlockBudget> blockLineBudget(const StepTable& g, int first, int last, int units,
                                           int baud, QString* error,
                                           const std::vector<std::size_t>* partStarts);

} // namespace kavrel
