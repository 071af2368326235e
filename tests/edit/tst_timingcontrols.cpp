/*
 * Tests the handlers behind the dT box, the speed slider and the interpolation menu, called
 * directly on a rigged Session. Typing and menu clicks act on the grid column under the cursor, so
 * the tests place the cursor first and check that it has not moved afterwards. Results are read
 * from three places: the grid cells, the fake frontend's box and status text, and the session
 * state watched by a spy.
 */
#include "core/Session.h"
#include "core/StepBoxes.h"
#include "core/KeyCodes.h"
#include "edit/TimingControls.h"
#include "support/SessionRig.h"

#include <QTest>

using namespace kavrel;
Q_DECLARE_METATYPE(kavrel::OperationMode)

namespace {

struct Fixture : test::SessionRig
{
    // Steps with the given In codes, separated by blanks ("2 3 0 2").
    explicit Fixture(const QString& inRow = QStringLiteral("2 2 2 2 2"))
    {
        const QStringList codes = inRow.split(u' ');
        // Two columns more than there are codes: the heading column 0 and the trailing column. "2
        // 3 0 2" gives six columns, with steps 1 to 4 and trailing column 5.
        s.grid.setColumnCount(static_cast<int>(codes.size()) + 2);
        for (int c = 1; c <= codes.size(); ++c) {
            s.grid.setCell(StepTable::HeaderRow, c, QString::number(c));
            s.grid.setCell(StepTable::InRow, c, codes[c - 1]);
        }
    }
    // Reads up to and including the trailing column, so a blank one shows as a space at the end:
    // "2 2 2 " is three steps and an empty trailing cell.
    QString inRow() const
    {
        QStringList out;
        for (int c = 1; c <= s.grid.trailingColumn(); ++c)
            out << s.grid.cell(StepTable::InRow, c);
        return out.join(u' ');
    }
};

} // namespace

class tst_TimingControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dtBoxTyping_data();
    void dtBoxTyping();
    void enterGoesToTable();
    void speedSlider_data();
    void speedSlider();
    void interpClick_data();
    void interpClick();
    void actualizeInterp_data();
    void actualizeInterp();
};

void tst_TimingControls::dtBoxTyping_data()
{
    QTest::addColumn<QStringList>("texts"); // box text after each keystroke
    QTest::addColumn<QStringList>("cells"); // dT cell after each keystroke
    QTest::addColumn<QString>("tT");        // tT of the column after LostFocus
    // tT is the running sum of dT divided by 100. Step 1 holds 10, so 125 gives 135 and 1.35; the
    // 0 left by "12x" gives 0.1; 12.9 floored to 12 gives 0.22.
    QTest::newRow("digits one at a time")
        << QStringList{QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("125")}
        << QStringList{QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("125")}
        << QStringLiteral("1.35");
    QTest::newRow("letter after 12")
        << QStringList{QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("12x")}
        << QStringList{QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("0")}
        << QStringLiteral("0.1");
    QTest::newRow("decimal floored") << QStringList{QStringLiteral("12.9")}
                                     << QStringList{QStringLiteral("12")} << QStringLiteral("0.22");
}

void tst_TimingControls::dtBoxTyping()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, cells);
    QFETCH(QString, tT);
    Fixture f(QStringLiteral("2 2 2"));
    f.s.grid.setCell(StepTable::DtRow, 1, QStringLiteral("10"));
    f.s.grid.setCursor(StepTable::FirstServoRow + 2, 2);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Box and argument are kept equal, as they would be in a real change event.
        f.fe.dt = texts[i];
        stepboxes::dtChanged(f.s, texts[i]);
        QCOMPARE(f.s.grid.cell(StepTable::DtRow, 2), cells[i]);
    }
    // The dT cell follows the keystrokes, but the time is compared after the box has been left.
    timing::dtLostFocus(f.s);
    QCOMPARE(f.s.grid.cell(StepTable::TtRow, 2), tT);
    QCOMPARE(f.s.grid.cursorCol(), 2);
    // A final 0 in the data marks rejected text: by now the box has gone from "12x" to "0" and the
    // status line carries the error.
    if (cells.last() == u"0") {
        QCOMPARE(f.fe.dt, QStringLiteral("0"));
        QCOMPARE(f.fe.statusText, QStringLiteral("Error. dT must be a number."));
    }
}

void tst_TimingControls::enterGoesToTable()
{
    Fixture f;
    QVERIFY(!timing::dtKeyDown(f.s, key::Digit0 + 5));
    QVERIFY(!timing::speedKeyDown(f.s, key::Left));
    QVERIFY(!f.spy.focus.has_value());
    QVERIFY(timing::dtKeyDown(f.s, key::Enter));
    QCOMPARE(f.spy.focus, f.spy.table());
    // Cleared so that the next focus request must come from speedKeyDown and is not left over from
    // dtKeyDown.
    f.spy.focus.reset();
    QVERIFY(timing::speedKeyDown(f.s, key::Enter));
    QCOMPARE(f.spy.focus, f.spy.table());
}

void tst_TimingControls::speedSlider_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("caption"); // the caption shown
    // 0 is raised to level 1, whereas 6 and -1 are ignored; those two rows expect 3, the level a
    // fresh session starts with.
    QTest::newRow("0 becomes 1") << 0 << 1 << QStringLiteral("Speed: Extra Slow");
    QTest::newRow("1") << 1 << 1 << QStringLiteral("Speed: Extra Slow");
    QTest::newRow("2") << 2 << 2 << QStringLiteral("Speed: Slow");
    QTest::newRow("3") << 3 << 3 << QStringLiteral("Speed: Medium");
    QTest::newRow("4") << 4 << 4 << QStringLiteral("Speed: Fast");
    QTest::newRow("5") << 5 << 5 << QStringLiteral("Speed: Maximum");
    QTest::newRow("out of range keeps level and caption")
        << 6 << 3 << QStringLiteral("Speed: Medium");
    QTest::newRow("negative keeps level and caption") << -1 << 3 << QStringLiteral("Speed: Medium");
}

