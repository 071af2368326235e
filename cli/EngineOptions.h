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

// The text the playback shows for a stream of `length` bytes at `baud`:
// "Sequence time: " t " seconds. Lenght :" length " characters.".
QString streamSummary(qsizetype length, int baud);

} // namespace kavrel::cli
