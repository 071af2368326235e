#pragma once

#include "core/Frontend.h"
#include "core/RobotConfig.h"
#include "core/RobotControl.h"
#include "core/SessionState.h"
#include "core/StepTable.h"
#include "core/TextRules.h"
#include "core/UndoHistory.h"

#include <QByteArray>
#include <QString>

namespace kavrel {

// The program's title, also the title of the file questions.
inline QString programTitle()
{
    return QStringLiteral("Kavrel 3.0 - SSC Data Sending Environment");
}

// The state the main window owns for the whole run, apart from the serial
// port and its controller, which live in serial/ and are reached through
// `robot`. Every operation of the program works on one Session.
class Session
{
public:
    explicit Session(Frontend ui);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Frontend ui;
    // What the window shows of the session; the logic sets it.
    SessionState state;

    StepTable grid;
    RobotConfig config;

    // The step whose pose the robot holds.
    int currentColumn = 1;
    // Speed slider, 1 (Extra Slow) .. 5 (Maximum).
    int speedLevel = 3;
    // Unit slider of the drag panel, 1 .. units.
    int dragUnit = 1;
    // The last stream built whole (for export). Playback makes its stream
    // piece by piece as the line takes it and keeps none of it here.
    QByteArray motionStream;

    // The data file in use (empty: none) and whether the last save wrote it.
    QString dataPath;
    bool saveOk = false;

    // Folder where "Default.CFG" is looked up.
    QString programFolder;

    // The undo history, owned here so that every operation on the session
    // (the Edit menu, the link commands, the files) records or resets it.
    // One level: choosing Undo again redoes.
    UndoHistory undo{*this, 1};

    // The robot's serial line. Never null: without one the program stays Off Line.
    RobotControl* robot;
    void setRobot(RobotControl* l) { robot = l ? l : &noRobot_; }
    bool isOnLine() const { return robot->isOnLine(); }

    // Convenience for the StatusLine. The line shows what it quotes from
    // files, cells and peers with its control characters made visible.
    void status(const QString& text) { ui.status.setStatus(text::printable(text)); }

private:
    // No port: always Off Line; the line settings are only stored.
    class NoRobot : public RobotControl
    {
    public:
        explicit NoRobot(Session& s) : s_(s) {}
        bool isOnLine() const override { return false; }
        void selectOnLine() override {}
        void selectOffLine() override {}
        void setBaudRate(int baud) override { s_.config.baudRate = baud == 2400 ? 2400 : 9600; }
        void setCommPort(int port) override
        {
            s_.config.commPort = static_cast<std::int16_t>(port);
        }
        void refreshRobot() override {}
        void sendServo(int, int) override {}
        void walkTo(int) override {}
        void moveBetweenSteps(int, int finalCol) override { s_.currentColumn = finalCol; }

    private:
        Session& s_;
    };
    NoRobot noRobot_{*this};
};

} // namespace kavrel
