#pragma once

#include "core/Pose.h"
#include "core/RobotControl.h"
#include "serial/DrainWatch.h"
#include "serial/MotionTracker.h"
#include "serial/RealTimePriority.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace kavrel {

class Clock;
class SerialPort;
class Session;

// On Line and Off Line operation over one serial port: the line settings and
// the port choice, the servo command, the timed live moves between two poses
// (the poses of two steps, or home and a step), the step-by-step walk, the
// home procedure and the refresh. Moves take their poses as values: the step
// table only ever holds the sequence.
//
// Moves and playback wait on the clock and the port without handling user
// input; they sleep until the next moment they need (the next command of a
// move, room for the stream) and only let the window paint meanwhile
// (EventPump), and Esc or the Stop button stop them (requestStop). Every wait
// is bounded: a
// port that fails while the link sends (a refused write, a pending count of -1,
// or output that stops leaving) stops all sending at once; when the outermost
// operation returns, the port is closed, the status line says what happened and
// the program is Off Line, with the table as it was before the failed move.
//
// The line's state (On Line or Off Line, whether playing is possible, the baud
// rate and the port in use) is announced with `stateChanged` for the window
// to show.
class RobotController : public QObject, public RobotControl
{
    Q_OBJECT
public:
    // checkedPort() while no port is in use.
    static constexpr int NoPort = -1;

    RobotController(Session& session, SerialPort& port, Clock& clock);

    // RobotControl
    bool isOnLine() const override { return onLine_; }
    void selectOnLine() override;
    void selectOffLine() override;
    void setBaudRate(int baud) override;
    void setCommPort(int port) override;
    void refreshRobot() override;
    void sendServo(int servo, int position) override;
    void walkTo(int target) override;
    void moveBetweenSteps(int startCol, int finalCol) override;

    // Whether the sequence can be played: On Line, once the switch has
    // brought the robot to step 1. Paste Overwriting Cells is possible only
    // while it cannot. Before the first switch both are.
    bool canPlay() const { return playing_.value_or(true); }
    bool canPasteOverwriting() const { return !playing_.value_or(false); }
    // The baud rate last chosen (2400 or 9600; 0 before the first choice).
    int baudRate() const { return baudRate_; }
    // The number of the port last opened (0 is the simulated line), or NoPort
    // when none is open or the last opening failed.
    int checkedPort() const { return checkedPort_; }
    // What the open port drives: the device (such as "/dev/ttyUSB0"; empty
    // when the port has no device name) or the simulated line, which drives
    // no robot. Both are cleared while no port is open.
    const QString& device() const { return device_; }
    bool onSimulatedLine() const { return simulatedLine_; }

    // The home procedure: through the intermediate homes to the final homes.
    // On Line the robot moves; in every mode the current step takes the home
    // pose, so that it agrees with the robot again.
    void moveHome();

    // Button actions of the main window.
    void homeServosClicked();
    void refreshRobotClicked() { refreshRobot(); }
    // KeyDown of optOnLine / optOffLine: Enter hands the focus to the table.
    void modeOptionKeyDown(int keyCode);

    // Set by the command link: pokes the pose the robot now holds when its
    // conversation is Automatic. Left empty while no command link exists; the
    // link calls it at the end of every move, after a refresh and after
    // playing. `pose` is the pose a move between poses ended at; null means
    // the current step's cells.
    std::function<void(const Pose* pose)> pokeIfAutomatic;

    // For playback and the command-line player: the port, the clock and the
    // session this link sends through.
    SerialPort& port() { return port_; }
    Clock& clock() { return clock_; }
    Session& session() { return s_; }

    // Runs `work` as one operation of the link: when the port fails inside it,
    // the failure is reported once, after `work` has unwound.
    template <typename F> void operation(F&& work)
    {
        if (depth_++ == 0)
            stopRequested_ = false;
        work();
        if (--depth_ == 0 && failed_)
            finishFailure();
    }

    // True once the port has failed inside the running operation: every sender
    // stops and returns.
    bool lineFailed() const { return failed_; }

    // The robot moves or a sequence plays: a stop is possible (announced with
    // stateChanged as it begins and ends).
    bool moving() const { return motion_ > 0; }
    // Marks a move or a playback for the time it runs. Nested marks count as
    // one.
    class Motion
    {
    public:
        explicit Motion(RobotController& link);
        ~Motion();
        Motion(const Motion&) = delete;
        Motion& operator=(const Motion&) = delete;

    private:
        RobotController& link_;
    };
    // Stops the move or the playback under way at once (Esc, the Stop
    // button, a close request): nothing more is written, and what the port
    // still holds is thrown away, so the robot holds where the last command
    // that left the line put it. The port stays open and the mode stays; the
    // operation unwinds with the current step on the last step the robot
    // reached and the status line saying where it stopped. Nothing happens
    // while the robot is still.
    void requestStop();
    // True once a stop was asked for in the running operation (until the
    // next one begins): every sender stops and returns.
    bool stopRequested() const { return stopRequested_; }
    // The bytes the port still held when the stop came (thrown away, or for
    // the rest of a command, still leaving).
    std::int64_t heldAtStop() const { return heldAtStop_; }
    // Whether a sender should give up: a failure or a stop.
    bool halted() const { return failed_ || stopRequested_; }
    // Records a failure of the port (reason for the status line); closes it.
    void portFailed(const QString& reason);

