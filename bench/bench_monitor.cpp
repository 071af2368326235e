// The servo monitor's cost on the line: a 16-servo sequence played on the
// simulated line at 9600 baud (wall time over the stream's line time) and a
// live move between two steps (how late each command is written after its
// position is due), each with the monitor detached, with its model attached
// (the pose tap in the port's path, sampled every 30 ms as the window does),
// and with its gauges shown and repainted as well. The window's own paint
// pump carries the timer, as in the program.
#include "core/Numbers.h"
#include "core/Session.h"
#include "core/UnitRows.h"
#include "serial/Playback.h"
#include "serial/RobotController.h"
#include "serial/SentPoseTap.h"
#include "serial/ServoMonitor.h"
#include "serial/SimulatedSscLine.h"
#include "serial/SteadyClock.h"
#include "ui/ServoGauges.h"
#include "ui/WindowFrontend.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace kavrel;

enum Mode
{
    Detached = 0,
    Model = 1,
    ModelAndGauges = 2
};

// Passes everything on and notes when each write was made.
class RecordingPort : public SerialPort
{
public:
    RecordingPort(SerialPort& port, const Clock& clock) : port_(port), clock_(clock) {}
    struct Write
    {
        double time;
        QByteArray bytes;
    };
    std::vector<Write> writes;

    bool open(int n, const LineSettings& s) override { return port_.open(n, s); }
    void close() override { port_.close(); }
    bool isOpen() const override { return port_.isOpen(); }
    void setLineSettings(const LineSettings& s) override { port_.setLineSettings(s); }
    bool write(QByteArrayView bytes) override
    {
        writes.push_back({clock_.now(), bytes.toByteArray()});
        return port_.write(bytes);
    }
    std::int64_t pendingOutput() override { return port_.pendingOutput(); }
    void discardOutput() override { port_.discardOutput(); }
    QString errorString() const override { return port_.errorString(); }
    bool isSimulated() const override { return port_.isSimulated(); }

private:
    SerialPort& port_;
    const Clock& clock_;
};

// Two units of servos and twelve steps of 0.4 s, every servo moving.
void fillSixteenServos(Session& s)
{
    s.config.sscCount = 2;
    units::applyUnitCount(s);
    s.config.operationMode = OperationMode::Advanced;
    StepTable& g = s.grid;
    const int steps = 12;
    g.setColumnCount(steps + 2);
    const char* codes[] = {"2", "2", "1", "3", "0", "2", "2", "1", "2", "3", "0", "2"};
    for (int c = 1; c <= steps; ++c) {
        g.setCell(StepTable::HeaderRow, c, QString::number(c));
        g.setCell(StepTable::InRow, c, QString::fromLatin1(codes[c - 1]));
        g.setCell(StepTable::DtRow, c, QStringLiteral("40"));
        for (int r = StepTable::FirstServoRow; r < StepTable::FirstServoRow + 16; ++r) {
            const int servo = r - StepTable::FirstServoRow;
            const double phase = servo * 0.45 + c * 0.7;
            g.setCell(r, c, QString::number(int(127 + (50 + 4 * servo) * std::sin(phase))));
        }
    }
    g.recomputeTotalTimes();
}

// One main window's worth of line: session, simulated line, the monitor (as
// the mode has it) and the link.
struct Rig
{
    Rig(WindowFrontend& front, HeadlessFrontend& rest, MemoryClipboard& clip, Mode mode, int baud)
        : s(Frontend{front, rest, rest, front, front, front, clip}), line(clock), tap(line),
          monitor(tap, line),
          recorder(mode == Detached ? static_cast<SerialPort&>(line) : tap, clock),
          robot(s, recorder, clock), play(s, robot)
    {
        s.config.baudRate = baud;
        fillSixteenServos(s);
        s.setRobot(&robot);
        if (mode != Detached) {
            timer.setInterval(30);
            QObject::connect(&timer, &QTimer::timeout, [this, mode] {
                const ServoMonitor::Reading& r = monitor.sample();
                ++samples;
                if (mode == ModelAndGauges)
                    gauges->setPositions(r.positions);
            });
            timer.start();
        }
        if (mode == ModelAndGauges) {
            gauges = new ServoGauges;
            gauges->setConfig(s.config);
            scroll.setWidget(gauges);
            scroll.setWidgetResizable(true);
            scroll.resize(320, 600);
            scroll.show();
        }
        robot.setBaudRate(baud);
        robot.setCommPort(0);
        robot.selectOnLine();
        while (line.pendingOutput() > 0)
            QCoreApplication::processEvents();
        line.clearRecord();
        recorder.writes.clear();
        samples = 0;
    }
    ~Rig() { s.setRobot(nullptr); }

    Session s;
    SteadyClock clock;
    SimulatedSscLine line;
    SentPoseTap tap;
    ServoMonitor monitor;
    RecordingPort recorder;
    RobotController robot;
    Playback play;
    QTimer timer;
    QScrollArea scroll;
    ServoGauges* gauges = nullptr;
    int samples = 0;
};

