/*
 * Drives a real MainWindow through QtTest and compares what it shows with fixed expectations: menu
 * structure, control geometry, texts, and enabled or checked states. QtTest runs init() before a
 * test function or data row and cleanup() after it, so nothing set on the window in one test
 * reaches the next. Boxes, dialogs and device ports are test doubles owned by the test class and
 * handed over through MainWindow::Options. The state tests work in both directions: they publish
 * through the session or the serial link and read the widgets, or they type and click and read the
 * session.
 */
#include "core/Session.h"
#include "serial/PortMap.h"
#include "serial/RobotController.h"
#include "support/FakeFrontend.h"
#include "support/ScriptedPort.h"
#include "ui/AboutBox.h"
#include "ui/DragPanelWidget.h"
#include "ui/GridView.h"
#include "ui/HelpWindow.h"
#include "ui/MainActions.h"
#include "ui/MainWindow.h"
#include "ui/Twips.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>

using namespace kavrel;

namespace {

// A menu's items as "caption|shortcut|flags" lines, separators as "-";
// flags: d disabled, h hidden, c checked, m submenu.
QStringList describe(const QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            // A hidden separator is written "(-)", so an expected "-" also proves that the line is
            // visible.
            out << (a->isVisible() ? u"-"_qs : u"(-)"_qs);
            continue;
        }
        QString flags;
        // The flags are appended in the fixed order d, h, c, m, and the expected strings must use
        // the same order: a disabled submenu is "dm", never "md".
        if (!a->isEnabled())
            flags += u'd';
        if (!a->isVisible())
            flags += u'h';
        if (a->isChecked())
            flags += u'c';
        if (a->menu())
            flags += u'm';
        // text() keeps the "&" mnemonic marks, and toString() gives the portable key names, so
        // expectations do not depend on the desktop's language. An item without a shortcut leaves
        // the middle field empty, as in "Recent Sequences||dm".
        out << a->text() + u'|' + a->shortcut().toString() + u'|' + flags;
    }
    return out;
}

// The title must match exactly, "&" included. Null comes back when no title matches and also when
// the matching action has no menu, so callers check the result before using it.
QMenu* topMenu(MainWindow& w, const QString& title)
{
    for (QAction* a : w.menuBar()->actions())
        if (a->text() == title)
            return a->menu();
    return nullptr;
}

// Goes down one level only; menus() calls it once for each further part of a path. The menu passed
// in must not be null.
QMenu* subMenu(QMenu* menu, const QString& title)
{
    for (QAction* a : menu->actions())
        if (a->text() == title)
            return a->menu();
    return nullptr;
}

} // namespace

// The two doubles are members and the window gets their addresses, so they must outlive it;
// cleanup() deletes the window while they still exist.
class tst_MainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    // QtTest pairs a slot with the one of the same name plus "_data" and runs it once per row,
    // with a fresh window for each row.
    void menus_data();
    void menus();
    void controlsAtTheirPlaces_data();
    void controlsAtTheirPlaces();
    void resizeFollowsTheLayout();
    void statusBarAndMinuteCounter();
    void helpContents();
    void aboutBox();
    void controlStates();
    void textBoxes();
    void typedBoxesRunTheirChangeHandling();

private:
    // Serves as both the boxes and the dialogs of the window. Its messages list is how a test
    // tells whether a box came up.
    test::FakeFrontend fake;
    test::NoDevicePorts noDevices;
    // Owned by the test: made in init(), deleted and set to null in cleanup().
    MainWindow* w = nullptr;
};

