#include "core/Session.h"
#include "support/FakeFrontend.h"
#include "support/StepTable.h"
#include "ui/GridView.h"
#include "ui/MainWindow.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;
using Answer = MessageBoxes::Answer;

// The Edit menu of the window, driven by its items and shortcuts.
class TestEditMenu : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void columnCommandsAndUndo();
    void shortcutsOfTheTable();
    void labelModeCopiesTheLabelText();
    void openingTheMenuEnablesPasteLink();

private:
    void open();
    QString undoCaption() const { return w->action(Control::mnuUndo)->text(); }

    test::FakeFrontend fake;
    QTemporaryDir folder;
    MainWindow* w = nullptr;
};

void TestEditMenu::init()
{
    fake = {};
    QVERIFY(folder.isValid());
}

void TestEditMenu::cleanup()
{
    if (w) {
        fake.answerNext(Answer::No); // leave without saving
        w->close();
    }
    delete w;
    w = nullptr;
}

void TestEditMenu::open()
{
    MainWindow::Options o;
    o.boxes = &fake;
    o.dialogs = &fake;
    o.clipboard = &fake.clipboard;
    o.programFolder = folder.path();
    w = new MainWindow(o);
    w->startUp();
    if (!QTest::qWaitForWindowExposed(w))
        qWarning("window not exposed");
    test::fillSteps(w->session(), 4);
    fake.messages.clear(); // what start-up said about the missing configuration
}

void TestEditMenu::columnCommandsAndUndo()
{
    open();
    Session& s = w->session();
    QCOMPARE(undoCaption(), u"Can't Undo"_qs);
    QVERIFY(!w->action(Control::mnuUndo)->isEnabled());

    s.grid.setCursor(2, 2);
    s.grid.setSelection(1, 11, 2, 3);
    w->action(Control::mnuDelete)->trigger();
    QCOMPARE(test::stepIds(s.grid), (QStringList{u"1:L1"_qs, u"4:"_qs}));
    QCOMPARE(w->gridView()->model()->columnCount(), 3);
    QCOMPARE(w->statusText(), u"Old cols from 2 to 3 deleted."_qs);
    QCOMPARE(undoCaption(), u"&Undo Grid Till Delete Cols."_qs);
    QVERIFY(w->action(Control::mnuUndo)->isEnabled());

    w->action(Control::mnuUndo)->trigger();
    QCOMPARE(test::stepIds(s.grid), (QStringList{u"1:L1"_qs, u"2:"_qs, u"3:L3"_qs, u"4:"_qs}));
    QCOMPARE(w->gridView()->model()->columnCount(), 5);
    QCOMPARE(undoCaption(), u"&Redo Grid Till Delete Cols."_qs);

    s.grid.setCursor(2, 1);
    w->action(Control::mnuInsert)->trigger();
    w->action(Control::mnuSelectAll)->trigger();
    QCOMPARE(s.grid.selection().startCol, 1);
    QCOMPARE(s.grid.selection().endCol, 5);
    QCOMPARE(s.grid.cursorCol(), 1); // Go to First Col
    w->action(Control::mnuCut)->trigger();
    QCOMPARE(s.grid.stepCount(), 1);
    QCOMPARE(fake.clipboard.text().count(u'\r'), 10);
    s.grid.setCursor(1, 1);
    w->action(Control::mnuPasteIns)->trigger();
    QCOMPARE(test::stepIds(s.grid),
             (QStringList{u"1:L1"_qs, u"1:L1"_qs, u"2:"_qs, u"3:L3"_qs, u"4:"_qs, u"1:L1"_qs}));
    QCOMPARE(w->statusText(), u"New cols number 1 to 5 inserted."_qs);
    QVERIFY(fake.messages.isEmpty());
}

void TestEditMenu::shortcutsOfTheTable()
{
    open();
    Session& s = w->session();
    GridView* v = w->gridView();
    w->activateWindow();
    v->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(v->hasFocus());
    s.grid.setCursor(2, 3);
    s.grid.setSelection(1, 11, 3, 3);
    QTest::keyClick(v, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(s.grid.stepCount(), 5);
    QCOMPARE(w->statusText(), u"New col number 3 inserted"_qs);
    QTest::keyClick(v, Qt::Key_Backspace, Qt::AltModifier);
    QCOMPARE(s.grid.stepCount(), 4);
    QCOMPARE(w->statusText(), u"Old col 3 excluded."_qs);
    QTest::keyClick(v, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(s.grid.stepCount(), 5);
}

void TestEditMenu::labelModeCopiesTheLabelText()
{
    open();
    Session& s = w->session();
    s.grid.setCursor(2, 3);
    auto* label = qobject_cast<QLineEdit*>(w->widget(Control::txtLabel));
    label->setText(u"L3 raise"_qs);
    w->activateWindow();
    label->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(label->hasFocus());
    label->setSelection(3, 5);
    w->action(Control::mnuCopy)->trigger();
    QCOMPARE(fake.clipboard.text(), u"raise"_qs);
    QCOMPARE(w->statusText(), u"Text label data copied to clipboard."_qs);
    label->setSelection(0, 2);
    w->action(Control::mnuPasteIns)->trigger();
    QCOMPARE(label->text(), u"raise raise"_qs);
    QCOMPARE(s.grid.cell(0, 3), u"3\rraise raise"_qs);
    QCOMPARE(s.grid.stepCount(), 4); // no column was pasted
}

void TestEditMenu::openingTheMenuEnablesPasteLink()
{
    open();
    auto* menu = w->findChild<QMenu*>(u"mnuEdit"_qs);
    QVERIFY(menu);
    fake.clipboard.setLinkedText(u"12"_qs, u"Other|sheet!R1C1"_qs);
    Q_EMIT menu->aboutToShow();
    QVERIFY(w->action(Control::mnuPasteLink)->isEnabled());
    fake.clipboard.setText(u"12"_qs);
    Q_EMIT menu->aboutToShow();
    QVERIFY(!w->action(Control::mnuPasteLink)->isEnabled());
}

QTEST_MAIN(TestEditMenu)
#include "tst_editmenu.moc"
