#include "ui/MainWindow.h"

#include "core/Autotime.h"
#include "core/ConfigFile.h"
#include "core/DataFile.h"
#include "core/ExportAscii.h"
#include "core/OperationModes.h"
#include "core/Session.h"
#include "core/StartUp.h"
#include "core/StepBoxes.h"
#include "remote/DdeLink.h"
#include "remote/LocalDdeClient.h"
#include "edit/CellEntry.h"
#include "edit/ClipboardOps.h"
#include "edit/ColumnOps.h"
#include "edit/LabelInfo.h"
#include "edit/TimingControls.h"
#include "edit/UndoStore.h"
#include "edit/DragPanel.h"
#include "serial/LinkController.h"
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
class MainWindow::Front : public StatusLine,
                          public TextBoxes,
                          public ControlStates,
                          public ProgressBar,
                          public EventPump
{
public:
    explicit Front(MainWindow& w) : w_(w) {}

    void setStatus(const QString& text) override { w_.panel1_->setText(text); }
    QString status() const override { return w_.panel1_->text(); }

    QString dtText() const override { return w_.txtdT_->text(); }
    void setDtText(const QString& t) override { w_.txtdT_->setText(t); }
    QString labelText() const override { return w_.txtLabel_->text(); }
    void setLabelText(const QString& t) override { w_.txtLabel_->setText(t); }
    QString infoText() const override
    {
        // The info text keeps CR LF line breaks, as in the files.
        QString t = w_.txtInfo_->toPlainText();
        t.replace(u'\n', QStringLiteral("\r\n"));
        return t;
    }
    void setInfoText(const QString& t) override
    {
        QString shown = t;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        shown.replace(u'\r', u'\n');
        w_.txtInfo_->setPlainText(shown);
    }
    QString selectedText(Control box) const override
    {
        if (box != Control::txtInfo)
            return w_.txtLabel_->selectedText();
        QString t = w_.txtInfo_->textCursor().selectedText();
        t.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
        return t;
    }
    void replaceSelectedText(Control box, const QString& text) override
    {
        if (box != Control::txtInfo) {
            w_.txtLabel_->insert(text);
            return;
        }
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        shown.replace(u'\r', u'\n');
        QTextCursor c = w_.txtInfo_->textCursor();
        c.insertText(shown);
        w_.txtInfo_->setTextCursor(c);
    }

    void setEnabled(Control c, bool enabled) override
    {
        if (auto* a = qobject_cast<QAction*>(w_.object(c)))
            a->setEnabled(enabled);
        else if (auto* wd = qobject_cast<QWidget*>(w_.object(c)))
            wd->setEnabled(enabled);
    }
    void setChecked(Control c, bool checked) override
    {
        if (auto* a = qobject_cast<QAction*>(w_.object(c)))
            a->setChecked(checked);
        else if (auto* b = qobject_cast<QAbstractButton*>(w_.object(c))) {
            w_.settingState_ = true;
            b->setChecked(checked);
            w_.settingState_ = false;
        }
    }
    void setVisible(Control c, bool visible) override
    {
        if (auto* a = qobject_cast<QAction*>(w_.object(c)))
            a->setVisible(visible);
        else if (auto* wd = qobject_cast<QWidget*>(w_.object(c)))
            wd->setVisible(visible);
    }
    void setCaption(Control c, const QString& caption) override
    {
        QObject* o = w_.object(c);
        if (auto* a = qobject_cast<QAction*>(o))
            a->setText(caption);
        else if (auto* b = qobject_cast<QAbstractButton*>(o))
            b->setText(caption);
        else if (auto* l = qobject_cast<QLabel*>(o))
            l->setText(caption);
        else if (auto* g = qobject_cast<QGroupBox*>(o))
            g->setTitle(caption);
    }
    void setSlider(Control c, int value, int maximum) override
    {
        if (c == Control::sldSSC) {
            w_.drag_->setUnitSlider(value, maximum);
        } else if (auto* s = qobject_cast<QSlider*>(w_.object(c))) {
            // A value set by the program is not a user change.
            w_.settingSlider_ = true;
            s->setMaximum(std::max(maximum, 1));
            s->setValue(value);
            w_.settingSlider_ = false;
        }
    }
    void setColour(Control c, std::uint32_t rgb) override
    {
        QObject* o = w_.object(c);
        if (auto* b = qobject_cast<DragBar*>(o)) {
            b->setColour(rgb);
        } else if (auto* wd = qobject_cast<QWidget*>(o)) {
            QPalette p = wd->palette();
            p.setColor(wd->backgroundRole(), QColor::fromRgb(static_cast<QRgb>(rgb)));
            wd->setPalette(p);
            wd->setAutoFillBackground(true);
        }
    }
    void setFocus(Control c) override
    {
        if (auto* wd = qobject_cast<QWidget*>(w_.object(c)))
            wd->setFocus(Qt::OtherFocusReason);
    }
    void setWindowTitle(const QString& title) override { w_.QMainWindow::setWindowTitle(title); }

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
        Frontend{*front_, *boxes, *dialogs, *front_, *front_, *front_, *front_, *clipboard});
    session_->programFolder = options_.programFolder;

    // One port for the whole run: port 0 is the simulated line, the others are
    // devices, unless the program runs on the simulated line alone.
    clock_ = std::make_unique<SteadyClock>();
    simulated_ = std::make_unique<SimulatedSscLine>(*clock_);
    device_ = std::make_unique<QtSerialPort>();
    selector_ = std::make_unique<PortSelector>(
        *simulated_, options_.simulatedLine ? static_cast<SerialPort&>(*simulated_) : *device_);
    link_ = std::make_unique<LinkController>(*session_, *selector_, *clock_);
    session_->setLink(link_.get());
    dragLogic_ = std::make_unique<DragPanel>(*session_);
    playback_ = std::make_unique<Playback>(*session_, *link_);
    ddeClient_ = std::make_unique<LocalDdeClient>();
    dde_ = std::make_unique<DdeLink>(*session_, *ddeClient_, *link_, *playback_);
    dde_->layoutChanged = [this] { relayout(); };
    dde_->textWaiting = [this] { handleLinkTextWhenIdle(); };

    QMainWindow::setWindowTitle(programTitle());
    setWindowIcon(artwork::programIcon());
    setFont(controlFont());

    buildControls();
    buildMenus();
    buildStatusBar();
    placeControls();

    // The design size: the table fills the window to 75 twips from its edges.
    auto px = [this](int t) { return twips::toPixels(t, dpi_); };
    resize(px(MainLayout::DesignInnerWidth),
           px(MainLayout::DesignInnerHeight) + menuBar()->sizeHint().height());

    timer1_.setInterval(60000);
    connect(&timer1_, &QTimer::timeout, this, &MainWindow::minuteTick);
    timer1_.start();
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
    session_->setLink(nullptr);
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
    return panel1_->text();
}

