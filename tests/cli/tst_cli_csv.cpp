/*
 * Runs the command-line tool on small files in a temporary directory and judges it by its exit
 * code, its error text and the files it leaves behind. Inputs are stored sequences, generated
 * sequences, or a small valid CSV in which a test spoils one or more cells. A round trip converts
 * a sequence to CSV and back and compares the bytes, once directly and once after the CSV has been
 * rewritten in a spreadsheet's style. Bad input must end in a message that names the place and
 * must leave an earlier output file as it was. The directory is renewed before every test row, so
 * no row sees another's files.
 */
#include "support/CliProcess.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

// kavrel-cli csv: a sequence to CSV and back, byte for byte, and the checks
// of the way back (those of a paste) with the faults of a CSV file.
namespace {
// Literals are read as UTF-8, so the escaped bytes in the expected messages become single
// characters: \xcf\x89 turns into U+03C9.
QString S(const char* s)
{
    return QString::fromUtf8(s);
}

// A file that cannot be opened yields a visible marker instead of an empty array, so a comparison
// fails with a telling text and is not taken for an empty file.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// A sequence file as the program writes it: labels without control codes or
// quotes, Latin-1 text, the info text's line breaks CR LF.
QByteArray randomSequence(QRandomGenerator& rng)
{
    // The upper bound of bounded() is exclusive: 1 to 3 units here and 1 to 29 steps below.
    const int units = rng.bounded(1, 4);
    const int steps = rng.bounded(1, 30);
    // The deduced return type is a value, not a reference. That matters because most callers pass
    // a temporary list, which is gone once the full expression ends.
    const auto pick = [&](const QList<QByteArray>& from) {
        return from[rng.bounded(static_cast<int>(from.size()))];
    };
    // The empty label stands twice to be drawn more often. A comma or a blank at an end makes the
    // CSV cell need quotes, and \xe9 is one byte in the sequence but two in the UTF-8 CSV.
    const QList<QByteArray> labelParts{"",        "",    "wave", "a,b", " lead", "trail ",
                                       "caf\xe9", "x'y", "=1+1", "007", "; \\"};
    QByteArray table;
    // The table holds In, dT, labels and then eight servo rows per unit, so one unit gives 11
    // rows. The CSV orders them differently: labels come first, and a tT row is added after dT.
    for (int r = 1; r <= 3 + 8 * units; ++r) {
        // CR and TAB are separators written before all but the first row or cell, so the table
        // does not end in one.
        if (r > 1)
            table += '\r';
        for (int c = 1; c <= steps; ++c) {
            if (c > 1)
                table += '\t';
            if (r == 1)
                table += pick({"0", "1", "2", "3", "69", "2.0"});
            else if (r == 2)
                // (Opening writes step 1's empty dT as 0.)
                table += rng.bounded(4) == 0 && c > 1 ? QByteArray()
                                                      : QByteArray::number(rng.bounded(500));
            else if (r == 3)
                table += pick(labelParts);
            else
                table += rng.bounded(5) == 0 ? pick({"127.5", "0", "255", "7 "})
                                             : QByteArray::number(rng.bounded(256));
        }
    }
    const QByteArray info = pick({"", "first test", "line one\r\nline two\r\n", "a, b; c"});
    // Nothing escapes a double quote inside the two quoted fields, so none of the texts drawn
    // above may contain one.
    return QByteArray::number(units) + ',' + QByteArray::number(steps) + ",\"" + table + "\",\"" +
           info + "\"\r\n";
}

// A whole CSV as a spreadsheet saves it: every cell quoted, LF line breaks
// inside cells and between rows, a byte order mark in front.
QByteArray asSpreadsheetSaves(const QByteArray& csv)
{
    QString text = QString::fromUtf8(csv);
    QString out = QChar(0xfeff);
    // The CSV the tool writes quotes only where needed; unquote it cell by cell.
    QStringList cells;
    QString cell;
    bool quoted = false;
    // Closes the cell being gathered: its line breaks become LF, inner quotes are doubled and the
    // whole is quoted, so an empty cell comes out as two quotes. Clearing it afterwards keeps its
    // text out of the next cell.
    const auto endCell = [&] {
        cell.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        cells << u'"' + cell.replace(u'"', QStringLiteral("\"\"")) + u'"';
        cell.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the single one, or the first of the pair
            // would end the quoted part. Both characters are consumed and one quote is kept.
            if (ch == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (ch == u'"') {
                quoted = false;
            } else {
                cell += ch;
            }
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',') {
            endCell();
        } else if (ch == u'\r') {
            // Outside quotes a CR ends the row. A row reaches the output only here, so the input
            // must end in CR LF; a CR inside quotes is gathered as cell text.
            endCell();
            out += cells.join(u',') + u'\n';
            cells.clear();
            ++i; // the LF
        } else {
            cell += ch;
        }
    }
    return out.toUtf8();
}
} // namespace