void tst_MainWindow::init()
{
    // Assigning a fresh value empties the recorded messages while the object keeps its address, so
    // the pointers given out below stay valid.
    fake = {};
    MainWindow::Options o;
    o.boxes = &fake;
    o.dialogs = &fake;
    o.devicePort = &noDevices;
    // Shows the dialog and returns at once instead of entering a modal loop, which would block the
    // test with nobody there to close it.
    o.runDialog = [](QDialog& d) {
        d.show();
        return int(QDialog::Accepted);
    };
    w = new MainWindow(o);
    w->show();
    // Geometry and focus checks need a window that is really on screen, so the tests start only
    // after it has been exposed.
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

void tst_MainWindow::cleanup()
{
    delete w;
    w = nullptr;
}

void tst_MainWindow::menus_data()
{
    // The path is a list of menu titles separated by "/"; items is exactly what describe() must
    // return for the last of them.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("items");
    // Both Save items start disabled; controlStates() shows that the session state enables them.
    QTest::newRow("File") << u"&File"_qs
                          << QStringList{u"New Sequence|Ctrl+N|"_qs,
                                         u"Open Data...|Ctrl+O|"_qs,
                                         u"Recent Sequences||dm"_qs,
                                         u"-"_qs,
                                         u"Save Data|Ctrl+S|d"_qs,
                                         u"Save Data &As...|Ctrl+Shift+S|"_qs,
                                         u"Export ASCII code...||"_qs,
                                         u"Export plot image...||"_qs,
                                         u"-"_qs,
                                         u"Import configuration...||"_qs,
                                         u"Save Configuration||d"_qs,
                                         u"Save configuration as...||"_qs,
                                         u"-"_qs,
                                         u"E&xit|Ctrl+Q|"_qs};
    // The Undo caption at the start has no mnemonic, while after an undo reset controlStates()
    // expects "Can't &Undo". The two strings differ on purpose of the checks, so do not merge them
    // into one constant. The "(nothing)" item is there but hidden and disabled.
    QTest::newRow("Edit") << u"&Edit"_qs
                          << QStringList{u"Can't Undo|Ctrl+Z|d"_qs,
                                         u"-"_qs,
                                         u"(nothing)||dh"_qs,
                                         u"Cut Columns|Ctrl+X|"_qs,
                                         u"Paste Inserting Cols.|Ctrl+V|"_qs,
                                         u"Delete Selected Cols.|Shift+Del|"_qs,
                                         u"Insert Column|Shift+Ins|"_qs,
                                         u"Bkspace Column|Alt+Backspace|"_qs,
                                         u"-"_qs,
                                         u"Copy Cells|Ctrl+C|"_qs,
                                         u"Paste Overwriting Cells||"_qs,
                                         u"Select &all|Ctrl+A|"_qs,
                                         u"-"_qs,
                                         u"Paste Link||d"_qs,
                                         u"End DDE Conversation||d"_qs};
    QTest::newRow("Tools") << u"&Tools"_qs
                           << QStringList{u"&Play all|F5|"_qs, u"Play Selection||"_qs,
                                          u"Multiple SSCs...||"_qs, u"Interpolation||dm"_qs};
    // The items carry no "d" although their parent menu does in the Tools row: describe() reads an
    // action's own flag, not that of the menu holding it.
    QTest::newRow("Interpolation")
        << u"&Tools/Interpolation"_qs
        << QStringList{u"Speed constant|Ctrl+F1|"_qs, u"2 - Point Accel|Ctrl+F2|"_qs,
                       u"3 - Point Accel|Ctrl+F3|"_qs};
    QTest::newRow("Configuration") << u"&Configuration"_qs << QStringList{u"Baudrate||m"_qs,
                                                                          u"Comm Port||m"_qs,
                                                                          u"-"_qs,
                                                                          u"Home...||"_qs,
                                                                          u"Speed...||"_qs,
                                                                          u"Caption...||"_qs,
                                                                          u"Limits...||"_qs,
                                                                          u"-"_qs,
                                                                          u"Operation||m"_qs};
    // Neither rate carries a "c" in a new window; controlStates() sees the mark appear once a rate
    // is set. Both captions come to 30 bits per step: 2400 / 80 and 9600 / 320.
    QTest::newRow("Baudrate") << u"&Configuration/Baudrate"_qs
                              << QStringList{u"2400 BPS (80 steps/sec.)||"_qs,
                                             u"9600 BPS (320 steps/sec.)||"_qs};
    // Easy mode is the starting mode, which goes with the disabled Interpolation menu in the Tools
    // row.
    QTest::newRow("Operation") << u"&Configuration/Operation"_qs
                               << QStringList{u"Easy mode||c"_qs, u"Advanced||"_qs};
    QTest::newRow("View") << u"&View"_qs
                          << QStringList{u"Motion Plot||"_qs, u"Servo Monitor||"_qs};
    QTest::newRow("Help") << u"&Help"_qs << QStringList{u"Contents|F1|"_qs, u"About...||"_qs};
}

void tst_MainWindow::menus()
{
    QFETCH(QString, path);
    // "&Tools/Interpolation" splits into two parts: topMenu() takes the first and the loop runs
    // once for the second. For "&File" the loop does not run.
    const QStringList parts = path.split(u'/');
    QMenu* m = topMenu(*w, parts[0]);
    QVERIFY(m);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        m = subMenu(m, parts[i]);
        // QVERIFY returns from the test on failure, so a wrong title is reported here before the
        // next round or describe() would use a null menu.
        QVERIFY(m);
    }
    // QTEST fetches the "items" column of the current row by itself, hence no QFETCH for it.
    QTEST(describe(m), "items");
}

