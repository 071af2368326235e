/*
 * Drives the grid dialogs through their models, with fakes for the message boxes, the clipboard
 * and the robot. A model fills its grid from the session's configuration when it is built, so a
 * test sets s.config first. Edits then stay in the grid until ok() returns true and has stored
 * them in s.config; when it refuses, the messages are found in fe.messages. Grid row 0 and column
 * 0 hold captions, and row r belongs to the servo at index r + 3 of the configuration arrays, so
 * row 1 is index 4.
 */
#include "core/Numbers.h"
#include "core/Session.h"
#include "config/HomeDialogModel.h"
#include "core/KeyCodes.h"
#include "config/LimitsDialogModel.h"
#include "config/VelocityDialogModel.h"
#include "support/FakeFrontend.h"
#include "support/FakeRobotControl.h"

#include <QTest>

using namespace kavrel;

namespace {

// Types a text into the cursor's cell as key codes (digits only).
void type(ValueGrid& g, const QString& digits)
{
    for (QChar c : digits)
        g.keyDown(c.unicode());
}

// "a,b,c" as a list of cells.
QStringList cells(const char* commaSeparated)
{
    // split keeps empty parts, so ",70,,,0" gives five cells with the first, third and fourth
    // empty. velocityFillsMissing reads five entries by index and relies on this.
    return QString::fromLatin1(commaSeparated).split(u',');
}

QStringList messageTexts(const test::FakeFrontend& fe)
{
    QStringList out;
    for (const auto& m : fe.messages)
        out << m.text;
    return out;
}

} // namespace

// The limits, home and velocity dialogs without their windows.
class tst_GridDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls the slot with the _data suffix first and then runs the test of the same name
    // once for each row it added.
    void cellCheck_data();
    void cellCheck();
    void enterMovesOn_data();
    void enterMovesOn();
    void keysEditTheCell();
    void mouseDownChecksTheRememberedCell();
    void pasteFiltersAndSpreads_data();
    void pasteFiltersAndSpreads();
    void copyPutsSelectionOnClipboard();
    void titles();

    void limitsCheckOnOk();
    void limitsOkStoresAndCyclesOnLine();
    void limitsOkKeepsOtherUnits();
    void unreadableCellKeepsDialogOpen();

    void homeOkStoresAndClosedRefreshes();
    void homeOverMaximumOnOk();

    void velocityFillsMissing_data();
    void velocityFillsMissing();
    void velocitySwitchDoublesStored();
    void velocityOddStoredShowsHalf();
    void velocitySwitchesBeyondUnitsLocked();
    void velocityTooBigIsRefused();
    void cancelLeavesConfiguration();
};

void tst_GridDialogs::cellCheck_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("message");
    QTest::newRow("leading zeros") << u"007"_qs << u"7"_qs << false;
    QTest::newRow("empty reads 0") << QString() << u"0"_qs << false;
    // A half goes to the even neighbour, so 12.5 becomes 12 while 9.5 becomes 10.
    QTest::newRow("half to even down") << u"12.5"_qs << u"12"_qs << false;
    QTest::newRow("half to even up") << u"9.5"_qs << u"10"_qs << false;
    QTest::newRow("255 kept") << u"255"_qs << u"255"_qs << false;
    QTest::newRow("300 corrected") << u"300"_qs << u"255"_qs << true;
    // A single point reads as 0 without a message, unlike a text with two points, which is refused
    // in unreadableCellKeepsDialogOpen.
    QTest::newRow("lone point") << u"."_qs << u"0"_qs << false;
}

void tst_GridDialogs::cellCheck()
{
    QFETCH(QString, typed);
    QFETCH(QString, after);
    QFETCH(bool, message);
    test::FakeFrontend fe;
    Session s(fe.frontend());
    LimitsDialogModel d(s);
    d.grid().table().setCell(1, 1, typed);
    // validateEntry checks the cell under the cursor, which is (1, 1) in a new dialog, so no
    // putCursor is needed. It returns true even when it had to lower 300 to 255: a corrected cell
    // counts as valid.
    QVERIFY(d.grid().validateEntry());
    QCOMPARE(d.grid().table().cell(1, 1), after);
    QCOMPARE(fe.messages.size(), message ? 1 : 0);
    if (message) {
        QCOMPARE(fe.messages[0].title, u"Error!"_qs);
        QCOMPARE(fe.messages[0].text, u"The maximum value is 255"_qs);
        QCOMPARE(fe.messages[0].icon, MessageBoxes::Icon::Exclamation);
    }
}