QString MainWindow::minutesText() const
{
    return panel2_->text();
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
    addItem(file, Control::mnuNew, QStringLiteral("New Sequence"));
    addItem(file, Control::mnuOpen, QStringLiteral("Open Data..."),
            QKeySequence(Qt::CTRL | Qt::Key_O));
    file->addSeparator();
    addItem(file, Control::mnuSave, QStringLiteral("Save Data"), QKeySequence(Qt::CTRL | Qt::Key_S))
        ->setEnabled(false);
    addItem(file, Control::mnuSaveAs, QStringLiteral("Save Data &As..."));
    addItem(file, Control::mnuExport_ASCII, QStringLiteral("Export ASCII code..."));
    file->addSeparator();
    addItem(file, Control::mnuImp_Config, QStringLiteral("Import configuration..."));
    addItem(file, Control::mnuSVConfig, QStringLiteral("Save Configuration"))->setEnabled(false);
    addItem(file, Control::mnuSV_ConfigAS, QStringLiteral("Save configuration as..."));
    file->addSeparator();
    addItem(file, Control::mnuExit, QStringLiteral("E&xit"));

    mnuEdit_ = bar->addMenu(QStringLiteral("&Edit"));
    mnuEdit_->setObjectName(QStringLiteral("mnuEdit"));
    addItem(mnuEdit_, Control::mnuUndo, QStringLiteral("Can't Undo"),
            QKeySequence(Qt::CTRL | Qt::Key_Z))
        ->setEnabled(false);
    addSeparator(mnuEdit_, Control::mnuEditTraco1);
    QAction* nothing = addItem(mnuEdit_, Control::mnuNothing, QStringLiteral("(nothing)"));
    nothing->setVisible(false);
    nothing->setEnabled(false);
    addItem(mnuEdit_, Control::mnuCut, QStringLiteral("Cut Columns"),
            QKeySequence(Qt::CTRL | Qt::Key_X));
    addItem(mnuEdit_, Control::mnuPasteIns, QStringLiteral("Paste Inserting Cols."),
            QKeySequence(Qt::CTRL | Qt::Key_V));
    addItem(mnuEdit_, Control::mnuDelete, QStringLiteral("Delete Selected Cols."),
            QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    addItem(mnuEdit_, Control::mnuInsert, QStringLiteral("Insert Column"),
            QKeySequence(Qt::SHIFT | Qt::Key_Insert));
    addItem(mnuEdit_, Control::mnuBkspace, QStringLiteral("Bkspace Column"),
            QKeySequence(Qt::ALT | Qt::Key_Backspace));
    addSeparator(mnuEdit_, Control::mnuEditTraco2);
    addItem(mnuEdit_, Control::mnuCopy, QStringLiteral("Copy Cells"),
            QKeySequence(Qt::CTRL | Qt::Key_C));
    addItem(mnuEdit_, Control::mnuPasteOvr, QStringLiteral("Paste Overwriting Cells"));
    addItem(mnuEdit_, Control::mnuSelectAll, QStringLiteral("Select &all"),
            QKeySequence(Qt::CTRL | Qt::Key_A));
    addSeparator(mnuEdit_, Control::mnuEditTraco3);
    // Enabled when the menu opens: Paste Link with a linked copy on the
    // clipboard, End DDE Conversation while the conversation is automatic.
    addItem(mnuEdit_, Control::mnuPasteLink, QStringLiteral("Paste Link"))->setEnabled(false);
    addItem(mnuEdit_, Control::cmdEndDDE, QStringLiteral("End DDE Conversation"))
        ->setEnabled(false);
    connect(mnuEdit_, &QMenu::aboutToShow, this,
            [this] { act([this] { dde_->editMenuOpened(); }); });

    mnuTools_ = bar->addMenu(QStringLiteral("&Tools"));
    mnuTools_->setObjectName(QStringLiteral("mnuTools"));
    addItem(mnuTools_, Control::mnuPlay, QStringLiteral("&Play all"), QKeySequence(Qt::Key_F5));
    addItem(mnuTools_, Control::mnuPlayOne, QStringLiteral("Play Selection"));
    addItem(mnuTools_, Control::mnuSSCs, QStringLiteral("Multiple SSCs..."));
    connect(mnuTools_, &QMenu::aboutToShow, this,
            [this] { act([this] { timing::toolsClicked(*session_); }); });
    QMenu* interp = mnuTools_->addMenu(QStringLiteral("Interpolation"));
    interp->setObjectName(QStringLiteral("mnuInterpolation"));
    bind(Control::mnuInterpolation, interp->menuAction());
    const QString interpCaptions[] = {QStringLiteral("Speed constant"),
                                      QStringLiteral("2 - Point Accel"),
                                      QStringLiteral("3 - Point Accel")};
    const Qt::Key fkeys[] = {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3};
    for (int i = 1; i <= 3; ++i)
        addItem(interp, mnuInterp(i), interpCaptions[i - 1], QKeySequence(Qt::CTRL | fkeys[i - 1]))
            ->setCheckable(true);
    // Easy operation at start-up: no interpolation choice.
    interp->menuAction()->setEnabled(false);

    QMenu* conf = bar->addMenu(QStringLiteral("&Configuration"));
    conf->setObjectName(QStringLiteral("mnuConfiguration"));
    QMenu* baud = conf->addMenu(QStringLiteral("Baudrate"));
    baud->setObjectName(QStringLiteral("mnuBaudrate"));
    addItem(baud, Control::mnuBaudrate_2400, QStringLiteral("2400 BPS (80 steps/sec.)"))
        ->setCheckable(true);
    addItem(baud, Control::mnuBaudrate_9600, QStringLiteral("9600 BPS (320 steps/sec.)"))
        ->setCheckable(true);
    QMenu* comm = conf->addMenu(QStringLiteral("Comm Port"));
    comm->setObjectName(QStringLiteral("mnuCommPort"));
    for (int n = 1; n <= 4; ++n)
        addItem(comm, mnuComm(n), QStringLiteral("Comm%1").arg(n))->setCheckable(true);
    comm->addSeparator();
    addItem(comm, Control::mnuCommSim, QStringLiteral("Simulated line"))->setCheckable(true);
    connect(comm, &QMenu::aboutToShow, this, &MainWindow::describePorts);
    conf->addSeparator();
    addItem(conf, Control::mnuHome, QStringLiteral("Home..."));
    addItem(conf, Control::mnuSpeed, QStringLiteral("Speed..."));
    addItem(conf, Control::mnuCaption, QStringLiteral("Caption..."));
    addItem(conf, Control::mnuLimits, QStringLiteral("Limits..."));
    conf->addSeparator();
    QMenu* op = conf->addMenu(QStringLiteral("Operation"));
    op->setObjectName(QStringLiteral("mnuOperation"));
    QAction* easy = addItem(op, Control::mnuEasyMode, QStringLiteral("Easy mode"));
    easy->setCheckable(true);
    easy->setChecked(true);
    addItem(op, Control::mnuAdvanced, QStringLiteral("Advanced"))->setCheckable(true);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    describePorts();
    addItem(help, Control::mnuContents, QStringLiteral("Contents"), QKeySequence(Qt::Key_F1));
    addItem(help, Control::mnuAbout, QStringLiteral("About..."));
}

void MainWindow::buildControls()
{
    central_ = new QWidget(this);
    central_->setObjectName(QStringLiteral("central"));
    setCentralWidget(central_);
    central_->installEventFilter(this);

    txtLabel_ = new QLineEdit(QStringLiteral("Type here column label"), central_);
    txtLabel_->setObjectName(QStringLiteral("txtLabel"));
    {
        QPalette p = txtLabel_->palette();
        p.setColor(QPalette::Base, QColor(0xe0, 0xe0, 0xe0));
        txtLabel_->setPalette(p);
    }
    // What the box is for, shown while it is empty.
    txtLabel_->setPlaceholderText(QStringLiteral("Type here column label"));
    bind(Control::txtLabel, txtLabel_);

    txtInfo_ = new QPlainTextEdit(central_);
    txtInfo_->setObjectName(QStringLiteral("txtInfo"));
    txtInfo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtInfo_->setTabChangesFocus(true);
    bind(Control::txtInfo, txtInfo_);

    grdMode_ = new QGroupBox(QStringLiteral("Mode"), central_);
    grdMode_->setObjectName(QStringLiteral("grdMode"));
    optOnLine_ = new QRadioButton(QStringLiteral("On Line"), grdMode_);
    optOnLine_->setObjectName(QStringLiteral("optOnLine"));
    optOffLine_ = new QRadioButton(QStringLiteral("Off Line"), grdMode_);
    optOffLine_->setObjectName(QStringLiteral("optOffLine"));
    optOffLine_->setChecked(true);
    bind(Control::optOnLine, optOnLine_);
    bind(Control::optOffLine, optOffLine_);

    lblTime_ = new QGroupBox(QStringLiteral("Time set"), central_);
    lblTime_->setObjectName(QStringLiteral("lblTime"));
    sldSpeed_ = new QSlider(Qt::Horizontal, lblTime_);
    sldSpeed_->setObjectName(QStringLiteral("sldSpeed"));
    sldSpeed_->setRange(1, 5);
    sldSpeed_->setValue(3);
    sldSpeed_->setPageStep(1);
    sldSpeed_->setTickPosition(QSlider::TicksBelow);
    sldSpeed_->setTickInterval(1);
    bind(Control::sldSpeed, sldSpeed_);
    lblSpeed_ = new QLabel(QStringLiteral("Speed: Medium"), lblTime_);
    lblSpeed_->setObjectName(QStringLiteral("lblSpeed"));
    bind(Control::lblSpeed, lblSpeed_);
    cmdAutotime_ = new QPushButton(QStringLiteral("&Autotime Selection"), lblTime_);
    cmdAutotime_->setObjectName(QStringLiteral("cmdAutotime"));
    bind(Control::cmdAutotime, cmdAutotime_);
    cmdAutotimeAll_ = new QPushButton(QStringLiteral("Autotime all Seq."), lblTime_);
    cmdAutotimeAll_->setObjectName(QStringLiteral("cmdAutotimeAll"));
    bind(Control::cmdAutotimeAll, cmdAutotimeAll_);
    lbldT_ = new QLabel(QStringLiteral("dT:"), lblTime_);
    lbldT_->setObjectName(QStringLiteral("lbldT"));
    txtdT_ = new QLineEdit(QStringLiteral("0"), lblTime_);
    txtdT_->setObjectName(QStringLiteral("txtdT"));
    txtdT_->setEnabled(false);
    bind(Control::txtdT, txtdT_);
    lblUnidade_ = new QLabel(QStringLiteral("1/100s"), lblTime_);
    lblUnidade_->setObjectName(QStringLiteral("lblUnidade"));

    auto button = [this](Control c, const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, central_);
        b->setObjectName(QString::fromLatin1(name));
        bind(c, b);
        connect(b, &QPushButton::clicked, this, [this, c] { trigger(c); });
        return b;
    };
    cmdGoFirst_ = button(Control::cmdGoFirst, QStringLiteral("&Go to First Col"), "cmdGoFirst");
    cmdPlayOne_ = button(Control::cmdPlayOne, QStringLiteral("Play Selection"), "cmdPlayOne");
    cmdPlay_ = button(Control::cmdPlay, QStringLiteral("&Play all Sequence"), "cmdPlay");
    cmdRefresh_ = button(Control::cmdRefresh, QStringLiteral("&Refresh Robot"), "cmdRefresh");
    cmdHome_ = button(Control::cmdHome, QStringLiteral("&Home Servos"), "cmdHome");
    connect(cmdAutotime_, &QPushButton::clicked, this, [this] { trigger(Control::cmdAutotime); });
    connect(cmdAutotimeAll_, &QPushButton::clicked, this,
            [this] { trigger(Control::cmdAutotimeAll); });

    drag_ = new DragPanelWidget(central_);
    drag_->setEvents(handlers_.get());
    bind(Control::sldSSC, drag_->unitSlider());
    bind(Control::grdMove, drag_);
    for (int i = 0; i < 8; ++i) {
        bind(lblMove(i), drag_->label(i));
        bind(picDrag(i), drag_->bar(i));
    }

    model_ = new GridModel(session_->grid);
    grid_ = new GridView(model_, central_);
    grid_->setEvents(handlers_.get());
    grid_->setLogo(artwork::logo(QSize(twips::toPixels(GridView::CaptionColumnTwips, dpi_),
                                       twips::toPixels(GridView::HeaderRowTwips, dpi_)),
                                 devicePixelRatioF()));
    bind(Control::Grid1, grid_);

    progress_ = new QProgressBar(central_);
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    bind(Control::ProgressBar1, progress_);

    // The boxes' change handling runs for what the user types; texts the
    // program sets run it through the logic that sets them.
    connect(txtdT_, &QLineEdit::textEdited, this,
            [this](const QString& t) { act([&] { stepboxes::dtChanged(*session_, t); }); });
    connect(txtLabel_, &QLineEdit::textEdited, this,
            [this](const QString& t) { act([&] { stepboxes::labelChanged(*session_, t); }); });
    connect(sldSpeed_, &QSlider::valueChanged, this, [this](int v) {
        if (!settingSlider_)
            act([&] { timing::speedChanged(*session_, v); });
    });
    // The option buttons run their switch when the user selects them; marks
    // set by the logic are not selections.
    connect(optOnLine_, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !settingState_)
            act([this] { link_->selectOnLine(); });
    });
    connect(optOffLine_, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !settingState_)
            act([this] { link_->selectOffLine(); });
    });
    for (QWidget* w : std::initializer_list<QWidget*>{txtdT_, txtLabel_, txtInfo_, sldSpeed_,
                                                      optOnLine_, optOffLine_})
        w->installEventFilter(this);

    setTabOrder(grid_, txtLabel_);
    setTabOrder(txtLabel_, txtInfo_);
    setTabOrder(txtInfo_, optOnLine_);
    setTabOrder(optOnLine_, optOffLine_);
    setTabOrder(optOffLine_, cmdGoFirst_);
    setTabOrder(cmdGoFirst_, cmdPlayOne_);
    setTabOrder(cmdPlayOne_, cmdPlay_);
    setTabOrder(cmdPlay_, sldSpeed_);
    setTabOrder(sldSpeed_, cmdAutotime_);
    setTabOrder(cmdAutotime_, cmdAutotimeAll_);
    setTabOrder(cmdAutotimeAll_, txtdT_);
    setTabOrder(txtdT_, cmdRefresh_);
    setTabOrder(cmdRefresh_, cmdHome_);
    setTabOrder(cmdHome_, drag_->unitSlider());
}

