/*
 * Exercises atomic file replacement on a real file system: a write must either succeed completely,
 * shown by an empty returned string, or return an error message and leave the old content with no
 * stray file beside it. Each test works in its own temporary folder, writes through the API, then
 * compares content and folder listing with what stood there before. Failures come from real
 * obstacles such as permissions, a folder or pipe as target and a file size limit, or from
 * functions swapped into the writer's shared system call table. That table is global to the
 * process, so a swap has to be undone before the next test runs.
 */
#include "core/AtomicFile.h"
#include "support/SpecialFiles.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

using namespace kavrel;

namespace {

QString S(const char* s)
{
    return QString::fromUtf8(s);
}

// Failures the file system does not give on demand, injected into the
// writer's system calls: a write of bytes that begin with "FULL" finds the
// disk full, and a rename onto a name ending in ".A96" is refused.
ssize_t writeFindingDiskFull(int fd, const void* data, size_t size)
{
    // Only the start of the buffer of one write call is examined, so the marker works when "FULL"
    // opens a call, not when it lies in the middle of a larger one. The size test keeps memcmp
    // within short buffers.
    if (size >= 4 && std::memcmp(data, "FULL", 4) == 0) {
        // errno has to be set along with the -1, because the tests expect its text in the message.
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, data, size);
}

int renameRefusingA96(const char* from, const char* to)
{
    // The target name decides, not the source, so a temporary name does not matter. The length
    // test keeps `to + n - 4` from pointing before the string.
    const std::size_t n = std::strlen(to);
    if (n >= 4 && std::strcmp(to + n - 4, ".A96") == 0) {
        errno = EBUSY;
        return -1;
    }
    return ::rename(from, to);
}

// Scope guard for the swapped calls: they stay in force until the object is destroyed, even when a
// failing QCOMPARE returns early. The destructor restores the real calls as a whole rather than
// the previous state, so an inner guard would also end an outer one.
struct InjectedFailures
{
    explicit InjectedFailures(bool diskFull, bool renameFails)
    {
        if (diskFull)
            atomicfile::systemCalls().write = writeFindingDiskFull;
        if (renameFails)
            atomicfile::systemCalls().rename = renameRefusingA96;
    }
    ~InjectedFailures() { atomicfile::systemCalls() = atomicfile::realSystemCalls(); }
};

// Hidden and System entries are included so that a leftover dot file or a pipe shows up too;
// sorting by name lets the result be compared with a literal list.
QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Qt Test runs the private slots as test functions, and a slot ending in _data supplies the rows
// for the slot of the same name.
class tst_AtomicFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesNewAndReplacesWhole();
    void failureLeavesOriginal_data();
    void failureLeavesOriginal();
    void failureGivesTheSystemsReason_data();
    void failureGivesTheSystemsReason();
    void keepsPermissionsAndFollowsLinks();
    void pairIsBothOldOrBothNew_data();
    void pairIsBothOldOrBothNew();
    void streamsArriveWholeOrNotAtAll_data();
    void streamsArriveWholeOrNotAtAll();

private:
    // The "<missing>" marker keeps a file that cannot be opened distinct from an empty one, which
    // gives an empty array.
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
    // Empty content is a valid write: it must leave a file of zero length, not remove the file,
    // which would read back as "<missing>".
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
    QTest::newRow("target is a named pipe") << QStringLiteral("fifo");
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
    // The original is written for every row, also where the target is later changed to another
    // path, so the checks at the end can always look at sub/seq.KVR.
    QCOMPARE(writeFileAtomically(path, original), QString());

    if (kind == QLatin1String("readonly-dir")) {
        if (::geteuid() == 0)
            QSKIP("permissions do not bind the superuser");
        // Without write permission no entry can be created or renamed in the folder, while read
        // and execute still allow looking inside it.
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("sub")),
                                      QFile::ReadOwner | QFile::ExeOwner));
    } else if (kind == QLatin1String("readonly-file")) {
        if (::geteuid() == 0)
            QSKIP("permissions do not bind the superuser");
        // The folder stays writable here, and a plain rename would replace a write-protected file
        // without complaint. The refusal therefore depends on the file's own permission being
        // respected.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    } else if (kind == QLatin1String("missing-dir")) {
        path = dir.filePath(QStringLiteral("nowhere/seq.KVR"));
    } else if (kind == QLatin1String("is-dir")) {
        path = dir.filePath(QStringLiteral("sub"));
    } else if (kind == QLatin1String("fifo")) {
        path = test::makeFifo(dir.filePath(QStringLiteral("pipe")));
        QVERIFY(!path.isEmpty());
    } else {
        path.clear();
    }

    const QString error = writeFileAtomically(path, QByteArray("new content"));
    // Write permission comes back before any check, since a failing check returns at once and the
    // temporary folder could then not delete what is in sub.
    QFile::setPermissions(dir.filePath(QStringLiteral("sub")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!error.isEmpty());
    QVERIFY2(!error.contains(u'\n'), qPrintable(error));
    // The empty name is left out because every string contains the empty string, so the check
    // would prove nothing.
    if (!path.isEmpty())
        QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(contents(dir.filePath(QStringLiteral("sub/seq.KVR"))), original);
    QCOMPARE(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("seq.KVR")});
    if (kind == QLatin1String("fifo")) {
        // Not replaced: still the pipe, and nothing else beside it.
        QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
        QCOMPARE(filesIn(dir.path()), (QStringList{S("pipe"), S("sub")}));
    }
}