void tst_GridDialogs::enterMovesOn_data()
{
    QTest::addColumn<int>("dialog"); // 0 limits, 1 velocity
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("toRow");
    QTest::addColumn<int>("toCol");
    QTest::newRow("limits: one row down") << 0 << 3 << 1 << 4 << 1;
    // With the default configuration the last row is 8. Enter goes from there to row 1 of the next
    // column, and from the last column back to column 1; limits has two value columns, velocity
    // five.
    QTest::newRow("limits: last row of 1 to top of 2") << 0 << 8 << 1 << 1 << 2;
    QTest::newRow("limits: last row of 2 to top of 1") << 0 << 8 << 2 << 1 << 1;
    QTest::newRow("velocity: last row of 3 to top of 4") << 1 << 8 << 3 << 1 << 4;
    QTest::newRow("velocity: last row of 5 to top of 1") << 1 << 8 << 5 << 1 << 1;
}

void tst_GridDialogs::enterMovesOn()
{
    QFETCH(int, dialog);
    QFETCH(int, row);
    QFETCH(int, col);
    test::FakeFrontend fe;
    Session s(fe.frontend());
    LimitsDialogModel limits(s);
    VelocityDialogModel velocity(s);
    // The grid belongs to its model, so both models are built here and outlive the reference.
    ValueGrid& g = dialog == 0 ? limits.grid() : velocity.grid();
    g.putCursor(row, col);
    // A value over the maximum shows that Enter checks the cell before it moves on.
    g.table().setCell(row, col, u"300"_qs);
    QVERIFY(g.keyDown(key::Enter));
    QCOMPARE(g.table().cell(row, col), u"255"_qs);
    QTEST(g.table().cursorRow(), "toRow");
    QTEST(g.table().cursorCol(), "toCol");
    // After the move the selection must be the one cell under the cursor, so that a later copy or
    // Delete does not reach the cell just left.
    const auto& sel = g.table().selection();
    QCOMPARE(sel.startRow, sel.endRow);
    QCOMPARE(sel.startCol, sel.endCol);
    QCOMPARE(sel.startRow, g.table().cursorRow());
    QCOMPARE(sel.startCol, g.table().cursorCol());
}

void tst_GridDialogs::keysEditTheCell()
{
    test::FakeFrontend fe;
    Session s(fe.frontend());
    HomeDialogModel d(s);
    ValueGrid& g = d.grid();
    TextTable& t = g.table();
    g.putCursor(2, 2);
    QCOMPARE(t.cell(2, 2), u"127"_qs);
    // Each Backspace drops the last character: "127" becomes "12", then "1". The 4 from the number
    // pad and the 2 from the main keys are then appended, giving "142".
    g.keyDown(key::Backspace);
    g.keyDown(key::Backspace);
    QCOMPARE(t.cell(2, 2), u"1"_qs);
    g.keyDown(key::Numpad0 + 4);
    g.keyDown(key::Digit0 + 2);
    g.keyDown('A'); // letters do nothing
    QCOMPARE(t.cell(2, 2), u"142"_qs);
    t.setCell(2, 2, u""_qs);
    g.keyDown(key::Backspace); // nothing to remove
    QCOMPARE(t.cell(2, 2), QString());
    // Arrows check the cell being left and let the grid move.
    t.setCell(2, 2, u"0400"_qs);
    // false leaves the key to the caller, which still has to move the cursor. Enter returns true
    // because keyDown moves the cursor itself.
    QVERIFY(!g.keyDown(key::Down));
    QCOMPARE(t.cell(2, 2), u"255"_qs);
    // Delete empties every cell of the selection.
    t.setSelection(3, 4, 1, 2);
    g.keyDown(key::Delete);
    // rangeText takes row, column, row, column, while setSelection above takes both rows and then
    // both columns. Four empty cells read as a tab within each row and a CR between the rows.
    QCOMPARE(t.rangeText(3, 1, 4, 2), u"\t\r\t"_qs);
    QCOMPARE(t.cell(5, 2), u"127"_qs);
}

