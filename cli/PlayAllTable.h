#pragma once

#include "core/Frontend.h"
#include "core/Session.h"
#include "core/StreamGenerator.h"

#include <QString>
#include <memory>

namespace kavrel::cli {

// The table as Play all would send it, in a session of its own or in the
// source session itself: the In row normalised as On Line operation leaves
// it and, in Easy operation, every dT set by the autotime. `problem` holds
// why Play all could not start (the autotime's status text), empty when the
// table is ready.
struct PlayAllTable
{
    HeadlessFrontend headless;
    Session own{headless.frontend()};
    // The session prepared: `own`, or the source itself.
    Session& s;
    QString problem;

    // Prepares a copy of the source's table, configuration and speed level.
    explicit PlayAllTable(const Session& source);
    // Prepares `source` itself, whose frontend is `ui`, for a caller that
    // needs its table as loaded no more (no copy of the table is made).
    PlayAllTable(Session& source, const HeadlessFrontend& ui);
    ~PlayAllTable();

    // The table made once for `source` and shared by every info section
    // that asks during one run of info (the autotime and the table are made
    // once); shareInPlace() makes it from `source` itself; forgetShared()
    // lets it go.
    static const PlayAllTable& shared(const Session& source);

    // The stream of every step of the prepared table, opened once for every
    // section that asks (StreamPieces::open at the configured units and baud
    // rate); null when it cannot be, *error saying why.
    const StreamPieces* stream(QString* error) const;
    static void shareInPlace(Session& source, const HeadlessFrontend& ui);
    static void forgetShared();

private:
    // The cells the autotime read, in Easy operation: the stream opens from
    // them.
    BlockCells cells_;
    mutable std::unique_ptr<StreamPieces> stream_;
    mutable bool streamOpened_ = false;
    mutable QString streamError_;
};

} // namespace kavrel::cli
