/*
 * Works the Edit menu of a real main window through its actions, shortcuts and keyboard focus, and
 * checks the step table, the clipboard, the status text and the item captions. The focus decides
 * what the shared items act on: columns while the table has it, text while the label or info box
 * has it. Tests call open() themselves to build the window, run its start-up and fill in four
 * steps. init() only resets the fake, which serves as message boxes, file dialogs and clipboard,
 * and cleanup() closes and deletes the window.
 */
#include "core/Session.h"
#include "support/FakeFrontend.h"
#include "support/ScriptedPort.h"
#include "support/StepFixtures.h"
#include "ui/GridView.h"
#include "ui/MainWindow.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;
using Answer = MessageBoxes::Answer;

namespace {

// An item the focus governs: shown with the table, the label box, the info
// box; its captions in these modes when it has any.
struct Governed
{
    Control item;
    // Whether the item is visible while the table, the label box or the info box has the focus.
    bool table, label, info;
    // Null where the item has no caption to check in that mode; the text comparison is then
    // skipped.
    const char16_t* tableCaption = nullptr;
    const char16_t* labelCaption = nullptr;
    const char16_t* infoCaption = nullptr;
};

// Cut, Paste Inserting and Copy serve all three modes under changing captions. The other entries,
// two separators among them, are shown with the table only.
const Governed kGoverned[] = {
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

} // namespace

// The Edit menu of the window, driven by its items and shortcuts.
class tst_EditMenu : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void columnCommandsAndUndo();
    void shortcutsOfTheTable();
    void labelModeCopiesTheLabelText();
    void shortcutsInTheBoxesAreTheMenus_data();
    void shortcutsInTheBoxesAreTheMenus();
    void openingTheMenuEnablesPasteLink();
    void itemsFollowTheFocus_data();
    void itemsFollowTheFocus();

private:
    void open();
    QString undoCaption() const { return w->action(Control::Undo)->text(); }

    test::FakeFrontend fake;
    // Serves as the program folder and holds no configuration, so start-up does not depend on
    // files of the machine the test runs on.
    QTemporaryDir folder;
    test::NoDevicePorts noDevices;
    // Created by open() and deleted by cleanup(). It stays null when a test stops before open().
    MainWindow* w = nullptr;
};

void tst_EditMenu::init()
{
    // A fresh fake drops the messages and clipboard text that the test before has left.
    fake = {};
    QVERIFY(folder.isValid());
}

void tst_EditMenu::cleanup()
{
    if (w) {
        // Queued before close(), because the question about unsaved steps comes up while close()
        // runs.
        fake.answerNext(Answer::No); // leave without saving
        w->close();
    }
    delete w;
    w = nullptr;
}

void tst_EditMenu::open()
{
    MainWindow::Options o;
    o.boxes = &fake;
    o.dialogs = &fake;
    o.devicePort = &noDevices;
    o.clipboard = &fake.clipboard;
    o.programFolder = folder.path();
    w = new MainWindow(o);
    w->startUp();
    // Only a warning, so the tests go on in a window that was not reported as exposed.
    if (!QTest::qWaitForWindowExposed(w))
        qWarning("window not exposed");
    test::fillSteps(w->session(), 4);
    fake.messages.clear(); // what start-up said about the missing configuration
}

