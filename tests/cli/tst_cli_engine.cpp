/*
 * Runs the export, autotime and info commands through runCli() and compares what they write and
 * print with known results. Exported files must equal the expected files byte for byte, a timed
 * sequence is read back with readRecord(), and the stream line is searched for in the printed
 * text. Inputs made by a test go to home_ and outputs to work_, so outputFiles() shows just what a
 * command left behind. The refusal tests rely on this to prove that a failed command wrote
 * nothing.
 */
#include "core/DataFile.h"
#include "support/CliProcess.h"
#include "support/GoldenCases.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Runs the built kavrel-cli's motion engine commands: export, autotime and the
// stream line of info.
namespace {

using kavrel::test::readAll;

// Takes a path relative to the test data folder, without a leading slash.
QString data(const char* rel)
{
    return QStringLiteral(KAVREL_TEST_DATA "/") + QString::fromLatin1(rel);
}

} // namespace

class tst_CliEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void exportGolden_data();
    void exportGolden();
    void exportRefusals_data();
    void exportRefusals();
    void autotime_data();
    void autotime();
    void autotimeRefusals_data();
    void autotimeRefusals();
    void infoStream_data();
    void infoStream();
    void help();

private:
    using Result = kavrel::test::CliResult;
    Result run(const QStringList& args) { return kavrel::test::runCli(home_->path(), args); }
    QString write(const QString& name, const QByteArray& bytes)
    {
        return kavrel::test::writeFile(home_->filePath(name), bytes);
    }
    // Regular files directly in work_; folders and hidden files do not show up.
    QStringList outputFiles() const { return QDir(work_->path()).entryList(QDir::Files); }

    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QTemporaryDir> work_;
};

void tst_CliEngine::init()
{
    // Both directories are new for each data row, since QtTest calls init() before every one. A
    // file left by an earlier row would break the counts of outputFiles().
    home_ = std::make_unique<QTemporaryDir>();
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid() && work_->isValid());
}

void tst_CliEngine::exportGolden_data()
{
    // Each name is a folder under export/ that has to hold input.KVR, expected.A24 and
    // expected.A96.
    QTest::addColumn<QString>("name");
    for (const QString& c : kavrel::test::goldenCases("export"))
        QTest::newRow(qPrintable(c)) << c;
}

void tst_CliEngine::exportGolden()
{
    QFETCH(QString, name);
    const QString dir = data("export/") + name;
    const QString base = work_->filePath(QStringLiteral("walk"));
    // A three-letter extension of NAME is dropped, as in the window.
    const Result r = run({QStringLiteral("export"), dir + QStringLiteral("/input.KVR"),
                          base + QStringLiteral(".txt")});
    QCOMPARE(r.code, 0);
    // The printed name is the one without .txt, which shows that the extension was dropped before
    // the two new ones were added.
    QCOMPARE(r.out, QStringLiteral("ASC files for 2400 and for 9600 baud: %1 Saved.\n").arg(base));
    // The files are compared as hex text with a blank between bytes, so that a mismatch is
    // readable in the test log although the content is binary.
    QCOMPARE(readAll(base + QStringLiteral(".A24")).toHex(' '),
             readAll(dir + QStringLiteral("/expected.A24")).toHex(' '));
    QCOMPARE(readAll(base + QStringLiteral(".A96")).toHex(' '),
             readAll(dir + QStringLiteral("/expected.A96")).toHex(' '));
    // Exactly the .A24 and the .A96: no walk.txt and no leftover of the writing.
    QCOMPARE(outputFiles().size(), 2);
}

void tst_CliEngine::exportRefusals_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing input") << "missing.KVR"
                                   << "out" << 1 << "Data not opened.";
    // The dT of step 2 in bad.KVR is 1x. The file opens, so the fault shows up as "not saved" and
    // not as "not opened".
    QTest::newRow("cell not a number") << "bad.KVR"
                                       << "out" << 1 << "Data not saved.";
    QTest::newRow("folder missing") << "good.KVR"
                                    << "nofolder/out" << 1 << "Data not saved.";
    // An empty NAME is passed on as an argument, while "-" in the next case is this table's mark
    // for passing no NAME at all. Both are wrong calls and end with 2, against 1 for files that
    // cannot be read or written.
    QTest::newRow("empty name") << "good.KVR"
                                << "" << 2 << "NAME";
    QTest::newRow("name missing") << "good.KVR"
                                  << "-" << 2 << "takes 2 file names";
}

