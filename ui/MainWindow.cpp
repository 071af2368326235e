#include "ui/MainWindow.h"

#include "core/Autotime.h"
#include "core/ConfigFile.h"
#include "core/DataFile.h"
#include "core/ExportAscii.h"
#include "core/OperationModes.h"
#include "core/Session.h"
#include "core/StartUp.h"
#include "core/StepBoxes.h"
#include "remote/CommandLink.h"
#include "remote/LocalLinkTransport.h"
#include "edit/CellEntry.h"
#include "edit/ClipboardOps.h"
#include "edit/ColumnOps.h"
#include "edit/LabelInfo.h"
#include "edit/TimingControls.h"
#include "edit/UndoStore.h"
#include "edit/DragPanel.h"
#include "serial/RobotController.h"
#include "serial/Playback.h"
#include "serial/PortMap.h"
#include "serial/PortSelector.h"
#include "serial/QtSerialPort.h"
#include "serial/SimulatedSscLine.h"
#include "serial/SteadyClock.h"
#include "ui/AboutBox.h"
#include "ui/Artwork.h"
#include "ui/ConfigDialogs.h"
#include "ui/DragPanelEvents.h"
#include "ui/DragPanelWidget.h"
#include "ui/GridEvents.h"
#include "ui/GridModel.h"
#include "ui/GridView.h"
#include "ui/KeyCodes.h"
#include "ui/SystemClipboard.h"
#include "ui/Twips.h"
#include "ui/WidgetDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTextCursor>
#include <exception>

namespace kavrel {

namespace {

std::size_t slot(Control c)
{
    return static_cast<std::size_t>(c);
}

bool forwardsFocus(Qt::FocusReason r)
{
    // Opening a menu or another window is no change of focus for the logic.
    return r != Qt::PopupFocusReason && r != Qt::ActiveWindowFocusReason &&
           r != Qt::MenuBarFocusReason;
}

MessageBoxes::Message message(const QString& title, const QString& text, MessageBoxes::Icon icon)
{
    MessageBoxes::Message m;
    m.title = title;
    m.text = text;
    m.icon = icon;
    return m;
}

// The controls are placed and sized in twips for an 8 point sans serif face of
// the original's proportions; wider faces would cut their captions.
QFont controlFont()
{
    QFont f = QApplication::font();
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"),
                   QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                   QStringLiteral("Noto Sans"), f.family()});
    f.setPointSizeF(8.0);
    return f;
}

} // namespace

// The frontend interfaces, on the window's widgets.
class MainWindow::Front : public StatusLine, public TextBoxes, public ProgressBar, public EventPump
{
public:
    explicit Front(MainWindow& w) : w_(w) {}

    void setStatus(const QString& text) override { w_.statusPanel_->setText(text); }
    QString status() const override { return w_.statusPanel_->text(); }

    QString dtText() const override { return w_.dtBox_->text(); }
    void setDtText(const QString& t) override { w_.dtBox_->setText(t); }
    QString labelText() const override { return w_.labelBox_->text(); }
    void setLabelText(const QString& t) override { w_.labelBox_->setText(t); }
    QString infoText() const override
    {
        // The info text keeps CR LF line breaks, as in the files.
        QString t = w_.infoBox_->toPlainText();
        t.replace(u'\n', QStringLiteral("\r\n"));
        return t;
    }
    void setInfoText(const QString& t) override
    {
        QString shown = t;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        shown.replace(u'\r', u'\n');
        w_.infoBox_->setPlainText(shown);
    }
    QString selectedText(Box box) const override
    {
        if (box != Box::Info)
            return w_.labelBox_->selectedText();
        QString t = w_.infoBox_->textCursor().selectedText();
        t.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
        return t;
    }
    void replaceSelectedText(Box box, const QString& text) override
    {
        if (box != Box::Info) {
            w_.labelBox_->insert(text);
            return;
        }
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        shown.replace(u'\r', u'\n');
        QTextCursor c = w_.infoBox_->textCursor();
        c.insertText(shown);
        w_.infoBox_->setTextCursor(c);
    }

    void setProgress(int percent) override { w_.progress_->setValue(std::clamp(percent, 0, 100)); }

    void keepPainting() override
    {
        // Busy loops call this very often; painting every 15 ms is plenty, and
        // user input stays queued until the loop has ended.
        if (w_.lastPump_.isValid() && w_.lastPump_.elapsed() < 15)
            return;
        w_.lastPump_.restart();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    MainWindow& w_;
};

// Events of the table and the drag panel, handed to the logic.
class MainWindow::Handlers : public GridEvents, public DragPanelEvents
{
public:
    explicit Handlers(MainWindow& w) : w_(w) {}

    void gridKeyDown(int key, int shift) override
    {
        w_.act([&] { cellentry::keyPressed(w_.session(), key, shift); });
    }
    void gridKeyUp(int key, int shift) override
    {
        w_.act([&] { cellentry::keyReleased(w_.session(), key, shift); });
    }
    void gridMouseDown(int, int) override
    {
        w_.act([&] { cellentry::mousePressed(w_.session()); });
    }
    void gridGotFocus() override
    {
        w_.act([&] { labelinfo::tableGotFocus(w_.session()); });
    }
    void gridLostFocus() override
    {
        w_.act([&] { labelinfo::tableLostFocus(w_.session()); });
    }

