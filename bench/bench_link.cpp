// Playback and live moves on the simulated SSC line in real time.
//
// BM_PlaybackPacing: sendStream of a stream. Reports the wall time of the
// playing divided by the stream's nominal time (len x 10 / baud; goal at most
// 1.002), the longest idle gap between two commands arriving at the unit, in
// byte times (goal at most 1), and the CPU time the playing took over its wall
// time (getrusage; goal at most 0.05).
//
// BM_LiveMove: the timed move between two poses. Reports, over every command, how
// long after the moment its position belongs to it was written (median and
// worst; goal within 1 ms; max_wake_lag_ms is the worst of the first command
// due at a moment, how late the loop woke), how far the end of the move lies
// from its duration T (the call's return, end_off_ms, and the last command,
// last_command_off_ms; goal within 1 ms), and CPU time over wall time (goal at
// most 0.25 for 32 units). The move runs at real-time priority where the system grants it: run
// it under `setpriv --bounding-set -sys_nice --inh-caps -sys_nice` as root (or
// as a user without an rtprio limit) to see what normal scheduling gives.
//
// BM_ClockWake: how late SteadyClock::sleepUntil returns from sleeps to
// moments 0.2 to 5 ms ahead, under normal scheduling (0) and at the live
// move's real-time priority (1), with the CPU time over wall time: what the
// live move's lag rests on, on this machine under its present load.
#include "bench/LineBench.h"
#include "core/Frontend.h"
#include "core/Session.h"
#include "serial/Playback.h"
#include "serial/RealTimePriority.h"
#include "serial/RobotController.h"
#include "serial/SimulatedSscLine.h"
#include "serial/SteadyClock.h"

#include <QByteArray>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

using namespace kavrel;

namespace {

// Stamps every write with the clock, then hands it on.
class StampingPort : public SerialPort
{
public:
    StampingPort(SerialPort& inner, const Clock& clock) : inner_(inner), clock_(clock) {}
    struct Stamp
    {
        double time;
        int servo;
        int position;
    };
    std::vector<Stamp> stamps;

