/*
 * Builds the main window around a Program it creates and keeps the widgets in step with what that
 * program publishes. User input goes out through the event bridge, the menu commands and the Stop
 * button, while the session state, the robot link and the motion tracker come back as signals that
 * redraw the window. The constructor order matters: the program comes first because the table
 * model reads its session, then the controls, views, menus and status bar, and only then the
 * connections. The destructor takes the same parts down by hand in an order of its own. Positions
 * are kept in twips and turned into pixels with the screen's dpi.
 */
#include "ui/MainWindow.h"

#include "core/Session.h"
#include "core/StartUp.h"
#include "program/Program.h"
#include "remote/CommandLink.h"
#include "serial/RobotController.h"
#include "ui/Artwork.h"
#include "ui/BusyInputGate.h"
#include "ui/DragPanelWidget.h"
#include "ui/ElidedLabel.h"
#include "ui/GridModel.h"
#include "ui/GridView.h"
#include "ui/MainActions.h"
#include "ui/MotionViews.h"
#include "ui/ServoMonitorView.h"
#include "ui/SystemClipboard.h"
#include "ui/Twips.h"
#include "ui/WidgetDialogs.h"
#include "ui/WindowEvents.h"
#include "ui/WindowFrontend.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <algorithm>

namespace kavrel {

namespace {

// The controls are placed and sized in twips for an 8 point sans serif face of
// the original's proportions; wider faces would cut their captions.
QFont controlFont()
{
    // The first family in the list that is installed is used; the application's own family stands
    // last as the fallback.
    QFont f = QApplication::font();
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"),
                   QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                   QStringLiteral("Noto Sans"), f.family()});
    // A point size scales with the dpi just as twips do: 8 points are 160 twips, so text and boxes
    // keep their proportions on a denser screen.
    f.setPointSizeF(8.0);
    return f;
}

} // namespace

