#include "core/Session.h"
#include "support/FakeFrontend.h"
#include "support/ScriptedPort.h"
#include "ui/GridView.h"
#include "ui/MainWindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;

// File > Recent Sequences and the folders the file dialogs start in, in the
// real window with real keys.
class tst_RecentFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void savedSequencesAreListedAndOpen();
    void theListOutlivesTheWindow();

private:
    void newWindow();
    QStringList recentItems() const;

    QTemporaryDir tmp;
    test::FakeFrontend fake;
    test::NoDevicePorts noDevices;
    MainWindow* w = nullptr;
};

void tst_RecentFiles::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(tmp.isValid());
}

void tst_RecentFiles::init()
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, u"Kavrel"_qs, u"kavrel"_qs).clear();
    fake = {};
    newWindow();
}

void tst_RecentFiles::newWindow()
{
    delete w;
    MainWindow::Options o;
    o.boxes = &fake;
    o.dialogs = &fake;
    o.devicePort = &noDevices;
    o.programFolder = tmp.path();
    w = new MainWindow(o);
    w->startUp();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

void tst_RecentFiles::cleanup()
{
    delete w;
    w = nullptr;
}

QStringList tst_RecentFiles::recentItems() const
{
    QStringList out;
    for (QAction* a : w->action(Control::RecentMenu)->menu()->actions())
        out << a->text();
    return out;
}

void tst_RecentFiles::savedSequencesAreListedAndOpen()
{
    QAction* recent = w->action(Control::RecentMenu);
    QCOMPARE(recent->text(), u"Recent Sequences"_qs);
    QVERIFY(!recent->isEnabled()); // nothing used yet

    const QString first = QDir(tmp.path()).filePath(u"a&b.KVR"_qs);
    const QString second = QDir(tmp.path()).filePath(u"second.KVR"_qs);
    fake.chooseFile(first);
    QTest::keyClick(w->gridView(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // A new sequence's dialog starts in a folder of its own, never the working folder.
    QVERIFY(QDir::isAbsolutePath(fake.saveRequests.back().initialPath));
    QVERIFY(fake.saveRequests.back().initialPath != QDir::currentPath());
    fake.chooseFile(second);
    QTest::keyClick(w->gridView(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(recent->isEnabled());
    QCOMPARE(recentItems(), (QStringList{u"&1 "_qs + second, u"&2 "_qs + QDir(tmp.path()).filePath(u"a&&b.KVR"_qs)}));

    // Save As starts beside the sequence; after New, in the folder last used.
    fake.cancelNextDialog();
    QTest::keyClick(w->gridView(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(fake.saveRequests.back().initialPath, second);
    QTest::keyClick(w->gridView(), Qt::Key_N, Qt::ControlModifier);
    fake.cancelNextDialog();
    QTest::keyClick(w->gridView(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(fake.openRequests.back().initialPath, tmp.path());

    // The second item opens the first file and moves it to the top.
    recent->menu()->actions().at(1)->trigger();
    QCOMPARE(w->session().dataPath, first);
    QVERIFY(recentItems().front().endsWith(u"a&&b.KVR"_qs));

    // A file that has gone is dropped, with a message, and nothing is lost.
    QVERIFY(QFile::remove(second));
    const int messages = int(fake.messages.size());
    recent->menu()->actions().at(1)->trigger();
    QCOMPARE(fake.messages.size(), messages + 1);
    QVERIFY(fake.messages.back().text.contains(second));
    QCOMPARE(w->session().dataPath, first);
    QCOMPARE(recentItems().size(), 1);
}

void tst_RecentFiles::theListOutlivesTheWindow()
{
    const QString path = QDir(tmp.path()).filePath(u"kept.KVR"_qs);
    fake.chooseFile(path);
    QTest::keyClick(w->gridView(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    newWindow();
    QCOMPARE(recentItems(), QStringList{u"&1 "_qs + path});
    QVERIFY(w->action(Control::RecentMenu)->isEnabled());
}

QTEST_MAIN(tst_RecentFiles)
#include "tst_recentfiles.moc"