void tst_MainWindow::controlsAtTheirPlaces_data()
{
    QTest::addColumn<int>("control");
    // Measured from the central widget. A twip is 1/1440 inch, so at 96 dpi 15 twips make a pixel
    // and x = 2640 means 176. For a control inside a frame the row writes frame origin plus
    // offset, as in 6720 + 480.
    QTest::addColumn<QRect>("twipsRect");
    // Compared only for buttons and line edits; for other kinds of widget the empty string is a
    // filler that is not checked.
    QTest::addColumn<QString>("caption");
    QTest::newRow("txtLabel") << int(Control::LabelBox) << QRect(2640, 120, 1935, 285)
                              << u"Type here column label"_qs;
    QTest::newRow("txtInfo") << int(Control::InfoBox) << QRect(2640, 480, 1935, 975) << QString();
    QTest::newRow("cmdGoFirst") << int(Control::GoToFirstStep) << QRect(4800, 1080, 1695, 375)
                                << u"&Go to First Col"_qs;
    QTest::newRow("cmdPlayOne") << int(Control::PlaySelectionButton) << QRect(4800, 1560, 1695, 375)
                                << u"Play Selection"_qs;
    QTest::newRow("cmdPlay") << int(Control::PlayAllButton) << QRect(4800, 2040, 1695, 375)
                             << u"&Play all Sequence"_qs;
    QTest::newRow("cmdRefresh") << int(Control::RefreshRobot) << QRect(2640, 1560, 1695, 375)
                                << u"&Refresh Robot"_qs;
    QTest::newRow("cmdHome") << int(Control::HomeServos) << QRect(2640, 2040, 1695, 375)
                             << u"Home &Servos"_qs;
    QTest::newRow("Grid1") << int(Control::StepGrid) << QRect(2640, 2520, 5895, 4095) << QString();
    QTest::newRow("ProgressBar1") << int(Control::Progress) << QRect(75, 6360, 2415, 255)
                                  << QString();
    QTest::newRow("txtdT (in Time set)")
        << int(Control::DtBox) << QRect(6720 + 480, 2040, 735, 285) << u"0"_qs;
    QTest::newRow("sldSpeed (in Time set)")
        << int(Control::SpeedSlider) << QRect(6720 + 120, 240, 1575, 405) << QString();
    QTest::newRow("optOnLine (in Mode)")
        << int(Control::OnLineOption) << QRect(4800 + 120, 240, 1455, 300) << u"On Line"_qs;
    // Bars 0 and 7 check both ends of the column: their offsets 840 and 3360 differ by 2520 twips,
    // or 360 per bar over seven even gaps.
    QTest::newRow("bar 0 (in Move)")
        << int(dragBar(0)) << QRect(75 + 480, 2445 + 840, 1815, 375) << QString();
    QTest::newRow("bar 7 (in Move)")
        << int(dragBar(7)) << QRect(75 + 480, 2445 + 3360, 1815, 375) << QString();
    QTest::newRow("sldSSC (in Move)")
        << int(Control::UnitSlider) << QRect(75 + 120, 2445 + 240, 2175, 495) << QString();
}