void tst_EditMenu::columnCommandsAndUndo()
{
    open();
    Session& s = w->session();
    QCOMPARE(undoCaption(), u"Can't Undo"_qs);
    QVERIFY(!w->action(Control::Undo)->isEnabled());

    s.grid.setCursor(StepTable::DtRow, 2);
    // The arguments are first row, last row, first column, last column: this selects the servo
    // rows and those above them from InRow, in columns 2 and 3.
    s.grid.setSelection(StepTable::InRow, s.grid.lastServoRow(), 2, 3);
    w->action(Control::DeleteColumns)->trigger();
    // The remaining steps keep their ids: the column behind step 1 is still called 4. The text
    // after the colon is the step's label.
    QCOMPARE(test::stepIds(s.grid), (QStringList{u"1:L1"_qs, u"4:"_qs}));
    // One column more than there are steps, since column 0 holds the row captions: two steps give
    // 3 columns, and the four steps after Undo give 5.
    QCOMPARE(w->gridView()->model()->columnCount(), 3);
    QCOMPARE(w->statusText(), u"Old cols from 2 to 3 deleted."_qs);
    QCOMPARE(undoCaption(), u"&Undo Grid Till Delete Cols."_qs);
    QVERIFY(w->action(Control::Undo)->isEnabled());

    w->action(Control::Undo)->trigger();
    QCOMPARE(test::stepIds(s.grid), (QStringList{u"1:L1"_qs, u"2:"_qs, u"3:L3"_qs, u"4:"_qs}));
    QCOMPARE(w->gridView()->model()->columnCount(), 5);
    // Undo and Redo share one menu item; after an Undo its caption offers the way back.
    QCOMPARE(undoCaption(), u"&Redo Grid Till Delete Cols."_qs);

    // Inserting at column 1 makes five steps, which is why Select All reaches from column 1 to 5
    // below.
    s.grid.setCursor(StepTable::DtRow, 1);
    w->action(Control::InsertColumn)->trigger();
    w->action(Control::SelectAll)->trigger();
    QCOMPARE(s.grid.selection().startCol, 1);
    QCOMPARE(s.grid.selection().endCol, 5);
    QCOMPARE(s.grid.cursorCol(), 1); // Go to First Col
    w->action(Control::CutColumns)->trigger();
    // All five columns were selected, yet one step stays behind, so the table does not become
    // empty.
    QCOMPARE(s.grid.stepCount(), 1);
    QCOMPARE(fake.clipboard.text().count(u'\r'), 10);
    s.grid.setCursor(StepTable::InRow, 1);
    w->action(Control::PasteInserting)->trigger();
    // The five cut columns go in before the step that stayed behind. That step, 1:L1, is therefore
    // the last entry, and the doubled 1:L1 at the front comes from the insertion above.
    QCOMPARE(test::stepIds(s.grid),
             (QStringList{u"1:L1"_qs, u"1:L1"_qs, u"2:"_qs, u"3:L3"_qs, u"4:"_qs, u"1:L1"_qs}));
    QCOMPARE(w->statusText(), u"New cols number 1 to 5 inserted."_qs);
    QVERIFY(fake.messages.isEmpty());
}