void tst_CliEngine::exportRefusals()
{
    QFETCH(QString, input);
    QFETCH(QString, name);
    QFETCH(int, code);
    QFETCH(QString, message);
    // Both inputs are written for every row, whichever it uses; missing.KVR is never written. They
    // go to home_, so they do not count as output.
    write(QStringLiteral("good.KVR"), readAll(data("export/worked-example/input.KVR")));
    write(QStringLiteral("bad.KVR"),
          QByteArray("1,2,\"2\t2\r0\t1x\r\t\r100\t120\r50\t50\r50\t50\r50\t50\r50\t50\r50\t50\r"
                     "50\t50\r50\t50\",\"\"\r\n"));
    QStringList args{QStringLiteral("export"), home_->filePath(input)};
    // An empty name must stay empty: joined to the folder it would become a path and no longer
    // test the empty argument.
    if (name != u"-")
        args << (name.isEmpty() ? name : work_->filePath(name));
    const Result r = run(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // Errors belong on the error stream only, and no "Saved" line may appear.
    QVERIFY(r.out.isEmpty());
    QVERIFY(outputFiles().isEmpty());
}

void tst_CliEngine::autotime_data()
{
    // dts is the whole dT row, one value per step. The eight start commands are 24 bytes or 240
    // bit times, 0.025 s at 9600 baud and 0.1 s at 2400, which fits 3 and 10 in hundredths of a
    // second for step 1.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("dts");
    // The example: servo 4 moves 127 -> 90 into step 2 (code 2). Built-in
    // configuration: Easy operation, 9600 baud, velocities 100 .. 20.
    QTest::newRow("defaults") << QStringList() << "3\t20";
    // A higher level shortens only the move into step 2, from 20 to 7; step 1 keeps its 3.
    QTest::newRow("level 5") << QStringList{QStringLiteral("--level"), QStringLiteral("5")}
                             << "3\t7";
    // The slower line changes only step 1, and the option is given in its --baud=2400 form, with
    // the value in the same argument.
    QTest::newRow("2400 baud") << QStringList{QStringLiteral("--baud=2400")} << "10\t20";
    QTest::newRow("advanced keeps dT 0")
        << QStringList{QStringLiteral("--mode"), QStringLiteral("advanced")} << "0\t20";
}

void tst_CliEngine::autotime()
{
    QFETCH(QStringList, options);
    QFETCH(QString, dts);
    const QString out = work_->filePath(QStringLiteral("out.KVR"));
    const Result r = run(
        QStringList{QStringLiteral("autotime"), data("datafile/example/input.KVR"), out} + options);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith(QStringLiteral("Time for moving all steps set.\n")),
             qPrintable(r.out));
    QString error;
    const auto rec = kavrel::datafile::readRecord(out, error);
    QVERIFY2(rec, qPrintable(error));
    // The table's rows are separated by CR: index 0 is In, 1 dT, 2 the labels, and the servos
    // follow.
    const QStringList rows = rec->table.split(u'\r');
    QCOMPARE(rows.value(1), dts);
    // Everything but the dT row is as it was: In row, label, servo rows, info.
    QString inError;
    const auto in = kavrel::datafile::readRecord(data("datafile/example/input.KVR"), inError);
    QVERIFY(in);
    // The expected table is the input's own with the dT row exchanged, so a change in any other
    // cell fails the comparison.
    QStringList inRows = in->table.split(u'\r');
    inRows[1] = dts;
    QCOMPARE(rows, inRows);
    QCOMPARE(rec->info, in->info);
}

void tst_CliEngine::autotimeRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    const QString in = data("datafile/example/input.KVR");
    const QString out = QStringLiteral("out.KVR");
    // Builds a call that is right except for the options added. The output is a bare name because
    // this function runs before init() has made the row's directories; the test puts work_ in
    // front of it.
    auto args = [&](std::initializer_list<const char*> extra) {
        QStringList a{QStringLiteral("autotime"), in, out};
        for (const char* e : extra)
            a << QString::fromLatin1(e);
        return a;
    };
    // Wrong option values end with 2, files that are missing or hold a bad cell with 1.
    QTest::newRow("level out of range") << args({"--level", "6"}) << 2;
    QTest::newRow("level not a number") << args({"--level", "fast"}) << 2;
    QTest::newRow("unknown mode") << args({"--mode", "expert"}) << 2;
    QTest::newRow("unknown baud") << args({"--baud", "1200"}) << 2;
    QTest::newRow("missing config") << args({"--config", "/nonexistent/x.CFG"}) << 1;
    QTest::newRow("missing input")
        << QStringList{QStringLiteral("autotime"), QStringLiteral("/nonexistent/x.KVR"), out} << 1;
    QTest::newRow("cell not a number")
        << QStringList{QStringLiteral("autotime"), QStringLiteral("bad.KVR"), out} << 1;
}

