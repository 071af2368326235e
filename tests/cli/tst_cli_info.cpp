/*
 * Each test writes its input files into a temporary folder, starts the program with that folder as
 * its configuration home, and compares exit code, stdout and stderr with fixed texts. The folder
 * is replaced before every test row, so files written for one row never reach the next. Tables of
 * rows feed most tests; three tests build a whole configuration of 256 table rows in memory
 * because the program has to accept it as complete. The JSON test has no fixed copy of the report:
 * it runs the program twice and checks one output against the other.
 */
#include "core/TextRules.h"
#include "support/CliProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

// Runs the built kavrel-cli: argument handling, exit codes, configuration
// choice and the output of `info`.
namespace {
// Turns a literal into a QString as UTF-8, which keeps the long argument lists and comparisons
// below readable.
QString S(const char* s)
{
    return QString::fromUtf8(s);
}
QStringList L(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* i : items)
        out << S(i);
    return out;
}
} // namespace

// Qt Test pairs a slot with the slot of the same name plus `_data` and runs it once for each row
// added there, so the two names have to change together.
class tst_CliInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void usage_data();
    void usage();
    void infoOfExample();
    void lineBudgetOfCrowdedSteps();
    void jsonHasTheTextsFacts_data();
    void jsonHasTheTextsFacts();
    void configChoice_data();
    void configChoice();
    void unreadableSequence_data();
    void unreadableSequence();

private:
    using Result = kavrel::test::CliResult;
    // Passing the temporary folder as configuration home means that a Default.CFG is found only
    // when the test itself has put one there.
    Result run(const QStringList& args) { return kavrel::test::runCli(home_->path(), args); }
    // Returns the full path, ready to be used as an argument. `name` may contain folders, as in
    // the Default.CFG rows, and is taken relative to the temporary home.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        return kavrel::test::writeFile(home_->filePath(name), bytes);
    }
    // KAVREL_TEST_DATA has to be a string literal, since it is joined to the rest of the path at
    // compile time.
    static QString example()
    {
        return QStringLiteral(KAVREL_TEST_DATA "/datafile/example/input.KVR");
    }

    // Owns the folder: replacing or destroying the object deletes it with everything the test
    // wrote.
    std::unique_ptr<QTemporaryDir> home_;
};

// Qt Test calls this before every row, but after the `_data` function has run. Rows therefore
// cannot hold paths into this folder; they carry a keyword and the test writes the file.
void tst_CliInfo::init()
{
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
}

// Asking for help gives exit code 0 and text on stdout; a wrong call gives 2 and text on stderr.
// The file names are never created here, so a code of 2, not the 1 of an unreadable file, shows
// that the arguments are checked first.
void tst_CliInfo::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("stream"); // where the text goes
    QTest::addColumn<QString>("contains");
    QTest::newRow("no arguments") << L({}) << 2 << "err"
                                  << "Usage: kavrel-cli";
    QTest::newRow("--help") << L({"--help"}) << 0 << "out"
                            << "info";
    QTest::newRow("help info") << L({"help", "info"}) << 0 << "out"
                               << "--config";
    QTest::newRow("info --help") << L({"info", "--help"}) << 0 << "out"
                                 << "SEQUENCE.KVR";
    QTest::newRow("unknown command") << L({"frobnicate"}) << 2 << "err"
                                     << "unknown command";
    QTest::newRow("no file") << L({"info"}) << 2 << "err"
                             << "takes 1 file name";
    QTest::newRow("two files") << L({"info", "a.KVR", "b.KVR"}) << 2 << "err"
                               << "takes 1 file name";
    QTest::newRow("unknown option") << L({"info", "--bogus", "a.KVR"}) << 2 << "err"
                                    << "no option '--bogus'";
    QTest::newRow("option without value") << L({"info", "a.KVR", "--config"}) << 2 << "err"
                                          << "needs FILE.CFG";
    // Mixes `--config=a` with `--config b`, so both spellings have to count as the same option.
    QTest::newRow("option twice") << L({"info", "--config=a", "--config", "b", "x"}) << 2 << "err"
                                  << "twice";
}

