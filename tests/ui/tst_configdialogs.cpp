/*
 * Opens the limits, home, velocity, captions and SSC-count dialogs through the main window's menu
 * actions, works them by keyboard and mouse, and checks what they show and what they leave in the
 * session. A test hands open() a callback, which is stored in the rig and runs on the dialog while
 * the action is being triggered. Values needed after the dialog has closed are copied into locals
 * that the callback captures by reference. The window and its session come from the rig, so init()
 * has to succeed before a test can use them.
 */
#include "core/Session.h"
#include "support/DialogWindowRig.h"
#include "support/FakeFrontend.h"
#include "support/ScriptedPort.h"
#include "ui/CaptionsDialog.h"
#include "ui/GridDialog.h"
#include "ui/HomeDialog.h"
#include "ui/LimitsDialog.h"
#include "ui/MainWindow.h"
#include "ui/SscCountDialog.h"
#include "ui/Twips.h"
#include "ui/ValueGridView.h"
#include "ui/VelocityDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <functional>

using namespace kavrel;

// The configuration dialogs on screen and as the main window opens them.
class tst_ConfigDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void menuOpensDialog_data();
    void menuOpensDialog();
    void nothingOverlapsOrIsCut_data();
    void nothingOverlapsOrIsCut();
    void limitsTypedAndStored();
    void escCancelsFromAnyControl_data();
    void escCancelsFromAnyControl();
    void deleteEmptiesSelectedCells_data();
    void deleteEmptiesSelectedCells();
    void pasteFillsSelectedCells_data();
    void pasteFillsSelectedCells();
    void gridCopyAndPaste();
    void velocitySwitches();
    void captionsTypedAndShown();
    void sscCountGrowsTheTable();

private:
    void open(Control item, std::function<void(QDialog&)> drive);
    // The table of a grid dialog's working copy.
    static TextTable& gridTable(QDialog& d);

    // Has to stay declared above the references below: members are initialised in declaration
    // order, and the references bind to members of the rig.
    test::DialogWindowRig rig;
    test::FakeFrontend& fake = rig.fake;
    MemoryClipboard& clipboard = rig.clipboard;
    // Refers to the rig's own callback slot. open() overwrites it, so one test can open several
    // dialogs with different steps.
    std::function<void(QDialog&)>& drive_ = rig.drive;
    // Borrowed from rig.window and usable only between init() and cleanup(); the rig keeps the
    // ownership.
    MainWindow* w = nullptr;
};

void tst_ConfigDialogs::init()
{
    // A failed check returns from init() with w still null, and Qt Test then skips the test
    // function, so the null pointer is not used.
    QVERIFY(rig.open());
    w = rig.window.get();
}

void tst_ConfigDialogs::cleanup()
{
    rig.close();
    w = nullptr;
}

// The callback is stored before the trigger because the dialog runs inside trigger(); when this
// returns, the captured results are ready. A failed QVERIFY leaves only this helper, so the
// calling test goes on with its locals at their starting values.
void tst_ConfigDialogs::open(Control item, std::function<void(QDialog&)> drive)
{
    drive_ = std::move(drive);
    QVERIFY(w->action(item)->isEnabled());
    w->action(item)->trigger();
}

// Tries the limits and home dialogs by dynamic_cast and takes whatever is left for a velocity
// dialog without a check, so callers must pass one of these three. The result refers to the
// dialog's own model, which is why callers copy cells out before the callback ends.
TextTable& tst_ConfigDialogs::gridTable(QDialog& d)
{
    if (auto* l = dynamic_cast<LimitsDialog*>(&d))
        return l->model().grid().table();
    if (auto* h = dynamic_cast<HomeDialog*>(&d))
        return h->model().grid().table();
    return static_cast<VelocityDialog&>(d).model().grid().table();
}

