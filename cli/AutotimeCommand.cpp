/*
 * Retimes a saved sequence without a window and writes it to a second file. The run checks --level
 * and --mode first, then loads the configuration with any --baud, puts the mode and level into the
 * session, loads the sequence, and hands the session to autotimeAll. The session is what the steps
 * share, so its settings must be in place before autotimeAll reads them. Each failing step ends
 * the run with its exit code, and the output file is written last.
 */
#include "cli/Commands.h"
#include "cli/EngineOptions.h"
#include "core/Autotime.h"
#include "core/DataFile.h"
#include "core/Frontend.h"
#include "core/Session.h"
#include "core/TextRules.h"

namespace kavrel::cli {

namespace {

int run(Invocation& inv)
{
    HeadlessFrontend headless;
    Session s(headless.frontend());
    int level = 3;
    // readLevel has already written its line on stderr, and level keeps its 3 when the option is
    // absent.
    if (readLevel(inv, level) != Done)
        return BadUsage;
    // Stays empty without --mode, so that the configuration's own mode can be told from one asked
    // for.
    std::optional<OperationMode> mode;
    if (inv.has("mode")) {
        const QString m = inv.value("mode");
        if (m == u"easy")
            mode = OperationMode::Easy;
        else if (m == u"advanced")
            mode = OperationMode::Advanced;
        else
            return inv.fail(QStringLiteral("--mode takes easy or advanced, not '%1'").arg(m),
                            BadUsage);
    }
    // Options override what the configuration set.
    if (const int code = loadConfigurationWithBaud(inv, s); code != Done)
        return code;
    // Must follow the load, which can replace s.config as a whole and would take the chosen mode
    // with it.
    if (mode)
        s.config.operationMode = *mode;
    s.speedLevel = level;
    if (const int code = loadSequence(inv, s, inv.files[0]); code != Done)
        return code;

    // A refusal returns before writeRecord, so an existing output file stays as it was.
    if (!autotimeAll(s))
        return inv.fail(headless.status());
    const QString status = headless.status();
    const QString& outPath = inv.files[1];
    if (const QString error = datafile::writeRecord(outPath, datafile::currentRecord(s));
        !error.isEmpty())
        return inv.fail(QStringLiteral("Data not saved. %1").arg(error));
    inv.out << status.trimmed() << '\n';
    inv.out << "Data file " << text::printable(outPath) << " Saved.\n";
    return Done;
}

const CommandRegistration reg{
    Command{"autotime",
            "SEQUENCE.KVR OUT.KVR",
            "set every step's dT from the servo velocities and save the sequence",
            "Runs \"Autotime all Seq.\" on the sequence: every step gets the duration its\n"
            "farthest servo needs at the chosen speed level (codes 1, 2 and 3 each timed\n"
            "their own way), step 1 the time the start pose takes on the line (a dT of 0\n"
            "there is kept in advanced operation). The result is saved as OUT.KVR, which\n"
            "may be the input file; the In row is not changed.",
            {configOption(),
             Option{"level", "1..5", "speed level: 1 Extra Slow .. 5 Maximum (default 3, Medium)"},
             Option{"mode", "easy|advanced", "operation mode (default: the configuration's)"},
             baudOption()},
            2,
            2,
            run}};

} // namespace
} // namespace kavrel::cli