    void unitChanged(int unit) override
    {
        w_.act([&] { w_.dragLogic_->unitChanged(unit); });
    }
    void barGotFocus(int bar) override
    {
        w_.act([&] { w_.dragLogic_->barGotFocus(bar); });
    }
    void barLostFocus(int bar) override
    {
        w_.act([&] { w_.dragLogic_->barLostFocus(bar); });
    }
    void barMouseDown(int bar, int button, int shift, double x) override
    {
        w_.act([&] { w_.dragLogic_->mouseDown(bar, button, shift, x); });
    }
    void barMouseMove(int bar, int buttons, int shift, double x) override
    {
        w_.act([&] { w_.dragLogic_->mouseMove(bar, buttons, shift, x); });
    }
    void barKeyDown(int bar, int key, int shift) override
    {
        w_.act([&] { w_.dragLogic_->keyDown(bar, key, shift); });
    }

private:
    MainWindow& w_;
};

MainWindow::MainWindow(Options options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options))
{
    setObjectName(QStringLiteral("frmMain"));
    if (const QScreen* s = screen())
        dpi_ = s->logicalDotsPerInchX();
    if (dpi_ <= 0)
        dpi_ = 96.0;

    front_ = std::make_unique<Front>(*this);
    handlers_ = std::make_unique<Handlers>(*this);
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
    session_ = std::make_unique<Session>(
        Frontend{*front_, *boxes, *dialogs, *front_, *front_, *front_, *clipboard});
    session_->programFolder = options_.programFolder;

    // One port for the whole run: port 0 is the simulated line, the others are
    // devices, unless the program runs on the simulated line alone.
    clock_ = std::make_unique<SteadyClock>();
    simulated_ = std::make_unique<SimulatedSscLine>(*clock_);
    device_ = std::make_unique<QtSerialPort>();
    selector_ = std::make_unique<PortSelector>(
        *simulated_, options_.simulatedLine ? static_cast<SerialPort&>(*simulated_) : *device_);
    link_ = std::make_unique<RobotController>(*session_, *selector_, *clock_);
    session_->setRobot(link_.get());
    dragLogic_ = std::make_unique<DragPanel>(*session_);
    playback_ = std::make_unique<Playback>(*session_, *link_);
    linkTransport_ = std::make_unique<LocalLinkTransport>();
    commandLink_ = std::make_unique<CommandLink>(*session_, *linkTransport_, *link_, *playback_);
    commandLink_->textWaiting = [this] { handleLinkTextWhenIdle(); };

    QMainWindow::setWindowTitle(programTitle());
    setWindowIcon(artwork::programIcon());
    setFont(controlFont());

    buildControls();
    buildMenus();
    buildStatusBar();
    placeControls();

    // The window shows what the logic publishes.
    connect(&session_->state, &SessionState::changed, this, &MainWindow::updateActions);
    connect(&session_->state, &SessionState::focusRequested, this, &MainWindow::giveFocus);
    connect(link_.get(), &RobotController::stateChanged, this, &MainWindow::updateActions);
    connect(commandLink_.get(), &CommandLink::conversationChanged, this, [this] {
        // The table spans the window while the peer steers the robot.
        drag_->setVisible(!commandLink_->inConversation());
        relayout();
    });
    updateActions();

    // The design size: the table fills the window to 75 twips from its edges.
    auto px = [this](int t) { return twips::toPixels(t, dpi_); };
    resize(px(MainLayout::DesignInnerWidth),
           px(MainLayout::DesignInnerHeight) + menuBar()->sizeHint().height());

    minuteTimer_.setInterval(60000);
    connect(&minuteTimer_, &QTimer::timeout, this, &MainWindow::minuteTick);
    minuteTimer_.start();
}

MainWindow::~MainWindow()
{
    // The controls go while the session and the link still exist, and report
    // nothing on their way out.
    grid_->setEvents(nullptr);
    drag_->setEvents(nullptr);
    closing_ = true;
    delete central_;
    central_ = nullptr;
    grid_ = nullptr;
    delete model_;
    model_ = nullptr;
    session_->setRobot(nullptr);
}

Session& MainWindow::session()
{
    return *session_;
}