void tst_AtomicFile::failureGivesTheSystemsReason_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("disk full") << S("disk-full") << S("No space left on device");
    QTest::newRow("file size limit") << S("size-limit") << S("File too large");
}

// The reason the system gives for a failed write reaches the message, never
// "Unknown error"; the old file stays and no temporary file is left.
void tst_AtomicFile::failureGivesTheSystemsReason()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = test::writeFile(dir.filePath(S("seq.KVR")), "original\r\n");
    QVERIFY(!path.isEmpty());
    QString error;
    if (kind == u"disk-full") {
        const InjectedFailures full(true, false);
        error = writeFileAtomically(path, QByteArray("FULL of new content"));
    } else {
        // A real refusal of the system, binding the superuser too: the
        // process may not write a file beyond 4 KB.
        rlimit old = {};
        // The limit holds for the whole process, so the old value is kept and put back straight
        // after the write.
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        rlimit small = old;
        // Only the soft limit is lowered; with the hard limit untouched, an ordinary user may
        // raise it again.
        small.rlim_cur = 4096;
        // Exceeding the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
        // write fail with EFBIG instead, so this must come before the limit is lowered.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        // 8192 bytes are twice the limit, so the first 4096 may still reach the disk before the
        // refusal: a partly written file must not survive either.
        error = writeFileAtomically(path, QByteArray(8192, 'x'));
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    // Both arguments go into one arg call, so a percent sign in the path is not taken for a
    // placeholder of the reason.
    QCOMPARE(error, S("Cannot write %1: %2").arg(path, reason));
    QCOMPARE(test::readAll(path), QByteArray("original\r\n"));
    QCOMPARE(filesIn(dir.path()), QStringList{S("seq.KVR")});
}

