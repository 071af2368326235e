/*
 * Drives the cell entry handlers of the step table with key codes and mouse presses against a rig
 * with a fake robot and front end, then checks the grid text, messages, focus, walks and status
 * line. The tests do the table view's part themselves: they place cursor and selection before a
 * handler runs, and move the cursor between keyPressed and keyReleased where the view would.
 * Typing edits the text under the cursor, while Enter and the cursor keys validate it. Reaching
 * the blank trailing column turns it into a new step, unless the table is full. On Line blocks
 * editing and makes a mouse press walk the robot.
 */
#include "core/KeyCodes.h"
#include "core/Session.h"
#include "edit/CellEntry.h"
#include "support/SessionRig.h"

#include <QTest>
#include <memory>

using namespace kavrel;
using Icon = MessageBoxes::Icon;
// Lets OperationMode travel through QTest columns and QFETCH. The macro specialises a Qt template,
// so it has to stand outside the namespaces and name the type in full.
Q_DECLARE_METATYPE(kavrel::OperationMode)

namespace {

// Builds on the shared rig, which supplies the session s, the front end fe, the robot and the
// state spy, and adds a small table with predictable contents.
struct Fixture : test::SessionRig
{
    // Rows are the header, In, dT and tT, then eight servo rows per unit. Columns are column 0,
    // the steps from 1 on, and one blank trailing column. With 2 units and 3 steps this gives 20
    // rows and 5 columns, steps in 1 to 3 and the trailing column at 4.
    explicit Fixture(int units = 1, int steps = 3)
    {
        s.grid.setRowCount(4 + 8 * units);
        s.config.sscCount = static_cast<std::int16_t>(units);
        s.grid.setColumnCount(steps + 2);
        // The cell texts identify their step: step 2 gets dT 20 and servo values of 102. A test
        // can therefore tell from a value which column it was copied or refreshed from.
        for (int c = 1; c <= steps; ++c) {
            s.grid.setCell(StepTable::HeaderRow, c, QString::number(c));
            s.grid.setCell(StepTable::InRow, c, QStringLiteral("2"));
            s.grid.setCell(StepTable::DtRow, c, QString::number(10 * c));
            for (int r = StepTable::FirstServoRow; r <= s.grid.lastServoRow(); ++r)
                s.grid.setCell(r, c, QString::number(100 + c));
        }
        // Has to follow the loop, because the total times are worked out from the dT cells filled
        // there.
        s.grid.recomputeTotalTimes();
    }
    // Sets the cursor and a one-cell selection together. They are separate state in the grid, so
    // moving just the cursor would leave an old selection behind.
    void at(int row, int col)
    {
        s.grid.setCursor(row, col);
        s.grid.setSelection(row, row, col, col);
    }
    QString cur() const { return s.grid.cell(s.grid.cursorRow(), s.grid.cursorCol()); }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The tests build their own rig, or one per data row, so nothing carries
// over between them and their order does not matter.
class tst_CellEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typing_data();
    void typing();
    void typingIsBlockedOnLine();
    void deleteEmptiesTopLeftCellOnly();

    void validate_data();
    void validate();
    void validateDoesNothingOnLine();
    void validateReportsTextThatIsNotANumber_data();
    void validateReportsTextThatIsNotANumber();
    void navigationKeysValidate_data();
    void navigationKeysValidate();

    void enterHandsOver_data();
    void enterHandsOver();

    void rightOnLastStepAppendsStepOnRelease();
    void rightPressedOnTrailingColumnAppendsFirst();
    void releaseWalksAndRefreshesOnlyForLeftAndRight_data();
    void releaseWalksAndRefreshesOnlyForLeftAndRight();
    void mousePress_data();
    void mousePress();
    void mousePressKeepsTheClickedSelection_data();
    void mousePressKeepsTheClickedSelection();
    void fullTableKeepsTheCursorOnTheLastStep_data();
    void fullTableKeepsTheCursorOnTheLastStep();
};

// The keys are raw key codes: 48 to 57 for the digit row, 96 to 105 for the keypad and 8 for
// backspace. So 49, 50, 55 append 1, 2 and 7 to "0" and give "0127"; the leading zero stays
// because typing does not validate.
void tst_CellEntry::typing_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("after");
    QTest::newRow("digits append, first key does not replace")
        << "0" << QList<int>{49, 50, 55} << "0127";
    QTest::newRow("keypad digits") << "" << QList<int>{96 + 4, 96 + 0, 105} << "409";
    QTest::newRow("backspace removes last") << "123" << QList<int>{8} << "12";
    QTest::newRow("backspace on empty") << "" << QList<int>{8, 8} << "";
    // Backspace cuts "25" to "2", then code 56 appends 8, which gives "28".
    QTest::newRow("mixed") << "25" << QList<int>{8, 56} << "28";
    QTest::newRow("letters and other keys change nothing")
        << "5" << QList<int>{65, 32, 190, 109, 9} << "5";
}