template <class F> void MainWindow::act(F&& f)
{
    ++busy_;
    try {
        f();
    } catch (const std::exception& e) {
        // No failure may end the program; it is reported and the work goes on.
        session_->ui.boxes.ask(
            message(QStringLiteral("Error!"),
                    QStringLiteral("The operation failed: ") + QString::fromLocal8Bit(e.what()),
                    MessageBoxes::Icon::Exclamation));
    }
    --busy_;
    if (busy_ == 0 && linkTextWaiting_) {
        linkTextWaiting_ = false;
        handleLinkTextWhenIdle();
    }
    if (busy_ == 0 && closePending_) {
        closePending_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void MainWindow::bind(Control c, QObject* o)
{
    controls_[slot(c)] = o;
}

QObject* MainWindow::object(Control c) const
{
    return c < Control::Count ? controls_[slot(c)] : nullptr;
}

QAction* MainWindow::action(Control c) const
{
    return qobject_cast<QAction*>(object(c));
}

QWidget* MainWindow::widget(Control c) const
{
    return qobject_cast<QWidget*>(object(c));
}

QString MainWindow::statusText() const
{
    return statusPanel_->text();
}

QString MainWindow::minutesText() const
{
    return minutesPanel_->text();
}

QAction* MainWindow::addItem(QMenu* menu, Control c, const QString& caption,
                             const QKeySequence& shortcut)
{
    QAction* a = menu->addAction(caption);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    bind(c, a);
    // A checkable item's mark belongs to the logic: the click only asks for
    // the action, which sets the marks itself.
    connect(a, &QAction::triggered, this, [this, a, c](bool checked) {
        if (a->isCheckable())
            a->setChecked(!checked);
        trigger(c);
    });
    return a;
}

QAction* MainWindow::addSeparator(QMenu* menu, Control c)
{
    QAction* a = menu->addSeparator();
    bind(c, a);
    return a;
}

void MainWindow::buildMenus()
{
    QMenuBar* bar = menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    addItem(file, Control::NewSequence, QStringLiteral("New Sequence"));
    addItem(file, Control::OpenData, QStringLiteral("Open Data..."),
            QKeySequence(Qt::CTRL | Qt::Key_O));
    file->addSeparator();
    addItem(file, Control::SaveData, QStringLiteral("Save Data"), QKeySequence(Qt::CTRL | Qt::Key_S))
        ->setEnabled(false);
    addItem(file, Control::SaveDataAs, QStringLiteral("Save Data &As..."));
    addItem(file, Control::ExportCode, QStringLiteral("Export ASCII code..."));
    file->addSeparator();
    addItem(file, Control::ImportConfig, QStringLiteral("Import configuration..."));
    addItem(file, Control::SaveConfig, QStringLiteral("Save Configuration"))->setEnabled(false);
    addItem(file, Control::SaveConfigAs, QStringLiteral("Save configuration as..."));
    file->addSeparator();
    addItem(file, Control::Exit, QStringLiteral("E&xit"));

    editMenu_ = bar->addMenu(QStringLiteral("&Edit"));
    editMenu_->setObjectName(QStringLiteral("mnuEdit"));
    addItem(editMenu_, Control::Undo, QStringLiteral("Can't Undo"),
            QKeySequence(Qt::CTRL | Qt::Key_Z))
        ->setEnabled(false);
    addSeparator(editMenu_, Control::EditSeparator1);
    QAction* nothing = addItem(editMenu_, Control::NothingItem, QStringLiteral("(nothing)"));
    nothing->setVisible(false);
    nothing->setEnabled(false);
    addItem(editMenu_, Control::CutColumns, QStringLiteral("Cut Columns"),
            QKeySequence(Qt::CTRL | Qt::Key_X));
    addItem(editMenu_, Control::PasteInserting, QStringLiteral("Paste Inserting Cols."),
            QKeySequence(Qt::CTRL | Qt::Key_V));
    addItem(editMenu_, Control::DeleteColumns, QStringLiteral("Delete Selected Cols."),
            QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    addItem(editMenu_, Control::InsertColumn, QStringLiteral("Insert Column"),
            QKeySequence(Qt::SHIFT | Qt::Key_Insert));
    addItem(editMenu_, Control::BackspaceColumn, QStringLiteral("Bkspace Column"),
            QKeySequence(Qt::ALT | Qt::Key_Backspace));
    addSeparator(editMenu_, Control::EditSeparator2);
    addItem(editMenu_, Control::CopyCells, QStringLiteral("Copy Cells"),
            QKeySequence(Qt::CTRL | Qt::Key_C));
    addItem(editMenu_, Control::PasteOverwriting, QStringLiteral("Paste Overwriting Cells"));
    addItem(editMenu_, Control::SelectAll, QStringLiteral("Select &all"),
            QKeySequence(Qt::CTRL | Qt::Key_A));
    addSeparator(editMenu_, Control::EditSeparator3);
    // Enabled when the menu opens: Paste Link with a linked copy on the
    // clipboard, End DDE Conversation while the conversation is automatic.
    addItem(editMenu_, Control::PasteLink, QStringLiteral("Paste Link"))->setEnabled(false);
    addItem(editMenu_, Control::EndLink, QStringLiteral("End DDE Conversation"))
        ->setEnabled(false);
    connect(editMenu_, &QMenu::aboutToShow, this, [this] {
        act([this] {
            action(Control::EndLink)->setEnabled(commandLink_->canEndConversation());
            action(Control::PasteLink)->setEnabled(commandLink_->canPasteLink());
        });
    });

    toolsMenu_ = bar->addMenu(QStringLiteral("&Tools"));
    toolsMenu_->setObjectName(QStringLiteral("mnuTools"));
    addItem(toolsMenu_, Control::PlayAllItem, QStringLiteral("&Play all"), QKeySequence(Qt::Key_F5));
    addItem(toolsMenu_, Control::PlaySelectionItem, QStringLiteral("Play Selection"));
    addItem(toolsMenu_, Control::UnitCountDialog, QStringLiteral("Multiple SSCs..."));
    connect(toolsMenu_, &QMenu::aboutToShow, this,
            [this] { act([this] { timing::toolsClicked(*session_); }); });
    QMenu* interp = toolsMenu_->addMenu(QStringLiteral("Interpolation"));
    interp->setObjectName(QStringLiteral("mnuInterpolation"));
    bind(Control::InterpolationMenu, interp->menuAction());
    const QString interpCaptions[] = {QStringLiteral("Speed constant"),
                                      QStringLiteral("2 - Point Accel"),
                                      QStringLiteral("3 - Point Accel")};
    const Qt::Key fkeys[] = {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3};
    for (int i = 1; i <= 3; ++i)
        addItem(interp, interpolationItem(i), interpCaptions[i - 1], QKeySequence(Qt::CTRL | fkeys[i - 1]))
            ->setCheckable(true);
    // Easy operation at start-up: no interpolation choice.
    interp->menuAction()->setEnabled(false);

    QMenu* conf = bar->addMenu(QStringLiteral("&Configuration"));
    conf->setObjectName(QStringLiteral("mnuConfiguration"));
    QMenu* baud = conf->addMenu(QStringLiteral("Baudrate"));
    baud->setObjectName(QStringLiteral("mnuBaudrate"));
    addItem(baud, Control::Baud2400, QStringLiteral("2400 BPS (80 steps/sec.)"))
        ->setCheckable(true);
    addItem(baud, Control::Baud9600, QStringLiteral("9600 BPS (320 steps/sec.)"))
        ->setCheckable(true);
    QMenu* comm = conf->addMenu(QStringLiteral("Comm Port"));
    comm->setObjectName(QStringLiteral("mnuCommPort"));
    for (int n = 1; n <= 4; ++n)
        addItem(comm, portItem(n), QStringLiteral("Comm%1").arg(n))->setCheckable(true);
    comm->addSeparator();
    addItem(comm, Control::PortSimulated, QStringLiteral("Simulated line"))->setCheckable(true);
    connect(comm, &QMenu::aboutToShow, this, &MainWindow::describePorts);
    conf->addSeparator();
    addItem(conf, Control::HomeDialog, QStringLiteral("Home..."));
    addItem(conf, Control::VelocityDialog, QStringLiteral("Speed..."));
    addItem(conf, Control::CaptionsDialog, QStringLiteral("Caption..."));
    addItem(conf, Control::LimitsDialog, QStringLiteral("Limits..."));
    conf->addSeparator();
    QMenu* op = conf->addMenu(QStringLiteral("Operation"));
    op->setObjectName(QStringLiteral("mnuOperation"));
    QAction* easy = addItem(op, Control::EasyMode, QStringLiteral("Easy mode"));
    easy->setCheckable(true);
    easy->setChecked(true);
    addItem(op, Control::AdvancedMode, QStringLiteral("Advanced"))->setCheckable(true);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    describePorts();
    addItem(help, Control::HelpContents, QStringLiteral("Contents"), QKeySequence(Qt::Key_F1));
    addItem(help, Control::About, QStringLiteral("About..."));
}

void MainWindow::buildControls()
{
    central_ = new QWidget(this);
    central_->setObjectName(QStringLiteral("central"));
    setCentralWidget(central_);
    central_->installEventFilter(this);

    labelBox_ = new QLineEdit(QStringLiteral("Type here column label"), central_);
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
    infoBox_->setTabChangesFocus(true);
    bind(Control::InfoBox, infoBox_);

    modeFrame_ = new QGroupBox(QStringLiteral("Mode"), central_);
    modeFrame_->setObjectName(QStringLiteral("grdMode"));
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
    dtBox_->setEnabled(false);
    bind(Control::DtBox, dtBox_);
    dtUnitLabel_ = new QLabel(QStringLiteral("1/100s"), timeFrame_);
    dtUnitLabel_->setObjectName(QStringLiteral("lblUnidade"));

    auto button = [this](Control c, const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, central_);
        b->setObjectName(QString::fromLatin1(name));
        bind(c, b);
        connect(b, &QPushButton::clicked, this, [this, c] { trigger(c); });
        return b;
    };
    goFirstButton_ = button(Control::GoToFirstStep, QStringLiteral("&Go to First Col"), "cmdGoFirst");
    playSelectionButton_ = button(Control::PlaySelectionButton, QStringLiteral("Play Selection"), "cmdPlayOne");
    playAllButton_ = button(Control::PlayAllButton, QStringLiteral("&Play all Sequence"), "cmdPlay");
    refreshButton_ = button(Control::RefreshRobot, QStringLiteral("&Refresh Robot"), "cmdRefresh");
    homeButton_ = button(Control::HomeServos, QStringLiteral("&Home Servos"), "cmdHome");
    connect(autotimeSelectionButton_, &QPushButton::clicked, this, [this] { trigger(Control::AutotimeSelection); });
    connect(autotimeAllButton_, &QPushButton::clicked, this,
            [this] { trigger(Control::AutotimeAll); });

    drag_ = new DragPanelWidget(central_);
    drag_->setEvents(handlers_.get());
    bind(Control::UnitSlider, drag_->unitSlider());
    bind(Control::MovePanel, drag_);
    for (int i = 0; i < 8; ++i) {
        bind(dragLabel(i), drag_->label(i));
        bind(dragBar(i), drag_->bar(i));
    }

    model_ = new GridModel(session_->grid);
    grid_ = new GridView(model_, central_);
    grid_->setEvents(handlers_.get());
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

    // The boxes' change handling runs for what the user types; texts the
    // program sets run it through the logic that sets them.
    connect(dtBox_, &QLineEdit::textEdited, this,
            [this](const QString& t) { act([&] { stepboxes::dtChanged(*session_, t); }); });
    connect(labelBox_, &QLineEdit::textEdited, this,
            [this](const QString& t) { act([&] { stepboxes::labelChanged(*session_, t); }); });
    connect(speedSlider_, &QSlider::valueChanged, this, [this](int v) {
        if (!settingSlider_)
            act([&] { timing::speedChanged(*session_, v); });
    });
    // The option buttons run their switch when the user selects them; marks
    // set by the logic are not selections.
    connect(onLineOption_, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !settingState_)
            act([this] { link_->selectOnLine(); });
    });
    connect(offLineOption_, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !settingState_)
            act([this] { link_->selectOffLine(); });
    });
    for (QWidget* w : std::initializer_list<QWidget*>{dtBox_, labelBox_, infoBox_, speedSlider_,
                                                      onLineOption_, offLineOption_})
        w->installEventFilter(this);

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
    sb->setFixedHeight(twips::toPixels(MainLayout::StatusBarHeight, dpi_));
    statusPanel_ = new QLabel(QStringLiteral("Wellcome to ..."), sb);
    statusPanel_->setObjectName(QStringLiteral("panel1"));
    statusPanel_->setFrameShape(QFrame::StyledPanel);
    statusPanel_->setFrameShadow(QFrame::Sunken);
    statusPanel_->setMinimumWidth(1);
    statusPanel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    minutesPanel_ = new QLabel(QStringLiteral("0 min."), sb);
    minutesPanel_->setObjectName(QStringLiteral("panel2"));
    minutesPanel_->setFrameShape(QFrame::StyledPanel);
    minutesPanel_->setFrameShadow(QFrame::Sunken);
    minutesPanel_->setAlignment(Qt::AlignCenter);
    minutesPanel_->setMinimumWidth(twips::toPixels(1100, dpi_));
    sb->addWidget(statusPanel_, 1);
    sb->addPermanentWidget(minutesPanel_);
}