// The width column is in twips, 1440 to the inch. At 96 dpi a pixel is 15 twips, so 6210 stands
// for 414 pixels.
void tst_ConfigDialogs::menuOpensDialog_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("width");
    QTest::newRow("Limits...") << int(Control::LimitsDialog) << u"frmLimits"_qs
                               << u"Upper and Lower limits - Default.CFG"_qs << 6210;
    QTest::newRow("Home...") << int(Control::HomeDialog) << u"frmHome"_qs
                             << u"Home Procedure settings - Default.CFG"_qs << 5535;
    QTest::newRow("Speed...") << int(Control::VelocityDialog) << u"frmVelocity"_qs
                              << u"Velocity set - Default.CFG"_qs << 6285;
    QTest::newRow("Caption...") << int(Control::CaptionsDialog) << u"frmServosCaption"_qs
                                << u"Servos Caption - Default.CFG"_qs << 4935;
    QTest::newRow("Multiple SSCs...")
        << int(Control::UnitCountDialog) << u"frmSSCs"_qs << u"SSCs"_qs << 5805;
}

void tst_ConfigDialogs::menuOpensDialog()
{
    QFETCH(int, item);
    QFETCH(int, width);
    QString name, title;
    bool fixed = false, modal = false;
    int shownWidth = 0;
    open(Control(item), [&](QDialog& d) {
        name = d.objectName();
        title = d.windowTitle();
        // Equal minimum and maximum sizes are how a Qt window is kept from being resized.
        fixed = d.minimumSize() == d.maximumSize();
        modal = d.isModal();
        shownWidth = d.width();
    });
    QTEST(name, "name");
    QTEST(title, "title");
    QVERIFY(fixed);
    QVERIFY(modal);
    // Converted with the window's own dpi, so the expectation follows the scale of the screen the
    // test runs on.
    QCOMPARE(shownWidth, twips::toPixels(width, w->dpi()));
}

void tst_ConfigDialogs::nothingOverlapsOrIsCut_data()
{
    // Takes over the rows of the menu test. Only the item column is fetched here; name, title and
    // width stay unused.
    menuOpensDialog_data();
}

void tst_ConfigDialogs::nothingOverlapsOrIsCut()
{
    QFETCH(int, item);
    QStringList faults;
    // Set before the dialog opens, so the layout is measured with two SSCs instead of the single
    // one a session starts with.
    w->session().config.sscCount = 2;
    open(Control(item), [&](QDialog& d) {
        const QList<QWidget*> all = d.findChildren<QWidget*>();
        for (QWidget* a : all) {
            // A window's geometry is in screen coordinates and cannot be held against its parent's
            // rectangle. Unnamed widgets are passed over too, as the fault texts identify a
            // control by its name.
            if (!a->isVisible() || a->objectName().isEmpty() || a->isWindow())
                continue;
            const QWidget* p = a->parentWidget();
            if (!p->rect().contains(a->geometry()))
                faults << a->objectName() + u" is cut off"_qs;
            // Only siblings are compared, because their geometries share the parent's coordinates.
            // The name order lets a pair count once: cmdA against cmdB is tested, cmdB against
            // cmdA is not.
            for (QWidget* b : all)
                if (b != a && b->parentWidget() == p && b->isVisible() &&
                    !b->objectName().isEmpty() && a->objectName() < b->objectName() &&
                    a->geometry().intersects(b->geometry()))
                    faults << a->objectName() + u" overlaps "_qs + b->objectName();
            // A wrapped label adapts to its width, so only the height it needs at that width can
            // be too small and the needed width is passed as 0. An unwrapped label must have its
            // full size hint in both directions.
            if (auto* l = qobject_cast<QLabel*>(a)) {
                const QSize need =
                    l->wordWrap() ? QSize(0, l->heightForWidth(l->width())) : l->sizeHint();
                if (need.height() > l->height() || need.width() > l->width())
                    faults << l->objectName() + u" text is cut: needs "_qs +
                                  QString::number(need.width()) + u'x' +
                                  QString::number(need.height()) + u", has "_qs +
                                  QString::number(l->width()) + u'x' + QString::number(l->height());
            }
            // The ampersand marks the shortcut letter and is not drawn as a character, so
            // "&Cancel" is measured as "Cancel". text() returns a copy, so the button keeps its
            // caption.
            if (auto* b = qobject_cast<QAbstractButton*>(a))
                if (b->fontMetrics().horizontalAdvance(b->text().remove(u'&')) > b->width())
                    faults << b->objectName() + u" caption is cut"_qs;
        }
    });
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u", "_qs)));
}