void tst_GridDialogs::mouseDownChecksTheRememberedCell()
{
    test::FakeFrontend fe;
    Session s(fe.frontend());
    LimitsDialogModel d(s);
    ValueGrid& g = d.grid();
    type(g, u"0300"_qs); // row 1, column 1: "0" + "0300"
    // putCursor moves the cursor but not the remembered cell, so the two now differ: the cursor is
    // on (5, 2), the remembered cell is still (1, 1).
    g.putCursor(5, 2);   // keys moved the cursor elsewhere
    g.table().setCell(5, 2, u"999"_qs);
    g.mouseDown(3, 2);
    // The remembered cell (1, 1) was checked, not the cell the keys left.
    QCOMPARE(g.table().cell(1, 1), u"255"_qs);
    QCOMPARE(g.table().cell(5, 2), u"999"_qs);
    QCOMPARE(g.table().cursorRow(), 3);
    QCOMPARE(g.table().cursorCol(), 2);
    // The clicked cell is now the remembered one, to be checked at the next mouse down.
    QCOMPARE(g.rememberedRow(), 3);
    QCOMPARE(g.rememberedCol(), 2);
}

void tst_GridDialogs::pasteFiltersAndSpreads_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("cell11");
    QTest::addColumn<QString>("cell12");
    QTest::addColumn<QString>("cell21");
    // A character that is neither digit, point nor separator is replaced by 0, not dropped, so
    // "12a" gives "120" and "-5" further down gives "05".
    QTest::newRow("letter becomes 0") << u"12a"_qs << u"120"_qs << u"255"_qs << u"0"_qs;
    QTest::newRow("tab to the next cell") << u"12a\t7"_qs << u"120"_qs << u"7"_qs << u"0"_qs;
    QTest::newRow("decimal kept until checked") << u"12.5"_qs << u"12.5"_qs << u"255"_qs << u"0"_qs;
    // CR LF has to count as one row break; taken as two, it would put the "3" in row 3 instead of
    // cell (2, 1).
    QTest::newRow("CR LF rows, final line break")
        << u"1\t2\r\n3\t4\r\n"_qs << u"1"_qs << u"2"_qs << u"3"_qs;
    QTest::newRow("LF rows") << u"5\n6"_qs << u"5"_qs << u"255"_qs << u"6"_qs;
    QTest::newRow("minus sign") << u"-5"_qs << u"05"_qs << u"255"_qs << u"0"_qs;
}

void tst_GridDialogs::pasteFiltersAndSpreads()
{
    QFETCH(QString, clip);
    test::FakeFrontend fe;
    Session s(fe.frontend());
    // Cell (1, 2) shows this value, so the rows that expect 255 there say that a clip of one
    // column leaves the second column alone. It must be set before the model is built.
    s.config.finalHome[4] = 255;
    // The home grid spreads a paste into one cell over its neighbours.
    HomeDialogModel d(s);
    fe.clipboard.setText(clip);
    d.grid().paste();
    const TextTable& t = d.grid().table();
    QTEST(t.cell(1, 1), "cell11");
    QTEST(t.cell(1, 2), "cell12");
    QTEST(t.cell(2, 1), "cell21");
    QCOMPARE(t.cell(1, 0), u"1"_qs); // captions untouched
    QVERIFY(fe.messages.isEmpty());
}

void tst_GridDialogs::copyPutsSelectionOnClipboard()
{
    test::FakeFrontend fe;
    Session s(fe.frontend());
    s.config.lowerLimit[5] = 10;
    s.config.upperLimit[5] = 200;
    LimitsDialogModel d(s);
    // The clipboard starts with link information, so the test can see that a copy replaces the
    // text and removes the link as well.
    fe.clipboard.setLinkedText(u"old"_qs, u"app|topic!item"_qs);
    d.grid().table().setSelection(1, 2, 1, 2);
    d.grid().copy();
    // Cells are joined by tabs and rows by a single CR. The first row holds the default limits,
    // the second those set above at index 5.
    QCOMPARE(fe.clipboard.text(), u"0\t255\r10\t200"_qs);
    QVERIFY(!fe.clipboard.hasLinkInfo());
}

