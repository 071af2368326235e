#include "support/CliProcess.h"
#include "support/SpecialFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

// kavrel-cli with inputs it must not read and outputs it cannot write.
namespace {

using kavrel::test::CliResult;
using kavrel::test::readAll;

QString S(const char* s)
{
    return QString::fromUtf8(s);
}

QString example()
{
    return S(KAVREL_TEST_DATA "/datafile/example/input.KVR");
}

// Runs kavrel-cli, giving up after 15 s (-1): a reader waiting on a named
// pipe never ends by itself. `limitFileSize` lets the process write no file
// beyond that many bytes.
CliResult runCli(const QString& configHome, const QStringList& args, rlim_t limitFileSize = 0)
{
    QProcess p;
    if (limitFileSize > 0)
        p.setChildProcessModifier([limitFileSize] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit = {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = limitFileSize;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    kavrel::test::startCli(p, configHome, args);
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}, S("did not finish")};
    }
    if (p.exitStatus() != QProcess::NormalExit)
        return {-2, {}, S("crashed")};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class tst_CliFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void exportPairStaysOld();
    void saveFailureGivesTheSystemsReason();
    void outsideTextIsShownEscaped_data();
    void outsideTextIsShownEscaped();

private:
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QTemporaryDir> work_;
    QString work(const char* name) const { return work_->filePath(S(name)); }
};

void tst_CliFiles::init()
{
    home_ = std::make_unique<QTemporaryDir>();
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid() && work_->isValid());
}

void tst_CliFiles::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("where"); // the sequence, --config or Default.CFG
    for (const char* command : {"info", "export", "autotime", "play"})
        for (const char* where : {"sequence", "--config", "Default.CFG"})
            QTest::addRow("%s, %s", command, where) << S(command) << S(where);
    QTest::newRow("info, a device as the sequence") << S("info") << S("device");
}

// A named pipe as the sequence, as --config or as Default.CFG kept every
// command waiting for ever. It is refused as a file that cannot be read: the
// sequence and --config end the command, a Default.CFG that cannot be read is
// replaced by the built-in configuration.
void tst_CliFiles::onlyRegularFilesAreRead()
{
    QFETCH(QString, command);
    QFETCH(QString, where);
    QString sequence = example();
    QStringList options;
    QString special;
    if (where == u"device") {
        sequence = special = S("/dev/zero");
    } else if (where == u"Default.CFG") {
        QVERIFY(QDir().mkpath(home_->filePath(S("Kavrel/kavrel"))));
        special = kavrel::test::makeFifo(home_->filePath(S("Kavrel/kavrel/Default.CFG")));
    } else {
        special = kavrel::test::makeFifo(work("pipe"));
        if (where == u"sequence")
            sequence = special;
        else
            options << S("--config") << special;
    }
    QVERIFY(!special.isEmpty());
    QStringList args{command, sequence};
    if (command == u"export")
        args << work("walk");
    else if (command == u"autotime")
        args << work("out.KVR");
    else if (command == u"play")
        args << S("--port") << S("sim");

    const CliResult r = runCli(home_->path(), args + options);
    const QString reason = special + S(" is not a regular file");
    if (where == u"Default.CFG") {
        QCOMPARE(r.code, 0);
        QVERIFY2(
            r.err.contains(S("kavrel-cli: Error getting %1. Using internal configuration. (%2)\n")
                               .arg(special, reason)),
            qPrintable(r.err));
        return;
    }
    QCOMPARE(r.code, 1);
    const QString message =
        where == u"--config" ? S("Error getting configuration. ") : S("Data not opened. ");
    QCOMPARE(r.err.section(u'\n', -2), S("kavrel-cli: ") + message + reason + u'\n');
    QCOMPARE(QDir(work_->path()).entryList(QDir::Files), QStringList());
}

// A folder in the way of the .A96 file: the export fails and the .A24 file
// keeps its old content, so the pair stays one export.
void tst_CliFiles::exportPairStaysOld()
{
    const QString a24 = kavrel::test::writeFile(work("walk.A24"), "old 2400");
    QVERIFY(QDir(work_->path()).mkdir(S("walk.A96")));
    const CliResult r = runCli(home_->path(), {S("export"), example(), work("walk")});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.endsWith(S("kavrel-cli: Data not saved. Cannot write %1: it is a folder\n")
                                .arg(work("walk.A96"))),
             qPrintable(r.err));
    QCOMPARE(readAll(a24), QByteArray("old 2400"));
    QCOMPARE(QDir(work_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{S("walk.A24"), S("walk.A96")}));
}

// A write the system refuses is reported with the system's reason (here the
// file size limit, which binds the superuser too), and the old file stays.
void tst_CliFiles::saveFailureGivesTheSystemsReason()
{
    const QString out = kavrel::test::writeFile(work("out.KVR"), "old");
    const CliResult r =
        runCli(home_->path(), {S("autotime"), example(), out}, readAll(example()).size() / 2);
    QCOMPARE(r.code, 1);
    QVERIFY2(
        r.err.endsWith(S("kavrel-cli: Data not saved. Cannot write %1: File too large\n").arg(out)),
        qPrintable(r.err));
    QCOMPARE(readAll(out), QByteArray("old"));
    QCOMPARE(QDir(work_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{S("out.KVR")});
}

void tst_CliFiles::outsideTextIsShownEscaped_data()
{
    QTest::addColumn<QStringList>("args"); // after the sequence
    QTest::addColumn<QString>("line");     // the diagnostic that quotes the cell
    const QString cell = S("'\\x1b]0;owned\\x07\\x1b[31m1'");
    QTest::newRow("play") << QStringList{S("--port"), S("sim")}
                          << S("kavrel-cli: Datum error: %1, step 2, row 4: ") + cell +
                                 S(" is not a number.\n");
    QTest::newRow("export") << QStringList{work("walk")}
                            << S("kavrel-cli: Data not saved. Row 4 of column 2 is not a number: ");
    QTest::newRow("info") << QStringList{}
                          << S("play all: Error. Time not set: Row 4 of step 2 is not a number: ");
}

// A cell holding an escape sequence (it changed the terminal's title and
// colours) is quoted with its control characters made visible, on stderr and
// stdout alike; the file itself is not changed.
void tst_CliFiles::outsideTextIsShownEscaped()
{
    QFETCH(QStringList, args);
    QFETCH(QString, line);
    QByteArray table = "2\t2\r30\t30\r\t\r127\t\x1b]0;owned\x07\x1b[31m1";
    for (int servo = 1; servo < 8; ++servo)
        table += "\r127\t127";
    const QByteArray bytes = "1,2,\"" + table + "\",\"\"\r\n";
    const QString sequence = kavrel::test::writeFile(work("bad.KVR"), bytes);
    const CliResult r =
        runCli(home_->path(), QStringList{S(QTest::currentDataTag()), sequence} + args);
    const QString text = r.err + r.out;
    QVERIFY2(text.contains(line.contains(u"%1") ? line.arg(sequence) : line), qPrintable(text));
    QVERIFY2(text.contains(S("\\x1b]0;owned\\x07\\x1b[31m1")), qPrintable(text));
    for (const QChar c : text)
        QVERIFY2(c >= u' ' || c == u'\n', qPrintable(text));
    QCOMPARE(readAll(sequence), bytes);
}

QTEST_GUILESS_MAIN(tst_CliFiles)
#include "tst_cli_files.moc"