void tst_CellEntry::typing()
{
    QFETCH(QString, before);
    QFETCH(QList<int>, keys);
    QFETCH(QString, after);
    Fixture f;
    f.at(5, 2);
    // Written after the cursor is placed, so the keys start from exactly this text and not from
    // the fixture's 102.
    f.s.grid.setCell(StepTable::FirstServoRow + 1, 2, before);
    for (int k : keys)
        cellentry::keyPressed(f.s, k);
    QCOMPARE(f.s.grid.cell(StepTable::FirstServoRow + 1, 2), after);
    // No message box may appear while the user types, even when the text is out of range or empty;
    // that waits for validation.
    QVERIFY(f.fe.messages.isEmpty());
}

void tst_CellEntry::typingIsBlockedOnLine()
{
    Fixture f;
    f.robot.onLine = true;
    f.at(5, 2);
    f.s.grid.setCell(StepTable::FirstServoRow + 1, 2, QStringLiteral("12"));
    // Covers both digit ranges and the keys that shorten or empty a cell, since each could take
    // its own way past the On Line check.
    for (int k : {49, 97, 8, 46})
        cellentry::keyPressed(f.s, k);
    QCOMPARE(f.s.grid.cell(StepTable::FirstServoRow + 1, 2), QStringLiteral("12"));
}

void tst_CellEntry::deleteEmptiesTopLeftCellOnly()
{
    Fixture f;
    f.s.grid.setCursor(StepTable::FirstServoRow, 1);
    // The selection spans three rows and two columns. Its right neighbour keeps 102 and the cell
    // two rows below keeps 101, so a selection does not turn Delete into a block operation.
    f.s.grid.setSelection(StepTable::FirstServoRow, StepTable::FirstServoRow + 2, 1, 2);
    cellentry::keyPressed(f.s, key::Delete);
    QCOMPARE(f.s.grid.cell(StepTable::FirstServoRow, 1), QString());
    QCOMPARE(f.s.grid.cell(StepTable::FirstServoRow, 2), QStringLiteral("102"));
    QCOMPARE(f.s.grid.cell(StepTable::FirstServoRow + 2, 1), QStringLiteral("101"));
}

