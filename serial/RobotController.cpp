#include "serial/RobotController.h"

#include "core/Numbers.h"
#include "core/Session.h"
#include "core/TextRules.h"
#include "core/StepBoxes.h"
#include "core/InCodes.h"
#include "edit/StepCheck.h"
#include "serial/Clock.h"
#include "serial/SerialPort.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace kavrel {

namespace {

constexpr int kEnterKey = 13;

// How often a live move of a walk tells its position (for the playhead): at
// least as often as the window paints.
constexpr double WalkReportInterval = 0.02;

std::size_t at(int row)
{
    return static_cast<std::size_t>(row);
}

} // namespace

class RobotController::FollowedMoves
{
public:
    FollowedMoves(RobotController& link, const MotionPosition& p) : link_(link), outer_(link.move_)
    {
        link_.move_ = p;
    }
    ~FollowedMoves()
    {
        link_.move_ = outer_;
        if (!outer_.active())
            link_.tracker_.finish();
    }
    FollowedMoves(const FollowedMoves&) = delete;
    FollowedMoves& operator=(const FollowedMoves&) = delete;

private:
    RobotController& link_;
    const MotionPosition outer_;
};

RobotController::RobotController(Session& session, SerialPort& port, Clock& clock)
    : s_(session), port_(port), clock_(clock)
{
}

// ---------------------------------------------------------------- line state

void RobotController::setBaudRate(int baud)
{
    operation([&] {
        const int rate = baud == 2400 ? 2400 : 9600;
        setLineState(baudRate_, rate);
        if (rate == 2400)
            s_.status(QStringLiteral(
                "Baudrate set to 2400. Warning:SSC won't respond if set to 9600 baud."));
        s_.config.baudRate = rate;
        port_.setLineSettings(LineSettings{rate});
    });
}

void RobotController::setPortInUse(int port)
{
    const bool open = port != NoPort && port_.isOpen();
    setLineState(device_, open ? port_.deviceName() : QString());
    setLineState(simulatedLine_, open && port_.isSimulated());
    setLineState(checkedPort_, port);
}

void RobotController::setCommPort(int n)
{
    operation([&] {
        if (port_.isOpen())
            port_.close();
        setLineState(checkedPort_, n);
        s_.config.commPort = static_cast<std::int16_t>(n);
        resetWatch();
        if (port_.open(n, LineSettings{s_.config.baudRate})) {
            stoppedByUser_ = false;
            setPortInUse(n);
            s_.status(QStringLiteral("Com Port ") + QString::number(n) +
                      QStringLiteral(" successfully opened."));
            return;
        }
        const QString reason = port_.errorString();
        setPortInUse(NoPort);
        selectOffLine();
        MessageBoxes::Message m;
        m.title = QStringLiteral("Com Port Problem");
        m.text = QStringLiteral("Error opening com port ") + QString::number(n) +
                 QStringLiteral(" . Please try onother one.");
        m.icon = MessageBoxes::Icon::Stop;
        m.detail = text::printable(reason);
        s_.ui.boxes.ask(m);
    });
}

void RobotController::sendServo(int servo, int position)
{
    operation([&] {
        if (halted() || !port_.isOpen() || servo < 0 || servo > 255)
            return;
        // A position beyond the command byte would reach the controller as
        // another number altogether; it goes out as the nearer end instead.
        const int p = std::clamp(position, 0, 255);
        const char command[3] = {static_cast<char>(255), static_cast<char>(servo),
                                 static_cast<char>(p)};
        if (!port_.write(QByteArrayView(command, 3))) {
            portFailed(port_.errorString());
            return;
        }
        unsampled_ += 3;
        const std::int64_t pending = port_.pendingOutput();
        if (pending < 0) {
            portFailed(port_.errorString());
            return;
        }
        if (outputStalled(pending))
            portFailed(QStringLiteral("its output stopped leaving"));
    });
}

// ------------------------------------------------------------------ failures

