/*
 * Covers the comma-separated item format in three layers: RecordWriter builds a record, ItemReader
 * takes items out of raw bytes one by one, and readWholeFile() and writeWholeFile() move whole
 * files under a size limit. The reader signals failure with an empty result and keeps the reason
 * in error(), so the tests read until that happens and then check the text. The file tests make
 * sure that odd file types and oversized content are refused with a message naming the path, and
 * that a refused write leaves the old file intact.
 */
#include "core/ItemFile.h"
#include "support/SpecialFiles.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;

// The item convention both document files share.
class tst_ItemFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writer();
    void reader_data();
    void reader();
    void numbers_data();
    void numbers();
    void hostileInputIsLinear();
    void wholeFileLimits();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void writtenUnderTheReadingLimit();
};

namespace {
// Decodes as UTF-8, so the literals can hold characters outside Latin-1, such as the euro sign in
// writer().
QString S(const char* s)
{
    return QString::fromUtf8(s);
}
} // namespace

void tst_ItemFile::writer()
{
    items::RecordWriter w;
    w.addNumber(1);
    w.addNumber(-32768);
    w.addText(S("a\tb\rc\r\nd"));
    w.addText(QString());
    // Safety rules: a double quote cannot stand in an item, nor a character
    // outside Latin-1 in the file.
    w.addText(S("say \"hi\" \u00e9\u20ac"));
    // Numbers stand bare, texts are quoted even when empty, and line breaks inside a text are kept
    // as they are. The e acute fits Latin-1 and becomes the single byte E9, the euro sign does not
    // and becomes "?", and the double quotes turn into single ones.
    QCOMPARE(w.finish(), QByteArray("1,-32768,\"a\tb\rc\r\nd\",\"\",\"say 'hi' \xe9?\"\r\n"));
}

// A comma or a line end closes an item, and CR LF counts as one line end. Inside quotes both are
// plain text, so "x\r\ny" is one item.
void tst_ItemFile::reader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("items"); // then a failure
    QTest::addColumn<QString>("failure");
    QTest::newRow("record") << QByteArray("1,2,\"a\tb\rc\",\"x\r\ny\"\r\n")
                            << QStringList{S("1"), S("2"), S("a\tb\rc"), S("x\r\ny")}
                            << S("ends before");
    QTest::newRow("blanks before items skipped")
        << QByteArray("  1,\t 2 ,  \"t\"") << QStringList{S("1"), S("2"), S("t")}
        << S("ends before");
    QTest::newRow("LF and CR end a line")
        << QByteArray("1\n2\r3\r\n4") << QStringList{S("1"), S("2"), S("3"), S("4")}
        << S("ends before");
    QTest::newRow("junk after closing quote ignored")
        << QByteArray("\"a\"junk,\"b\"") << QStringList{S("a"), S("b")} << S("ends before");
    QTest::newRow("empty items") << QByteArray(",,\"\"")
                                 << QStringList{QString(), QString(), QString()}
                                 << S("ends before");
    // Running out of input inside quotes has its own message, different from a file that simply
    // has no more items.
    QTest::newRow("missing closing quote")
        << QByteArray("1,\"abc\r\n") << QStringList{S("1")} << S("no closing double quote");
    QTest::newRow("empty file") << QByteArray() << QStringList{} << S("ends before");
    // The length is given because the NUL byte would otherwise end the array early.
    QTest::newRow("Latin-1 and NUL")
        << QByteArray("\"\xe9\0\xff\"", 5)
        << QStringList{QString(QChar(0xe9)) + QChar(0) + QChar(0xff)} << S("ends before");
}

void tst_ItemFile::reader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, items);
    QFETCH(QString, failure);
    items::ItemReader r(bytes);
    for (const QString& expected : items) {
        const auto got = r.nextText();
        QVERIFY2(got, qPrintable(r.error()));
        QCOMPARE(*got, expected);
    }
    // One read past the expected items must fail, which also proves that the reader found no extra
    // ones.
    QVERIFY(!r.nextText());
    QVERIFY2(r.error().contains(failure), qPrintable(r.error()));
}

// The accepted range is that of a 16-bit integer, so 32768 is just too large. A fraction is
// rounded, with halves going to the even neighbour: 2.5 gives 2. An empty item is valid as text
// but not as a number, and neither are exponents.
void tst_ItemFile::numbers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << QByteArray("32") << true << 32;
    QTest::newRow("negative") << QByteArray("-7") << true << -7;
    QTest::newRow("half to even") << QByteArray("2.5") << true << 2;
    QTest::newRow("quoted number") << QByteArray("\"3\"") << true << 3;
    QTest::newRow("out of range") << QByteArray("32768") << false << 0;
    QTest::newRow("letters") << QByteArray("x1") << false << 0;
    QTest::newRow("empty") << QByteArray(",") << false << 0;
    QTest::newRow("exponent") << QByteArray("1e2") << false << 0;
    // Far more digits than any integer type holds: the reader must refuse them instead of wrapping
    // round to some value.
    QTest::newRow("very long digits") << QByteArray(100000, '9') << false << 0;
}

void tst_ItemFile::numbers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(int, value);
    items::ItemReader r(bytes);
    const auto v = r.nextInt16();
    // The value column only matters when ok is true; the failing rows carry a placeholder 0.
    QCOMPARE(v.has_value(), ok);
    if (ok)
        QCOMPARE(int(*v), value);
    else
        QVERIFY(!r.error().isEmpty());
}

