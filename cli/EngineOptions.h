#pragma once

#include "cli/Commands.h"

#include <optional>

namespace kavrel {
class Session;
}

// Options shared by the motion engine's commands.
namespace kavrel::cli {

Option baudOption();

// Applies --baud (2400 or 9600) to the configuration when given. Returns Done,
// or BadUsage after one line on stderr.
int applyBaud(Invocation& inv, Session& s);

// The configuration (loadConfiguration) with --baud over it. A bad --baud is
// refused before any file is read. Returns Done, or the exit code after one
// line on stderr.
int loadConfigurationWithBaud(Invocation& inv, Session& s);

// --level, the speed level 1 to 5, into level (left as it is when the option
// is not given). Returns Done, or BadUsage after one line on stderr.
int readLevel(Invocation& inv, int& level);

// The text the playback shows for a stream of `length` bytes at `baud`:
// "Sequence time: " t " seconds. Lenght :" length " characters.".
QString streamSummary(qsizetype length, int baud);

} // namespace kavrel::cli
