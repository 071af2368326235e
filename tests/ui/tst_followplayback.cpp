#include "core/MotionPlotModel.h"
#include "core/Numbers.h"
#include "core/Session.h"
#include "program/Program.h"
#include "serial/MotionTracker.h"
#include "serial/Playback.h"
#include "serial/RobotController.h"
#include "serial/SimulatedSscLine.h"
#include "support/FakeFrontend.h"
#include "support/ScriptedPort.h"
#include "ui/GridModel.h"
#include "ui/GridView.h"
#include "ui/MainWindow.h"
#include "ui/MotionPlotWidget.h"
#include "ui/MotionViews.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <set>

using namespace kavrel;

// The window follows a playback and the On Line walk on the simulated line:
// only the column being played is highlighted and kept in view, the status
// bar says "step k of n, t of T s", and when the robot stops the table shows
// the grid's own cursor and selection again, as the play commands leave them.
class tst_FollowPlayback : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void playAllShowsThePlayingColumn();
    void playSelectionAndTheWalkShowTheirSteps();
    void homingAndGoingOnLineShowTheirMoves();
    void playSelectionOnThePlotOfTheWholeSequence();

private:
    // What the window showed at one moment while the robot moved.
    struct Sample
    {
        MotionPosition at;
        std::set<int> columns; // table columns the view shows selected
        int topRow = 0;        // first and last table row selected
        int bottomRow = 0;
        bool inView = false; // the selected column lies wholly in the viewport
        QString text;
        bool textShown = false;
        double playhead = -1;
        int panelWidth = 0; // the motion panel's
    };
    // Runs `operation` (which returns once the robot has stopped) and
    // samples the window every 10 ms meanwhile.
    std::vector<Sample> whileMoving(const std::function<void()>& operation);
    // The view's selection as table rows and columns.
    std::set<int> selectedColumns(int* top = nullptr, int* bottom = nullptr) const;
    QLabel* motionPanel() const { return w->findChild<QLabel*>(QStringLiteral("panelMotion")); }
    Session& s() { return w->session(); }
    // The length of the stream played last.
    qsizetype length() { return w->program().playback().streamLength(); }

    QTemporaryDir folder;
    test::FakeFrontend fake;
    test::NoDevicePorts noDevices;
    MainWindow* w = nullptr;
};

void tst_FollowPlayback::init()
{
    fake = {};
    MainWindow::Options o;
    o.boxes = &fake;
    o.dialogs = &fake;
    o.programFolder = folder.path();
    o.simulatedLine = true;
    o.devicePort = &noDevices;
    w = new MainWindow(o);
    w->startUp();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(s().isOnLine());
    // 40 steps of 80 ms; servo 0 swings between 100 and 110, so that the
    // walk's moves are short. Advanced operation keeps the dTs.
    s().config.operationMode = OperationMode::Advanced;
    StepTable& g = s().grid;
    g.setColumnCount(42);
    for (int c = 1; c <= 40; ++c) {
        g.setCell(StepTable::HeaderRow, c, QString::number(c));
        g.setCell(StepTable::InRow, c, QStringLiteral("2"));
        g.setCell(StepTable::DtRow, c, c == 1 ? QStringLiteral("0") : QStringLiteral("8"));
        for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
            g.setCell(r, c, QString::number(r == StepTable::FirstServoRow && c % 2 ? 110 : 100));
    }
    g.recomputeTotalTimes();
    g.setCursor(StepTable::InRow, 1);
    g.setSelection(StepTable::InRow, StepTable::InRow, 1, 1);
    QTRY_COMPARE(w->simulatedLine().pendingOutput(), 0);
}

void tst_FollowPlayback::cleanup()
{
    fake.answerNext(MessageBoxes::Answer::No);
    w->close();
    delete w;
    w = nullptr;
}

std::set<int> tst_FollowPlayback::selectedColumns(int* top, int* bottom) const
{
    // The view's selection in model cells: table row and column less one.
    const QRect cells = w->gridView()->shownSelection();
    std::set<int> columns;
    for (int c = cells.left(); c <= cells.right(); ++c)
        columns.insert(c + 1);
    if (top)
        *top = cells.top() + 1;
    if (bottom)
        *bottom = cells.bottom() + 1;
    return columns;
}