void tst_MainWindow::controlsAtTheirPlaces()
{
    QFETCH(int, control);
    QFETCH(QRect, twipsRect);
    QFETCH(QString, caption);
    // The window opens at the design size, so every control is where it was drawn.
    QWidget* c = w->widget(static_cast<Control>(control));
    QVERIFY(c);
    // mapTo() turns the position inside a frame into one relative to the central widget, the same
    // base as the frame-plus-offset sums in the rows.
    const QRect px(c->mapTo(w->centralWidget(), QPoint(0, 0)), c->size());
    auto t = [this](int v) { return twips::toPixels(v, w->dpi()); };
    // The four numbers are converted one by one, so each has its own rounding and gets its own
    // tolerance below.
    const QRect expected(t(twipsRect.x()), t(twipsRect.y()), t(twipsRect.width()),
                         t(twipsRect.height()));
    // Nested frames round twice: one pixel of slack.
    QVERIFY2(qAbs(px.x() - expected.x()) <= 1 && qAbs(px.y() - expected.y()) <= 1 &&
                 qAbs(px.width() - expected.width()) <= 1 &&
                 qAbs(px.height() - expected.height()) <= 1,
             qPrintable(QStringLiteral("at %1,%2 %3x%4")
                            .arg(px.x())
                            .arg(px.y())
                            .arg(px.width())
                            .arg(px.height())));
    // QAbstractButton covers push buttons and option buttons alike. The caption is compared with
    // its "&", so a lost mnemonic fails the row.
    if (auto* b = qobject_cast<QAbstractButton*>(c))
        QCOMPARE(b->text(), caption);
    if (auto* l = qobject_cast<QLineEdit*>(c))
        QCOMPARE(l->text(), caption);
}

void tst_MainWindow::resizeFollowsTheLayout()
{
    auto t = [this](int v) { return twips::toPixels(v, w->dpi()); };
    QWidget* grid = w->widget(Control::StepGrid);
    QWidget* move = w->dragPanel();
    w->resize(w->width() + 200, w->height() + 150);
    // QRect::right() is the last pixel inside, x + width - 1, so adding 1 gives the edge itself.
    // The retry is needed because a shown window may get its new size only after events have run.
    QTRY_COMPARE(grid->geometry().right() + 1, w->centralWidget()->width() - t(75));
    QCOMPARE(grid->geometry().bottom() + 1, w->centralWidget()->height() - t(75));
    // Extra height goes to the grid alone; the Move frame stays at its design height.
    QCOMPARE(move->height(), t(3810));

    // Shorter than the design: the Move frame shrinks with the grid.
    w->resize(w->width(), w->height() - 300);
    // The window is now 150 pixels below its opening height: 150 were added before and 300 taken
    // away.
    QTRY_COMPARE(grid->geometry().bottom() + 1, w->centralWidget()->height() - t(75));
    // The frame starts 75 twips above the grid (2445 against 2520), so being 75 taller means that
    // both end on the same line. The pixel of slack covers separate rounding.
    QVERIFY(qAbs(move->height() - (grid->height() + t(75))) <= 1);

    // Too small: the grid keeps its size.
    const QSize before = grid->size();
    // The grid begins at 2640 twips and leaves a margin of 75, so a central widget 2715 wide has
    // no room for it at all.
    w->resize(t(1500), t(2000));
    // Waits until the shrink has really arrived. Without this the size comparison below could pass
    // simply because no layout had run yet.
    QTRY_VERIFY(w->centralWidget()->width() < t(2716));
    QCOMPARE(grid->size(), before);
}

