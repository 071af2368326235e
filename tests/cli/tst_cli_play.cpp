#include "core/DataFile.h"
#include "core/Session.h"
#include "serial/Playback.h"
#include "serial/RobotController.h"
#include "support/CliProcess.h"
#include "support/FakeClock.h"
#include "support/FakeFrontend.h"
#include "support/PtyPair.h"
#include "support/ScriptedPort.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/ioctl.h>

using namespace kavrel;
using namespace kavrel::test;

namespace {
QStringList L(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* i : items)
        out << QString::fromUtf8(i);
    return out;
}

// What the player writes on its error output until its playing begins (the
// "Sequence time: " line), or in 30 s.
QByteArray stderrUntilPlaying(QProcess& p)
{
    QByteArray err;
    QElapsedTimer timer;
    timer.start();
    while (!err.contains("Sequence time: ") && timer.elapsed() < 30000) {
        p.waitForReadyRead(50);
        err += p.readAllStandardError();
    }
    return err;
}

// A terminal's width: the one it starts with (0, not known, as a fresh
// pseudo-terminal has it), and the one it is narrowed to once the first bar
// has shown (none when 0). Where that happened in what the terminal received
// goes to `narrowedAt`.
struct TerminalWidth
{
    int columns = 0;
    int narrowTo = 0;
    qsizetype* narrowedAt = nullptr;
};

void setColumns(const PtyPair& pty, int columns)
{
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(pty.master, TIOCSWINSZ, &size);
}

// Plays with stderr on a terminal (the slave of a pseudo-terminal) and gives
// what the terminal received; SIGINT once `interruptAfter` has shown (when
// given). The exit code goes to `code`, stdout to `out`, the run's time to
// `seconds`.
QByteArray playOnTerminal(const QString& configHome, const QStringList& args, int* code,
                          QByteArray* out, double* seconds = nullptr,
                          const QByteArray& interruptAfter = {}, TerminalWidth width = {})
{
    PtyPair pty;
    if (!pty.isValid())
        return {};
    if (width.columns > 0)
        setColumns(pty, width.columns);
    QProcess p;
    p.setStandardErrorFile(pty.path);
    QElapsedTimer timer;
    timer.start();
    test::startCli(p, configHome, args);
    if (!p.waitForStarted())
        return {};
    QByteArray got;
    bool interrupted = false;
    while (p.state() != QProcess::NotRunning && timer.elapsed() < 60000) {
        got += pty.take(20);
        if (!interruptAfter.isEmpty() && !interrupted && got.contains(interruptAfter)) {
            ::kill(pid_t(p.processId()), SIGINT);
            interrupted = true;
        }
        if (width.narrowTo > 0 && got.contains("] ")) {
            setColumns(pty, width.narrowTo);
            if (width.narrowedAt)
                *width.narrowedAt = got.size();
            width.narrowTo = 0;
        }
        p.waitForFinished(1);
    }
    if (seconds)
        *seconds = double(timer.elapsed()) / 1000;
    got += pty.take(100);
    *code = p.exitCode();
    *out = p.readAllStandardOutput();
    return got;
}

// Every message line starts a line of its own: after a line break, or after
// a progress line blanked out ("\r", blanks, "\r").
bool messagesStartLines(const QByteArray& tty, QByteArray* where)
{
    static const QByteArray tag("kavrel-cli: ");
    for (qsizetype i = tty.indexOf(tag); i >= 0; i = tty.indexOf(tag, i + 1)) {
        if (i == 0 || tty[i - 1] == '\n')
            continue;
        qsizetype j = i - 1;
        if (tty[j] == '\r') {
            while (j > 0 && tty[j - 1] == ' ')
                --j;
            if (j > 0 && j < i - 1 && tty[j - 1] == '\r')
                continue;
        }
        *where = tty.mid(std::max<qsizetype>(i - 80, 0), 120);
        return false;
    }
    return true;
}
} // namespace

