#include "core/Autotime.h"
#include "core/MotionPlotModel.h"
#include "core/Session.h"
#include "serial/MotionTracker.h"
#include "serial/RobotController.h"
#include "support/FakeFrontend.h"
#include "support/ScriptedPort.h"
#include "support/StepFixtures.h"
#include "ui/GridModel.h"
#include "ui/MainWindow.h"
#include "ui/MotionPlotWidget.h"
#include "ui/MotionViews.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace kavrel;
using namespace Qt::StringLiterals;

// The motion plot in the main window: it follows the table, tells what lies
// under the pointer, zooms, pans, picks steps, marks the steps the line cannot
// carry and exports its picture.
class tst_MotionPlot : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void followsTheTable();
    void hoverTellsServoTimePositionAndStep();
    void wheelZoomsAndDragPans();
    void clickMovesTheCursorToTheStep();
    void flaggedStepsOnTheDtTooltip();
    void selectionRange();
    void easyOperationPlotsTheAutotimedTable();
    void laterServosDrawOverEarlierOnes();
    void playheadFollowsPlayback();
    void movingPlayheadPaintsAsTheWholePlot();
    void exportsPngAndSvg();
    void viewMenuShowsAndRemembersTheDock();
    void screenshots();

private:
    Session& s() { return w->session(); }
    MotionViews& views() { return *w->motionViews(); }
    MotionPlotWidget& plot() { return views().plot(); }
    // Waits until the plot has been rebuilt after the last change.
    bool settled()
    {
        QDeadlineTimer deadline(5000);
        while (views().plotModel().pending() && !deadline.hasExpired())
            QTest::qWait(5);
        return !views().plotModel().pending() && views().plotModel().data()->timeline.has_value();
    }
    void showPlot()
    {
        views().show(Control::MotionPlotView, true);
        plot().resize(800, 300);
        QVERIFY(settled());
        plot().fitAll();
    }

    test::FakeFrontend fake;
    test::NoDevicePorts noDevices;
    MainWindow* w = nullptr;
};

void tst_MotionPlot::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
}