std::vector<tst_FollowPlayback::Sample>
tst_FollowPlayback::whileMoving(const std::function<void()>& operation)
{
    std::vector<Sample> samples;
    QTimer timer;
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, [&] {
        const MotionPosition& p = w->link().tracker().position();
        if (!p.active())
            return;
        Sample one;
        one.at = p;
        one.columns = selectedColumns(&one.topRow, &one.bottomRow);
        GridView* v = w->gridView();
        const int x = v->columnViewportPosition(p.column - 1);
        one.inView = x >= 0 && x + v->columnWidth(p.column - 1) <= v->viewport()->width();
        one.text = w->motionText();
        one.textShown = motionPanel()->isVisible();
        one.panelWidth = motionPanel()->width();
        one.playhead = w->motionViews()->plot().playhead();
        samples.push_back(one);
    });
    timer.start();
    operation();
    timer.stop();
    return samples;
}

void tst_FollowPlayback::playAllShowsThePlayingColumn()
{
    StepTable& g = s().grid;
    QVERIFY(motionPanel());
    QVERIFY(!motionPanel()->isVisible());
    // The motion plot shows the stream Play all sends.
    w->motionViews()->show(Control::MotionPlotView, true);
    QTRY_VERIFY(!w->motionViews()->plotModel().pending());
    QVERIFY(w->motionViews()->plotModel().data()->timeline);
    const auto samples = whileMoving(
        [&] { qobject_cast<QAbstractButton*>(w->widget(Control::PlayAllButton))->click(); });
    // 3.1 s of line time.
    QVERIFY2(samples.size() > 50, qPrintable(QString::number(samples.size())));
    const QString total = num::formatTenths(double(length()) * 10 / 9600);
    static const QRegularExpression form(
        QStringLiteral("^step (\\d+) of 40, (\\d+\\.\\d) of (\\d+\\.\\d) s$"));
    std::set<int> played;
    int last = 0;
    for (const Sample& one : samples) {
        const QString where = QStringLiteral("at column %1: %2").arg(one.at.column).arg(one.text);
        QCOMPARE(one.at.kind, MotionPosition::Kind::Playback);
        // Only the playing column, from its In row to its last servo row.
        QCOMPARE(one.columns, std::set<int>{one.at.column});
        QCOMPARE(one.topRow, int(StepTable::InRow));
        QCOMPARE(one.bottomRow, g.lastServoRow());
        QVERIFY2(one.inView, qPrintable(where));
        QVERIFY(one.textShown);
        const QRegularExpressionMatch m = form.match(one.text);
        QVERIFY2(m.hasMatch(), qPrintable(where));
        QCOMPARE(m.captured(1).toInt(), one.at.column);
        QCOMPARE(m.captured(3), total);
        // The playhead at the time of the commands that have left the line.
        QCOMPARE(one.playhead, one.at.seconds);
        QVERIFY(one.at.column >= last);
        last = one.at.column;
        played.insert(one.at.column);
    }
    // The panel keeps its width while the figures grow ("step 9" to "step
    // 10"), once it has been laid out.
    std::set<int> widths;
    for (std::size_t i = 2; i < samples.size(); ++i)
        widths.insert(samples[i].panelWidth);
    QCOMPARE(widths.size(), std::size_t(1));
    // The highlight went along the whole table, the view scrolling with it.
    QVERIFY2(played.size() >= 20, qPrintable(QString::number(played.size())));
    QVERIFY(*played.rbegin() >= 38);

    // Afterwards the table shows the grid's cursor and selection as Play all
    // leaves them: the last step's column, the cursor on its last servo row.
    QCOMPARE(s().currentColumn, 40);
    QCOMPARE(w->statusText(), Playback::statistics(length(), 9600));
    QCOMPARE(w->gridView()->playingColumn(), 0);
    QVERIFY(!motionPanel()->isVisible());
    QVERIFY(w->motionText().isEmpty());
    QCOMPARE(w->motionViews()->plot().playhead(), -1.0);
    int top = 0, bottom = 0;
    QCOMPARE(selectedColumns(&top, &bottom), std::set<int>{40});
    QCOMPARE(top, int(StepTable::InRow));
    QCOMPARE(bottom, g.lastServoRow());
    QCOMPARE(g.selection().startCol, 40);
    QCOMPARE(g.selection().startRow, int(StepTable::InRow));
    QCOMPARE(w->gridView()->currentIndex(), w->gridModel()->index(g.lastServoRow() - 1, 39));
}

