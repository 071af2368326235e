#include "cli/Commands.h"
#include "cli/EngineOptions.h"
#include "core/Autotime.h"
#include "core/Frontend.h"
#include "core/StreamGenerator.h"
#include "core/Session.h"
#include "core/InCodes.h"

namespace kavrel::cli {

namespace {

// The stream Play all would send: the In row normalised as On Line operation
// leaves it, every dT from the autotime in Easy operation, then all steps.
void print(const Session& source, QTextStream& out)
{
    HeadlessFrontend headless;
    Session s(headless.frontend());
    s.config = source.config;
    s.grid = source.grid;
    s.grid.setObserver(nullptr);
    s.speedLevel = source.speedLevel;
    normaliseInCodes(s);
    if (s.config.operationMode == OperationMode::Easy && !autotimeAll(s)) {
        out << "play all: " << headless.status() << '\n';
        return;
    }
    StepTable& g = s.grid;
    const int n = g.stepCount();
    g.setSelection(StepTable::InRow, 3 + 8 * s.config.sscCount, 1, n);
    QString error;
    if (!generateStream(s, g.selectionText(), n, &error)) {
        out << "play all: stream not built: " << error << '\n';
        return;
    }
    out << streamSummary(s.motionStream.size(), s.config.baudRate) << '\n';
}

const InfoSectionRegistration reg{InfoSection{100, print}};

} // namespace
} // namespace kavrel::cli