void tst_MainWindow::statusBarAndMinuteCounter()
{
    // The starting text has a space before "min." and the counted ones have none; both spellings
    // are expected as they stand.
    QCOMPARE(w->minutesText(), u"0 min."_qs);
    // The tick is called directly, so the test does not wait for real minutes to pass.
    w->minuteTick();
    QCOMPARE(w->minutesText(), u"1min."_qs);
    w->minuteTick();
    w->minuteTick();
    QCOMPARE(w->minutesText(), u"3min."_qs);
    // One call on the session must reach both the window's status text and the status interface
    // that the logic reads back.
    w->session().status(u"Data saved."_qs);
    QCOMPARE(w->statusText(), u"Data saved."_qs);
    QCOMPARE(w->session().ui.status.status(), u"Data saved."_qs);
    QCOMPARE(w->statusBar()->height(), twips::toPixels(390, w->dpi()));
    QCOMPARE(w->windowTitle(), u"Kavrel 3.0 - SSC Data Sending Environment"_qs);
    QVERIFY(!w->windowIcon().isNull());
}

void tst_MainWindow::helpContents()
{
    // F1 opens the guide in a window of its own; no message box.
    w->activateWindow();
    // A window shortcut such as F1 fires only while its window is active, and activation is
    // asynchronous.
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_F1);
    QVERIFY(fake.messages.isEmpty());
    // Kept to the end of the test, where the same pointer must come back after a second F1.
    HelpWindow* help = w->actions()->helpWindow();
    QVERIFY(help);
    QTRY_VERIFY(help->isVisible());
    QTextBrowser* b = help->browser();
    QCOMPARE(b->source().fileName(), u"index.md"_qs);
    QVERIFY(b->toPlainText().contains(u"Kavrel user guide"_qs));
    // Its pictures are found beside the pages.
    bool image = false;
    // Pictures in a QTextDocument are fragments with an image format, so the search goes through
    // blocks and their fragments and ends after a block that yields a picture.
    for (QTextBlock block = b->document()->begin(); block.isValid() && !image; block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QString name = it.fragment().charFormat().toImageFormat().name();
                // The name is relative to the page. A null resource means that the browser could
                // not load it from there, which catches a picture missing beside the pages.
                image = !b->document()->resource(QTextDocument::ImageResource, QUrl(name)).isNull();
            }
    QVERIFY(image);
    // A link to another page opens it, and Back comes home again.
    QVERIFY(b->find(u"Troubleshooting serial ports"_qs));
    // find() leaves the link text selected with the cursor at its end, and charFormat() describes
    // the character before the cursor, so this is the format of the link.
    QCOMPARE(b->textCursor().charFormat().anchorHref(), u"troubleshooting.md"_qs);
    QTextCursor onLink = b->textCursor();
    onLink.clearSelection();
    // Two characters into the link, so that the click lands on its text and not on its edge.
    onLink.setPosition(b->textCursor().selectionStart() + 2);
    // Setting the cursor scrolls it into view and must come before cursorRect(), whose result is
    // in viewport coordinates and changes with scrolling. That is also why the click goes to the
    // viewport.
    b->setTextCursor(onLink);
    const QPoint at = b->cursorRect(onLink).center();
    QTest::mouseClick(b->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(b->source().fileName(), u"troubleshooting.md"_qs);
    QVERIFY(b->toPlainText().contains(u"dialout"_qs));
    b->backward();
    QCOMPARE(b->source().fileName(), u"index.md"_qs);
    // F1 again shows the same window.
    QTest::keyClick(w, Qt::Key_F1);
    QCOMPARE(w->actions()->helpWindow(), help);
}