void tst_ConfigDialogs::limitsTypedAndStored()
{
    open(Control::LimitsDialog, [&](QDialog& d) {
        auto& g = static_cast<LimitsDialog&>(d);
        QTest::keyClicks(g.grid(), u"300"_qs);
        QTest::keyClick(g.grid(), Qt::Key_Return);
        QVERIFY(d.isVisible()); // Enter belongs to the grid
        // The typed 300 is over the maximum, so 255 is stored and one message is raised. Table
        // cells count from 1 and model indexes from 0: cell (1, 1) is index (0, 0), and row 1 of
        // the current index is table row 2.
        QCOMPARE(g.model().grid().table().cell(1, 1), u"255"_qs);
        QCOMPARE(g.grid()->currentIndex().row(), 1);
        g.model().grid().putCursor(2, 2);
        // The cell holds 255. Two backspaces leave 2, and Down leaves the cell, so 2 is the value
        // that OK has to store.
        QTest::keyClick(g.grid(), Qt::Key_Backspace);
        QTest::keyClick(g.grid(), Qt::Key_Backspace);
        QTest::keyClick(g.grid(), Qt::Key_Down);
        g.okButton()->click();
    });
    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages[0].text, u"The maximum value is 255"_qs);
    // Table row 1 is stored at index 4 and row 2 at index 5. Column 1 holds the lower limits and
    // column 2 the upper ones.
    QCOMPARE(w->session().config.lowerLimit[4], 255);
    QCOMPARE(w->session().config.upperLimit[5], 2);
}

// The rows cover a grid, a button, a check box, a line edit and a slider, because each widget
// class handles keys in its own way and could use up Esc before the dialog gets it.
void tst_ConfigDialogs::escCancelsFromAnyControl_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("control"); // empty: the control focused on opening
    QTest::newRow("Limits, grid") << int(Control::LimitsDialog) << QString();
    QTest::newRow("Home, grid") << int(Control::HomeDialog) << QString();
    QTest::newRow("Speed, grid") << int(Control::VelocityDialog) << QString();
    QTest::newRow("Limits, OK") << int(Control::LimitsDialog) << u"cmdOK"_qs;
    QTest::newRow("Speed, 180-degree box") << int(Control::VelocityDialog) << u"chk180_0"_qs;
    QTest::newRow("Caption, caption box") << int(Control::CaptionsDialog) << u"captionBoxes_0"_qs;
    QTest::newRow("Multiple SSCs, slider") << int(Control::UnitCountDialog) << u"sldSSCs"_qs;
}