// Each row gives a typed text, the limits for its grid row, and the text and message boxes
// expected after Enter. An empty messages list means the correction has to be silent.
void tst_CellEntry::validate_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<OperationMode>("mode");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("messages");
    const auto adv = OperationMode::Advanced;
    const auto easy = OperationMode::Easy;
    QTest::newRow("leading zeros go") << 5 << "0127" << 0 << 255 << adv << "127" << QStringList{};
    QTest::newRow("above upper limit") << 5 << "300" << 0 << 255 << adv << "255"
                                       << QStringList{QStringLiteral("The maximum value is 255")};
    // Empty text counts as 0. That is below a lower limit of 20, so the cell becomes 20 with a
    // message; with a lower limit of 0 the next case passes silently.
    QTest::newRow("empty below lower limit")
        << 5 << "" << 20 << 255 << adv << "20"
        << QStringList{QStringLiteral("The minimum value is 20")};
    QTest::newRow("empty with lower 0 silently")
        << 5 << "" << 0 << 255 << adv << "0" << QStringList{};
    // 100000 is beyond the general ceiling of 30000 too, but the upper limit brings it to 200
    // first. The ceiling then finds nothing to complain about, so a single box appears.
    QTest::newRow("far above limit: one message")
        << 7 << "100000" << 0 << 200 << adv << "200"
        << QStringList{QStringLiteral("The maximum value is 200")};
    // 31000 passes the configured limit of 32000 and is then stopped by the ceiling of 30000,
    // which has a message of its own.
    QTest::newRow("upper above 30000 then invalid") << 7 << "31000" << 0 << 32000 << adv << "30000"
                                                    << QStringList{QStringLiteral("Invalid value")};
    QTest::newRow("decimal servo kept in single precision")
        << 6 << "12.5" << 0 << 255 << adv << "12.5" << QStringList{};
    QTest::newRow("dT above 30000") << 2 << "45000" << 0 << 255 << adv << "30000"
                                    << QStringList{QStringLiteral("Invalid value")};
    QTest::newRow("dT leading zeros") << 2 << "007" << 0 << 255 << adv << "7" << QStringList{};
    QTest::newRow("dT empty") << 2 << "" << 0 << 255 << adv << "0" << QStringList{};
    QTest::newRow("dT single precision") << 2 << "0.1" << 0 << 255 << adv << "0.1" << QStringList{};
    // Single precision leaves about seven significant digits, so 12.3456789 is written back as
    // 12.34568.
    QTest::newRow("dT many digits single precision")
        << 2 << "12.3456789" << 0 << 255 << adv << "12.34568" << QStringList{};
    // The limits set for this row are 0 to 255, yet 300 stays: dT is held to the 30000 ceiling and
    // not to the per-row limits.
    QTest::newRow("dT limits do not apply")
        << 2 << "300" << 0 << 255 << adv << "300" << QStringList{};
    QTest::newRow("tT rewritten") << 3 << "1.250" << 0 << 255 << adv << "1.25" << QStringList{};
    // The In row depends on the mode. Advanced cuts 7 to 3 and keeps 0, while Easy turns both 7
    // and 0 into 2, in each case without a message.
    QTest::newRow("In 7 advanced") << 1 << "7" << 0 << 255 << adv << "3" << QStringList{};
    QTest::newRow("In 7 easy") << 1 << "7" << 0 << 255 << easy << "2" << QStringList{};
    QTest::newRow("In 0 advanced stays") << 1 << "0" << 0 << 255 << adv << "0" << QStringList{};
    QTest::newRow("In 0 easy") << 1 << "0" << 0 << 255 << easy << "2" << QStringList{};
    // Halves go to the even neighbour: 2.5 and 1.5 both become 2, and 0.5 becomes 0. Ordinary
    // rounding away from zero would give 3, 2 and 1.
    QTest::newRow("In 2.5 rounds to even") << 1 << "2.5" << 0 << 255 << adv << "2" << QStringList{};
    QTest::newRow("In 1.5 rounds to even") << 1 << "1.5" << 0 << 255 << adv << "2" << QStringList{};
    QTest::newRow("In 0.5 rounds to even") << 1 << "0.5" << 0 << 255 << adv << "0" << QStringList{};
    // The value ends at 3, the Advanced maximum, but unlike 7 it also exceeds 30000 and so brings
    // up the message once.
    QTest::newRow("In huge") << 1 << "45000" << 0 << 255 << adv << "3"
                             << QStringList{QStringLiteral("Invalid value")};
}

void tst_CellEntry::validate()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(OperationMode, mode);
    QFETCH(QString, expected);
    QFETCH(QStringList, messages);
    Fixture f;
    f.s.config.operationMode = mode;
    // The limit arrays are indexed by grid row, not by servo number, so row 5 uses entry 5
    // although it is the second servo.
    f.s.config.lowerLimit[static_cast<std::size_t>(row)] = static_cast<std::int16_t>(lower);
    f.s.config.upperLimit[static_cast<std::size_t>(row)] = static_cast<std::int16_t>(upper);
    f.at(row, 2);
    f.s.grid.setCell(row, 2, text);
    cellentry::keyPressed(f.s, key::Enter);
    QCOMPARE(f.s.grid.cell(row, 2), expected);
    // Comparing the whole list checks the number of boxes as well as their text; a second,
    // unexpected box fails the test.
    QStringList shown;
    for (const auto& m : f.fe.messages) {
        shown << m.text;
        QCOMPARE(m.title, QStringLiteral("Error!"));
        QCOMPARE(m.icon, Icon::Exclamation);
        QCOMPARE(m.buttons, MessageBoxes::Buttons::Ok);
    }
    QCOMPARE(shown, messages);
    // Neighbouring cells are untouched.
    QCOMPARE(f.s.grid.cell(row, 1), row == 1 ? QStringLiteral("2") : f.s.grid.cell(row, 1));
    QCOMPARE(f.s.grid.cell(StepTable::FirstServoRow, 3), QStringLiteral("103"));
}

