#include "cli/PlayAllTable.h"

#include "core/Autotime.h"
#include "core/InCodes.h"

#include <memory>

namespace kavrel::cli {

PlayAllTable::PlayAllTable(const Session& source) : s(own)
{
    s.config = source.config;
    s.grid = source.grid;
    s.grid.setObserver(nullptr);
    s.speedLevel = source.speedLevel;
    normaliseInCodes(s);
    if (s.config.operationMode == OperationMode::Easy && !autotimeAll(s))
        problem = headless.status();
}

PlayAllTable::PlayAllTable(Session& source, const HeadlessFrontend& ui) : s(source)
{
    normaliseInCodes(s);
    if (s.config.operationMode == OperationMode::Easy && !autotimeAll(s))
        problem = ui.status();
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