void tst_AtomicFile::keepsPermissionsAndFollowsLinks()
{
    QTemporaryDir dir;
    const QString real = test::writeFile(dir.filePath(S("real.KVR")), "old");
    // Mode 0640 differs from both 0600 and 0644, the modes a newly created file commonly gets, so
    // it shows whether the old permissions were really carried over.
    QVERIFY(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QString link = test::makeSymlink(real, dir.filePath(S("link.KVR")));
    QVERIFY(!link.isEmpty());
    QCOMPARE(writeFileAtomically(link, QByteArray("new")), QString());
    // The link still points to the file, which holds the new content with
    // its old permissions.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(test::readAll(real), QByteArray("new"));
    // The mask drops the 0x0700 bits, which Qt fills in for the current user and which would vary
    // with who runs the test. What remains must be 0x4000 + 0x2000 + 0x0040 = 0x6040.
    QCOMPARE(QFile::permissions(real) & 0x7077, // owner, group, others
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QCOMPARE(filesIn(dir.path()), (QStringList{S("link.KVR"), S("real.KVR")}));
}

void tst_AtomicFile::pairIsBothOldOrBothNew_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("firstExisted");
    QTest::addColumn<bool>("written");
    QTest::newRow("both written") << S("none") << true << true;
    QTest::newRow("both written, none before") << S("none") << false << true;
    QTest::newRow("second is a folder") << S("folder") << true << false;
    QTest::newRow("second write-protected") << S("read-only") << true << false;
    QTest::newRow("second disk full") << S("disk-full") << true << false;
    QTest::newRow("second not put in place") << S("rename") << true << false;
    // With no first file before, undoing means removing the new one, not restoring content.
    QTest::newRow("second not put in place, first new") << S("rename") << false << false;
}

// Two files written as one: when the second cannot be written or put in
// place, the first keeps (or gets back) its old content.
void tst_AtomicFile::pairIsBothOldOrBothNew()
{
    QFETCH(QString, kind);
    QFETCH(bool, firstExisted);
    QFETCH(bool, written);
    QTemporaryDir dir;
    const QString a24 = dir.filePath(S("walk.A24"));
    const QString a96 = dir.filePath(S("walk.A96"));
    if (firstExisted)
        QVERIFY(!test::writeFile(a24, "old 2400").isEmpty());
    if (kind == u"folder") {
        QVERIFY(QDir(dir.path()).mkdir(S("walk.A96")));
    } else {
        QVERIFY(!test::writeFile(a96, "old 9600").isEmpty());
        if (kind == u"read-only") {
            if (::geteuid() == 0)
                QSKIP("permissions do not bind the superuser");
            QVERIFY(QFile::setPermissions(a96, QFile::ReadOwner));
        }
    }
    // Taken after the setup, so the folder or old file standing at walk.A96 counts as part of the
    // state to be kept.
    const QStringList before = filesIn(dir.path());

    // For the other kinds both flags are false and the real calls stay in place.
    const InjectedFailures failures(kind == u"disk-full", kind == u"rename");
    // Only the second content begins with "FULL", so the first file can be written without trouble
    // and the failure strikes when half of the pair is already done.
    const QString error = writeFilesAtomically(
        {{a24, "new 2400"}, {a96, kind == u"disk-full" ? "FULL" : "new 9600"}});
    if (written) {
        QCOMPARE(error, QString());
        QCOMPARE(test::readAll(a24), QByteArray("new 2400"));
        QCOMPARE(test::readAll(a96), QByteArray("new 9600"));
        QCOMPARE(filesIn(dir.path()), (QStringList{S("walk.A24"), S("walk.A96")}));
        return;
    }
    // The message must name the file that failed, not the first of the pair.
    QVERIFY2(error.startsWith(S("Cannot write %1: ").arg(a96)), qPrintable(error));
    QCOMPARE(test::readAll(a24), firstExisted ? QByteArray("old 2400") : QByteArray("<missing>"));
    // A folder has no content to read; the listing below shows that it is still there.
    if (kind != u"folder")
        QCOMPARE(test::readAll(a96), QByteArray("old 9600"));
    QCOMPARE(filesIn(dir.path()), before);
}

void tst_AtomicFile::streamsArriveWholeOrNotAtAll_data()
{
    QTest::addColumn<int>("failingPiece"); // -1: none
    QTest::newRow("every piece written") << -1;
    QTest::newRow("the first piece finds the disk full") << 0;
    // With 3, the pieces of 1000, 1001 and 1002 bytes are accepted before the refusal, so there is
    // written data to throw away.
    QTest::newRow("a later piece finds the disk full") << 3;
}

// Contents made piece by piece: the file holds the pieces in order, or,
// when one cannot be written, the producer is told to stop, the old file
// stays, and nothing is left beside it.
void tst_AtomicFile::streamsArriveWholeOrNotAtAll()
{
    QFETCH(int, failingPiece);
    QTemporaryDir dir;
    const QString path = test::writeFile(dir.filePath(S("walk.A24")), "old");
    QVERIFY(!path.isEmpty());
    QByteArray expected;
    QList<bool> taken;
    const InjectedFailures full(true, false);
    const QString error = writeStreamsAtomically({{path, [&](const PutBytes& put) {
                                                       for (int k = 0; k < 8; ++k) {
                                                           // Each piece has its own length and letter, from
                                                           // 1000 times 'a' to 1007 times 'h', so a lost,
                                                           // repeated or swapped piece changes the 8028 bytes
                                                           // compared at the end.
                                                           const QByteArray piece =
                                                               k == failingPiece
                                                                   ? QByteArray("FULL")
                                                                   : QByteArray(1000 + k, 'a' + k);
                                                           expected += piece;
                                                           // The producer carries on after a refusal on
                                                           // purpose. Pieces 4 to 7 do not begin with "FULL"
                                                           // and would pass the injected write, so their false
                                                           // answers must come from put remembering the
                                                           // failure.
                                                           taken << put(piece);
                                                       }
                                                   }}});
    // Every piece up to the one refused is taken, none from there on.
    for (int k = 0; k < 8; ++k)
        QCOMPARE(taken.value(k), failingPiece < 0 || k < failingPiece);
    if (failingPiece < 0) {
        QCOMPARE(error, QString());
        QCOMPARE(test::readAll(path), expected);
    } else {
        QCOMPARE(error, S("Cannot write %1: No space left on device").arg(path));
        QCOMPARE(test::readAll(path), QByteArray("old"));
    }
    QCOMPARE(filesIn(dir.path()), QStringList{S("walk.A24")});
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(tst_AtomicFile)
#include "tst_atomicfile.moc"