void tst_EditMenu::shortcutsOfTheTable()
{
    open();
    Session& s = w->session();
    GridView* v = w->gridView();
    // A widget can report the focus only in an active window, and activation may arrive later, so
    // the check after setFocus() is repeated until it holds or times out.
    w->activateWindow();
    v->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(v->hasFocus());
    s.grid.setCursor(StepTable::DtRow, 3);
    s.grid.setSelection(StepTable::InRow, s.grid.lastServoRow(), 3, 3);
    // The keys are sent to the table view, not to the actions, to show that the menu's shortcuts
    // work from there. The count goes from 4 to 5 on the insertion, back to 4 on the removal and
    // to 5 again on Undo.
    QTest::keyClick(v, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(s.grid.stepCount(), 5);
    QCOMPARE(w->statusText(), u"New col number 3 inserted"_qs);
    QTest::keyClick(v, Qt::Key_Backspace, Qt::AltModifier);
    QCOMPARE(s.grid.stepCount(), 4);
    QCOMPARE(w->statusText(), u"Old col 3 excluded."_qs);
    QTest::keyClick(v, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(s.grid.stepCount(), 5);
}

void tst_EditMenu::labelModeCopiesTheLabelText()
{
    open();
    Session& s = w->session();
    s.grid.setCursor(StepTable::DtRow, 3);
    auto* label = qobject_cast<QLineEdit*>(w->widget(Control::LabelBox));
    label->setText(u"L3 raise"_qs);
    w->activateWindow();
    label->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(label->hasFocus());
    // Start 3 and length 5 pick out "raise" from "L3 raise".
    label->setSelection(3, 5);
    w->action(Control::CopyCells)->trigger();
    QCOMPARE(fake.clipboard.text(), u"raise"_qs);
    QCOMPARE(w->statusText(), u"Text label data copied to clipboard."_qs);
    // Selects "L3", which the paste replaces, so the box ends up as "raise raise".
    label->setSelection(0, 2);
    w->action(Control::PasteInserting)->trigger();
    QCOMPARE(label->text(), u"raise raise"_qs);
    // A header cell holds the step number and the label with a carriage return between them, so
    // the edit in the box has to arrive behind "3\r".
    QCOMPARE(s.grid.cell(StepTable::HeaderRow, 3), u"3\rraise raise"_qs);
    QCOMPARE(s.grid.stepCount(), 4); // no column was pasted
}

void tst_EditMenu::shortcutsInTheBoxesAreTheMenus_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("clipboardBefore");
    // Null means that the row does not check the status text.
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("clipboardAfter");
    QTest::addColumn<QString>("boxAfter");
    QTest::addColumn<int>("stepsAfter");
    // The box holds "L3 raise" with "raise" selected; the table has 4 steps
    // after a Cut Columns of its fifth, which Undo brings back.
    QTest::newRow("label Ctrl+C") << u"label"_qs << int(Qt::Key_C) << u"old"_qs
                                  << u"Text label data copied to clipboard."_qs << u"raise"_qs
                                  << u"L3 raise"_qs << 4;
    QTest::newRow("info Ctrl+C") << u"info"_qs << int(Qt::Key_C) << u"old"_qs
                                 << u"Text info data copied to clipboard."_qs << u"raise"_qs
                                 << u"L3 raise"_qs << 4;
    // Cutting takes only the selected word; the space in front of it stays in the box.
    QTest::newRow("label Ctrl+X") << u"label"_qs << int(Qt::Key_X) << u"old"_qs
                                  << u"Text Label cut to clipboard."_qs << u"raise"_qs
                                  << u"L3 "_qs << 4;
    QTest::newRow("info Ctrl+V") << u"info"_qs << int(Qt::Key_V) << u"new"_qs
                                 << u"Text Info copied from clipboard."_qs << u"new"_qs
                                 << u"L3 new"_qs << 4;
    // A null clipboard text makes the test clear the clipboard. The paste then only reports its
    // error and leaves the selected word in place.
    QTest::newRow("label Ctrl+V, empty clipboard")
        << u"label"_qs << int(Qt::Key_V) << QString() << u"Error! ClipBoard was empy"_qs
        << QString() << u"L3 raise"_qs << 4;
    // Ctrl+Z is the table's Undo: the cut step comes back (the label box then
    // shows the current step's label, the info box keeps its text).
    QTest::newRow("label Ctrl+Z") << u"label"_qs << int(Qt::Key_Z) << u"old"_qs << QString()
                                  << QString() << QString() << 5;
    QTest::newRow("info Ctrl+Z") << u"info"_qs << int(Qt::Key_Z) << u"old"_qs << QString()
                                 << QString() << u"L3 raise"_qs << 5;
    // The dT box has no text commands in the Edit menu: only Undo answers.
    QTest::newRow("dT Ctrl+C") << u"dt"_qs << int(Qt::Key_C) << u"old"_qs << QString()
                               << u"old"_qs << QString() << 4;
    QTest::newRow("dT Ctrl+Z") << u"dt"_qs << int(Qt::Key_Z) << u"old"_qs << QString()
                               << QString() << QString() << 5;
}

// Copy, paste, cut and undo typed in the label, info and dT boxes run the
// Edit menu's items, with their status texts and checks, not the boxes' own
// editing.
void tst_EditMenu::shortcutsInTheBoxesAreTheMenus()
{
    QFETCH(QString, box);
    QFETCH(int, key);
    QFETCH(QString, clipboardBefore);
    QFETCH(QString, status);
    QFETCH(QString, clipboardAfter);
    QFETCH(QString, boxAfter);
    QFETCH(int, stepsAfter);

    open();
    Session& s = w->session();
    // Fills the table again, with five steps this time, so that four are left after the cut.
    test::fillSteps(s, 5);
    s.grid.setCursor(StepTable::InRow, 5);
    s.grid.setSelection(StepTable::InRow, s.grid.lastServoRow(), 5, 5);
    w->action(Control::CutColumns)->trigger(); // an Undo to come back to
    QCOMPARE(s.grid.stepCount(), 4);
    // Comes after the cut, which has put its own column on the clipboard. A null value asks for a
    // cleared clipboard, other values for exactly that text.
    if (clipboardBefore.isNull())
        fake.clipboard.clear();
    else
        fake.clipboard.setText(clipboardBefore);
    s.grid.setCursor(StepTable::DtRow, 3);
    w->activateWindow();

    QWidget* target = nullptr;
    if (box == u"label") {
        auto* label = qobject_cast<QLineEdit*>(w->widget(Control::LabelBox));
        label->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(label->hasFocus());
        label->setText(u"L3 raise"_qs);
        label->setSelection(3, 5);
        target = label;
    } else if (box == u"info") {
        auto* info = qobject_cast<QPlainTextEdit*>(w->widget(Control::InfoBox));
        info->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(info->hasFocus());
        info->setPlainText(u"L3 raise"_qs);
        QTextCursor c = info->textCursor();
        c.setPosition(3);
        // Position 3 is kept as the anchor while the cursor moves to 8, which selects the same
        // five characters as in the label box. Here the second number is an end position, not a
        // length.
        c.setPosition(8, QTextCursor::KeepAnchor);
        info->setTextCursor(c);
        target = info;
    } else {
        w->action(Control::AdvancedMode)->trigger(); // the dT box is for Advanced operation
        auto* dt = qobject_cast<QLineEdit*>(w->widget(Control::DtBox));
        QVERIFY(dt->isEnabled());
        dt->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(dt->hasFocus());
        // With text selected, the box's own Ctrl+C would replace the clipboard, so finding "old"
        // there afterwards shows that the box did not handle the key.
        dt->selectAll();
        target = dt;
    }
    // Read last, since the cut and the steps that prepare the box may have written status texts of
    // their own.
    const QString statusBefore = w->statusText();
    QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);

    QCOMPARE(s.grid.stepCount(), stepsAfter);
    if (!status.isNull())
        QCOMPARE(w->statusText(), status);
    // A null expectation is compared only when the clipboard was cleared at the start; in the Undo
    // rows it means that the clipboard is not checked.
    if (!clipboardAfter.isNull() || clipboardBefore.isNull())
        QCOMPARE(fake.clipboard.text(), clipboardAfter);
    // For the label and dT boxes a null text means no check. The info box is compared in all of
    // its rows, as it keeps or changes its text in a known way.
    if (auto* label = qobject_cast<QLineEdit*>(target); label && !boxAfter.isNull())
        QCOMPARE(label->text(), boxAfter);
    if (auto* info = qobject_cast<QPlainTextEdit*>(target))
        QCOMPARE(info->toPlainText(), boxAfter);
    if (box == u"dt" && key == Qt::Key_C)
        QCOMPARE(w->statusText(), statusBefore); // nothing ran
}