MainWindow::MainWindow(Options options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options))
{
    setObjectName(QStringLiteral("frmMain"));
    if (const QScreen* s = screen())
        dpi_ = s->logicalDotsPerInchX();
    // Every conversion to pixels depends on dpi_, so a screen that reports zero or less is treated
    // as 96 dpi, where one pixel is 15 twips.
    if (dpi_ <= 0)
        dpi_ = 96.0;

    // A service passed in the options stays the caller's and is not deleted here. A null one is
    // replaced by a widget-based object that the window owns; the same pattern follows for the
    // file dialogs and the clipboard.
    MessageBoxes* boxes = options_.boxes;
    if (!boxes) {
        ownBoxes_ = std::make_unique<WidgetMessageBoxes>(this);
        boxes = ownBoxes_.get();
    }
    FileDialogs* dialogs = options_.dialogs;
    if (!dialogs) {
        ownDialogs_ = std::make_unique<WidgetFileDialogs>(this);
        dialogs = ownDialogs_.get();
    }
    Clipboard* clipboard = options_.clipboard;
    if (!clipboard) {
        ownClipboard_ = std::make_unique<SystemClipboard>();
        clipboard = ownClipboard_.get();
    }
    // The front end is made empty because the program needs it now, while the widgets it writes to
    // can only be built once the program's session exists. setWidgets below closes that circle.
    front_ = std::make_unique<WindowFrontend>();
    Program::Options po;
    po.programFolder = options_.programFolder;
    po.simulatedLine = options_.simulatedLine;
    po.devicePort = options_.devicePort;
    // One WindowFrontend fills four of the seven places of Frontend; the boxes, the file dialogs
    // and the clipboard fill the others.
    program_ = std::make_unique<Program>(
        Frontend{*front_, *boxes, *dialogs, *front_, *front_, *front_, *clipboard}, po);
    // A close that had to wait for a running operation comes back through this signal, and close()
    // then leads to closeEvent again, where the program is asked anew.
    connect(program_.get(), &Program::closeDue, this, &QWidget::close);

    QMainWindow::setWindowTitle(programTitle());
    setWindowIcon(artwork::programIcon());
    setFont(controlFont());

    buildControls();
    // The views take the table model, so buildControls must have run; the menus come after them,
    // and attach then joins the two.
    views_ = new MotionViews(*this, *program_, *model_);
    views_->servoMonitor().showOnDragPanel(*drag_);
    MainActions::Context context;
    context.window = this;
    // The focus is looked up at the moment of each Cut, Copy or Paste, not when the menu is built.
    context.editTarget = [this] { return activeEditControl(); };
    context.runDialog = options_.runDialog;
    context.close = [this] { close(); };
    context.exportPlotImage = [this] { views_->exportPlotImage(); };
    context.showView = [this](Control c, bool on) { views_->show(c, on); };
    actions_ = new MainActions(menuBar(), *program_, std::move(context));
    views_->attach(*actions_);
    buildStatusBar();
    // Must follow buildStatusBar, which creates statusPanel_; the other four widgets come from
    // buildControls.
    front_->setWidgets({statusPanel_, dtBox_, labelBox_, infoBox_, progress_});
    placeControls();

    // The window shows what the logic publishes.
    SessionState& state = session().state;
    // One change of state feeds two listeners: showState redraws the controls and updateActions
    // the menu items. The undo history reports only to the menus, as no control of the window
    // shows it.
    connect(&state, &SessionState::changed, this, &MainWindow::showState);
    connect(&state, &SessionState::changed, actions_, &MainActions::updateActions);
    connect(&session().undo, &UndoHistory::changed, actions_, &MainActions::updateActions);
    connect(&state, &SessionState::focusRequested, this, &MainWindow::giveFocus);
    connect(&link(), &RobotController::stateChanged, this, &MainWindow::showState);
    connect(&link().tracker(), &MotionTracker::changed, this, &MainWindow::showMotion);
    connect(&link(), &RobotController::stateChanged, actions_, &MainActions::updateActions);
    // While the robot moves, input other than a stop is dropped, and what
    // arrived in that time is dropped as the motion ends.
    gate_ = new BusyInputGate([this] { return !program_->isShutDown() && program_->stoppable(); },
                              [this] { program_->stop(); }, this);
    gate_->setStopButton(stopButton_);
    // Installed on the application, the filter sees the events of the dialogs and other windows
    // too, not only those of this window.
    qApp->installEventFilter(gate_);
    // Only the step from moving to not moving drains the gate. The signal also comes for other
    // changes of the line, and wasMoving_ tells them apart: true then false drains once, and a
    // second false does nothing.
    connect(&link(), &RobotController::stateChanged, this, [this] {
        const bool moving = program_->stoppable();
        if (wasMoving_ && !moving && gate_ && !program_->isShutDown())
            gate_->drain();
        wasMoving_ = moving;
    });
    connect(&program_->commandLink(), &CommandLink::conversationChanged, this, [this] {
        // The table spans the window while the peer steers the robot.
        drag_->setVisible(!program_->commandLink().inConversation());
        // Needed even though the window's size is the same, because the link's automatic state
        // alone changes the table's width.
        relayout();
    });
    // The signals report changes only, so the first state has to be drawn by hand.
    showState();
    actions_->updateActions();

    // The design size: the table fills the window to 75 twips from its edges.
    auto px = [this](int t) { return twips::toPixels(t, dpi_); };
    // At 96 dpi this is 8610 twips or 574 pixels wide, and 7080 twips or 472 pixels high. The menu
    // bar's height is added because the design height covers just the central area and the status
    // bar.
    resize(px(MainLayout::DesignInnerWidth),
           px(MainLayout::DesignInnerHeight) + menuBar()->sizeHint().height());

    minuteTimer_.setInterval(60000);
    connect(&minuteTimer_, &QTimer::timeout, this, &MainWindow::minuteTick);
    minuteTimer_.start();
}

MainWindow::~MainWindow()
{
    // The controls and the menus go while the program still exists, and
    // report nothing on their way out.
    delete gate_;
    // The handler of the link's stateChanged tests this pointer, so it must be null before
    // shutDown can change the line's state.
    gate_ = nullptr;
    // From here the table and the drag panel have nobody to report to, so the loss of focus or
    // selection during their destruction does not reach the program.
    grid_->setEvents(nullptr);
    drag_->setEvents(nullptr);
    // Also turns eventFilter off, which asks isShutDown before it touches the layout.
    program_->shutDown();
    delete actions_;
    actions_ = nullptr;
    // The motion views read the table model: they go first.
    delete views_;
    views_ = nullptr;
    // Takes the table, the drag panel and the other controls with it as its children, which is why
    // grid_ is cleared here and not deleted by itself.
    delete central_;
    central_ = nullptr;
    grid_ = nullptr;
    // The model goes after its view, so that the table never points at a model that is gone.
    delete model_;
    model_ = nullptr;
}