void tst_MainWindow::aboutBox()
{
    QString title, text;
    QSize size;
    bool fixed = false;
    MainWindow::Options o;
    o.boxes = &fake;
    o.dialogs = &fake;
    o.devicePort = &noDevices;
    // Runs while the dialog is alive and copies out what the checks need, since the dialog may be
    // gone after trigger(). Nothing is shown; clicking OK ends it and result() passes on the
    // outcome. The casts hold because About is the only action triggered on this window.
    o.runDialog = [&](QDialog& d) {
        title = d.windowTitle();
        size = d.size();
        fixed = d.minimumSize() == d.maximumSize();
        text = static_cast<AboutBox&>(d).label()->text();
        static_cast<AboutBox&>(d).okButton()->click();
        return d.result();
    };
    // A window of its own, because runDialog is an option given at construction and the one made
    // by init() already has another. It is declared after the captured variables and so is
    // destroyed before them.
    MainWindow win(o);
    // The handler is called within trigger(), so the captured values can be compared on the next
    // line. Had it not been called, the title would be empty and fixed false.
    win.action(Control::About)->trigger();
    QCOMPARE(title, u"About Kavrel 3.0"_qs);
    QVERIFY(text.startsWith(u"Kavrel 3.0 - SSC Data Sending Environment\n"_qs));
    // The box says what it runs on, truthfully, and under which licence.
    QVERIFY(!text.contains(u"Windows"_qs));
    const QString platform = AboutBox::platformText();
    // Ties the test to Linux; on another platform this expectation has to change.
    QVERIFY(platform.contains(u"Linux"_qs));
    // qVersion() is the Qt library loaded at run time, which may be newer than the one compiled
    // against.
    QVERIFY(platform.contains(QString::fromLatin1(qVersion())));
    QVERIFY(platform.contains(u"GNU General Public License, version 3"_qs));
    QVERIFY(fixed);
    QCOMPARE(size, QSize(twips::toPixels(6690, win.dpi()), twips::toPixels(4665, win.dpi())));
}