void MainWindow::placeControls()
{
    auto px = [this](int t) { return twips::toPixels(t, dpi_); };
    auto place = [&](QWidget* w, int l, int t, int wd, int h) {
        w->setGeometry(px(l), px(t), px(wd), px(h));
    };
    place(labelBox_, 2640, 120, 1935, 285);
    place(infoBox_, 2640, 480, 1935, 975);
    place(modeFrame_, 4800, 0, 1695, 975);
    place(onLineOption_, 120, 240, 1455, 300);
    place(offLineOption_, 120, 600, 1455, 300);
    place(timeFrame_, 6720, 0, 1815, 2415);
    place(speedSlider_, 120, 240, 1575, 405);
    place(speedLabel_, 120, 720, 1575, 255);
    place(autotimeSelectionButton_, 120, 1080, 1575, 375);
    place(autotimeAllButton_, 120, 1560, 1575, 375);
    place(dtLabel_, 120, 2070, 345, 255);
    place(dtBox_, 480, 2040, 735, 285);
    place(dtUnitLabel_, 1260, 2070, 540, 255);
    place(goFirstButton_, 4800, 1080, 1695, 375);
    place(playSelectionButton_, 4800, 1560, 1695, 375);
    place(playAllButton_, 4800, 2040, 1695, 375);
    place(refreshButton_, 2640, 1560, 1695, 375);
    place(homeButton_, 2640, 2040, 1695, 375);
    place(drag_, 75, 2445, 2415, MainLayout::DesignMoveHeight);
    drag_->applyMetrics(dpi_);
    place(grid_, MainLayout::DesignGridLeft, MainLayout::DesignGridTop, MainLayout::DesignGridWidth,
          MainLayout::DesignGridHeight);
    grid_->applyMetrics(dpi_);
    place(progress_, 75, 6360, 2415, 255);
}

