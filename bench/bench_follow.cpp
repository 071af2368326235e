// Following a playback in the main window: Play all of a 20 s, 16-servo
// sequence on the simulated line (real time, 9600 baud) with the motion plot
// shown. Counted in every whole second of the playback, the lowest and the
// median second:
// - table_fps, plot_fps: paint events of the step table's viewport and of
//   the plot (they repaint as the playing column and the playhead move);
// - text_per_s: changes of the status bar's motion panel ("step k of n, t of
//   T s") that were painted;
// - probe_fps: paints of a small window that asks for one every 1/60 s, the
//   frames the busy playback lets the window system deliver;
// - cpu_share: the process's CPU time over the playback's wall time.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise (e.g. xcb under
// Xvfb).
#include "bench/LineBench.h"
#include "core/Frontend.h"
#include "core/Session.h"
#include "serial/RobotController.h"
#include "ui/Control.h"
#include "ui/GridView.h"
#include "ui/MainWindow.h"
#include "ui/MotionPlotWidget.h"
#include "ui/MotionViews.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <map>
#include <vector>

namespace {

using namespace kavrel;

constexpr int Steps = 41; // 40 moves of 0.5 s
constexpr int Units = 2;

// Counts paint events of chosen widgets, stamped on one clock.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(const QElapsedTimer& clock) : clock_(clock) {}
    void watch(QObject* w, int key) { keys_[w] = key; }
    std::map<int, std::vector<double>> stamps;
    QLabel* textPanel = nullptr;
    QString lastText;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            const auto it = keys_.find(o);
            if (it != keys_.end()) {
                const double t = double(clock_.nsecsElapsed()) / 1e9;
                if (o != textPanel)
                    stamps[it->second].push_back(t);
                else if (textPanel->text() != lastText) {
                    lastText = textPanel->text();
                    stamps[it->second].push_back(t);
                }
            }
        }
        return false;
    }

private:
    const QElapsedTimer& clock_;
    std::map<QObject*, int> keys_;
};

// Events per whole second of [from, to): lowest and median.
std::pair<double, double> perSecond(const std::vector<double>& stamps, double from, double to)
{
    std::vector<int> counts;
    for (double s = from; s + 1.0 <= to; s += 1.0)
        counts.push_back(int(std::count_if(stamps.begin(), stamps.end(),
                                           [&](double t) { return t >= s && t < s + 1.0; })));
    if (counts.empty())
        return {0, 0};
    std::sort(counts.begin(), counts.end());
    return {counts.front(), counts[counts.size() / 2]};
}

enum Key
{
    Table,
    Plot,
    Text,
    Probe
};

void BM_FollowPlayback(benchmark::State& state)
{
    QTemporaryDir folder;
    HeadlessFrontend answers;
    for (auto _ : state) {
        MainWindow::Options o;
        o.boxes = &answers;
        o.dialogs = &answers;
        o.programFolder = folder.path();
        o.simulatedLine = true;
        auto w = std::make_unique<MainWindow>(o);
        w->startUp();
        w->resize(1100, 800);
        Session& s = w->session();
        s.config.operationMode = OperationMode::Advanced;
        s.config.sscCount = Units;
        StepTable& g = s.grid;
        g.setRowCount(4 + 8 * Units);
        g.setColumnCount(Steps + 2); // and the blank column after the last step
        for (int c = 1; c <= Steps; ++c) {
            g.setCell(StepTable::HeaderRow, c, QString::number(c));
            g.setCell(StepTable::InRow, c, QStringLiteral("2"));
            g.setCell(StepTable::DtRow, c, c == 1 ? QStringLiteral("0") : QStringLiteral("50"));
            for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
                g.setCell(r, c, QString::number(int(127 + 80 * std::sin(c * 0.6 + r * 0.4))));
        }
        g.recomputeTotalTimes();
        g.setCursor(StepTable::InRow, 1);
        g.setSelection(StepTable::InRow, StepTable::InRow, 1, 1);
        w->motionViews()->show(Control::MotionPlotView, true);
        // Let the plot build and the window settle.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

        QWidget probe;
        probe.resize(40, 40);
        probe.show();
        QTimer drive;
        drive.setTimerType(Qt::PreciseTimer);
        drive.setInterval(1000 / 60);
        QObject::connect(&drive, &QTimer::timeout, &probe, [&] { probe.update(); });

        QElapsedTimer clock;
        clock.start();
        PaintCounter counter(clock);
        counter.watch(w->gridView()->viewport(), Table);
        counter.watch(&w->motionViews()->plot(), Plot);
        counter.textPanel = w->findChild<QLabel*>(QStringLiteral("panelMotion"));
        if (counter.textPanel)
            counter.watch(counter.textPanel, Text);
        counter.watch(&probe, Probe);
        qApp->installEventFilter(&counter);
        double started = -1, ended = -1, cpuAtStart = 0, cpuAtEnd = 0;
        QObject::connect(&w->link(), &RobotController::stateChanged, &probe, [&] {
            const double t = double(clock.nsecsElapsed()) / 1e9;
            if (w->link().moving() && started < 0) {
                started = t;
                cpuAtStart = bench::cpuSeconds(RUSAGE_SELF);
            } else if (!w->link().moving() && started >= 0 && ended < 0) {
                ended = t;
                cpuAtEnd = bench::cpuSeconds(RUSAGE_SELF);
            }
        });
        drive.start();
        qobject_cast<QAbstractButton*>(w->widget(Control::PlayAllButton))->click();
        drive.stop();
        qApp->removeEventFilter(&counter);
        if (started < 0 || ended <= started) {
            state.SkipWithError("the sequence did not play");
            break;
        }
        const auto table = perSecond(counter.stamps[Table], started, ended);
        const auto plot = perSecond(counter.stamps[Plot], started, ended);
        const auto text = perSecond(counter.stamps[Text], started, ended);
        const auto probeFps = perSecond(counter.stamps[Probe], started, ended);
        state.counters["play_s"] = ended - started;
        state.counters["table_fps_min"] = table.first;
        state.counters["table_fps_median"] = table.second;
        state.counters["plot_fps_min"] = plot.first;
        state.counters["plot_fps_median"] = plot.second;
        state.counters["text_per_s_min"] = text.first;
        state.counters["text_per_s_median"] = text.second;
        state.counters["probe_fps_min"] = probeFps.first;
        state.counters["probe_fps_median"] = probeFps.second;
        state.counters["cpu_share"] = (cpuAtEnd - cpuAtStart) / (ended - started);
        answers.setStatus({});
        w.reset();
    }
}
BENCHMARK(BM_FollowPlayback)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