void RobotController::portFailed(const QString& reason)
{
    if (failed_)
        return;
    failed_ = true;
    failure_ = reason;
    // Sending stops at once: what the port still holds would never leave (a
    // stalled line) or would arrive after the failure was reported, and a
    // close that waited for it would hold the program up.
    port_.discardOutput();
    port_.close();
}

bool RobotController::outputStalled(std::int64_t pending)
{
    const std::int64_t written = unsampled_;
    unsampled_ = 0;
    return watch_.stalled(clock_.now(), pending, written, s_.config.baudRate);
}

void RobotController::resetWatch()
{
    watch_.reset();
    unsampled_ = 0;
}

RobotController::TimedScope::TimedScope(RobotController& link) : link_(link)
{
    if (link_.timedDepth_++ == 0)
        link_.priority_.raise();
}

RobotController::TimedScope::~TimedScope()
{
    if (--link_.timedDepth_ == 0)
        link_.priority_.lower();
}

RobotController::Motion::Motion(RobotController& link) : link_(link)
{
    if (link_.motion_++ == 0)
        Q_EMIT link_.stateChanged();
}

RobotController::Motion::~Motion()
{
    if (--link_.motion_ == 0)
        Q_EMIT link_.stateChanged();
}

void RobotController::requestStop()
{
    if (!moving() || halted())
        return;
    stopRequested_ = true;
    heldAtStop_ = port_.isOpen() ? std::max<std::int64_t>(port_.pendingOutput(), 0) : 0;
    port_.discardOutput();
    // The count fell by what was thrown away, not by what left.
    resetWatch();
}

void RobotController::stopSending(const QString& text)
{
    if (failed_)
        return;
    failed_ = true;
    stoppedByUser_ = true;
    stopText_ = text;
    port_.discardOutput();
    port_.close();
    if (depth_ == 0)
        finishFailure();
}

bool RobotController::writeChecked(const QByteArray& bytes)
{
    if (halted() || !port_.isOpen())
        return false;
    // An empty write (the last piece of a stream that fills whole pieces)
    // carries nothing that could fail.
    if (bytes.isEmpty()) {
        port_.write(bytes);
        return true;
    }
    if (!port_.write(bytes)) {
        portFailed(port_.errorString());
        return false;
    }
    unsampled_ += bytes.size();
    return true;
}

std::int64_t RobotController::samplePending()
{
    const std::int64_t pending = port_.pendingOutput();
    if (pending < 0) {
        portFailed(port_.errorString());
        return -1;
    }
    // Every look is a sample, so that the watch sees bytes vanish from the
    // count at once.
    if (outputStalled(pending)) {
        portFailed(QStringLiteral("its output stopped leaving"));
        return -1;
    }
    return pending;
}

bool RobotController::waitUntil(double t)
{
    // Events are awaited in the window's event loop while the moment is
    // further off than the slack; the rest is slept on the clock. In a live
    // move the event loop runs at normal priority, whose wake-up comes a few
    // milliseconds late at times on a busy machine: its slack is wider, and
    // the rest is slept without painting.
    const bool timed = timedDepth_ > 0;
    const bool window = s_.ui.pump.hasEventLoop();
    const double slack = timed ? TimedEventSlack : EventSlack;
    // The longest sleep on the clock between two looks for a stop (Ctrl+C
    // in the command-line player also ends a sleep at once).
    constexpr double LongestSleep = 0.02;
    for (;;) {
        if (halted())
            return false;
        const double now = clock_.now();
        const double left = t - now;
        if (left <= 0)
            return true;
        if (left > slack) {
            if (window)
                priority_.lower();
            if (s_.ui.pump.awaitEvents(left - slack))
                continue;
        }
        if (!timed || !window)
            s_.ui.pump.keepPainting();
        if (halted())
            return false;
        if (timed)
            priority_.raise();
        clock_.sleepUntil(std::min(t, now + LongestSleep));
    }
}

