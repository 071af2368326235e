#pragma once

#include "core/Clipboard.h"
#include "core/SessionState.h"
#include "edit/ClipboardOps.h"
#include "ui/Control.h"
#include "ui/MainLayout.h"

#include <QMainWindow>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;

namespace kavrel {

class BusyInputGate;
class DragPanelWidget;
class FileDialogs;
class GridModel;
class GridView;
class MainActions;
class MotionViews;
class MessageBoxes;
class Program;
class RobotController;
class Session;
class SerialPort;
class SimulatedSscLine;
class WindowEvents;
class WindowFrontend;

struct MainWindowOptions
{
    // Where questions and file choices go; the window's own dialogs when null.
    MessageBoxes* boxes = nullptr;
    FileDialogs* dialogs = nullptr;
    // The clipboard; the desktop's when null.
    Clipboard* clipboard = nullptr;
    // Runs a modal dialog (About box, configuration dialogs); exec() when empty.
    std::function<int(QDialog&)> runDialog;
    // Folder of "Default.CFG"; the program's own folder when empty.
    QString programFolder;
    // Use the simulated controller line instead of a serial device.
    bool simulatedLine = false;
    // The port behind the numbers 1 and up (owned by the caller, outliving
    // the window); the serial devices when null.
    SerialPort* devicePort = nullptr;
};

// The program's main window (object name frmMain). It puts the Program together with its
// widgets, its menus (MainActions) and the frontend on its widgets
// (WindowFrontend), shows the state the logic publishes and hands every event
// to the logic, one operation at a time (Program::run).
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    using Options = MainWindowOptions;

    explicit MainWindow(Options options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up: the window's Load. Shows the window on the way.
    void startUp();

    Program& program() { return *program_; }
    Session& session();
    RobotController& link();
    SimulatedSscLine& simulatedLine();
    GridView* gridView() const { return grid_; }
    GridModel* gridModel() const { return model_; }
    DragPanelWidget* dragPanel() const { return drag_; }
    MotionViews* motionViews() const { return views_; }
    QAction* action(Control c) const;
    MainActions* actions() const { return actions_; }
    QWidget* widget(Control c) const;
    QString statusText() const;
    QString minutesText() const;
    // The status bar's panel that says which line the program drives.
    QString lineText() const;
    // The status bar's panel that follows a playback or the walk ("step 3 of
    // 8, 1.2 of 4.0 s"); empty and hidden while the robot is still.
    QString motionText() const;
    // The logical resolution the twips are converted at.
    double dpi() const { return dpi_; }
    // Geometry of the table and the Move frame after the last layout, in twips.
    const MainLayout::Geometry& layoutGeometry() const { return geometry_; }

    // One tick of the minute timer (also for tests).
    void minuteTick();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildControls();
    void buildStatusBar();
    void placeControls();
    void relayout();
    void bind(Control c, QWidget* w) { widgets_[static_cast<std::size_t>(c)] = w; }
    // The label box, the info box or (any other control) the table.
    clipboard::EditTarget activeEditControl() const;
    // The widgets show the published state; MainActions shows it on the menus.
    void showState();
    // The table, the status bar and the plot follow the motion under way.
    void showMotion();
    void giveFocus(FocusTarget target, int bar);
    void run(const std::function<void()>& operation);

    Options options_;
    double dpi_ = 96.0;
    std::unique_ptr<Clipboard> ownClipboard_;
    std::unique_ptr<MessageBoxes> ownBoxes_;
    std::unique_ptr<FileDialogs> ownDialogs_;
    std::unique_ptr<WindowFrontend> front_;
    std::unique_ptr<Program> program_;
    MainActions* actions_ = nullptr;
    MotionViews* views_ = nullptr;
    WindowEvents* events_ = nullptr;

    std::array<QWidget*, static_cast<std::size_t>(Control::Count)> widgets_{};
    QWidget* central_ = nullptr;
    QLineEdit* labelBox_ = nullptr;
    QPlainTextEdit* infoBox_ = nullptr;
    QGroupBox* modeFrame_ = nullptr;
    QRadioButton* onLineOption_ = nullptr;
    QRadioButton* offLineOption_ = nullptr;
    QGroupBox* timeFrame_ = nullptr;
    QSlider* speedSlider_ = nullptr;
    QLabel* speedLabel_ = nullptr;
    QPushButton* autotimeSelectionButton_ = nullptr;
    QPushButton* autotimeAllButton_ = nullptr;
    QLabel* dtLabel_ = nullptr;
    QLineEdit* dtBox_ = nullptr;
    QLabel* dtUnitLabel_ = nullptr;
    QPushButton* goFirstButton_ = nullptr;
    QPushButton* playSelectionButton_ = nullptr;
    QPushButton* playAllButton_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QPushButton* homeButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    BusyInputGate* gate_ = nullptr;
    bool wasMoving_ = false;
    DragPanelWidget* drag_ = nullptr;
    GridModel* model_ = nullptr;
    GridView* grid_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* statusPanel_ = nullptr;
    QLabel* minutesPanel_ = nullptr;
    QLabel* linePanel_ = nullptr;
    QLabel* motionPanel_ = nullptr;
    // The text the motion panel is sized for; empty while nothing moves.
    QString motionWidest_;

    MainLayout::Geometry geometry_;
    QTimer minuteTimer_;
    int minutes_ = 0;
};

} // namespace kavrel
