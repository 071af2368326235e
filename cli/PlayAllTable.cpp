#include "cli/PlayAllTable.h"

#include "core/Autotime.h"
#include "core/InCodes.h"

#include <memory>

namespace kavrel::cli {

PlayAllTable::PlayAllTable(const Session& source)
{
    s.config = source.config;
    s.grid = source.grid;
    s.grid.setObserver(nullptr);
    s.speedLevel = source.speedLevel;
    normaliseInCodes(s);
    if (s.config.operationMode == OperationMode::Easy && !autotimeAll(s))
        problem = headless.status();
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

void PlayAllTable::forgetShared()
{
    Shared& t = sharedTable();
    t.table.reset();
    t.source = nullptr;
}

} // namespace kavrel::cli
