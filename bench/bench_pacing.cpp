// Playback's pacing and its cost, in real time.
//
// BM_PlaybackOnPty: sendStream over a real device port on a pseudo-terminal
// whose far end reads every byte as soon as it comes, as a bridged or virtual
// line takes them. Reports how each byte's arrival lies from its nominal time
// (the stream's start + (i + 1) x 10 / baud): the earliest (early_ms, how long
// before its time a byte was already there), the latest (late_ms) and the
// spread between them; the wall time over the nominal time; and the CPU time
// of the sending thread over the wall time (getrusage; goal at most 0.05).
//
// BM_PlaybackInWindow: sendStream on the simulated line with the window's
// event pump (offscreen), so that the cost of keeping the window alive during
// playback is counted: CPU time over wall time, and how often a widget that
// asks to be repainted 60 times a second (an animation) is painted while the
// stream plays (goal at least 30 a second).
#include "bench/LineBench.h"
#include "core/Session.h"
#include "serial/Playback.h"
#include "serial/QtSerialPort.h"
#include "serial/RobotController.h"
#include "serial/SimulatedSscLine.h"
#include "serial/SteadyClock.h"
#include "tests/support/PtyPair.h"
#include "ui/WindowFrontend.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

namespace {

using namespace kavrel;

// Reads the master of a pseudo-terminal as fast as bytes come, stamping each
// byte with the clock.
class EagerReader
{
public:
    EagerReader(int master, const Clock& clock)
        : clock_(clock), thread_([this, master] { run(master); })
    {
    }
    ~EagerReader() { stop(); }
    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // Arrival times, one per byte; only after stop().
    const std::vector<double>& arrivals() const { return arrivals_; }

private:
    void run(int master)
    {
        char buf[4096];
        while (!stop_) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0)
                continue;
            const ssize_t n = ::read(master, buf, sizeof buf);
            const double t = clock_.now();
            for (ssize_t i = 0; i < n; ++i)
                arrivals_.push_back(t);
        }
    }
    const Clock& clock_;
    std::atomic<bool> stop_{false};
    std::vector<double> arrivals_;
    std::thread thread_;
};

void BM_PlaybackOnPty(benchmark::State& state)
{
    const int baud = static_cast<int>(state.range(0));
    const qsizetype len = state.range(1);
    const QByteArray stream = bench::commandStream(len);
    const double byteTime = 10.0 / baud;
    std::vector<double> offsets;
    double worstCpu = 0;
    double worstRatio = 0;
    for (auto _ : state) {
        test::PtyPair pty;
        if (!pty.isValid()) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        HeadlessFrontend ui;
        Session s(ui.frontend());
        SteadyClock clock;
        const QString path = pty.path;
        QtSerialPort device([path](int) { return path; });
        RobotController robot(s, device, clock);
        s.setRobot(&robot);
        Playback play(s, robot);
        robot.setBaudRate(baud);
        robot.setCommPort(1);
        EagerReader reader(pty.master, clock);

        const double start = clock.now();
        const double cpu0 = bench::cpuSeconds();
        bool ok = false;
        robot.operation([&] { ok = play.sendStream(stream); });
        const double wall = clock.now() - start;
        const double cpu = bench::cpuSeconds() - cpu0;
        if (!ok)
            state.SkipWithError("the line failed");
        // Until the last byte has come (or half a second more).
        const double until = std::max(clock.now(), start + double(len) * byteTime) + 0.5;
        while (clock.now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        reader.stop();
        state.SetIterationTime(wall);
        worstCpu = std::max(worstCpu, cpu / wall);
        worstRatio = std::max(worstRatio, wall / (double(len) * byteTime));
        const auto& at = reader.arrivals();
        if (qsizetype(at.size()) != len)
            state.SkipWithError("bytes were lost");
        for (std::size_t i = 0; i < at.size(); ++i)
            offsets.push_back(at[i] - (start + double(i + 1) * byteTime));
        robot.operation([&] { device.close(); });
    }
    if (offsets.empty())
        return;
    std::sort(offsets.begin(), offsets.end());
    state.counters["early_ms"] = -offsets.front() * 1000;
    state.counters["late_ms"] = offsets.back() * 1000;
    state.counters["spread_ms"] = (offsets.back() - offsets.front()) * 1000;
    state.counters["cpu_over_wall"] = worstCpu;
    state.counters["wall_over_nominal"] = worstRatio;
}
BENCHMARK(BM_PlaybackOnPty)
    ->Args({9600, 4092})
    ->Args({2400, 1200})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Counts the paint events of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(o, e);
    }
};

void BM_PlaybackInWindow(benchmark::State& state)
{
    const int baud = static_cast<int>(state.range(0));
    const qsizetype len = state.range(1);
    const QByteArray stream = bench::commandStream(len);
    QLabel status;
    QLineEdit dt, label;
    QPlainTextEdit info;
    QProgressBar bar;
    bar.show();
    WindowFrontend front;
    front.setWidgets({&status, &dt, &label, &info, &bar});
    HeadlessFrontend rest;
    MemoryClipboard clip;
    PaintCounter paints;
    QWidget animated;
    animated.resize(50, 50);
    animated.show();
    animated.installEventFilter(&paints);
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout, &animated, [&] { animated.update(); });
    double worstCpu = 0;
    double paintRate = 1e9;
    for (auto _ : state) {
        Session s(Frontend{front, rest, rest, front, front, front, clip});
        SteadyClock clock;
        SimulatedSscLine line(clock);
        RobotController robot(s, line, clock);
        s.setRobot(&robot);
        Playback play(s, robot);
        robot.setBaudRate(baud);
        robot.setCommPort(0);
        frames.start(16);
        paints.paints = 0;
        const double start = clock.now();
        const double cpu0 = bench::cpuSeconds();
        bool ok = false;
        robot.operation([&] { ok = play.sendStream(stream); });
        const double wall = clock.now() - start;
        frames.stop();
        if (!ok)
            state.SkipWithError("the line failed");
        state.SetIterationTime(wall);
        worstCpu = std::max(worstCpu, (bench::cpuSeconds() - cpu0) / wall);
        paintRate = std::min(paintRate, paints.paints / wall);
        s.setRobot(nullptr);
    }
    state.counters["cpu_over_wall"] = worstCpu;
    state.counters["paints_per_s"] = paintRate;
}
BENCHMARK(BM_PlaybackInWindow)
    ->Args({9600, 4092})
    ->Args({2400, 1200})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