void MainWindow::relayout()
{
    MainLayout::Input in;
    in.innerWidth = static_cast<int>(twips::fromPixels(central_->width(), dpi_));
    // The window's inner area holds the status bar below the central area.
    const int statusPx = statusBar()->isVisible() ? statusBar()->height() : 0;
    in.innerHeight = static_cast<int>(twips::fromPixels(central_->height() + statusPx, dpi_));
    in.statusBarHeight = static_cast<int>(twips::fromPixels(statusPx, dpi_));
    in.linkAutomatic = commandLink_ && commandLink_->isAutomatic();
    geometry_ = MainLayout::resized(geometry_, in);
    auto px = [this](int t) { return twips::toPixels(t, dpi_); };
    grid_->setGeometry(px(geometry_.gridLeft), px(geometry_.gridTop), px(geometry_.gridWidth),
                       px(geometry_.gridHeight));
    drag_->setGeometry(px(75), px(2445), px(2415), px(geometry_.moveHeight));
}

void MainWindow::handleLinkTextWhenIdle()
{
    // Text from the peer is handled on this thread from the event loop, never
    // inside another operation (its busy loops let timers and sockets run).
    QTimer::singleShot(0, this, [this] {
        if (closing_ || !commandLink_->hasPending())
            return;
        if (busy_ > 0) {
            linkTextWaiting_ = true;
            return;
        }
        act([this] { commandLink_->flushPending(); });
    });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (closing_)
        return false;
    if (watched == central_ && e->type() == QEvent::Resize)
        relayout();
    else if (watched != central_ && boxEvent(watched, e))
        return true;
    return QMainWindow::eventFilter(watched, e);
}

