/*
 * Turns a count of bytes sent on the line into a step, a table column and a time, and puts such a
 * position into words. The constructor lays out two lists ordered by first command: one of
 * columns, where a three-point move may have two entries, and one of whole steps. Each query then
 * finds its place in both by binary search and changes nothing, so queries may come in any order.
 */
#include "core/MotionPosition.h"

#include "core/Numbers.h"
#include "core/StepTable.h"

#include <algorithm>

namespace kavrel {

QString MotionPosition::text() const
{
    if (!active())
        return {};
    const QString time = num::formatTenths(seconds) + QStringLiteral(" of ") +
                         num::formatTenths(totalSeconds) + QStringLiteral(" s");
    if (kind == Kind::FromHome)
        return QStringLiteral("from home to step 1, ") + time;
    const QString count = QString::number(step) + QStringLiteral(" of ") + QString::number(steps) +
                          QStringLiteral(", ");
    if (kind == Kind::Homing)
        return QStringLiteral("homing, move ") + count + time;
    return QStringLiteral("step ") + count + time;
}

StreamProgress::StreamProgress(const std::vector<StreamStep>& steps, const StepTable& g,
                               int firstColumn, int columns, qsizetype length, int baud)
    : firstColumn_(firstColumn), columns_(columns), length_(length), baud_(baud > 0 ? baud : 9600)
{
    const double ticksPerSecond = baud_ / 30.0;
    marks_.reserve(steps.size() + 1);
    for (const StreamStep& st : steps) {
        if (st.commands <= 0)
            continue;
        // Stream steps number their columns from 1 within the block: with the block at table
        // column 5, step column 2 is table column 6.
        const int first = firstColumn + st.firstColumn - 1;
        const int last = firstColumn + st.lastColumn - 1;
        // Only the start pose covers the block's first column.
        moves_.push_back(
            StepMark{st.firstCommand,
                     MotionPosition::Move{first, last, st.firstColumn == 1, st.commands, 0}});
        marks_.push_back(Mark{st.firstCommand, first});
        if (last > first) {
            // The middle pose is due dT of the first column into the move.
            const double dt = num::readPrefixed(g.cell(StepTable::DtRow, first)).value_or(0);
            // With dT 25 at 9600 baud, 0.25 s x 320 commands a second puts the second column 80
            // commands into the move. If the move has no more than 80 commands it gets no second
            // mark, so a mark never runs into the next step's commands.
            const auto due = static_cast<qsizetype>(num::roundHalfEven(dt / 100 * ticksPerSecond));
            if (due < st.commands)
                marks_.push_back(Mark{st.firstCommand + std::max<qsizetype>(due, 0), last});
        }
    }
}

MotionPosition StreamProgress::at(qsizetype sentBytes) const
{
    MotionPosition p;
    const qsizetype total = length_ / 3;
    if (total <= 0 || marks_.empty())
        return p;
    // Integer division leaves out a command that is only partly sent: 7 bytes count as 2 commands.
    const qsizetype done = std::clamp<qsizetype>(sentBytes, 0, length_) / 3;
    // The command on its way, or the last one once all have left.
    const qsizetype leaving = std::min(done, total - 1);
    auto it = std::upper_bound(marks_.begin(), marks_.end(), leaving,
                               [](qsizetype c, const Mark& m) { return c < m.command; });
    if (it != marks_.begin())
        --it;
    const double tick = 30.0 / baud_;
    p.kind = MotionPosition::Kind::Playback;
    p.column = it->column;
    p.firstColumn = firstColumn_;
    p.step = it->column - firstColumn_ + 1;
    p.steps = columns_;
    // Uses done rather than leaving, so that the time reaches the total once the last command has
    // left.
    p.seconds = static_cast<double>(done) * tick;
    p.totalSeconds = static_cast<double>(total) * tick;
    // The step under way.
    auto move = std::upper_bound(moves_.begin(), moves_.end(), leaving,
                                 [](qsizetype c, const StepMark& m) { return c < m.command; });
    if (move != moves_.begin()) {
        --move;
        p.move = move->move;
        p.move.done = std::clamp<qsizetype>(done - move->command, 0, p.move.commands);
    }
    return p;
}

} // namespace kavrel
