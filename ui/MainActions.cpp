/*
 * Builds the main window's menus and ties each command to the operation behind it. Two tables
 * indexed by slot(Control) hold it together: one of menu actions, one of handlers. A click goes
 * from the action to trigger(), which looks up the handler and passes it to Program::run(). State
 * flows the other way: updateActions() reads the session and the serial line and sets captions,
 * marks and enabling, so the items hold no state that the logic relies on. What belongs to the
 * window, such as closing it or running a dialog, is reached through the callbacks in the context.
 */
#include "ui/MainActions.h"

#include "core/Autotime.h"
#include "core/ConfigFile.h"
#include "core/DataFile.h"
#include "core/ExportAscii.h"
#include "core/OperationModes.h"
#include "core/Session.h"
#include "edit/ColumnOps.h"
#include "edit/TimingControls.h"
#include "program/Program.h"
#include "remote/CommandLink.h"
#include "serial/Playback.h"
#include "serial/PortMap.h"
#include "serial/RobotController.h"
#include "ui/AboutBox.h"
#include "ui/ConfigDialogs.h"
#include "ui/HelpWindow.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace kavrel {

namespace {

// The desktop's own key for a standard command where it has one, else the
// usual one on Linux desktops.
QKeySequence standardShortcut(QKeySequence::StandardKey key, const QKeySequence& usual)
{
    // A platform can list several keys for one command; the first is its primary one, and only
    // that is used.
    const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    return keys.isEmpty() ? usual : keys.front();
}

} // namespace

// The menu bar becomes the parent and so deletes this object with itself. The program reference
// must be set before the menus are built, because building them already reads the undo caption and
// the port descriptions from it.
MainActions::MainActions(QMenuBar* bar, Program& program, Context context)
    : QObject(bar), program_(program), context_(std::move(context))
{
    buildMenus(bar);
    bindHandlers();
}

Session& MainActions::session()
{
    return program_.session();
}

