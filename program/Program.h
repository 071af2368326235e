#pragma once

#include "core/Frontend.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace kavrel {

class Clock;
class CommandLink;
class DragPanel;
class LocalLinkTransport;
class Playback;
class PortSelector;
class RobotController;
class SentPoseTap;
class SerialPort;
class ServoMonitor;
class Session;
class SimulatedSscLine;

struct ProgramOptions
{
    // Folder of "Default.CFG"; the program's own folder when empty.
    QString programFolder;
    // Use the simulated controller line instead of a serial device.
    bool simulatedLine = false;
    // The port behind the numbers 1 and up (owned by the caller, outliving
    // the program); the serial devices when null.
    SerialPort* devicePort = nullptr;
};

// The program without its window: one Session, one serial port (port 0 is the
// simulated line, the others are devices, unless the program runs on the
// simulated line alone) behind the tap of the servo monitor, the
// RobotController on it, Playback, the drag
// panel's logic and the command link over its local-socket transport, kept
// for the whole run.
//
// Every operation the user starts runs through `run`, one at a time on this
// thread. Live moves and playback pump paint events and timers while they
// run, so two things may arrive in the middle of one: text from the command
// link's peer, handled once the operation has ended, and a request to close
// the window, which stops a moving robot, is answered Wait and is taken up
// again (`closeDue`) when the operation has ended. While the robot moves or a
// sequence plays (`stoppable`, announced by the robot's stateChanged) every
// other input is the window's to drop; `stop` ends the motion at once.
class Program : public QObject
{
    Q_OBJECT
public:
    using Options = ProgramOptions;

    explicit Program(Frontend frontend, Options options = {});
    ~Program() override;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    Session& session() { return *session_; }
    RobotController& robot() { return *robot_; }
    SimulatedSscLine& simulatedLine() { return *simulated_; }
    // The positions the units hold, for the servo monitor and the drag panel.
    ServoMonitor& servoMonitor() { return *monitor_; }
    // The port every write of the link goes through.
    SentPoseTap& sentPoseTap() { return *tap_; }
    Playback& playback() { return *playback_; }
    DragPanel& dragPanel() { return *dragPanel_; }
    CommandLink& commandLink() { return *commandLink_; }
    // Whether every port number stands for the simulated line.
    bool simulatedOnly() const { return options_.simulatedLine; }

    // Runs one operation. No failure ends the program: an exception is
    // reported in an "Error!" box and the work goes on. Operations may nest
    // (a move started from inside another); the work that waited for the
    // operation runs once the outermost one has ended.
    void run(const std::function<void()>& operation);
    // An operation is running.
    bool busy() const { return depth_ > 0; }
    // The robot moves or a sequence plays, and `stop` would end it.
    bool stoppable() const;
    // Stops the move or playback under way (Esc, the Stop button).
    void stop();

    enum class CloseAnswer
    {
        Close, // the program has ended: let the window close
        Stay,  // the user chose to stay
        Wait   // an operation runs: closeDue follows once it has ended
    };
    // A request to close the window: every way of closing runs Exit (its
    // questions may refuse), once.
    CloseAnswer requestClose();

    // The window is going: no waiting work runs any more.
    void shutDown() { shutDown_ = true; }
    bool isShutDown() const { return shutDown_; }

Q_SIGNALS:
    // A close request waited for an operation that has now ended.
    void closeDue();

private:
    void handlePeerTextWhenIdle();

    Options options_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<SimulatedSscLine> simulated_;
    std::unique_ptr<SerialPort> device_;
    std::unique_ptr<PortSelector> selector_;
    std::unique_ptr<SentPoseTap> tap_;
    std::unique_ptr<ServoMonitor> monitor_;
    std::unique_ptr<RobotController> robot_;
    std::unique_ptr<DragPanel> dragPanel_;
    std::unique_ptr<Playback> playback_;
    // The command link goes before the transport it talks through.
    std::unique_ptr<LocalLinkTransport> linkTransport_;
    std::unique_ptr<CommandLink> commandLink_;

    int depth_ = 0;
    bool closePending_ = false;
    bool ended_ = false;
    bool shutDown_ = false;
    // Link text arrived while an operation ran: handled when it has ended.
    bool linkTextWaiting_ = false;
};

} // namespace kavrel
