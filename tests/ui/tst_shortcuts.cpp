#include "core/Session.h"
#include "support/FakeFrontend.h"
#include "support/ScriptedPort.h"
#include "ui/GridView.h"
#include "ui/MainWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QSet>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace kavrel;

namespace {

// The mnemonic of a caption ("&Help" gives H), or 0.
QChar mnemonic(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

QString plain(QString text)
{
    return text.remove(u'&');
}

// Every key of one window that reaches more than one thing: Alt with the
// mnemonics of its menu bar and of its buttons, labels and frames, the
// shortcuts of every menu item, and within each menu the items' mnemonics.
// Hidden items and controls count too: the logic shows and hides them.
QStringList clashes(QWidget& window)
{
    QMap<QString, QStringList> keys; // key -> what it reaches
    QList<QMenu*> menus;
    QSet<QAction*> seen; // an item added to the window as well counts once
    const auto addShortcuts = [&](QAction* a, const QString& where) {
        if (seen.contains(a))
            return;
        seen.insert(a);
        for (const QKeySequence& k : a->shortcuts())
            keys[k.toString()] << where + u'/' + plain(a->text()).section(u'\t', 0, 0);
    };
    for (QMenuBar* bar : window.findChildren<QMenuBar*>()) {
        for (QAction* a : bar->actions()) {
            if (const QChar m = mnemonic(a->text()); !m.isNull())
                keys[u"Alt+"_qs + m] << u"menu "_qs + plain(a->text());
            addShortcuts(a, u"menu bar"_qs);
            if (a->menu())
                menus << a->menu();
        }
    }
    for (qsizetype i = 0; i < menus.size(); ++i) {
        QMap<QChar, QStringList> inMenu;
        for (QAction* a : menus[i]->actions()) {
            if (a->isSeparator())
                continue;
            addShortcuts(a, plain(menus[i]->title()));
            if (const QChar m = mnemonic(a->text()); !m.isNull())
                inMenu[m] << plain(a->text());
            if (a->menu())
                menus << a->menu();
        }
        for (auto it = inMenu.cbegin(); it != inMenu.cend(); ++it)
            if (it->size() > 1)
                keys[u"in "_qs + plain(menus[i]->title()) + u": "_qs + it.key()] << *it;
    }
    for (QAction* a : window.actions())
        addShortcuts(a, u"window"_qs);
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->window() != &window)
            continue;
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy())
            text = l->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            text = g->title();
        if (const QChar m = mnemonic(text); !m.isNull())
            keys[u"Alt+"_qs + m] << plain(text);
    }
    QStringList out;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        if (it->size() > 1 || it.key().startsWith(u"in "_qs))
            out << it.key() + u": "_qs + it->join(u", "_qs);
    return out;
}

QMenu* topMenu(MainWindow& w, const QString& title)
{
    for (QAction* a : w.menuBar()->actions())
        if (a->text() == title)
            return a->menu();
    return nullptr;
}

} // namespace

// The keys of the main window and of its dialogs, pressed as a user does.
class tst_Shortcuts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void noKeyReachesTwoThings_data();
    void noKeyReachesTwoThings();
    void standardKeysRunTheirItems();
    void quitAsksTheExitQuestions();
    void altHOpensTheHelpMenu();
    void homeServosHasAMnemonicOfItsOwn();

private:
    test::FakeFrontend fake;
    test::NoDevicePorts noDevices;
    MainWindow* w = nullptr;
    QStringList dialogClashes;
    bool dialogRan = false;
};

