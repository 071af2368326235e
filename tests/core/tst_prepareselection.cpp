/*
 * Checks how prepareSelection turns the user's selection into a range of steps that can be played,
 * or refuses it with a status text. Each row gives the step codes, the link mode, the cursor
 * column and the selected columns; the test loads them into a Session, makes the call, then reads
 * the result back from the grid and the fake front end.
 */
#include "core/PrepareSelection.h"
#include "core/Session.h"
#include "support/FakeFrontend.h"
#include "support/StepBlock.h"

#include <QTest>

using namespace kavrel;

namespace {

// A link that only reports its mode.
class ModeLink : public RobotControl
{
public:
    explicit ModeLink(bool online) : online_(online) {}
    // The mode is fixed when the link is built. The commands below do nothing, so a test can run
    // without a robot.
    bool isOnLine() const override { return online_; }
    void selectOnLine() override {}
    void selectOffLine() override {}
    void setBaudRate(int) override {}
    void setCommPort(int) override {}
    void refreshRobot() override {}
    void sendServo(int, int) override {}
    void walkTo(int) override {}
    void moveBetweenSteps(int, int) override {}

private:
    bool online_;
};

} // namespace

class tst_PrepareSelection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void adjusts_data();
    void adjusts();
};

void tst_PrepareSelection::adjusts_data()
{
    QTest::addColumn<QString>("codes");
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("cursorCol");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("expStart");
    QTest::addColumn<int>("expEnd");
    QTest::addColumn<QString>("status");

    // Six steps, so column 6 is the last step and column 7 the blank one after it.
    const QString plain = QStringLiteral("2,2,2,2,2,2");
    // Step 5 holds the middle of a three-point move into step 6.
    const QString three = QStringLiteral("2,2,2,2,3,0,2");
    // One column holds a pose but no movement, so the end moves one step on: 2 to 2 becomes 2 to
    // 3.
    QTest::newRow("single column plays into the next")
        << plain << true << 2 << 2 << 2 << true << 2 << 3 << QString();
    QTest::newRow("range stays") << plain << true << 2 << 2 << 4 << true << 2 << 4 << QString();
    QTest::newRow("ending on a three-point middle plays it out")
        << three << false << 1 << 3 << 5 << true << 3 << 6 << QString();
    // The end moves twice: from 4 to 5 as for any single column, then to 6 because 5 is a middle.
    QTest::newRow("single column before a three-point middle")
        << three << false << 1 << 4 << 4 << true << 4 << 6 << QString();
    QTest::newRow("range starting on a middle starts after it")
        << three << false << 1 << 5 << 7 << true << 6 << 7 << QString();
    QTest::newRow("single middle refused")
        << three << false << 1 << 5 << 5 << false << 5 << 5
        << QStringLiteral("Wrong selection! Col must be in beginning of movement.");
    QTest::newRow("last step refused")
        << plain << false << 6 << 6 << 6 << false << 6 << 6
        << QStringLiteral("Wrong selection! You're in the end of sequence.");
    QTest::newRow("trailing column refused")
        << plain << false << 7 << 7 << 7 << false << 7 << 7
        << QStringLiteral("Wrong selection! You're in the end of sequence.");
    // The cursor stands at column 4, the right end of 2 to 4, which marks a drag to the left. On
    // Line this is refused and the selection shrinks to the cursor column.
    QTest::newRow("dragged left On Line")
        << plain << true << 4 << 2 << 4 << false << 4 << 4
        << QStringLiteral("Wrong selection! Please drag to the right.");
    QTest::newRow("dragged left Off Line is fine")
        << plain << false << 4 << 2 << 4 << true << 2 << 4 << QString();
    QTest::newRow("the trailing blank column is not played")
        << plain << false << 1 << 5 << 7 << true << 5 << 6 << QString();
}

void tst_PrepareSelection::adjusts()
{
    QFETCH(QString, codes);
    QFETCH(bool, online);
    QFETCH(int, cursorCol);
    QFETCH(int, selStart);
    QFETCH(int, selEnd);
    QFETCH(bool, ok);
    QFETCH(int, expStart);
    QFETCH(int, expEnd);
    QFETCH(QString, status);

    // Declared before the session so that it outlives it.
    test::FakeFrontend fake;
    Session s(fake.frontend());
    s.config.operationMode = OperationMode::Advanced;
    ModeLink robot(online);
    s.setRobot(&robot);
    test::setSteps(s.grid, codes.split(u','));
    // Cursor and selection start on servo rows, so the row checks below can pass only if the call
    // moved them.
    s.grid.setCursor(StepTable::FirstServoRow + 3, cursorCol);
    s.grid.setSelection(StepTable::FirstServoRow + 1, StepTable::FirstServoRow + 2, selStart,
                        selEnd);

    QCOMPARE(prepareSelection(s), ok);
    QCOMPARE(fake.statusText, status);
    // The columns are compared after a refusal too, since a refused call may still change the
    // selection.
    QCOMPARE(s.grid.selection().startCol, expStart);
    QCOMPARE(s.grid.selection().endCol, expEnd);
    if (ok) {
        QCOMPARE(s.grid.selection().startRow, StepTable::InRow);
        QCOMPARE(s.grid.selection().endRow, s.grid.lastServoRow());
        QCOMPARE(s.grid.cursorRow(), StepTable::InRow);
        QCOMPARE(s.grid.cursorCol(), expStart);
    }
}

QTEST_GUILESS_MAIN(tst_PrepareSelection)
#include "tst_prepareselection.moc"
