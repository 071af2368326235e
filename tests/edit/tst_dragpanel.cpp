#include "core/KeyCodes.h"
#include "core/Session.h"
#include "edit/DragPanel.h"
#include "support/FakeFrontend.h"
#include "support/FakeRobotControl.h"
#include "support/StateSpy.h"

#include <QTest>

using namespace kavrel;
Q_DECLARE_METATYPE(kavrel::BarHighlight)

namespace {

// Five steps, `units` units; servo row 5 (bar 1 of unit 1) holds the values
// given per step ("100 120 140 ..."), every other servo 127.
struct Fixture
{
    test::FakeFrontend fe;
    Session s{fe.frontend()};
    test::StateSpy spy{s.state};
    test::FakeRobotControl robot;
    DragPanel panel{s};

    explicit Fixture(const QString& values = QStringLiteral("100 100 100 100 100"), int units = 1)
    {
        s.setRobot(&robot);
        s.grid.setRowCount(4 + 8 * units);
        s.config.sscCount = static_cast<std::int16_t>(units);
        s.grid.setColumnCount(7);
        const QStringList v = values.split(u' ');
        for (int c = 1; c <= 5; ++c) {
            s.grid.setCell(StepTable::HeaderRow, c, QString::number(c));
            for (int r = StepTable::FirstServoRow; r <= s.grid.lastServoRow(); ++r)
                s.grid.setCell(r, c, QStringLiteral("127"));
            s.grid.setCell(StepTable::FirstServoRow + 1, c, v.value(c - 1));
        }
    }
    void select(int cursorCol, int c1, int c2)
    {
        s.grid.setCursor(StepTable::FirstServoRow + 1, cursorCol);
        s.grid.setSelection(StepTable::FirstServoRow + 1, StepTable::FirstServoRow + 1, c1, c2);
    }
    QString row5() const
    {
        QStringList out;
        for (int c = 1; c <= 6; ++c)
            out << s.grid.cell(StepTable::FirstServoRow + 1, c);
        return out.join(u' ');
    }
    BarHighlight colour(int bar) const { return s.state.barHighlight(bar); }
};

} // namespace

class tst_DragPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keySteps_data();
    void keySteps();
    void mouseDrag_data();
    void mouseDrag();
    void mouseNeedsButtonAndCursorRow_data();
    void mouseNeedsButtonAndCursorRow();
    void keyStepMovesDragReference();
    void navigation_data();
    void navigation();
    void focusMarksBarAndRow();
    void unitSliderRelabels();
};

void tst_DragPanel::keySteps_data()
{
    QTest::addColumn<QString>("values");
    QTest::addColumn<int>("cursorCol");
    QTest::addColumn<int>("c1");
    QTest::addColumn<int>("c2");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<QList<int>>("keys"); // key, modifiers, key, modifiers, ...
    QTest::addColumn<bool>("onLine");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("red");
    QTest::addColumn<QList<int>>("sent"); // positions sent for servo 1
    const int sc = key::Shift | key::Ctrl;
    QTest::newRow("Shift+Ctrl+Right keeps differences")
        << "0 0 100 120 140" << 3 << 3 << 5 << 0 << 150 << QList<int>{key::Right, sc} << false
        << "0 0 110 130 150 " << false << QList<int>{};
    QTest::newRow("again: cut at the limit") << "0 0 100 120 140" << 3 << 3 << 5 << 0 << 150
                                             << QList<int>{key::Right, sc, key::Right, sc} << false
                                             << "0 0 110 130 150 " << true << QList<int>{};
    QTest::newRow("plain Left") << "0 0 100 120 140" << 4 << 3 << 5 << 0 << 255
                                << QList<int>{key::Left, 0} << false << "0 0 99 119 139 " << false
                                << QList<int>{};
    QTest::newRow("Shift is 2, Ctrl is 5")
        << "50 0 0 0 0" << 1 << 1 << 1 << 0 << 255
        << QList<int>{key::Right, key::Shift, key::Right, key::Ctrl} << false << "57 0 0 0 0 "
        << false << QList<int>{};
    QTest::newRow("Ctrl+Left cut at lower limit")
        << "3 50 0 0 0" << 1 << 1 << 2 << 0 << 255 << QList<int>{key::Left, key::Ctrl} << false
        << "0 47 0 0 0 " << true << QList<int>{};
    QTest::newRow("cursor column outside the selection limits too")
        << "250 0 100 100 100" << 1 << 3 << 5 << 0 << 255 << QList<int>{key::Right, sc} << false
        << "250 0 105 105 105 " << true << QList<int>{};
    QTest::newRow("on line sends cur + d")
        << "0 0 100 120 140" << 4 << 3 << 5 << 0 << 255
        << QList<int>{key::Right, 0, key::Left, key::Ctrl} << true << "0 0 96 116 136 " << false
        << QList<int>{121, 116};
    QTest::newRow("trailing column cut from the selection")
        << "0 0 0 10 20" << 5 << 4 << 6 << 0 << 255 << QList<int>{key::Right, 0} << false
        << "0 0 0 11 21 " << false << QList<int>{};
    QTest::newRow("empty cells count as 0")
        << "   " << 1 << 1 << 2 << 0 << 255 << QList<int>{key::Right, 0} << false << "1 1    "
        << false << QList<int>{};
}