// Runs the built kavrel-cli play on the simulated line and on a
// pseudo-terminal: usage, exit codes, the bytes sent and Ctrl+C.
class tst_CliPlay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void usage_data();
    void usage();
    void playsOnSimulatedLine();
    void refusals_data();
    void refusals();
    void bytesOnPseudoTerminal();
    void ctrlCStopsAtOnce();
    void ctrlCOnPseudoTerminalLeavesLittleOnTheWay();
    void progressLineOnATerminal();
    void progressLineEndsBeforeTheStopMessage();
    void progressLineFitsTheTerminal_data();
    void progressLineFitsTheTerminal();

private:
    using Result = CliResult;
    Result run(const QStringList& args) { return runCli(home_->path(), args); }
    void startCli(QProcess& p, const QStringList& args) { test::startCli(p, home_->path(), args); }
    // Writes a sequence file of the given steps (servo values blank-separated,
    // the last value repeating over the unit's eight servos).
    QString writeSequence(const QString& name, const QStringList& steps, int dt = 30);
    // A sequence of `count` steps whose servos swing between 0 and 250.
    QString writeSwinging(const QString& name, int count);

    std::unique_ptr<QTemporaryDir> home_;
};

void tst_CliPlay::init()
{
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
}

QString tst_CliPlay::writeSequence(const QString& name, const QStringList& steps, int dt)
{
    FakeFrontend ui;
    Session s{ui.frontend()};
    StepTable& g = s.grid;
    g.setColumnCount(int(steps.size()) + 2);
    for (int c = 1; c <= steps.size(); ++c) {
        const QStringList v = steps[c - 1].split(u' ');
        g.setCell(StepTable::HeaderRow, c, QString::number(c));
        g.setCell(StepTable::InRow, c, QStringLiteral("2"));
        g.setCell(StepTable::DtRow, c, QString::number(dt));
        for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
            g.setCell(r, c, v.value(r - StepTable::FirstServoRow, v.last()));
    }
    return writeFile(home_->filePath(name), datafile::recordBytes(datafile::currentRecord(s)));
}

QString tst_CliPlay::writeSwinging(const QString& name, int count)
{
    QStringList steps;
    for (int i = 0; i < count; ++i)
        steps << QString::fromLatin1(i % 2 ? "250" : "0");
    return writeSequence(name, steps);
}

void tst_CliPlay::usage_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    QTest::newRow("no port") << QStringList{} << "needs --port";
    QTest::newRow("baud 1200") << L({"--port", "sim", "--baud", "1200"})
                               << "--baud takes 2400 or 9600";
    QTest::newRow("level 0") << L({"--port", "sim", "--level", "0"}) << "--level takes 1 to 5";
    QTest::newRow("level text") << L({"--port", "sim", "--level", "fast"})
                                << "--level takes 1 to 5";
    QTest::newRow("port word") << L({"--port", "usb"}) << "--port takes a device path";
}