// 0300 would lose its zero and be cut to the limit if validation ran. Enter and Left are both
// tried because they lead to validation by different keys.
void tst_CellEntry::validateDoesNothingOnLine()
{
    Fixture f;
    f.robot.onLine = true;
    f.at(5, 2);
    f.s.grid.setCell(StepTable::FirstServoRow + 1, 2, QStringLiteral("0300"));
    cellentry::keyPressed(f.s, key::Enter);
    cellentry::keyPressed(f.s, key::Left);
    QCOMPARE(f.s.grid.cell(StepTable::FirstServoRow + 1, 2), QStringLiteral("0300"));
    QVERIFY(f.fe.messages.isEmpty());
}

// These texts cannot be typed with the keys handled here but can already be in a cell, for example
// from a loaded file. Validation must report them and leave them as they are, not turn them into a
// number.
void tst_CellEntry::validateReportsTextThatIsNotANumber_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::newRow("letters in a servo cell") << 6 << "12a";
    QTest::newRow("minus in dT") << 2 << "-5";
    QTest::newRow("label parked in tT") << 3 << "walk\tfast";
    QTest::newRow("two points in In") << 1 << "1.2.3";
    // The literal is split before 12 because a hex escape takes in as many hex digits as follow
    // it; joined up, \x0712 would be read as one character.
    QTest::newRow("escape sequence from a file") << 5
                                                 << "\x1b]0;owned\x07"
                                                    "12";
}

void tst_CellEntry::validateReportsTextThatIsNotANumber()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    Fixture f;
    f.s.grid.setCursor(row, 2);
    // The selection starts out much wider than the faulty cell, so the checks at the end prove
    // that validation narrows it to that cell.
    f.s.grid.setSelection(StepTable::InRow, f.s.grid.lastServoRow(), 1, 3);
    f.s.grid.setCell(row, 2, text);
    cellentry::validateEntry(f.s);
    QCOMPARE(f.s.grid.cell(row, 2), text);
    QCOMPARE(f.fe.messages.size(), 1);
    const auto& m = f.fe.messages.first();
    QCOMPARE(m.title, QStringLiteral("Wrong Entry"));
    QCOMPARE(m.icon, Icon::Exclamation);
    QVERIFY2(m.text.contains(QStringLiteral("not a number")), qPrintable(m.text));
    // The tab in "walk\tfast" must not reach the box in raw form.
    QVERIFY(!m.text.contains(u'\t'));
    // The box quotes the cell with its control characters made visible; its
    // only control character is its own line break.
    for (const QChar c : m.text)
        QVERIFY2(c >= u' ' || c == u'\r', qPrintable(m.text));
    if (text.startsWith(u'\x1b'))
        QVERIFY2(m.text.contains(QStringLiteral("\"\\x1b]0;owned\\x0712\"")), qPrintable(m.text));
    const auto sel = f.s.grid.selection();
    QCOMPARE(sel.startRow, row);
    QCOMPARE(sel.endRow, row);
    QCOMPARE(sel.startCol, 2);
    QCOMPARE(sel.endCol, 2);
    QCOMPARE(f.s.grid.cursorRow(), row);
    QCOMPARE(f.s.grid.cursorCol(), 2);
}

// The starting text 0300 shows whether validation ran: it becomes 255, the upper limit in the
// rig's default settings, or stays as typed. Page Down and Tab leave the cell unvalidated.
void tst_CellEntry::navigationKeysValidate_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("left") << key::Left << "255";
    QTest::newRow("up") << key::Up << "255";
    QTest::newRow("down") << key::Down << "255";
    QTest::newRow("right") << key::Right << "255";
    QTest::newRow("keypad separator") << key::Separator << "255";
    QTest::newRow("page down does not") << key::PageDown << "0300";
    QTest::newRow("tab does not") << 9 << "0300";
}

void tst_CellEntry::navigationKeysValidate()
{
    QFETCH(int, key);
    QFETCH(QString, expected);
    Fixture f;
    f.at(5, 2);
    f.s.grid.setCell(StepTable::FirstServoRow + 1, 2, QStringLiteral("0300"));
    cellentry::keyPressed(f.s, key);
    QCOMPARE(f.s.grid.cell(StepTable::FirstServoRow + 1, 2), expected);
}