void RobotController::paintBetweenRounds()
{
    if (!s_.ui.pump.paintingDue()) {
        s_.ui.pump.keepPainting();
        return;
    }
    priority_.lower();
    s_.ui.pump.keepPainting();
    if (timedDepth_ > 0)
        priority_.raise();
}

bool RobotController::waitUntilSent(const std::function<void(std::int64_t)>& progress)
{
    if (halted())
        return false;
    // Bounded by the stall rule alone: the wait goes on as long as the queue
    // keeps going down, however slowly the line or a bridge behind it drains.
    for (;;) {
        const std::int64_t pending = samplePending();
        if (pending < 0 || stopRequested_)
            return false;
        if (progress)
            progress(pending);
        if (pending == 0)
            return true;
        const double now = clock_.now();
        const double empty =
            now + DrainWatch::lineTime(static_cast<double>(pending), s_.config.baudRate);
        if (!waitUntil(std::min(empty, now + PollInterval)))
            return false;
    }
}

void RobotController::finishFailure()
{
    failed_ = false;
    const QString reason = failure_;
    const QString stopText = stopText_;
    failure_.clear();
    stopText_.clear();
    resetWatch();
    setPortInUse(NoPort);
    s_.ui.progress.setProgress(0);
    // With the port closed the Off Line switch only resets the controls.
    selectOffLine();
    if (!stopText.isEmpty()) {
        s_.status(stopText);
        return;
    }
    QString text = QStringLiteral("Sending stopped: Com Port ") +
                   QString::number(s_.config.commPort) + QStringLiteral(" failed");
    if (!reason.isEmpty())
        text += QStringLiteral(" (") + reason + u')';
    text += QStringLiteral(". Now Off Line; choose a Comm Port to reconnect.");
    s_.status(text);
}

void RobotController::poke(const Pose* pose)
{
    if (pokeIfAutomatic)
        pokeIfAutomatic(pose);
}

// ------------------------------------------------------------- the switches

void RobotController::setModeChecks(bool onLine)
{
    setLineState(onLine_, onLine);
}

void RobotController::setPlayEnabled(bool enabled)
{
    setLineState(playing_, std::optional<bool>(enabled));
}

void RobotController::selectOnLine()
{
    // The mode turns On Line once the robot stands at step 1; a switch that
    // is refused leaves it Off Line throughout, and says so again, so that a
    // window takes back the On Line option the user selected.
    operation([&] { onLineSwitch(); });
    if (!onLine_)
        Q_EMIT stateChanged();
}

void RobotController::selectOffLine()
{
    operation([&] {
        setModeChecks(false);
        offLineSwitch();
    });
}

void RobotController::onLineSwitch()
{
    StepTable& g = s_.grid;
    if (!port_.isOpen()) {
        s_.status(QStringLiteral("Error! Comm port not opened."));
        selectOffLine();
        return;
    }
    if (!checkSteps(s_, 1, g.stepCount())) {
        selectOffLine();
        return;
    }
    // The robot jumps to its home pose, then moves in real time to step 1.
    const int n = g.lastServoRow();
    Pose home{};
    {
        const Motion motion(*this);
        for (int r = StepTable::FirstServoRow; r <= n && !halted(); ++r) {
            home[at(r - 4)] = s_.config.limited(r, s_.config.finalHome[at(r)]);
            sendServo(r - 4, home[at(r - 4)]);
        }
        if (!halted()) {
            g.setSelection(StepTable::InRow, n, 1, 1);
            const FollowedMoves follow(*this,
                                       MotionPosition{MotionPosition::Kind::FromHome, 1, 0, 1, 1});
            if (travel(home, poseOfColumn(g, 1))) {
                s_.currentColumn = 1;
                poke();
            }
        }
    }
    if (stopRequested_ && !failed_)
        s_.status(QStringLiteral("Stopped on the way to step 1; still Off Line. The robot holds "
                                 "between its home pose and step 1."));
    if (halted())
        return;
    setModeChecks(true);
    setPlayEnabled(true);
    s_.status(QStringLiteral("Online operation enabled."));
    normaliseInCodes(s_);
    g.recomputeTotalTimes();
    g.setCursor(StepTable::InRow, 1);
    g.setSelection(StepTable::InRow, StepTable::InRow, 1, 1);
    s_.currentColumn = 1;
    stepboxes::showCurrentStep(s_);
}