void tst_GridDialogs::titles()
{
    test::FakeFrontend fe;
    Session s(fe.frontend());
    s.config.configPath = u"/home/me/Robot.CFG"_qs;
    QCOMPARE(LimitsDialogModel(s).title(), u"Upper and Lower limits - /home/me/Robot.CFG"_qs);
    QCOMPARE(HomeDialogModel(s).title(), u"Home Procedure settings - /home/me/Robot.CFG"_qs);
    QCOMPARE(VelocityDialogModel(s).title(), u"Velocity set - /home/me/Robot.CFG"_qs);
    // Without a path the caption ends in a full stop instead of " - " and the path. Each title
    // comes from a newly built model, so it reflects the path of that moment.
    s.config.configPath.clear();
    QCOMPARE(LimitsDialogModel(s).title(), u"Upper and Lower limits."_qs);
    QCOMPARE(HomeDialogModel(s).title(), u"Home Procedure settings."_qs);
    QCOMPARE(VelocityDialogModel(s).title(), u"Velocity set."_qs);
}

void tst_GridDialogs::limitsCheckOnOk()
{
    test::FakeFrontend fe;
    Session s(fe.frontend());
    LimitsDialogModel d(s);
    TextTable& t = d.grid().table();
    t.setCell(2, 1, u"200"_qs);
    t.setCell(2, 2, u"100"_qs);
    t.setCell(5, 1, u"50"_qs);
    t.setCell(5, 2, u""_qs); // empty reads 0
    t.setCell(3, 1, u"200"_qs);
    t.setCell(3, 2, u"200"_qs); // equal is fine
    t.setCell(4, 2, u"300"_qs);
    // One OK reports both kinds of error: the cell over the maximum is set to 255 with its own
    // message, then all rows with crossed limits share a single one. Row 3, with 200 on both
    // sides, is not listed.
    QVERIFY(!d.ok());
    QCOMPARE(
        messageTexts(fe),
        (QStringList{u"Row 4: The maximum value is 255"_qs,
                     u"Error on line(s) : 2 5\rUpper limit must be greater than lower limit"_qs}));
    QCOMPARE(t.cell(4, 2), u"255"_qs);
    QCOMPARE(s.config.lowerLimit[5], 0); // nothing stored
    t.setCell(2, 2, u"220"_qs);
    t.setCell(5, 2, u"60"_qs);
    // Cleared so that the check after the second OK sees only messages from that call.
    fe.messages.clear();
    QVERIFY(d.ok());
    QVERIFY(fe.messages.isEmpty());
    QCOMPARE(s.config.lowerLimit[5], 200);
    QCOMPARE(s.config.upperLimit[5], 220);
    QCOMPARE(s.config.lowerLimit[6], 200);
    QCOMPARE(s.config.upperLimit[6], 200);
}

void tst_GridDialogs::limitsOkStoresAndCyclesOnLine()
{
    test::FakeFrontend fe;
    Session s(fe.frontend());
    // Notes the order of the calls and passes each one on to the fake. Counting the calls would
    // not show whether off came before on.
    struct Recorder : test::FakeRobotControl
    {
        QStringList calls;
        void selectOnLine() override
        {
            calls << u"on"_qs;
            FakeRobotControl::selectOnLine();
        }
        void selectOffLine() override
        {
            calls << u"off"_qs;
            FakeRobotControl::selectOffLine();
        }
    } robot;
    s.setRobot(&robot);
    {
        LimitsDialogModel d(s);
        QVERIFY(d.ok());
        QVERIFY(robot.calls.isEmpty()); // Off Line: nothing to do
    }
    robot.onLine = true;
    LimitsDialogModel d(s);
    d.grid().table().setCell(1, 1, u"30"_qs);
    QVERIFY(d.ok());
    QCOMPARE(s.config.lowerLimit[4], 30);
    // Off has to come before on; the other way round the robot would be left Off Line after the
    // OK.
    QCOMPARE(robot.calls, (QStringList{u"off"_qs, u"on"_qs}));
}

void tst_GridDialogs::limitsOkKeepsOtherUnits()
{
    test::FakeFrontend fe;
    Session s(fe.frontend());
    s.config.sscCount = 2;
    s.config.lowerLimit[19] = 77; // last servo of unit 2
    s.config.lowerLimit[20] = 66; // unit 3, not in use
    LimitsDialogModel d(s);
    // Two units of eight servos give 16 rows. Row 16 is index 19, and index 20 has no row, so OK
    // must leave its 66 as it is.
    QCOMPARE(d.grid().lastRow(), 16);
    QCOMPARE(d.grid().table().cell(16, 1), u"77"_qs);
    QCOMPARE(d.grid().table().cell(0, 1), u"Lower Limits"_qs);
    QCOMPARE(d.grid().table().cell(0, 2), u"Upper Limits"_qs);
    d.grid().table().setCell(16, 1, u"5"_qs);
    QVERIFY(d.ok());
    QCOMPARE(s.config.lowerLimit[19], 5);
    QCOMPARE(s.config.lowerLimit[20], 66);
}