class tst_CliCsv : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void roundTrip_data();
    void roundTrip();
    void layoutForSpreadsheets();
    void checkedAsAPaste_data();
    void checkedAsAPaste();
    void badCsvWritesNothing_data();
    void badCsvWritesNothing();
    void byteOrderMarks_data();
    void byteOrderMarks();
    void usage();

private:
    using Result = kavrel::test::CliResult;
    Result run(const QStringList& args) { return kavrel::test::runCli(home_->path(), args); }
    QString path(const char* name) const { return home_->filePath(S(name)); }
    // The returned name goes straight into the argument list of run(), which lets a test write and
    // pass a file in one expression.
    QString writeFile(const char* name, const QByteArray& bytes)
    {
        return kavrel::test::writeFile(path(name), bytes);
    }
    // A CSV of one unit and `steps` steps whose cells the test then changes.
    static QList<QByteArrayList> plainCsv(int steps)
    {
        // Column 0 is the caption, so rows[r][n] is the cell of step n. Rows 0 to 3 are Label, In,
        // dT and tT, servo n is row 3 + n, and Info is row 12, which makes 13 rows for one unit.
        QList<QByteArrayList> rows;
        const auto row = [&](const QByteArray& caption, const QByteArray& cell) {
            QByteArrayList r{caption};
            for (int c = 0; c < steps; ++c)
                r << cell;
            rows << r;
        };
        row("Label", "");
        row("In", "2");
        row("dT", "10");
        row("tT", "");
        for (int servo = 1; servo <= 8; ++servo)
            row(QByteArray::number(servo), "127");
        row("Info", "");
        return rows;
    }
    // Cells are joined as they are, without quoting. A test supplies its own quotes where a cell
    // needs them and can also build malformed CSV this way.
    static QByteArray join(const QList<QByteArrayList>& rows)
    {
        QByteArray out;
        for (const QByteArrayList& r : rows)
            out += r.join(',') + "\r\n";
        return out;
    }

    std::unique_ptr<QTemporaryDir> home_;
};

void tst_CliCsv::init()
{
    // Replacing the pointer destroys the previous directory object, which removes that directory
    // and its files. The file count in badCsvWritesNothing() relies on starting from an empty
    // directory.
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
}

void tst_CliCsv::roundTrip_data()
{
    QTest::addColumn<QByteArray>("sequence");
    const QString data = QStringLiteral(KAVREL_TEST_DATA);
    // The round trip compares bytes, so a file fits this list only if it already has the exact
    // form the tool writes.
    for (const char* f :
         {"/datafile/example/expected.KVR", "/datafile/two-units-no-labels/expected.KVR",
          "/datafile/lenient-syntax/expected.KVR", "/export/not-normalised/input.KVR",
          "/export/start-pose-two-servos/input.KVR", "/export/three-point-two-units/input.KVR",
          "/export/worked-example/input.KVR"})
        QTest::newRow(f) << readAll(data + S(f));
    // The fixed seed gives the same sequences on every run. All rows draw from one generator, so
    // an added or removed draw in randomSequence() changes every draw that follows it.
    QRandomGenerator rng(20261220);
    for (int i = 0; i < 12; ++i)
        QTest::addRow("random %d", i) << randomSequence(rng);
}