void RobotController::offLineSwitch()
{
    StepTable& g = s_.grid;
    const TextTable::Selection selection = g.selection();
    setPlayEnabled(false);
    for (int i = 1; i <= SessionState::Interpolations; ++i)
        s_.state.setInterpolationEnabled(i, true);
    if (port_.isOpen() && !halted()) {
        home(true);
        g.setSelection(selection);
        if (!halted())
            s_.status(QStringLiteral(
                "Offline operatio is now enabled. You may edit the sequence freely."));
    }
}

void RobotController::modeOptionKeyDown(int keyCode)
{
    if (keyCode == kEnterKey)
        s_.state.requestFocus(FocusTarget::StepTable);
}

// ------------------------------------------------------------------- moves

void RobotController::moveBetweenSteps(int startCol, int finalCol)
{
    operation([&] {
        if (onLine_ && !halted()) {
            StepTable& g = s_.grid;
            g.setSelection(StepTable::InRow, g.lastServoRow(), finalCol, finalCol);
            // A move of its own (deleting steps On Line first moves the robot
            // to the step that takes their place) is followed as a walk of
            // one move; a walk follows its moves itself.
            std::optional<FollowedMoves> follow;
            if (!move_.active())
                follow.emplace(*this,
                               MotionPosition{MotionPosition::Kind::Walk, finalCol, 0, 1, 1});
            // A move the port broke off leaves the robot's pose unknown: the
            // current step stays as it was and the failure takes the program
            // Off Line. A stopped move leaves the robot between the two steps,
            // the current step on the one it came from.
            if (!travel(poseOfColumn(g, startCol), poseOfColumn(g, finalCol))) {
                if (stopRequested_ && !failed_)
                    s_.status(stoppedBetween(startCol, finalCol));
                return;
            }
            s_.currentColumn = finalCol;
        }
        poke();
    });
}

namespace {

// One servo of a timed move: the cubic p(t) = p0 + a2 t^2 + a3 t^3 from p0 at
// t = 0 to p1 at t = T, whose value only ever goes one way.
struct MovingServo
{
    int servo;
    int p0;
    int p1;
    double a2 = 0;
    double a3 = 0;
    int last;        // the position sent last
    double next = 0; // the earliest moment its rounded position can change

    int positionAt(double t) const
    {
        return static_cast<int>(num::roundHalfEven(p0 + a2 * t * t + a3 * t * t * t));
    }

    // The moment after `t` (seconds into the move of duration T) at which the
    // curve crosses the rounding boundary beyond the last position sent; T
    // when it does not before the end.
    double nextChange(double t, double T) const
    {
        const double d = p1 - p0;
        const double boundary = last + (d > 0 ? 0.5 : -0.5);
        const double y = (boundary - p0) / d;
        if (y >= 1.0)
            return T;
        // The inverse of 3u^2 - 2u^3 on [0, 1].
        const double u = y <= 0.0 ? 0.0 : 0.5 - std::sin(std::asin(1.0 - 2.0 * y) / 3.0);
        // Just past the boundary, and always later than t: at the boundary
        // itself the position may still round back (half to even).
        return std::min(T, std::max(u * T, t) + 1e-6);
    }
};

} // namespace

