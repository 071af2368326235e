#pragma once

#include "core/StreamGenerator.h"

#include <QString>
#include <vector>

namespace kavrel {

class StepTable;

// Where the motion under way stands, for the window to follow: the step
// table column being played (or moved into), the step's place in the motion
// and the time. A playback counts the steps of its stream (the block's
// columns) and its time on the line; the On Line walk and the homing count
// their moves, and the time is that of the move under way.
struct MotionPosition
{
    enum class Kind
    {
        Idle,
        Playback,
        Walk,
        // The home procedure's moves (to the intermediate homes, then to the
        // final homes); the column is the step whose pose the robot leaves.
        Homing,
        // Going On Line: the move from the home pose to step 1.
        FromHome
    };
    Kind kind = Kind::Idle;
    // The table column being played or moved into.
    int column = 0;
    // Playback: the table column of the stream's first step.
    int firstColumn = 0;
    // Step k of n, counted from 1.
    int step = 0;
    int steps = 0;
    // Playback: the time the commands that have left the line take, and
    // the stream's whole time. Walk: the time into the move and its length.
    double seconds = 0;
    double totalSeconds = 0;
    // Playback: the step of the stream under way (the columns it moves into,
    // two for a three-point move, or the start pose: the block's first
    // column sent as it stands), its commands (one a Tick) and how many of
    // them have left the line. The same step stands in any stream that plays
    // it from the same pose (Play all's, a selection's), so that where it is
    // under way can be found in the plot of another of them.
    struct Move
    {
        int firstColumn = 0;
        int lastColumn = 0;
        bool startPose = false;
        qsizetype commands = 0;
        qsizetype done = 0;
        bool operator==(const Move&) const = default;
    };
    Move move = {};

    bool active() const { return kind != Kind::Idle; }
    bool operator==(const MotionPosition&) const = default;

    // "step 3 of 8, 1.2 of 4.0 s" (a playback, the walk), "homing, move 1
    // of 2, 0.4 of 1.3 s", "from home to step 1, 0.4 of 1.3 s"; empty while
    // idle.
    QString text() const;
};

// The positions in one stream being played, by the bytes that have left the
// line. A command counts once its third byte has left, so the time is that of
// whole commands on the line (a Tick each) and the column the one whose
// commands are leaving. A three-point move, one step of the stream over two
// columns, is in its first column until the Tick its middle pose is due.
class StreamProgress
{
public:
    StreamProgress() = default;
    // `steps` as generateStream gives them for the block of table columns
    // firstColumn..firstColumn + columns - 1 of `g` (whose dT cells time its
    // three-point moves); `length` bytes at `baud`.
    StreamProgress(const std::vector<StreamStep>& steps, const StepTable& g, int firstColumn,
                   int columns, qsizetype length, int baud);

    // The position once `sentBytes` of the stream have left the line
    // (clamped to the stream); Idle for an empty stream.
    MotionPosition at(qsizetype sentBytes) const;

private:
    struct Mark
    {
        qsizetype command; // the first command of the column
        int column;        // table column
    };
    std::vector<Mark> marks_;
    // The stream's steps that have commands, in order, from their first
    // command.
    struct StepMark
    {
        qsizetype command;
        MotionPosition::Move move;
    };
    std::vector<StepMark> moves_;
    int firstColumn_ = 0;
    int columns_ = 0;
    qsizetype length_ = 0;
    int baud_ = 9600;
};

} // namespace kavrel