// Fills the handler table. Every handler captures only this object and fetches the session, edit
// target and dialog runner when it runs, so it acts on what is current at the click and not at
// start-up. Controls without a row here, such as the separators and the submenus, keep an empty
// handler, which trigger() skips. A menu item and its button twin have separate rows with the same
// operation, because each control has its own slot.
void MainActions::bindHandlers()
{
    const std::pair<Control, std::function<void()>> table[] = {
        {Control::NewSequence, [this] { datafile::newSequence(session()); }},
        {Control::OpenData, [this] { datafile::openData(session()); }},
        {Control::SaveData, [this] { datafile::saveData(session()); }},
        {Control::SaveDataAs, [this] { datafile::saveDataAs(session()); }},
        {Control::ExportCode, [this] { exportAscii(session()); }},
        {Control::ExportPlotImage,
         [this] {
             // The callback is optional; without it the command does nothing.
             if (context_.exportPlotImage)
                 context_.exportPlotImage();
         }},
        {Control::MotionPlotView, [this] { showView(Control::MotionPlotView); }},
        {Control::ServoMonitorView, [this] { showView(Control::ServoMonitorView); }},
        {Control::ImportConfig, [this] { configfile::importConfiguration(session()); }},
        {Control::SaveConfig, [this] { configfile::saveConfiguration(session()); }},
        {Control::SaveConfigAs, [this] { configfile::saveConfigurationAs(session()); }},
        {Control::PasteLink, [this] { program_.commandLink().pasteLink(); }},
        {Control::EndLink, [this] { program_.commandLink().endConversation(); }},
        {Control::Undo, [this] { session().undo.choose(); }},
        {Control::CutColumns, [this] { clipboard::cutClicked(session(), context_.editTarget()); }},
        {Control::PasteInserting,
         [this] { clipboard::pasteInsClicked(session(), context_.editTarget()); }},
        {Control::DeleteColumns, [this] { columns::deleteSelectedCols(session()); }},
        {Control::InsertColumn, [this] { columns::insertColumn(session()); }},
        {Control::BackspaceColumn, [this] { columns::bkspaceColumn(session()); }},
        {Control::CopyCells, [this] { clipboard::copyClicked(session(), context_.editTarget()); }},
        {Control::PasteOverwriting, [this] { clipboard::pasteOverwriting(session()); }},
        {Control::SelectAll,
         [this] { columns::selectAll(session(), [this] { program_.playback().goToFirstCol(); }); }},
        {Control::Interpolation1, [this] { timing::interpClicked(session(), 1); }},
        {Control::Interpolation2, [this] { timing::interpClicked(session(), 2); }},
        {Control::Interpolation3, [this] { timing::interpClicked(session(), 3); }},
        {Control::Baud2400, [this] { program_.robot().setBaudRate(2400); }},
        {Control::Baud9600, [this] { program_.robot().setBaudRate(9600); }},
        {Control::Port1, [this] { program_.robot().setCommPort(1); }},
        {Control::Port2, [this] { program_.robot().setCommPort(2); }},
        {Control::Port3, [this] { program_.robot().setCommPort(3); }},
        {Control::Port4, [this] { program_.robot().setCommPort(4); }},
        {Control::PortSimulated, [this] { program_.robot().setCommPort(PortMap::SimulatedPort); }},
        {Control::HomeDialog,
         [this] { configdialogs::home(session(), context_.window, context_.runDialog); }},
        {Control::VelocityDialog,
         [this] { configdialogs::velocity(session(), context_.window, context_.runDialog); }},
        {Control::CaptionsDialog,
         [this] { configdialogs::captions(session(), context_.window, context_.runDialog); }},
        {Control::LimitsDialog,
         [this] { configdialogs::limits(session(), context_.window, context_.runDialog); }},
        {Control::UnitCountDialog,
         [this] { configdialogs::sscCount(session(), context_.window, context_.runDialog); }},
        {Control::EasyMode, [this] { modes::easyMode(session()); }},
        {Control::AdvancedMode, [this] { modes::advancedMode(session()); }},
        {Control::HelpContents, [this] { helpContents(); }},
        {Control::About, [this] { showAbout(); }},
        {Control::PlayAllItem, [this] { program_.playback().playAll(); }},
        {Control::PlayAllButton, [this] { program_.playback().playAll(); }},
        {Control::PlaySelectionItem, [this] { program_.playback().playSelection(); }},
        {Control::PlaySelectionButton, [this] { program_.playback().playSelection(); }},
        {Control::GoToFirstStep, [this] { program_.playback().goToFirstCol(); }},
        {Control::HomeServos, [this] { program_.robot().homeServosClicked(); }},
        {Control::RefreshRobot, [this] { program_.robot().refreshRobotClicked(); }},
        {Control::AutotimeSelection, [this] { autotimeSelection(session()); }},
        {Control::AutotimeAll, [this] { autotimeAll(session()); }},
    };
    // The handlers are copied out, as the local table ends with this function.
    for (const auto& [c, handler] : table)
        handlers_[slot(c)] = handler;
}

// The mark still shows the old state here, because the click handler in addItem() has put it back
// before calling trigger(). With the window hidden the mark is off, so the callback is asked for
// true, to show it.
void MainActions::showView(Control c)
{
    // The click asks to flip the item; its mark follows the window shown.
    if (context_.showView)
        context_.showView(c, !action(c)->isChecked());
}

// The single entry for a command by its control, for menu clicks and for controls that have no
// menu item here, such as HomeServos or AutotimeAll.
void MainActions::trigger(Control c)
{
    // Exit is no operation of its own: closing the window runs the exit
    // questions, and waits for an operation that runs.
    if (c == Control::Exit) {
        if (context_.close)
            context_.close();
        // Returns even when no close callback is set, so Exit never reaches the handler table.
        return;
    }
    // An empty std::function tests false, so a control with no handler is ignored here instead of
    // throwing when called.
    if (const auto& handler = handlers_[slot(c)])
        program_.run(handler);
}

