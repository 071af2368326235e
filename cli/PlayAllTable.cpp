/*
 * Prepares a table for playing, opens its stream on first request and keeps one prepared table for
 * callers to share. Each constructor normalises the In codes and then, in Easy operation, runs the
 * autotime, whose cells stream() reuses if they cover every step. shared() and shareInPlace() fill
 * the same slot, so references into it die when it is refilled or forgotten.
 */
#include "cli/PlayAllTable.h"

#include "core/Autotime.h"
#include "core/InCodes.h"
#include "core/StreamGenerator.h"

#include <memory>

namespace kavrel::cli {

PlayAllTable::PlayAllTable(const Session& source) : s(own)
{
    s.config = source.config;
    s.grid = source.grid;
    // Detached before the steps below, so their changes to the copy reach no observer.
    s.grid.setObserver(nullptr);
    s.speedLevel = source.speedLevel;
    normaliseInCodes(s);
    if (s.config.operationMode == OperationMode::Easy && !autotimeAll(s, &cells_))
        problem = headless.status();
}

PlayAllTable::PlayAllTable(Session& source, const HeadlessFrontend& ui) : s(source)
{
    // Here s is the caller's session, so its own table is changed.
    normaliseInCodes(s);
    if (s.config.operationMode == OperationMode::Easy && !autotimeAll(s, &cells_))
        problem = ui.status();
}

PlayAllTable::~PlayAllTable() = default;

const StreamPieces* PlayAllTable::stream(QString* error) const
{
    if (!streamOpened_) {
        // Set before the attempt, so a failed open is not repeated; later calls return null with
        // the stored error.
        streamOpened_ = true;
        const int units = s.config.sscCount;
        auto pieces = std::make_unique<StreamPieces>();
        const int n = s.grid.stepCount();
        const bool opened =
            cells_.covers(1, n, units)
                ? pieces->open(s.grid, cells_, 3 + 8 * units, s.config.baudRate, &streamError_)
                : pieces->open(s.grid, 1, n, 3 + 8 * units, units, s.config.baudRate,
                               &streamError_);
        if (opened)
            stream_ = std::move(pieces);
    }
    if (!stream_ && error)
        *error = streamError_;
    return stream_.get();
}

namespace {

struct Shared
{
    const Session* source = nullptr;
    std::unique_ptr<PlayAllTable> table;
};

Shared& sharedTable()
{
    static Shared shared;
    return shared;
}

} // namespace

const PlayAllTable& PlayAllTable::shared(const Session& source)
{
    Shared& t = sharedTable();
    // Matched by address alone: later edits to the same session do not cause a new preparation.
    if (!t.table || t.source != &source) {
        t.table.reset();
        t.table = std::make_unique<PlayAllTable>(source);
        t.source = &source;
    }
    return *t.table;
}

void PlayAllTable::shareInPlace(Session& source, const HeadlessFrontend& ui)
{
    Shared& t = sharedTable();
    // Emptied first, so the old table is freed before the new one is built.
    t.table.reset();
    t.table = std::make_unique<PlayAllTable>(source, ui);
    t.source = &source;
}

void PlayAllTable::forgetShared()
{
    Shared& t = sharedTable();
    t.table.reset();
    t.source = nullptr;
}

} // namespace kavrel::cli