Session& MainWindow::session()
{
    return program_->session();
}

RobotController& MainWindow::link()
{
    return program_->robot();
}

SimulatedSscLine& MainWindow::simulatedLine()
{
    return program_->simulatedLine();
}

void MainWindow::run(const std::function<void()>& operation)
{
    program_->run(operation);
}

QAction* MainWindow::action(Control c) const
{
    // Null before the menus are built and again once the destructor has deleted them.
    return actions_ ? actions_->action(c) : nullptr;
}

QWidget* MainWindow::widget(Control c) const
{
    // Control::Count is the size of the array and not a control, so it and anything above it give
    // null.
    return c < Control::Count ? widgets_[static_cast<std::size_t>(c)] : nullptr;
}

QString MainWindow::statusText() const
{
    return statusPanel_->text();
}

QString MainWindow::minutesText() const
{
    return minutesPanel_->text();
}

QString MainWindow::lineText() const
{
    return linePanel_->text();
}

QString MainWindow::motionText() const
{
    return motionPanel_->text();
}

void MainWindow::showMotion()
{
    // Runs at every change of the tracker, and also when a motion ends: the position is then
    // inactive, which hides the panel and resets its width.
    const MotionPosition& p = link().tracker().position();
    motionPanel_->setText(p.text());
    // As wide as the motion's widest text from the start (its last step at
    // its end time has the most digits), so that the panel does not change
    // its width, and the status line beside it, as the figures grow. Sized
    // again only when that text changes, not at every move.
    QString widestText;
    if (p.active()) {
        MotionPosition widest = p;
        widest.step = p.steps;
        widest.seconds = std::max(p.seconds, p.totalSeconds);
        widestText = widest.text();
    }
    if (widestText != motionWidest_) {
        // At the end of a motion the empty text is stored here, so the next motion is measured
        // afresh even if its widest text is the same as before.
        motionWidest_ = widestText;
        // The label's hint grows to its minimum: that is let go first.
        motionPanel_->setMinimumWidth(0);
        if (!widestText.isEmpty()) {
            const QFontMetrics metrics(motionPanel_->font());
            // What the label needs besides its text, such as frame and margins. With a hint of 90
            // pixels and a text of 80 this is 10, so a widest text of 100 gives a minimum of 110.
            const int around =
                motionPanel_->sizeHint().width() - metrics.horizontalAdvance(motionPanel_->text());
            motionPanel_->setMinimumWidth(around + metrics.horizontalAdvance(widestText));
        }
    }
    motionPanel_->setVisible(p.active());
    grid_->setPlayingColumn(p.column);
    views_->followMotion(p);
}