// Creates the item, enters it in the action table and connects its click. Each control must be
// added before action() is asked for it, and only once, since a second item would take over the
// slot and the first would no longer be updated. The menu owns the action; the table only points
// to it.
QAction* MainActions::addItem(QMenu* menu, Control c, const QString& caption,
                              const QKeySequence& shortcut)
{
    QAction* a = menu->addAction(caption);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    actions_[slot(c)] = a;
    // A checkable item's mark belongs to the logic: the click only asks for
    // the command, and the mark follows the state it publishes.
    connect(a, &QAction::triggered, this, [this, a, c](bool checked) {
        // Qt has already flipped the mark when this runs, and checked is the new value, so its
        // negation restores the old one. Setting it in code does not emit triggered, so there is
        // no loop. Without this step, choosing the speed that is already set would clear its mark.
        if (a->isCheckable())
            a->setChecked(!checked);
        trigger(c);
    });
    return a;
}

QAction* MainActions::addItem(QMenu* menu, Control c, const QString& caption)
{
    return addItem(menu, c, caption, QKeySequence());
}

// A separator is an action too; entering it in the table lets updateActions() hide it along with
// the items around it.
QAction* MainActions::addSeparator(QMenu* menu, Control c)
{
    QAction* a = menu->addSeparator();
    actions_[slot(c)] = a;
    return a;
}

