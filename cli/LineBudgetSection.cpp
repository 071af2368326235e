#include "cli/Commands.h"
#include "cli/PlayAllTable.h"
#include "core/LineBudget.h"
#include "core/MotionTimeline.h"
#include "core/Numbers.h"
#include "core/StreamGenerator.h"
#include "core/TextRules.h"

#include <QHash>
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

// The same texts for the many steps that share their figures, each made once.
class Figures
{
public:
    const QString& seconds(double s) { return cached(std::round(s * 1000) / 1000); }
    const QString& milliseconds(double s) { return cached(std::round(s * 1e6) / 1000); }

private:
    const QString& cached(double v)
    {
        if (!std::isfinite(v)) {
            odd_ = num::formatDouble(v);
            return odd_;
        }
        auto it = texts_.find(v);
        if (it == texts_.end())
            it = texts_.insert(v, num::formatDouble(v));
        return *it;
    }

    QHash<double, QString> texts_;
    QString odd_;
};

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
        // The stream the play all line counted, when it could be opened.
        if (const StreamPieces* stream = play.stream(nullptr))
            all =
                blockLineBudget(g, 1, g.stepCount(), s.config.sscCount, s.config.baudRate, *stream);
        else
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
    // The lines are made in one text and written at once.
    const QString overDt = QStringLiteral(" (over its dT)\n");
    const QString waitsTooLong = QStringLiteral(" (a servo waits over %1 ms)\n")
                                     .arg(num::formatDouble(MaxUpdateIntervalSeconds * 1000));
    const QString both = QStringLiteral(" (over its dT, a servo waits over %1 ms)\n")
                             .arg(num::formatDouble(MaxUpdateIntervalSeconds * 1000));
    Figures figures;
    QString lines;
    lines.reserve(static_cast<qsizetype>(flagged.size()) * 128);
    for (const int i : flagged) {
        const TimelineStep& step = steps[static_cast<std::size_t>(i)];
        const StepBudget& sb = b.steps[static_cast<std::size_t>(i)];
        lines += u"  step ";
        lines += QString::number(step.firstColumn);
        if (step.lastColumn != step.firstColumn) {
            lines += u'-';
            lines += QString::number(step.lastColumn);
        }
        if (step.startPose) {
            lines += u" (start pose)";
        } else if (!step.label.isEmpty()) {
            lines += u" (";
            lines += text::printable(step.label);
            lines += u')';
        }
        lines += u": ";
        lines += figures.seconds(sb.lineSeconds);
        lines += u" s on the line for a dT of ";
        lines += figures.seconds(sb.nominalSeconds);
        lines += u" s";
        if (sb.intervalServo >= 0) {
            lines += u", servo ";
            lines += QString::number(sb.intervalServo);
            lines += u" waits ";
            lines += figures.milliseconds(sb.longestIntervalSeconds);
            lines += u" ms for an update";
        } else {
            lines += u", no moving servo waits";
        }
        lines += sb.overrun && sb.starved ? both : sb.overrun ? overDt : waitsTooLong;
    }
    out << lines;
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
            o.insert(QStringLiteral("waitMilliseconds"),
                     rounded(sb.longestIntervalSeconds * 1000, 1000));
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