void MainWindow::buildControls()
{
    central_ = new QWidget(this);
    central_->setObjectName(QStringLiteral("central"));
    setCentralWidget(central_);
    // The central area's resize is what drives relayout; see eventFilter.
    central_->installEventFilter(this);

    labelBox_ = new QLineEdit(QStringLiteral("Type here column label"), central_);
    // The object names are more than labels: placeControls finds each control by them in
    // MainLayout::DesignPlaces, so a name changed here must be changed there as well.
    labelBox_->setObjectName(QStringLiteral("txtLabel"));
    {
        QPalette p = labelBox_->palette();
        p.setColor(QPalette::Base, QColor(0xe0, 0xe0, 0xe0));
        labelBox_->setPalette(p);
    }
    // What the box is for, shown while it is empty.
    labelBox_->setPlaceholderText(QStringLiteral("Type here column label"));
    bind(Control::LabelBox, labelBox_);

    infoBox_ = new QPlainTextEdit(central_);
    infoBox_->setObjectName(QStringLiteral("txtInfo"));
    infoBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of typing a tab into the text.
    infoBox_->setTabChangesFocus(true);
    bind(Control::InfoBox, infoBox_);

    modeFrame_ = new QGroupBox(QStringLiteral("Mode"), central_);
    modeFrame_->setObjectName(QStringLiteral("grdMode"));
    // A child of the frame, so its design position counts from the frame's corner. The two options
    // share this parent, which makes them exclude each other.
    onLineOption_ = new QRadioButton(QStringLiteral("On Line"), modeFrame_);
    onLineOption_->setObjectName(QStringLiteral("optOnLine"));
    offLineOption_ = new QRadioButton(QStringLiteral("Off Line"), modeFrame_);
    offLineOption_->setObjectName(QStringLiteral("optOffLine"));
    offLineOption_->setChecked(true);
    bind(Control::OnLineOption, onLineOption_);
    bind(Control::OffLineOption, offLineOption_);

    timeFrame_ = new QGroupBox(QStringLiteral("Time set"), central_);
    timeFrame_->setObjectName(QStringLiteral("lblTime"));
    speedSlider_ = new QSlider(Qt::Horizontal, timeFrame_);
    speedSlider_->setObjectName(QStringLiteral("sldSpeed"));
    // Five speed levels; showState later sets the slider to the session's level.
    speedSlider_->setRange(1, 5);
    speedSlider_->setValue(3);
    speedSlider_->setPageStep(1);
    speedSlider_->setTickPosition(QSlider::TicksBelow);
    speedSlider_->setTickInterval(1);
    bind(Control::SpeedSlider, speedSlider_);
    speedLabel_ = new QLabel(QStringLiteral("Speed: Medium"), timeFrame_);
    speedLabel_->setObjectName(QStringLiteral("lblSpeed"));
    bind(Control::SpeedLabel, speedLabel_);
    autotimeSelectionButton_ = new QPushButton(QStringLiteral("&Autotime Selection"), timeFrame_);
    autotimeSelectionButton_->setObjectName(QStringLiteral("cmdAutotime"));
    bind(Control::AutotimeSelection, autotimeSelectionButton_);
    autotimeAllButton_ = new QPushButton(QStringLiteral("Autotime all Seq."), timeFrame_);
    autotimeAllButton_->setObjectName(QStringLiteral("cmdAutotimeAll"));
    bind(Control::AutotimeAll, autotimeAllButton_);
    dtLabel_ = new QLabel(QStringLiteral("dT:"), timeFrame_);
    dtLabel_->setObjectName(QStringLiteral("lbldT"));
    dtBox_ = new QLineEdit(QStringLiteral("0"), timeFrame_);
    dtBox_->setObjectName(QStringLiteral("txtdT"));
    // Closed until showState finds the Advanced operation mode.
    dtBox_->setEnabled(false);
    bind(Control::DtBox, dtBox_);
    dtUnitLabel_ = new QLabel(QStringLiteral("1/100s"), timeFrame_);
    dtUnitLabel_->setObjectName(QStringLiteral("lblUnidade"));

    auto button = [this](Control c, const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, central_);
        b->setObjectName(QString::fromLatin1(name));
        bind(c, b);
        // actions_ is still null while the buttons are built. The lambda holds the window and
        // reads the pointer at the click, when the menus exist.
        connect(b, &QPushButton::clicked, this, [this, c] { actions_->trigger(c); });
        return b;
    };
    goFirstButton_ =
        button(Control::GoToFirstStep, QStringLiteral("&Go to First Col"), "cmdGoFirst");
    playSelectionButton_ =
        button(Control::PlaySelectionButton, QStringLiteral("Play Selection"), "cmdPlayOne");
    playAllButton_ =
        button(Control::PlayAllButton, QStringLiteral("&Play all Sequence"), "cmdPlay");
    refreshButton_ = button(Control::RefreshRobot, QStringLiteral("&Refresh Robot"), "cmdRefresh");
    homeButton_ = button(Control::HomeServos, QStringLiteral("Home &Servos"), "cmdHome");
    // In the Play button's place while the robot moves or a sequence plays.
    stopButton_ = new QPushButton(QStringLiteral("Stop"), central_);
    stopButton_->setObjectName(QStringLiteral("cmdStop"));
    stopButton_->setToolTip(QStringLiteral("Stop the robot where it is (Esc)"));
    // Stop does not take the focus, so the control that had it before the click keeps it.
    stopButton_->setFocusPolicy(Qt::NoFocus);
    stopButton_->hide();
    // Goes straight to the program and not through trigger, which would start a further operation
    // while one is still running.
    connect(stopButton_, &QPushButton::clicked, this, [this] { program_->stop(); });
    connect(autotimeSelectionButton_, &QPushButton::clicked, this,
            [this] { actions_->trigger(Control::AutotimeSelection); });
    connect(autotimeAllButton_, &QPushButton::clicked, this,
            [this] { actions_->trigger(Control::AutotimeAll); });

    drag_ = new DragPanelWidget(central_);
    bind(Control::UnitSlider, drag_->unitSlider());
    bind(Control::MovePanel, drag_);
    for (int i = 0; i < 8; ++i) {
        bind(dragLabel(i), drag_->label(i));
        bind(dragBar(i), drag_->bar(i));
    }

    // The model works on the session's own grid and is created without a parent, so the destructor
    // has to delete it.
    model_ = new GridModel(session().grid);
    grid_ = new GridView(model_, central_);
    // The logo is made to the size of the table's top left cell, caption column by header row,
    // with the device pixel ratio for sharp drawing on scaled screens.
    grid_->setLogo(artwork::logo(QSize(twips::toPixels(GridView::CaptionColumnTwips, dpi_),
                                       twips::toPixels(GridView::HeaderRowTwips, dpi_)),
                                 devicePixelRatioF()));
    bind(Control::StepGrid, grid_);

    progress_ = new QProgressBar(central_);
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    bind(Control::Progress, progress_);

    // Comes after the controls, because it is handed pointers to six of them, and before the table
    // and the drag panel can be given their receiver.
    events_ = new WindowEvents(
        *program_, {dtBox_, labelBox_, infoBox_, speedSlider_, onLineOption_, offLineOption_},
        this);
    drag_->setEvents(events_);
    grid_->setEvents(events_);

    // The pairs form one chain, each beginning where the last one ended. A new control has to be
    // put between two neighbours, with both pairs changed.
    setTabOrder(grid_, labelBox_);
    setTabOrder(labelBox_, infoBox_);
    setTabOrder(infoBox_, onLineOption_);
    setTabOrder(onLineOption_, offLineOption_);
    setTabOrder(offLineOption_, goFirstButton_);
    setTabOrder(goFirstButton_, playSelectionButton_);
    setTabOrder(playSelectionButton_, playAllButton_);
    setTabOrder(playAllButton_, speedSlider_);
    setTabOrder(speedSlider_, autotimeSelectionButton_);
    setTabOrder(autotimeSelectionButton_, autotimeAllButton_);
    setTabOrder(autotimeAllButton_, dtBox_);
    setTabOrder(dtBox_, refreshButton_);
    setTabOrder(refreshButton_, homeButton_);
    setTabOrder(homeButton_, drag_->unitSlider());
}