void tst_CliPlay::usage()
{
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    const QString file = writeSequence(QStringLiteral("a.KVR"), {QStringLiteral("100")});
    const Result r = run(QStringList{QStringLiteral("play"), file} + options);
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

void tst_CliPlay::playsOnSimulatedLine()
{
    const QString file =
        writeSequence(QStringLiteral("a.KVR"), {QStringLiteral("127"), QStringLiteral("150 100"),
                                                QStringLiteral("90 200 17 19")});
    for (const char* baud : {"9600", "2400"}) {
        const Result r =
            run({QStringLiteral("play"), file, QStringLiteral("--port"), QStringLiteral("sim"),
                 QStringLiteral("--baud"), QString::fromLatin1(baud), QStringLiteral("--level"),
                 QStringLiteral("5")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("pose: 90 200 17 19 19 19 19 19\n")),
                 qPrintable(r.out + r.err));
        QVERIFY(r.out.contains(QStringLiteral("played: 3 steps, ")));
        QVERIFY(r.out.contains(QStringLiteral(" baud\n")));
        QVERIFY(r.out.contains(QString::fromLatin1(baud)));
        QVERIFY(r.err.contains(QStringLiteral("Online operation enabled.")));
        QVERIFY(r.err.contains(QStringLiteral("Sequence time: ")));
        QVERIFY(r.err.contains(QStringLiteral("progress 100%")));
        QVERIFY(r.err.contains(QStringLiteral("s left")));
    }
}

void tst_CliPlay::refusals_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("servo");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // A table that fails its check is input that cannot be read: exit 1 and,
    // after the line naming the configuration, one line on stderr saying why,
    // before any port is opened.
    QTest::addColumn<bool>("oneLine");
    QTest::newRow("device that does not exist")
        << "/nonexistent/ttyUSB9"
        << "100" << 3 << "Com Port Problem: Error opening com port" << false;
    QTest::newRow("port number without a device") << "97"
                                                  << "100" << 3 << "Com Port Problem" << false;
    QTest::newRow("table that fails its check")
        << "sim"
        << "1x" << 1 << "a.KVR, step 2, row 4: '1x' is not a number." << true;
    QTest::newRow("table that fails its check, device that does not exist")
        << "/nonexistent/ttyUSB9"
        << "1x" << 1 << "a.KVR, step 2, row 4: '1x' is not a number." << true;
}

void tst_CliPlay::refusals()
{
    QFETCH(QString, port);
    QFETCH(QString, servo);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, oneLine);
    const QString file = writeSequence(QStringLiteral("a.KVR"), {QStringLiteral("100"), servo});
    const Result r = run({QStringLiteral("play"), file, QStringLiteral("--port"), port});
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    if (oneLine) {
        const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.first().startsWith(QStringLiteral("kavrel-cli: configuration: ")),
                 qPrintable(r.err));
        QVERIFY2(lines.last().startsWith(QStringLiteral("kavrel-cli: Datum error: ")),
                 qPrintable(r.err));
    }
    QVERIFY(!r.out.contains(QStringLiteral("played:")));
}

void tst_CliPlay::bytesOnPseudoTerminal()
{
    PtyPair pty;
    if (!pty.isValid())
        QSKIP("no pseudo-terminal available");
    const QStringList steps{QStringLiteral("127 127 127 17"), QStringLiteral("160 100 19 255"),
                            QStringLiteral("90 200 17 0")};
    const QString file = writeSequence(QStringLiteral("a.KVR"), steps);

    // The same sequence played in-process: its stream and last pose.
    FakeFrontend ui;
    Session s{ui.frontend()};
    QString error;
    QVERIFY(datafile::loadSequence(s, file, error));
    ScriptedPort recording;
    FakeClock clock{0.001};
    RobotController robot{s, recording, clock};
    s.setRobot(&robot);
    Playback play{s, robot};
    robot.setCommPort(1);
    robot.selectOnLine();
    recording.clearRecord();
    QVERIFY(play.playAll());
    const QByteArray tail = recording.sent();

    QProcess p;
    startCli(p, {QStringLiteral("play"), file, QStringLiteral("--port"), pty.path});
    QVERIFY(p.waitForStarted());
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (p.state() != QProcess::NotRunning && timer.elapsed() < 60000) {
        got += pty.take(20);
        p.waitForFinished(1);
    }
    got += pty.take(100);
    QCOMPARE(p.exitCode(), 0);

    // The home jump of every servo first, the stream and the last pose at the
    // end, and nothing but whole commands in between.
    QByteArray homes;
    for (int servo = 0; servo < 8; ++servo)
        homes += QByteArray::fromRawData("\xff", 1) + char(servo) + char(127);
    QVERIFY(got.startsWith(homes));
    QVERIFY2(got.endsWith(tail), qPrintable(QString::number(got.size())));
    QCOMPARE(got.size() % 3, 0);
    for (qsizetype i = 0; i < got.size(); i += 3)
        QCOMPARE(quint8(got[i]), quint8(255));
}

