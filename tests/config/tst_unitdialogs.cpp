/*
 * Drives the captions and SSC-count models on a Session with a fake frontend, then compares what
 * reaches the configuration, the step table and the drag panel. Caption edits stay in the model
 * until ok(); for the SSC count, the static closed() follows before the table is checked. A unit
 * has eight servos, and four rows stand above them, so servo n, counted from 0 over the units, has
 * caption index 4 + n and table row FirstServoRow + n.
 */
#include "core/Session.h"
#include "core/UnitRows.h"
#include "config/CaptionsDialogModel.h"
#include "config/SscCountDialogModel.h"
#include "support/FakeFrontend.h"

#include <QTest>

using namespace kavrel;

// The captions and SSC-count dialogs without their windows.
class tst_UnitDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void captionsSlider_data();
    void captionsSlider();
    void captionsEditsOfSeveralUnitsSurvive();
    void captionsKeepFileCharactersOut_data();
    void captionsKeepFileCharactersOut();
    void captionsCancelStoresNothing();
    void sscCount_data();
    void sscCount();
};

void tst_UnitDialogs::captionsSlider_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<bool>("enabled");
    // The maximum is 2 even with one unit; the slider is then disabled instead.
    QTest::newRow("one unit") << 1 << 2 << false;
    QTest::newRow("four units") << 4 << 4 << true;
}

void tst_UnitDialogs::captionsSlider()
{
    QFETCH(int, units);
    test::FakeFrontend fe;
    Session s(fe.frontend());
    s.config.sscCount = static_cast<std::int16_t>(units);
    CaptionsDialogModel d(s);
    QCOMPARE(d.sliderValue(), 1);
    QTEST(d.sliderMaximum(), "maximum");
    QTEST(d.sliderEnabled(), "enabled");
    QCOMPARE(d.box(0), u"1"_qs);
    QCOMPARE(d.box(7), u"8"_qs);
    d.setSliderValue(2); // beyond the units in use with one unit
    // With four units, position 2 starts at servo 9. With one unit the value is not taken up and
    // box 0 stays at 1.
    QCOMPARE(d.box(0), units == 1 ? u"1"_qs : u"9"_qs);
    QCOMPARE(d.title(), u"Servos Caption - Default.CFG"_qs);
    s.config.configPath.clear();
    QCOMPARE(d.title(), u"Servos Caption"_qs);
}

void tst_UnitDialogs::captionsEditsOfSeveralUnitsSurvive()
{
    test::FakeFrontend fe;
    Session s(fe.frontend());
    s.config.sscCount = 4;
    s.grid.setRowCount(4 + 32);
    // The cursor column differs from currentColumn on purpose: ok() must keep the row but leave
    // the cursor in column 1.
    s.grid.setCursor(StepTable::FirstServoRow + 3, 2);
    s.currentColumn = 1;
    s.dragUnit = 3;
    CaptionsDialogModel d(s);
    d.setBox(0, u"Hip"_qs);
    d.getData(); // the slider takes the focus
    d.setSliderValue(3);
    QCOMPARE(d.box(0), u"17"_qs);
    d.setBox(2, u"Knee"_qs);
    // No getData() precedes this move, so the slider change itself has to keep what was typed for
    // unit 3.
    d.setSliderValue(1);
    QCOMPARE(d.box(0), u"Hip"_qs);
    d.setSliderValue(3);
    QCOMPARE(d.box(2), u"Knee"_qs);
    d.ok();
    QCOMPARE(s.config.captions[4], u"Hip"_qs);
    // Box 2 of unit 3 is servo 2 * 8 + 2 = 18, hence index 4 + 18 = 22. Index 259 lies outside the
    // four units and keeps its default.
    QCOMPARE(s.config.captions[22], u"Knee"_qs);
    QCOMPARE(s.config.captions[259], u"256"_qs);
    QCOMPARE(s.grid.cell(StepTable::FirstServoRow, 0), u"Hip"_qs);
    QCOMPARE(s.grid.cell(StepTable::FirstServoRow + 18, 0), u"Knee"_qs);
    QCOMPARE(s.state.dragCaption(2), u"Knee"_qs); // drag panel on unit 3
    QCOMPARE(s.grid.cursorRow(), StepTable::FirstServoRow + 3);
    QCOMPARE(s.grid.cursorCol(), 1);
}

