/*
 * Drives Paste Link and End Link through a window's menu actions and checks the outcome in the
 * status text, drag panel, grid position and step table. init() sets up a listening peer and puts
 * its link on the clipboard; each test then calls open() itself, so that it can take the peer away
 * first. Window and peer talk through a socket, so what depends on the other side is awaited with
 * the QTRY_ macros. What a triggered action does itself is checked at once.
 */
#include "core/Session.h"
#include "remote/LinkPeer.h"
#include "support/FakeFrontend.h"
#include "ui/DragPanelWidget.h"
#include "ui/MainLayout.h"
#include "ui/MainWindow.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;

// Paste Link in the window, with a clipboard that offers a peer's link and
// the peer served in this process over the real local socket.
class tst_CommandLinkWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void pasteLinkConversation();
    void peerThatVanishes();
    void pasteLinkWithoutPeer();

private:
    void open();
    void openEditMenu();

    test::FakeFrontend fake;
    MemoryClipboard clipboard;
    QTemporaryDir folder;
    QTemporaryDir runtime;
    std::unique_ptr<LinkPeer> peer;
    MainWindow* w = nullptr;
};

void tst_CommandLinkWindow::init()
{
    // One test object serves all test functions, so what the previous one left in the fake is
    // cleared.
    fake = {};
    QVERIFY(folder.isValid() && runtime.isValid());
    // Set before the peer listens and a window exists, so that a lookup of the runtime folder
    // finds the temporary one.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    peer = std::make_unique<LinkPeer>(u"sheet"_qs, u"[robot]S1"_qs, u"R1C1:R9C1"_qs);
    QVERIFY(peer->listen());
    clipboard.setLinkedText(u"Command"_qs, peer->linkInfo());
}

void tst_CommandLinkWindow::cleanup()
{
    delete w;
    // A test that ends before open() then leaves nothing to delete twice.
    w = nullptr;
    peer.reset();
}

void tst_CommandLinkWindow::open()
{
    MainWindow::Options o;
    o.boxes = &fake;
    o.dialogs = &fake;
    o.clipboard = &clipboard;
    o.programFolder = folder.path();
    o.simulatedLine = true;
    w = new MainWindow(o);
    w->startUp();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

void tst_CommandLinkWindow::openEditMenu()
{
    // Sends the signal Qt emits before showing a menu, without popping it up. The tests call this
    // before they read whether a link action is enabled.
    for (QAction* a : w->menuBar()->actions())
        if (a->text() == u"&Edit"_qs)
            Q_EMIT a->menu()->aboutToShow();
}

void tst_CommandLinkWindow::pasteLinkConversation()
{
    open();
    // Watches from before the trigger, so that the first poke is counted.
    QSignalSpy poked(peer.get(), &LinkPeer::poked);
    QAction* paste = w->action(Control::PasteLink);
    QAction* end = w->action(Control::EndLink);
    openEditMenu();
    QVERIFY(paste->isEnabled());
    QVERIFY(!end->isEnabled());

    paste->trigger();
    QCOMPARE(w->statusText(),
             u"DDE Conversation Iniciated. Topic: sheet|[robot]S1 ;Item: R1C1:R9C1"_qs);
    QVERIFY(w->dragPanel()->isHidden());
    QCOMPARE(w->layoutGeometry().gridLeft, 0);
    QCOMPARE(w->action(Control::Undo)->text(), u"&Undo Grid Till Paste Link"_qs);
    QTRY_COMPARE(poked.size(), 1);
    QVERIFY(poked[0][0].toString().startsWith(u"Command\r"_qs));
    openEditMenu();
    QVERIFY(end->isEnabled());

    // The peer selects the next step: the window appends one and the robot,
    // On Line on the simulated line, follows; the new pose is poked back.
    Session& s = w->session();
    QVERIFY(s.isOnLine());
    const int steps = s.grid.stepCount();
    peer->setItemText(u"SELECT,1"_qs);
    QTRY_COMPARE(s.grid.stepCount(), steps + 1);
    QCOMPARE(s.currentColumn, steps + 1);
    // The poke at the start is already counted, so a second one proves the new pose was sent.
    QTRY_VERIFY(poked.size() >= 2);

    // A servo value goes into the table.
    peer->setItemText(u"Command\r200"_qs);
    QTRY_COMPARE(s.grid.cell(StepTable::FirstServoRow, s.grid.cursorCol()), u"200"_qs);

    QSignalSpy closed(peer.get(), &LinkPeer::closed);
    end->trigger();
    QCOMPARE(w->statusText(), u"DDE Conversation Terminated."_qs);
    QVERIFY(!w->dragPanel()->isHidden());
    QCOMPARE(w->layoutGeometry().gridLeft, MainLayout::DesignGridLeft);
    QTRY_COMPARE(closed.size(), 1);
    openEditMenu();
    QVERIFY(!end->isEnabled());
}

void tst_CommandLinkWindow::peerThatVanishes()
{
    open();
    openEditMenu();
    w->action(Control::PasteLink)->trigger();
    QVERIFY2(w->dragPanel()->isHidden(), qPrintable(w->statusText()));
    // Waits until the peer has the conversation too, so that its destruction breaks an established
    // link.
    QTRY_COMPARE(peer->conversations(), 1);
    peer.reset();
    QTRY_VERIFY(w->statusText().startsWith(u"DDE Conversation Terminated. The peer program"_qs));
    QVERIFY(!w->dragPanel()->isHidden());
    QCOMPARE(w->layoutGeometry().gridLeft, MainLayout::DesignGridLeft);
}

void tst_CommandLinkWindow::pasteLinkWithoutPeer()
{
    // The clipboard still offers the link, but nobody answers it.
    peer.reset();
    open();
    // Columns 0 to 3 from the In row down, kept to show that the failed paste changes none of
    // these cells.
    const QString before =
        w->session().grid.rangeText(StepTable::InRow, 0, w->session().grid.lastServoRow(), 3);
    openEditMenu();
    w->action(Control::PasteLink)->trigger();
    QVERIFY(
        w->statusText().startsWith(u"DDE Conversation not iniciated. Topic: sheet|[robot]S1"_qs));
    QVERIFY(!w->dragPanel()->isHidden());
    QCOMPARE(w->session().grid.rangeText(StepTable::InRow, 0, w->session().grid.lastServoRow(), 3),
             before);
}

QTEST_MAIN(tst_CommandLinkWindow)
#include "tst_commandlinkwindow.moc"