void tst_CliPlay::ctrlCStopsAtOnce()
{
    const QString file = writeSwinging(QStringLiteral("long.KVR"), 20);
    QProcess p;
    startCli(p, {QStringLiteral("play"), file, QStringLiteral("--port"), QStringLiteral("sim"),
                 QStringLiteral("--level"), QStringLiteral("1")});
    QVERIFY(p.waitForStarted());
    QByteArray err = stderrUntilPlaying(p);
    QVERIFY2(err.contains("Sequence time: "), err.constData());
    QTest::qWait(300);
    ::kill(pid_t(p.processId()), SIGINT);
    // The stream lasts about 40 s at this level: ending within a few seconds
    // shows the rest was never sent, without racing a loaded machine.
    QVERIFY(p.waitForFinished(8000));
    err += p.readAllStandardError();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 130);
    QVERIFY2(err.contains("Stopped by Ctrl+C; nothing more was sent."), err.constData());
    QVERIFY(!p.readAllStandardOutput().contains("played:"));
}

// Over a line that takes bytes faster than it delivers them (a
// pseudo-terminal read at the line rate), the player hands bytes over no
// further ahead of their time than a tenth of a second: after Ctrl+C, the far
// end gets no more than that (and the rest of a command), not the seconds of
// motion a full pseudo-terminal holds.
void tst_CliPlay::ctrlCOnPseudoTerminalLeavesLittleOnTheWay()
{
    PtyPair pty;
    if (!pty.isValid())
        QSKIP("no pseudo-terminal available");
    // Step 1 is the home pose, so that going On Line sends only the home jump.
    QStringList steps{QStringLiteral("127")};
    for (int i = 0; i < 20; ++i)
        steps << QString::fromLatin1(i % 2 ? "250" : "0");
    const QString file = writeSequence(QStringLiteral("long.KVR"), steps);
    const int baud = 9600;
    const double rate = baud / 10.0;
    PacedReader reader(pty.master, rate);
    QProcess p;
    startCli(p, {QStringLiteral("play"), file, QStringLiteral("--port"), pty.path,
                 QStringLiteral("--baud"), QString::number(baud), QStringLiteral("--level"),
                 QStringLiteral("1")});
    QVERIFY(p.waitForStarted());
    QByteArray err = stderrUntilPlaying(p);
    QVERIFY2(err.contains("Sequence time: "), err.constData());
    // Well into the stream: at 9600 baud the pseudo-terminal would by now
    // hold several kilobytes, were they handed over at once.
    QTest::qWait(1500);
    const qsizetype readAtStop = reader.count();
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(8000));
    QCOMPARE(p.exitCode(), 130);
    // What is still on its way arrives at the line rate.
    QTest::qWait(1500);
    reader.stop();
    const qsizetype after = reader.received().size() + pty.take().size() - readAtStop;
    // A tenth of a second of line time and one command, with 30 ms for the
    // reader's own delays on a loaded machine.
    const qsizetype allowed = qsizetype(rate * 0.13) + 3;
    QVERIFY2(after <= allowed, qPrintable(QStringLiteral("%1 bytes arrived after Ctrl+C, %2 "
                                                         "allowed; %3 read before it")
                                              .arg(after)
                                              .arg(allowed)
                                              .arg(readAtStop)));
}

