/*
 * Builds the session with its serial line, robot, playback and command link, and runs operations
 * on them one inside another if need be. run() counts the nesting and turns exceptions into a
 * message box. Peer text and close requests that arrive while an operation is busy are only noted
 * in flags; the outermost run() picks them up when it ends.
 */
#include "program/Program.h"

#include "core/DataFile.h"
#include "core/Session.h"
#include "edit/DragPanel.h"
#include "remote/CommandLink.h"
#include "remote/LocalLinkTransport.h"
#include "serial/Playback.h"
#include "serial/PortSelector.h"
#include "serial/QtSerialPort.h"
#include "serial/RobotController.h"
#include "serial/SentPoseTap.h"
#include "serial/ServoMonitor.h"
#include "serial/SimulatedSscLine.h"
#include "serial/SteadyClock.h"

#include <QTimer>
#include <exception>

namespace kavrel {

Program::Program(Frontend frontend, Options options) : options_(std::move(options))
{
    session_ = std::make_unique<Session>(frontend);
    session_->programFolder = options_.programFolder;
    clock_ = std::make_unique<SteadyClock>();
    simulated_ = std::make_unique<SimulatedSscLine>(*clock_);
    SerialPort* device = options_.devicePort;
    if (!device) {
        device_ = std::make_unique<QtSerialPort>();
        device = device_.get();
    }
    // With the simulated line chosen, both ports given to the selector are the simulated one, so
    // the device is created or passed in but not handed on.
    selector_ =
        std::make_unique<PortSelector>(*simulated_, options_.simulatedLine ? *simulated_ : *device);
    // Every write of the link passes the tap, which keeps what the units have
    // received for the servo monitor.
    tap_ = std::make_unique<SentPoseTap>(*selector_);
    monitor_ = std::make_unique<ServoMonitor>(*tap_, *simulated_);
    robot_ = std::make_unique<RobotController>(*session_, *tap_, *clock_);
    session_->setRobot(robot_.get());
    dragPanel_ = std::make_unique<DragPanel>(*session_);
    playback_ = std::make_unique<Playback>(*session_, *robot_);
    linkTransport_ = std::make_unique<LocalLinkTransport>();
    commandLink_ = std::make_unique<CommandLink>(*session_, *linkTransport_, *robot_, *playback_);
    commandLink_->textWaiting = [this] { handlePeerTextWhenIdle(); };
}

Program::~Program()
{
    shutDown_ = true;
    // The command link refers to the transport, so it goes first. The session holds a plain
    // pointer to the robot, which is cleared before the robot is destroyed.
    commandLink_.reset();
    linkTransport_.reset();
    session_->setRobot(nullptr);
}

void Program::run(const std::function<void()>& operation)
{
    ++depth_;
    // Catching here means a failed operation still reaches the decrement and the deferred work
    // below.
    try {
        operation();
    } catch (const std::exception& e) {
        MessageBoxes::Message m;
        m.title = QStringLiteral("Error!");
        m.text = QStringLiteral("The operation failed: ") + QString::fromLocal8Bit(e.what());
        m.icon = MessageBoxes::Icon::Exclamation;
        session_->ui.boxes.ask(m);
    }
    --depth_;
    // An inner run() ends with a depth of 1 or more and leaves both flags for the outermost one.
    // The flag is cleared first because the handler may set it again.
    if (depth_ == 0 && linkTextWaiting_) {
        linkTextWaiting_ = false;
        handlePeerTextWhenIdle();
    }
    if (depth_ == 0 && closePending_) {
        closePending_ = false;
        // The zero timer lets the callers of run() return to the event loop before the close is
        // taken up.
        QTimer::singleShot(0, this, &Program::closeDue);
    }
}

bool Program::stoppable() const
{
    return robot_->moving();
}

void Program::stop()
{
    robot_->requestStop();
}

Program::CloseAnswer Program::requestClose()
{
    if (ended_)
        return CloseAnswer::Close;
    if (busy()) {
        // A moving robot stops first; Exit asks its questions once the
        // operation has unwound.
        closePending_ = true;
        robot_->requestStop();
        return CloseAnswer::Wait;
    }
    // If the exit throws, run() shows the box and this stays false, so the answer is Stay.
    bool end = false;
    run([&] { end = datafile::exitProgram(*session_); });
    ended_ = end;
    return end ? CloseAnswer::Close : CloseAnswer::Stay;
}

void Program::handlePeerTextWhenIdle()
{
    // Text from the peer is handled on this thread from the event loop, never
    // inside another operation (its busy loops let timers and sockets run).
    QTimer::singleShot(0, this, [this] {
        // The state is tested when the timer fires, not when it was set: the text may have been
        // handled or an operation started in between.
        if (shutDown_ || !commandLink_->hasPending())
            return;
        if (busy()) {
            linkTextWaiting_ = true;
            return;
        }
        run([this] { commandLink_->flushPending(); });
    });
}

} // namespace kavrel
