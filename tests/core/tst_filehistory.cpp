/*
 * Checks how the program remembers files between dialogs: a last folder for each kind of file, and
 * a list of recent sequences held both in the settings and in the session's state. Some tests call
 * the filehistory functions directly, others go through the datafile open and save commands with a
 * scripted frontend and look at the path each dialog was offered. They share one temporary folder
 * tree, while the settings are emptied before each test, so nothing remembered carries over.
 */
#include "core/DataFile.h"
#include "core/FileHistory.h"
#include "support/SessionRig.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;
using filehistory::Kind;

// Where file dialogs start, the folders they remember and the recent sequences.
class tst_FileHistory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void startFolder_data();
    void startFolder();
    void eachKindRemembersItsOwnFolder();
    void recentListKeepsTheLastEight();
    void openAndSaveRememberTheirFile();
    void aMissingRecentFileIsDroppedWithAMessage();

private:
    QTemporaryDir tmp;
};

void tst_FileHistory::initTestCase()
{
    // The settings of this test only.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(tmp.isValid());
    // Only these two folders exist under tmp; "gone" in the rows below is deliberately never made.
    QDir(tmp.path()).mkpath(u"robots"_qs);
    QDir(tmp.path()).mkpath(u"last"_qs);
}

// Qt Test calls this before each data row as well as each test function. Without it, the folder
// remembered by one row of startFolder() would decide the rows that expect nothing remembered.
void tst_FileHistory::init()
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, u"Kavrel"_qs, u"kavrel"_qs).clear();
}

// The order of preference is the document's own folder, then the remembered one, then the
// documents folder. What counts is that the folder exists: robots/walk.KVR is never created, yet
// it is offered. When the folder is gone the file name survives, so gone/walk.KVR becomes
// last/walk.KVR.
void tst_FileHistory::startFolder_data()
{
    QTest::addColumn<QString>("document"); // relative to tmp; "" for none
    QTest::addColumn<QString>("last");     // the remembered folder, relative to tmp
    QTest::addColumn<QString>("expected"); // relative to tmp; "DOCS" for the documents folder
    QTest::newRow("the document's folder first")
        << u"robots/walk.KVR"_qs << u"last"_qs << u"robots/walk.KVR"_qs;
    QTest::newRow("no document: the last folder") << QString() << u"last"_qs << u"last"_qs;
    QTest::newRow("the document's folder is gone: the last folder, with its name")
        << u"gone/walk.KVR"_qs << u"last"_qs << u"last/walk.KVR"_qs;
    QTest::newRow("nothing remembered: the documents folder")
        << QString() << QString() << u"DOCS"_qs;
    QTest::newRow("the remembered folder is gone: the documents folder")
        << QString() << u"gone"_qs << u"DOCS"_qs;
}

void tst_FileHistory::startFolder()
{
    QFETCH(QString, document);
    QFETCH(QString, last);
    QFETCH(QString, expected);
    const QDir t(tmp.path());
    // rememberFolder() takes a file's path and keeps its folder; any.KVR itself need not exist.
    if (!last.isEmpty())
        filehistory::rememberFolder(Kind::Sequence, t.filePath(last + u"/any.KVR"_qs));
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A machine without a documents folder falls back to the home folder, so the expected value
    // has to follow the same rule.
    const QString docsOrHome = QFileInfo(docs).isDir() ? docs : QDir::homePath();
    const QString want = expected == u"DOCS" ? docsOrHome : t.filePath(expected);
    const QString got =
        filehistory::initialPath(Kind::Sequence, document.isEmpty() ? QString() : t.filePath(document));
    QCOMPARE(got, want);
    QVERIFY(QDir::isAbsolutePath(got));
}

void tst_FileHistory::eachKindRemembersItsOwnFolder()
{
    const QDir t(tmp.path());
    filehistory::rememberFolder(Kind::Sequence, t.filePath(u"robots/walk.KVR"_qs));
    filehistory::rememberFolder(Kind::Export, t.filePath(u"last/walk.A96"_qs));
    QCOMPARE(filehistory::initialPath(Kind::Sequence, QString()), t.filePath(u"robots"_qs));
    QCOMPARE(filehistory::initialPath(Kind::Export, QString()), t.filePath(u"last"_qs));
    // A kind that was never used reports an empty folder instead of borrowing one from another
    // kind.
    QVERIFY(filehistory::lastFolder(Kind::Configuration).isEmpty());
    // The paths outlive the run: a new settings object reads them back.
    QCOMPARE(filehistory::lastFolder(Kind::Sequence), t.filePath(u"robots"_qs));
}