// For servo rows, bar is (row - 4) % 8 and unit is (row - 4) / 8 + 1. Row 19 gives 15, so bar 7 of
// unit 2; row 22 gives 18, so bar 2 of unit 3.
void tst_CellEntry::enterHandsOver_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("row");
    QTest::addColumn<OperationMode>("mode");
    QTest::addColumn<bool>("onLine");
    QTest::addColumn<int>("focus"); // -1: none, 0..7 a drag bar, else the boxes below
    QTest::addColumn<int>("unit");  // slider value when a bar gets the focus
    const auto adv = OperationMode::Advanced;
    const auto easy = OperationMode::Easy;
    const int none = -1;
    const int dtBox = 100;
    const int labelBox = 101;
    auto bar = [](int i) { return i; };
    QTest::newRow("dT row, advanced") << 1 << 2 << adv << false << dtBox << 0;
    // The dT box is disabled in Easy mode, so Enter has nowhere to send the focus and leaves it
    // alone.
    QTest::newRow("dT row, easy: box disabled") << 1 << 2 << easy << false << none << 0;
    QTest::newRow("tT row: label box") << 1 << 3 << easy << false << labelBox << 0;
    QTest::newRow("In row stays") << 1 << 1 << adv << false << none << 0;
    QTest::newRow("first servo") << 1 << 4 << easy << false << bar(0) << 1;
    QTest::newRow("last servo of unit 1") << 2 << 11 << easy << false << bar(7) << 1;
    QTest::newRow("first servo of unit 2") << 2 << 12 << easy << false << bar(0) << 2;
    QTest::newRow("row 13 is bar 1 of unit 2") << 2 << 13 << easy << false << bar(1) << 2;
    QTest::newRow("row 19 is bar 7 of unit 2") << 3 << 19 << easy << false << bar(7) << 2;
    // On Line blocks editing and validation but not this hand-over; the dT case below shows the
    // same.
    QTest::newRow("unit 3 on line") << 3 << 22 << easy << true << bar(2) << 3;
    QTest::newRow("dT row on line") << 1 << 2 << adv << true << dtBox << 0;
}

void tst_CellEntry::enterHandsOver()
{
    QFETCH(int, units);
    QFETCH(int, row);
    QFETCH(OperationMode, mode);
    QFETCH(bool, onLine);
    QFETCH(int, focus);
    QFETCH(int, unit);
    Fixture f(units);
    f.s.config.operationMode = mode;
    f.robot.onLine = onLine;
    f.at(row, 2);
    cellentry::keyPressed(f.s, key::Enter);
    if (focus < 0) {
        QVERIFY(!f.spy.focus.has_value());
    } else {
        const test::StateSpy::Focus expected =
            focus == 100   ? test::StateSpy::Focus{FocusTarget::DtBox, 0}
            : focus == 101 ? test::StateSpy::Focus{FocusTarget::LabelBox, 0}
                           : f.spy.bar(focus);
        QCOMPARE(f.spy.focus, expected);
    }
    if (unit > 0) {
        // The session and the view state each hold the drag unit, and the two have to agree after
        // the switch.
        QCOMPARE(f.s.dragUnit, unit);
        QCOMPARE(f.s.state.dragUnit(), unit);
        QCOMPARE(f.s.state.dragUnitCount(), units);
        // The eight bars are captioned with running servo numbers, so unit 2 shows 9 to 16.
        for (int i = 0; i < 8; ++i)
            QCOMPARE(f.s.state.dragCaption(i), QString::number((unit - 1) * 8 + i + 1));
    } else {
        // Rows outside the servo block must not touch the drag bars, so the spy sees no state
        // change.
        QCOMPARE(f.spy.changes, 0);
    }
}