// On a terminal the progress is one line redrawn in place, at most ten
// times a second: the live move to step 1, erased once there, then the bar
// with "step k of n, t of T s", ended by a line break at the whole time. On
// a pipe none of it shows, and stdout says the same either way.
void tst_CliPlay::progressLineOnATerminal()
{
    if (!PtyPair().isValid())
        QSKIP("no pseudo-terminal available");
    const QString file = writeSwinging(QStringLiteral("six.KVR"), 6);
    const QStringList args{QStringLiteral("play"), file,          QStringLiteral("--port"),
                           QStringLiteral("sim"),  u"--level"_qs, u"5"_qs};
    int code = -1;
    QByteArray out;
    double seconds = 0;
    const QByteArray tty = playOnTerminal(home_->path(), args, &code, &out, &seconds);
    QCOMPARE(code, 0);
    const Result piped = run(args);
    QCOMPARE(piped.code, 0);
    // The same lines; the live move's commands vary with its wake-ups from
    // run to run, so only their count's line may differ.
    const QRegularExpression received(QStringLiteral("commands received: \\d+\\n"));
    QCOMPARE(QString::fromUtf8(out).replace(received, u"commands received: *\n"_qs),
             QString(piped.out).replace(received, u"commands received: *\n"_qs));
    QVERIFY(out.contains("played: 6 steps, "));
    QVERIFY(out.contains("commands received: "));
    // Never on a pipe: the lines every tenth, as before.
    QVERIFY(!piped.err.contains(u'\r'));
    QVERIFY(!piped.err.contains(u"step "_qs));
    QVERIFY(piped.err.contains(u"kavrel-cli: progress 100%"_qs));

    QByteArray where;
    QVERIFY2(messagesStartLines(tty, &where), where.constData());
    static const QRegularExpression move(
        QStringLiteral("^from home to step 1, \\d+\\.\\d of (\\d+\\.\\d) s *$"));
    static const QRegularExpression bar(QStringLiteral(
        "^\\[[#-]{30}\\] +(\\d+)%  step ([1-6]) of 6, (\\d+\\.\\d) of (\\d+\\.\\d) s *$"));
    int moves = 0;
    int bars = 0;
    QByteArray last;
    // Each redraw starts with a carriage return.
    for (const QByteArray& piece : tty.split('\r')) {
        const qsizetype lineEnd = piece.indexOf('\n');
        const QString text = QString::fromUtf8(lineEnd < 0 ? piece : piece.left(lineEnd));
        if (move.match(text).hasMatch())
            ++moves;
        if (const auto m = bar.match(text); m.hasMatch()) {
            ++bars;
            last = piece;
        }
    }
    QVERIFY2(moves >= 1, tty.constData());
    QVERIFY2(bars >= 3, tty.constData());
    // The move's line is blanked out before "Online operation enabled.".
    QVERIFY2(tty.contains(QByteArray("                 \rkavrel-cli: Online operation enabled.")),
             tty.constData());
    // At most ten redraws a second (and the line's first and last).
    QVERIFY2(moves + bars <= int(seconds * 10) + 3,
             qPrintable(QStringLiteral("%1 redraws in %2 s").arg(moves + bars).arg(seconds)));
    // The last one shows the end, and a line break ends it.
    QVERIFY2(last.contains('\n'), last.constData());
    const auto end = bar.match(QString::fromUtf8(last.left(last.indexOf('\n'))));
    QCOMPARE(end.captured(1), u"100"_qs);
    QCOMPARE(end.captured(2), u"6"_qs);
    QCOMPARE(end.captured(3), end.captured(4));
}

// Ctrl+C while the stream plays: the progress line stays where it stood,
// ended by a line break, and the stop message follows on a line of its own.
void tst_CliPlay::progressLineEndsBeforeTheStopMessage()
{
    if (!PtyPair().isValid())
        QSKIP("no pseudo-terminal available");
    const QString file = writeSwinging(QStringLiteral("long.KVR"), 20);
    int code = -1;
    QByteArray out;
    const QByteArray tty =
        playOnTerminal(home_->path(),
                       {QStringLiteral("play"), file, QStringLiteral("--port"),
                        QStringLiteral("sim"), QStringLiteral("--level"), QStringLiteral("1")},
                       &code, &out, nullptr, QByteArray("step 2 of 20"));
    QCOMPARE(code, 130);
    QVERIFY(!out.contains("played:"));
    static const QRegularExpression stopped(
        QStringLiteral("\\] +\\d+%  step \\d+ of 20, \\d+\\.\\d of \\d+\\.\\d s *\\n"
                       "kavrel-cli: Stopped by Ctrl\\+C; nothing more was sent\\.\\n$"));
    QVERIFY2(stopped.match(QString::fromUtf8(tty)).hasMatch(), tty.right(300).constData());
    QByteArray where;
    QVERIFY2(messagesStartLines(tty, &where), where.constData());
}

