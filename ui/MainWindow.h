#pragma once

#include "core/Clipboard.h"
#include "core/SessionState.h"
#include "edit/ClipboardOps.h"
#include "ui/Control.h"
#include "ui/MainLayout.h"

#include <QElapsedTimer>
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
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;

namespace kavrel {

class Clock;
class CommandLink;
class LocalLinkTransport;
class DragPanel;
class DragPanelWidget;
class FileDialogs;
class RobotController;
class Playback;
class PortSelector;
class SerialPort;
class SimulatedSscLine;
class GridModel;
class GridView;
class MessageBoxes;
class Session;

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
};

// The program's main window (frmMain). It shows the Session's state and hands
// every event to the program's logic; the logic reaches the screen back
// through the frontend interfaces the window implements (status line, message
// boxes, file dialogs, text boxes, control states, progress bar, event pump).
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    using Options = MainWindowOptions;

    explicit MainWindow(Options options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up: the window's Load. Shows the window on the way.
    void startUp();

    Session& session();
    RobotController& link() { return *link_; }
    SimulatedSscLine& simulatedLine() { return *simulated_; }
    GridView* gridView() const { return grid_; }
    GridModel* gridModel() const { return model_; }
    DragPanelWidget* dragPanel() const { return drag_; }
    QAction* action(Control c) const;
    QWidget* widget(Control c) const;
    QString statusText() const;
    QString minutesText() const;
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
    class Front;
    class Handlers;

    void buildMenus();
    void buildControls();
    void buildStatusBar();
    void placeControls();
    void relayout();
    void handleLinkTextWhenIdle();
    QAction* addItem(QMenu* menu, Control c, const QString& caption,
                     const QKeySequence& shortcut = {});
    QAction* addSeparator(QMenu* menu, Control c);
    void bind(Control c, QObject* o);
    QObject* object(Control c) const;
    void trigger(Control c);
    void describePorts();
    // The label box, the info box or (any other control) the table.
    clipboard::EditTarget activeEditControl() const;
    // Shows the published state of the session and the serial line.
    void updateActions();
    void setEnabledOf(Control c, bool enabled);
    void giveFocus(FocusTarget target, int bar);
    bool boxEvent(QObject* watched, QEvent* e);
    void helpContents();
    void showAbout();
    int runDialog(QDialog& d);

    // Runs a handler of the logic: counts the depth so that a close request
    // arriving from inside a busy loop waits until the handler has ended.
    template <class F> void act(F&& f);

    Options options_;
    std::unique_ptr<Clipboard> ownClipboard_;
    double dpi_ = 96.0;
    std::unique_ptr<Front> front_;
    std::unique_ptr<Handlers> handlers_;
    std::unique_ptr<MessageBoxes> ownBoxes_;
    std::unique_ptr<FileDialogs> ownDialogs_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<SimulatedSscLine> simulated_;
    std::unique_ptr<SerialPort> device_;
    std::unique_ptr<PortSelector> selector_;
    std::unique_ptr<RobotController> link_;
    std::unique_ptr<DragPanel> dragLogic_;
    std::unique_ptr<Playback> playback_;
    // The command link with another program; destroyed before the link it pokes through.
    std::unique_ptr<LocalLinkTransport> linkTransport_;
    std::unique_ptr<CommandLink> commandLink_;

    std::array<QObject*, static_cast<std::size_t>(Control::Count)> controls_{};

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
    DragPanelWidget* drag_ = nullptr;
    GridModel* model_ = nullptr;
    GridView* grid_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* statusPanel_ = nullptr;
    QLabel* minutesPanel_ = nullptr;
    QMenu* toolsMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;

    MainLayout::Geometry geometry_;
    QTimer minuteTimer_;
    int minutes_ = 0;
    bool settingSlider_ = false;
    int busy_ = 0;
    bool closePending_ = false;
    bool exitDone_ = false;
    bool closing_ = false;
    bool settingState_ = false;
    // Link text arrived while an operation ran: handled when it has ended.
    bool linkTextWaiting_ = false;
    QElapsedTimer lastPump_;
};

} // namespace kavrel