// Builds the menus from left to right and fills the action table as it goes. updateActions() and
// describePorts() look items up there, so both need the items they touch to exist first. The
// enabled states and marks set here are only starting values, which updateActions() replaces with
// the session's.
void MainActions::buildMenus(QMenuBar* bar)
{

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    addItem(file, Control::NewSequence, QStringLiteral("New Sequence"),
            standardShortcut(QKeySequence::New, QKeySequence(Qt::CTRL | Qt::Key_N)));
    addItem(file, Control::OpenData, QStringLiteral("Open Data..."),
            QKeySequence(Qt::CTRL | Qt::Key_O));
    recent_ = file->addMenu(QStringLiteral("Recent Sequences"));
    recent_->setObjectName(QStringLiteral("mnuRecent"));
    // A submenu is enabled through the action that opens it, so that action takes the slot. The
    // Interpolation submenu is entered the same way.
    actions_[slot(Control::RecentMenu)] = recent_->menuAction();
    file->addSeparator();
    addItem(file, Control::SaveData, QStringLiteral("Save Data"),
            QKeySequence(Qt::CTRL | Qt::Key_S))
        ->setEnabled(false);
    // The platform's own key is preferred, with Ctrl+Shift+S where it defines none.
    addItem(file, Control::SaveDataAs, QStringLiteral("Save Data &As..."),
            standardShortcut(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    addItem(file, Control::ExportCode, QStringLiteral("Export ASCII code..."));
    addItem(file, Control::ExportPlotImage, QStringLiteral("Export plot image..."));
    file->addSeparator();
    addItem(file, Control::ImportConfig, QStringLiteral("Import configuration..."));
    addItem(file, Control::SaveConfig, QStringLiteral("Save Configuration"))->setEnabled(false);
    addItem(file, Control::SaveConfigAs, QStringLiteral("Save configuration as..."));
    file->addSeparator();
    addItem(file, Control::Exit, QStringLiteral("E&xit"),
            standardShortcut(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));

    QMenu* editMenu = bar->addMenu(QStringLiteral("&Edit"));
    editMenu->setObjectName(QStringLiteral("mnuEdit"));
    // The caption comes from the undo history from the start, as in updateActions(), so the two
    // cannot disagree.
    addItem(editMenu, Control::Undo, session().undo.caption(), QKeySequence(Qt::CTRL | Qt::Key_Z))
        ->setEnabled(false);
    addSeparator(editMenu, Control::EditSeparator1);
    QAction* nothing = addItem(editMenu, Control::NothingItem, QStringLiteral("(nothing)"));
    nothing->setVisible(false);
    nothing->setEnabled(false);
    addItem(editMenu, Control::CutColumns, QStringLiteral("Cut Columns"),
            QKeySequence(Qt::CTRL | Qt::Key_X));
    addItem(editMenu, Control::PasteInserting, QStringLiteral("Paste Inserting Cols."),
            QKeySequence(Qt::CTRL | Qt::Key_V));
    addItem(editMenu, Control::DeleteColumns, QStringLiteral("Delete Selected Cols."),
            QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    addItem(editMenu, Control::InsertColumn, QStringLiteral("Insert Column"),
            QKeySequence(Qt::SHIFT | Qt::Key_Insert));
    addItem(editMenu, Control::BackspaceColumn, QStringLiteral("Bkspace Column"),
            QKeySequence(Qt::ALT | Qt::Key_Backspace));
    addSeparator(editMenu, Control::EditSeparator2);
    addItem(editMenu, Control::CopyCells, QStringLiteral("Copy Cells"),
            QKeySequence(Qt::CTRL | Qt::Key_C));
    addItem(editMenu, Control::PasteOverwriting, QStringLiteral("Paste Overwriting Cells"));
    addItem(editMenu, Control::SelectAll, QStringLiteral("Select &all"),
            QKeySequence(Qt::CTRL | Qt::Key_A));
    addSeparator(editMenu, Control::EditSeparator3);
    // Enabled when the menu opens: Paste Link with a linked copy on the
    // clipboard, End DDE Conversation while the conversation is automatic.
    addItem(editMenu, Control::PasteLink, QStringLiteral("Paste Link"))->setEnabled(false);
    addItem(editMenu, Control::EndLink, QStringLiteral("End DDE Conversation"))->setEnabled(false);
    // Both answers can change without an update of the menus, since the clipboard belongs to the
    // whole desktop, so they are asked for each time the menu is about to show. updateActions()
    // sets only the visibility of Paste Link and leaves its enabling to this place.
    connect(editMenu, &QMenu::aboutToShow, this, [this] {
        program_.run([this] {
            action(Control::EndLink)->setEnabled(program_.commandLink().canEndConversation());
            action(Control::PasteLink)->setEnabled(program_.commandLink().canPasteLink());
        });
    });

    QMenu* toolsMenu = bar->addMenu(QStringLiteral("&Tools"));
    toolsMenu->setObjectName(QStringLiteral("mnuTools"));
    addItem(toolsMenu, Control::PlayAllItem, QStringLiteral("&Play all"), QKeySequence(Qt::Key_F5));
    addItem(toolsMenu, Control::PlaySelectionItem, QStringLiteral("Play Selection"));
    addItem(toolsMenu, Control::UnitCountDialog, QStringLiteral("Multiple SSCs..."));
    // Opening the menu is an operation of its own: toolsClicked() runs before the items are seen.
    connect(toolsMenu, &QMenu::aboutToShow, this,
            [this] { program_.run([this] { timing::toolsClicked(program_.session()); }); });
    QMenu* interp = toolsMenu->addMenu(QStringLiteral("Interpolation"));
    interp->setObjectName(QStringLiteral("mnuInterpolation"));
    actions_[slot(Control::InterpolationMenu)] = interp->menuAction();
    const QString interpCaptions[] = {QStringLiteral("Speed constant"),
                                      QStringLiteral("2 - Point Accel"),
                                      QStringLiteral("3 - Point Accel")};
    const Qt::Key fkeys[] = {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3};
    // Items count from 1 and the arrays from 0: for i = 2 the item is Interpolation2, captioned "2
    // - Point Accel", with Ctrl+F2.
    for (int i = 1; i <= 3; ++i)
        addItem(interp, interpolationItem(i), interpCaptions[i - 1],
                QKeySequence(Qt::CTRL | fkeys[i - 1]))
            ->setCheckable(true);
    // Easy operation at start-up: no interpolation choice.
    interp->menuAction()->setEnabled(false);

    QMenu* conf = bar->addMenu(QStringLiteral("&Configuration"));
    conf->setObjectName(QStringLiteral("mnuConfiguration"));
    QMenu* baud = conf->addMenu(QStringLiteral("Baudrate"));
    baud->setObjectName(QStringLiteral("mnuBaudrate"));
    // The two speeds are not in an exclusive action group; updateActions() compares each with the
    // line's speed and so keeps at most one marked.
    addItem(baud, Control::Baud2400, QStringLiteral("2400 BPS (80 steps/sec.)"))
        ->setCheckable(true);
    addItem(baud, Control::Baud9600, QStringLiteral("9600 BPS (320 steps/sec.)"))
        ->setCheckable(true);
    QMenu* comm = conf->addMenu(QStringLiteral("Comm Port"));
    comm->setObjectName(QStringLiteral("mnuCommPort"));
    // These short captions last only until describePorts() runs further down, which adds the
    // device to each.
    for (int n = 1; n <= 4; ++n)
        addItem(comm, portItem(n), QStringLiteral("Comm%1").arg(n))->setCheckable(true);
    comm->addSeparator();
    addItem(comm, Control::PortSimulated, QStringLiteral("Simulated line"))->setCheckable(true);
    // The device names are refreshed on every opening, so an adapter plugged in while the program
    // runs shows up without a restart.
    connect(comm, &QMenu::aboutToShow, this, &MainActions::describePorts);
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
    // Agrees with the disabled Interpolation menu above: both describe easy operation until the
    // first update.
    easy->setChecked(true);
    addItem(op, Control::AdvancedMode, QStringLiteral("Advanced"))->setCheckable(true);

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("mnuView"));
    addItem(view, Control::MotionPlotView, QStringLiteral("Motion Plot"))->setCheckable(true);
    addItem(view, Control::ServoMonitorView, QStringLiteral("Servo Monitor"))->setCheckable(true);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    // A first pass, so that the items have their full texts before the menu is ever opened. It
    // must come after the Comm Port menu, because it looks up all five port items.
    describePorts();
    addItem(help, Control::HelpContents, QStringLiteral("Contents"), QKeySequence(Qt::Key_F1));
    addItem(help, Control::About, QStringLiteral("About..."));
}

// Brings the items into line with the session and the serial line. It only reads the state and
// writes to the actions; setting a mark or a text does not emit triggered, so no command is run by
// it and it can be called as often as needed.
void MainActions::updateActions()
{
    const SessionState& st = session().state;
    action(Control::SaveData)->setEnabled(st.canSaveData());
    action(Control::SaveConfig)->setEnabled(st.canSaveConfig());
    showRecentSequences();
    // The Undo item shows the undo history.
    action(Control::Undo)->setText(session().undo.caption());
    action(Control::Undo)->setEnabled(session().undo.canUndo());

    // Operation mode: Easy operation closes the interpolation choice.
    const bool advanced = st.operationMode() == OperationMode::Advanced;
    action(Control::EasyMode)->setChecked(!advanced);
    action(Control::AdvancedMode)->setChecked(advanced);
    action(Control::InterpolationMenu)->setEnabled(advanced);
    // Mark and enabling are separate questions to the state: an item can stay marked while it
    // cannot be chosen.
    for (int i = 1; i <= SessionState::Interpolations; ++i) {
        action(interpolationItem(i))->setChecked(st.interpolationChecked(i));
        action(interpolationItem(i))->setEnabled(st.interpolationEnabled(i));
    }

    // The Edit menu mode: captions name what the commands act on; a hidden
    // mode keeps the captions of the last shown one.
    const EditMenuMode mode = st.editMenuMode();
    // Three items serve three targets: in Label mode Ctrl+X reads "Cut Label Text", in Info mode
    // "Cut Info Text", otherwise "Cut Columns". The handler stays the same and gets its target
    // from the context, so only the wording changes here.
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
    // The text commands show in every mode but Hidden, while the column commands below need the
    // table. In Label or Info mode this leaves cut, paste and copy of the group.
    for (Control c : {Control::CutColumns, Control::PasteInserting, Control::CopyCells})
        action(c)->setVisible(mode != EditMenuMode::Hidden);
    for (Control c : {Control::EditSeparator1, Control::DeleteColumns, Control::InsertColumn,
                      Control::BackspaceColumn, Control::EditSeparator2, Control::PasteOverwriting,
                      Control::SelectAll, Control::PasteLink})
        action(c)->setVisible(mode == EditMenuMode::Table);

    // The serial line.
    const RobotController& line = program_.robot();
    // Any other speed leaves both items unmarked.
    action(Control::Baud2400)->setChecked(line.baudRate() == 2400);
    action(Control::Baud9600)->setChecked(line.baudRate() == 9600);
    // The mark follows the port the controller reports and not the item clicked, so a choice that
    // it does not take up leaves the old mark in place.
    for (int n = 1; n <= 4; ++n)
        action(portItem(n))->setChecked(line.checkedPort() == n);
    action(Control::PortSimulated)->setChecked(line.checkedPort() == PortMap::SimulatedPort);
    action(Control::PlayAllItem)->setEnabled(line.canPlay());
    action(Control::PlaySelectionItem)->setEnabled(line.canPlay());
    // Enabling is independent of the visibility set above: in the table mode the item can be seen
    // and still be disabled by the line's state.
    action(Control::PasteOverwriting)->setEnabled(line.canPasteOverwriting());
}

// Rebuilds the submenu of recent files, but only when the list differs from the one last shown,
// since updateActions() calls this on every update.
void MainActions::showRecentSequences()
{
    const QStringList& paths = session().state.recentSequences();
    // Nothing has been shown before the first call, so even an empty list passes this test once
    // and gets the submenu disabled below.
    if (shownRecent_ && paths == *shownRecent_)
        return;
    shownRecent_ = paths;
    // Clearing deletes the old items, which the menu owns, together with their connections.
    recent_->clear();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QString shown = paths[i];
        // A single ampersand would be taken as a mnemonic mark: "R&D" is written "R&&D" so that
        // the menu shows "R&D".
        shown.replace(u'&', QStringLiteral("&&"));
        // The number is filled in before the path is appended, so a "%1" inside a path stays as it
        // is. The first item starts with "&1 ", which makes 1 its key.
        QAction* a = recent_->addAction(QStringLiteral("&%1 ").arg(i + 1) + shown);
        a->setStatusTip(paths[i]);
        // The path is captured by value, and once more by the inner handler, so the running
        // operation keeps its own copy even if the list is rebuilt and this item deleted
        // meanwhile.
        const QString path = paths[i];
        connect(a, &QAction::triggered, this,
                [this, path] { program_.run([this, path] { datafile::openRecent(session(), path); }); });
    }
    recent_->menuAction()->setEnabled(!paths.isEmpty());
}

void MainActions::describePorts()
{
    // Which device each item stands for, looked up whenever the menu opens:
    // adapters come and go.
    const bool simulated = program_.simulatedOnly();
    // With only the simulated line in use the system's devices are not looked up at all, and the
    // four items carry the simulated line's description.
    const QStringList devices = simulated ? QStringList{} : PortMap::systemDevices();
    for (int n = 1; n <= 4; ++n) {
        QAction* a = action(portItem(n));
        const QString where =
            simulated ? PortMap::describe(PortMap::SimulatedPort) : PortMap::describe(n, devices);
        // QMenu sets the text after a tab in the shortcut column, so the devices line up at the
        // right of the port names.
        a->setText(QStringLiteral("Comm%1\t").arg(n) + where);
        a->setStatusTip(QStringLiteral("Port %1: ").arg(n) + where);
    }
    QAction* sim = action(Control::PortSimulated);
    sim->setText(QStringLiteral("Simulated line\t") + PortMap::describe(PortMap::SimulatedPort));
    sim->setStatusTip(QStringLiteral("Port 0: ") + PortMap::describe(PortMap::SimulatedPort));
}

void MainActions::helpContents()
{
    // One help window for the run, beside the main window.
    if (!help_) {
        // Made on first use and then kept. The contents page is loaded only here, so opening the
        // help again returns to the page the reader left.
        help_ = new HelpWindow(context_.window);
        help_->showContents();
    }
    help_->show();
    // A window that is already open may lie behind others; showing it again would not bring it
    // forward.
    help_->raise();
    help_->activateWindow();
}

void MainActions::showAbout()
{
    // The box lives on the stack, so the callback must be done with it when it returns. Without a
    // callback the box runs its own modal loop.
    AboutBox box(context_.window);
    if (context_.runDialog)
        context_.runDialog(box);
    else
        box.exec();
}

} // namespace kavrel
