#include "cli/Commands.h"
#include "cli/EngineOptions.h"
#include "core/Frontend.h"
#include "core/Session.h"
#include "core/TextRules.h"

namespace kavrel::cli {

namespace {

int run(Invocation& inv)
{
    HeadlessFrontend headless;
    Session s(headless.frontend());
    if (const int code = loadConfigurationWithBaud(inv, s); code != Done)
        return code;
    const QString& path = inv.files.first();
    if (const int code = loadSequence(inv, s, path); code != Done)
        return code;

    const StepTable& g = s.grid;
    const int n = g.stepCount();
    QTextStream& out = inv.out;
    out << "file: " << text::printable(path) << '\n';
    out << "units: " << g.units() << '\n';
    out << "steps: " << n << '\n';
    out << "total time: " << g.cell(StepTable::TtRow, n) << " s\n";
    int labelled = 0;
    for (int c = 1; c <= n; ++c)
        if (!g.label(c).isEmpty())
            ++labelled;
    out << "labels: " << labelled << '\n';
    for (int c = 1; c <= n; ++c)
        if (const QString label = g.label(c); !label.isEmpty())
            out << "  step " << c << ": " << text::printable(label) << '\n';
    for (const InfoSection& section : infoSections())
        section.print(s, out);
    return Done;
}

const CommandRegistration reg{
    Command{"info",
            "SEQUENCE.KVR",
            "units, steps, labels and total time of a sequence",
            "Reads a sequence data file and prints the number of SSC units, the number of\n"
            "steps, the total time of the sequence (the sum of its dT values) and every\n"
            "step's label, then the time and length of the stream Play all would send\n"
            "(after the autotime in Easy operation) at the configured or given baud rate,\n"
            "and that stream's line budget: its real time on the line against the tT, and\n"
            "every step that runs over its dT or leaves a moving servo more than 50 ms\n"
            "without an update, with both figures.",
            {configOption(), baudOption()},
            1,
            1,
            run}};

} // namespace
} // namespace kavrel::cli