void MainWindow::buildStatusBar()
{
    QStatusBar* sb = statusBar();
    sb->setObjectName(QStringLiteral("StatusBar1"));
    sb->setSizeGripEnabled(true);
    sb->setFixedHeight(twips::toPixels(MainLayout::StatusBarHeight, dpi_));
    panel1_ = new QLabel(QStringLiteral("Wellcome to ..."), sb);
    panel1_->setObjectName(QStringLiteral("panel1"));
    panel1_->setFrameShape(QFrame::StyledPanel);
    panel1_->setFrameShadow(QFrame::Sunken);
    panel1_->setMinimumWidth(1);
    panel1_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    panel2_ = new QLabel(QStringLiteral("0 min."), sb);
    panel2_->setObjectName(QStringLiteral("panel2"));
    panel2_->setFrameShape(QFrame::StyledPanel);
    panel2_->setFrameShadow(QFrame::Sunken);
    panel2_->setAlignment(Qt::AlignCenter);
    panel2_->setMinimumWidth(twips::toPixels(1100, dpi_));
    sb->addWidget(panel1_, 1);
    sb->addPermanentWidget(panel2_);
}

void MainWindow::placeControls()
{
    auto px = [this](int t) { return twips::toPixels(t, dpi_); };
    auto place = [&](QWidget* w, int l, int t, int wd, int h) {
        w->setGeometry(px(l), px(t), px(wd), px(h));
    };
    place(txtLabel_, 2640, 120, 1935, 285);
    place(txtInfo_, 2640, 480, 1935, 975);
    place(grdMode_, 4800, 0, 1695, 975);
    place(optOnLine_, 120, 240, 1455, 300);
    place(optOffLine_, 120, 600, 1455, 300);
    place(lblTime_, 6720, 0, 1815, 2415);
    place(sldSpeed_, 120, 240, 1575, 405);
    place(lblSpeed_, 120, 720, 1575, 255);
    place(cmdAutotime_, 120, 1080, 1575, 375);
    place(cmdAutotimeAll_, 120, 1560, 1575, 375);
    place(lbldT_, 120, 2070, 345, 255);
    place(txtdT_, 480, 2040, 735, 285);
    place(lblUnidade_, 1260, 2070, 540, 255);
    place(cmdGoFirst_, 4800, 1080, 1695, 375);
    place(cmdPlayOne_, 4800, 1560, 1695, 375);
    place(cmdPlay_, 4800, 2040, 1695, 375);
    place(cmdRefresh_, 2640, 1560, 1695, 375);
    place(cmdHome_, 2640, 2040, 1695, 375);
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
    in.linkAutomatic = dde_ && dde_->isAutomatic();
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
        if (closing_ || !dde_->hasPending())
            return;
        if (busy_ > 0) {
            linkTextWaiting_ = true;
            return;
        }
        act([this] { dde_->flushPending(); });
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
            if (watched == txtdT_)
                consumed = timing::dtKeyDown(s, key, shift);
            else if (watched == txtLabel_)
                consumed = labelinfo::labelKeyDown(s, key, shift);
            else if (watched == sldSpeed_)
                consumed = timing::speedKeyDown(s, key, shift);
            else if (watched == optOnLine_ || watched == optOffLine_) {
                link_->modeOptionKeyDown(key);
                consumed = key == 13;
            }
        });
        return consumed;
    }
    case QEvent::FocusIn: {
        if (!forwardsFocus(static_cast<QFocusEvent*>(e)->reason()))
            return false;
        if (watched == txtdT_ || watched == txtLabel_) {
            // GotFocus selects the whole text, also after a click into it.
            auto* box = static_cast<QLineEdit*>(watched);
            QTimer::singleShot(0, box, [box] { box->selectAll(); });
        }
        if (watched == txtLabel_)
            act([&] { labelinfo::labelGotFocus(s); });
        else if (watched == txtInfo_)
            act([&] { labelinfo::infoGotFocus(s); });
        return false;
    }
    case QEvent::FocusOut: {
        if (!forwardsFocus(static_cast<QFocusEvent*>(e)->reason()))
            return false;
        if (watched == txtdT_)
            act([&] { timing::dtLostFocus(s); });
        else if (watched == txtLabel_)
            act([&] { labelinfo::labelLostFocus(s); });
        else if (watched == txtInfo_)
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
    panel2_->setText(QString::number(minutes_) + QStringLiteral("min."));
}