void tst_UnitDialogs::captionsKeepFileCharactersOut_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("double quote") << u"Left \"arm\""_qs << u"Left 'arm'"_qs;
    QTest::newRow("TAB") << u"a\tb"_qs << u"a b"_qs;
    // One space stands for each replaced character, so CR LF becomes two.
    QTest::newRow("CR LF") << u"a\r\nb"_qs << u"a  b"_qs;
    QTest::newRow("plain") << u"Elbow 2"_qs << u"Elbow 2"_qs;
}

void tst_UnitDialogs::captionsKeepFileCharactersOut()
{
    QFETCH(QString, typed);
    test::FakeFrontend fe;
    Session s(fe.frontend());
    CaptionsDialogModel d(s);
    // setBox() returns the text as kept, so the replacement shows before ok() too. Box 4 of unit 1
    // is caption index 4 + 4 = 8.
    QTEST(d.setBox(4, typed), "kept");
    d.ok();
    QTEST(s.config.captions[8], "kept");
}

void tst_UnitDialogs::captionsCancelStoresNothing()
{
    test::FakeFrontend fe;
    Session s(fe.frontend());
    {
        // The block destroys the model without ok(), as a cancel does; getData() alone must not
        // store.
        CaptionsDialogModel d(s);
        d.setBox(0, u"Typed"_qs);
        d.getData();
    }
    QCOMPARE(s.config.captions[4], u"1"_qs);
}

void tst_UnitDialogs::sscCount_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // -1 means that no message box may appear.
    QTest::addColumn<int>("answer"); // to the warning, when asked
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("stored");
    QTest::newRow("more units, no question") << 1 << 2 << -1 << true << 2;
    QTest::newRow("same count") << 3 << 3 << -1 << true << 3;
    QTest::newRow("fewer, confirmed") << 3 << 1 << int(MessageBoxes::Answer::Ok) << true << 1;
    QTest::newRow("fewer, cancelled") << 3 << 1 << int(MessageBoxes::Answer::Cancel) << false << 3;
}

void tst_UnitDialogs::sscCount()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, answer);
    test::FakeFrontend fe;
    Session s(fe.frontend());
    s.config.sscCount = static_cast<std::int16_t>(from);
    units::applyUnitCount(s);
    // The last servo of unit 1, a row that survives even the change from 3 units to 1.
    s.grid.setCell(StepTable::FirstServoRow + 7, 1, u"99"_qs);
    SscCountDialogModel d(s);
    QCOMPARE(d.value(), from);
    d.setValue(to);
    QCOMPARE(d.numberText(), QString::number(to));
    if (answer >= 0)
        fe.answerNext(MessageBoxes::Answer(answer));
    QTEST(d.ok(), "closes");
    QCOMPARE(fe.messages.size(), answer >= 0 ? 1 : 0);
    if (answer >= 0) {
        QCOMPARE(fe.messages[0].title, u"Warning"_qs);
        QCOMPARE(fe.messages[0].text,
                 u"Some data will be clipped since SSCs number was reduced."_qs);
        QCOMPARE(fe.messages[0].buttons, MessageBoxes::Buttons::OkCancel);
    }
    QTEST(int(s.config.sscCount), "stored");
    // Called after a cancelled question too: the count is still 3, so the table keeps 4 + 8 * 3 =
    // 28 rows.
    SscCountDialogModel::closed(s);
    QFETCH(int, stored);
    QCOMPARE(s.grid.rowCount(), 4 + 8 * stored);
    QCOMPARE(s.grid.cell(StepTable::FirstServoRow + 7, 1), u"99"_qs);
    if (stored > from)
        QCOMPARE(s.grid.cell(StepTable::FirstServoRow + 8, 1), u"127"_qs);
}

QTEST_GUILESS_MAIN(tst_UnitDialogs)
#include "tst_unitdialogs.moc"