void tst_FollowPlayback::playSelectionAndTheWalkShowTheirSteps()
{
    StepTable& g = s().grid;
    // Play Selection of steps 1 to 6: steps 1 to 6 of 6.
    g.setSelection(StepTable::InRow, g.lastServoRow(), 1, 6);
    auto samples = whileMoving(
        [&] { qobject_cast<QAbstractButton*>(w->widget(Control::PlaySelectionButton))->click(); });
    QVERIFY(!samples.empty());
    for (const Sample& one : samples) {
        QCOMPARE(one.columns, std::set<int>{one.at.column});
        QVERIFY2(one.text.startsWith(QStringLiteral("step %1 of 6, ").arg(one.at.column)),
                 qPrintable(one.text));
    }
    QCOMPARE(w->statusText(), u"Done."_qs);
    QCOMPARE(s().currentColumn, 6);
    // The view shows the selection Play Selection leaves.
    int top = 0, bottom = 0;
    QCOMPARE(selectedColumns(&top, &bottom), (std::set<int>{1, 2, 3, 4, 5, 6}));
    QCOMPARE(top, int(StepTable::InRow));
    QCOMPARE(bottom, g.lastServoRow());
    QVERIFY(!motionPanel()->isVisible());

    // A click on step 2 walks back four moves: move k of 4 into the
    // columns 5, 4, 3 and 2, each with the time of its own move.
    GridView* v = w->gridView();
    const QModelIndex target = w->gridModel()->index(StepTable::FirstServoRow - 1, 1);
    v->scrollTo(target);
    samples = whileMoving([&] {
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(target).center());
    });
    QVERIFY(!samples.empty());
    std::set<int> walked;
    static const QRegularExpression form(
        QStringLiteral("^step ([1-4]) of 4, (\\d+\\.\\d) of (\\d+\\.\\d) s$"));
    for (const Sample& one : samples) {
        QCOMPARE(one.at.kind, MotionPosition::Kind::Walk);
        QCOMPARE(one.columns, std::set<int>{one.at.column});
        const QRegularExpressionMatch m = form.match(one.text);
        QVERIFY2(m.hasMatch(), qPrintable(one.text));
        QCOMPARE(m.captured(1).toInt(), 6 - one.at.column);
        walked.insert(one.at.column);
    }
    QVERIFY(walked.size() >= 2);
    QCOMPARE(s().currentColumn, 2);
    QVERIFY(!motionPanel()->isVisible());
    QCOMPARE(selectedColumns(), std::set<int>{2});
}

// Home Servos, the Off Line switch and the On Line switch show their moves
// in the same panel, naming what moves; the panel goes when they end.
void tst_FollowPlayback::homingAndGoingOnLineShowTheirMoves()
{
    // Step 5 stands far from the home pose, and servo 1 has an intermediate
    // home: two moves home, each some tenths of a second.
    StepTable& g = s().grid;
    s().config.intermediateHome[5] = 200;
    for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
        g.setCell(r, 5, QStringLiteral("30"));
    GridView* v = w->gridView();
    const QModelIndex step5 = w->gridModel()->index(StepTable::FirstServoRow - 1, 4);
    v->scrollTo(step5);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(step5).center());
    QCOMPARE(s().currentColumn, 5);
    QTRY_COMPARE(w->simulatedLine().pendingOutput(), 0);

    const auto check = [&](const std::vector<Sample>& samples, const QString& pattern, int column,
                           std::set<int> moves) {
        QVERIFY(!samples.empty());
        const QRegularExpression form(pattern);
        std::set<int> seen;
        for (const Sample& one : samples) {
            const QRegularExpressionMatch m = form.match(one.text);
            QVERIFY2(m.hasMatch(), qPrintable(one.text));
            QVERIFY(one.textShown);
            QCOMPARE(one.columns, std::set<int>{column});
            seen.insert(m.lastCapturedIndex() >= 1 ? m.captured(1).toInt() : 1);
        }
        QCOMPARE(seen, moves);
        QVERIFY(!motionPanel()->isVisible());
        QVERIFY(w->motionText().isEmpty());
        QCOMPARE(w->gridView()->playingColumn(), 0);
    };
    const QString homing = QStringLiteral("^homing, move ([12]) of 2, \\d+\\.\\d of \\d+\\.\\d s$");
    auto* home = qobject_cast<QAbstractButton*>(w->widget(Control::HomeServos));
    QVERIFY(home);
    check(whileMoving([&] { QTest::mouseClick(home, Qt::LeftButton); }), homing, 5, {1, 2});
    QVERIFY(s().isOnLine());

    // Off Line from step 1 homes the robot; On Line takes it from home to
    // step 1.
    v->scrollTo(w->gridModel()->index(StepTable::FirstServoRow - 1, 0));
    QTest::mouseClick(
        v->viewport(), Qt::LeftButton, {},
        v->visualRect(w->gridModel()->index(StepTable::FirstServoRow - 1, 0)).center());
    QCOMPARE(s().currentColumn, 1);
    QTRY_COMPARE(w->simulatedLine().pendingOutput(), 0);
    auto* offLine = qobject_cast<QAbstractButton*>(w->widget(Control::OffLineOption));
    auto* onLine = qobject_cast<QAbstractButton*>(w->widget(Control::OnLineOption));
    check(whileMoving([&] { QTest::mouseClick(offLine, Qt::LeftButton); }), homing, 1, {1, 2});
    QVERIFY(!s().isOnLine());
    check(whileMoving([&] { QTest::mouseClick(onLine, Qt::LeftButton); }),
          QStringLiteral("^from home to step 1, \\d+\\.\\d of \\d+\\.\\d s$"), 1, {1});
    QVERIFY(s().isOnLine());
    QCOMPARE(w->statusText(), u"Online operation enabled."_qs);
}