    bool open(int n, const LineSettings& s) override { return inner_.open(n, s); }
    void close() override { inner_.close(); }
    bool isOpen() const override { return inner_.isOpen(); }
    void setLineSettings(const LineSettings& s) override { inner_.setLineSettings(s); }
    bool write(QByteArrayView bytes) override
    {
        const double t = clock_.now();
        if (bytes.size() == 3)
            stamps.push_back({t, quint8(bytes[1]), quint8(bytes[2])});
        return inner_.write(bytes);
    }
    std::int64_t pendingOutput() override { return inner_.pendingOutput(); }
    QString errorString() const override { return inner_.errorString(); }

private:
    SerialPort& inner_;
    const Clock& clock_;
};

void BM_PlaybackPacing(benchmark::State& state)
{
    const int baud = static_cast<int>(state.range(0));
    const qsizetype len = state.range(1);
    const QByteArray stream = bench::commandStream(len);
    double worstRatio = 0;
    double worstGap = 0;
    double worstCpu = 0;
    for (auto _ : state) {
        HeadlessFrontend ui;
        Session s(ui.frontend());
        SteadyClock clock;
        SimulatedSscLine line(clock);
        RobotController robot(s, line, clock);
        s.setRobot(&robot);
        Playback play(s, robot);
        robot.setBaudRate(baud);
        robot.setCommPort(0);
        line.clearRecord();

        const double start = clock.now();
        const double cpu0 = bench::cpuSeconds();
        if (!play.sendStream(stream))
            state.SkipWithError("the line failed");
        const double wall = clock.now() - start;
        worstCpu = std::max(worstCpu, (bench::cpuSeconds() - cpu0) / wall);
        const double nominal = static_cast<double>(len) * 10.0 / baud;
        state.SetIterationTime(wall);
        worstRatio = std::max(worstRatio, wall / nominal);

        const auto& log = line.log();
        const double command = 30.0 / baud;
        const double byteTime = 10.0 / baud;
        for (std::size_t i = 1; i < log.size(); ++i)
            worstGap = std::max(worstGap, (log[i].time - log[i - 1].time - command) / byteTime);
    }
    state.counters["wall_over_nominal"] = worstRatio;
    state.counters["max_gap_bytes"] = worstGap;
    state.counters["cpu_over_wall"] = worstCpu;
}
BENCHMARK(BM_PlaybackPacing)
    ->Args({9600, 4092})
    ->Args({2400, 2046})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first moment the smooth profile from p0 to p1 over T rounds to x.
double momentOf(int x, int p0, int p1, double T)
{
    const double d = p1 - p0;
    const double target = x - 0.5 * (d > 0 ? 1 : -1);
    double lo = 0, hi = T;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        const double u = mid / T;
        const double p = p0 + d * (3 * u * u - 2 * u * u * u);
        if ((d > 0 && p < target) || (d < 0 && p > target))
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

void BM_LiveMove(benchmark::State& state)
{
    const int units = static_cast<int>(state.range(0));
    std::vector<double> lags;
    // The lag of the first command due at each moment of a move: how late
    // the loop woke, without the writes of the round before it.
    double worstWake = 0;
    double worstEnd = 0;
    // The last command, sent at T: the robot's end of the move (the call may
    // return later, when the thread goes back to normal priority and another
    // takes the processor first).
    double worstLast = 0;
    double worstCpu = 0;
    for (auto _ : state) {
        HeadlessFrontend ui;
        Session s(ui.frontend());
        s.grid.setRowCount(4 + 8 * units);
        s.config.sscCount = static_cast<std::int16_t>(units);
        s.speedLevel = 5;
        s.grid.setColumnCount(4);
        for (const int c : {1, 2}) {
            s.grid.setCell(StepTable::InRow, c, QStringLiteral("2"));
            s.grid.setCell(StepTable::DtRow, c, QStringLiteral("100"));
        }
        for (int r = StepTable::FirstServoRow; r <= s.grid.lastServoRow(); ++r) {
            // Step 1 is the home pose: going On Line moves nothing.
            s.config.finalHome[static_cast<std::size_t>(r)] = r % 2 ? 0 : 250;
            s.grid.setCell(r, 1, QString::number(r % 2 ? 0 : 250));
            s.grid.setCell(r, 2, QString::number(r % 2 ? 250 : 0));
        }
        SteadyClock clock;
        SimulatedSscLine line(clock);
        StampingPort port(line, clock);
        // Growing the record, or touching its pages for the first time, in the
        // move would delay the next write.
        port.stamps.resize(static_cast<std::size_t>(8 * units * 260));
        port.stamps.clear();
        RobotController robot(s, port, clock);
        s.setRobot(&robot);
        robot.setCommPort(0);
        // Moves between steps run On Line: the switch sends the home pose,
        // which is step 1's; the move is timed once the line is idle.
        robot.selectOnLine();
        robot.waitUntilSent({});
        port.stamps.clear();

        const double T = 1.5 * 250 * s.config.velocityAt(4, 5) / 17000.0;
        const double start = clock.now();
        const double cpu0 = bench::cpuSeconds();
        robot.moveBetweenSteps(1, 2);
        const double end = clock.now() - start;
        worstCpu = std::max(worstCpu, (bench::cpuSeconds() - cpu0) / end);
        state.SetIterationTime(end);
        worstEnd = std::max(worstEnd, std::fabs(end - T));
        if (!port.stamps.empty())
            worstLast = std::max(worstLast, std::fabs(port.stamps.back().time - start - T));
        double lastMoment = -1;
        for (const auto& st : port.stamps) {
            const int row = st.servo + 4;
            const int p0 = row % 2 ? 0 : 250;
            const int p1 = 250 - p0;
            if (st.position == p1 && st.time - start >= T)
                continue; // the end pose sent in full after the move
            const double moment = momentOf(st.position, p0, p1, T);
            lags.push_back(st.time - start - moment);
            if (moment != lastMoment)
                worstWake = std::max(worstWake, lags.back());
            lastMoment = moment;
        }
    }
    std::sort(lags.begin(), lags.end());
    if (!lags.empty()) {
        state.counters["median_lag_ms"] = lags[lags.size() / 2] * 1000;
        state.counters["p99_lag_ms"] = lags[lags.size() * 99 / 100] * 1000;
        state.counters["p999_lag_ms"] = lags[lags.size() * 999 / 1000] * 1000;
        state.counters["max_lag_ms"] = lags.back() * 1000;
        state.counters["max_wake_lag_ms"] = worstWake * 1000;
    }
    state.counters["cpu_over_wall"] = worstCpu;
    state.counters["end_off_ms"] = worstEnd * 1000;
    state.counters["last_command_off_ms"] = worstLast * 1000;
}
BENCHMARK(BM_LiveMove)
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ClockWake(benchmark::State& state)
{
    const bool realTime = state.range(0) != 0;
    RealTimePriority priority;
    if (realTime && !priority.raise()) {
        state.SkipWithError("real-time scheduling is not granted here");
        return;
    }
    SteadyClock clock;
    std::vector<double> late;
    unsigned seed = 1;
    double wall = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double start = clock.now();
        const double cpu0 = bench::cpuSeconds();
        for (int i = 0; i < 2000; ++i) {
            seed = seed * 1103515245u + 12345u;
            const double t = clock.now() + 0.0002 + static_cast<double>((seed >> 8) % 4800) * 1e-6;
            clock.sleepUntil(t);
            late.push_back(clock.now() - t);
        }
        const double w = clock.now() - start;
        cpu += bench::cpuSeconds() - cpu0;
        wall += w;
        state.SetIterationTime(w);
    }
    priority.lower();
    std::sort(late.begin(), late.end());
    state.counters["median_late_ms"] = late[late.size() / 2] * 1000;
    state.counters["p99_late_ms"] = late[late.size() * 99 / 100] * 1000;
    state.counters["p999_late_ms"] = late[late.size() * 999 / 1000] * 1000;
    state.counters["max_late_ms"] = late.back() * 1000;
    state.counters["cpu_over_wall"] = cpu / wall;
}
BENCHMARK(BM_ClockWake)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