void tst_CliInfo::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, stream);
    QFETCH(QString, contains);
    const Result r = run(args);
    QCOMPARE(r.code, code);
    // On failure both streams are printed, so text that went to the wrong one can be seen at once.
    QVERIFY2((stream == u"out" ? r.out : r.err).contains(contains), qPrintable(r.out + r.err));
}

// Runs `info` with the bare file name and again with `--` before it; both have to give exactly the
// same report.
void tst_CliInfo::infoOfExample()
{
    // Options before and after the file name give the same result.
    for (const QStringList& args :
         {QStringList{S("info"), example()}, QStringList{S("info"), S("--"), example()}}) {
        const Result r = run(args);
        QCOMPARE(r.code, 0);
        // The figures hang together: 72 commands of 3 characters make 216, and at 9600 baud with
        // 10 bits a character a command takes 3.125 ms, so 72 of them take 0.225 s.
        QCOMPARE(r.out, QStringLiteral("file: %1\nunits: 1\nsteps: 2\ntotal time: 0.5 s\n"
                                       "labels: 1\n  step 2: wave\n"
                                       // Easy operation: the autotime sets the dTs
                                       // before the 72 commands are built.
                                       "Sequence time: 0.22 seconds. Lenght :216 characters.\n"
                                       // Then the line budget of that stream.
                                       "line time: 0.225 s on the line for a tT of 0.23 s\n"
                                       "steps the line cannot carry: none\n")
                            .arg(example()));
    }
}

// Advanced operation at 2400 baud (12.5 ms a command): step 2 moves all
// eight servos in its eight Ticks, so servo 7 waits for them all; step 3 has
// dT 0 but its move takes two commands.
void tst_CliInfo::lineBudgetOfCrowdedSteps()
{
    // The rows are separated by carriage returns inside one quoted field: baud rate, port,
    // operation (2 for Advanced here), a caption row, then the table.
    QByteArray cfg = "\"2400\r2\r2\rCaptions\r";
    // `r` counts rows of the whole field, so the 256 table rows are named s1 to s256.
    for (int r = 4; r < 260; ++r)
        cfg += "s" + QByteArray::number(r - 3) + "\t0\t127\t0\t255\t100\t80\t60\t40\t20\t0\r";
    // Drops the last row's carriage return, so that the closing quote follows the last value
    // directly.
    cfg.chop(1);
    cfg += "\"\r\n";
    // One unit and three steps, then the quoted table with a column for each step. The second row
    // holds the dTs 0, 10 and 0, where 10 stands for 0.1 s; the third holds the labels, of which
    // only step 2 has one.
    QByteArray seq = "1,3,\"2\t2\t1\r0\t10\t0\r\tcrowd\t";
    // Every servo goes from 127 to 200 in step 2. In step 3 only servo 0 moves, back to 127, while
    // the others keep 200 and need no command.
    for (int servo = 0; servo < 8; ++servo)
        seq += servo == 0 ? "\r127\t200\t127" : "\r127\t200\t200";
    seq += "\",\"\"\r\n";
    const QString config = writeFile(QStringLiteral("adv.CFG"), cfg);
    const QString path = writeFile(QStringLiteral("crowd.KVR"), seq);
    const Result r = run(QStringList{S("info"), path, S("--config"), config});
    QCOMPARE(r.code, 0);
    // Step 2 sends 8 commands and step 3 sends 2: 10 commands of 3 characters make 30, and 10
    // times 12.5 ms is 0.125 s. Step 2 just fits its dT (8 times 12.5 ms is 0.1 s) and is listed
    // for the 100 ms wait alone; step 3 needs 25 ms where its dT gives none.
    const QString tail =
        QStringLiteral("Sequence time: 0.12 seconds. Lenght :30 characters.\n"
                       "line time: 0.125 s on the line for a tT of 0.1 s\n"
                       "steps the line cannot carry: 2\n"
                       "  step 2 (crowd): 0.1 s on the line for a dT of 0.1 s, servo 7 waits "
                       "100 ms for an update (a servo waits over 50 ms)\n"
                       "  step 3: 0.025 s on the line for a dT of 0 s, servo 0 waits 12.5 ms "
                       "for an update (over its dT)\n");
    // Only the end is compared, which leaves out the lines with the file's path and labels.
    QVERIFY2(r.out.endsWith(tail), qPrintable(r.out + r.err));
}