// With the plot showing the whole sequence, Play Selection's playhead stands
// where the whole sequence has the step being played, in Advanced operation
// and in Easy operation (whose autotime gives a step the same dT in both);
// only while the selection's first step sends its pose, which the whole
// sequence moves into instead, there is none.
void tst_FollowPlayback::playSelectionOnThePlotOfTheWholeSequence()
{
    StepTable& g = s().grid;
    MotionViews& views = *w->motionViews();
    views.show(Control::MotionPlotView, true);
    for (const OperationMode mode : {OperationMode::Advanced, OperationMode::Easy}) {
        const QString name = mode == OperationMode::Easy ? u"Easy"_qs : u"Advanced"_qs;
        s().config.operationMode = mode;
        views.plotModel().tableChanged();
        QTRY_VERIFY(!views.plotModel().pending());
        QVERIFY(views.plotModel().data()->timeline);
        QCOMPARE(views.plotModel().range(), MotionPlotModel::Range::Sequence);
        g.setCursor(StepTable::InRow, 11);
        g.setSelection(StepTable::InRow, g.lastServoRow(), 11, 20);
        const auto samples = whileMoving([&] {
            qobject_cast<QAbstractButton*>(w->widget(Control::PlaySelectionButton))->click();
        });
        QCOMPARE(w->statusText(), u"Done."_qs);
        QVERIFY(samples.size() > 10);
        int shown = 0;
        for (const Sample& one : samples) {
            const MotionPosition::Move& m = one.at.move;
            const QString where = name + QStringLiteral(": %1, step into %2, %3 of %4 commands")
                                             .arg(one.text)
                                             .arg(m.firstColumn)
                                             .arg(m.done)
                                             .arg(m.commands);
            if (m.startPose) {
                QVERIFY2(one.playhead < 0, qPrintable(where));
                continue;
            }
            // The whole sequence's step into the same column, as long.
            const MotionTimeline& t = *views.plotModel().data()->timeline;
            const auto st =
                std::find_if(t.steps().begin(), t.steps().end(),
                             [&](const TimelineStep& x) { return x.firstColumn == m.firstColumn; });
            QVERIFY2(st != t.steps().end(), qPrintable(where));
            QCOMPARE(st->ticks, m.commands);
            QVERIFY2(one.playhead == double(st->firstTick + m.done) * t.tickSeconds(),
                     qPrintable(where + QStringLiteral(", playhead %1").arg(one.playhead)));
            // Later in the whole sequence than in the selection.
            QVERIFY(one.playhead > one.at.seconds);
            ++shown;
        }
        QVERIFY2(shown > 10, qPrintable(name));
        QCOMPARE(views.plot().playhead(), -1.0);
    }
}

QTEST_MAIN(tst_FollowPlayback)
#include "tst_followplayback.moc"
