/*
 * Calls the label and focus handlers directly on a Session built over a fake frontend, with no
 * widgets. The focus tests replay got and lost events and read back the edit menu mode. The label
 * tests put text in the fake box, call stepboxes::labelChanged and compare the box with the header
 * cell of the cursor's column, so the cursor has to be placed before typing.
 */
#include "core/KeyCodes.h"
#include "core/Session.h"
#include "core/StepBoxes.h"
#include "edit/LabelInfo.h"
#include "support/FakeFrontend.h"
#include "support/StateSpy.h"

#include <QTest>

using namespace kavrel;
using labelinfo::EditMenuMode;
// Lets EditMenuMode travel in a QVariant, which addColumn and QFETCH need for the mode column.
Q_DECLARE_METATYPE(kavrel::labelinfo::EditMenuMode)

class tst_LabelInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void focusSetsMenuMode_data();
    void focusSetsMenuMode();
    void tabbingToAnotherControlLeavesOnlyUndoAndDde();
    void enterInLabelBoxReturnsToInRow();
    void labelTravelsWithItsColumn();
    void labelFilter_data();
    void labelFilter();
};

void tst_LabelInfo::focusSetsMenuMode_data()
{
    QTest::addColumn<QList<int>>("events"); // 0 table in, 1 table out, 2 label in,
                                            // 3 label out, 4 info in, 5 info out
    QTest::addColumn<EditMenuMode>("mode");
    // Events come in the order a focus change delivers them, the loser's out before the winner's
    // in. "table to label" is 0, 1, 2: the mode goes through Hidden at 1 and ends at Label.
    QTest::newRow("table") << QList<int>{0} << EditMenuMode::Table;
    QTest::newRow("label") << QList<int>{2} << EditMenuMode::Label;
    QTest::newRow("info") << QList<int>{4} << EditMenuMode::Info;
    QTest::newRow("table to label") << QList<int>{0, 1, 2} << EditMenuMode::Label;
    QTest::newRow("label to info") << QList<int>{2, 3, 4} << EditMenuMode::Info;
    QTest::newRow("info back to table") << QList<int>{4, 5, 0} << EditMenuMode::Table;
    QTest::newRow("label lost") << QList<int>{2, 3} << EditMenuMode::Hidden;
    QTest::newRow("info lost") << QList<int>{4, 5} << EditMenuMode::Hidden;
}

void tst_LabelInfo::focusSetsMenuMode()
{
    QFETCH(QList<int>, events);
    QFETCH(EditMenuMode, mode);
    test::FakeFrontend fe;
    Session s(fe.frontend());
    using Handler = void (*)(Session&);
    // The event code is the index into this array, so the order must match the codes listed in the
    // data function: 3 picks labelLostFocus.
    const Handler handlers[] = {labelinfo::tableGotFocus, labelinfo::tableLostFocus,
                                labelinfo::labelGotFocus, labelinfo::labelLostFocus,
                                labelinfo::infoGotFocus,  labelinfo::infoLostFocus};
    for (int e : events)
        handlers[e](s);
    QCOMPARE(s.state.editMenuMode(), mode);
}

void tst_LabelInfo::tabbingToAnotherControlLeavesOnlyUndoAndDde()
{
    test::FakeFrontend fe;
    Session s(fe.frontend());
    labelinfo::tableGotFocus(s);
    labelinfo::tableLostFocus(s); // the dT box takes the focus
    QCOMPARE(s.state.editMenuMode(), EditMenuMode::Hidden);
}

void tst_LabelInfo::enterInLabelBoxReturnsToInRow()
{
    test::FakeFrontend fe;
    Session s(fe.frontend());
    s.grid.setColumnCount(5);
    s.grid.setCursor(StepTable::TtRow, 2);
    test::StateSpy spy(s.state);
    // False means the key is left to the box: 65 moves no focus, while Enter is taken and sends
    // the focus to the table.
    QVERIFY(!labelinfo::labelKeyDown(s, 65));
    QVERIFY(!spy.focus.has_value());
    QVERIFY(labelinfo::labelKeyDown(s, key::Enter));
    QCOMPARE(spy.focus, spy.table());
    // The row goes from TtRow to InRow and column 2 is kept, so the user comes back to the step
    // being labelled.
    QCOMPARE(s.grid.cursorRow(), StepTable::InRow);
    QCOMPARE(s.grid.cursorCol(), 2);
}

