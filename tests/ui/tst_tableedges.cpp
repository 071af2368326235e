#include "core/Session.h"
#include "serial/SimulatedSscLine.h"
#include "support/FakeFrontend.h"
#include "support/StepFixtures.h"
#include "ui/GridView.h"
#include "ui/MainWindow.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;
using Answer = MessageBoxes::Answer;

// The edges of the step table reached through the window with real keys and
// clicks: a table that cannot grow, a table of one step, and clicks on the
// step headings On Line and Off Line.
class tst_TableEdges : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void fullTableOnLineKeepsTheRobotOnTheLastStep();
    void fullTableOffLineKeepsTheTrailingColumnBlank();
    void bkspaceKeepsTheOnlyStep();
    void headingClickSelectsTheWholeStep_data();
    void headingClickSelectsTheWholeStep();

private:
    // The window on the simulated line, On Line or switched Off Line.
    void open(bool onLine);
    QModelIndex cell(int row, int col) const;
    void clickCell(int row, int col);
    void clickHeading(int col);
    // The trailing column as the window shows it: its heading and cells.
    bool trailingColumnShownBlank() const;

    test::FakeFrontend fake;
    QTemporaryDir folder;
    MainWindow* w = nullptr;
};

void tst_TableEdges::init()
{
    fake = {};
    QVERIFY(folder.isValid());
}

void tst_TableEdges::cleanup()
{
    if (w) {
        fake.answerNext(Answer::Ok); // Quit
        fake.answerNext(Answer::No); // without saving
        w->close();
    }
    delete w;
    w = nullptr;
}

void tst_TableEdges::open(bool onLine)
{
    MainWindow::Options o;
    o.boxes = &fake;
    o.dialogs = &fake;
    o.clipboard = &fake.clipboard;
    o.programFolder = folder.path();
    o.simulatedLine = true;
    w = new MainWindow(o);
    w->startUp();
    if (!QTest::qWaitForWindowExposed(w))
        qWarning("window not exposed");
    QVERIFY(w->session().isOnLine());
    if (!onLine)
        qobject_cast<QRadioButton*>(w->widget(Control::OffLineOption))->click();
    QCOMPARE(w->session().isOnLine(), onLine);
    fake.messages.clear();
    w->activateWindow();
    w->gridView()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(w->gridView()->hasFocus());
}

QModelIndex tst_TableEdges::cell(int row, int col) const
{
    return w->gridView()->model()->index(row - 1, col - 1);
}

void tst_TableEdges::clickCell(int row, int col)
{
    GridView* v = w->gridView();
    v->scrollTo(cell(row, col));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(cell(row, col)).center());
}

