#include "cli/PlayAllTable.h"

#include "core/Autotime.h"
#include "core/InCodes.h"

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

} // namespace kavrel::cli
