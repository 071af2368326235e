/*
 * Builds a real MainWindow, sends it synthetic keys, clicks and triggered actions, and compares
 * the step table, the widgets, the status line and the simulated line's servo positions with what
 * a user should get. Most tests go through open(), which stores the window in w, and then reach
 * the Session behind it. Answers and file paths are queued in the fake front end before the action
 * that asks for them, because the question comes up while that action runs. Effects that need the
 * event loop, such as servo movement and focus, are awaited with the QTRY macros; the rest is
 * compared at once. init() and cleanup() run around every test and every data row, so a window
 * lives for one row only.
 */
#include "core/Session.h"
#include "serial/RobotController.h"
#include "serial/SimulatedSscLine.h"
#include "support/FakeFrontend.h"
#include "support/ScriptedPort.h"
#include "ui/DragPanelWidget.h"
#include "ui/GridView.h"
#include "ui/MainWindow.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

using namespace kavrel;
using Answer = MessageBoxes::Answer;

// The window driven as a user drives it, with the logic behind it: questions
// and file choices come from a script instead of dialogs.
class tst_WindowWiring : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void startUpWithoutConfigurationStaysOffLine();
    void startUpOnTheSimulatedLineGoesOnLine();
    void typingIntoTheTable();
    void labelBoxWritesTheHeader();
    void saveAndOpenRoundTrip();
    void easyModeQuestion_data();
    void easyModeQuestion();
    void onLineMovesTheSimulatedRobot();
    void refusedOnLineTakesBackTheOption();
    void playAllOnTheSimulatedLine();
    void portMenuNamesTheDevices();
    void closingRunsExit();
    void closeDuringAnOperationWaitsForItsEnd();
    void inputDuringPlaybackIsDropped_data();
    void inputDuringPlaybackIsDropped();

private:
    MainWindow* open(bool simulated);
    QModelIndex cell(int row, int col) const;
    void clickCell(int row, int col);

    // The window keeps working with the address of this object, so it has to outlive w; cleanup()
    // deletes w while the fixture still exists.
    test::FakeFrontend fake;
    test::NoDevicePorts noDevices;
    QTemporaryDir folder;
    // Null whenever no window is open. A test that ends its window itself must set this back to
    // null, or cleanup() would use a deleted object.
    MainWindow* w = nullptr;
};

void tst_WindowWiring::init()
{
    // Assigned in place before a window exists: messages recorded by the previous test and answers
    // it left unused are dropped, so message counts start from zero.
    fake = {};
    QVERIFY(folder.isValid());
    // The folder is shared by all tests of the run. A Default.CFG left in it would change the next
    // start-up, which several tests expect to end with the message about the internal
    // configuration. A missing file is no error here.
    QFile::remove(folder.filePath(QStringLiteral("Default.CFG")));
}

void tst_WindowWiring::cleanup()
{
    if (w) {
        // Leave without the exit questions.
        fake.answerNext(Answer::Ok);
        w->close();
    }
    // close() only hides the window, and it may be refused; the deletion happens either way, so
    // the next open() starts with a new one.
    delete w;
    w = nullptr;
}

// Creates the window and runs its start-up, with the temporary folder as program folder. With
// simulated false the ports are those of noDevices. To be called once per test, since a second
// call would overwrite w and lose the first window.
MainWindow* tst_WindowWiring::open(bool simulated)
{
    MainWindow::Options o;
    o.boxes = &fake;
    o.dialogs = &fake;
    o.programFolder = folder.path();
    o.simulatedLine = simulated;
    o.devicePort = &noDevices;
    w = new MainWindow(o);
    w->startUp();
    // A window that is not exposed in time gives only a warning, and the test goes on.
    if (!QTest::qWaitForWindowExposed(w))
        qWarning("window not exposed");
    return w;
}

// The table counts rows and columns from 1 beside its headings, the model from 0: cell(4, 1) is
// index(3, 0). The headings have no index here; the tests read them with headerData().
QModelIndex tst_WindowWiring::cell(int row, int col) const
{
    return w->gridView()->model()->index(row - 1, col - 1);
}

// Scrolling comes first because visualRect() is relative to the viewport: the centre of a cell
// that is scrolled out of sight lies outside it, and the click would miss.
void tst_WindowWiring::clickCell(int row, int col)
{
    GridView* v = w->gridView();
    v->scrollTo(cell(row, col));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(cell(row, col)).center());
}

void tst_WindowWiring::startUpWithoutConfigurationStaysOffLine()
{
    open(false);
    Session& s = w->session();
    // No device behind port 2: the port does not open and the program stays
    // Off Line; the status line ends with the configuration message.
    QCOMPARE(w->statusText(), u"Error getting Default.CFG. Using internal configuration."_qs);
    QCOMPARE(s.grid.stepCount(), 1);
    QCOMPARE(s.grid.cell(StepTable::FirstServoRow, 1), u"127"_qs);
    QVERIFY(w->action(Control::EasyMode)->isChecked());
    QVERIFY(w->action(Control::Baud9600)->isChecked());
    // Model section 3 is table row 4, the first servo row.
    QCOMPARE(w->gridView()->model()->headerData(3, Qt::Vertical).toString(), u"1"_qs);
    QVERIFY(!s.isOnLine());
    QVERIFY(qobject_cast<QRadioButton*>(w->widget(Control::OffLineOption))->isChecked());
    QVERIFY(!w->action(Control::Port2)->isChecked());
    QVERIFY(!w->widget(Control::PlayAllButton)->isEnabled());
    // The box about the port came up during start-up, so it is read without clearing the messages
    // first.
    QVERIFY(!fake.messages.isEmpty());
    QCOMPARE(fake.messages.first().title, u"Com Port Problem"_qs);
}

// Counterpart of the test above: Default.CFG is missing here too, but port 2 of the internal
// configuration opens on the simulated line, so no box appears.
void tst_WindowWiring::startUpOnTheSimulatedLineGoesOnLine()
{
    open(true);
    Session& s = w->session();
    QVERIFY(s.isOnLine());
    QVERIFY(qobject_cast<QRadioButton*>(w->widget(Control::OnLineOption))->isChecked());
    QVERIFY(w->action(portItem(2))->isChecked());
    QVERIFY(fake.messages.isEmpty());
    QCOMPARE(w->statusText(), u"Error getting Default.CFG. Using internal configuration."_qs);
}

void tst_WindowWiring::refusedOnLineTakesBackTheOption()
{
    // The user selects On Line on a table that fails the check: the mode
    // stays Off Line, and so does the Mode frame.
    open(true);
    auto* onLine = qobject_cast<QRadioButton*>(w->widget(Control::OnLineOption));
    auto* offLine = qobject_cast<QRadioButton*>(w->widget(Control::OffLineOption));
    // Start-up on the simulated line has already gone On Line, so the mode must be left first for
    // the later click to request a change.
    offLine->click();
    QVERIFY(!w->session().isOnLine());
    // Written straight into the table, past the checks that typing goes through, so that the bad
    // entry is still there when On Line is requested.
    w->session().grid.setCell(StepTable::FirstServoRow + 1, 1, u"1x0"_qs);
    fake.messages.clear();
    onLine->click();
    QVERIFY(!w->session().isOnLine());
    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages.first().title, u"Wrong Entry"_qs);
    // The click itself has already checked the On Line button by the time the mode is refused, so
    // the window has to set both buttons back.
    QVERIFY(offLine->isChecked());
    QVERIFY(!onLine->isChecked());
}

void tst_WindowWiring::typingIntoTheTable()
{
    open(true);
    // Typing is for Off Line operation.
    qobject_cast<QRadioButton*>(w->widget(Control::OffLineOption))->click();
    QVERIFY(!w->session().isOnLine());
    GridView* v = w->gridView();
    clickCell(StepTable::FirstServoRow + 1, 1);
    QCOMPARE(w->session().grid.cursorRow(), StepTable::FirstServoRow + 1);
    // Typing appends to the value in the cell. The three presses remove the 127; without them the
    // next keys would give 12790.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(v, Qt::Key_Backspace);
    QTest::keyClicks(v, u"90"_qs);
    QCOMPARE(v->model()->data(cell(StepTable::FirstServoRow + 1, 1)).toString(), u"90"_qs);
    QTest::keyClick(v, Qt::Key_Down);
    QCOMPARE(w->session().grid.cursorRow(), StepTable::FirstServoRow + 2);

    // Above the limit: the box, then the bound.
    QTest::keyClicks(v, u"00"_qs);
    // 127 followed by 00. The limit is not applied while typing, only when Return ends the entry.
    QCOMPARE(w->session().grid.cell(StepTable::FirstServoRow + 2, 1), u"12700"_qs);
    QTest::keyClick(v, Qt::Key_Return);
    QCOMPARE(w->session().grid.cell(StepTable::FirstServoRow + 2, 1), u"255"_qs);
    QCOMPARE(fake.messages.last().text, u"The maximum value is 255"_qs);
    QCOMPARE(v->model()->data(cell(StepTable::FirstServoRow + 2, 1)).toString(), u"255"_qs);

    // Right on the last step appends one on release.
    QTest::keyClick(v, Qt::Key_Right);
    QCOMPARE(w->session().grid.stepCount(), 2);
    // The model shows one column more than there are steps, the blank trailing one: 2 steps make 3
    // columns.
    QCOMPARE(v->model()->columnCount(), 3);
    QCOMPARE(w->statusText(), u"New col inserted at the end of data grid."_qs);
    QCOMPARE(v->model()->headerData(1, Qt::Horizontal).toString(), u"2"_qs);
}

void tst_WindowWiring::labelBoxWritesTheHeader()
{
    open(false);
    auto* label = qobject_cast<QLineEdit*>(w->widget(Control::LabelBox));
    w->activateWindow();
    // The Edit menu follows the focus, so the focus must really have arrived before the menu texts
    // are compared.
    label->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(label->hasFocus());
    // Label mode of the Edit menu.
    QCOMPARE(w->action(Control::CopyCells)->text(), u"Copy Label Text"_qs);
    QVERIFY(!w->action(Control::DeleteColumns)->isVisible());
    label->clear();
    QTest::keyClicks(label, u"wave"_qs);
    // The header cell holds the step number, a carriage return and the label; the model hands the
    // view a line feed in its place.
    QCOMPARE(w->session().grid.cell(StepTable::HeaderRow, 1), u"1\rwave"_qs);
    QCOMPARE(w->gridView()->model()->headerData(0, Qt::Horizontal).toString(), u"1\nwave"_qs);
    // Enter returns to the table on the In row.
    QTest::keyClick(label, Qt::Key_Return);
    QTRY_VERIFY(w->gridView()->hasFocus());
    QCOMPARE(w->session().grid.cursorRow(), StepTable::InRow);
    QCOMPARE(w->action(Control::CopyCells)->text(), u"Copy Cells"_qs);
    QVERIFY(w->action(Control::DeleteColumns)->isVisible());
}

void tst_WindowWiring::saveAndOpenRoundTrip()
{
    open(false);
    Session& s = w->session();
    GridView* v = w->gridView();
    clickCell(StepTable::FirstServoRow, 1);
    // Backspace turns 127 into 12, a value that differs from the initial one and so shows later
    // that the file was really read.
    QTest::keyClick(v, Qt::Key_Backspace);
    QTest::keyClick(v, Qt::Key_Return);
    QCOMPARE(s.grid.cell(StepTable::FirstServoRow, 1), u"12"_qs);
    clickCell(StepTable::FirstServoRow, 2); // the trailing column: a new step
    QCOMPARE(s.grid.stepCount(), 2);
    // The text has a CR LF inside, to show that line ends survive the file unchanged.
    s.ui.texts.setInfoText(u"two steps\r\nof a walk"_qs);

    const QString path = folder.filePath(u"walk.KVR"_qs);
    fake.chooseFile(path);
    w->action(Control::SaveDataAs)->trigger();
    QVERIFY(QFile::exists(path));
    QCOMPARE(fake.saveRequests.last().title, u"Save Data As..."_qs);
    QVERIFY(w->windowTitle().endsWith(path));
    QVERIFY(w->action(Control::SaveData)->isEnabled());

    // New Sequence asks first (two steps): No drops them.
    fake.answerNext(Answer::No);
    w->action(Control::NewSequence)->trigger();
    QCOMPARE(s.grid.stepCount(), 1);
    QCOMPARE(v->model()->columnCount(), 2);
    QCOMPARE(w->session().ui.texts.infoText(), QString());

    fake.chooseFile(path);
    w->action(Control::OpenData)->trigger();
    QCOMPARE(fake.openRequests.last().title, u"Open data ..."_qs);
    // New Sequence had cut the table to one step and emptied the information text, so both can
    // only have come back from the file. Step 2 shows 12 as well, since the new step took over the
    // values of step 1.
    QCOMPARE(s.grid.stepCount(), 2);
    QCOMPARE(v->model()->data(cell(StepTable::FirstServoRow, 1)).toString(), u"12"_qs);
    QCOMPARE(v->model()->data(cell(StepTable::FirstServoRow, 2)).toString(), u"12"_qs);
    QCOMPARE(w->session().ui.texts.infoText(), u"two steps\r\nof a walk"_qs);
}

// The answer travels as an int and is cast back in the test. The column inCode is what the In cell
// must show afterwards: Ok turns the 3 back into 2, Cancel leaves it.
void tst_WindowWiring::easyModeQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("easy");
    QTest::addColumn<QString>("inCode");
    QTest::newRow("ok discards the codes") << int(Answer::Ok) << true << u"2"_qs;
    QTest::newRow("cancel stays advanced") << int(Answer::Cancel) << false << u"3"_qs;
}

void tst_WindowWiring::easyModeQuestion()
{
    QFETCH(int, answer);
    open(false);
    Session& s = w->session();
    // Every In code is 2: no question.
    fake.messages.clear();
    w->action(Control::AdvancedMode)->trigger();
    QVERIFY(w->action(Control::AdvancedMode)->isChecked());
    QVERIFY(w->action(Control::InterpolationMenu)->isEnabled());
    QVERIFY(w->widget(Control::DtBox)->isEnabled());
    w->action(Control::EasyMode)->trigger();
    QVERIFY(fake.messages.isEmpty());
    QVERIFY(w->action(Control::EasyMode)->isChecked());
    QVERIFY(!w->widget(Control::DtBox)->isEnabled());

    // One In code other than 2 is enough to make the change to Easy mode ask. The messages are
    // still empty here, so the count of 1 below belongs to this question alone.
    w->action(Control::AdvancedMode)->trigger();
    s.grid.setCell(StepTable::InRow, 1, u"3"_qs);
    fake.answerNext(static_cast<Answer>(answer));
    w->action(Control::EasyMode)->trigger();
    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages.first().title, u"Changing to Easy Operation Mode"_qs);
    QCOMPARE(fake.messages.first().text, u"Int and dT data will be discharted. Proceed it?"_qs);
    QTEST(w->action(Control::EasyMode)->isChecked(), "easy");
    QCOMPARE(w->action(Control::AdvancedMode)->isChecked(),
             !w->action(Control::EasyMode)->isChecked());
    QTEST(w->gridView()->model()->data(cell(StepTable::InRow, 1)).toString(), "inCode");
}

void tst_WindowWiring::onLineMovesTheSimulatedRobot()
{
    open(true);
    Session& s = w->session();
    QVERIFY(s.isOnLine());
    SimulatedSscLine& line = w->simulatedLine();
    // The simulated servo gets there only as the event loop runs, hence the waiting comparison.
    QTRY_COMPARE(line.position(0), 127);

    // A keyboard step on the first bar: the table and the robot follow.
    DragBar* bar = w->dragPanel()->bar(0);
    w->activateWindow();
    bar->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(bar->hasFocus());
    // Focus on a bar moves the table cursor to the row of its servo.
    QCOMPARE(s.grid.cursorRow(), StepTable::FirstServoRow);
    QCOMPARE(bar->colour(), 0xC0FFC0u);
    // With Shift and Ctrl the key moves the bar by 10, from 127 to 137; the plain key further down
    // moves it by 1, from 127 to 128.
    QTest::keyClick(bar, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(s.grid.cell(StepTable::FirstServoRow, 1), u"137"_qs);
    QCOMPARE(w->gridView()->model()->data(cell(StepTable::FirstServoRow, 1)).toString(), u"137"_qs);
    QTRY_COMPARE(line.position(0), 137);

    // Typing is blocked On Line.
    GridView* v = w->gridView();
    v->setFocus(Qt::TabFocusReason);
    QTest::keyClick(v, Qt::Key_5);
    QCOMPARE(s.grid.cell(StepTable::FirstServoRow, 1), u"137"_qs);

    // Refresh Robot sends the pose again; Home Servos takes the robot and the
    // current step to the final homes, and gives the table the focus.
    qobject_cast<QAbstractButton*>(w->widget(Control::RefreshRobot))->click();
    QCOMPARE(w->statusText(), u"Servos positions were refreshed."_qs);
    qobject_cast<QAbstractButton*>(w->widget(Control::HomeServos))->click();
    QTRY_COMPARE(line.position(0), 127);
    QCOMPARE(s.grid.cell(StepTable::FirstServoRow, 1), u"127"_qs);
    QTRY_VERIFY(w->gridView()->hasFocus());

    // Off Line keeps the table as it is and homes the robot.
    bar->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bar, Qt::Key_Right);
    QTRY_COMPARE(line.position(0), 128);
    qobject_cast<QRadioButton*>(w->widget(Control::OffLineOption))->click();
    QVERIFY(!s.isOnLine());
    QTRY_COMPARE(line.position(0), 127);
    QCOMPARE(s.grid.cell(StepTable::FirstServoRow, 1), u"128"_qs);
}

void tst_WindowWiring::playAllOnTheSimulatedLine()
{
    open(true);
    Session& s = w->session();
    SimulatedSscLine& line = w->simulatedLine();
    GridView* v = w->gridView();
    // Two more steps through the table: Right on the last step appends.
    v->setFocus(Qt::TabFocusReason);
    clickCell(StepTable::FirstServoRow, 1);
    // Each Right on the last step appends one, so two presses take the table from 1 step to 3 and
    // leave the cursor on step 3.
    QTest::keyClick(v, Qt::Key_Right);
    QTest::keyClick(v, Qt::Key_Right);
    QCOMPARE(s.grid.stepCount(), 3);
    // Step 3 holds a different pose for servo 0, set through the drag panel.
    DragBar* bar = w->dragPanel()->bar(0);
    bar->setFocus(Qt::TabFocusReason);
    // Four moves of 10 each: 127 + 40 = 167.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(bar, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(s.grid.cell(StepTable::FirstServoRow, 3), u"167"_qs);
    QTRY_COMPARE(line.position(0), 167);

    // click() returns only when the playing has ended, so the status, the current step and the
    // servo position can be compared straight after it without waiting.
    qobject_cast<QAbstractButton*>(w->widget(Control::PlayAllButton))->click();
    QVERIFY(w->statusText().contains(u"Sequence time:"_qs));
    QCOMPARE(s.currentColumn, 3);
    QCOMPARE(line.position(0), 167);
    // Easy operation timed the steps first.
    QVERIFY(s.grid.cell(StepTable::DtRow, 3).toInt() > 0);

    // Go to First Col: the robot walks back to step 1.
    qobject_cast<QAbstractButton*>(w->widget(Control::GoToFirstStep))->click();
    QCOMPARE(s.grid.cursorCol(), 1);
    QTRY_COMPARE(line.position(0), 127);
}

void tst_WindowWiring::portMenuNamesTheDevices()
{
    open(true);
    QAction* comm1 = w->action(portItem(1));
    // Qt menus show the text after a tab in a column of its own; here that part describes the
    // device.
    QVERIFY(comm1->text().startsWith(u"Comm1\t"_qs));
    QVERIFY(comm1->text().contains(u"simulated"_qs));
    QVERIFY(!comm1->statusTip().isEmpty());
    QVERIFY(w->action(Control::PortSimulated)->text().startsWith(u"Simulated line"_qs));

    // Choosing the simulated line item.
    w->action(Control::PortSimulated)->trigger();
    QVERIFY(w->action(Control::PortSimulated)->isChecked());
    QVERIFY(!w->action(portItem(2))->isChecked());
    // The simulated line is opened as port number 0.
    QCOMPARE(w->statusText(), u"Com Port 0 successfully opened."_qs);
    w->action(Control::Baud2400)->trigger();
    QVERIFY(w->action(Control::Baud2400)->isChecked());
    QVERIFY(!w->action(Control::Baud9600)->isChecked());
    QCOMPARE(w->session().config.baudRate, 2400);
}

void tst_WindowWiring::closingRunsExit()
{
    open(false);
    fake.answerNext(Answer::Cancel);
    // Cancel makes the window ignore the close event, so close() returns false and the window
    // stays visible for the second attempt.
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QCOMPARE(fake.messages.last().text, u"Do you want to Quit?"_qs);
    QCOMPARE(fake.messages.last().defaultButton, Answer::Cancel);
    fake.answerNext(Answer::Ok);
    w->action(Control::Exit)->trigger();
    QVERIFY(!w->isVisible());
    // Deleted here and set to null, so cleanup() does not close it a second time.
    delete w;
    w = nullptr;
}

// Checks that a close request made inside a running operation is refused without a question and
// carried out later. It builds its own window because open() sets no runDialog; w stays null, so
// cleanup() has nothing to do.
void tst_WindowWiring::closeDuringAnOperationWaitsForItsEnd()
{
    test::FakeFrontend local;
    MainWindow::Options o;
    o.boxes = &local;
    o.dialogs = &local;
    o.programFolder = folder.path();
    o.devicePort = &noDevices;
    bool refusedInside = false;
    // Declared ahead of the window because runDialog captures it by reference: the lambda is
    // stored in the options before the window exists and first uses the pointer when About runs.
    MainWindow* win = nullptr;
    // The About box stands for any operation that keeps the program busy.
    o.runDialog = [&](QDialog&) {
        // Runs inside trigger(), in place of showing the dialog. Both parts matter: the close is
        // refused and the window has not been hidden.
        refusedInside = !win->close() && win->isVisible();
        return 0;
    };
    win = new MainWindow(o);
    win->startUp();
    local.messages.clear();
    // Queued for the delayed close; the question must not use it up before trigger() has returned.
    local.answerNext(Answer::Ok);
    win->action(Control::About)->trigger();
    QVERIFY(refusedInside);
    QVERIFY(local.messages.isEmpty());
    // Once the operation has ended, the close goes through Exit.
    QTRY_VERIFY(!win->isVisible());
    QCOMPARE(local.messages.size(), 1);
    QCOMPARE(local.messages.first().text, u"Do you want to Quit?"_qs);
    delete win;
}

void tst_WindowWiring::inputDuringPlaybackIsDropped_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("Esc") << 0;
    QTest::newRow("the Stop button") << 1;
    QTest::newRow("closing the window") << 2;
}

// Keys, clicks and wheel turns that arrive while a sequence plays are thrown
// away, not carried out afterwards; Esc, the Stop button and a close request
// stop the playing at once, and a close then asks the exit question.
void tst_WindowWiring::inputDuringPlaybackIsDropped()
{
    QFETCH(int, how);
    open(true);
    Session& s = w->session();
    SimulatedSscLine& line = w->simulatedLine();
    GridView* v = w->gridView();
    v->setFocus(Qt::TabFocusReason);
    clickCell(StepTable::FirstServoRow, 1);
    // Seven presses append steps 2 to 8 to the one at the start.
    for (int i = 0; i < 7; ++i)
        QTest::keyClick(v, Qt::Key_Right);
    QCOMPARE(s.grid.stepCount(), 8);
    // Servo 0 now swings between 127 on odd steps and 250 on even ones, which keeps the playing
    // going long enough for both timers below to fire during it.
    for (int c = 2; c <= 8; c += 2)
        s.grid.setCell(StepTable::FirstServoRow, c, QStringLiteral("250"));
    qobject_cast<QAbstractButton*>(w->widget(Control::GoToFirstStep))->click();
    QCOMPARE(s.currentColumn, 1);
    // The walk back to step 1 must have left the line completely, or its bytes would mix with
    // those of the playing.
    QTRY_COMPARE(line.pendingOutput(), 0);
    auto* offLine = qobject_cast<QRadioButton*>(w->widget(Control::OffLineOption));
    auto* stop = w->findChild<QPushButton*>(QStringLiteral("cmdStop"));
    QVERIFY(stop);
    QVERIFY(!stop->isVisible());
    QVERIFY(stop->toolTip().contains(u"Esc"_qs));

    bool stopShown = false;
    bool playHidden = false;
    // Stays -1 if the playing ends before the second timer fires; the check for a value above 0
    // then fails.
    qsizetype writtenAtStop = -1;
    // Posted events wait in the queue like real input and are owned by it, so they are created
    // with new. QTest's own key and mouse calls deliver at once instead.
    auto post = [](QObject* to, QEvent* e) { QCoreApplication::postEvent(to, e); };
    QTimer::singleShot(300, w, [&] {
        stopShown = stop->isVisible() && stop->isEnabled();
        playHidden = !w->widget(Control::PlayAllButton)->isVisible();
        // Carried out late, these keys would walk the robot on from the stopped step and write to
        // the line, which the byte counts after the stop would show.
        for (int i = 0; i < 3; ++i) {
            post(v, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
            post(v, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier));
        }
        // Press and release on the button's centre form a click that would switch to Off Line;
        // isOnLine() is checked for this at the end.
        const QPointF at = QRectF(offLine->rect()).center();
        post(offLine, new QMouseEvent(QEvent::MouseButtonPress, at, offLine->mapToGlobal(at),
                                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        post(offLine, new QMouseEvent(QEvent::MouseButtonRelease, at, offLine->mapToGlobal(at),
                                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        post(v->viewport(), new QWheelEvent(QPointF(5, 5), v->viewport()->mapToGlobal(QPointF(5, 5)),
                                            QPoint(), QPoint(0, -120), Qt::NoButton,
                                            Qt::NoModifier, Qt::NoScrollPhase, false));
        QTest::keyClick(v, Qt::Key_5);
    });
    QTimer::singleShot(600, w, [&] {
        // Counted before the stop request goes out, so that even a single byte sent after it makes
        // a difference.
        writtenAtStop = line.writtenBytes().size();
        switch (how) {
        case 0:
            post(v, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            break;
        case 1:
            QTest::mouseClick(stop, Qt::LeftButton);
            break;
        default:
            // Queued before close(), for the save question that comes only after the playing has
            // stopped.
            fake.answerNext(Answer::No);
            w->close();
            break;
        }
    });
    // Play all in Easy operation times the steps first: the rest stays.
    auto cellsBut = [&] {
        // Joins the rows up to the In row with those from the first servo row down, leaving out
        // the rows between them, where the timing of the steps is written.
        return s.grid.rangeText(StepTable::HeaderRow, 0, StepTable::InRow,
                                s.grid.columnCount() - 1) +
               s.grid.rangeText(StepTable::FirstServoRow, 0, s.grid.rowCount() - 1,
                                s.grid.columnCount() - 1);
    };
    const QString cells = cellsBut();
    // Both timers must be running by now: they fire inside this call, which returns only once the
    // playing has stopped.
    qobject_cast<QAbstractButton*>(w->widget(Control::PlayAllButton))->click();
    QVERIFY(stopShown);
    QVERIFY(playHidden);
    QVERIFY(writtenAtStop > 0);
    QCOMPARE(line.writtenBytes().size(), writtenAtStop);
    if (how == 2) {
        // The exit question comes once the playing has stopped.
        QTRY_VERIFY(!w->isVisible());
        // Start-up on the simulated line shows no box, so this counts the exit question alone.
        QCOMPARE(fake.messages.size(), 1);
        QCOMPARE(fake.messages.last().text, u"Save data before exit? "_qs);
        delete w;
        w = nullptr;
        return;
    }
    // Gives any input that survived the playing time to be delivered, so the checks below would
    // see its effect.
    QTest::qWait(100);
    // Which step the stop hits depends on timing, so only the fixed parts of the text are
    // compared.
    QVERIFY2(w->statusText().startsWith(u"Stopped at step "_qs), qPrintable(w->statusText()));
    QVERIFY(w->statusText().contains(u" of 8 ("_qs));
    QCOMPARE(cellsBut(), cells);
    QCOMPARE(s.grid.stepCount(), 8);
    QVERIFY(s.isOnLine());
    QVERIFY(!stop->isVisible());
    QVERIFY(w->widget(Control::PlayAllButton)->isVisible());
    QCOMPARE(line.writtenBytes().size(), writtenAtStop);
    QCOMPARE(s.grid.cursorCol(), s.currentColumn);

    // Input reaches the window again once nothing moves.
    const int at = s.currentColumn;
    QTest::keyClick(v, Qt::Key_Right);
    QTRY_COMPARE(s.currentColumn, at + 1);
}

QTEST_MAIN(tst_WindowWiring)
#include "tst_windowwiring.moc"