void tst_MotionPlot::init()
{
    fake = {};
    MainWindow::Options o;
    o.boxes = &fake;
    o.dialogs = &fake;
    o.devicePort = &noDevices;
    w = new MainWindow(o);
    test::fillSteps(s(), 4, 2);
    // Advanced operation: the plot plays the table's own dTs.
    s().config.operationMode = OperationMode::Advanced;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

void tst_MotionPlot::cleanup()
{
    delete w;
    w = nullptr;
    QSettings().clear();
}

void tst_MotionPlot::followsTheTable()
{
    QVERIFY(settled());
    const auto before = views().plotModel().data();
    // fillSteps: step c holds 20 c + row; servo 0 (row 4) ends at 84.
    const double end = before->timeline->totalSeconds();
    QCOMPARE(before->timeline->positionAt(0, end), 84);
    // Edits in a burst are built once they stop, the last one counting.
    s().grid.setCell(StepTable::FirstServoRow, 4, QStringLiteral("100"));
    s().grid.setCell(StepTable::FirstServoRow, 4, QStringLiteral("120"));
    QVERIFY(settled());
    const auto after = views().plotModel().data();
    QVERIFY(after->generation > before->generation);
    QCOMPARE(after->timeline->positionAt(0, after->timeline->totalSeconds()), 120);
    // A cell that is not a number leaves a message instead of a plot.
    s().grid.setCell(StepTable::FirstServoRow + 2, 2, QStringLiteral("x"));
    QVERIFY(!settled());
    QVERIFY(views().plotModel().data()->error.contains(QStringLiteral("\"x\"")));
}

void tst_MotionPlot::hoverTellsServoTimePositionAndStep()
{
    showPlot();
    // The plot shows the drag panel's unit: servos 0..7, captions "1".."8".
    QCOMPARE(plot().servos().size(), std::size_t(8));
    const QRect a = plot().plotArea();
    const auto d = views().plotModel().data();
    const TimelineStep& third = d->timeline->steps()[2];
    const double t = (third.firstTick + third.ticks / 2) * d->timeline->tickSeconds();
    const int x = int(std::lround(plot().xAt(t)));
    const int position = d->timeline->positionAt(0, t);
    const int y = int(std::lround(a.bottom() + 1 - position / 255.0 * a.height()));
    const QString text = plot().hoverText(QPoint(x, y));
    QVERIFY2(text.contains(QStringLiteral("(servo 0)")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("position %1").arg(position)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("step %1 L%1").arg(third.firstColumn)), qPrintable(text));
    QVERIFY(plot().hoverText(QPoint(1, 1)).isEmpty());
}

void tst_MotionPlot::wheelZoomsAndDragPans()
{
    showPlot();
    const double span = plot().viewTo() - plot().viewFrom();
    const QRect a = plot().plotArea();
    const QPoint mid = a.center();
    const double atMid = plot().timeAt(mid.x());
    QWheelEvent in(mid, plot().mapToGlobal(mid), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&plot(), &in);
    QVERIFY(plot().viewTo() - plot().viewFrom() < span * 0.9);
    // The moment under the pointer stays there.
    QVERIFY(std::abs(plot().timeAt(mid.x()) - atMid) < 1e-9);

    const double from = plot().viewFrom();
    QTest::mousePress(&plot(), Qt::LeftButton, {}, mid);
    QTest::mouseMove(&plot(), mid - QPoint(100, 0));
    QTest::mouseRelease(&plot(), Qt::LeftButton, {}, mid - QPoint(100, 0));
    QVERIFY(plot().viewFrom() > from);
    // A drag is no click: the cursor stays.
    QCOMPARE(s().grid.cursorCol(), 1);
}

void tst_MotionPlot::clickMovesTheCursorToTheStep()
{
    showPlot();
    const auto d = views().plotModel().data();
    const TimelineStep& step = d->timeline->steps()[3];
    const double t = (step.firstTick + 1) * d->timeline->tickSeconds();
    const QPoint at(int(std::lround(plot().xAt(t))), plot().plotArea().center().y());
    QTest::mouseClick(&plot(), Qt::LeftButton, {}, at);
    QCOMPARE(s().grid.cursorCol(), step.firstColumn);
    // The table's logic took it: the dT box shows that step.
    auto* dt = qobject_cast<QLineEdit*>(w->widget(Control::DtBox));
    QVERIFY(dt);
    QCOMPARE(dt->text(), s().grid.cell(StepTable::DtRow, step.firstColumn));
}

void tst_MotionPlot::flaggedStepsOnTheDtTooltip()
{
    // Step 3 moves all 16 servos in 0.03 s: too many for the line.
    s().grid.setCell(StepTable::DtRow, 3, QStringLiteral("3"));
    QVERIFY(settled());
    GridModel& model = *w->gridModel();
    auto tip = [&](int col) {
        return model.data(model.index(StepTable::DtRow - 1, col - 1), Qt::ToolTipRole).toString();
    };
    QVERIFY2(tip(3).contains(QStringLiteral("runs over its dT")), qPrintable(tip(3)));
    QVERIFY(tip(3).contains(QStringLiteral("On the line: ")));
    // Every step's cell has a note exactly when the budget flags it.
    const auto d = views().plotModel().data();
    for (std::size_t i = 0; i < d->timeline->steps().size(); ++i)
        QCOMPARE(!tip(d->timeline->steps()[i].firstColumn).isEmpty(), d->budget.steps[i].flagged());
    QVERIFY(model.data(model.index(4, 2), Qt::ToolTipRole).toString().isEmpty());
}

void tst_MotionPlot::selectionRange()
{
    views().plotModel().setRange(MotionPlotModel::Range::Selection);
    s().grid.setSelection(StepTable::InRow, s().grid.lastServoRow(), 2, 2);
    QVERIFY(settled());
    // A single column plays into the next one: steps 2 (start pose) and 3.
    const auto d = views().plotModel().data();
    QCOMPARE(d->timeline->steps().front().firstColumn, 2);
    QCOMPARE(d->timeline->steps().back().firstColumn, 3);
}

// In Easy operation Play first sets every dT with the autotime: so does the
// plot, on its own copy of the table.
void tst_MotionPlot::easyOperationPlotsTheAutotimedTable()
{
    s().config.operationMode = OperationMode::Easy;
    s().grid.setCell(StepTable::DtRow, 3, QStringLiteral("1"));
    QVERIFY(settled());
    test::FakeFrontend other;
    Session played(other.frontend());
    played.config = s().config;
    played.grid = s().grid;
    played.grid.setObserver(nullptr);
    QVERIFY(autotimeAll(played));
    const auto expected = MotionTimeline::fromTable(played.grid, 1, played.grid.stepCount(), 2,
                                                    played.config.baudRate);
    const auto d = views().plotModel().data();
    QCOMPARE(d->timeline->totalTicks(), expected->totalTicks());
    QCOMPARE(d->timeline->nominalSeconds(), expected->nominalSeconds());
    for (int servo = 0; servo < 16; ++servo)
        QCOMPARE(d->timeline->track(servo).ticks, expected->track(servo).ticks);
    // The table itself keeps its dT.
    QCOMPARE(s().grid.cell(StepTable::DtRow, 3), QStringLiteral("1"));
}

// A later servo covers an earlier one where their traces meet, and the
// earlier one shows wherever they part.
void tst_MotionPlot::laterServosDrawOverEarlierOnes()
{
    StepTable& g = s().grid;
    for (int c = 1; c <= 4; ++c)
        for (int r = StepTable::FirstServoRow; r < StepTable::FirstServoRow + 16; ++r)
            g.setCell(r, c, QStringLiteral("100"));
    g.setCell(StepTable::FirstServoRow + 1, 3, QStringLiteral("200"));
    g.setCell(StepTable::FirstServoRow + 1, 4, QStringLiteral("200"));
    showPlot();
    views().setShownServos({0, 1});
    QImage image(plot().size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        plot().render(p, image.size());
    }
    const QRect a = plot().plotArea();
    auto y = [&](int position) { return int(std::lround(a.bottom() + 1 - position / 255.0 * a.height())); };
    const auto d = views().plotModel().data();
    auto x = [&](int step) {
        const TimelineStep& s = d->timeline->steps()[std::size_t(step)];
        return int(std::lround(plot().xAt((s.firstTick + s.ticks / 2.0) * d->timeline->tickSeconds())));
    };
    const QRgb first = MotionPlotWidget::servoColour(0).rgb();
    const QRgb second = MotionPlotWidget::servoColour(1).rgb();
    // Step 2 (index 1): both at 100, the second servo on top.
    QCOMPARE(image.pixel(x(1), y(100)), second);
    // Step 4 (index 3): the second servo at 200, the first still at 100.
    QCOMPARE(image.pixel(x(3), y(100)), first);
    QCOMPARE(image.pixel(x(3), y(200)), second);
}

// While a sequence plays the playhead stands at the time of the commands
// that have left the line, as the link's tracker tells it, when the plot
// shows the stream being played; never for another stream or the walk.
void tst_MotionPlot::playheadFollowsPlayback()
{
    showPlot();
    const MotionTimeline& t = *views().plotModel().data()->timeline;
    const double total = t.totalSeconds();
    MotionTracker& tracker = w->link().tracker();
    using Kind = MotionPosition::Kind;
    QCOMPARE(plot().playhead(), -1.0);
    // Midway through each step of the stream that has commands.
    const auto moveOf = [](const TimelineStep& step, std::int64_t ticks, std::int64_t done) {
        return MotionPosition::Move{step.firstColumn, step.lastColumn, step.startPose, ticks, done};
    };
    int steps = 0;
    for (const TimelineStep& step : t.steps()) {
        if (step.ticks == 0)
            continue;
        ++steps;
        const double at = double(step.firstTick + step.ticks / 2) * t.tickSeconds();
        tracker.report({Kind::Playback, step.lastColumn, 1, step.lastColumn, 4, at, total,
                        moveOf(step, step.ticks, step.ticks / 2)});
        QCOMPARE(plot().playhead(), at);
    }
    QVERIFY(steps >= 2);
    tracker.finish();
    QCOMPARE(plot().playhead(), -1.0);
    // Not a step of the plot's stream: a step of another length (its dT
    // changed), one into other columns, a start pose where the plot has a
    // move; the walk.
    const TimelineStep& second = t.steps()[1];
    const double at = double(second.firstTick + 1) * t.tickSeconds();
    const MotionPosition longer{
        Kind::Playback, second.lastColumn, 1, 2, 4, at, total, moveOf(second, second.ticks + 1, 1)};
    MotionPosition elsewhere = longer;
    elsewhere.move = moveOf(second, second.ticks, 1);
    elsewhere.move.lastColumn = second.lastColumn + 1;
    MotionPosition startPose = longer;
    startPose.move = moveOf(second, second.ticks, 1);
    startPose.move.startPose = true;
    const MotionPosition walk{Kind::Walk, second.firstColumn, 0, 1, 1, at, 0.3};
    for (const MotionPosition& p : {longer, elsewhere, startPose, walk}) {
        tracker.report(p);
        QVERIFY(tracker.position().active());
        QCOMPARE(plot().playhead(), -1.0);
        tracker.finish();
    }
}

// While the playhead moves, the rest of the plot is drawn once and only the
// strips of the old and the new line are painted again: what the screen
// shows is still the whole plot as drawn afresh, the line over everything.
void tst_MotionPlot::movingPlayheadPaintsAsTheWholePlot()
{
    showPlot();
    // The offscreen screen's window grab crops a scaled window.
    if (plot().devicePixelRatioF() != 1)
        QSKIP("the window grab needs a scale of 1");
    const double total = views().plotModel().data()->timeline->totalSeconds();
    auto onScreen = [&] {
        QCoreApplication::processEvents();
        // The window's backing store, in device pixels.
        const qreal dpr = plot().devicePixelRatioF();
        const QRectF area(QPointF(plot().mapTo(w, QPoint(0, 0))) * dpr,
                          QSizeF(plot().size()) * dpr);
        return w->screen()
            ->grabWindow(w->winId())
            .toImage()
            .copy(area.toRect())
            .convertToFormat(QImage::Format_RGB32);
    };
    auto same = [](QImage a, QImage b) {
        a.setDevicePixelRatio(1);
        b.setDevicePixelRatio(1);
        return a == b;
    };
    auto drawn = [&] {
        const qreal dpr = plot().devicePixelRatioF();
        QImage image((QSizeF(plot().size()) * dpr).toSize(), QImage::Format_RGB32);
        image.setDevicePixelRatio(dpr);
        QPainter p(&image);
        plot().render(p, plot().size());
        return image;
    };
    for (const double share : {0.2, 0.25, 0.7, 0.05}) {
        plot().setPlayhead(share * total);
        QVERIFY2(same(onScreen(), drawn()), qPrintable(QString::number(share)));
    }
    plot().setPlayhead(-1);
    QVERIFY(same(onScreen(), drawn()));
}

void tst_MotionPlot::exportsPngAndSvg()
{
    showPlot();
    QTemporaryDir dir;
    QString error;
    const QString png = dir.filePath(QStringLiteral("plot.png"));
    QVERIFY2(views().writePlotImage(png, 900, 400, &error), qPrintable(error));
    QCOMPARE(QImage(png).size(), QSize(900, 400));
    const QString svg = dir.filePath(QStringLiteral("plot.svg"));
    QVERIFY2(views().writePlotImage(svg, 900, 400, &error), qPrintable(error));
    QFile f(svg);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("<svg"));

    // Through File > Export plot image...; a name that cannot be written is
    // said in a box and nothing else happens.
    fake.chooseFile(dir.filePath(QStringLiteral("menu.png")));
    w->action(Control::ExportPlotImage)->trigger();
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("menu.png"))));
    fake.chooseFile(dir.filePath(QStringLiteral("no/such/folder/x.png")));
    w->action(Control::ExportPlotImage)->trigger();
    QVERIFY(!fake.messages.isEmpty());
    QVERIFY(fake.messages.last().text.contains(QStringLiteral("was not written")));
}