void tst_GridDialogs::unreadableCellKeepsDialogOpen()
{
    // Two points after a paste: the text is kept for correction, both when
    // the cell is left and on OK.
    test::FakeFrontend fe;
    Session s(fe.frontend());
    // The three dialogs share one session and each round tries one of them, so a value stored by a
    // refused OK would still be there for the comparison with the defaults at the end.
    for (int dialog = 0; dialog < 3; ++dialog) {
        fe.messages.clear();
        LimitsDialogModel limits(s);
        HomeDialogModel home(s);
        VelocityDialogModel velocity(s);
        ValueGrid& g = dialog == 0 ? limits.grid() : dialog == 1 ? home.grid() : velocity.grid();
        g.putCursor(2, 1);
        g.table().setCell(2, 1, u"1..2"_qs);
        QVERIFY(!g.validateEntry());
        QCOMPARE(g.table().cell(2, 1), u"1..2"_qs);
        const bool accepted = dialog == 0 ? limits.ok() : dialog == 1 ? home.ok() : velocity.ok();
        QVERIFY(!accepted);
        // One message comes from validateEntry and one from ok(). The second has to name row and
        // column, since OK checks the whole grid and the faulty cell need not be the one under the
        // cursor.
        QCOMPARE(fe.messages.size(), 2);
        QCOMPARE(fe.messages[1].title, u"Error!"_qs);
        QVERIFY2(fe.messages[1].text.contains(u"Row 2, column 1: \"1..2\""_qs),
                 qPrintable(fe.messages[1].text));
        QCOMPARE(g.table().cell(2, 1), u"1..2"_qs);
    }
    const RobotConfig defaults;
    QCOMPARE(s.config.lowerLimit, defaults.lowerLimit);
    QCOMPARE(s.config.intermediateHome, defaults.intermediateHome);
    QCOMPARE(s.config.velocity, defaults.velocity);
}

void tst_GridDialogs::homeOkStoresAndClosedRefreshes()
{
    test::FakeFrontend fe;
    Session s(fe.frontend());
    test::FakeRobotControl robot;
    s.setRobot(&robot);
    s.config.captions[4] = u"Hip"_qs;
    HomeDialogModel d(s);
    TextTable& t = d.grid().table();
    QCOMPARE(t.cell(0, 1), u"Intermediarie"_qs);
    QCOMPARE(t.cell(0, 2), u"Home position"_qs);
    QCOMPARE(t.cell(1, 0), u"Hip"_qs);
    QCOMPARE(t.cell(1, 2), u"127"_qs);
    t.setCell(1, 1, u"12.5"_qs);
    t.setCell(8, 2, u""_qs);
    QVERIFY(d.ok());
    // Values are rounded on the way into the configuration as in a cell check, so 12.5 is stored
    // as 12, and the emptied cell of row 8 as 0.
    QCOMPARE(s.config.intermediateHome[4], 12);
    QCOMPARE(s.config.finalHome[11], 0);
    QCOMPARE(robot.refreshes, 0);
    // closed is static and takes only the session. The refresh of the robot belongs to closing the
    // dialog, not to OK, which left the count at 0.
    HomeDialogModel::closed(s);
    QCOMPARE(robot.refreshes, 1);
}

void tst_GridDialogs::homeOverMaximumOnOk()
{
    test::FakeFrontend fe;
    Session s(fe.frontend());
    HomeDialogModel d(s);
    TextTable& t = d.grid().table();
    t.setCell(3, 1, u"256"_qs);
    t.setCell(3, 2, u"1000"_qs);
    QVERIFY(!d.ok());
    // There is a message for each cell over the maximum, but its text names only the row, so two
    // cells in row 3 give the same text twice.
    QCOMPARE(messageTexts(fe), (QStringList{u"Row 3: The maximum value is 255"_qs,
                                            u"Row 3: The maximum value is 255"_qs}));
    QCOMPARE(t.cell(3, 1), u"255"_qs);
    QCOMPARE(t.cell(3, 2), u"255"_qs);
    // The first OK corrects the grid but stores nothing, so the default 127 is still there. The
    // second finds 255 in the cells and stores it.
    QCOMPARE(s.config.finalHome[6], 127);
    QVERIFY(d.ok());
    QCOMPARE(s.config.finalHome[6], 255);
}

