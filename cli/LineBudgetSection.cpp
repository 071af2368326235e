#include "cli/Commands.h"
#include "cli/PlayAllTable.h"
#include "core/LineBudget.h"
#include "core/MotionTimeline.h"
#include "core/Numbers.h"
#include "core/TextRules.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <optional>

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

// The steps and line budget of the stream Play all would send; none when
// the stream cannot be built (the play all line says why).
struct PlayAllBudget
{
    std::optional<BlockBudget> all;

    explicit PlayAllBudget(const Session& source)
    {
        const PlayAllTable& play = PlayAllTable::shared(source);
        if (!play.problem.isEmpty())
            return;
        const Session& s = play.s;
        const StepTable& g = s.grid;
        all = blockLineBudget(g, 1, g.stepCount(), s.config.sscCount, s.config.baudRate);
    }
};

// The line budget of the stream Play all would send: its real time on the
// line against its tT, then every step the line cannot carry, with its time
// on the line against its dT and the longest a moving servo waits for an
// update.
void print(const Session& source, QTextStream& out)
{
    const PlayAllBudget play(source);
    if (!play.all)
        return;
    const std::vector<TimelineStep>& steps = play.all->steps;
    const LineBudget& b = play.all->budget;
    out << "line time: " << seconds(b.lineSeconds) << " s on the line for a tT of "
        << seconds(b.nominalSeconds) << " s\n";
    const std::vector<int> flagged = b.flagged();
    if (flagged.empty()) {
        out << "steps the line cannot carry: none\n";
        return;
    }
    out << "steps the line cannot carry: " << flagged.size() << '\n';
    for (const int i : flagged) {
        const TimelineStep& step = steps[static_cast<std::size_t>(i)];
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

// "lineBudget": the same figures, rounded as the text rounds them.
void json(const Session& source, QJsonObject& object)
{
    const PlayAllBudget play(source);
    if (!play.all)
        return;
    const LineBudget& b = play.all->budget;
    const auto rounded = [](double v, double scale) { return std::round(v * scale) / scale; };
    QJsonObject budget;
    budget.insert(QStringLiteral("lineSeconds"), rounded(b.lineSeconds, 1000));
    budget.insert(QStringLiteral("tTSeconds"), rounded(b.nominalSeconds, 1000));
    QJsonArray steps;
    for (const int i : b.flagged()) {
        const TimelineStep& step = play.all->steps[static_cast<std::size_t>(i)];
        const StepBudget& sb = b.steps[static_cast<std::size_t>(i)];
        QJsonObject o;
        o.insert(QStringLiteral("firstStep"), step.firstColumn);
        o.insert(QStringLiteral("lastStep"), step.lastColumn);
        o.insert(QStringLiteral("startPose"), step.startPose);
        o.insert(QStringLiteral("label"), step.startPose ? QString() : step.label);
        o.insert(QStringLiteral("lineSeconds"), rounded(sb.lineSeconds, 1000));
        o.insert(QStringLiteral("dTSeconds"), rounded(sb.nominalSeconds, 1000));
        if (sb.intervalServo >= 0) {
            o.insert(QStringLiteral("waitingServo"), sb.intervalServo);
            o.insert(QStringLiteral("waitMilliseconds"), rounded(sb.longestIntervalSeconds * 1000, 1000));
        } else {
            o.insert(QStringLiteral("waitingServo"), QJsonValue());
            o.insert(QStringLiteral("waitMilliseconds"), QJsonValue());
        }
        o.insert(QStringLiteral("overDt"), sb.overrun);
        o.insert(QStringLiteral("servoWaitsTooLong"), sb.starved);
        steps.append(o);
    }
    budget.insert(QStringLiteral("stepsTheLineCannotCarry"), steps);
    object.insert(QStringLiteral("lineBudget"), budget);
}

const InfoSectionRegistration reg{InfoSection{200, print, json}};

} // namespace
} // namespace kavrel::cli