void tst_MotionPlot::viewMenuShowsAndRemembersTheDock()
{
    QAction* item = w->action(Control::MotionPlotView);
    QVERIFY(views().plotDock().isHidden());
    item->trigger();
    QVERIFY(item->isChecked());
    QVERIFY(views().plotDock().isVisible());
    QCOMPARE(QSettings().value(QStringLiteral("view/motionPlot")).toBool(), true);
    delete w;
    // The next window opens with the plot.
    MainWindow::Options o;
    o.boxes = &fake;
    o.dialogs = &fake;
    o.devicePort = &noDevices;
    w = new MainWindow(o);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(views().plotDock().isVisible());
    QVERIFY(w->action(Control::MotionPlotView)->isChecked());
    w->action(Control::MotionPlotView)->trigger();
    QVERIFY(views().plotDock().isHidden());
    QCOMPARE(QSettings().value(QStringLiteral("view/motionPlot")).toBool(), false);
}

// Pictures for the documentation, when KAVREL_SCREENSHOTS names a folder: a
// 16-servo sequence with every In code and a step too short for its moves,
// the playhead part way.
void tst_MotionPlot::screenshots()
{
    const QString folder = qEnvironmentVariable("KAVREL_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("KAVREL_SCREENSHOTS not set");
    StepTable& g = s().grid;
    const int steps = 12;
    g.setColumnCount(steps + 2);
    const char* codes[] = {"2", "2", "1", "3", "0", "2", "2", "1", "2", "3", "0", "2"};
    const char* labels[] = {"stand", "", "lean", "", "wave", "", "crouch", "", "jump", "", "", "land"};
    for (int c = 1; c <= steps; ++c) {
        g.setCell(StepTable::HeaderRow, c,
                  StepTable::headerText(c, QString::fromLatin1(labels[c - 1])));
        g.setCell(StepTable::InRow, c, QString::fromLatin1(codes[c - 1]));
        g.setCell(StepTable::DtRow, c, c == 9 ? QStringLiteral("4") : QStringLiteral("40"));
        // Six servos move in every step; step 9 moves all sixteen at once.
        for (int r = StepTable::FirstServoRow; r < StepTable::FirstServoRow + 16; ++r) {
            const int servo = r - StepTable::FirstServoRow;
            const double phase = servo * 0.45 + (servo < 6 || c == 9 ? c : 1) * 0.7;
            g.setCell(r, c, QString::number(int(127 + (50 + 4 * servo) * std::sin(phase))));
        }
    }
    g.recomputeTotalTimes();
    w->resize(1000, 900);
    showPlot();
    plot().setPlayhead(plot().viewTo() * 0.4);
    QTest::qWait(50);
    const QString suffix = qEnvironmentVariable("QT_SCALE_FACTOR") == u"2" ? u"@2x"_qs : QString();
    QVERIFY(views().plotDock().grab().save(folder + u"/motion-plot"_qs + suffix + u".png"_qs));
    QVERIFY(w->grab().save(folder + u"/main-window-plot"_qs + suffix + u".png"_qs));
}

QTEST_MAIN(tst_MotionPlot)
#include "tst_motionplot.moc"