void tst_DragPanel::keySteps()
{
    QFETCH(QString, values);
    QFETCH(int, cursorCol);
    QFETCH(int, c1);
    QFETCH(int, c2);
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(QList<int>, keys);
    QFETCH(bool, onLine);
    QFETCH(QString, after);
    QFETCH(bool, red);
    QFETCH(QList<int>, sent);
    Fixture f(values);
    f.robot.onLine = onLine;
    f.s.config.lowerLimit[5] = static_cast<std::int16_t>(lower);
    f.s.config.upperLimit[5] = static_cast<std::int16_t>(upper);
    f.select(cursorCol, c1, c2);
    for (qsizetype i = 0; i + 1 < keys.size(); i += 2)
        f.panel.keyDown(1, keys[i], keys[i + 1]);
    QCOMPARE(f.row5(), after);
    QCOMPARE(f.colour(1), red ? BarHighlight::Cut : BarHighlight::Active);
    QList<int> positions;
    for (const auto& p : f.robot.sent) {
        QCOMPARE(p.first, 1);
        positions << p.second;
    }
    QCOMPARE(positions, sent);
    QVERIFY(f.s.grid.selection().endCol <= 5);
    QCOMPARE(f.s.grid.cursorCol(), cursorCol);
    QCOMPARE(f.s.grid.cell(StepTable::FirstServoRow + 1, 6), QString());
}

void tst_DragPanel::mouseDrag_data()
{
    QTest::addColumn<QString>("values");
    QTest::addColumn<int>("c1");
    QTest::addColumn<int>("c2");
    QTest::addColumn<int>("button");
    QTest::addColumn<double>("pressX");
    QTest::addColumn<double>("moveX");
    QTest::addColumn<bool>("onLine");
    QTest::addColumn<int>("reference");
    QTest::addColumn<QString>("after");
    QTest::addColumn<BarHighlight>("colour");
    QTest::addColumn<QList<int>>("sent");
    const auto green = BarHighlight::Active;
    const auto red = BarHighlight::Cut;
    // Left: 1050 twips read 127.5, halves to even: 28 over 100.
    QTest::newRow("left button follows the pointer")
        << "100 0 0 0 0" << 1 << 1 << DragPanel::LeftButton << 1050.0 << 1100.0 << false << 28
        << "106 0 0 0 0 " << green << QList<int>{};
    QTest::newRow("right button is finer")
        << "100 0 0 0 0" << 1 << 1 << DragPanel::RightButton << 1050.0 << 1071.0 << false << -50
        << "101 0 0 0 0 " << green << QList<int>{};
    QTest::newRow("on line sends")
        << "100 0 0 0 0" << 1 << 1 << DragPanel::LeftButton << 1050.0 << 1100.0 << true << 28
        << "106 0 0 0 0 " << green << QList<int>{106};
    QTest::newRow("on line jump over 50 dropped")
        << "100 0 0 0 0" << 1 << 1 << DragPanel::LeftButton << 1050.0 << 2100.0 << true << 28
        << "100 0 0 0 0 " << green << QList<int>{};
    QTest::newRow("off line jump applied")
        << "100 0 0 0 0" << 1 << 1 << DragPanel::LeftButton << 1050.0 << 2100.0 << false << 28
        << "227 0 0 0 0 " << green << QList<int>{};
    QTest::newRow("cut at the upper limit of the highest step")
        << "100 240 0 0 0" << 1 << 2 << DragPanel::LeftButton << 1050.0 << 1300.0 << false << 28
        << "115 255 0 0 0 " << red << QList<int>{};
    QTest::newRow("down uses the lowest step")
        << "50 10 0 0 0" << 1 << 2 << DragPanel::RightButton << 1050.0 << 420.0 << false << 0
        << "40 0 0 0 0 " << red << QList<int>{};
}