void tst_CliInfo::jsonHasTheTextsFacts_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<bool>("advanced"); // Advanced operation at 2400 baud
    const QString data = QStringLiteral(KAVREL_TEST_DATA);
    QTest::newRow("example") << data + S("/datafile/example/input.KVR") << false;
    QTest::newRow("two units, no labels")
        << data + S("/datafile/two-units-no-labels/input.KVR") << false;
    QTest::newRow("three-point, advanced")
        << data + S("/export/three-point-two-units/input.KVR") << true;
    QTest::newRow("start pose, advanced")
        << data + S("/export/start-pose-two-servos/input.KVR") << true;
    QTest::newRow("not normalised, easy") << data + S("/export/not-normalised/input.KVR") << false;
    // A label beyond ASCII, as UTF-8 in both.
    QTest::newRow("crowded, odd label") << S("crowd") << true;
}

// `info --json` gives the same facts as the text, which stays as it is.
void tst_CliInfo::jsonHasTheTextsFacts()
{
    QFETCH(QString, sequence);
    QFETCH(bool, advanced);
    QStringList extra;
    // Without this file the program uses its built-in configuration, which the baud check further
    // down expects to be 9600.
    if (advanced) {
        QByteArray cfg = "\"2400\r2\r2\rCaptions\r";
        for (int r = 4; r < 260; ++r)
            cfg += "s" + QByteArray::number(r - 3) + "\t0\t127\t0\t255\t100\t80\t60\t40\t20\t0\r";
        cfg.chop(1);
        cfg += "\"\r\n";
        extra << S("--config") << writeFile(QStringLiteral("adv.CFG"), cfg);
    }
    if (sequence == u"crowd") {
        // The label holds the single byte E9, which is not valid UTF-8 by itself; the program has
        // to read it as one character and write it out as UTF-8.
        QByteArray seq = "1,3,\"2\t2\t1\r0\t10\t0\r\tcaf\xe9\t\r127\t200\t127";
        for (int servo = 1; servo < 8; ++servo)
            seq += "\r127\t200\t200";
        seq += "\",\"\"\r\n";
        sequence = writeFile(QStringLiteral("crowd.KVR"), seq);
    }
    // Both runs get the same sequence and configuration, so any difference comes from `--json`
    // alone.
    const Result text = run(QStringList{S("info"), sequence} + extra);
    const Result json = run(QStringList{S("info"), S("--json"), sequence} + extra);
    QCOMPARE(text.code, 0);
    QCOMPARE(json.code, 0);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.out.toUtf8(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError && doc.isObject(), qPrintable(json.out));
    const QJsonObject o = doc.object();

    // The text's facts, line by line.
    QHash<QString, QString> facts;
    QStringList labelLines;
    QStringList budgetLines;
    for (const QString& line : text.out.split(u'\n', Qt::SkipEmptyParts)) {
        // Label lines and budget lines begin alike. They are told apart by order: the heading
        // "steps the line cannot carry" comes after the labels, so once it is in `facts`, further
        // step lines belong to the budget. This test has to come before the colon split, which
        // would take "  step 2: wave" for a fact.
        if (line.startsWith(S("  step ")))
            (facts.contains(S("steps the line cannot carry")) ? budgetLines : labelLines) << line;
        else if (line.startsWith(S("Sequence time: ")))
            facts.insert(S("status"), line);
        else if (const qsizetype colon = line.indexOf(S(": ")); colon > 0)
            facts.insert(line.left(colon), line.mid(colon + 2));
    }
    QCOMPARE(o.value(S("file")).toString(), facts.value(S("file")));
    QCOMPARE(QString::number(o.value(S("units")).toInt()), facts.value(S("units")));
    QCOMPARE(QString::number(o.value(S("steps")).toInt()), facts.value(S("steps")));
    // QString::number gives at most six significant digits, the same form as `arg` uses for the
    // doubles below, so 0.5 becomes "0.5".
    QCOMPARE(QString::number(o.value(S("totalTimeSeconds")).toDouble()) + S(" s"),
             facts.value(S("total time")));
    const QJsonArray labels = o.value(S("labels")).toArray();
    QCOMPARE(QString::number(labels.size()), facts.value(S("labels")));
    // A failed QCOMPARE leaves the test, so the loop cannot index past the end of `labelLines`.
    QCOMPARE(labels.size(), labelLines.size());
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QJsonObject l = labels[i].toObject();
        QCOMPARE(S("  step %1: %2")
                     .arg(l.value(S("step")).toInt())
                     .arg(kavrel::text::printable(l.value(S("label")).toString())),
                 labelLines[i]);
    }
    const QJsonObject play = o.value(S("playAll")).toObject();
    QCOMPARE(play.value(S("status")).toString(), facts.value(S("status")));
    // The blank after %2 closes the number, so a length of 21 would not pass for 216.
    QVERIFY2(facts.value(S("status")).contains(S("Sequence time: %1 seconds. Lenght :%2 ")
                                                   .arg(play.value(S("sequenceSeconds")).toDouble())
                                                   .arg(play.value(S("length")).toInt())),
             qPrintable(json.out));
    // The text report has no baud line, so this value is checked against the configuration in use.
    QCOMPARE(play.value(S("baud")).toInt(), advanced ? 2400 : 9600);
    const QJsonObject budget = o.value(S("lineBudget")).toObject();
    QCOMPARE(S("%1 s on the line for a tT of %2 s")
                 .arg(budget.value(S("lineSeconds")).toDouble())
                 .arg(budget.value(S("tTSeconds")).toDouble()),
             facts.value(S("line time")));
    const QJsonArray flagged = budget.value(S("stepsTheLineCannotCarry")).toArray();
    QCOMPARE(flagged.isEmpty() ? S("none") : QString::number(flagged.size()),
             facts.value(S("steps the line cannot carry")));
    QCOMPARE(flagged.size(), budgetLines.size());
    for (qsizetype i = 0; i < flagged.size(); ++i) {
        const QJsonObject f = flagged[i].toObject();
        const QString line = budgetLines[i];
        QVERIFY2(line.startsWith(S("  step %1").arg(f.value(S("firstStep")).toInt())), qPrintable(line));
        QVERIFY2(line.contains(S(": %1 s on the line for a dT of %2 s")
                                   .arg(f.value(S("lineSeconds")).toDouble())
                                   .arg(f.value(S("dTSeconds")).toDouble())),
                 qPrintable(line));
        // Only an explicit null skips the check. A missing key gives an undefined value, for which
        // isNull() is false, so leaving the key out would not pass unnoticed as "no servo waits".
        if (!f.value(S("waitingServo")).isNull())
            QVERIFY2(line.contains(S("servo %1 waits %2 ms")
                                       .arg(f.value(S("waitingServo")).toInt())
                                       .arg(f.value(S("waitMilliseconds")).toDouble())),
                     qPrintable(line));
        // Each flag has to agree with its phrase both ways: present when true, absent when false.
        // In the crowded sequence step 2 has only the 50 ms phrase and step 3 only the dT one.
        QCOMPARE(line.contains(S("over its dT")), f.value(S("overDt")).toBool());
        QCOMPARE(line.contains(S("waits over 50 ms")), f.value(S("servoWaitsTooLong")).toBool());
    }
    // `sequence` holds the written file's path by now, no longer the keyword, hence the test on
    // its ending.
    if (sequence.endsWith(S("crowd.KVR"))) {
        QCOMPARE(labels[0].toObject().value(S("label")).toString(), QString::fromLatin1("caf\xe9"));
        QCOMPARE(flagged.size(), 2);
    }
}

