// The simulated SSC line: how closely it paces in real time (the benchmarks
// and the program's demo run on it), and how fast it decodes long streams.
#include "serial/SimulatedSscLine.h"
#include "serial/SteadyClock.h"

#include <QByteArray>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

// A settable clock for the decoding benchmark.
class ManualClock : public kavrel::Clock
{
public:
    double t = 0.0;
    double now() const override { return t; }
    void sleepUntil(double until) override { t = std::max(t, until); }
};

QByteArray stream(int bytes)
{
    QByteArray b;
    b.reserve(bytes);
    for (int i = 0; b.size() < bytes; ++i) {
        b.append(static_cast<char>(255));
        b.append(static_cast<char>(i % 24));
        b.append(static_cast<char>((i * 5) % 256));
    }
    b.truncate(bytes);
    return b;
}

// Writes one piece and busy-waits until the line reports it sent, as playback
// does. Reports how far the wait ended from the line time, in microseconds.
void BM_PacingInRealTime(benchmark::State& state)
{
    const int baud = static_cast<int>(state.range(0));
    const int bytes = static_cast<int>(state.range(1));
    const QByteArray piece = stream(bytes);
    kavrel::SteadyClock clock;
    kavrel::SimulatedSscLine line(clock);
    line.open(0, kavrel::LineSettings{baud});
    const double expected = bytes * 10.0 / baud;
    double worst = 0.0;
    double total = 0.0;
    std::int64_t polls = 0;
    for (auto _ : state) {
        const double start = clock.now();
        line.write(piece);
        while (line.pendingOutput() > 0)
            ++polls;
        const double late = clock.now() - start - expected;
        worst = std::max(worst, late);
        total += late;
        line.clearRecord();
    }
    state.counters["late_mean_us"] = total / static_cast<double>(state.iterations()) * 1e6;
    state.counters["late_worst_us"] = worst * 1e6;
    state.counters["polls_per_piece"] =
        static_cast<double>(polls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PacingInRealTime)
    ->Args({9600, 3})
    ->Args({9600, 96})
    ->Args({2400, 24})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// Decoding throughput: a stream written at once and taken in full.
void BM_DecodeStream(benchmark::State& state)
{
    const QByteArray data = stream(static_cast<int>(state.range(0)));
    ManualClock clock;
    kavrel::SimulatedSscLine line(clock);
    line.open(0, kavrel::LineSettings{9600});
    for (auto _ : state) {
        line.write(data);
        clock.t += 1e6;
        benchmark::DoNotOptimize(line.log().size());
        line.clearRecord();
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_DecodeStream)->Arg(1023)->Arg(300000);

} // namespace

BENCHMARK_MAIN();