void MainWindow::buildStatusBar()
{
    QStatusBar* sb = statusBar();
    sb->setObjectName(QStringLiteral("StatusBar1"));
    sb->setSizeGripEnabled(true);
    // 390 twips, or 26 pixels at 96 dpi, the same height that MainLayout counts into the design
    // size.
    sb->setFixedHeight(twips::toPixels(MainLayout::StatusBarHeight, dpi_));
    // A status longer than the panel ends in an ellipsis and shows whole as
    // the panel's tooltip.
    statusPanel_ = new ElidedLabel(QStringLiteral("Wellcome to ..."), sb);
    // Plain text: a status that quotes a file or a peer is never taken for markup.
    statusPanel_->setTextFormat(Qt::PlainText);
    statusPanel_->setObjectName(QStringLiteral("panel1"));
    statusPanel_->setFrameShape(QFrame::StyledPanel);
    statusPanel_->setFrameShadow(QFrame::Sunken);
    statusPanel_->setMinimumWidth(1);
    // The text's length is ignored in the layout, so a long status cannot widen the window; the
    // panel gets whatever the others leave, through the stretch of 1 below.
    statusPanel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    minutesPanel_ = new QLabel(QStringLiteral("0 min."), sb);
    minutesPanel_->setObjectName(QStringLiteral("panel2"));
    minutesPanel_->setFrameShape(QFrame::StyledPanel);
    minutesPanel_->setFrameShadow(QFrame::Sunken);
    minutesPanel_->setAlignment(Qt::AlignCenter);
    minutesPanel_->setMinimumWidth(twips::toPixels(1100, dpi_));
    // Which line is driven, for as long as the program is On Line.
    linePanel_ = new QLabel(sb);
    linePanel_->setObjectName(QStringLiteral("panelLine"));
    linePanel_->setTextFormat(Qt::PlainText);
    linePanel_->setFrameShape(QFrame::StyledPanel);
    linePanel_->setFrameShadow(QFrame::Sunken);
    // Where a playback or the walk stands, while the robot moves.
    motionPanel_ = new QLabel(sb);
    motionPanel_->setObjectName(QStringLiteral("panelMotion"));
    motionPanel_->setTextFormat(Qt::PlainText);
    motionPanel_->setFrameShape(QFrame::StyledPanel);
    motionPanel_->setFrameShadow(QFrame::Sunken);
    motionPanel_->hide();
    sb->addWidget(statusPanel_, 1);
    // Permanent widgets sit at the right end in the order they are added: motion, line, minutes.
    sb->addPermanentWidget(motionPanel_);
    sb->addPermanentWidget(linePanel_);
    sb->addPermanentWidget(minutesPanel_);
}

