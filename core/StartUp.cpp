/*
 * Builds a complete session from internal defaults, then lays the configuration file over it and
 * goes On Line. When the file cannot be read, the defaults simply stay in place. The order
 * matters: the grid copies captions from the configuration, and the On Line switch needs the homes
 * already in step 1.
 */
#include "core/StartUp.h"

#include "core/ConfigFile.h"
#include "core/FileHistory.h"
#include "core/OperationModes.h"
#include "core/ProgramFolder.h"
#include "core/Session.h"

namespace kavrel {

namespace {

void resetGrid(Session& s)
{
    StepTable& g = s.grid;
    TableUpdate batch(g);
    // The dT and tT cells of step 1 are not written below, so clearing them relies on this cut to
    // the caption column.
    g.setColumnCount(1);
    g.setColumnCount(3);
    g.setRowCount(12);
    g.setCell(StepTable::HeaderRow, 0, QString());
    g.setCell(StepTable::InRow, 0, QStringLiteral("In"));
    g.setCell(StepTable::DtRow, 0, QStringLiteral("dT"));
    g.setCell(StepTable::TtRow, 0, QStringLiteral("tT"));
    for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r) {
        g.setCell(r, 0, s.config.captions[static_cast<std::size_t>(r)]);
        g.setCell(r, 1, QStringLiteral("127"));
    }
    g.setCell(StepTable::HeaderRow, 1, QStringLiteral("1"));
    g.setCell(StepTable::InRow, 1, QStringLiteral("2"));
    g.setSelection(StepTable::InRow, g.lastServoRow(), 1, 1);
    g.setCursorCol(1);
}

} // namespace

bool startUp(Session& s, const std::function<void()>& showWindow)
{
    s.state.setWindowTitle(programTitle());
    filehistory::publishRecentSequences(s);
    s.config = RobotConfig();
    s.currentColumn = 1;
    resetGrid(s);

    // Set through the link, so that it learns them too, and after the configuration was replaced.
    s.robot->setBaudRate(9600);
    s.robot->setCommPort(2);

    s.config.sscCount = 1;
    s.dragUnit = 1;
    s.state.setDragUnit(1, 1);

    s.speedLevel = 3;
    s.state.setSpeed(3, QStringLiteral("Speed: Medium"));

    // resetGrid has just put code 2 into step 1, so no question comes up here.
    modes::easyMode(s);

    bool shown = false;
    // Called on both paths, but showWindow runs at most once; an empty function is accepted.
    const auto show = [&] {
        if (!shown && showWindow)
            showWindow();
        shown = true;
    };

    // A folder set beforehand is kept; otherwise it is filled in before the path is resolved.
    if (s.programFolder.isEmpty())
        s.programFolder = programFolder();
    s.config.configPath = QString::fromLatin1(RobotConfig::DefaultFileName);
    QString error;
    const auto text =
        configfile::readConfigText(configfile::resolvedPath(s, s.config.configPath), error);
    // Stays false both when the file cannot be read and when applying it fails.
    bool ok = false;
    if (text) {
        show();
        ok = configfile::applyConfigText(s, *text);
    }
    // Replaces the 127 placed by resetGrid; with 2 units this covers rows 4 to 19.
    if (ok) {
        StepTable& g = s.grid;
        TableUpdate batch(g);
        for (int r = StepTable::FirstServoRow; r <= s.config.lastServoRow(); ++r)
            g.setCell(r, 1, QString::number(s.config.finalHome[static_cast<std::size_t>(r)]));
    }
    show();
    // The closing status text comes after the switch, so it replaces anything the switch reported
    // there.
    s.robot->selectOnLine();
    if (ok)
        s.status(QStringLiteral("Welcome to Kavrel. Online operation enabled."));
    else
        s.status(QStringLiteral("Error getting ") + s.config.configPath +
                 QStringLiteral(". Using internal configuration."));
    return ok;
}

} // namespace kavrel