void tst_ConfigDialogs::escCancelsFromAnyControl()
{
    QFETCH(int, item);
    QFETCH(QString, control);
    // A copy, not a reference: compared with the session's own object, the checks at the end could
    // not fail.
    const RobotConfig before = w->session().config;
    QString focused;
    bool closed = false;
    // Neither Rejected (0) nor Accepted (1), so a callback that stops early cannot pass for a
    // cancelled dialog.
    int result = -1;
    open(Control(item), [&](QDialog& d) {
        if (auto* g = qobject_cast<GridDialog*>(&d)) {
            // The grid has the focus on opening; an edit in it is not kept.
            QCOMPARE(d.focusWidget(), g->grid());
            QTest::keyClicks(g->grid(), u"7"_qs);
        }
        if (!control.isEmpty()) {
            QWidget* c = d.findChild<QWidget*>(control);
            QVERIFY(c);
            c->setFocus(Qt::TabFocusReason);
        }
        QWidget* f = d.focusWidget();
        QVERIFY(f && d.isAncestorOf(f));
        focused = f->objectName();
        // Sent to the focused control and not to the dialog, which is the way a key from the
        // keyboard travels.
        QTest::keyClick(f, Qt::Key_Escape);
        closed = !d.isVisible();
        result = d.result();
    });
    // Still empty when a check in the callback failed, since QVERIFY inside the lambda returns
    // from the lambda only.
    QVERIFY(!focused.isEmpty());
    QVERIFY2(closed, qPrintable(focused + u" kept Esc"_qs));
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(w->session().config.lowerLimit, before.lowerLimit);
    QCOMPARE(w->session().config.intermediateHome, before.intermediateHome);
    QCOMPARE(w->session().config.velocity, before.velocity);
    QCOMPARE(w->session().config.captions, before.captions);
    QCOMPARE(w->session().config.sscCount, before.sscCount);
}

// The home grid empties the whole selection, while the limits and speed grids empty just its first
// cell. The other expected values, such as 255, 0, 255 for the limits, are what the cells held
// before.
void tst_ConfigDialogs::deleteEmptiesSelectedCells_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QStringList>("after"); // cells (1,1), (1,2), (2,1), (2,2)
    QTest::newRow("Home: every selected cell")
        << int(Control::HomeDialog) << QStringList{{}, {}, {}, {}};
    QTest::newRow("Limits: the first cell")
        << int(Control::LimitsDialog) << QStringList{{}, u"255"_qs, u"0"_qs, u"255"_qs};
    QTest::newRow("Speed: the first cell")
        << int(Control::VelocityDialog) << QStringList{{}, u"80"_qs, u"100"_qs, u"80"_qs};
}