// The same damage has two outcomes: a file named by `--config` ends the command with 1, while a
// bad Default.CFG gives way to the internal configuration and the command still succeeds.
void tst_CliInfo::configChoice_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("optionFirst");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("err");
    QTest::newRow("no Default.CFG") << "none" << false << 0 << "built-in defaults";
    QTest::newRow("Default.CFG in program folder")
        << "default" << false << 0 << "Kavrel/kavrel/Default.CFG";
    QTest::newRow("--config after the file") << "explicit" << false << 0 << "other.CFG";
    QTest::newRow("--config before the file") << "explicit" << true << 0 << "other.CFG";
    QTest::newRow("--config missing") << "missing" << false << 1 << "Error getting configuration.";
    QTest::newRow("--config damaged") << "damaged" << false << 1 << "Error getting configuration.";
    QTest::newRow("damaged Default.CFG falls back")
        << "damaged-default" << false << 0 << "Using internal configuration.";
}

void tst_CliInfo::configChoice()
{
    QFETCH(QString, setup);
    QFETCH(bool, optionFirst);
    QFETCH(int, code);
    QFETCH(QString, err);
    // A small but complete configuration: one text item that the reader lays
    // over the table; 9600 baud, port 2, Easy.
    QByteArray cfg = "\"9600\r2\r1\rCaptions\r";
    for (int r = 4; r < 260; ++r)
        cfg += "s" + QByteArray::number(r - 3) + "\t0\t127\t0\t255\t100\t80\t60\t40\t20\t0\r";
    cfg.chop(1);
    cfg += "\"\r\n";
    QStringList extra;
    // "none" matches no branch and so leaves the folder empty. The damaged `--config` file opens a
    // quote and never closes it; the damaged Default.CFG is quoted properly but does not start
    // with a baud rate.
    if (setup == u"default")
        QVERIFY(!writeFile(QStringLiteral("Kavrel/kavrel/Default.CFG"), cfg).isEmpty());
    else if (setup == u"explicit")
        extra << S("--config") << writeFile(QStringLiteral("other.CFG"), cfg);
    else if (setup == u"missing")
        extra << S("--config") << home_->filePath(QStringLiteral("absent.CFG"));
    else if (setup == u"damaged")
        extra << S("--config") << writeFile(QStringLiteral("bad.CFG"), "\"9600\r2\r1\rx\tnot\r\n");
    else if (setup == u"damaged-default")
        QVERIFY(
            !writeFile(QStringLiteral("Kavrel/kavrel/Default.CFG"), "\"x\tnot\"\r\n").isEmpty());
    const QStringList args = optionFirst ? QStringList{S("info")} + extra + QStringList{example()}
                                         : QStringList{S("info"), example()} + extra;
    const Result r = run(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
    // Success has to include a real report, not just the exit code. A failed `--config` writes a
    // single line, since no configuration was chosen that could be announced first.
    if (code == 0)
        QVERIFY(r.out.contains(QStringLiteral("steps: 2")));
    else
        QCOMPARE(r.err.count(u'\n'), 1);
    // A file that loaded must not be reported together with the built-in defaults.
    if (setup == u"default" || setup == u"explicit")
        QVERIFY2(!r.err.contains(QStringLiteral("built-in")), qPrintable(r.err));
}

void tst_CliInfo::unreadableSequence_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty file") << QByteArray() << "ends before";
    // The length is given because the data starts with a zero byte; without it the array would be
    // empty and repeat the row above.
    QTest::newRow("binary") << QByteArray("\x00\x01\xff\xfe", 4) << "not a number";
    QTest::newRow("33 units") << QByteArray("33,1,\"\",\"\"\r\n") << "between 1 and 32";
    QTest::newRow("no closing quote")
        << QByteArray("1,1,\"2\r\r\r1\r1\r1\r1\r1\r1\r1\r1") << "closing double quote";
}

void tst_CliInfo::unreadableSequence()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = writeFile(QStringLiteral("seq.KVR"), bytes);
    const Result r = run(QStringList{S("info"), path});
    QCOMPARE(r.code, 1);
    // A sequence that fails leaves stdout empty, so a script never receives half a report.
    QCOMPARE(r.out, QString());
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2); // which configuration, then why the sequence failed
    QVERIFY2(lines.last().startsWith(QStringLiteral("kavrel-cli: Data not opened. ")),
             qPrintable(r.err));
    QVERIFY2(lines.last().contains(reason), qPrintable(r.err));
}

// Runs on a QCoreApplication, so no display is needed. The .moc include has to stay because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_CliInfo)
#include "tst_cli_info.moc"