bool RobotController::travel(const Pose& from, const Pose& to)
{
    std::vector<MovingServo> servos;
    const int level = std::clamp(s_.speedLevel, 1, RobotConfig::Levels);
    const int n = s_.grid.lastServoRow();
    double T = 0;
    for (int r = StepTable::FirstServoRow; r <= n; ++r) {
        const int p0 = from[at(r - 4)];
        const int p1 = to[at(r - 4)];
        if (p0 == p1)
            continue;
        const double v = s_.config.velocityAt(r, level);
        T = std::max(T, std::fabs(1.5 * (p1 - p0) * v / 17000.0));
        servos.push_back(MovingServo{r - 4, p0, p1, 0, 0, p0});
    }

    // The commands leave at their moments only if the thread wakes in time:
    // the move, its last commands included, runs at real-time priority where
    // that is granted.
    std::optional<TimedScope> timed;
    if (T > 0) {
        const Motion motion(*this);
        if (move_.active()) {
            move_.seconds = 0;
            move_.totalSeconds = T;
            tracker_.report(move_);
        }
        const double start = clock_.now();
        // After the start: the first position is due well after it.
        timed.emplace(*this);
        for (MovingServo& m : servos) {
            const double d = m.p1 - m.p0;
            m.a2 = 3.0 * d / (T * T);
            m.a3 = -2.0 * d / (T * T * T);
            m.next = start + m.nextChange(0.0, T);
        }
        // Each round sends the servos whose position has changed by now and
        // sleeps until the next moment one will, or until the walk's
        // position is due to be told again. Moments are compared as clock
        // times, so that waking at one always finds its servo due.
        while (!halted()) {
            const double now = clock_.now();
            const double t = now - start;
            if (t >= T || now >= start + T)
                break;
            double next = start + T;
            for (MovingServo& m : servos) {
                if (m.next <= now) {
                    const int x = m.positionAt(t);
                    if (x != m.last) {
                        sendServo(m.servo, x);
                        if (halted())
                            break;
                        m.last = x;
                    }
                    m.next = std::max(start + m.nextChange(t, T), now + 1e-6);
                }
                next = std::min(next, m.next);
            }
            if (move_.active()) {
                move_.seconds = t;
                tracker_.report(move_);
                next = std::min(next, now + WalkReportInterval);
            }
            // A round that is behind its moments does not wait at all: the
            // window still gets its events between rounds.
            paintBetweenRounds();
            if (halted() || !waitUntil(next))
                break;
        }
    }
    for (const MovingServo& m : servos) {
        if (halted())
            break;
        sendServo(m.servo, m.p1);
    }
    if (halted())
        return false;
    s_.status(QString());
    return true;
}

QString RobotController::stoppedBetween(int from, int to) const
{
    const int a = std::min(from, to);
    const int b = std::max(from, to);
    return QStringLiteral("Stopped at step ") + QString::number(from) + QStringLiteral(" of ") +
           QString::number(s_.grid.stepCount()) +
           QStringLiteral(". The robot holds between steps ") + QString::number(a) +
           QStringLiteral(" and ") + QString::number(b) + u'.';
}

void RobotController::walkTo(int target)
{
    operation([&] {
        // Only a step holds a pose: the caption column and the blank column
        // after the last step would send every servo to position 0.
        StepTable& g = s_.grid;
        if (!onLine_ || target == s_.currentColumn || target < 1 || target > g.stepCount())
            return;
        const int row = g.cursorRow();
        const int n = std::abs(target - s_.currentColumn);
        const int dir = target > s_.currentColumn ? 1 : -1;
        const Motion motion(*this);
        {
            FollowedMoves follow(*this, MotionPosition{});
            // One raise for the whole walk: going back to normal priority
            // lets another thread take the processor at once.
            const TimedScope timed(*this);
            for (int b = 1; b <= n && !halted(); ++b) {
                s_.ui.progress.setProgress(static_cast<int>(num::roundHalfEven(b * 100.0 / n)));
                // The window follows the move: step b of n, into the next column.
                move_ = MotionPosition{MotionPosition::Kind::Walk, s_.currentColumn + dir, 0, b, n};
                tracker_.report(move_);
                moveBetweenSteps(s_.currentColumn, s_.currentColumn + dir);
            }
        }
        s_.ui.progress.setProgress(0);
        g.setCursorRow(row);
        g.setSelection(row, row, target, target);
    });
}

// ------------------------------------------------------------ home, refresh

void RobotController::moveHome()
{
    home(false);
}

