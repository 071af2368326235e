#pragma once

#include <QObject>
#include <QTimer>

class QDockWidget;
class QLabel;
class QMainWindow;
class QScrollArea;

namespace kavrel {

class DragPanelWidget;
class Program;
class ServoGauges;

// The servo monitor in a dock of the main window (View > Servo Monitor) and
// the position markers on the drag panel's bars, both sampled from the
// program's ServoMonitor with a timer: every FrameMs while something written
// is still on its way, every IdleMs while the dock is open and the line is
// still (configuration changes show then), and not at all while neither the
// dock nor the bars show. A write wakes it. The timer fires in the pauses the
// moves and playback give the window, so the monitor follows them without
// adding a write or a wait.
class ServoMonitorView : public QObject
{
    Q_OBJECT
public:
    static constexpr int FrameMs = 30;
    static constexpr int IdleMs = 250;

    // The dock goes into `window`; the view itself lives as long as `parent`,
    // which must go before the program.
    ServoMonitorView(QMainWindow& window, Program& program, QObject* parent);
    ~ServoMonitorView() override;

    QDockWidget& dock() { return *dock_; }
    ServoGauges& gauges() { return *gauges_; }
    QLabel& sourceLabel() { return *source_; }
    QScrollArea& scrollArea() { return *scroll_; }

    // The drag panel whose bars mark their servo's position.
    void showOnDragPanel(DragPanelWidget& panel);
    // Samples the line now and shows what it holds.
    void refresh();
    // Whether the timer runs, and how often.
    bool sampling() const { return timer_.isActive(); }
    int interval() const { return timer_.interval(); }

private:
    void wake();

    Program& program_;
    QDockWidget* dock_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    ServoGauges* gauges_ = nullptr;
    QLabel* source_ = nullptr;
    DragPanelWidget* panel_ = nullptr;
    QTimer timer_;
};

} // namespace kavrel
