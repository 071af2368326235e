#include "support/CliProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Runs the built kavrel-cli: argument handling, exit codes, configuration
// choice and the output of `info`.
namespace {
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

class tst_CliInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void usage_data();
    void usage();
    void infoOfExample();
    void lineBudgetOfCrowdedSteps();
    void configChoice_data();
    void configChoice();
    void unreadableSequence_data();
    void unreadableSequence();

private:
    using Result = kavrel::test::CliResult;
    Result run(const QStringList& args) { return kavrel::test::runCli(home_->path(), args); }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        return kavrel::test::writeFile(home_->filePath(name), bytes);
    }
    static QString example()
    {
        return QStringLiteral(KAVREL_TEST_DATA "/datafile/example/input.KVR");
    }

    std::unique_ptr<QTemporaryDir> home_;
};

void tst_CliInfo::init()
{
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
}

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
    QVERIFY2((stream == u"out" ? r.out : r.err).contains(contains), qPrintable(r.out + r.err));
}

void tst_CliInfo::infoOfExample()
{
    // Options before and after the file name give the same result.
    for (const QStringList& args :
         {QStringList{S("info"), example()}, QStringList{S("info"), S("--"), example()}}) {
        const Result r = run(args);
        QCOMPARE(r.code, 0);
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
    QByteArray cfg = "\"2400\r2\r2\rCaptions\r";
    for (int r = 4; r < 260; ++r)
        cfg += "s" + QByteArray::number(r - 3) + "\t0\t127\t0\t255\t100\t80\t60\t40\t20\t0\r";
    cfg.chop(1);
    cfg += "\"\r\n";
    QByteArray seq = "1,3,\"2\t2\t1\r0\t10\t0\r\tcrowd\t";
    for (int servo = 0; servo < 8; ++servo)
        seq += servo == 0 ? "\r127\t200\t127" : "\r127\t200\t200";
    seq += "\",\"\"\r\n";
    const QString config = writeFile(QStringLiteral("adv.CFG"), cfg);
    const QString path = writeFile(QStringLiteral("crowd.KVR"), seq);
    const Result r = run(QStringList{S("info"), path, S("--config"), config});
    QCOMPARE(r.code, 0);
    const QString tail =
        QStringLiteral("Sequence time: 0.12 seconds. Lenght :30 characters.\n"
                       "line time: 0.125 s on the line for a tT of 0.1 s\n"
                       "steps the line cannot carry: 2\n"
                       "  step 2 (crowd): 0.1 s on the line for a dT of 0.1 s, servo 7 waits "
                       "100 ms for an update (a servo waits over 50 ms)\n"
                       "  step 3: 0.025 s on the line for a dT of 0 s, servo 0 waits 12.5 ms "
                       "for an update (over its dT)\n");
    QVERIFY2(r.out.endsWith(tail), qPrintable(r.out + r.err));
}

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
    if (code == 0)
        QVERIFY(r.out.contains(QStringLiteral("steps: 2")));
    else
        QCOMPARE(r.err.count(u'\n'), 1);
    if (setup == u"default" || setup == u"explicit")
        QVERIFY2(!r.err.contains(QStringLiteral("built-in")), qPrintable(r.err));
}

void tst_CliInfo::unreadableSequence_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty file") << QByteArray() << "ends before";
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
    QCOMPARE(r.out, QString());
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2); // which configuration, then why the sequence failed
    QVERIFY2(lines.last().startsWith(QStringLiteral("kavrel-cli: Data not opened. ")),
             qPrintable(r.err));
    QVERIFY2(lines.last().contains(reason), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(tst_CliInfo)
#include "tst_cli_info.moc"