bool MainWindow::boxEvent(QObject* watched, QEvent* e)
{
    Session& s = *session_;
    switch (e->type()) {
    case QEvent::KeyPress: {
        const auto* k = static_cast<QKeyEvent*>(e);
        const int key = keys::virtualKey(*k);
        const int shift = keys::shiftMask(k->modifiers());
        bool consumed = false;
        act([&] {
            if (watched == dtBox_)
                consumed = timing::dtKeyDown(s, key, shift);
            else if (watched == labelBox_)
                consumed = labelinfo::labelKeyDown(s, key, shift);
            else if (watched == speedSlider_)
                consumed = timing::speedKeyDown(s, key, shift);
            else if (watched == onLineOption_ || watched == offLineOption_) {
                link_->modeOptionKeyDown(key);
                consumed = key == 13;
            }
        });
        return consumed;
    }
    case QEvent::FocusIn: {
        if (!forwardsFocus(static_cast<QFocusEvent*>(e)->reason()))
            return false;
        if (watched == dtBox_ || watched == labelBox_) {
            // GotFocus selects the whole text, also after a click into it.
            auto* box = static_cast<QLineEdit*>(watched);
            QTimer::singleShot(0, box, [box] { box->selectAll(); });
        }
        if (watched == labelBox_)
            act([&] { labelinfo::labelGotFocus(s); });
        else if (watched == infoBox_)
            act([&] { labelinfo::infoGotFocus(s); });
        return false;
    }
    case QEvent::FocusOut: {
        if (!forwardsFocus(static_cast<QFocusEvent*>(e)->reason()))
            return false;
        if (watched == dtBox_)
            act([&] { timing::dtLostFocus(s); });
        else if (watched == labelBox_)
            act([&] { labelinfo::labelLostFocus(s); });
        else if (watched == infoBox_)
            act([&] { labelinfo::infoLostFocus(s); });
        return false;
    }
    default:
        return false;
    }
}

void MainWindow::minuteTick()
{
    ++minutes_;
    minutesPanel_->setText(QString::number(minutes_) + QStringLiteral("min."));
}