    // Stops all sending at once at the user's request (Ctrl+C in the
    // command-line player): the port drops what it still holds and closes,
    // and once the operation has unwound the status line reads `text` and the
    // program is Off Line.
    void stopSending(const QString& text);
    // True once stopSending ran (until the next successful port opening).
    bool stoppedByUser() const { return stoppedByUser_; }

    // Writes bytes for a sender that watches the line itself (playback): false
    // and a recorded failure when the port refuses them.
    bool writeChecked(const QByteArray& bytes);
    // Waits until the port has sent everything, calling `progress` with the
    // pending count on every look. False (and a recorded failure) when the port
    // fails or its output stops leaving (its pending count stands still for
    // longer than DrainWatch allows); however long a slow line takes, it is
    // waited for while its count keeps going down. It sleeps until the moment
    // the count should reach zero at the line rate, looking at least every
    // PollInterval seconds.
    bool waitUntilSent(const std::function<void(std::int64_t)>& progress);
    static constexpr double PollInterval = 0.1;
    // The port's pending count, sampled for the stall watch: -1 (and a
    // recorded failure) when the port has failed or its output stopped
    // leaving.
    std::int64_t samplePending();
    // Sleeps until the clock reaches `t`, handing the window its events
    // meanwhile (a stop from them ends the wait at once). False as soon as a
    // stop or a failure has come. In a live move the sleep on the clock and
    // the writes after it run at real-time priority where the system grants
    // it (RealTimePriority); the window's events are handled at normal
    // priority, up to TimedEventSlack before the moment.
    bool waitUntil(double t);
    static constexpr double EventSlack = 0.002;
    static constexpr double TimedEventSlack = 0.005;

    // Where the playback or the walk under way stands, for the window.
    MotionTracker& tracker() { return tracker_; }

    // Extra time a stalled queue is given before the port counts as failed.
    void setDrainMargin(double seconds) { watch_ = DrainWatch(seconds); }

Q_SIGNALS:
    void stateChanged();

private:
    template <class T> void setLineState(T& field, T value)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT stateChanged();
    }
    void setModeChecks(bool onLine);
    // The port in use, as device() and onSimulatedLine() show it.
    void setPortInUse(int port);
    void setPlayEnabled(bool enabled);
    void onLineSwitch();
    void offLineSwitch();
    void finishFailure();
    void poke(const Pose* pose = nullptr);
    // The timed move from one pose to another over the servos of the table's
    // units, in real time, whatever the mode; empties the status line on
    // arrival. False when the port failed or a stop came on the way.
    bool travel(const Pose& from, const Pose& to);
    // The home procedure. Leaving On Line, the robot moves although the
    // program is already Off Line and the table is left as it is; otherwise
    // the robot moves only On Line and the current step takes the home pose.
    void home(bool leavingOnLine);
    bool outputStalled(std::int64_t pending);
    // keepPainting between the rounds of a live move: painting runs at
    // normal priority.
    void paintBetweenRounds();
    // "Stopped at step 3 of 9. The robot holds between steps 3 and 4."
    QString stoppedBetween(int from, int to) const;
    void resetWatch();
    // Runs the thread at real-time priority, where the system grants it, for
    // a live move or a walk of them; nested scopes count as one.
    class TimedScope
    {
    public:
        explicit TimedScope(RobotController& link);
        ~TimedScope();
        TimedScope(const TimedScope&) = delete;
        TimedScope& operator=(const TimedScope&) = delete;

    private:
        RobotController& link_;
    };

    Session& s_;
    SerialPort& port_;
    Clock& clock_;
    bool onLine_ = false;
    // Whether the last switch opened playing; none before the first switch.
    std::optional<bool> playing_;
    int baudRate_ = 0;
    int checkedPort_ = NoPort;
    QString device_;
    bool simulatedLine_ = false;

    int depth_ = 0;
    int motion_ = 0;
    bool stopRequested_ = false;
    std::int64_t heldAtStop_ = 0;
    bool failed_ = false;
    QString failure_;
    QString stopText_;
    bool stoppedByUser_ = false;
    // Watches the port's queue over the whole time it is open: bytes a bridged
    // line has taken ahead of its count are remembered from piece to piece.
    DrainWatch watch_;
    std::int64_t unsampled_ = 0; // bytes written since the watch's last sample
    MotionTracker tracker_;
    // The live move under way that the tracker follows: a walk's, the
    // homing's or the one from home to step 1 (Idle otherwise); travel adds
    // its time.
    MotionPosition move_;
    // Sets move_ for its lifetime; the tracker is told the motion has ended
    // when the outermost one goes.
    class FollowedMoves;
    // Raised while a live move or a walk runs (timedDepth_ above 0), except
    // while the window handles its events.
    RealTimePriority priority_;
    int timedDepth_ = 0;
};

} // namespace kavrel
