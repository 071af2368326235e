#pragma once

#include "core/Numbers.h"
#include "core/Session.h"
#include "serial/RobotController.h"
#include "support/FakeClock.h"
#include "support/FakeFrontend.h"
#include "support/ScriptedPort.h"
#include "support/StateSpy.h"

#include <QStringList>

namespace kavrel::test {

// A session wired to a RobotController over a ScriptedPort on a FakeClock that
// moves 1 ms on every reading, so that a move is played command by command
// without real waiting.
struct RobotRig
{
    static constexpr double Step = 0.001;

    FakeFrontend ui;
    Session s{ui.frontend()};
    FakeClock clock{Step};
    ScriptedPort port{&clock};
    RobotController robot{s, port, clock};
    // What the session publishes for the window.
    StateSpy spy{s.state};
    int pokes = 0;

    RobotRig()
    {
        s.setRobot(&robot);
        robot.pokeIfAutomatic = [this](const Pose*) { ++pokes; };
    }

    // Replaces the steps: one string per step with the servo values of
    // servos 0.. separated by blanks; In "2", dT "100".
    void setSteps(const QStringList& steps)
    {
        StepTable& g = s.grid;
        g.setColumnCount(static_cast<int>(steps.size()) + 2);
        for (int c = 1; c <= steps.size(); ++c) {
            const QStringList v = steps[c - 1].split(u' ');
            g.setCell(StepTable::HeaderRow, c, QString::number(c));
            g.setCell(StepTable::InRow, c, QStringLiteral("2"));
            g.setCell(StepTable::DtRow, c, QStringLiteral("100"));
            for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
                g.setCell(r, c, v.value(r - 4, v.last()));
        }
        g.recomputeTotalTimes();
    }

    // Servo values of one column, blank-separated.
    QString pose(int col) const
    {
        QStringList out;
        for (int r = StepTable::FirstServoRow; r <= s.grid.lastServoRow(); ++r)
            out << s.grid.cell(r, col);
        return out.join(u' ');
    }

    // Every cell of the table, for "nothing changed" checks.
    QString allCells() const
    {
        return s.grid.rangeText(StepTable::HeaderRow, 0, s.grid.rowCount() - 1,
                                s.grid.columnCount() - 1);
    }

    // Opens the port and goes On Line, then forgets what that sent.
    void goOnLine(int portNumber = 2)
    {
        robot.setCommPort(portNumber);
        robot.selectOnLine();
        port.clearRecord();
        ui.statusHistory.clear();
        ui.progressHistory.clear();
        pokes = 0;
    }

    // The last position sent to each servo 0..n-1 (-1 when never sent).
    QList<int> lastPositions(int n) const
    {
        QList<int> last(n, -1);
        for (const auto& c : port.commands())
            if (c.first < n)
                last[c.first] = c.second;
        return last;
    }
};

} // namespace kavrel::test