void tst_EditMenu::openingTheMenuEnablesPasteLink()
{
    open();
    auto* menu = w->findChild<QMenu*>(u"mnuEdit"_qs);
    QVERIFY(menu);
    // Text with a link source enables Paste Link. The plain text set further down takes the link
    // away, although the text itself is the same "12".
    fake.clipboard.setLinkedText(u"12"_qs, u"Other|sheet!R1C1"_qs);
    // Qt sends this signal just before a menu opens. Emitting it directly runs the update without
    // a popup on the screen.
    Q_EMIT menu->aboutToShow();
    QVERIFY(w->action(Control::PasteLink)->isEnabled());
    fake.clipboard.setText(u"12"_qs);
    Q_EMIT menu->aboutToShow();
    QVERIFY(!w->action(Control::PasteLink)->isEnabled());
}

void tst_EditMenu::itemsFollowTheFocus_data()
{
    QTest::addColumn<QStringList>("focus"); // object names, in the order they get the focus
    QTest::addColumn<int>("mode");          // 0 table, 1 label, 2 info, 3 none of them
    QTest::newRow("table") << QStringList{u"Grid1"_qs} << 0;
    QTest::newRow("label box") << QStringList{u"txtLabel"_qs} << 1;
    QTest::newRow("info box") << QStringList{u"txtInfo"_qs} << 2;
    QTest::newRow("label to info") << QStringList{u"txtLabel"_qs, u"txtInfo"_qs} << 2;
    QTest::newRow("info back to the table") << QStringList{u"txtInfo"_qs, u"Grid1"_qs} << 0;
    QTest::newRow("label to a button: captions stay")
        << QStringList{u"txtLabel"_qs, u"cmdGoFirst"_qs} << 3;
}

void tst_EditMenu::itemsFollowTheFocus()
{
    QFETCH(QStringList, focus);
    QFETCH(int, mode);
    open();
    w->activateWindow();
    // The focus is moved and waited for one widget at a time, because the expected captions depend
    // on which of them had it before: label then info must differ from label then button.
    for (const QString& name : focus) {
        auto* target = w->findChild<QWidget*>(name);
        QVERIFY2(target, qPrintable(name));
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
    }
    // With no box or table focused, the captions are those of the last one.
    const int captionMode = mode == 3 ? 1 : mode;
    for (const Governed& g : kGoverned) {
        // In mode 3 the focus is on a button, so none of the governed items is shown, though their
        // captions stay as they were.
        const bool shown = mode == 0 ? g.table : mode == 1 ? g.label : mode == 2 ? g.info : false;
        QCOMPARE(w->action(g.item)->isVisible(), shown);
        const char16_t* caption = captionMode == 0   ? g.tableCaption
                                  : captionMode == 1 ? g.labelCaption
                                                     : g.infoCaption;
        if (caption)
            QCOMPARE(w->action(g.item)->text(), QString::fromUtf16(caption));
    }
    // These items do not depend on the focus and must be visible in all four modes, while
    // NothingItem stays hidden in them.
    for (Control c : {Control::Undo, Control::EditSeparator3, Control::EndLink})
        QVERIFY(w->action(c)->isVisible());
    QVERIFY(!w->action(Control::NothingItem)->isVisible());
}

QTEST_MAIN(tst_EditMenu)
#include "tst_editmenu.moc"