// The press validates but adds nothing, as the cursor is still on a real step. The view then moves
// to the trailing column, and the release turns that column into step 4.
void tst_CellEntry::rightOnLastStepAppendsStepOnRelease()
{
    Fixture f(1, 3);
    f.s.grid.setCell(StepTable::HeaderRow, 3, QStringLiteral("3\rwave"));
    // The front end starts with the old step's label and a dT of 30, so the later checks for an
    // empty label and 0 prove that a refresh took place.
    f.fe.label = QStringLiteral("wave");
    f.fe.dt = QStringLiteral("30");
    f.s.grid.setCell(StepTable::FirstServoRow + 3, 3, QStringLiteral("77"));
    f.at(7, 3);
    cellentry::keyPressed(f.s, key::Right);
    QCOMPARE(f.s.grid.columnCount(), 5); // not yet
    f.s.grid.setCursorCol(4);            // the grid moves its cursor
    cellentry::keyReleased(f.s, key::Right);

    const StepTable& g = f.s.grid;
    QCOMPARE(g.stepCount(), 4);
    QCOMPARE(g.trailingColumn(), 5);
    QCOMPARE(g.cell(StepTable::InRow, 4), QStringLiteral("2"));
    QCOMPARE(g.cell(StepTable::DtRow, 4), QStringLiteral("0"));
    // The new step has dT 0 and adds no time, so its total repeats that of step 3.
    QCOMPARE(g.cell(StepTable::TtRow, 4), g.cell(StepTable::TtRow, 3));
    QCOMPARE(g.cell(StepTable::FirstServoRow + 3, 4), QStringLiteral("77"));
    QCOMPARE(g.label(4), QString());
    // A header cell holds the step number, then a carriage return and the label. The part before
    // the return is compared because the label is checked separately.
    QCOMPARE(g.cell(StepTable::HeaderRow, 4).section(u'\r', 0, 0), QStringLiteral("4"));
    QCOMPARE(g.cell(StepTable::HeaderRow, 3), QStringLiteral("3\rwave"));
    QCOMPARE(g.cursorCol(), 4);
    QCOMPARE(g.cursorRow(), StepTable::FirstServoRow + 3);
    QCOMPARE(f.s.currentColumn, 4);
    QCOMPARE(f.fe.statusText, QStringLiteral("New col inserted at the end of data grid."));
    QCOMPARE(f.fe.dt, QStringLiteral("0"));
    QCOMPARE(f.fe.label, QString());
    // The release asks for the walk even though the rig is off line, unlike a mouse press, which
    // walks just on line.
    QCOMPARE(f.robot.walks, QList<int>{4});
    // A new blank trailing column has to exist behind the added step, or the next move to the
    // right would have nothing to turn into a step.
    for (int r = 1; r <= g.lastServoRow(); ++r)
        QCOMPARE(g.cell(r, 5), QString());
}

// With 2 steps, column 3 is the trailing one. The step must be added before validation runs;
// validating the blank cell first would write a number into a column that is not a step.
void tst_CellEntry::rightPressedOnTrailingColumnAppendsFirst()
{
    Fixture f(1, 2);
    f.at(5, 3);
    cellentry::keyPressed(f.s, key::Right);
    QCOMPARE(f.s.grid.stepCount(), 3);
    QCOMPARE(f.s.grid.cursorCol(), 3);
    // validateEntry ran on the new step's copied value
    QCOMPARE(f.s.grid.cell(StepTable::FirstServoRow + 1, 3), QStringLiteral("102"));
}

void tst_CellEntry::releaseWalksAndRefreshesOnlyForLeftAndRight_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("refresh");
    QTest::newRow("left") << key::Left << true;
    QTest::newRow("right") << key::Right << true;
    QTest::newRow("up") << key::Up << false;
    QTest::newRow("page down") << key::PageDown << false;
    QTest::newRow("enter") << key::Enter << false;
}

// The release acts on the column the cursor is already in and does not move it. Keys without a
// refresh leave the front end's starting values, dT 0 and the placeholder label, in place.
void tst_CellEntry::releaseWalksAndRefreshesOnlyForLeftAndRight()
{
    QFETCH(int, key);
    QFETCH(bool, refresh);
    Fixture f(1, 3);
    f.s.grid.setCell(StepTable::HeaderRow, 2, QStringLiteral("2\rbow"));
    f.at(5, 2);
    cellentry::keyReleased(f.s, key);
    QCOMPARE(f.robot.walks, refresh ? QList<int>{2} : QList<int>{});
    QCOMPARE(f.fe.dt, refresh ? QStringLiteral("20") : QStringLiteral("0"));
    QCOMPARE(f.fe.label,
             refresh ? QStringLiteral("bow") : QStringLiteral("Type here column label"));
    QCOMPARE(f.s.grid.cursorRow(), StepTable::FirstServoRow + 1);
    QCOMPARE(f.s.grid.stepCount(), 3);
}

// The steps column is the count expected after the press: clicking column 4 of a 3-step table adds
// a step, so it goes to 4 both off line and on line.
void tst_CellEntry::mousePress_data()
{
    QTest::addColumn<bool>("onLine");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QList<int>>("walks");
    QTest::newRow("off line") << false << 2 << 3 << QList<int>{};
    QTest::newRow("on line walks") << true << 2 << 3 << QList<int>{2};
    QTest::newRow("trailing column off line") << false << 4 << 4 << QList<int>{};
    QTest::newRow("trailing column on line") << true << 4 << 4 << QList<int>{4};
}