void tst_ConfigDialogs::deleteEmptiesSelectedCells()
{
    QFETCH(int, item);
    QFETCH(QStringList, after);
    QStringList cells;
    QString beside;
    open(Control(item), [&](QDialog& d) {
        auto& g = static_cast<GridDialog&>(d);
        ValueGridView* v = g.grid();
        // Rows 1 and 2 of the first two value columns, by mouse and Shift+arrows.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                          v->visualRect(v->model()->index(0, 0)).center());
        // Shift keeps the clicked cell as the anchor, so one Down and one Right stretch the
        // selection to a block of two by two.
        QTest::keyClick(v, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(v, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(v, Qt::Key_Delete);
        const TextTable& t = gridTable(d);
        cells = QStringList{t.cell(1, 1), t.cell(1, 2), t.cell(2, 1), t.cell(2, 2)};
        beside = t.cell(3, 1);
        // What the view shows follows.
        QCOMPARE(v->model()->index(0, 0).data().toString(), QString());
    });
    QCOMPARE(cells, after);
    // Cell (3, 1) lies directly below the block. An empty text here would mean that Delete reached
    // past the selection or that the callback did not get this far.
    QVERIFY(!beside.isEmpty()); // outside the selection
}

void tst_ConfigDialogs::pasteFillsSelectedCells_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("extra"); // selection: 1 + extra rows and columns from (1, 1)
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QStringList>("after"); // cells (1,1), (1,2), (1,3), (2,1), (2,2), (3,1)
    // Tabs part columns and carriage returns part rows: 1 2 3, then 4 5 6, then 7 8 9.
    const QString threeByThree = u"1\t2\t3\r4\t5\t6\r7\t8\t9"_qs;
    // A single selected cell takes only the 1; the neighbours keep their old values.
    QTest::newRow("Limits, one cell")
        << int(Control::LimitsDialog) << 0 << threeByThree
        << QStringList{u"1"_qs, u"255"_qs, {}, u"0"_qs, u"255"_qs, u"0"_qs};
    // The selection cuts the text to its own size: 1 and 2, then 4 and 5. The 3, the 6 and the
    // third row are dropped.
    QTest::newRow("Limits, 2 x 2 cells")
        << int(Control::LimitsDialog) << 1 << threeByThree
        << QStringList{u"1"_qs, u"2"_qs, {}, u"4"_qs, u"5"_qs, u"0"_qs};
    QTest::newRow("Speed, one cell")
        << int(Control::VelocityDialog) << 0 << threeByThree
        << QStringList{u"1"_qs, u"80"_qs, u"60"_qs, u"100"_qs, u"80"_qs, u"100"_qs};
    QTest::newRow("Speed, 2 x 2 cells")
        << int(Control::VelocityDialog) << 1 << threeByThree
        << QStringList{u"1"_qs, u"2"_qs, u"60"_qs, u"4"_qs, u"5"_qs, u"100"_qs};
    // The letter is stored as the digit 0, so "1a" becomes 10. The three selected cells the text
    // does not reach keep 80, 100 and 80.
    QTest::newRow("Speed, text smaller than the selection")
        << int(Control::VelocityDialog) << 1 << u"1a"_qs
        << QStringList{u"10"_qs, u"80"_qs, u"60"_qs, u"100"_qs, u"80"_qs, u"100"_qs};
    // The home grid takes the whole text from a single cell.
    QTest::newRow("Home, one cell") << int(Control::HomeDialog) << 0 << threeByThree
                                    << QStringList{u"1"_qs, u"2"_qs, {}, u"4"_qs, u"5"_qs, u"7"_qs};
}

void tst_ConfigDialogs::pasteFillsSelectedCells()
{
    QFETCH(int, item);
    QFETCH(int, extra);
    QFETCH(QString, clip);
    QStringList cells;
    open(Control(item), [&](QDialog& d) {
        // The dialog's shortcuts work in the active window.
        QApplication::setActiveWindow(&d);
        auto& g = static_cast<GridDialog&>(d);
        ValueGridView* v = g.grid();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                          v->visualRect(v->model()->index(0, 0)).center());
        for (int i = 0; i < extra; ++i) {
            QTest::keyClick(v, Qt::Key_Down, Qt::ShiftModifier);
            QTest::keyClick(v, Qt::Key_Right, Qt::ShiftModifier);
        }
        clipboard.setText(clip);
        QTest::keyClick(v, Qt::Key_V, Qt::ControlModifier);
        const TextTable& t = gridTable(d);
        const int lastCol = t.columnCount() - 1;
        // Column 3 is read only from a table that has one; otherwise an empty string takes its
        // place and matches the {} in the expected list.
        cells = QStringList{t.cell(1, 1), t.cell(1, 2), lastCol >= 3 ? t.cell(1, 3) : QString(),
                            t.cell(2, 1), t.cell(2, 2), t.cell(3, 1)};
    });
    QTEST(cells, "after");
    QVERIFY(fake.messages.isEmpty());
}

void tst_ConfigDialogs::gridCopyAndPaste()
{
    open(Control::HomeDialog, [&](QDialog& d) {
        auto& g = static_cast<HomeDialog&>(d);
        clipboard.setText(u"12a\t7"_qs);
        g.pasteAction()->trigger();
        // Pasted text goes through the same digit rule as in the speed grid: "12a" becomes 120.
        // The tab sends the 7 to the next column.
        QCOMPARE(g.grid()->model()->index(0, 0).data().toString(), u"120"_qs);
        QCOMPARE(g.grid()->model()->index(0, 1).data().toString(), u"7"_qs);
        // The arguments are first row, last row, first column, last column, so this selects rows 1
        // and 2 of column 1. The copy joins the two rows with a carriage return and adds none at
        // the end.
        g.model().grid().table().setSelection(1, 2, 1, 1);
        QCOMPARE(g.copyAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
        g.copyAction()->trigger();
        QCOMPARE(clipboard.text(), u"120\r0"_qs);
        g.helpAction()->trigger();
        g.okButton()->click();
    });
    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages[0].title, u"Home Settings Help."_qs);
    QCOMPARE(w->session().config.intermediateHome[4], 120);
    QCOMPARE(w->session().config.finalHome[4], 7);
}