void tst_Shortcuts::init()
{
    fake = {};
    dialogClashes.clear();
    dialogRan = false;
    MainWindow::Options o;
    o.boxes = &fake;
    o.dialogs = &fake;
    o.devicePort = &noDevices;
    o.runDialog = [this](QDialog& d) {
        d.show();
        dialogClashes = clashes(d);
        dialogRan = true;
        d.reject();
        return d.result();
    };
    w = new MainWindow(o);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

void tst_Shortcuts::cleanup()
{
    delete w;
    w = nullptr;
}

void tst_Shortcuts::noKeyReachesTwoThings_data()
{
    // Every window of the program: the main window and the dialogs it opens.
    QTest::addColumn<int>("item");
    QTest::newRow("main window") << -1;
    QTest::newRow("Home...") << int(Control::HomeDialog);
    QTest::newRow("Speed...") << int(Control::VelocityDialog);
    QTest::newRow("Caption...") << int(Control::CaptionsDialog);
    QTest::newRow("Limits...") << int(Control::LimitsDialog);
    QTest::newRow("Multiple SSCs...") << int(Control::UnitCountDialog);
    QTest::newRow("About...") << int(Control::About);
}

void tst_Shortcuts::noKeyReachesTwoThings()
{
    QFETCH(int, item);
    QStringList found;
    if (item < 0) {
        // The Edit menu shows other items for the label and info boxes.
        for (Control c : {Control::StepGrid, Control::LabelBox, Control::InfoBox}) {
            w->widget(c)->setFocus();
            QCoreApplication::processEvents();
            QTest::keyClick(w->widget(c), Qt::Key_Shift); // a key, so that the menu mode follows
            found << clashes(*w);
        }
        found.removeDuplicates();
    } else {
        w->action(static_cast<Control>(item))->trigger();
        found = dialogClashes;
        QVERIFY(dialogRan);
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

void tst_Shortcuts::standardKeysRunTheirItems()
{
    // Ctrl+N: New Sequence (with nothing to save, no question).
    w->session().dataPath = u"/tmp/walk.KVR"_qs;
    QTest::keyClick(w->gridView(), Qt::Key_N, Qt::ControlModifier);
    QVERIFY(w->session().dataPath.isEmpty());
    QVERIFY(fake.messages.isEmpty());
    // Ctrl+Shift+S: Save Data As..., even before the sequence has a file.
    QTest::keyClick(w->gridView(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(fake.saveRequests.size(), 1);
    QCOMPARE(fake.saveRequests.front().title, u"Save Data As..."_qs);
    // The shortcuts the menus always had stay.
    QCOMPARE(w->action(Control::OpenData)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QCOMPARE(w->action(Control::SaveData)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    QCOMPARE(w->action(Control::HelpContents)->shortcut(), QKeySequence(Qt::Key_F1));
}

void tst_Shortcuts::quitAsksTheExitQuestions()
{
    QCOMPARE(w->action(Control::Exit)->text(), u"E&xit"_qs);
    // Cancel keeps the window.
    fake.answerNext(MessageBoxes::Answer::Cancel);
    QTest::keyClick(w->gridView(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages.front().text, u"Do you want to Quit?"_qs);
    QVERIFY(w->isVisible());
    // OK ends it.
    fake.answerNext(MessageBoxes::Answer::Ok);
    QTest::keyClick(w->gridView(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(fake.messages.size(), 2);
    QTRY_VERIFY(!w->isVisible());
}

void tst_Shortcuts::altHOpensTheHelpMenu()
{
    QMenu* help = topMenu(*w, u"&Help"_qs);
    QVERIFY(help);
    QSignalSpy homeClicks(qobject_cast<QPushButton*>(w->widget(Control::HomeServos)),
                          &QPushButton::clicked);
    QTest::keyClick(w->gridView(), Qt::Key_H, Qt::AltModifier);
    QTRY_VERIFY(help->isVisible());
    QTest::keyClick(help, Qt::Key_Escape);
    QTRY_VERIFY(!help->isVisible());
    QCOMPARE(homeClicks.size(), 0);
}

void tst_Shortcuts::homeServosHasAMnemonicOfItsOwn()
{
    auto* home = qobject_cast<QPushButton*>(w->widget(Control::HomeServos));
    QCOMPARE(plain(home->text()), u"Home Servos"_qs);
    const QChar m = mnemonic(home->text());
    QVERIFY(!m.isNull());
    QSignalSpy clicks(home, &QPushButton::clicked);
    QTest::keyClick(w->gridView(), Qt::Key(m.unicode()), Qt::AltModifier);
    QTRY_COMPARE(clicks.size(), 1);
}

QTEST_MAIN(tst_Shortcuts)
#include "tst_shortcuts.moc"