void MainWindow::trigger(Control c)
{
    Session& s = *session_;
    switch (c) {
    // File
    case Control::mnuNew:
        act([&] { datafile::newSequence(s); });
        break;
    case Control::mnuOpen:
        act([&] { datafile::openData(s); });
        break;
    case Control::mnuSave:
        act([&] { datafile::saveData(s); });
        break;
    case Control::mnuSaveAs:
        act([&] { datafile::saveDataAs(s); });
        break;
    case Control::mnuExport_ASCII:
        act([&] { exportAscii(s); });
        break;
    case Control::mnuImp_Config:
        act([&] { configfile::importConfiguration(s); });
        break;
    case Control::mnuSVConfig:
        act([&] { configfile::saveConfiguration(s); });
        break;
    case Control::mnuSV_ConfigAS:
        act([&] { configfile::saveConfigurationAs(s); });
        break;
    case Control::mnuExit:
        close();
        break;
    // Edit. The box commands follow the control that had the focus when the
    // item was chosen; the menu itself takes none from the logic's view.
    case Control::mnuPasteLink:
        act([&] { dde_->pasteLink(); });
        break;
    case Control::cmdEndDDE:
        act([&] { dde_->endConversation(); });
        break;
    case Control::mnuUndo:
        act([&] { undo::undoClicked(s); });
        break;
    case Control::mnuCut:
        act([&] { clipboard::cutClicked(s, activeEditControl()); });
        break;
    case Control::mnuPasteIns:
        act([&] { clipboard::pasteInsClicked(s, activeEditControl()); });
        break;
    case Control::mnuDelete:
        act([&] { columns::deleteSelectedCols(s); });
        break;
    case Control::mnuInsert:
        act([&] { columns::insertColumn(s); });
        break;
    case Control::mnuBkspace:
        act([&] { columns::bkspaceColumn(s); });
        break;
    case Control::mnuCopy:
        act([&] { clipboard::copyClicked(s, activeEditControl()); });
        break;
    case Control::mnuPasteOvr:
        act([&] { clipboard::pasteOverwriting(s); });
        break;
    case Control::mnuSelectAll:
        act([&] { columns::selectAll(s, [this] { playback_->goToFirstCol(); }); });
        break;
    // Tools
    case Control::mnuInterp1:
        act([&] { timing::interpClicked(s, 1); });
        break;
    case Control::mnuInterp2:
        act([&] { timing::interpClicked(s, 2); });
        break;
    case Control::mnuInterp3:
        act([&] { timing::interpClicked(s, 3); });
        break;
    // Configuration
    case Control::mnuBaudrate_2400:
        act([&] { link_->setBaudRate(2400); });
        break;
    case Control::mnuBaudrate_9600:
        act([&] { link_->setBaudRate(9600); });
        break;
    case Control::mnuComm1:
        act([&] { link_->setCommPort(1); });
        break;
    case Control::mnuComm2:
        act([&] { link_->setCommPort(2); });
        break;
    case Control::mnuComm3:
        act([&] { link_->setCommPort(3); });
        break;
    case Control::mnuComm4:
        act([&] { link_->setCommPort(4); });
        break;
    case Control::mnuCommSim:
        act([&] { link_->setCommPort(PortMap::SimulatedPort); });
        break;
    case Control::mnuHome:
        act([&] { configdialogs::home(s, this, options_.runDialog); });
        break;
    case Control::mnuSpeed:
        act([&] { configdialogs::velocity(s, this, options_.runDialog); });
        break;
    case Control::mnuCaption:
        act([&] { configdialogs::captions(s, this, options_.runDialog); });
        break;
    case Control::mnuLimits:
        act([&] { configdialogs::limits(s, this, options_.runDialog); });
        break;
    case Control::mnuSSCs:
        act([&] { configdialogs::sscCount(s, this, options_.runDialog); });
        break;
    case Control::mnuEasyMode:
        act([&] { modes::easyMode(s); });
        break;
    case Control::mnuAdvanced:
        act([&] { modes::advancedMode(s); });
        break;
    // Help
    case Control::mnuContents:
        act([this] { helpContents(); });
        break;
    case Control::mnuAbout:
        act([this] { showAbout(); });
        break;
    // Playback
    case Control::mnuPlay:
    case Control::cmdPlay:
        act([&] { playback_->playAll(); });
        break;
    case Control::mnuPlayOne:
    case Control::cmdPlayOne:
        act([&] { playback_->playSelection(); });
        break;
    case Control::cmdGoFirst:
        act([&] { playback_->goToFirstCol(); });
        break;
    // Buttons
    case Control::cmdHome:
        act([&] { link_->homeServosClicked(); });
        break;
    case Control::cmdRefresh:
        act([&] { link_->refreshRobotClicked(); });
        break;
    case Control::cmdAutotime:
        act([&] { autotimeSelection(s); });
        break;
    case Control::cmdAutotimeAll:
        act([&] { autotimeAll(s); });
        break;
    default:
        break;
    }
}

Control MainWindow::activeEditControl() const
{
    const QWidget* f = focusWidget();
    if (f && (f == txtInfo_ || txtInfo_->isAncestorOf(f)))
        return Control::txtInfo;
    if (f == txtLabel_)
        return Control::txtLabel;
    return Control::Grid1;
}

void MainWindow::describePorts()
{
    // Which device each item stands for, looked up whenever the menu opens:
    // adapters come and go.
    const QStringList devices = options_.simulatedLine ? QStringList{} : PortMap::systemDevices();
    for (int n = 1; n <= 4; ++n) {
        QAction* a = action(mnuComm(n));
        const QString where = options_.simulatedLine ? PortMap::describe(PortMap::SimulatedPort)
                                                     : PortMap::describe(n, devices);
        a->setText(QStringLiteral("Comm%1\t").arg(n) + where);
        a->setStatusTip(QStringLiteral("Port %1: ").arg(n) + where);
    }
    QAction* sim = action(Control::mnuCommSim);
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