void tst_ConfigDialogs::velocitySwitches()
{
    open(Control::VelocityDialog, [&](QDialog& d) {
        auto& v = static_cast<VelocityDialog&>(d);
        QCOMPARE(v.switchBox(0)->text(), u"SSC 00"_qs);
        QCOMPARE(v.switchBox(31)->text(), u"SSC 31"_qs);
        QVERIFY(v.switchBox(0)->isEnabled());
        // With one SSC configured, only the first of the 32 boxes can be used.
        QVERIFY(!v.switchBox(1)->isEnabled());
        QCOMPARE(v.cancelButton()->text(), u"&Cancel"_qs);
        // Clicks near the left edge, at half height. A check box answers only on its indicator and
        // text, which need not reach the middle of the widget.
        QTest::mouseClick(v.switchBox(0), Qt::LeftButton, {},
                          QPoint(4, v.switchBox(0)->height() / 2));
        v.okButton()->click();
    });
    QCOMPARE(w->session().config.sscSwitch[0], 1);
    QCOMPARE(w->session().config.velocityAt(4, 5), 40);
    // Twice the 100 that the speed grid shows in column 1 while the box is not ticked.
    QCOMPARE(w->session().config.velocityAt(11, 1), 200);
}

void tst_ConfigDialogs::captionsTypedAndShown()
{
    open(Control::CaptionsDialog, [&](QDialog& d) {
        auto& c = static_cast<CaptionsDialog&>(d);
        QVERIFY(!c.slider()->isEnabled());
        QCOMPARE(c.slider()->maximum(), 2);
        c.captionBox(1)->clear();
        QTest::keyClicks(c.captionBox(1), u"Knee \"L\""_qs);
        // Double quotes turn into single ones while typing, and the label beside the box follows
        // at once, before OK is pressed.
        QCOMPARE(c.captionBox(1)->text(), u"Knee 'L'"_qs);
        QCOMPARE(c.moveLabel(1)->text(), u"Knee 'L'"_qs);
        c.okButton()->click();
    });
    // Box 1 is the second servo: index 5 in the configuration and the second servo row, column 0,
    // in the step table. Both must have the caption after OK.
    QCOMPARE(w->session().config.captions[5], u"Knee 'L'"_qs);
    QCOMPARE(w->session().grid.cell(StepTable::FirstServoRow + 1, 0), u"Knee 'L'"_qs);
}

void tst_ConfigDialogs::sscCountGrowsTheTable()
{
    open(Control::UnitCountDialog, [&](QDialog& d) {
        auto& c = static_cast<SscCountDialog&>(d);
        QCOMPARE(c.numberLabel()->text(), u"1"_qs);
        c.slider()->setValue(2);
        QCOMPARE(c.numberLabel()->text(), u"2"_qs);
        c.okButton()->click();
    });
    QCOMPARE(w->session().config.sscCount, 2);
    QCOMPARE(w->session().grid.rowCount(), 20);
    // This is the sixteenth servo row, the last one for two SSCs. Its first step must already hold
    // 127 and not an empty cell.
    QCOMPARE(w->session().grid.cell(StepTable::FirstServoRow + 15, 1), u"127"_qs);
    QVERIFY(qobject_cast<QSlider*>(w->widget(Control::UnitSlider))->isEnabled());
    // Cancel still fits the table to the count, which stays.
    open(Control::UnitCountDialog, [&](QDialog& d) {
        static_cast<SscCountDialog&>(d).slider()->setValue(1);
        d.reject();
    });
    QCOMPARE(w->session().grid.rowCount(), 20);
    QVERIFY(fake.messages.isEmpty());
}

// The class with Q_OBJECT is defined in this source file, so the code moc generates for it has to
// be included after the class.
QTEST_MAIN(tst_ConfigDialogs)
#include "tst_configdialogs.moc"