void tst_GridDialogs::velocityFillsMissing_data()
{
    QTest::addColumn<QStringList>("entered"); // levels 1..5
    QTest::addColumn<QStringList>("filled");
    QTest::addColumn<QStringList>("messages");
    const QString confirm = u"Missing data automatically included."_qs;
    const QString adopted = u"You should enter a max speed value. Adopted .20 sec/60 deg."_qs;
    // Level j is filled with the maximum times 6 - j: a maximum of 18 gives 90, 72, 54, 36 for
    // levels 1 to 4.
    QTest::newRow("only the maximum")
        << cells(",,,,18") << cells("90,72,54,36,18") << QStringList{confirm};
    // A maximum of 0 counts as missing and is replaced by 20, from which the gaps are filled. The
    // 70 that was entered stays, although 80 would be the computed value.
    QTest::newRow("maximum 0") << cells(",70,,,0") << cells("100,70,60,40,20")
                               << QStringList{adopted, confirm};
    QTest::newRow("all empty") << cells(",,,,") << cells("100,80,60,40,20")
                               << QStringList{adopted, confirm};
    // The multiples use the rounded maximum, 10, while the cell itself keeps "9.5".
    QTest::newRow("fractional maximum")
        << cells(",,,,9.5") << cells("50,40,30,20,9.5") << QStringList{confirm};
}

void tst_GridDialogs::velocityFillsMissing()
{
    QFETCH(QStringList, entered);
    QFETCH(QStringList, filled);
    test::FakeFrontend fe;
    Session s(fe.frontend());
    s.config.sscCount = 2;
    VelocityDialogModel d(s);
    TextTable& t = d.grid().table();
    // A row of the second unit.
    for (int j = 1; j <= 5; ++j)
        t.setCell(11, j, entered[j - 1]);
    // An OK that had to fill cells returns false and leaves the dialog open with the filled values
    // in view. Only the second OK, with nothing left to fill, stores them.
    QVERIFY(!d.ok());
    QStringList row;
    for (int j = 1; j <= 5; ++j)
        row << t.cell(11, j);
    QCOMPARE(row, filled);
    QTEST(messageTexts(fe), "messages");
    QCOMPARE(fe.messages.last().title, u"Confirm"_qs);
    QCOMPARE(s.config.velocityAt(14, 5), 20); // not stored yet
    fe.messages.clear();
    QVERIFY(d.ok());
    QVERIFY(fe.messages.isEmpty());
    // The configuration holds 16-bit whole numbers, so the cell text goes through num::readInt16
    // before the comparison; a text such as "9.5" cannot be stored as it stands.
    for (int j = 1; j <= 5; ++j)
        QCOMPARE(s.config.velocityAt(14, j), num::readInt16(filled[j - 1]).value());
}

void tst_GridDialogs::velocitySwitchDoublesStored()
{
    test::FakeFrontend fe;
    Session s(fe.frontend());
    {
        VelocityDialogModel d(s);
        QCOMPARE(d.grid().table().cell(0, 3), u"Meduim"_qs);
        d.setSwitched(0, true);
        d.grid().table().setCell(1, 5, u"18"_qs);
        QVERIFY(d.ok());
    }
    QCOMPARE(s.config.sscSwitch[0], 1);
    // With the unit's switch on, the stored number is twice the one shown: 18 becomes 36. The 100
    // in column 1 was not edited, yet it is doubled to 200 too.
    QCOMPARE(s.config.velocityAt(4, 5), 36);
    QCOMPARE(s.config.velocityAt(4, 1), 200);
    VelocityDialogModel again(s);
    QVERIFY(again.isSwitched(0));
    // A new dialog halves the stored numbers again, 36 to 18 and 200 to 100, so opening and
    // closing with OK does not make them grow.
    QCOMPARE(again.grid().table().cell(1, 5), u"18"_qs);
    QCOMPARE(again.grid().table().cell(1, 1), u"100"_qs);
    // The filling ends on the last row of the Maximum column.
    QCOMPARE(again.grid().table().cursorRow(), 8);
    QCOMPARE(again.grid().table().cursorCol(), 5);
}

