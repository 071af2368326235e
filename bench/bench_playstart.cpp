// Play all Sequence from its start to the first byte on the line, on the
// benchmarks' table of 32 units (260 rows) at 2,000 and 32,765 steps, in
// Advanced operation (the dT values as they are) and in Easy operation (the
// autotime of every step first), at 9600 baud. The robot holds step 1, so no
// homing comes first. The port takes every byte at once and asks for a stop
// after a number of pieces; the memory playback adds while it sends is the
// resident memory at the pieces sent against that before Play all.
#include "BigTable.h"
#include "core/StreamGenerator.h"
#include "serial/Playback.h"
#include "serial/RobotController.h"
#include "serial/SerialPort.h"
#include "serial/SteadyClock.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using namespace kavrel;

// Pieces written before the port asks for a stop, and those after which the
// resident memory is read.
constexpr int StopAfterPieces = 256;
constexpr int MemoryAtPieces[] = {1, 64, 255};

class InstantPort : public SerialPort
{
public:
    RobotController* robot = nullptr;
    int writes = 0;
    std::chrono::steady_clock::time_point firstWrite;
    double peakMB = 0;

    bool open(int, const LineSettings&) override { return open_ = true; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    void setLineSettings(const LineSettings&) override {}
    bool write(QByteArrayView bytes) override
    {
        if (!open_)
            return false;
        if (bytes.isEmpty() || !robot || !robot->moving())
            return true;
        if (++writes == 1)
            firstWrite = std::chrono::steady_clock::now();
        if (std::find(std::begin(MemoryAtPieces), std::end(MemoryAtPieces), writes) !=
            std::end(MemoryAtPieces))
            peakMB = std::max(peakMB, bench::residentMB());
        if (writes == StopAfterPieces)
            robot->requestStop();
        return true;
    }
    std::int64_t pendingOutput() override { return 0; }
    QString errorString() const override { return QString(); }

private:
    bool open_ = false;
};

void BM_PlayAllToFirstByte(benchmark::State& state)
{
    const int steps = static_cast<int>(state.range(0));
    const bool easy = state.range(1) != 0;
    bench::BigTable t(steps);
    Session& s = t.s;
    s.config.baudRate = 9600;
    s.config.operationMode = easy ? OperationMode::Easy : OperationMode::Advanced;
    SteadyClock clock;
    InstantPort port;
    RobotController robot(s, port, clock);
    s.setRobot(&robot);
    robot.setBaudRate(9600);
    robot.setCommPort(1);
    robot.selectOnLine();
    port.robot = &robot;
    Playback play(s, robot);
    double growthMB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.currentColumn = 1;
        s.grid.setCursorCol(1);
        port.writes = 0;
        port.peakMB = 0;
        const double before = bench::residentMB();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        play.playAll();
        if (port.writes == 0) {
            state.SkipWithError("Play all wrote nothing");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(port.firstWrite - start).count());
        growthMB = std::max(growthMB, port.peakMB - before);
    }
    state.counters["playback_MB"] = growthMB;
}
BENCHMARK(BM_PlayAllToFirstByte)
    ->ArgNames({"steps", "easy"})
    ->Args({bench::BigTable::Steps, 0})
    ->Args({bench::BigTable::Steps, 1})
    ->Args({bench::BigTable::MaxSteps, 0})
    ->Args({bench::BigTable::MaxSteps, 1})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The stream alone, from the table to its first piece: opened in pieces
// (read, checked and measured, then the first piece made), against the
// whole build from the table's text. The memory is what the stream holds
// once its first piece is out.
void BM_StreamToFirstPiece(benchmark::State& state)
{
    const int steps = static_cast<int>(state.range(0));
    const bool pieces = state.range(1) != 0;
    bench::BigTable t(steps);
    Session& s = t.s;
    s.config.baudRate = 9600;
    StepTable& g = s.grid;
    double heldMB = 0;
    qsizetype length = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = bench::residentMB();
        state.ResumeTiming();
        QByteArray first;
        StreamPieces stream;
        if (pieces) {
            openStream(s, stream, 1, steps, g.lastServoRow());
            first = stream.next(Playback::PieceSize);
            length = stream.length();
        } else {
            g.setSelection(StepTable::InRow, g.lastServoRow(), 1, steps);
            generateStream(s, g.selectionText(), steps);
            first = s.motionStream.left(Playback::PieceSize);
            length = s.motionStream.size();
        }
        benchmark::DoNotOptimize(first.data());
        state.PauseTiming();
        heldMB = std::max(heldMB, bench::residentMB() - before);
        s.motionStream.clear();
        state.ResumeTiming();
    }
    state.counters["stream_MB"] = heldMB;
    state.counters["length"] = static_cast<double>(length);
}
BENCHMARK(BM_StreamToFirstPiece)
    ->ArgNames({"steps", "pieces"})
    ->Args({bench::BigTable::Steps, 0})
    ->Args({bench::BigTable::Steps, 1})
    ->Args({bench::BigTable::MaxSteps, 0})
    ->Args({bench::BigTable::MaxSteps, 1})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