void MainWindow::placeControls()
{
    auto px = [this](int t) { return twips::toPixels(t, dpi_); };
    // At 96 dpi cmdPlay, at 4800, 2040 and 1695 by 375 twips, lands at 320, 136 and is 113 by 25
    // pixels. findChild also searches inside the frames, and a name that matches no widget is
    // passed over.
    for (const MainLayout::Place& p : MainLayout::DesignPlaces) {
        const QString name =
            QString::fromLatin1(p.objectName.data(), static_cast<qsizetype>(p.objectName.size()));
        if (auto* w = central_->findChild<QWidget*>(name))
            w->setGeometry(px(p.left), px(p.top), px(p.width), px(p.height));
    }
    // Follows the loop because it copies the place the Play button has just been given.
    stopButton_->setGeometry(playAllButton_->geometry());
    drag_->applyMetrics(dpi_);
    grid_->applyMetrics(dpi_);
}

void MainWindow::relayout()
{
    MainLayout::Input in;
    in.innerWidth = static_cast<int>(twips::fromPixels(central_->width(), dpi_));
    // The window's inner area holds the status bar below the central area.
    const int statusPx = statusBar()->isVisible() ? statusBar()->height() : 0;
    in.innerHeight = static_cast<int>(twips::fromPixels(central_->height() + statusPx, dpi_));
    in.statusBarHeight = static_cast<int>(twips::fromPixels(statusPx, dpi_));
    in.linkAutomatic = program_->commandLink().isAutomatic();
    // The old geometry is an input as well: where the new size leaves no room, the earlier width
    // or height is kept. geometry_ stays in twips, so rounding to pixels does not add up over many
    // resizes.
    geometry_ = MainLayout::resized(geometry_, in);
    auto px = [this](int t) { return twips::toPixels(t, dpi_); };
    // The table and the Move frame are the only controls that follow the window; the others stay
    // where placeControls put them.
    grid_->setGeometry(px(geometry_.gridLeft), px(geometry_.gridTop), px(geometry_.gridWidth),
                       px(geometry_.gridHeight));
    drag_->setGeometry(px(MainLayout::MoveLeft), px(MainLayout::MoveTop), px(MainLayout::MoveWidth),
                       px(geometry_.moveHeight));
}