void tst_TimingControls::speedSlider()
{
    QFETCH(int, value);
    QFETCH(int, level);
    QFETCH(QString, caption);
    Fixture f;
    timing::speedChanged(f.s, value);
    QCOMPARE(f.s.speedLevel, level);
    // The slider shows the level (0 moves it to 1); the label names it.
    QCOMPARE(f.s.state.speedLevel(), level);
    QCOMPARE(f.s.state.speedCaption(), caption);
}

void tst_TimingControls::interpClick_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("col");
    QTest::addColumn<QList<int>>("items");
    QTest::addColumn<QString>("after"); // In row including the trailing column
    // Code 3 spans two steps: the step gets 3 and the next one 0. Choosing 2 or 1 afterwards
    // replaces that 0 as well, so "2 3 0" with item 1 on step 2 becomes "2 1 1".
    QTest::newRow("3 on step 4") << "2 2 2 2 2" << 4 << QList<int>{3} << "2 2 2 3 0 ";
    QTest::newRow("3 then 2 on step 4") << "2 2 2 2 2" << 4 << QList<int>{3, 2} << "2 2 2 2 2 ";
    QTest::newRow("3 then 1 on step 2") << "2 2 2" << 2 << QList<int>{3, 1} << "2 1 1 ";
    // The next step is overwritten when it holds 0. Here it holds 3, the start of a pair of its
    // own, so it stays.
    QTest::newRow("1 keeps a non-zero next step") << "2 2 3 0" << 2 << QList<int>{1} << "2 1 3 0 ";
    QTest::newRow("3 on the last step: trailing column stays blank")
        << "2 2 2" << 3 << QList<int>{3} << "2 2 3 ";
    QTest::newRow("2 on the last step") << "2 2 1" << 3 << QList<int>{2} << "2 2 2 ";
    // Two codes make column 3 the trailing one, so the click finds no step to change.
    QTest::newRow("cursor on trailing column: nothing") << "2 2" << 3 << QList<int>{3} << "2 2 ";
}

void tst_TimingControls::interpClick()
{
    QFETCH(QString, before);
    QFETCH(int, col);
    QFETCH(QList<int>, items);
    QFETCH(QString, after);
    Fixture f(before);
    // The cursor starts in a servo row, so the checks below also show that writing to the In row
    // does not carry it along.
    f.s.grid.setCursor(StepTable::FirstServoRow + 2, col);
    for (int i : items)
        timing::interpClicked(f.s, i);
    QCOMPARE(f.inRow(), after);
    QCOMPARE(f.s.grid.cursorRow(), StepTable::FirstServoRow + 2);
    QCOMPARE(f.s.grid.cursorCol(), col);
}

void tst_TimingControls::actualizeInterp_data()
{
    QTest::addColumn<bool>("onLine");
    QTest::addColumn<OperationMode>("mode");
    QTest::addColumn<QString>("inRow");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("checked"); // items 1..3, "-" untouched
    QTest::addColumn<QString>("enabled");
    const auto adv = OperationMode::Advanced;
    const auto easy = OperationMode::Easy;
    QTest::newRow("middle step with 2") << true << adv << "2 2 2" << 2 << "010"
                                        << "111";
    // A step holding 3 has its item checked on the first half of the pair. The second half holds 0
    // and has nothing checked or enabled. In the rows for the first and last steps item 3 is
    // disabled.
    QTest::newRow("middle step with 3") << true << adv << "2 3 0 2" << 2 << "001"
                                        << "111";
    QTest::newRow("second half of a 3") << true << adv << "2 3 0 2" << 3 << "000"
                                        << "000";
    QTest::newRow("first step") << true << adv << "1 2 2" << 1 << "100"
                                << "110";
    QTest::newRow("last step") << true << adv << "2 2 2" << 3 << "010"
                               << "110";
    QTest::newRow("off line untouched") << false << adv << "2 2 2" << 2 << "---"
                                        << "---";
    QTest::newRow("easy untouched") << true << easy << "2 2 2" << 2 << "---"
                                    << "---";
}

void tst_TimingControls::actualizeInterp()
{
    QFETCH(bool, onLine);
    QFETCH(OperationMode, mode);
    QFETCH(QString, inRow);
    QFETCH(int, col);
    QFETCH(QString, checked);
    QFETCH(QString, enabled);
    Fixture f(inRow);
    f.robot.onLine = onLine;
    f.s.config.operationMode = mode;
    f.s.grid.setCursor(StepTable::FirstServoRow + 1, col);
    timing::toolsClicked(f.s);
    for (int i = 1; i <= 3; ++i) {
        const QChar c = checked[i - 1];
        const QChar e = enabled[i - 1];
        if (c == u'-') {
            // A dash is verified through the spy's change count, because the row does not say what
            // the items held before the click.
            QCOMPARE(f.spy.changes, 0);
            continue;
        }
        QCOMPARE(f.s.state.interpolationChecked(i), c == u'1');
        QCOMPARE(f.s.state.interpolationEnabled(i), e == u'1');
    }
    QCOMPARE(f.s.grid.cursorRow(), StepTable::FirstServoRow + 1);
}

QTEST_GUILESS_MAIN(tst_TimingControls)
#include "tst_timingcontrols.moc"
