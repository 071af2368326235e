#include "cli/Commands.h"
#include "cli/EngineOptions.h"
#include "core/Frontend.h"
#include "core/Numbers.h"
#include "core/Session.h"
#include "core/TextRules.h"
#include "edit/StepCheck.h"
#include "serial/MotionTracker.h"
#include "serial/Playback.h"
#include "serial/PortMap.h"
#include "serial/QtSerialPort.h"
#include "serial/RobotController.h"
#include "serial/SimulatedSscLine.h"
#include "serial/SteadyClock.h"

#include <chrono>
#include <csignal>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kavrel::cli {

namespace {

// Exit codes of `play` beyond the common ones.
constexpr int PortError = 3;     // the port cannot be opened or failed while sending
constexpr int Interrupted = 130; // Ctrl+C

volatile std::sig_atomic_t interruptRequested = 0;

extern "C" void onInterrupt(int)
{
    interruptRequested = 1;
}

// The terminal as the link's frontend: status lines and message boxes become
// lines on stderr, the painting hook of the busy loops is where Ctrl+C is
// noticed, and the progress shows as follows. On a terminal it is one line
// redrawn in place, at most ten times a second, from the link's tracker (as
// the window's status panel shows it): while the stream plays a bar of the
// time on the line and where the line stands, "step 12 of 40, 8.4 of 29.1
// s", and on the way to step 1 the live move, "from home to step 1, 0.4 of
// 1.2 s". The playback's line stays, ended by a line break, when the stream
// ends, stops or fails, and so does any line a message follows; a live
// move's line is erased once the robot has arrived. Elsewhere (a pipe, a
// file) a line every tenth of the stream with the time left.
class TerminalFrontend : public HeadlessFrontend
{
public:
    explicit TerminalFrontend(QTextStream& err) : err_(err), tty_(::isatty(2) == 1) {}

    Session* session = nullptr;
    RobotController* robot = nullptr;
    const Playback* playback = nullptr;
    bool quiet = false;
    // While set, message boxes are kept back: the caller prints them with
    // showHeld() or drops them.
    bool holdBoxes = false;
    void showHeld()
    {
        const std::vector<Message> boxes = std::exchange(held_, {});
        for (const Message& m : boxes)
            ask(m);
    }

    void setStatus(const QString& text) override
    {
        HeadlessFrontend::setStatus(text);
        if (!text.isEmpty() && !quiet)
            line(text.trimmed());
    }
    Answer ask(const Message& m) override
    {
        if (holdBoxes) {
            held_.push_back(m);
            return HeadlessFrontend::ask(m);
        }
        lastTitle = m.title;
        QString text = m.text;
        text.replace(u'\r', u' ');
        line(m.title + QStringLiteral(": ") + text +
             (m.detail.isEmpty() ? QString() : QStringLiteral(" (") + m.detail + u')'));
        return HeadlessFrontend::ask(m);
    }
    void setProgress(int percent) override
    {
        if (!session)
            return;
        if (tty_) {
            // The line follows the tracker; 0 comes once the stream has
            // ended, stopped or failed.
            if (percent == 0)
                endLine();
            return;
        }
        if (percent == 0) {
            err_.flush();
            lastTenth_ = -1;
            return;
        }
        if (percent / 10 != lastTenth_) {
            const qsizetype length = playback ? playback->streamLength() : 0;
            const double total =
                static_cast<double>(length) * 10.0 / std::max(session->config.baudRate, 1);
            const double left = total * (100 - percent) / 100.0;
            lastTenth_ = percent / 10;
            err_ << "kavrel-cli: progress " << percent << "%, " << QString::number(left, 'f', 1)
                 << " s left\n";
            err_.flush();
        }
    }
    // The link's tracker has moved on (or the motion has ended).
    void motionChanged(const MotionPosition& p)
    {
        if (!tty_)
            return;
        if (p.active()) {
            motion_ = p;
            draw(false);
            return;
        }
        if (motion_.kind == MotionPosition::Kind::Playback)
            endLine();
        else
            erase();
        motion_ = MotionPosition{};
    }
    void keepPainting() override
    {
        if (interruptRequested && robot && !robot->stoppedByUser())
            robot->stopSending(QStringLiteral("Stopped by Ctrl+C; nothing more was sent."));
    }

