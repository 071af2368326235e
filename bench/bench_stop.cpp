// Stopping a playback: from the moment Esc is posted to the window (as a key
// press arrives) to the last byte leaving the simulated line, mid-playback,
// at 2400 and 9600 baud. The window's own paint pump and input gate carry the
// key, as in the program. The line finishes the command on its way (up to
// three byte times), so the figure also depends on where in a command the
// key lands; key_ms is the part the program takes: from the post to the stop
// request.
#include "core/Session.h"
#include "serial/Playback.h"
#include "serial/RobotController.h"
#include "serial/SimulatedSscLine.h"
#include "serial/SteadyClock.h"
#include "ui/BusyInputGate.h"
#include "ui/WindowFrontend.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

using namespace kavrel;

// Seconds into the stream at which Esc is posted; each run posts it
// PhaseStep later than the one before, so that the runs meet the line at
// different points of a command.
constexpr double StopAfter = 1.5;
constexpr double PhaseStep = 0.0017;

void BM_StopToLastByte(benchmark::State& state)
{
    const int baud = static_cast<int>(state.range(0));
    QLabel status;
    QLineEdit dt, label;
    QPlainTextEdit info;
    QProgressBar bar;
    QWidget target;
    WindowFrontend front;
    front.setWidgets({&status, &dt, &label, &info, &bar});
    // Message boxes, file dialogs and the clipboard are not used.
    HeadlessFrontend rest;
    MemoryClipboard clip;
    std::vector<double> latencies;
    std::vector<double> keys;
    int run = 0;
    for (auto _ : state) {
        const double stopAfter = StopAfter + PhaseStep * run++;
        Session s(Frontend{front, rest, rest, front, front, front, clip});
        s.config.operationMode = OperationMode::Advanced;
        s.config.baudRate = baud;
        StepTable& g = s.grid;
        g.setColumnCount(12);
        for (int c = 1; c <= 10; ++c) {
            g.setCell(1, c, QStringLiteral("2"));
            g.setCell(2, c, QStringLiteral("100"));
            for (int r = 4; r < 12; ++r)
                g.setCell(r, c, QString::number(c % 2 ? 20 : 230));
        }
        g.recomputeTotalTimes();
        SteadyClock clock;
        SimulatedSscLine line(clock);
        RobotController robot(s, line, clock);
        s.setRobot(&robot);
        Playback play(s, robot);
        double stopped = 0;
        BusyInputGate gate([&] { return robot.moving(); },
                           [&] {
                               if (stopped == 0)
                                   stopped = clock.now();
                               robot.requestStop();
                           },
                           nullptr);
        qApp->installEventFilter(&gate);
        robot.setBaudRate(baud);
        robot.setCommPort(0);
        robot.selectOnLine();
        while (line.pendingOutput() > 0) {
        }
        double posted = 0;
        double streamStart = -1;
        QTimer poll;
        poll.setTimerType(Qt::PreciseTimer);
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (streamStart < 0 && !line.writtenBytes().isEmpty() && robot.moving())
                streamStart = clock.now();
            if (posted == 0 && streamStart >= 0 && clock.now() - streamStart >= stopAfter) {
                posted = clock.now();
                QCoreApplication::postEvent(
                    &target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            }
        });
        line.clearRecord();
        poll.start();
        play.playAll();
        poll.stop();
        qApp->removeEventFilter(&gate);
        while (line.pendingOutput() > 0) {
        }
        const auto& log = line.log();
        const double last = log.empty() ? posted : log.back().time;
        if (posted > 0) {
            latencies.push_back(std::max(0.0, last - posted) * 1000.0);
            keys.push_back(std::max(0.0, stopped - posted) * 1000.0);
        }
        s.setRobot(nullptr);
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["stop_ms_min"] = latencies.front();
        state.counters["stop_ms_median"] = latencies[latencies.size() / 2];
        state.counters["stop_ms_max"] = latencies.back();
        state.counters["byte_ms"] = 10.0 * 1000.0 / baud;
        std::sort(keys.begin(), keys.end());
        state.counters["key_ms_median"] = keys[keys.size() / 2];
        state.counters["key_ms_max"] = keys.back();
    }
}
BENCHMARK(BM_StopToLastByte)->Arg(2400)->Arg(9600)->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace
