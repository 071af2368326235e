#include "core/Session.h"
#include "core/UnitRows.h"
#include "program/Program.h"
#include "serial/Playback.h"
#include "serial/RobotController.h"
#include "serial/SimulatedSscLine.h"
#include "support/FakeFrontend.h"
#include "support/ScriptedPort.h"
#include "ui/DragPanelWidget.h"
#include "ui/MainWindow.h"
#include "ui/MotionViews.h"
#include "ui/ServoGauges.h"
#include "ui/ServoMonitorView.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <set>

using namespace kavrel;
using namespace Qt::StringLiterals;

// The servo monitor in the main window: the View item shows and remembers its
// dock; its gauges and the drag panel's bars follow what the units hold, on
// the simulated line and on a real port.
class tst_ServoMonitorWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void viewMenuShowsAndRemembersTheDock();
    void gaugesFollowAWalkOnTheSimulatedLine();
    void dragBarsMarkTheirServosPositions();
    void aRealPortShowsWhatWasSent();
    void thirtyTwoUnitsScroll();
    void gaugesDrawScaleLimitsHomeAndPosition();
    void screenshots();

private:
    void open(bool simulated);
    // Closes the window as the user does (Exit's questions answered).
    void closeWindow();
    void showMonitor() { w->motionViews()->show(Control::ServoMonitorView, true); }
    Session& s() { return w->session(); }
    ServoMonitorView& monitor() { return w->motionViews()->servoMonitor(); }
    ServoGauges& gauges() { return monitor().gauges(); }
    // A 16-servo sequence of 12 steps, In codes of every kind.
    void fillSixteenServos();

    QTemporaryDir folder;
    test::FakeFrontend fake;
    test::ScriptedPort device;
    MainWindow* w = nullptr;
};

void tst_ServoMonitorWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
}

void tst_ServoMonitorWindow::open(bool simulated)
{
    fake = {};
    device.failingPorts = {1, 3, 4, 5};
    MainWindow::Options o;
    o.boxes = &fake;
    o.dialogs = &fake;
    o.clipboard = &fake.clipboard;
    o.programFolder = folder.path();
    o.simulatedLine = simulated;
    o.devicePort = &device;
    w = new MainWindow(o);
    w->startUp();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

void tst_ServoMonitorWindow::cleanup()
{
    closeWindow();
    QSettings().clear();
}

void tst_ServoMonitorWindow::closeWindow()
{
    if (w) {
        fake.answerNext(MessageBoxes::Answer::Ok);
        fake.answerNext(MessageBoxes::Answer::No);
        w->close();
    }
    delete w;
    w = nullptr;
}

void tst_ServoMonitorWindow::fillSixteenServos()
{
    s().config.sscCount = 2;
    units::applyUnitCount(s());
    StepTable& g = s().grid;
    const int steps = 12;
    g.setColumnCount(steps + 2);
    const char* codes[] = {"2", "2", "1", "3", "0", "2", "2", "1", "2", "3", "0", "2"};
    for (int c = 1; c <= steps; ++c) {
        g.setCell(StepTable::HeaderRow, c, StepTable::headerText(c, QString()));
        g.setCell(StepTable::InRow, c, QString::fromLatin1(codes[c - 1]));
        g.setCell(StepTable::DtRow, c, QStringLiteral("40"));
        for (int r = StepTable::FirstServoRow; r < StepTable::FirstServoRow + 16; ++r) {
            const int servo = r - StepTable::FirstServoRow;
            const double phase = servo * 0.45 + c * 0.7;
            g.setCell(r, c, QString::number(int(127 + (50 + 4 * servo) * std::sin(phase))));
        }
    }
    g.recomputeTotalTimes();
    s().config.operationMode = OperationMode::Advanced;
}

void tst_ServoMonitorWindow::viewMenuShowsAndRemembersTheDock()
{
    open(true);
    QAction* item = w->action(Control::ServoMonitorView);
    QVERIFY(item->isEnabled());
    QVERIFY(monitor().dock().isHidden());
    QVERIFY(!item->isChecked());
    item->trigger();
    QVERIFY(item->isChecked());
    QVERIFY(monitor().dock().isVisible());
    QCOMPARE(QSettings().value(u"view/servoMonitor"_qs).toBool(), true);
    // Closing the dock by its own button clears the item.
    monitor().dock().close();
    QVERIFY(!item->isChecked());
    QCOMPARE(QSettings().value(u"view/servoMonitor"_qs).toBool(), false);
    item->trigger();
    closeWindow();

    // The next window opens with the monitor, the plot stays closed.
    open(true);
    QVERIFY(monitor().dock().isVisible());
    QVERIFY(w->action(Control::ServoMonitorView)->isChecked());
    QVERIFY(w->motionViews()->plotDock().isHidden());
    w->action(Control::ServoMonitorView)->trigger();
    QVERIFY(monitor().dock().isHidden());
    QCOMPARE(QSettings().value(u"view/servoMonitor"_qs).toBool(), false);
}

// Clicking a step On Line walks the robot there: the gauges show the simulated
// unit's positions as they change, and end on the step's pose.
void tst_ServoMonitorWindow::gaugesFollowAWalkOnTheSimulatedLine()
{
    open(true);
    showMonitor();
    QVERIFY(s().isOnLine());
    SimulatedSscLine& line = w->simulatedLine();
    QTRY_COMPARE(gauges().positions()[0], 127);
    QCOMPARE(gauges().units(), 1);
    QVERIFY(monitor().sourceLabel().text().contains(u"Simulated unit"_qs));

    StepTable& g = s().grid;
    g.setColumnCount(4);
    for (int c = 1; c <= 2; ++c) {
        g.setCell(StepTable::InRow, c, u"2"_qs);
        g.setCell(StepTable::DtRow, c, u"100"_qs);
        for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
            g.setCell(r, c, QString::number(c == 1 ? 127 : 30 + r));
    }
    g.recomputeTotalTimes();
    std::set<int> seen;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] { seen.insert(gauges().positions()[0]); });
    look.start(10);
    s().grid.setCursor(StepTable::FirstServoRow, 2);
    w->program().run([&] { w->link().walkTo(2); });
    look.stop();
    // Positions between the two poses were shown on the way.
    QVERIFY2(std::count_if(seen.begin(), seen.end(), [](int p) { return p > 34 && p < 127; }) > 3,
             QByteArray::number(qsizetype(seen.size())));
    // The last commands of the move arrive one after another.
    QTRY_COMPARE(gauges().positions()[0], 34);
    QTRY_COMPARE(gauges().positions()[7], 41);
    QTRY_VERIFY(gauges().positions() == line.pose());
    // The line is still: the monitor looks only a few times a second.
    QTRY_COMPARE(monitor().interval(), ServoMonitorView::IdleMs);
    // Closed, it stops looking while the drag panel's bars need nothing.
    w->motionViews()->show(Control::ServoMonitorView, false);
    w->dragPanel()->hide();
    QTRY_VERIFY(!monitor().sampling());
}

void tst_ServoMonitorWindow::dragBarsMarkTheirServosPositions()
{
    open(true);
    QVERIFY(s().isOnLine());
    s().config.sscCount = 2;
    units::applyUnitCount(s());
    DragPanelWidget* panel = w->dragPanel();
    DragBar* bar = panel->bar(2);
    QTRY_COMPARE(bar->position(), 127);
    w->activateWindow();
    bar->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(bar->hasFocus());
    QTest::keyClick(bar, Qt::Key_Right, Qt::ControlModifier);
    QTRY_COMPARE(bar->position(), 132);
    QTRY_COMPARE(w->simulatedLine().position(2), 132);
    QCOMPARE(panel->bar(1)->position(), 127);
    QVERIFY(bar->markX(132) > bar->markX(127));

    // The second unit's bars show its servos once the slider moves there:
    // servo 10 got a command, servo 11 none.
    w->program().run([&] { w->link().sendServo(10, 77); });
    panel->unitSlider()->setValue(2);
    QTRY_COMPARE(s().state.dragUnit(), 2);
    QTRY_COMPARE(panel->bar(2)->position(), 77);
    QCOMPARE(panel->bar(3)->position(), -1);
    panel->unitSlider()->setValue(1);
    QTRY_COMPARE(panel->bar(2)->position(), 132);
}

// On a real port the monitor shows what was written less what the port still
// holds, and says so.
void tst_ServoMonitorWindow::aRealPortShowsWhatWasSent()
{
    open(false);
    showMonitor();
    QCOMPARE(device.openPort, 2);
    QVERIFY(s().isOnLine());
    QTRY_VERIFY(monitor().sourceLabel().text().contains(u"Sent to the port"_qs));
    QTRY_COMPARE(gauges().positions()[0], 127);
    // The port stands still: a command written now is not received yet.
    device.stalled = true;
    w->program().run([&] { w->link().sendServo(0, 90); });
    QTest::qWait(3 * ServoMonitorView::FrameMs);
    QCOMPARE(gauges().positions()[0], 127);
    QCOMPARE(monitor().interval(), ServoMonitorView::FrameMs);
    device.stalled = false;
    QTRY_COMPARE(gauges().positions()[0], 90);
    QCOMPARE(w->dragPanel()->bar(0)->position(), 90);
}

void tst_ServoMonitorWindow::thirtyTwoUnitsScroll()
{
    open(true);
    showMonitor();
    s().config.sscCount = 32;
    units::applyUnitCount(s());
    s().config.captions[RobotConfig::LastRow] =
        u"The last servo of the last unit, named at length"_qs;
    monitor().refresh();
    QCOMPARE(gauges().units(), 32);
    QScrollArea& scroll = monitor().scrollArea();
    QTRY_VERIFY2(gauges().height() > 4 * scroll.viewport()->height(),
                 QByteArray::number(gauges().height()) + " in " +
                     QByteArray::number(scroll.viewport()->height()));
    QTRY_VERIFY(scroll.verticalScrollBar()->maximum() > 0);
    const QRect last = gauges().gaugeRect(255);
    QVERIFY(last.bottom() < gauges().height());
    QVERIFY(gauges().headingRect(32).isValid());
    QVERIFY(!gauges().gaugeRect(256).isValid());
    // The long caption wraps: its gauge is taller than a one-line one.
    QVERIFY(last.height() > gauges().gaugeRect(254).height());
    scroll.ensureVisible(last.center().x(), last.center().y());
    QVERIFY(scroll.verticalScrollBar()->value() > 0);
    // Gauges do not overlap.
    for (int servo = 1; servo < 256; ++servo)
        QVERIFY(!gauges().gaugeRect(servo).intersects(gauges().gaugeRect(servo - 1)));
}

// Without looking at pixels one by one: the needle of a position stands
// further right for a higher position, inside the gauge, and the hatched
// parts outside the limits differ from the track inside them.
void tst_ServoMonitorWindow::gaugesDrawScaleLimitsHomeAndPosition()
{
    open(true);
    showMonitor();
    const std::size_t row = RobotConfig::FirstRow + 3;
    s().config.lowerLimit[row] = 60;
    s().config.upperLimit[row] = 200;
    monitor().refresh();
    QTRY_COMPARE(gauges().positions()[3], 127);
    const QRect r = gauges().gaugeRect(3);
    QVERIFY(gauges().needleX(3, 0) < gauges().needleX(3, 127));
    QVERIFY(gauges().needleX(3, 127) < gauges().needleX(3, 254));
    QCOMPARE(gauges().needleX(3, 255), gauges().needleX(3, 254));
    QVERIFY(r.contains(gauges().needleX(3, 0), r.center().y()));
    QVERIFY(r.contains(gauges().needleX(3, 254), r.center().y()));

    const QImage image = gauges().grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    auto column = [&](int position) {
        // The track's pixels at a position, top to bottom through the gauge.
        QList<QRgb> out;
        const int x = int(gauges().needleX(3, position) * dpr);
        for (int y = int(r.top() * dpr); y < int(r.bottom() * dpr); ++y)
            out << image.pixel(x, y);
        return out;
    };
    // Outside the limits (below 60, above 200) looks unlike inside them
    // (90, 170), and the needle at 127 unlike both. The hatching is sparse:
    // at some widths one or two pixel columns fall between its strokes, so
    // the whole stretch outside is looked at.
    auto stretchDiffers = [&](int from, int to, int inside) {
        const QList<QRgb> reference = column(inside);
        for (int position = from; position <= to; ++position)
            if (column(position) != reference)
                return true;
        return false;
    };
    QVERIFY(stretchDiffers(0, 59, 90));
    QVERIFY(stretchDiffers(201, 254, 170));
    QVERIFY(column(127) != column(90));

    // A dark palette: the gauges draw from it, light on dark.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(32, 32, 32));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(48, 48, 48));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Mid, QColor(96, 96, 96));
    dark.setColor(QPalette::Highlight, QColor(61, 142, 224));
    gauges().setPalette(dark);
    const QImage night = gauges().grab().toImage();
    auto lightness = [&](QPoint p) { return QColor(night.pixel(p * dpr)).lightness(); };
    QVERIFY(lightness(r.topLeft() + QPoint(1, 1)) < 64);
    QVERIFY(lightness(QPoint(gauges().needleX(3, 200), r.center().y() - 2)) < 100);
    // Somewhere in the number's place the figures are light.
    int brightest = 0;
    for (int x = r.right() - 30; x < r.right(); ++x)
        for (int y = r.top(); y < r.bottom(); ++y)
            brightest = std::max(brightest, lightness(QPoint(x, y)));
    QVERIFY(brightest > 180);
}

// Pictures for the documentation, when KAVREL_SCREENSHOTS names a folder: the
// monitor and the main window while a 16-servo sequence plays on the
// simulated line.
void tst_ServoMonitorWindow::screenshots()
{
    const QString shots = qEnvironmentVariable("KAVREL_SCREENSHOTS");
    if (shots.isEmpty())
        QSKIP("KAVREL_SCREENSHOTS not set");
    open(true);
    fillSixteenServos();
    const char* names[] = {"Hip L",           "Knee L",  "Ankle L",
                           "Hip R",           "Knee R",  "Ankle R",
                           "Wrist",           "Gripper", "Shoulder L pitch",
                           "Shoulder L roll", "Elbow L", "Shoulder R pitch",
                           "Shoulder R roll", "Elbow R", "Neck pan",
                           "Neck tilt"};
    // Limits a little beyond each servo's travel in the sequence.
    for (int i = 0; i < 16; ++i) {
        const auto row = std::size_t(RobotConfig::FirstRow + i);
        int low = 255, high = 0;
        for (int c = 1; c <= s().grid.stepCount(); ++c) {
            low = std::min(low, s().grid.cell(int(row), c).toInt());
            high = std::max(high, s().grid.cell(int(row), c).toInt());
        }
        s().config.captions[row] = QString::fromLatin1(names[i]);
        s().config.lowerLimit[row] = std::int16_t(std::max(0, low - 8));
        s().config.upperLimit[row] = std::int16_t(std::min(255, high + 8));
    }
    w->resize(1280, 800);
    showMonitor();
    QVERIFY(s().isOnLine());
    const QString suffix = qEnvironmentVariable("QT_SCALE_FACTOR") == u"2" ? u"@2x"_qs : QString();
    bool taken = false;
    QTimer::singleShot(1200, this, [&] {
        // The dock down to its last gauge.
        QDockWidget& dock = monitor().dock();
        const int bottom = gauges().mapTo(&dock, gauges().gaugeRect(15).bottomLeft()).y() + 8;
        QVERIFY(dock.grab(QRect(0, 0, dock.width(), std::min(bottom, dock.height())))
                    .save(shots + u"/servo-monitor"_qs + suffix + u".png"_qs));
        QVERIFY(w->grab().save(shots + u"/main-window-monitor"_qs + suffix + u".png"_qs));
        taken = true;
    });
    w->program().run([&] { w->program().playback().playAll(); });
    QVERIFY(taken);
}

QTEST_MAIN(tst_ServoMonitorWindow)
#include "tst_servomonitor_window.moc"