void tst_DragPanel::mouseDrag()
{
    QFETCH(QString, values);
    QFETCH(int, c1);
    QFETCH(int, c2);
    QFETCH(int, button);
    QFETCH(double, pressX);
    QFETCH(double, moveX);
    QFETCH(bool, onLine);
    QFETCH(int, reference);
    QFETCH(QString, after);
    QFETCH(BarHighlight, colour);
    QFETCH(QList<int>, sent);
    Fixture f(values);
    f.robot.onLine = onLine;
    f.select(1, c1, c2);
    // The press brings the cursor to the bar's row.
    f.s.grid.setCursorRow(StepTable::FirstServoRow + 4);
    f.panel.mouseDown(1, button, 0, pressX);
    QCOMPARE(f.s.grid.cursorRow(), StepTable::FirstServoRow + 1);
    QCOMPARE(f.panel.dragReference(1), reference);
    f.panel.mouseMove(1, button, 0, moveX);
    QCOMPARE(f.row5(), after);
    QCOMPARE(f.colour(1), colour);
    QList<int> positions;
    for (const auto& p : f.robot.sent)
        positions << p.second;
    QCOMPARE(positions, sent);
}

void tst_DragPanel::mouseNeedsButtonAndCursorRow_data()
{
    QTest::addColumn<int>("pressButton");
    QTest::addColumn<int>("moveButtons");
    QTest::addColumn<int>("cursorRowAtMove");
    QTest::newRow("no button") << DragPanel::LeftButton << 0 << 5;
    QTest::newRow("middle button") << DragPanel::LeftButton << DragPanel::MiddleButton << 5;
    QTest::newRow("both buttons") << DragPanel::LeftButton
                                  << (DragPanel::LeftButton | DragPanel::RightButton) << 5;
    QTest::newRow("cursor on another row") << DragPanel::LeftButton << DragPanel::LeftButton << 6;
}

void tst_DragPanel::mouseNeedsButtonAndCursorRow()
{
    QFETCH(int, pressButton);
    QFETCH(int, moveButtons);
    QFETCH(int, cursorRowAtMove);
    Fixture f;
    f.select(1, 1, 3);
    f.panel.mouseDown(1, pressButton, 0, 1000);
    f.s.grid.setCursorRow(cursorRowAtMove);
    f.panel.mouseMove(1, moveButtons, 0, 1500);
    QCOMPARE(f.row5(), QStringLiteral("100 100 100 100 100 "));
    QCOMPARE(f.colour(1), BarHighlight::Plain);
    QCOMPARE(f.spy.changes, 0);
}

void tst_DragPanel::keyStepMovesDragReference()
{
    Fixture f;
    f.select(2, 2, 2);
    f.panel.mouseDown(1, DragPanel::LeftButton, 0, 1050);   // reference 28
    f.panel.keyDown(1, key::Right, key::Shift | key::Ctrl); // 110
    QCOMPARE(f.panel.dragReference(1), 18);
    f.panel.mouseMove(1, DragPanel::LeftButton, 0, 1050); // the drag resumes from 110
    QCOMPARE(f.s.grid.cell(StepTable::FirstServoRow + 1, 2), QStringLiteral("110"));
    f.s.config.lowerLimit[5] = 105;
    f.panel.keyDown(1, key::Left, key::Ctrl | key::Shift); // cut: -5
    QCOMPARE(f.s.grid.cell(StepTable::FirstServoRow + 1, 2), QStringLiteral("105"));
    QCOMPARE(f.panel.dragReference(1), 23);
}

void tst_DragPanel::navigation_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("bar");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("focus"); // bar index, 8 for the table, -1 none
    QTest::addColumn<int>("unitAfter");
    QTest::addColumn<int>("cursorRow"); // -1: unchanged (2)
    QTest::newRow("up") << 1 << 1 << 3 << key::Up << 2 << 1 << -1;
    QTest::newRow("down") << 1 << 1 << 3 << key::Down << 4 << 1 << -1;
    QTest::newRow("up on bar 0 of unit 1") << 2 << 1 << 0 << key::Up << -1 << 1 << -1;
    QTest::newRow("up on bar 0 of unit 2") << 2 << 2 << 0 << key::Up << 7 << 1 << -1;
    QTest::newRow("down on bar 7 of last unit") << 2 << 2 << 7 << key::Down << -1 << 2 << -1;
    QTest::newRow("down on bar 7 of unit 1") << 2 << 1 << 7 << key::Down << 0 << 2 << -1;
    QTest::newRow("one unit: down on bar 7") << 1 << 1 << 7 << key::Down << -1 << 1 << -1;
    QTest::newRow("page up on unit 1") << 3 << 1 << 4 << key::PageUp << -1 << 1 << -1;
    QTest::newRow("page up on unit 3") << 3 << 3 << 4 << key::PageUp << -1 << 2 << 16;
    QTest::newRow("page down on unit 1") << 3 << 1 << 4 << key::PageDown << -1 << 2 << 16;
    QTest::newRow("page down on last unit") << 3 << 3 << 4 << key::PageDown << -1 << 3 << -1;
    QTest::newRow("one unit: page down") << 1 << 1 << 2 << key::PageDown << -1 << 1 << -1;
    QTest::newRow("digit 1") << 1 << 1 << 5 << 49 << 0 << 1 << -1;
    QTest::newRow("digit 8") << 1 << 1 << 5 << 56 << 7 << 1 << -1;
    QTest::newRow("digit 9 nothing") << 1 << 1 << 5 << 57 << -1 << 1 << -1;
    QTest::newRow("keypad digit nothing") << 1 << 1 << 5 << 97 << -1 << 1 << -1;
    QTest::newRow("enter") << 2 << 2 << 3 << key::Enter << 8 << 2 << 15;
}