void tst_ItemFile::hostileInputIsLinear()
{
    // 50 MB of noise, 8 MB of empty items and 50 MB of one open text item each
    // read to the end in one forward pass (a quadratic reader would not finish
    // within the test timeout).
    QByteArray noise(50 * 1024 * 1024, '\0');
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    QRandomGenerator rng(42);
    rng.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    const QByteArray inputs[] = {noise, QByteArray(8 * 1024 * 1024, ','),
                                 "\"" + QByteArray(50 * 1024 * 1024, 'x')};
    for (const QByteArray& input : inputs) {
        items::ItemReader r(input);
        qint64 count = 0;
        while (r.nextText())
            ++count;
        QVERIFY(r.atEnd());
        QVERIFY(!r.error().isEmpty());
        // Each item but the last uses up at least its separator, so n bytes hold at most n + 1
        // items: 8 MB of commas is the extreme case. A larger count would mean the reader returned
        // items without moving on.
        QVERIFY(count <= input.size() + 1);
    }
}

void tst_ItemFile::wholeFileLimits()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(S("f.KVR"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2000, 'a'));
    f.close();
    QString error;
    // The limit is inclusive: 2000 bytes pass a limit of 2000 and fail one of 1999. value_or()
    // turns a failed read into size 0, which fails the comparison.
    QCOMPARE(items::readWholeFile(path, error, 2000).value_or(QByteArray()).size(), 2000);
    QVERIFY(!items::readWholeFile(path, error, 1999));
    QVERIFY2(error.contains(S("too large")) && error.contains(path), qPrintable(error));
    QVERIFY(!items::readWholeFile(dir.filePath(S("none.KVR")), error));
    QVERIFY2(error.contains(S("does not exist")), qPrintable(error));
    // Here a regular file stands where a folder should be, which the system reports differently
    // from a missing name; the user still gets the same message.
    QVERIFY(!items::readWholeFile(dir.filePath(S("f.KVR/x.KVR")), error));
    QVERIFY2(error.contains(S("does not exist")), qPrintable(error));
}

void tst_ItemFile::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // empty: read
    QTest::newRow("named pipe") << S("fifo") << S("is not a regular file");
    QTest::newRow("link to a named pipe") << S("fifo-link") << S("is not a regular file");
    QTest::newRow("socket") << S("socket") << S("is not a regular file");
    QTest::newRow("endless device") << S("/dev/zero") << S("is not a regular file");
    QTest::newRow("empty device") << S("/dev/null") << S("is not a regular file");
    QTest::newRow("folder") << S("folder") << S("is a folder");
    QTest::newRow("link to a regular file") << S("file-link") << QString();
}

// A named pipe without a writer would keep the reader waiting in open() for
// ever; the others are no document either.
void tst_ItemFile::onlyRegularFilesAreRead()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString regular = test::writeFile(dir.filePath(S("file.KVR")), "1,1\r\n");
    // The two device rows use their kind directly as the path; the other kinds are made in the
    // temporary folder below.
    QString path = kind;
    if (kind == u"fifo")
        path = test::makeFifo(dir.filePath(S("seq.KVR")));
    else if (kind == u"fifo-link")
        path =
            test::makeSymlink(test::makeFifo(dir.filePath(S("pipe"))), dir.filePath(S("seq.KVR")));
    else if (kind == u"socket")
        path = test::makeSocketFile(dir.filePath(S("seq.KVR")));
    else if (kind == u"folder")
        path = dir.path();
    else if (kind == u"file-link")
        path = test::makeSymlink(regular, dir.filePath(S("seq.KVR")));
    if (path.isEmpty())
        QSKIP("the system did not make the file");

    // Has to exist before the read starts, so that a reader stuck on the pipe is released instead
    // of hanging the test. It needs the pipe's own name, which differs from the path read when a
    // link is in between.
    const test::FifoUnblocker unblocker(
        dir.filePath(kind == u"fifo-link" ? S("pipe") : S("seq.KVR")));
    QString error;
    const auto bytes = items::readWholeFile(path, error);
    if (reason.isEmpty()) {
        QCOMPARE(bytes.value_or(QByteArray()), QByteArray("1,1\r\n"));
        return;
    }
    QVERIFY(!bytes);
    // The message names the path as it was asked for, so for a link it shows the link and not its
    // target.
    QVERIFY2(error.contains(path + u' ' + reason), qPrintable(error));
    QCOMPARE(unblocker.unblocked(), 0); // nothing waited on the pipe
}

// What the reader refuses is never written: the writer keeps the same limit,
// and the file it refuses stays as it was.
void tst_ItemFile::writtenUnderTheReadingLimit()
{
    QTemporaryDir dir;
    const QString path = test::writeFile(dir.filePath(S("f.KVR")), "old");
    QString error;
    // writeWholeFile() returns the error text itself, and an empty string means success, unlike
    // readWholeFile(), which fills in its error argument.
    QCOMPARE(items::writeWholeFile(path, QByteArray(2000, 'a'), 2000), QString());
    QCOMPARE(items::readWholeFile(path, error, 2000).value_or(QByteArray()).size(), 2000);

    // Filled with another letter than the first write, so the comparison below shows whether any
    // of the refused bytes reached the file.
    error = items::writeWholeFile(path, QByteArray(2001, 'b'), 2000);
    QVERIFY2(error.startsWith(S("Cannot write ") + path + S(": ")) &&
                 error.contains(S("larger than 2000 bytes")),
             qPrintable(error));
    QCOMPARE(test::readAll(path), QByteArray(2000, 'a'));
    // The document files' own limit.
    error = items::writeWholeFile(path, QByteArray(items::MaxFileBytes + 1, 'c'));
    QVERIFY2(error.contains(S("larger than 64 MB")), qPrintable(error));
    QCOMPARE(test::readAll(path), QByteArray(2000, 'a'));
}

QTEST_GUILESS_MAIN(tst_ItemFile)
#include "tst_itemfile.moc"