void MainWindow::trigger(Control c)
{
    Session& s = *session_;
    switch (c) {
    // File
    case Control::NewSequence:
        act([&] { datafile::newSequence(s); });
        break;
    case Control::OpenData:
        act([&] { datafile::openData(s); });
        break;
    case Control::SaveData:
        act([&] { datafile::saveData(s); });
        break;
    case Control::SaveDataAs:
        act([&] { datafile::saveDataAs(s); });
        break;
    case Control::ExportCode:
        act([&] { exportAscii(s); });
        break;
    case Control::ImportConfig:
        act([&] { configfile::importConfiguration(s); });
        break;
    case Control::SaveConfig:
        act([&] { configfile::saveConfiguration(s); });
        break;
    case Control::SaveConfigAs:
        act([&] { configfile::saveConfigurationAs(s); });
        break;
    case Control::Exit:
        close();
        break;
    // Edit. The box commands follow the control that had the focus when the
    // item was chosen; the menu itself takes none from the logic's view.
    case Control::PasteLink:
        act([&] { commandLink_->pasteLink(); });
        break;
    case Control::EndLink:
        act([&] { commandLink_->endConversation(); });
        break;
    case Control::Undo:
        act([&] { undo::undoClicked(s); });
        break;
    case Control::CutColumns:
        act([&] { clipboard::cutClicked(s, activeEditControl()); });
        break;
    case Control::PasteInserting:
        act([&] { clipboard::pasteInsClicked(s, activeEditControl()); });
        break;
    case Control::DeleteColumns:
        act([&] { columns::deleteSelectedCols(s); });
        break;
    case Control::InsertColumn:
        act([&] { columns::insertColumn(s); });
        break;
    case Control::BackspaceColumn:
        act([&] { columns::bkspaceColumn(s); });
        break;
    case Control::CopyCells:
        act([&] { clipboard::copyClicked(s, activeEditControl()); });
        break;
    case Control::PasteOverwriting:
        act([&] { clipboard::pasteOverwriting(s); });
        break;
    case Control::SelectAll:
        act([&] { columns::selectAll(s, [this] { playback_->goToFirstCol(); }); });
        break;
    // Tools
    case Control::Interpolation1:
        act([&] { timing::interpClicked(s, 1); });
        break;
    case Control::Interpolation2:
        act([&] { timing::interpClicked(s, 2); });
        break;
    case Control::Interpolation3:
        act([&] { timing::interpClicked(s, 3); });
        break;
    // Configuration
    case Control::Baud2400:
        act([&] { link_->setBaudRate(2400); });
        break;
    case Control::Baud9600:
        act([&] { link_->setBaudRate(9600); });
        break;
    case Control::Port1:
        act([&] { link_->setCommPort(1); });
        break;
    case Control::Port2:
        act([&] { link_->setCommPort(2); });
        break;
    case Control::Port3:
        act([&] { link_->setCommPort(3); });
        break;
    case Control::Port4:
        act([&] { link_->setCommPort(4); });
        break;
    case Control::PortSimulated:
        act([&] { link_->setCommPort(PortMap::SimulatedPort); });
        break;
    case Control::HomeDialog:
        act([&] { configdialogs::home(s, this, options_.runDialog); });
        break;
    case Control::VelocityDialog:
        act([&] { configdialogs::velocity(s, this, options_.runDialog); });
        break;
    case Control::CaptionsDialog:
        act([&] { configdialogs::captions(s, this, options_.runDialog); });
        break;
    case Control::LimitsDialog:
        act([&] { configdialogs::limits(s, this, options_.runDialog); });
        break;
    case Control::UnitCountDialog:
        act([&] { configdialogs::sscCount(s, this, options_.runDialog); });
        break;
    case Control::EasyMode:
        act([&] { modes::easyMode(s); });
        break;
    case Control::AdvancedMode:
        act([&] { modes::advancedMode(s); });
        break;
    // Help
    case Control::HelpContents:
        act([this] { helpContents(); });
        break;
    case Control::About:
        act([this] { showAbout(); });
        break;
    // Playback
    case Control::PlayAllItem:
    case Control::PlayAllButton:
        act([&] { playback_->playAll(); });
        break;
    case Control::PlaySelectionItem:
    case Control::PlaySelectionButton:
        act([&] { playback_->playSelection(); });
        break;
    case Control::GoToFirstStep:
        act([&] { playback_->goToFirstCol(); });
        break;
    // Buttons
    case Control::HomeServos:
        act([&] { link_->homeServosClicked(); });
        break;
    case Control::RefreshRobot:
        act([&] { link_->refreshRobotClicked(); });
        break;
    case Control::AutotimeSelection:
        act([&] { autotimeSelection(s); });
        break;
    case Control::AutotimeAll:
        act([&] { autotimeAll(s); });
        break;
    default:
        break;
    }
}

clipboard::EditTarget MainWindow::activeEditControl() const
{
    const QWidget* f = focusWidget();
    if (f && (f == infoBox_ || infoBox_->isAncestorOf(f)))
        return clipboard::EditTarget::InfoBox;
    if (f == labelBox_)
        return clipboard::EditTarget::LabelBox;
    return clipboard::EditTarget::StepTable;
}

