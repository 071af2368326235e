#include "cli/Commands.h"
#include "cli/EngineOptions.h"
#include "cli/PlayAllTable.h"
#include "core/StreamGenerator.h"
#include "core/TextRules.h"

namespace kavrel::cli {

namespace {

// The stream Play all would send: the table prepared as Play all prepares it,
// then all steps.
void print(const Session& source, QTextStream& out)
{
    PlayAllTable play(source);
    if (!play.problem.isEmpty()) {
        out << "play all: " << text::printable(play.problem) << '\n';
        return;
    }
    Session& s = play.s;
    StepTable& g = s.grid;
    const int n = g.stepCount();
    g.setSelection(StepTable::InRow, 3 + 8 * s.config.sscCount, 1, n);
    QString error;
    if (!generateStream(s, g.selectionText(), n, &error)) {
        out << "play all: stream not built: " << text::printable(error) << '\n';
        return;
    }
    out << streamSummary(s.motionStream.size(), s.config.baudRate) << '\n';
}

const InfoSectionRegistration reg{InfoSection{100, print}};

} // namespace
} // namespace kavrel::cli