void tst_CliPlay::progressLineFitsTheTerminal_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("narrowTo");
    // How wide the bar of the last line is; 0 when it has none.
    QTest::addColumn<int>("bar");
    QTest::newRow("80 columns: the whole bar") << 80 << 0 << 30;
    QTest::newRow("50 columns: a narrower bar") << 50 << 0 << 15;
    QTest::newRow("24 columns: no bar, the text cut") << 24 << 0 << 0;
    QTest::newRow("narrowed from 100 to 40 while playing") << 100 << 40 << 0;
}

// No redraw is wider than the terminal less one column (the last column
// would wrap on many terminals), whatever its width, even when it narrows
// while the line stands.
void tst_CliPlay::progressLineFitsTheTerminal()
{
    QFETCH(int, columns);
    QFETCH(int, narrowTo);
    QFETCH(int, bar);
    if (!PtyPair().isValid())
        QSKIP("no pseudo-terminal available");
    const QString file = writeSwinging(QStringLiteral("six.KVR"), 6);
    int code = -1;
    QByteArray out;
    qsizetype narrowedAt = -1;
    const QByteArray tty =
        playOnTerminal(home_->path(),
                       {QStringLiteral("play"), file, QStringLiteral("--port"),
                        QStringLiteral("sim"), u"--level"_qs, u"5"_qs},
                       &code, &out, nullptr, {}, TerminalWidth{columns, narrowTo, &narrowedAt});
    QCOMPARE(code, 0);
    QByteArray where;
    QVERIFY2(messagesStartLines(tty, &where), where.constData());
    const int room = (narrowTo > 0 ? narrowTo : columns) - 1;
    // Each redraw is what follows a carriage return up to the next line
    // break; messages start lines of their own and may wrap. After the
    // narrowing, the one redraw that may have been fitted before it is let
    // be.
    int checked = 0;
    bool graceUsed = narrowTo == 0;
    QByteArray last;
    qsizetype at = 0;
    for (const QByteArray& piece : tty.split('\r')) {
        const qsizetype start = at;
        at += piece.size() + 1;
        const qsizetype lineEnd = piece.indexOf('\n');
        const QByteArray redraw = lineEnd < 0 ? piece : piece.left(lineEnd);
        if (redraw.startsWith("kavrel-cli: ") || redraw.trimmed().isEmpty())
            continue;
        last = redraw;
        if (narrowTo > 0 && start < narrowedAt)
            continue;
        if (redraw.size() > room && !graceUsed) {
            graceUsed = true;
            continue;
        }
        QVERIFY2(redraw.size() <= room,
                 qPrintable(QStringLiteral("%1 characters in %2: ").arg(redraw.size()).arg(room) +
                            QString::fromUtf8(redraw)));
        ++checked;
    }
    QVERIFY2(checked >= 3, tty.constData());
    // The line's end is shown, with as much of the bar and the share as fit.
    static const QRegularExpression end(
        QStringLiteral("^(\\[([#-]*)\\] +)?(100%  )?step 6 of 6, \\d"));
    const auto m = end.match(QString::fromUtf8(last));
    QVERIFY2(m.hasMatch(), last.constData());
    QCOMPARE(m.captured(2).size(), bar);
}

QTEST_GUILESS_MAIN(tst_CliPlay)
#include "tst_cli_play.moc"