void MainWindow::showState()
{
    const SessionState& st = session().state;
    const RobotController& line = link();
    // Marks the changes below as the program's own, since setting a slider or an option sends the
    // same signals as a user's hand. There must be no return before the flag is cleared at the
    // end, or later input would still count as such a change.
    events_->setShowingState(true);
    QMainWindow::setWindowTitle(st.windowTitle());
    // Easy operation closes the dT box.
    dtBox_->setEnabled(st.operationMode() == OperationMode::Advanced);
    speedSlider_->setMaximum(5);
    speedSlider_->setValue(st.speedLevel());
    speedLabel_->setText(st.speedCaption());
    // The drag panel: with a single unit the slider has nothing to choose.
    const int units = st.dragUnitCount();
    // The slider is given at least two units so that it keeps a range: one unit passes 2 and is
    // disabled, three units pass 3 and are enabled.
    drag_->setUnitSlider(st.dragUnit(), std::max(units, 2));
    drag_->unitSlider()->setEnabled(units > 1);
    for (int i = 0; i < SessionState::DragBars; ++i) {
        drag_->setCaption(i, st.dragCaption(i));
        drag_->bar(i)->setHighlight(st.barHighlight(i));
    }
    onLineOption_->setChecked(line.isOnLine());
    offLineOption_->setChecked(!line.isOnLine());
    // Which line the program drives, so that nobody takes the simulated line
    // for a robot.
    QString lineText = QStringLiteral("Off Line");
    // The order decides: the simulated line comes first, then a named device, then the port
    // number. Port 3 at 115200 baud reads "Com Port 3, 115200 baud". On Line without a checked
    // port keeps the "Off Line" text.
    if (line.isOnLine() && line.checkedPort() != RobotController::NoPort) {
        const QString baud = QStringLiteral(", %1 baud").arg(line.baudRate());
        // Short, so that the status line beside it keeps its room.
        if (line.onSimulatedLine())
            lineText = QStringLiteral("simulated line, no robot");
        else if (!line.device().isEmpty())
            lineText = line.device() + baud;
        else
            lineText = QStringLiteral("Com Port %1").arg(line.checkedPort()) + baud;
    }
    linePanel_->setText(lineText);
    linePanel_->setToolTip(line.onSimulatedLine() && line.isOnLine()
                               ? QStringLiteral("The simulated line, at %1 baud, takes the "
                                                "commands as an SSC unit would; no robot is "
                                                "driven.")
                                     .arg(line.baudRate())
                               : QString());
    playAllButton_->setEnabled(line.canPlay());
    playSelectionButton_->setEnabled(line.canPlay());
    // Stop and Play share one place, so exactly one of them is made visible, by the same test that
    // the input gate uses.
    const bool moving = program_->stoppable();
    stopButton_->setEnabled(moving);
    stopButton_->setVisible(moving);
    playAllButton_->setVisible(!moving);
    if (moving)
        stopButton_->raise();
    events_->setShowingState(false);
}

void MainWindow::giveFocus(FocusTarget target, int bar)
{
    // The step table is the default target.
    QWidget* w = grid_;
    switch (target) {
    case FocusTarget::StepTable:
        break;
    case FocusTarget::DtBox:
        w = dtBox_;
        break;
    case FocusTarget::LabelBox:
        w = labelBox_;
        break;
    case FocusTarget::DragBar:
        // A bar number outside the panel leaves the focus where it is.
        if (bar < 0 || bar >= SessionState::DragBars)
            return;
        w = drag_->bar(bar);
        break;
    }
    w->setFocus(Qt::OtherFocusReason);
}

clipboard::EditTarget MainWindow::activeEditControl() const
{
    // This is the window's own focus widget, which is remembered even while a menu is open or
    // another window is active, so a command from the menu still finds its target.
    const QWidget* f = focusWidget();
    // The focus may also lie on a part inside the text box. With no focus, or with it on a button
    // or slider, the step table is the target.
    if (f && (f == infoBox_ || infoBox_->isAncestorOf(f)))
        return clipboard::EditTarget::InfoBox;
    if (f == labelBox_)
        return clipboard::EditTarget::LabelBox;
    return clipboard::EditTarget::StepTable;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (program_->isShutDown())
        return false; // the window is going
    // The central area already has its new size when this event arrives, so relayout can read it
    // directly. The event is then passed on as usual.
    if (watched == central_ && e->type() == QEvent::Resize)
        relayout();
    return QMainWindow::eventFilter(watched, e);
}

void MainWindow::minuteTick()
{
    // The figure counts timer ticks; no clock is read.
    ++minutes_;
    minutesPanel_->setText(QString::number(minutes_) + QStringLiteral("min."));
}

void MainWindow::startUp()
{
    run([this] {
        // The qualified name is needed because this method hides the function of the same name.
        // The window is shown from inside the start-up operation, at the point where that function
        // calls back, and laid out once the status bar is visible.
        kavrel::startUp(session(), [this] {
            show();
            relayout();
        });
    });
    // Changes nothing if the callback has already shown the window, and shows it if the callback
    // was not called.
    show();
    grid_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    // A close request that arrives while the robot moves stops it and waits
    // for the operation to unwind; every way of closing the window runs Exit,
    // which may refuse.
    if (program_->requestClose() == Program::CloseAnswer::Close)
        e->accept();
    else
        e->ignore();
}

} // namespace kavrel