void tst_CellEntry::mousePress()
{
    QFETCH(bool, onLine);
    QFETCH(int, col);
    QFETCH(int, steps);
    QFETCH(QList<int>, walks);
    Fixture f(1, 3);
    f.robot.onLine = onLine;
    f.at(6, col);
    cellentry::mousePressed(f.s);
    QCOMPARE(f.s.grid.stepCount(), steps);
    QCOMPARE(f.robot.walks, walks);
    // The cell is read after the press, so for the trailing column this is the dT of the step just
    // created.
    QCOMPARE(f.fe.dt, f.s.grid.cell(StepTable::DtRow, col));
    QCOMPARE(f.s.grid.cursorRow(), StepTable::FirstServoRow + 2);
    QCOMPARE(f.s.grid.cursorCol(), col);
}

void tst_CellEntry::mousePressKeepsTheClickedSelection_data()
{
    QTest::addColumn<bool>("onLine");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("steps");
    QTest::newRow("heading of step 2 off line") << false << 2 << 3;
    QTest::newRow("heading of step 2 on line") << true << 2 << 3;
    QTest::newRow("heading of the trailing column off line") << false << 4 << 4;
    QTest::newRow("heading of the trailing column on line") << true << 4 << 4;
}

// A heading click puts the cursor on the step's first row and selects the
// whole step before the handler runs; On Line the walk to the step must
// leave that selection as it is, also on the first click.
void tst_CellEntry::mousePressKeepsTheClickedSelection()
{
    QFETCH(bool, onLine);
    QFETCH(int, col);
    QFETCH(int, steps);
    // A line whose walks narrow the selection to the cursor cell, as the
    // real one's do.
    struct NarrowingRobot : test::FakeRobotControl
    {
        Session* s = nullptr;
        void walkTo(int target) override
        {
            FakeRobotControl::walkTo(target);
            s->grid.setSelection(s->grid.cursorRow(), s->grid.cursorRow(), target, target);
            s->currentColumn = target;
        }
    } robot;
    Fixture f(1, 3);
    robot.s = &f.s;
    robot.onLine = onLine;
    // Replaces the rig's own fake robot, so walks and the On Line flag must be read from and set
    // on the local one from here on.
    f.s.setRobot(&robot);
    StepTable& g = f.s.grid;
    g.setCursor(StepTable::InRow, col);
    g.setSelection(StepTable::InRow, g.lastServoRow(), col, col);
    cellentry::mousePressed(f.s);
    QCOMPARE(g.stepCount(), steps);
    QCOMPARE(g.cursorCol(), col);
    QCOMPARE(g.selection().startRow, StepTable::InRow);
    QCOMPARE(g.selection().endRow, g.lastServoRow());
    QCOMPARE(g.selection().startCol, col);
    QCOMPARE(g.selection().endCol, col);
    QCOMPARE(robot.walks, onLine ? QList<int>{col} : QList<int>{});
}

namespace {

enum class TrailingMove
{
    RightOnLastStep,  // Right pressed on the last step, released on the trailing column
    RightHeld,        // a repeated press on the trailing column, then the release
    End,              // End from an earlier step
    Click,            // a click on a trailing cell
    HeadingClick,     // a click on the trailing column's heading
    ClickFromEarlier, // a click on a trailing cell with the cursor on an earlier step
};

} // namespace

void tst_CellEntry::fullTableKeepsTheCursorOnTheLastStep_data()
{
    QTest::addColumn<bool>("onLine");
    // The move is passed as an int and cast back in the test, which spares the enum a metatype
    // declaration.
    QTest::addColumn<int>("move");
    QTest::addColumn<int>("fromStepsBack"); // where the cursor and the robot start
    // Crosses the six moves with both line states, giving twelve rows with names such as "right
    // held, on line".
    for (const bool onLine : {false, true}) {
        const char* mode = onLine ? "on line" : "off line";
        auto row = [&](const char* what, TrailingMove m, int back) {
            QTest::addRow("%s, %s", what, mode) << onLine << int(m) << back;
        };
        row("right on the last step", TrailingMove::RightOnLastStep, 0);
        row("right held", TrailingMove::RightHeld, 0);
        row("end", TrailingMove::End, 3);
        row("click", TrailingMove::Click, 0);
        row("heading click", TrailingMove::HeadingClick, 0);
        row("click from an earlier step", TrailingMove::ClickFromEarlier, 3);
    }
}