    QString lastTitle;

private:
    // Redraws the progress line if it has something to say, at most every
    // MinRedraw unless forced. The line is fitted to the terminal's width as
    // it is at each redraw, so that it never wraps (a wrapped line cannot be
    // redrawn in place): first the bar narrows, then it goes, then the text
    // is cut.
    void draw(bool force)
    {
        const int room = columns() - 1;
        const QString text = fitted(room);
        if (text.isEmpty() || text == shown_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (!force && !shown_.isEmpty() && now - drawn_ < MinRedraw) {
            pending_ = true;
            return;
        }
        // A line drawn before the terminal narrowed may have wrapped: the
        // new one starts below it rather than over half of it.
        if (room > 0 && shown_.size() > room) {
            err_ << '\n';
            shown_.clear();
        }
        // Blanks over what a longer line left.
        err_ << '\r' << text << QString(std::max<qsizetype>(shown_.size() - text.size(), 0), u' ');
        if (shown_.size() > text.size())
            err_ << '\r' << text;
        err_.flush();
        shown_ = text;
        drawn_ = now;
        pending_ = false;
    }
    // The progress line in at most `room` characters (any length when the
    // width is not known, room < 1).
    QString fitted(int room) const
    {
        const QString text = motion_.text();
        const bool unbounded = room < 1;
        if (motion_.kind != MotionPosition::Kind::Playback || motion_.totalSeconds <= 0)
            return unbounded ? text : text.left(room);
        const int percent =
            std::clamp(static_cast<int>(100 * motion_.seconds / motion_.totalSeconds), 0, 100);
        const QString share = QString::number(percent).rightJustified(3) + QStringLiteral("%  ");
        // "[", the bar, "] ", the share, the text.
        const qsizetype barRoom = unbounded ? MaxBar : room - 3 - share.size() - text.size();
        if (barRoom >= MinBar) {
            const int bar = static_cast<int>(std::min<qsizetype>(barRoom, MaxBar));
            const int filled = percent * bar / 100;
            return u'[' + QString(filled, u'#') + QString(bar - filled, u'-') +
                   QStringLiteral("] ") + share + text;
        }
        if (share.size() + text.size() <= room)
            return share + text;
        return text.left(room);
    }
    // The terminal's width in characters, 0 when it is not known.
    static int columns()
    {
        winsize size{};
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0)
            return 0;
        return size.ws_col;
    }
    // Ends the progress line where it stands, with its latest state.
    void endLine()
    {
        if (pending_)
            draw(true);
        if (shown_.isEmpty())
            return;
        err_ << '\n';
        err_.flush();
        shown_.clear();
        pending_ = false;
    }
    // Takes the progress line away.
    void erase()
    {
        if (!shown_.isEmpty()) {
            const int room = columns() - 1;
            if (room > 0 && shown_.size() > room)
                err_ << '\n';
            else
                err_ << '\r' << QString(shown_.size(), u' ') << '\r';
            err_.flush();
        }
        shown_.clear();
        pending_ = false;
    }
    void line(const QString& text)
    {
        endLine();
        err_ << "kavrel-cli: " << text::printable(text) << '\n';
        err_.flush();
    }

    static constexpr std::chrono::milliseconds MinRedraw{100};
    // The bar's width in characters: at most, and the least worth showing.
    static constexpr qsizetype MaxBar = 30;
    static constexpr qsizetype MinBar = 10;

    QTextStream& err_;
    bool tty_;
    int lastTenth_ = -1;
    // The progress line: what it shows, when it was drawn, whether a newer
    // state waits for its turn, and what it is drawn from.
    QString shown_;
    std::chrono::steady_clock::time_point drawn_;
    bool pending_ = false;
    MotionPosition motion_;
    std::vector<Message> held_;
};

int run(Invocation& inv)
{
    // Options first: nothing is opened for a call that cannot run.
    const QString portArg = inv.value("port");
    if (!inv.has("port") || portArg.isEmpty())
        return inv.fail(QStringLiteral("play needs --port DEVICE, a port number or sim"), BadUsage);
    int baud = 0;
    if (inv.has("baud")) {
        baud = inv.value("baud").toInt();
        if (inv.value("baud") != QStringLiteral("2400") &&
            inv.value("baud") != QStringLiteral("9600"))
            return inv.fail(
                QStringLiteral("--baud takes 2400 or 9600, not '%1'").arg(inv.value("baud")),
                BadUsage);
    }
    int level = 3;
    if (readLevel(inv, level) != Done)
        return BadUsage;
    bool isNumber = false;
    const int portNumber = portArg.toInt(&isNumber);
    const bool simulated = portArg == u"sim" || (isNumber && portNumber == PortMap::SimulatedPort);
    if (!simulated && !isNumber && !portArg.contains(u'/'))
        return inv.fail(QStringLiteral("--port takes a device path (/dev/ttyUSB0), a port "
                                       "number or sim, not '%1'")
                            .arg(portArg),
                        BadUsage);

    TerminalFrontend term(inv.err);
    Session s(term.frontend());
    if (const int code = loadConfiguration(inv, s); code != Done)
        return code;
    if (const int code = loadSequence(inv, s, inv.files.first()); code != Done)
        return code;
    if (baud)
        s.config.baudRate = baud;
    s.speedLevel = level;
    // The check the On Line switch makes, before any port is opened: a table
    // that fails it is input that cannot be read. Its fill warning still shows.
    term.holdBoxes = true;
    const bool checked = checkSteps(s, 1, s.grid.stepCount());
    term.holdBoxes = false;
    if (!checked) {
        const StepTable& g = s.grid;
        return inv.fail(QStringLiteral("Datum error: %1, step %2, row %3: '%4' is not a number.")
                            .arg(inv.files.first())
                            .arg(g.cursorCol())
                            .arg(g.cursorRow())
                            .arg(g.cell(g.cursorRow(), g.cursorCol())));
    }
    term.showHeld();

    SteadyClock clock;
    std::unique_ptr<SerialPort> port;
    SimulatedSscLine* line = nullptr;
    int number = portNumber;
    if (simulated) {
        auto sim = std::make_unique<SimulatedSscLine>(clock);
        line = sim.get();
        port = std::move(sim);
        number = PortMap::SimulatedPort;
    } else if (isNumber) {
        port = std::make_unique<QtSerialPort>();
    } else {
        const QString path = portArg;
        port = std::make_unique<QtSerialPort>([path](int) { return path; });
        number = 1;
    }
    const QString portName =
        simulated  ? QStringLiteral("simulated SSC line")
        : isNumber ? QStringLiteral("%1 (%2)").arg(number).arg(PortMap::describe(number))
                   : portArg;

    RobotController robot(s, *port, clock);
    s.setRobot(&robot);
    term.session = &s;
    term.robot = &robot;

    robot.setBaudRate(s.config.baudRate);
    term.quiet = true; // the port is named below, by its device rather than its number
    robot.setCommPort(number);
    term.quiet = false;
    if (!port->isOpen())
        return PortError;
    inv.note(QStringLiteral("port: %1 at %2 baud").arg(portName).arg(s.config.baudRate));

    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);