void tst_DragPanel::navigation()
{
    QFETCH(int, units);
    QFETCH(int, unit);
    QFETCH(int, bar);
    QFETCH(int, key);
    QFETCH(int, focus);
    QFETCH(int, unitAfter);
    QFETCH(int, cursorRow);
    Fixture f(QStringLiteral("1 2 3 4 5"), units);
    f.s.dragUnit = unit;
    f.s.grid.setCursor(StepTable::DtRow, 2);
    f.panel.keyDown(bar, key, 0);
    QCOMPARE(f.s.dragUnit, unitAfter);
    if (focus < 0)
        QVERIFY(!f.spy.focus.has_value());
    else
        QCOMPARE(f.spy.focus, focus == 8 ? f.spy.table() : f.spy.bar(focus));
    QCOMPARE(f.s.grid.cursorRow(), cursorRow < 0 ? 2 : cursorRow);
    if (unitAfter != unit) {
        QCOMPARE(f.s.state.dragUnit(), unitAfter);
        QCOMPARE(f.s.state.dragUnitCount(), units);
        QCOMPARE(f.s.state.dragCaption(0), QString::number((unitAfter - 1) * 8 + 1));
    } else {
        QCOMPARE(f.spy.changes, 0);
    }
    // No key but Left and Right changes a position.
    QCOMPARE(f.row5(), QStringLiteral("1 2 3 4 5 "));
}

void tst_DragPanel::focusMarksBarAndRow()
{
    Fixture f(QStringLiteral("1 2 3 4 5"), 2);
    f.s.dragUnit = 2;
    f.s.grid.setCursor(StepTable::FirstServoRow, 3);
    f.s.grid.setSelection(StepTable::InRow, StepTable::FirstServoRow + 7, 2, 4);
    f.panel.barGotFocus(6);
    QCOMPARE(f.s.grid.cursorRow(), StepTable::FirstServoRow + 14);
    QCOMPARE(f.s.grid.cursorCol(), 3);
    QCOMPARE(f.s.grid.selection().startRow, StepTable::FirstServoRow + 14);
    QCOMPARE(f.s.grid.selection().endRow, StepTable::FirstServoRow + 14);
    QCOMPARE(f.s.grid.selection().startCol, 2);
    QCOMPARE(f.s.grid.selection().endCol, 4);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(f.colour(i), i == 6 ? BarHighlight::Active : BarHighlight::Plain);
    QCOMPARE(f.fe.statusText,
             QStringLiteral("Use arrows,PgUp,PgDown,1-8,Shift,Ctrl / Drag with mouse (left or "
                            "rigth button) to move servos."));
    f.panel.barLostFocus(6);
    QCOMPARE(f.colour(6), BarHighlight::Plain);
}

void tst_DragPanel::unitSliderRelabels()
{
    Fixture f(QStringLiteral("1 2 3 4 5"), 3);
    for (int r = 4; r <= 27; ++r)
        f.s.config.captions[static_cast<std::size_t>(r)] = QStringLiteral("servo %1").arg(r);
    f.panel.unitChanged(3);
    QCOMPARE(f.s.dragUnit, 3);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(f.s.state.dragCaption(i), QStringLiteral("servo %1").arg(20 + i));
    QCOMPARE(f.s.state.dragUnit(), 3);
    // A value beyond the units in use (the count just went down) shows the last unit.
    f.panel.unitChanged(9);
    QCOMPARE(f.s.dragUnit, 3);
}

QTEST_GUILESS_MAIN(tst_DragPanel)
#include "tst_dragpanel.moc"