void tst_MainWindow::controlStates()
{
    // The window shows what the logic publishes.
    SessionState& st = w->session().state;
    // The setters take effect at once: the checks follow without running the event loop, so a
    // queued update would fail here.
    st.setCanSaveData(true);
    QVERIFY(w->action(Control::SaveData)->isEnabled());
    st.setCanSaveConfig(true);
    QVERIFY(w->action(Control::SaveConfig)->isEnabled());
    st.setOperationMode(OperationMode::Advanced);
    QVERIFY(w->action(Control::AdvancedMode)->isChecked());
    QVERIFY(!w->action(Control::EasyMode)->isChecked());
    QVERIFY(w->action(Control::InterpolationMenu)->isEnabled());
    QVERIFY(w->widget(Control::DtBox)->isEnabled());
    // Going back to Easy has to undo what Advanced switched on: the mark, the Interpolation menu
    // and the dT box.
    st.setOperationMode(OperationMode::Easy);
    QVERIFY(w->action(Control::EasyMode)->isChecked());
    QVERIFY(!w->action(Control::InterpolationMenu)->isEnabled());
    QVERIFY(!w->widget(Control::DtBox)->isEnabled());
    // The Undo item follows the undo history.
    w->session().undo.record(UndoHistory::Command::CutColumns);
    QCOMPARE(w->action(Control::Undo)->text(), u"&Undo Grid Till Cut Cols."_qs);
    QVERIFY(w->action(Control::Undo)->isEnabled());
    w->session().undo.reset();
    QCOMPARE(w->action(Control::Undo)->text(), u"Can't &Undo"_qs);
    QVERIFY(!w->action(Control::Undo)->isEnabled());
    st.setSpeed(5, u"Speed: Maximum"_qs);
    QCOMPARE(qobject_cast<QLabel*>(w->widget(Control::SpeedLabel))->text(), u"Speed: Maximum"_qs);
    QCOMPARE(qobject_cast<QSlider*>(w->widget(Control::SpeedSlider))->value(), 5);
    QCOMPARE(w->session().speedLevel, 3); // a value set by the program is no user change
    std::array<QString, SessionState::DragBars> captions;
    captions[3] = u"knee"_qs;
    st.setDragCaptions(captions);
    QCOMPARE(w->dragPanel()->label(3)->text(), u"knee"_qs);
    // The unit in use comes first, then the number of units, which becomes the slider's maximum.
    st.setDragUnit(3, 4);
    QCOMPARE(w->dragPanel()->unitSlider()->value(), 3);
    QCOMPARE(w->dragPanel()->unitSlider()->maximum(), 4);
    QVERIFY(w->dragPanel()->unitSlider()->isEnabled());
    QCOMPARE(w->session().dragUnit, 1); // a value set by the program is no user change
    st.setDragUnit(1, 1);
    // With a single unit the maximum is 2 rather than 1, and the slider is disabled instead.
    QCOMPARE(w->dragPanel()->unitSlider()->maximum(), 2);
    QVERIFY(!w->dragPanel()->unitSlider()->isEnabled());
    st.setBarHighlight(2, BarHighlight::Cut);
    QCOMPARE(w->dragPanel()->bar(2)->colour(), 0xffc0c0u);
    st.setBarHighlight(2, BarHighlight::Active);
    QCOMPARE(w->dragPanel()->bar(2)->colour(), 0xc0ffc0u);
    st.setBarHighlight(2, BarHighlight::Plain);
    QCOMPARE(w->dragPanel()->bar(2)->colour(), 0xffffffu);
    st.setInterpolationChecked(2, true);
    st.setInterpolationEnabled(3, false);
    QVERIFY(w->action(interpolationItem(2))->isChecked());
    QVERIFY(!w->action(interpolationItem(3))->isEnabled());
    // Puts both items back to the unchecked and enabled state in which the menus start.
    st.setInterpolationChecked(2, false);
    st.setInterpolationEnabled(3, true);
    st.setWindowTitle(u"Kavrel 3.0 - SSC Data Sending Environment - /tmp/a.KVR"_qs);
    QCOMPARE(w->windowTitle(), u"Kavrel 3.0 - SSC Data Sending Environment - /tmp/a.KVR"_qs);

    // The serial line: the mode switches, the line settings, playing.
    RobotController& line = w->link();
    line.setBaudRate(2400);
    QVERIFY(w->action(Control::Baud2400)->isChecked());
    QVERIFY(!w->action(Control::Baud9600)->isChecked());
    // The simulated port is selected before going on line, so that the switch below does not
    // depend on a device.
    line.setCommPort(PortMap::SimulatedPort);
    QVERIFY(w->action(Control::PortSimulated)->isChecked());
    QVERIFY(!w->action(portItem(2))->isChecked());
    line.selectOnLine();
    QVERIFY(qobject_cast<QAbstractButton*>(w->widget(Control::OnLineOption))->isChecked());
    QVERIFY(!qobject_cast<QAbstractButton*>(w->widget(Control::OffLineOption))->isChecked());
    for (Control c : {Control::PlayAllButton, Control::PlaySelectionButton})
        QVERIFY(w->widget(c)->isEnabled());
    for (Control c : {Control::PlayAllItem, Control::PlaySelectionItem})
        QVERIFY(w->action(c)->isEnabled());
    // Runs against the play controls: disabled On Line, enabled Off Line.
    QVERIFY(!w->action(Control::PasteOverwriting)->isEnabled());
    line.selectOffLine();
    QVERIFY(qobject_cast<QAbstractButton*>(w->widget(Control::OffLineOption))->isChecked());
    QVERIFY(!w->widget(Control::PlayAllButton)->isEnabled());
    QVERIFY(!w->action(Control::PlayAllItem)->isEnabled());
    QVERIFY(w->action(Control::PasteOverwriting)->isEnabled());

    w->session().ui.progress.setProgress(40);
    QCOMPARE(qobject_cast<QProgressBar*>(w->widget(Control::Progress))->value(), 40);
    // hasFocus() is true only in the active window. Activation and focus changes arrive through
    // events, hence the retries below.
    w->activateWindow();
    st.requestFocus(FocusTarget::LabelBox);
    QTRY_VERIFY(w->widget(Control::LabelBox)->hasFocus());
    // The second argument picks the bar; the other two targets are single widgets and do without
    // it.
    st.requestFocus(FocusTarget::DragBar, 5);
    QTRY_VERIFY(w->dragPanel()->bar(5)->hasFocus());
    st.requestFocus(FocusTarget::StepTable);
    QTRY_VERIFY(w->widget(Control::StepGrid)->hasFocus());

    // A checkable item's mark stays the logic's: a click alone does not move it.
    // Off Line, the Interpolation items write the In code and set no mark.
    QAction* interp1 = w->action(interpolationItem(1));
    // The cursor starts on a servo row so that the last check can tell that it was left there,
    // although the code is written to another row.
    w->session().grid.setCursor(StepTable::FirstServoRow + 1, 1);
    // QAction flips a checkable item before it emits its signal, so the window has to set the mark
    // back. The item still reacts in Easy mode because only its parent menu is disabled.
    interp1->trigger();
    QVERIFY(!interp1->isChecked());
    QCOMPARE(w->session().grid.cell(StepTable::InRow, 1), u"1"_qs);
    QCOMPARE(w->session().grid.cursorRow(), StepTable::FirstServoRow + 1);
}