void tst_GridDialogs::velocityOddStoredShowsHalf()
{
    test::FakeFrontend fe;
    Session s(fe.frontend());
    s.config.sscSwitch[0] = 1;
    // The level is the first index and the servo the second, so this is row 1, column 5. With the
    // switch on, 19 is shown as 9.5.
    s.config.velocity[5][4] = 19;
    VelocityDialogModel d(s);
    ValueGrid& g = d.grid();
    QCOMPARE(g.table().cell(1, 5), u"9.5"_qs);
    g.putCursor(1, 5);
    // Checking the cell rounds the half to even, so the shown 9.5 turns into 10 as soon as the
    // cell is left, even without an edit.
    g.validateEntry();
    QCOMPARE(g.table().cell(1, 5), u"10"_qs);
}

void tst_GridDialogs::velocitySwitchesBeyondUnitsLocked()
{
    test::FakeFrontend fe;
    Session s(fe.frontend());
    s.config.sscCount = 2;
    s.config.sscSwitch[5] = 1;
    VelocityDialogModel d(s);
    // Units count from 0 here, so with two in use 0 and 1 can be switched and 2 cannot.
    QVERIFY(d.canSwitch(1));
    QVERIFY(!d.canSwitch(2));
    // setSwitched has no effect on a locked unit, in either direction. The switch stored for unit
    // 5 therefore survives the OK.
    d.setSwitched(5, false);
    d.setSwitched(2, true);
    QVERIFY(d.isSwitched(5));
    QVERIFY(!d.isSwitched(2));
    QVERIFY(d.ok());
    QCOMPARE(s.config.sscSwitch[5], 1);
    QCOMPARE(s.config.sscSwitch[2], 0);
}

void tst_GridDialogs::velocityTooBigIsRefused()
{
    // OK checks no upper bound, but a value that does not fit the stored
    // 16-bit number once doubled cannot be stored.
    test::FakeFrontend fe;
    Session s(fe.frontend());
    VelocityDialogModel d(s);
    d.setSwitched(0, true);
    // Doubled, this is 40000, above the 16-bit limit of 32767. The 16000 tried below becomes 32000
    // and fits.
    d.grid().table().setCell(3, 2, u"20000"_qs);
    QVERIFY(!d.ok());
    QCOMPARE(
        messageTexts(fe),
        QStringList{u"Error on line(s) : 3\rThe velocity values are too big to be stored."_qs});
    // A refused OK stores nothing at all, so the switch set above has not reached the
    // configuration either.
    QCOMPARE(s.config.sscSwitch[0], 0);
    d.grid().table().setCell(3, 2, u"16000"_qs);
    QVERIFY(d.ok());
    QCOMPARE(s.config.velocityAt(6, 2), 32000);
}

void tst_GridDialogs::cancelLeavesConfiguration()
{
    // A dialog that is closed without OK stores nothing: the edits live in
    // its own grid.
    test::FakeFrontend fe;
    Session s(fe.frontend());
    // A full copy, taken before the models exist, to compare with once they are gone. The block
    // below ends their lifetime, so a model that stored its edits on destruction would be caught
    // as well.
    const RobotConfig before = s.config;
    {
        LimitsDialogModel l(s);
        l.grid().table().setCell(1, 1, u"9"_qs);
        HomeDialogModel h(s);
        h.grid().table().setCell(1, 2, u"9"_qs);
        VelocityDialogModel v(s);
        v.grid().table().setCell(1, 5, u"9"_qs);
        v.setSwitched(0, true);
    }
    QCOMPARE(s.config.lowerLimit, before.lowerLimit);
    QCOMPARE(s.config.finalHome, before.finalHome);
    QCOMPARE(s.config.velocity, before.velocity);
    QCOMPARE(s.config.sscSwitch, before.sscSwitch);
}

// Runs with a QCoreApplication and no display, so the models and fakes used here must not need
// widgets.
QTEST_GUILESS_MAIN(tst_GridDialogs)
#include "tst_griddialogs.moc"