    Playback play(s, robot);
    term.playback = &play;
    QObject::connect(&robot.tracker(), &MotionTracker::changed,
                     [&] { term.motionChanged(robot.tracker().position()); });
    robot.selectOnLine();
    bool played = false;
    if (robot.isOnLine() && !interruptRequested)
        played = play.playAll();
    if (interruptRequested) {
        if (!robot.stoppedByUser())
            robot.stopSending(QStringLiteral("Stopped by Ctrl+C; nothing more was sent."));
        return Interrupted;
    }
    // Apart from a port that failed, only the autotime or the stream's build
    // can refuse the (checked) table; their status line says why.
    if (!played)
        return port->isOpen() && term.lastTitle != u"Com Port Problem" ? InputError : PortError;

    // Let the last pose leave before the port closes (bounded as every wait).
    robot.waitUntilSent({});
    const StepTable& g = s.grid;
    inv.out << "played: " << g.stepCount() << " steps, " << play.streamLength() << " bytes, "
            << num::formatSingle(static_cast<float>(play.streamLength() * 10.0 / s.config.baudRate))
            << " s at " << s.config.baudRate << " baud\n";
    if (line) {
        QStringList pose;
        for (int servo = 0; servo < 8 * g.units(); ++servo)
            pose << QString::number(line->position(servo));
        inv.out << "commands received: " << line->log().size() << '\n';
        inv.out << "pose: " << pose.join(u' ') << '\n';
    }
    return Done;
}

const CommandRegistration reg{
    Command{"play",
            "SEQUENCE.KVR",
            "plays a whole sequence on the robot",
            "Plays every step of the sequence as Play all Sequence does when the program\n"
            "starts On Line: the table is checked, the robot jumps to its home pose and\n"
            "moves in real time to step 1, then the stream of the whole sequence is sent\n"
            "(in Easy operation the steps are timed from the servos' velocities first) and\n"
            "the robot holds the last step. Progress shows on stderr: on a terminal one\n"
            "line redrawn in place at most ten times a second (the move from home to\n"
            "step 1, then a bar with \"step k of n, t of T s\"), fitted to the terminal's\n"
            "width, otherwise a line every tenth of the stream with the time left.\n"
            "Ctrl+C stops sending at once.\n"
            "\n"
            "--port takes a device path (/dev/ttyUSB0), a port number as the Comm Port menu\n"
            "numbers them (0 is the simulated line, 1 /dev/ttyS0, 2 and up the USB\n"
            "adapters), or sim. On the simulated line the commands the unit received and\n"
            "its final pose are printed.\n"
            "\n"
            "Exit codes: 0 played, 1 an unreadable file or a table that fails its check\n"
            "(checked before the port is opened) or cannot be played, 2 bad usage, 3 the\n"
            "port cannot be opened or failed while sending, 130 Ctrl+C.",
            {{"port", "DEVICE|N|sim", "the serial port (required)"},
             configOption(),
             {"baud", "2400|9600", "line rate (default: the configuration's)"},
             {"level", "1..5", "speed level of the live moves and the timing (default 3)"}},
            1,
            1,
            run}};

} // namespace
} // namespace kavrel::cli
