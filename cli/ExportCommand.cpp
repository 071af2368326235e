/*
 * Writes the controller code of a sequence to files, with the work done by exportAsciiTo on a
 * session that holds the configuration and the loaded sequence. The configuration comes first,
 * then the sequence, then the export; a failure in one ends the run with its exit code. On success
 * the status text left in the headless frontend goes to stdout.
 */
#include "cli/Commands.h"
#include "core/ExportAscii.h"
#include "core/Frontend.h"
#include "core/Session.h"

namespace kavrel::cli {

namespace {

int run(Invocation& inv)
{
    HeadlessFrontend headless;
    Session s(headless.frontend());
    if (const int code = loadConfiguration(inv, s); code != Done)
        return code;
    if (const int code = loadSequence(inv, s, inv.files[0]); code != Done)
        return code;
    const QString& name = inv.files[1];
    // The count of two file names does not rule out an empty one, which a shell passes for "". It
    // is refused here because the output names are built from it.
    if (name.isEmpty())
        return inv.fail(QStringLiteral("export needs a non-empty NAME"), BadUsage);
    if (const QString error = exportAsciiTo(s, name); !error.isEmpty())
        return inv.fail(QStringLiteral("Data not saved. %1").arg(error));
    inv.out << headless.status() << '\n';
    return Done;
}

const CommandRegistration reg{
    Command{"export",
            "SEQUENCE.KVR NAME",
            "write the controller code of a sequence for 2400 and 9600 baud",
            "Builds the command stream of every step of the sequence, as playback would\n"
            "send it, once paced for 2400 baud and once for 9600 baud, and writes them to\n"
            "NAME.A24 and NAME.A96, each followed by CR LF. A three-letter extension of\n"
            "NAME is dropped first (walk.txt gives walk.A24 and walk.A96); any other stays.\n"
            "Existing files are replaced; a file is never left half-written. The In row is\n"
            "taken as it stands in the file.",
            {configOption()},
            2,
            2,
            run}};

} // namespace
} // namespace kavrel::cli
