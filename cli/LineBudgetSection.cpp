#include "cli/Commands.h"
#include "cli/JsonText.h"
#include "cli/PlayAllTable.h"
#include "core/LineBudget.h"
#include "core/MotionTimeline.h"
#include "core/Numbers.h"
#include "core/StreamGenerator.h"
#include "core/TextRules.h"

#include <QHash>
#include <cmath>
#include <optional>

namespace kavrel::cli {

namespace {

// Seconds to the millisecond, in the plain decimal form.
QString seconds(double s)
{
    return num::formatDouble(std::round(s * 1000) / 1000);
}

// The same texts for the many steps that share their figures, each made once,
// in the form `format` gives.
template <QString (*format)(double)> class Figures
{
public:
    const QString& seconds(double s) { return cached(std::round(s * 1000) / 1000); }
    const QString& milliseconds(double s) { return cached(std::round(s * 1e6) / 1000); }
    const QString& cached(double v)
    {
        if (!std::isfinite(v)) {
            odd_ = format(v);
            return odd_;
        }
        auto it = texts_.find(v);
        if (it == texts_.end())
            it = texts_.insert(v, format(v));
        return *it;
    }

private:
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
    Figures<num::formatDouble> figures;
    // The lines are written a good many at a time, from one text made again
    // and again.
    constexpr qsizetype Written = 1 << 16;
    QString lines;
    lines.reserve(Written + 1024);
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
        if (lines.size() >= Written) {
            out << lines;
            lines.resize(0);
        }
    }
    out << lines;
}

// "lineBudget": the same figures, rounded as the text rounds them.
void json(const Session& source, JsonWriter& out)
{
    const PlayAllBudget play(source);
    if (!play.all)
        return;
    const LineBudget& b = play.all->budget;
    Figures<num::formatJsonNumber> figures;
    out.key(u"lineBudget").beginObject();
    out.key(u"lineSeconds").written(figures.seconds(b.lineSeconds));
    out.key(u"stepsTheLineCannotCarry").beginArray();
    for (std::size_t i = 0; i < b.steps.size(); ++i) {
        const StepBudget& sb = b.steps[i];
        if (!sb.flagged())
            continue;
        const TimelineStep& step = play.all->steps[i];
        out.beginObject();
        out.key(u"dTSeconds").written(figures.seconds(sb.nominalSeconds));
        out.key(u"firstStep").number(step.firstColumn);
        out.key(u"label").text(step.startPose ? QString() : step.label);
        out.key(u"lastStep").number(step.lastColumn);
        out.key(u"lineSeconds").written(figures.seconds(sb.lineSeconds));
        out.key(u"overDt").boolean(sb.overrun);
        out.key(u"servoWaitsTooLong").boolean(sb.starved);
        out.key(u"startPose").boolean(step.startPose);
        if (sb.intervalServo >= 0) {
            out.key(u"waitMilliseconds")
                .written(
                    figures.cached(std::round(sb.longestIntervalSeconds * 1000 * 1000) / 1000));
            out.key(u"waitingServo").number(sb.intervalServo);
        } else {
            out.key(u"waitMilliseconds").null();
            out.key(u"waitingServo").null();
        }
        out.endObject();
    }
    out.endArray();
    out.key(u"tTSeconds").written(figures.seconds(b.nominalSeconds));
    out.endObject();
}

const InfoSectionRegistration reg{InfoSection{200, print, "lineBudget", json}};

} // namespace
} // namespace kavrel::cli
