#include "core/Session.h"
#include "core/StepBoxes.h"
#include "core/KeyCodes.h"
#include "edit/LabelInfo.h"
#include "support/FakeFrontend.h"

#include <QTest>

using namespace kavrel;
using labelinfo::EditMenuMode;
Q_DECLARE_METATYPE(kavrel::labelinfo::EditMenuMode)

namespace {

// Expected state of one governed item: visible, and the caption when one is set.
struct Expect
{
    Control item;
    bool table, label, info;
    const char16_t* tableCaption = nullptr;
    const char16_t* labelCaption = nullptr;
    const char16_t* infoCaption = nullptr;
};

const Expect kMenu[] = {
    {Control::EditSeparator1, true, false, false},
    {Control::CutColumns, true, true, true, u"Cut Columns", u"Cut Label Text", u"Cut Info Text"},
    {Control::PasteInserting, true, true, true, u"Paste Inserting Cols.", u"Paste Label Text",
     u"Paste Info Text"},
    {Control::DeleteColumns, true, false, false},
    {Control::InsertColumn, true, false, false},
    {Control::BackspaceColumn, true, false, false},
    {Control::EditSeparator2, true, false, false},
    {Control::CopyCells, true, true, true, u"Copy Cells", u"Copy Label Text", u"Copy Info Text"},
    {Control::PasteOverwriting, true, false, false},
    {Control::SelectAll, true, false, false},
    {Control::PasteLink, true, false, false},
};

const Control kUntouched[] = {Control::Undo, Control::EditSeparator3, Control::EndLink,
                              Control::NothingItem};

} // namespace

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
    const Handler handlers[] = {labelinfo::tableGotFocus, labelinfo::tableLostFocus,
                                labelinfo::labelGotFocus, labelinfo::labelLostFocus,
                                labelinfo::infoGotFocus,  labelinfo::infoLostFocus};
    for (int e : events)
        handlers[e](s);
    for (const Expect& x : kMenu) {
        const bool shown = mode == EditMenuMode::Table   ? x.table
                           : mode == EditMenuMode::Label ? x.label
                           : mode == EditMenuMode::Info  ? x.info
                                                         : false;
        QVERIFY2(fe.visible.contains(x.item), "every governed item is set");
        QCOMPARE(fe.visible.value(x.item), shown);
        QCOMPARE(labelinfo::isItemShown(mode, x.item), shown);
        const char16_t* caption = mode == EditMenuMode::Table   ? x.tableCaption
                                  : mode == EditMenuMode::Label ? x.labelCaption
                                  : mode == EditMenuMode::Info  ? x.infoCaption
                                                                : nullptr;
        if (caption)
            QCOMPARE(fe.captions.value(x.item), QString::fromUtf16(caption));
        else if (!x.tableCaption)
            QVERIFY(!fe.captions.contains(x.item));
    }
    for (Control c : kUntouched) {
        QVERIFY(!fe.visible.contains(c));
        QVERIFY(!fe.enabled.contains(c));
        QVERIFY(labelinfo::isItemShown(mode, c) || c == Control::NothingItem);
    }
}

void tst_LabelInfo::tabbingToAnotherControlLeavesOnlyUndoAndDde()
{
    test::FakeFrontend fe;
    Session s(fe.frontend());
    labelinfo::tableGotFocus(s);
    labelinfo::tableLostFocus(s); // the dT box takes the focus
    for (const Expect& x : kMenu)
        QCOMPARE(fe.visible.value(x.item, true), false);
    // Captions stay as the table mode left them.
    QCOMPARE(fe.captions.value(Control::CopyCells), QStringLiteral("Copy Cells"));
    QVERIFY(!labelinfo::isItemShown(EditMenuMode::Hidden, Control::CutColumns));
    QVERIFY(labelinfo::isItemShown(EditMenuMode::Hidden, Control::Undo));
    QVERIFY(labelinfo::isItemShown(EditMenuMode::Hidden, Control::EndLink));
}

void tst_LabelInfo::enterInLabelBoxReturnsToInRow()
{
    test::FakeFrontend fe;
    Session s(fe.frontend());
    s.grid.setColumnCount(5);
    s.grid.setCursor(3, 2);
    QVERIFY(!labelinfo::labelKeyDown(s, 65));
    QVERIFY(!fe.focus.has_value());
    QVERIFY(labelinfo::labelKeyDown(s, key::Enter));
    QCOMPARE(fe.focus, std::optional<Control>(Control::StepGrid));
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
    g.setCursor(5, 3);
    auto type = [&](const QString& t) {
        fe.label = t;
        stepboxes::labelChanged(s, t);
    };
    type(QStringLiteral("w"));
    type(QStringLiteral("wave"));
    QCOMPARE(g.cell(StepTable::HeaderRow, 3), QStringLiteral("3\rwave"));
    QCOMPARE(g.cursorRow(), 5);
    g.setCursorCol(4);
    stepboxes::colChanged(s);
    QCOMPARE(fe.label, QString());
    g.setCursorCol(3);
    stepboxes::colChanged(s);
    QCOMPARE(fe.label, QStringLiteral("wave"));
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
    s.grid.setCursor(4, 2);
    fe.label = typed;
    stepboxes::labelChanged(s, typed);
    QCOMPARE(fe.label, kept);
    QCOMPARE(fe.label.size(), typed.size());
    QCOMPARE(s.grid.cell(StepTable::HeaderRow, 2), QStringLiteral("2\r") + kept);
    QCOMPARE(s.grid.label(2), kept);
    QCOMPARE(s.grid.cursorRow(), 4);
}

QTEST_GUILESS_MAIN(tst_LabelInfo)
#include "tst_labelinfo.moc"
