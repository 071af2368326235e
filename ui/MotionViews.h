#pragma once

#include "ui/Control.h"

#include <QObject>
#include <QString>
#include <vector>

class QComboBox;
class QDockWidget;
class QMainWindow;
class QToolButton;

namespace kavrel {

class GridModel;
class MainActions;
class MotionPlotModel;
class MotionPlotWidget;
struct MotionPosition;
class Program;
class ServoMonitorView;

// The View menu's windows of the main window: the motion plot in a dock, kept
// current with the table, its line budget on the dT cells' tooltips, and its
// export to an image; the servo monitor in a dock of its own
// (ServoMonitorView). Which windows are open is remembered between runs.
class MotionViews : public QObject
{
    Q_OBJECT
public:
    MotionViews(QMainWindow& window, Program& program, GridModel& grid);
    ~MotionViews() override;

    // The View items follow the docks (and the docks the remembered state).
    void attach(MainActions& actions);
    // View > Motion Plot / Servo Monitor checked or cleared.
    void show(Control view, bool on);
    // File > Export plot image...: a PNG or SVG picture of the plot as shown.
    void exportPlotImage();
    // Writes the plot of `width` x `height` pixels to `path` (PNG unless the
    // name ends in .svg); false with the reason in *error.
    bool writePlotImage(const QString& path, int width, int height, QString* error) const;

    MotionPlotModel& plotModel() { return *plotModel_; }
    MotionPlotWidget& plot() { return *plot_; }
    QDockWidget& plotDock() { return *plotDock_; }
    ServoMonitorView& servoMonitor() { return *monitor_; }

    // While a sequence plays, the playhead stands where the plot has the
    // commands that have left the line, while the plot holds the step being
    // played (MotionTimeline::playheadAt): Play all and Play Selection on the
    // plot of the whole sequence, and on a selection's plot while its steps
    // play; otherwise, and when idle, it is hidden.
    void followMotion(const MotionPosition& position);

    // The servos the plot shows: those of the drag panel's unit unless chosen.
    void setShownServos(std::vector<int> servos);
    void followDragUnit();

private:
    void tableChanged();
    void sessionChanged();
    void buildServoMenu();
    QString dtNote(int column) const;
    void remember();

    QMainWindow& window_;
    Program& program_;
    GridModel& grid_;
    MainActions* actions_ = nullptr;
    MotionPlotModel* plotModel_ = nullptr;
    MotionPlotWidget* plot_ = nullptr;
    QDockWidget* plotDock_ = nullptr;
    ServoMonitorView* monitor_ = nullptr;
    QComboBox* range_ = nullptr;
    QToolButton* servoButton_ = nullptr;
    bool followUnit_ = true;
    int unit_ = 0;
    int units_ = 0;
    int baud_ = 0;
};

} // namespace kavrel