struct Window
{
    Window() { front.setWidgets({&status, &dt, &label, &info, &bar}); }
    QLabel status;
    QLineEdit dt, label;
    QPlainTextEdit info;
    QProgressBar bar;
    WindowFrontend front;
    HeadlessFrontend rest;
    MemoryClipboard clip;
};

void report(benchmark::State& state, const char* name, std::vector<double> values)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    state.counters[std::string(name) + "_min"] = values.front();
    state.counters[std::string(name) + "_median"] = values[values.size() / 2];
    state.counters[std::string(name) + "_max"] = values.back();
}

// Play all Sequence: from the first byte's start to the last byte's arrival,
// over the stream's length in line time.
void BM_PlaybackWallOverNominal(benchmark::State& state)
{
    const auto mode = static_cast<Mode>(state.range(0));
    const int baud = static_cast<int>(state.range(1));
    Window w;
    std::vector<double> ratios, fps;
    for (auto _ : state) {
        Rig rig(w.front, w.rest, w.clip, mode, baud);
        rig.play.playAll();
        while (rig.line.pendingOutput() > 0) {
        }
        const auto& log = rig.line.log();
        const double byteTime = 10.0 / baud;
        const qsizetype bytes = rig.line.writtenBytes().size();
        if (log.empty() || bytes == 0)
            continue;
        const double start = log.front().time - 3 * byteTime;
        const double wall = log.back().time - start;
        ratios.push_back(wall / (static_cast<double>(bytes) * byteTime));
        if (mode != Detached)
            fps.push_back(rig.samples / wall);
    }
    report(state, "wall_over_nominal", ratios);
    report(state, "samples_per_s", fps);
}
BENCHMARK(BM_PlaybackWallOverNominal)
    ->ArgsProduct({{Detached, Model, ModelAndGauges}, {9600}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// A live move from step 1 to step 2 (about 1.1 s): for every command written,
// how long after the moment its position became due on the move's curve.
void BM_LiveMoveLag(benchmark::State& state)
{
    const auto mode = static_cast<Mode>(state.range(0));
    Window w;
    std::vector<double> medians, p99, worst;
    for (auto _ : state) {
        Rig rig(w.front, w.rest, w.clip, mode, 9600);
        Session& s = rig.s;
        // The move's duration and each servo's curve, as the link plans them.
        const int level = s.speedLevel;
        double T = 0;
        struct Curve
        {
            int p0, p1;
        };
        std::vector<Curve> curves(16);
        for (int servo = 0; servo < 16; ++servo) {
            const int r = StepTable::FirstServoRow + servo;
            curves[std::size_t(servo)] = {num::cellInt(s.grid.cell(r, 1)),
                                          num::cellInt(s.grid.cell(r, 2))};
            const double v = s.config.velocityAt(r, level);
            T = std::max(
                T, std::fabs(1.5 * (curves[std::size_t(servo)].p1 - curves[std::size_t(servo)].p0) *
                             v / 17000.0));
        }
        const double t0 = rig.clock.now();
        rig.robot.moveBetweenSteps(1, 2);
        std::vector<double> lags;
        // The move ends by sending every servo its final position again:
        // only the first command of each position counts.
        std::vector<std::vector<bool>> sent(16, std::vector<bool>(256, false));
        for (const auto& wr : rig.recorder.writes) {
            if (wr.bytes.size() != 3)
                continue;
            const int servo = static_cast<unsigned char>(wr.bytes[1]);
            const int x = static_cast<unsigned char>(wr.bytes[2]);
            if (servo >= 16 || sent[std::size_t(servo)][std::size_t(x)])
                continue;
            sent[std::size_t(servo)][std::size_t(x)] = true;
            const Curve c = curves[std::size_t(servo)];
            const double d = c.p1 - c.p0;
            auto at = [&](double t) {
                return c.p0 + 3.0 * d / (T * T) * t * t - 2.0 * d / (T * T * T) * t * t * t;
            };
            // The first moment the curve is within half a position of x
            // (the curve is monotonic): bisection.
            double lo = 0, hi = T;
            const double target = d > 0 ? x - 0.5 : x + 0.5;
            if ((d > 0 && at(0) >= target) || (d < 0 && at(0) <= target)) {
                hi = 0;
            } else {
                for (int i = 0; i < 60; ++i) {
                    const double mid = (lo + hi) / 2;
                    if ((d > 0 && at(mid) >= target) || (d < 0 && at(mid) <= target))
                        hi = mid;
                    else
                        lo = mid;
                }
            }
            lags.push_back(std::max(0.0, wr.time - t0 - hi) * 1000.0);
        }
        if (lags.empty())
            continue;
        std::sort(lags.begin(), lags.end());
        medians.push_back(lags[lags.size() / 2]);
        p99.push_back(lags[lags.size() * 99 / 100]);
        worst.push_back(lags.back());
    }
    // Per move: the median command, the 99th percentile and the latest one;
    // then min, median and max over the moves.
    report(state, "lag_ms_median", medians);
    report(state, "lag_ms_p99", p99);
    report(state, "lag_ms_worst", worst);
}
BENCHMARK(BM_LiveMoveLag)
    ->Arg(Detached)
    ->Arg(Model)
    ->Arg(ModelAndGauges)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