void tst_MainWindow::textBoxes()
{
    TextBoxes& tb = w->session().ui.texts;
    tb.setDtText(u"25"_qs);
    QCOMPARE(qobject_cast<QLineEdit*>(w->widget(Control::DtBox))->text(), u"25"_qs);
    QCOMPARE(tb.dtText(), u"25"_qs);
    tb.setLabelText(u"wave"_qs);
    QCOMPARE(tb.labelText(), u"wave"_qs);
    // Texts set by the program do not run the change handling again.
    QCOMPARE(w->session().grid.cell(StepTable::DtRow, 1), QString());
    // Had the label's change handling run, this header would read "1\rwave".
    QCOMPARE(w->session().grid.cell(StepTable::HeaderRow, 1), u"1"_qs);

    // The logic uses CR LF while QPlainTextEdit holds a plain LF, so the line end is converted on
    // the way in and restored on the way out.
    tb.setInfoText(u"first\r\nsecond"_qs);
    QCOMPARE(qobject_cast<QPlainTextEdit*>(w->widget(Control::InfoBox))->toPlainText(),
             u"first\nsecond"_qs);
    QCOMPARE(tb.infoText(), u"first\r\nsecond"_qs);
}

void tst_MainWindow::typedBoxesRunTheirChangeHandling()
{
    Session& s = w->session();
    auto* dt = qobject_cast<QLineEdit*>(w->widget(Control::DtBox));
    // A new window is in Easy mode, where the dT box is disabled and would not take keys.
    dt->setEnabled(true);
    // Removes the initial "0"; otherwise the keys would be added to it.
    dt->setText(QString());
    // Starts on a servo row, so that the cursor check below shows typing moving it to the dT row.
    s.grid.setCursor(StepTable::FirstServoRow + 1, 1);
    QTest::keyClicks(dt, u"12"_qs);
    QCOMPARE(s.grid.cell(StepTable::DtRow, 1), u"12"_qs);
    QCOMPARE(s.grid.cursorRow(), StepTable::DtRow);
    // The box now holds "12x", which is not a number: cell and box both fall back to "0" and the
    // status line says why.
    QTest::keyClicks(dt, u"x"_qs);
    QCOMPARE(s.grid.cell(StepTable::DtRow, 1), u"0"_qs);
    QCOMPARE(dt->text(), u"0"_qs);
    QCOMPARE(w->statusText(), u"Error. dT must be a number."_qs);

    auto* label = qobject_cast<QLineEdit*>(w->widget(Control::LabelBox));
    // Clears the prompt text, so that only the typed letters form the label.
    label->clear();
    QTest::keyClicks(label, u"hop"_qs);
    // A header cell holds the column number, a CR and then the label. The model turns the CR into
    // LF for display, and its section 0 is table column 1.
    QCOMPARE(s.grid.cell(StepTable::HeaderRow, 1), u"1\rhop"_qs);
    QCOMPARE(w->gridView()->model()->headerData(0, Qt::Horizontal).toString(), u"1\nhop"_qs);
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