void tst_FileHistory::recentListKeepsTheLastEight()
{
    test::SessionRig rig;
    QStringList added;
    // Ten paths go in, newest first, so with a limit of eight the list runs from 10 down to 3. The
    // paths need not exist to be listed.
    for (int i = 1; i <= 10; ++i) {
        added.prepend(QStringLiteral("/seq/%1.KVR").arg(i));
        filehistory::addRecentSequence(rig.s, added.front());
    }
    QCOMPARE(filehistory::recentSequences(), added.mid(0, filehistory::MaxRecent));
    // The session's copy must match the stored list after each change, so both are checked.
    QCOMPARE(rig.s.state.recentSequences(), added.mid(0, filehistory::MaxRecent));
    // Used again: it moves to the front, once.
    filehistory::addRecentSequence(rig.s, u"/seq/5.KVR"_qs);
    const QStringList now = filehistory::recentSequences();
    QCOMPARE(now.front(), u"/seq/5.KVR"_qs);
    QCOMPARE(now.count(u"/seq/5.KVR"_qs), 1);
    // Step 5 was still in the list, so using it again reorders the entries and pushes none out.
    QCOMPARE(now.size(), filehistory::MaxRecent);
    filehistory::removeRecentSequence(rig.s, u"/seq/5.KVR"_qs);
    QVERIFY(!rig.s.state.recentSequences().contains(u"/seq/5.KVR"_qs));
    QVERIFY(!filehistory::recentSequences().contains(u"/seq/5.KVR"_qs));
}

void tst_FileHistory::openAndSaveRememberTheirFile()
{
    test::SessionRig rig;
    const QString path = QDir(tmp.path()).filePath(u"robots/wave.KVR"_qs);
    rig.fe.chooseFile(path);
    QVERIFY(datafile::saveDataAs(rig.s));
    QCOMPARE(rig.fe.saveRequests.size(), 1);
    // A new sequence has no folder: the dialog started in the documents folder
    // (nothing remembered yet), never the working folder.
    QVERIFY(QDir::isAbsolutePath(rig.fe.saveRequests.front().initialPath));
    QCOMPARE(filehistory::recentSequences(), QStringList{path});
    QCOMPARE(filehistory::lastFolder(Kind::Sequence), QDir(tmp.path()).filePath(u"robots"_qs));

    // Drops the path of the saved sequence, so the next dialog has only the remembered folder to
    // start from.
    datafile::newSequence(rig.s);
    rig.fe.cancelNextDialog();
    datafile::openData(rig.s);
    QCOMPARE(rig.fe.openRequests.back().initialPath, QDir(tmp.path()).filePath(u"robots"_qs));

    // The save above created this file, so it can be opened for real.
    rig.fe.chooseFile(path);
    QVERIFY(datafile::openData(rig.s));
    // Open starts beside the open sequence.
    rig.fe.cancelNextDialog();
    datafile::openData(rig.s);
    QCOMPARE(rig.fe.openRequests.back().initialPath, path);
}

void tst_FileHistory::aMissingRecentFileIsDroppedWithAMessage()
{
    test::SessionRig rig;
    const QString kept = QDir(tmp.path()).filePath(u"robots/kept.KVR"_qs);
    const QString gone = QDir(tmp.path()).filePath(u"robots/gone.KVR"_qs);
    // The last one saved heads the list, so the entry that will be missing starts out in front.
    for (const QString& p : {kept, gone}) {
        rig.fe.chooseFile(p);
        QVERIFY(datafile::saveDataAs(rig.s));
    }
    QVERIFY(QFile::remove(gone));
    // Emptied so that the check after the failed open can tell that no path was set.
    rig.s.dataPath.clear();
    QVERIFY(!datafile::openRecent(rig.s, gone));
    QCOMPARE(rig.fe.messages.size(), 1);
    QVERIFY(rig.fe.messages.front().text.contains(gone));
    // The dead entry leaves both the session's list and the settings, and the other entry stays.
    QCOMPARE(rig.s.state.recentSequences(), QStringList{kept});
    QCOMPARE(filehistory::recentSequences(), QStringList{kept});
    QVERIFY(rig.s.dataPath.isEmpty());
    // One that is there opens as Open Data opens it.
    QVERIFY(datafile::openRecent(rig.s, kept));
    QCOMPARE(rig.s.dataPath, kept);
    // Still the one message from the missing file: a successful open adds none.
    QCOMPARE(rig.fe.messages.size(), 1);
}

QTEST_MAIN(tst_FileHistory)
#include "tst_filehistory.moc"
