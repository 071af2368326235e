#pragma once

#include "core/Frontend.h"
#include "core/Session.h"

#include <QString>

namespace kavrel::cli {

// The table as Play all would send it, in a session of its own: the In row
// normalised as On Line operation leaves it and, in Easy operation, every dT
// set by the autotime. `problem` holds why Play all could not start (the
// autotime's status text), empty when the table is ready.
struct PlayAllTable
{
    HeadlessFrontend headless;
    Session s{headless.frontend()};
    QString problem;

    explicit PlayAllTable(const Session& source);

    // The table made once for `source` and shared by every info section
    // that asks during one run of info (the autotime and the copy of the
    // table are made once); forgetShared() lets it go.
    static const PlayAllTable& shared(const Session& source);
    static void forgetShared();
};

} // namespace kavrel::cli