void tst_TableEdges::clickHeading(int col)
{
    GridView* v = w->gridView();
    v->scrollTo(cell(StepTable::InRow, col));
    QHeaderView* h = v->horizontalHeader();
    const int section = col - 1;
    const QPoint at(h->sectionViewportPosition(section) + h->sectionSize(section) / 2,
                    h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
}

bool tst_TableEdges::trailingColumnShownBlank() const
{
    const QAbstractItemModel* m = w->gridView()->model();
    const int section = w->session().grid.trailingColumn() - 1;
    if (!m->headerData(section, Qt::Horizontal).toString().isEmpty())
        return false;
    for (int r = 0; r < m->rowCount(); ++r)
        if (!m->data(m->index(r, section)).toString().isEmpty())
            return false;
    return true;
}

void tst_TableEdges::fullTableOnLineKeepsTheRobotOnTheLastStep()
{
    open(true);
    Session& s = w->session();
    SimulatedSscLine& line = w->simulatedLine();
    test::fillFullTable(s);
    StepTable& g = s.grid;
    const int last = g.stepCount();
    // The robot holds 127 everywhere; the last step is where it stands now.
    QTRY_COMPARE(line.position(0), 127);
    clickCell(5, last);
    QCOMPARE(g.cursorCol(), last);
    line.clearRecord();

    const QString full = u"The data grid is full: no more steps can be added."_qs;
    GridView* v = w->gridView();
    QTest::keyClick(v, Qt::Key_Right);
    QCOMPARE(g.cursorCol(), last);
    QCOMPARE(w->statusText(), full);

    clickCell(5, g.trailingColumn());
    QCOMPARE(g.cursorCol(), last);
    QCOMPARE(w->statusText(), full);

    clickHeading(g.trailingColumn());
    QCOMPARE(g.cursorCol(), last);
    QCOMPARE(w->statusText(), full);

    QCOMPARE(g.columnCount(), StepTable::MaxColumns);
    QVERIFY(trailingColumnShownBlank());
    QCOMPARE(s.currentColumn, last);
    // Nothing was sent: no servo went to 0, below its lower limit.
    QTest::qWait(20);
    QCOMPARE(line.writtenBytes(), QByteArray());
    QCOMPARE(line.position(0), 127);
}

void tst_TableEdges::fullTableOffLineKeepsTheTrailingColumnBlank()
{
    open(false);
    Session& s = w->session();
    test::fillFullTable(s);
    StepTable& g = s.grid;
    const int last = g.stepCount();
    const QString full = u"The data grid is full: no more steps can be added."_qs;
    GridView* v = w->gridView();

    clickCell(5, last - 3);
    QTest::keyClick(v, Qt::Key_End);
    QCOMPARE(g.cursorCol(), last);
    QCOMPARE(w->statusText(), full);

    QTest::keyClick(v, Qt::Key_Right);
    QCOMPARE(g.cursorCol(), last);
    QCOMPARE(w->statusText(), full);
    // The next value typed goes into the last step.
    QTest::keyClick(v, Qt::Key_7);
    QCOMPARE(g.cell(StepTable::FirstServoRow + 1, last), u"1417"_qs);

    clickCell(6, g.trailingColumn());
    QCOMPARE(g.cursorCol(), last);
    QCOMPARE(g.cursorRow(), StepTable::FirstServoRow + 2);
    QTest::keyClick(v, Qt::Key_7);
    QCOMPARE(g.cell(StepTable::FirstServoRow + 2, last), u"1427"_qs);

    QCOMPARE(g.columnCount(), StepTable::MaxColumns);
    QVERIFY(trailingColumnShownBlank());
}

void tst_TableEdges::bkspaceKeepsTheOnlyStep()
{
    open(false);
    Session& s = w->session();
    StepTable& g = s.grid;
    GridView* v = w->gridView();
    QCOMPARE(g.stepCount(), 1);
    clickCell(5, 1);
    // Right held: the press has put the cursor on the trailing column, the
    // release that would append a step has not come yet.
    QTest::keyPress(v, Qt::Key_Right);
    QCOMPARE(g.cursorCol(), g.trailingColumn());
    QTest::keyPress(v, Qt::Key_Backspace, Qt::AltModifier);
    QCOMPARE(w->statusText(), u"Cannot exclude col 1."_qs);
    QCOMPARE(g.stepCount(), 1);
    QCOMPARE(g.cell(StepTable::FirstServoRow + 1, 1), u"127"_qs);
    QTest::keyRelease(v, Qt::Key_Backspace, Qt::AltModifier);
    QTest::keyRelease(v, Qt::Key_Right);
    QVERIFY(g.stepCount() >= 1);

    // What is saved opens again.
    const QString path = folder.filePath(u"kept.KVR"_qs);
    fake.chooseFile(path);
    w->action(Control::SaveDataAs)->trigger();
    QVERIFY(QFile::exists(path));
    const int steps = g.stepCount();
    fake.chooseFile(path);
    w->action(Control::OpenData)->trigger();
    QVERIFY2(!w->statusText().startsWith(u"Data not opened."_qs), qPrintable(w->statusText()));
    QCOMPARE(g.stepCount(), steps);
    QCOMPARE(g.cell(StepTable::FirstServoRow + 1, 1), u"127"_qs);
}

void tst_TableEdges::headingClickSelectsTheWholeStep_data()
{
    QTest::addColumn<bool>("onLine");
    QTest::newRow("off line") << false;
    QTest::newRow("on line") << true;
}

// The first click on a heading selects the whole step as every later one
// does; On Line the robot goes there too.
void tst_TableEdges::headingClickSelectsTheWholeStep()
{
    QFETCH(bool, onLine);
    open(onLine);
    Session& s = w->session();
    StepTable& g = s.grid;
    test::fillSteps(s, 3);
    // fillSteps puts 20 * step + row into every servo row: step 2 holds 44
    // for servo 0, step 3 holds 64.
    for (const int col : {2, 3, 2}) {
        clickHeading(col);
        QCOMPARE(g.cursorCol(), col);
        QCOMPARE(g.cursorRow(), StepTable::InRow);
        const TextTable::Selection& sel = g.selection();
        QCOMPARE(sel.startRow, StepTable::InRow);
        QCOMPARE(sel.endRow, g.lastServoRow());
        QCOMPARE(sel.startCol, col);
        QCOMPARE(sel.endCol, col);
        const QRect shown = w->gridView()->shownSelection();
        QCOMPARE(shown.left(), col - 1);
        QCOMPARE(shown.right(), col - 1);
        QCOMPARE(shown.top(), 0);
        QCOMPARE(shown.bottom(), g.lastServoRow() - 1);
        if (onLine) {
            QCOMPARE(s.currentColumn, col);
            QTRY_COMPARE(w->simulatedLine().position(0), 20 * col + StepTable::FirstServoRow);
        }
    }
}

QTEST_MAIN(tst_TableEdges)
#include "tst_tableedges.moc"