void tst_CliEngine::autotimeRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    // Index 2 is the output in every row. Placed in work_, it would be seen by outputFiles() if
    // the command wrote it after all.
    args[2] = work_->filePath(args[2]);
    // The bare name bad.KVR is swapped for a real file whose first servo has 1x in step 2. The
    // other inputs are full paths already and stay as they are.
    if (args[1] == u"bad.KVR")
        args[1] = write(QStringLiteral("bad.KVR"),
                        QByteArray("1,2,\"2\t2\r0\t10\r\t\r100\t1x\r50\t50\r50\t50\r50\t50\r"
                                   "50\t50\r50\t50\r50\t50\r50\t50\",\"\"\r\n"));
    const Result r = run(args);
    QCOMPARE(r.code, code);
    QVERIFY(!r.err.isEmpty());
    QVERIFY(outputFiles().isEmpty());
}

void tst_CliEngine::infoStream_data()
{
    // The times are bytes * 10 / baud: 2160 / 9600 = 0.225, shown as 0.22; 720 / 2400 = 0.3; 2760
    // / 2400 = 1.15. A double holds 1.15 as slightly less, so simply cutting it to two places
    // would show 1.14.
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("line");
    // 72 commands after the autotime (start pose 8, then 64 Ticks of the step
    // at 9600 baud; 8 + 16 at 2400): 216 and 72 bytes.
    QTest::newRow("configured 9600") << QByteArray() << QStringList() << 0
                                     << "Sequence time: 0.22 seconds. Lenght :216 characters.\n";
    QTest::newRow("2400") << QByteArray()
                          << QStringList{QStringLiteral("--baud"), QStringLiteral("2400")} << 0
                          << "Sequence time: 0.3 seconds. Lenght :72 characters.\n";
    // The line stays empty because the test checks it only when the expected code is 0; a refused
    // rate has to name --baud instead.
    QTest::newRow("bad baud") << QByteArray()
                              << QStringList{QStringLiteral("--baud"), QStringLiteral("300")} << 2
                              << QString();
    // Servo 0 from 20 to 217 is timed 105 (84 Ticks at 2400 baud): with the
    // start pose 92 commands, 276 bytes, 1.15 s exactly, as Play shows it.
    QTest::newRow("duration on a whole hundredth")
        << QByteArray("1,2,\"2\t2\r0\t0\r\t\r20\t217\r50\t50\r50\t50\r50\t50\r50\t50\r"
                      "50\t50\r50\t50\r50\t50\",\"\"\r\n")
        << QStringList{QStringLiteral("--baud"), QStringLiteral("2400")} << 0
        << "Sequence time: 1.15 seconds. Lenght :276 characters.\n";
}

void tst_CliEngine::infoStream()
{
    QFETCH(QByteArray, sequence);
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(QString, line);
    // An empty sequence stands for the example file of the test data; any other is written to
    // home_ first.
    const QString file = sequence.isEmpty() ? data("datafile/example/input.KVR")
                                            : write(QStringLiteral("seq.KVR"), sequence);
    const Result r = run(QStringList{QStringLiteral("info"), file} + options);
    QCOMPARE(r.code, code);
    if (code == 0) {
        // The stream's line, then only its line budget.
        const qsizetype at = r.out.indexOf(line);
        // Checked before mid() below, which would start at a meaningless place with an index of
        // -1. The line's own line feed is part of the search, so "line time: " must begin the very
        // next line.
        QVERIFY2(at >= 0, qPrintable(r.out));
        QVERIFY2(r.out.mid(at + line.size()).startsWith(QStringLiteral("line time: ")),
                 qPrintable(r.out));
    } else
        QVERIFY(r.err.contains(QStringLiteral("--baud")));
}

void tst_CliEngine::help()
{
    const Result all = run({QStringLiteral("--help")});
    QCOMPARE(all.code, 0);
    QVERIFY(all.out.contains(QStringLiteral("export")));
    QVERIFY(all.out.contains(QStringLiteral("autotime")));
    // Each command answers --help with its own usage, first thing on the normal output and with
    // code 0, although its file names are left out.
    for (const char* c : {"export", "autotime"}) {
        const Result r = run({QString::fromLatin1(c), QStringLiteral("--help")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith(QStringLiteral("Usage: kavrel-cli %1").arg(QLatin1String(c))));
    }
    const Result version = run({QStringLiteral("--version")});
    QCOMPARE(version.code, 0);
    // The pattern is anchored at both ends: the program name, three numbers and one line feed are
    // all that may be printed.
    QVERIFY2(QRegularExpression(QStringLiteral("^kavrel-cli \\d+\\.\\d+\\.\\d+\n$"))
                 .match(version.out)
                 .hasMatch(),
             qPrintable(version.out));
}

QTEST_GUILESS_MAIN(tst_CliEngine)
#include "tst_cli_engine.moc"