void tst_LabelInfo::labelTravelsWithItsColumn()
{
    test::FakeFrontend fe;
    Session s(fe.frontend());
    StepTable& g = s.grid;
    g.setColumnCount(6);
    for (int c = 1; c <= 4; ++c)
        g.setCell(StepTable::HeaderRow, c, QString::number(c));
    g.setCursor(StepTable::FirstServoRow + 1, 3);
    // The fake box gets the text first, as a real box already holds it when its change handler
    // runs; the handler may then rewrite fe.label.
    auto type = [&](const QString& t) {
        fe.label = t;
        stepboxes::labelChanged(s, t);
    };
    type(QStringLiteral("w"));
    type(QStringLiteral("wave"));
    // The header cell holds the step number, a CR and the label. Typing replaces the part after
    // the CR, so the earlier "w" leaves no trace.
    QCOMPARE(g.cell(StepTable::HeaderRow, 3), QStringLiteral("3\rwave"));
    QCOMPARE(g.cursorRow(), StepTable::FirstServoRow + 1);
    g.setCursorCol(4);
    stepboxes::showCurrentStep(s);
    QCOMPARE(fe.label, QString());
    g.setCursorCol(3);
    stepboxes::showCurrentStep(s);
    QCOMPARE(fe.label, QStringLiteral("wave"));
    // CR and LF are blanked one for one, giving two blanks, so the CR after the number stays the
    // only one in the cell.
    type(QStringLiteral("two\r\nlines"));
    QCOMPARE(fe.label, QStringLiteral("two  lines"));
    QCOMPARE(g.cell(StepTable::HeaderRow, 3), QStringLiteral("3\rtwo  lines"));
    type(QString());
    QCOMPARE(g.cell(StepTable::HeaderRow, 3), QStringLiteral("3\r"));
}

void tst_LabelInfo::labelFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    const auto ch = [](char16_t c) { return QString(QChar(c)); };
    QTest::newRow("printable ASCII edges kept") << " ~"
                                                << " ~";
    QTest::newRow("TAB and code 31 blanked") << QStringLiteral("a\tb") + ch(31) << "a b ";
    QTest::newRow("127 and 159 blanked") << ch(127) + u'x' + ch(159) << " x ";
    QTest::newRow("160 and 255 kept") << ch(160) + ch(255) << ch(160) + ch(255);
    QTest::newRow("256 blanked") << u'a' + ch(256) << "a ";
    // A character outside the basic plane is two code units: two blanks, so
    // the length does not change.
    QTest::newRow("surrogate pair") << QString::fromUtf16(u"\U0001F600z") << "  z";
    // The data file ends a text item at a double quote.
    QTest::newRow("double quote becomes apostrophe") << "say \"hi\""
                                                     << "say 'hi'";
}

void tst_LabelInfo::labelFilter()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    test::FakeFrontend fe;
    Session s(fe.frontend());
    s.grid.setColumnCount(4);
    s.grid.setCursor(StepTable::FirstServoRow, 2);
    fe.label = typed;
    stepboxes::labelChanged(s, typed);
    QCOMPARE(fe.label, kept);
    // One code unit replaces one, so this catches a filter that drops or adds characters even if
    // the text looks right.
    QCOMPARE(fe.label.size(), typed.size());
    QCOMPARE(s.grid.cell(StepTable::HeaderRow, 2), QStringLiteral("2\r") + kept);
    QCOMPARE(s.grid.label(2), kept);
    QCOMPARE(s.grid.cursorRow(), StepTable::FirstServoRow);
}

QTEST_GUILESS_MAIN(tst_LabelInfo)
#include "tst_labelinfo.moc"