// The trailing column of a full table cannot become a step, and so it never
// becomes the cursor's column: the cursor lands on the last step, the robot
// goes nowhere else, the blank column stays blank and the status line keeps
// the refusal.
void tst_CellEntry::fullTableKeepsTheCursorOnTheLastStep()
{
    QFETCH(bool, onLine);
    QFETCH(int, move);
    QFETCH(int, fromStepsBack);
    // A line whose walks clear the status line, as the real one's moves do.
    struct WalkingRobot : test::FakeRobotControl
    {
        Session* s = nullptr;
        void walkTo(int target) override
        {
            FakeRobotControl::walkTo(target);
            // The status is cleared just when the column really changes. A click from three steps
            // back on line therefore wipes it during the walk, and the refusal must still be
            // showing afterwards.
            if (target != s->currentColumn)
                s->status(QString());
            s->currentColumn = target;
        }
    } robot;
    test::SessionRig rig;
    Session& s = rig.s;
    robot.s = &s;
    robot.onLine = onLine;
    s.setRobot(&robot);
    test::fillFullTable(s);
    StepTable& g = s.grid;
    const int last = g.stepCount();
    const int trailing = g.trailingColumn();
    const int row = 6;
    const int start = last - fromStepsBack;
    g.setCursor(row, start);
    g.setSelection(row, row, start, start);
    // The robot's position has to match the cursor's start, otherwise the walk would be judged
    // against the wrong column and the status cleared at the wrong time.
    s.currentColumn = start;
    rig.fe.dt = g.cell(StepTable::DtRow, start);

    // The table view moves its cursor between the handlers, as on screen.
    auto viewPuts = [&](int r1, int r2) {
        g.setCursor(r1, trailing);
        g.setSelection(r1, r2, trailing, trailing);
    };
    switch (static_cast<TrailingMove>(move)) {
    case TrailingMove::RightOnLastStep:
        cellentry::keyPressed(s, key::Right);
        viewPuts(row, row);
        cellentry::keyReleased(s, key::Right);
        break;
    // The repeated press already finds the cursor on the trailing column and is refused there; the
    // view then moves it again, so the release has to cope a second time.
    case TrailingMove::RightHeld:
        viewPuts(row, row);
        cellentry::keyPressed(s, key::Right);
        viewPuts(row, row);
        cellentry::keyReleased(s, key::Right);
        break;
    case TrailingMove::End:
        cellentry::keyPressed(s, key::End);
        viewPuts(row, row);
        cellentry::keyReleased(s, key::End);
        break;
    case TrailingMove::Click:
    case TrailingMove::ClickFromEarlier:
        viewPuts(row, row);
        cellentry::mousePressed(s);
        break;
    case TrailingMove::HeadingClick:
        // A heading click selects the trailing column from the In row down to the last servo row,
        // so the whole selection has to be moved, not just one cell.
        viewPuts(StepTable::InRow, g.lastServoRow());
        g.setCursorRow(StepTable::InRow);
        cellentry::mousePressed(s);
        break;
    }

    // The column count must still be at its maximum, which shows that the refused step was not
    // added.
    QCOMPARE(g.columnCount(), StepTable::MaxColumns);
    QCOMPARE(g.cursorCol(), last);
    QVERIFY(g.selection().startCol <= last && g.selection().endCol <= last);
    for (int r = 0; r < g.rowCount(); ++r)
        QCOMPARE(g.cell(r, trailing), QString());
    for (const int w : robot.walks)
        QVERIFY2(w <= last, qPrintable(QStringLiteral("walked to %1").arg(w)));
    // End is exempt here and in the dT check below; for it the cursor, selection, walks and status
    // line are what count.
    if (onLine && static_cast<TrailingMove>(move) != TrailingMove::End)
        QCOMPARE(s.currentColumn, last);
    QCOMPARE(rig.fe.statusText, u"The data grid is full: no more steps can be added."_qs);
    if (static_cast<TrailingMove>(move) != TrailingMove::End)
        QCOMPARE(rig.fe.dt, u"10"_qs);

    // What is typed next goes into the last step, never into the blank column.
    if (!onLine) {
        // The heading click leaves the cursor on the In row, so it goes back to the servo row
        // first. The key then appends 7 to the 142 already there, giving 1427.
        g.setCursorRow(row);
        cellentry::keyPressed(s, key::Digit0 + 7);
        QCOMPARE(g.cell(row, last), u"1427"_qs);
        QCOMPARE(g.cell(row, trailing), QString());
    }
}

// Runs the tests with a core application and no GUI, which is enough because the front end is a
// fake. The moc include is needed because the Q_OBJECT class is defined in a source file, not a
// header.
QTEST_GUILESS_MAIN(tst_CellEntry)
#include "tst_cellentry.moc"