void MainWindow::updateActions()
{
    const SessionState& st = session_->state;
    // The marks and values set here are the program's, not the user's choices.
    settingState_ = true;
    settingSlider_ = true;

    QMainWindow::setWindowTitle(st.windowTitle());
    action(Control::SaveData)->setEnabled(st.canSaveData());
    action(Control::SaveConfig)->setEnabled(st.canSaveConfig());
    action(Control::Undo)->setText(st.undoCaption());
    action(Control::Undo)->setEnabled(st.canUndo());

    // Operation mode: Easy operation closes the interpolation choice and dT.
    const bool advanced = st.operationMode() == OperationMode::Advanced;
    action(Control::EasyMode)->setChecked(!advanced);
    action(Control::AdvancedMode)->setChecked(advanced);
    action(Control::InterpolationMenu)->setEnabled(advanced);
    dtBox_->setEnabled(advanced);
    for (int i = 1; i <= SessionState::Interpolations; ++i) {
        action(interpolationItem(i))->setChecked(st.interpolationChecked(i));
        action(interpolationItem(i))->setEnabled(st.interpolationEnabled(i));
    }

    speedSlider_->setMaximum(5);
    speedSlider_->setValue(st.speedLevel());
    speedLabel_->setText(st.speedCaption());

    // The drag panel: with a single unit the slider has nothing to choose.
    const int units = st.dragUnitCount();
    drag_->setUnitSlider(st.dragUnit(), std::max(units, 2));
    drag_->unitSlider()->setEnabled(units > 1);
    for (int i = 0; i < SessionState::DragBars; ++i) {
        drag_->label(i)->setText(st.dragCaption(i));
        drag_->bar(i)->setHighlight(st.barHighlight(i));
    }

    // The Edit menu mode: captions name what the commands act on; a hidden
    // mode keeps the captions of the last shown one.
    const EditMenuMode mode = st.editMenuMode();
    if (mode != EditMenuMode::Hidden) {
        const bool label = mode == EditMenuMode::Label;
        const bool info = mode == EditMenuMode::Info;
        action(Control::CutColumns)
            ->setText(label  ? QStringLiteral("Cut Label Text")
                      : info ? QStringLiteral("Cut Info Text")
                             : QStringLiteral("Cut Columns"));
        action(Control::PasteInserting)
            ->setText(label  ? QStringLiteral("Paste Label Text")
                      : info ? QStringLiteral("Paste Info Text")
                             : QStringLiteral("Paste Inserting Cols."));
        action(Control::CopyCells)
            ->setText(label  ? QStringLiteral("Copy Label Text")
                      : info ? QStringLiteral("Copy Info Text")
                             : QStringLiteral("Copy Cells"));
    }
    for (Control c : {Control::CutColumns, Control::PasteInserting, Control::CopyCells})
        action(c)->setVisible(mode != EditMenuMode::Hidden);
    for (Control c : {Control::EditSeparator1, Control::DeleteColumns, Control::InsertColumn,
                      Control::BackspaceColumn, Control::EditSeparator2, Control::PasteOverwriting,
                      Control::SelectAll, Control::PasteLink})
        action(c)->setVisible(mode == EditMenuMode::Table);

    // The serial line.
    const RobotController& line = *link_;
    onLineOption_->setChecked(line.isOnLine());
    offLineOption_->setChecked(!line.isOnLine());
    action(Control::Baud2400)->setChecked(line.baudRate() == 2400);
    action(Control::Baud9600)->setChecked(line.baudRate() == 9600);
    for (int n = 1; n <= 4; ++n)
        action(portItem(n))->setChecked(line.checkedPort() == n);
    action(Control::PortSimulated)->setChecked(line.checkedPort() == PortMap::SimulatedPort);
    for (Control c : {Control::PlaySelectionButton, Control::PlayAllButton, Control::PlayAllItem,
                      Control::PlaySelectionItem})
        setEnabledOf(c, line.canPlay());
    action(Control::PasteOverwriting)->setEnabled(line.canPasteOverwriting());

    settingSlider_ = false;
    settingState_ = false;
}

void MainWindow::setEnabledOf(Control c, bool enabled)
{
    if (QAction* a = action(c))
        a->setEnabled(enabled);
    else if (QWidget* w = widget(c))
        w->setEnabled(enabled);
}

void MainWindow::giveFocus(FocusTarget target, int bar)
{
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
        if (bar < 0 || bar >= SessionState::DragBars)
            return;
        w = drag_->bar(bar);
        break;
    }
    w->setFocus(Qt::OtherFocusReason);
}

void MainWindow::describePorts()
{
    // Which device each item stands for, looked up whenever the menu opens:
    // adapters come and go.
    const QStringList devices = options_.simulatedLine ? QStringList{} : PortMap::systemDevices();
    for (int n = 1; n <= 4; ++n) {
        QAction* a = action(portItem(n));
        const QString where = options_.simulatedLine ? PortMap::describe(PortMap::SimulatedPort)
                                                     : PortMap::describe(n, devices);
        a->setText(QStringLiteral("Comm%1\t").arg(n) + where);
        a->setStatusTip(QStringLiteral("Port %1: ").arg(n) + where);
    }
    QAction* sim = action(Control::PortSimulated);
    sim->setText(QStringLiteral("Simulated line\t") + PortMap::describe(PortMap::SimulatedPort));
    sim->setStatusTip(QStringLiteral("Port 0: ") + PortMap::describe(PortMap::SimulatedPort));
}

void MainWindow::helpContents()
{
    session_->ui.boxes.ask(message(QStringLiteral("Help?"),
                                   QStringLiteral("Help is not yed available. Please read "
                                                  "README.DOC document. Help messages for the "
                                                  "configutations are available."),
                                   MessageBoxes::Icon::Information));
}

int MainWindow::runDialog(QDialog& d)
{
    if (options_.runDialog)
        return options_.runDialog(d);
    return d.exec();
}

void MainWindow::showAbout()
{
    AboutBox box(this);
    runDialog(box);
}

void MainWindow::startUp()
{
    act([this] {
        kavrel::startUp(*session_, [this] {
            show();
            relayout();
        });
    });
    show();
    grid_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    if (exitDone_) {
        e->accept();
        return;
    }
    if (busy_ > 0) {
        // A close request that arrives while the robot moves waits for the
        // move to end.
        closePending_ = true;
        e->ignore();
        return;
    }
    // Every way of closing the window runs Exit, which may refuse.
    bool end = false;
    act([&] { end = datafile::exitProgram(*session_); });
    exitDone_ = end;
    if (end)
        e->accept();
    else
        e->ignore();
}

} // namespace kavrel
