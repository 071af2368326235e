#pragma once

#include "core/Clipboard.h"
#include "core/Control.h"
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
class DdeLink;
class LocalDdeClient;
class DragPanel;
class DragPanelWidget;
class FileDialogs;
class LinkController;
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
    LinkController& link() { return *link_; }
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
    Control activeEditControl() const;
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
    std::unique_ptr<LinkController> link_;
    std::unique_ptr<DragPanel> dragLogic_;
    std::unique_ptr<Playback> playback_;
    // The command link with another program; destroyed before the link it pokes through.
    std::unique_ptr<LocalDdeClient> ddeClient_;
    std::unique_ptr<DdeLink> dde_;

    std::array<QObject*, static_cast<std::size_t>(Control::Count)> controls_{};

    QWidget* central_ = nullptr;
    QLineEdit* txtLabel_ = nullptr;
    QPlainTextEdit* txtInfo_ = nullptr;
    QGroupBox* grdMode_ = nullptr;
    QRadioButton* optOnLine_ = nullptr;
    QRadioButton* optOffLine_ = nullptr;
    QGroupBox* lblTime_ = nullptr;
    QSlider* sldSpeed_ = nullptr;
    QLabel* lblSpeed_ = nullptr;
    QPushButton* cmdAutotime_ = nullptr;
    QPushButton* cmdAutotimeAll_ = nullptr;
    QLabel* lbldT_ = nullptr;
    QLineEdit* txtdT_ = nullptr;
    QLabel* lblUnidade_ = nullptr;
    QPushButton* cmdGoFirst_ = nullptr;
    QPushButton* cmdPlayOne_ = nullptr;
    QPushButton* cmdPlay_ = nullptr;
    QPushButton* cmdRefresh_ = nullptr;
    QPushButton* cmdHome_ = nullptr;
    DragPanelWidget* drag_ = nullptr;
    GridModel* model_ = nullptr;
    GridView* grid_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* panel1_ = nullptr;
    QLabel* panel2_ = nullptr;
    QMenu* mnuTools_ = nullptr;
    QMenu* mnuEdit_ = nullptr;

    MainLayout::Geometry geometry_;
    QTimer timer1_;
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
