#include "cli/Commands.h"
#include "cli/PlayAllTable.h"
#include "core/LineBudget.h"
#include "core/MotionTimeline.h"
#include "core/Numbers.h"
#include "core/TextRules.h"

#include <cmath>

namespace kavrel::cli {

namespace {

// Seconds to the millisecond, in the plain decimal form.
QString seconds(double s)
{
    return num::formatDouble(std::round(s * 1000) / 1000);
}

QString milliseconds(double s)
{
    return num::formatDouble(std::round(s * 1e6) / 1000);
}

// The line budget of the stream Play all would send: its real time on the
// line against its tT, then every step the line cannot carry, with its time
// on the line against its dT and the longest a moving servo waits for an
// update.
void print(const Session& source, QTextStream& out)
{
    PlayAllTable play(source);
    if (!play.problem.isEmpty())
        return; // the play line above says why
    const Session& s = play.s;
    const StepTable& g = s.grid;
    QString error;
    const auto m = MotionTimeline::fromTable(g, 1, g.stepCount(), s.config.sscCount,
                                             s.config.baudRate, &error);
    if (!m)
        return; // as above
    const LineBudget b = computeLineBudget(*m);
    out << "line time: " << seconds(b.lineSeconds) << " s on the line for a tT of "
        << seconds(b.nominalSeconds) << " s\n";
    const std::vector<int> flagged = b.flagged();
    if (flagged.empty()) {
        out << "steps the line cannot carry: none\n";
        return;
    }
    out << "steps the line cannot carry: " << flagged.size() << '\n';
    for (const int i : flagged) {
        const TimelineStep& step = m->steps()[static_cast<std::size_t>(i)];
        const StepBudget& sb = b.steps[static_cast<std::size_t>(i)];
        out << "  step " << step.firstColumn;
        if (step.lastColumn != step.firstColumn)
            out << '-' << step.lastColumn;
        if (step.startPose)
            out << " (start pose)";
        else if (!step.label.isEmpty())
            out << " (" << text::printable(step.label) << ')';
        out << ": " << seconds(sb.lineSeconds) << " s on the line for a dT of "
            << seconds(sb.nominalSeconds) << " s";
        if (sb.intervalServo >= 0)
            out << ", servo " << sb.intervalServo << " waits " << milliseconds(sb.longestIntervalSeconds)
                << " ms for an update";
        else
            out << ", no moving servo waits";
        QStringList why;
        if (sb.overrun)
            why << QStringLiteral("over its dT");
        if (sb.starved)
            why << QStringLiteral("a servo waits over %1 ms")
                       .arg(num::formatDouble(MaxUpdateIntervalSeconds * 1000));
        out << " (" << why.join(QStringLiteral(", ")) << ")\n";
    }
}

const InfoSectionRegistration reg{InfoSection{200, print}};

} // namespace
} // namespace kavrel::cli
