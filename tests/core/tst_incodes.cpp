/*
 * Checks normaliseInCodes(), which rewrites the In row of the step table into a valid series of
 * codes. Each data row gives the codes before and after as comma-separated text, and the test also
 * makes sure the cursor and the empty trailing column are left alone.
 */
#include "core/Session.h"
#include "core/InCodes.h"
#include "support/FakeFrontend.h"
#include "support/StepBlock.h"

#include <QTest>

using namespace kavrel;

class tst_InCodes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void normalises_data();
    void normalises();
};

// The codes are settled from left to right. In "3,3,3" the first 3 turns its neighbour into 0, so
// the second no longer counts as a 3, and the last has no step after it and becomes 2.
void tst_InCodes::normalises_data()
{
    QTest::addColumn<bool>("easy");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    auto row = [](const char* name, bool easy, const char* before, const char* after) {
        QTest::newRow(name) << easy << QString::fromLatin1(before) << QString::fromLatin1(after);
    };
    row("pairs and a trailing 3", false, "3,1,2,3,3", "3,0,2,3,0");
    row("stray 0 and last 3", false, "0,2,3", "2,2,2");
    row("run of 3s", false, "3,3,3", "3,0,2");
    row("other texts become 2", false, ",69,x,2.0,1", "2,2,2,2,1");
    row("single step 3", false, "3", "2");
    row("the step after a 3 is 0 whatever it held", false, "1,3,1,3,,2", "1,3,0,3,0,2");
    row("easy: every code 2", true, "3,0,1,69,", "2,2,2,2,2");
}

void tst_InCodes::normalises()
{
    QFETCH(bool, easy);
    QFETCH(QString, before);
    QFETCH(QString, after);
    test::FakeFrontend fake;
    Session s(fake.frontend());
    s.config.operationMode = easy ? OperationMode::Easy : OperationMode::Advanced;
    // split() keeps empty parts, so a leading or trailing comma stands for a step with an empty
    // cell.
    test::setSteps(s.grid, before.split(u','));
    s.grid.setCursor(StepTable::FirstServoRow + 1, 2);
    normaliseInCodes(s);
    QCOMPARE(test::inRow(s.grid).join(u','), after);
    QCOMPARE(s.grid.cursorRow(), StepTable::FirstServoRow + 1);
    QCOMPARE(s.grid.cursorCol(), 2);
    QVERIFY(s.grid.cell(StepTable::InRow, s.grid.trailingColumn()).isEmpty());
}

QTEST_GUILESS_MAIN(tst_InCodes)
#include "tst_incodes.moc"
