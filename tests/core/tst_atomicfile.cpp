#include "core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace kavrel;

class tst_AtomicFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesNewAndReplacesWhole();
    void failureLeavesOriginal_data();
    void failureLeavesOriginal();

private:
    static QByteArray contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

void tst_AtomicFile::writesNewAndReplacesWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("seq.KVR"));

    QCOMPARE(writeFileAtomically(path, QByteArray("a long first content\r\n")), QString());
    QCOMPARE(contents(path), QByteArray("a long first content\r\n"));
    // A shorter content replaces the file whole, no tail of the old one stays.
    QCOMPARE(writeFileAtomically(path, QByteArray("short")), QString());
    QCOMPARE(contents(path), QByteArray("short"));
    QCOMPARE(writeFileAtomically(path, QByteArray()), QString());
    QCOMPARE(contents(path), QByteArray());
    // Nothing but the file itself is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("seq.KVR")});
}

void tst_AtomicFile::failureLeavesOriginal_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder not writable") << QStringLiteral("readonly-dir");
    QTest::newRow("file write-protected") << QStringLiteral("readonly-file");
    QTest::newRow("folder missing") << QStringLiteral("missing-dir");
    QTest::newRow("target is a folder") << QStringLiteral("is-dir");
    QTest::newRow("empty name") << QStringLiteral("empty");
}

void tst_AtomicFile::failureLeavesOriginal()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray original("original content\r\n");
    QString path = dir.filePath(QStringLiteral("sub/seq.KVR"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QCOMPARE(writeFileAtomically(path, original), QString());

    if (kind == QLatin1String("readonly-dir")) {
        if (::geteuid() == 0)
            QSKIP("permissions do not bind the superuser");
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("sub")),
                                      QFile::ReadOwner | QFile::ExeOwner));
    } else if (kind == QLatin1String("readonly-file")) {
        if (::geteuid() == 0)
            QSKIP("permissions do not bind the superuser");
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    } else if (kind == QLatin1String("missing-dir")) {
        path = dir.filePath(QStringLiteral("nowhere/seq.KVR"));
    } else if (kind == QLatin1String("is-dir")) {
        path = dir.filePath(QStringLiteral("sub"));
    } else {
        path.clear();
    }

    const QString error = writeFileAtomically(path, QByteArray("new content"));
    QFile::setPermissions(dir.filePath(QStringLiteral("sub")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!error.isEmpty());
    QVERIFY2(!error.contains(u'\n'), qPrintable(error));
    if (!path.isEmpty())
        QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(contents(dir.filePath(QStringLiteral("sub/seq.KVR"))), original);
    QCOMPARE(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("seq.KVR")});
}

QTEST_GUILESS_MAIN(tst_AtomicFile)
#include "tst_atomicfile.moc"