// KVR -> CSV -> KVR gives the same bytes, also after a spreadsheet has saved
// the CSV again in its own way.
void tst_CliCsv::roundTrip()
{
    QFETCH(QByteArray, sequence);
    const QString kvr = writeFile("in.KVR", sequence);
    // Both directions use the same command; only the order of the .KVR and .csv names tells them
    // apart.
    Result r = run({S("csv"), kvr, path("seq.csv")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    r = run({S("csv"), path("seq.csv"), path("back.KVR")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(readAll(path("back.KVR")), sequence);
    // This looks at the way back only, as r was overwritten. Generated sequences contain empty
    // labels and empty dT cells, so these must not count as cells left without value.
    QVERIFY2(!r.err.contains(S("Warning")), qPrintable(r.err));

    writeFile("saved.csv", asSpreadsheetSaves(readAll(path("seq.csv"))));
    r = run({S("csv"), path("saved.csv"), path("again.KVR")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(readAll(path("again.KVR")), sequence);
}

void tst_CliCsv::layoutForSpreadsheets()
{
    const QString kvr = QStringLiteral(KAVREL_TEST_DATA "/datafile/two-units-no-labels/input.KVR");
    const Result r = run({S("csv"), kvr, path("two.csv")});
    QCOMPARE(r.code, 0);
    const QByteArray csv = readAll(path("two.csv"));
    // Splitting at LF leaves the CR on each piece, hence the \r in the expected lines, and it also
    // cuts inside the quoted Info cell.
    const QList<QByteArray> lines = csv.split('\n');
    // Label, In, dT, tT, 16 servos, Info over three lines, the end.
    QCOMPARE(lines.size(), 1 + 3 + 16 + 3 + 1);
    QCOMPARE(lines[0], QByteArray("Label,,,\r"));
    QCOMPARE(lines[1], QByteArray("In,2,1,3\r"));
    QCOMPARE(lines[3], QByteArray("tT,0,1,1.35\r"));
    QCOMPARE(lines[4], QByteArray("1,100,110,0\r")); // the built-in captions are the numbers
    // The info text sits in step 1's cell, and the two commas after it fill the row up to three
    // steps.
    QVERIFY(csv.endsWith("15,125,255\r\nInfo,\"line one\r\nline two\r\n\",,\r\n"));

    // Labels with a comma, a quote or a blank at the ends are quoted.
    QByteArray seq = readAll(QStringLiteral(KAVREL_TEST_DATA "/datafile/example/input.KVR"));
    // The TAB in the pattern puts the label in a step after the first; the expected row shows it
    // in step 2, behind an empty step 1.
    seq.replace("\twave", "\ta, 'b' ");
    Result r2 = run({S("csv"), writeFile("l.KVR", seq), path("l.csv")});
    QCOMPARE(r2.code, 0);
    QVERIFY2(readAll(path("l.csv")).startsWith("Label,,\"a, 'b' \"\r\n"), readAll(path("l.csv")));
}

void tst_CliCsv::checkedAsAPaste_data()
{
    QTest::addColumn<int>("row");  // CSV row (0: the label row)
    QTest::addColumn<int>("step"); // 1..
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QByteArray>("stored"); // what the sequence holds there
    QTest::addColumn<bool>("warning");
    QTest::newRow("empty In") << 1 << 2 << QByteArray() << QByteArray("2") << true;
    QTest::newRow("empty servo, then limited")
        << 6 << 1 << QByteArray() << QByteArray("10") << true;
    QTest::newRow("above the upper limit")
        << 4 << 2 << QByteArray("250") << QByteArray("200") << false;
    // Row 11 is servo 8, the last one of the unit; 3 is raised to the limit 10 without a warning.
    QTest::newRow("below the lower limit")
        << 11 << 1 << QByteArray("3") << QByteArray("10") << false;
    QTest::newRow("inside, kept as written")
        << 5 << 1 << QByteArray("\"130.25\"") << QByteArray("130.25") << false;
    // The cell comes back empty, not as a written 0. Step 2 is used because opening fills in an
    // empty dT in step 1.
    QTest::newRow("empty dT reads 0") << 2 << 2 << QByteArray() << QByteArray() << false;
}

// Limits 10 to 200 for every servo.
void tst_CliCsv::checkedAsAPaste()
{
    QFETCH(int, row);
    QFETCH(int, step);
    QFETCH(QByteArray, cell);
    QFETCH(QByteArray, stored);
    QFETCH(bool, warning);
    QByteArray cfg = "\"9600\r2\r2\rCaptions\r";
    // Rows 4 to 259 of the table describe servos 1 to 256, captioned s1 to s256.
    for (int r = 4; r < 260; ++r)
        cfg += "s" + QByteArray::number(r - 3) + "\t0\t127\t10\t200\t100\t80\t60\t40\t20\t0\r";
    // Drops the CR after the last row, since CR only separates rows.
    cfg.chop(1);
    cfg += "\"\r\n";
    const QString config = writeFile("limits.CFG", cfg);
    QList<QByteArrayList> rows = plainCsv(2);
    rows[row][step] = cell;
    const Result r =
        run({S("csv"), writeFile("in.csv", join(rows)), path("out.KVR"), S("--config"), config});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(r.err.contains(S("Warning! Some cells were left without value.")), warning);
    // Back to CSV to read the cell as the sequence holds it.
    QCOMPARE(run({S("csv"), path("out.KVR"), path("out.csv"), S("--config"), config}).code, 0);
    const QList<QByteArray> lines = readAll(path("out.csv")).split('\n');
    // No cell here holds a comma or a line break, so line and column numbers match the row and
    // step that were changed; chopped(1) takes off the CR.
    QCOMPARE(lines[row].chopped(1).split(',').value(step), stored);
    QVERIFY(lines[4].startsWith("s1,")); // the configuration's captions
}

void tst_CliCsv::badCsvWritesNothing_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("message");
    // The messages number table rows with the label row as 0, but name cells as a spreadsheet
    // does. Row 5, step 2 is therefore cell C6: column A holds the captions and the sheet's lines
    // start at 1.
    const auto with = [&](int row, int step, const QByteArray& cell) {
        QList<QByteArrayList> rows = plainCsv(3);
        rows[row][step] = cell;
        return join(rows);
    };
    QTest::newRow("servo not a number")
        << with(5, 2, "1x") << "Datum error: %1, step 2, row 5 (cell C6): '1x' is not a number.";
    QTest::newRow("sign in dT") << with(2, 3, "-5")
                                << "step 3, row 2 (cell D3): '-5' is not a number.";
    // The message shows the line feed as a backslash and an n, so the report stays on one line.
    QTest::newRow("line feed in a servo cell")
        << with(4, 1, "\"12\n7\"") << "step 1, row 4 (cell B5): '12\\n7' is not a number.";
    // Cells the table takes one by one, not with the others in bulk.
    QTest::newRow("TAB in a servo cell")
        << with(6, 2, "\"1\t2\"") << "step 2, row 6 (cell C7): '1\\t2' is not a number.";
    QTest::newRow("CR in an In cell")
        << with(1, 3, "\"2\r\"") << "step 3, row 1 (cell D2): '2\\r' is not a number.";
    QTest::newRow("past Latin-1 in dT")
        << with(2, 1, "\xcf\x89") << S("step 1, row 2 (cell B3): '\xcf\x89' is not a number.");
    QTest::newRow("Latin-1 letter in a servo cell")
        << with(11, 3, "\xc3\xa9") << S("step 3, row 11 (cell D12): '\xc3\xa9' is not a number.");
    // With two faulty cells, the one in the earlier row must be reported, whichever way each cell
    // is taken.
    QList<QByteArrayList> both = plainCsv(3);
    both[5][2] = "\"\t\"";
    both[8][2] = "x";
    QTest::newRow("a cell one by one before one in bulk")
        << join(both) << "step 2, row 5 (cell C6): '\\t' is not a number.";
    // Here rows count from 1, unlike in the cell messages: index 7 is row 8. The first row has
    // three cells, the caption and two steps.
    QList<QByteArrayList> ragged = plainCsv(2);
    ragged[7].removeLast();
    QTest::newRow("ragged row") << join(ragged) << "row 8 has 2 cells, the first row 3";
    QList<QByteArrayList> short_ = plainCsv(2);
    short_.removeAt(5);
    QTest::newRow("a servo row missing")
        << join(short_) << "12 rows instead of 13 for one SSC unit";
    QTest::newRow("blank line at the end") << join(plainCsv(2)) + "\r\n"
                                           << "14 rows instead of 13";
    QTest::newRow("quote never closed")
        << with(12, 1, "\"first") << "line 13: a quoted cell is never closed";
    QTest::newRow("quote inside a cell") << with(0, 1, "a\"b") << "line 1: a double quote inside";
    QTest::newRow("text after the quote")
        << with(0, 2, "\"a\"b") << "line 1: text after the closing quote";
    // The byte position counts from 1 within the line: "Label," takes six bytes and "caf" three,
    // so \xe9 is byte 10.
    QTest::newRow("not UTF-8") << with(0, 1, "caf\xe9") << "line 1 is not UTF-8 text (byte 10)";
    QList<QByteArrayList> noInfo = plainCsv(2);
    noInfo.last()[0] = "Notes";
    QTest::newRow("no Info row") << join(noInfo) << "the last row is not the Info row";
    QTest::newRow("info beyond its cell") << with(12, 2, "more") << "cell C13: the Info row";
    QTest::newRow("empty file") << QByteArray() << "0 rows instead of 13";
}

void tst_CliCsv::badCsvWritesNothing()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, message);
    const QString in = writeFile("bad.csv", csv);
    const QString out = writeFile("out.KVR", "kept\r\n"); // an earlier file stays
    const Result r = run({S("csv"), in, out});
    QCOMPARE(r.code, 1);
    // Skipping empty parts drops the piece after the final line break, so last() is the error
    // message itself.
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.last().startsWith(S("kavrel-cli: ")), qPrintable(r.err));
    // Where the expected text holds %1, the path of the input file takes its place.
    QVERIFY2(lines.last().contains(message.contains(S("%1")) ? message.arg(in) : message),
             qPrintable(r.err));
    QCOMPARE(readAll(out), QByteArray("kept\r\n"));
    // Only bad.csv and the earlier out.KVR may be there; a leftover output under another name
    // would raise the count.
    QCOMPARE(QDir(home_->path()).entryList(QDir::Files).size(), 2);
}

void tst_CliCsv::byteOrderMarks_data()
{
    QTest::addColumn<int>("marks");
    QTest::addColumn<int>("code");
    // Reading the text as UTF-8 leaves out one mark and the command another.
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("one") << 1 << 0;
    QTest::newRow("two") << 2 << 0;
    QTest::newRow("three: the third starts the quoted first cell") << 3 << 1;
}

void tst_CliCsv::byteOrderMarks()
{
    QFETCH(int, marks);
    QFETCH(int, code);
    QList<QByteArrayList> rows = plainCsv(2);
    // The quotes make a leftover mark show: it becomes the first character of the cell, and the
    // quote behind it then stands inside an unquoted cell.
    rows[0][0] = "\"Label\"";
    QByteArray csv = join(rows);
    for (int k = 0; k < marks; ++k)
        csv.prepend("\xef\xbb\xbf");
    const Result r = run({S("csv"), writeFile("in.csv", csv), path("out.KVR")});
    QCOMPARE(r.code, code);
    QCOMPARE(r.err.contains(S("line 1: a double quote inside a cell that does not start with one")),
             code != 0);
}

void tst_CliCsv::usage()
{
    const QString kvr = QStringLiteral(KAVREL_TEST_DATA "/datafile/example/input.KVR");
    // An output name ending in .txt, a sequence as both input and output, and no output at all are
    // errors of usage with exit code 2, while refused data gives 1.
    for (const QStringList& args :
         {QStringList{S("csv"), kvr, path("out.txt")}, QStringList{S("csv"), kvr, path("out.KVR")},
          QStringList{S("csv"), kvr}}) {
        const Result r = run(args);
        QCOMPARE(r.code, 2);
        QVERIFY(!QFile::exists(path("out.txt")) && !QFile::exists(path("out.KVR")));
    }
    // A sequence that cannot be read: exit code 1, no CSV.
    const Result r = run({S("csv"), writeFile("x.KVR", "40,1,\"\",\"\"\r\n"), path("x.csv")});
    QCOMPARE(r.code, 1);
    QVERIFY(r.err.contains(S("Data not opened.")));
    QVERIFY(!QFile::exists(path("x.csv")));
}

// The tests need no window system, so the main function creates a QCoreApplication. The moc output
// is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_CliCsv)
#include "tst_cli_csv.moc"