void RobotController::home(bool leavingOnLine)
{
    operation([&] {
        StepTable& g = s_.grid;
        const RobotConfig& cfg = s_.config;
        const int row = g.cursorRow();
        const int c = s_.currentColumn;
        const int n = g.lastServoRow();
        const int cursorCol = g.cursorCol();

        bool atHome = true;
        for (int r = StepTable::FirstServoRow; r <= n && atHome; ++r)
            atHome = g.cell(r, cursorCol) == QString::number(cfg.finalHome[at(r)]);
        if (atHome) {
            refreshRobot();
            if (!failed_)
                s_.status(
                    QStringLiteral("Robot is already at home. Servos positions were refreshed."));
            g.setCursorRow(row);
            return;
        }

        // The intermediate pose: the servos with an intermediate home there,
        // the others where the current step has them. Then the final homes.
        const Pose step = poseOfColumn(g, c);
        Pose between = step;
        Pose homes{};
        for (int r = StepTable::FirstServoRow; r <= n; ++r) {
            const int mid = cfg.intermediateHome[at(r)];
            if (mid > 0)
                between[at(r - 4)] = cfg.limited(r, mid);
            homes[at(r - 4)] = cfg.limited(r, cfg.finalHome[at(r)]);
        }
        const bool moves = onLine_ || leavingOnLine;
        const Motion motion(*this);
        // The window follows the moves that move anything: move k of n.
        const bool firstMoves = moves && between != step;
        const int count = (firstMoves ? 1 : 0) + (moves && homes != between ? 1 : 0);
        const FollowedMoves follow(*this,
                                   MotionPosition{MotionPosition::Kind::Homing, c, 0, 1, count});

        // Phase 1: the servos with an intermediate home get out of the way.
        if (!moves) {
            poke();
        } else {
            g.setSelection(StepTable::InRow, n, c, c);
            if (travel(step, between))
                poke(&between);
        }
        // Phase 2: every servo to its final home. Homing from the Home Servos
        // button leaves the home pose in the current step; a homing the port
        // broke off leaves the step as it was.
        if (!halted()) {
            if (moves) {
                g.setSelection(StepTable::InRow, n, c, c);
                move_.step = firstMoves ? 2 : 1;
                travel(between, homes);
            }
            if (!halted()) {
                if (!leavingOnLine) {
                    TableUpdate batch(g);
                    for (int r = StepTable::FirstServoRow; r <= n; ++r)
                        g.setCell(r, c, QString::number(homes[at(r - 4)]));
                }
                poke(leavingOnLine ? &homes : nullptr);
            }
        }
        if (stopRequested_ && !failed_)
            s_.status(QStringLiteral("Stopped on the way home. The robot holds between step ") +
                      QString::number(c) + QStringLiteral(" and its home pose."));
        g.setCursorCol(s_.currentColumn);
        g.setSelectionCols(s_.currentColumn, s_.currentColumn);
        g.setCursorRow(row);
    });
}

void RobotController::homeServosClicked()
{
    operation([&] { moveHome(); });
    s_.state.requestFocus(FocusTarget::StepTable);
}

void RobotController::refreshRobot()
{
    operation([&] {
        StepTable& g = s_.grid;
        if (!port_.isOpen()) {
            s_.status(QStringLiteral("Error! Comm port not opened."));
        } else if (onLine_) {
            const int col = g.cursorCol();
            for (int r = StepTable::FirstServoRow; r <= g.lastServoRow() && !failed_; ++r)
                sendServo(r - 4, num::cellInt(g.cell(r, col)));
            if (!failed_)
                s_.status(QStringLiteral("Servos positions were refreshed."));
        } else {
            const int servos = 8 * g.units();
            for (int servo = 0; servo < servos && !failed_; ++servo)
                sendServo(servo, s_.config.finalHome[at(servo + 4)]);
            if (!failed_)
                s_.status(QStringLiteral("Servos positions refreshed to Home."));
        }
        if (!failed_)
            poke();
    });
}

} // namespace kavrel
