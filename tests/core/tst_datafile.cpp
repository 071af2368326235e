/*
 * Checks how a step sequence is read from and written to a .KVR file, and what Open, Save Data,
 * Save As, New and Exit do to the session around it. A record is four comma-separated items: the
 * number of units, the number of steps, a quoted table of 3 + 8 * units lines, and a quoted info
 * text. Fixture joins a Session to a fake frontend and a logging robot link. A test queues the
 * dialog and message answers first, calls a datafile function, then compares the grid, texts,
 * paths and switch log with what it expects. Tests of a refusal or failure take a snapshot before
 * the call and demand the same state after it.
 */
#include "core/DataFile.h"
#include "core/ItemFile.h"
#include "core/Session.h"
#include "core/TextRules.h"
#include "support/FakeFrontend.h"
#include "support/FakeRobotControl.h"
#include "support/GoldenCases.h"
#include "support/SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;
using Answer = MessageBoxes::Answer;

namespace {

QString S(const char* s)
{
    return QString::fromUtf8(s);
}

// A link that logs the switches in the order they happen.
struct LoggingLink : test::FakeRobotControl
{
    // Filled by the two overrides below, each of which logs before it passes the call on to the
    // fake. A test that expects "off", "on" thereby checks the order as well as the number of
    // switches.
    QStringList log;
    void selectOnLine() override
    {
        log << S("on");
        FakeRobotControl::selectOnLine();
    }
    void selectOffLine() override
    {
        log << S("off");
        FakeRobotControl::selectOffLine();
    }
};

// A frontend that notes the link's mode when a file dialog opens.
struct Frontend : test::FakeFrontend
{
    // Not owned. Fixture points it at its own link; while it is null, an open dialog is noted as
    // off line.
    LoggingLink* robot = nullptr;
    QList<bool> onLineAtDialog;
    std::optional<QString> openFile(const Request& r) override
    {
        // The mode is taken before the fake answers, so it is the state at the moment the dialog
        // opens and not the one after the file was read.
        onLineAtDialog << (robot && robot->onLine);
        return FakeFrontend::openFile(r);
    }
};

// One complete program state per test or per loop pass. The member order matters: the session is
// built from ui.frontend(), so ui has to be declared, and thereby constructed, before s. The
// temporary folder and the files in it go away with the fixture.
struct Fixture
{
    Frontend ui;
    LoggingLink robot;
    Session s{ui.frontend()};
    QTemporaryDir dir;
    // Resets of the undo history seen so far.
    int undoResets = 0;
    Fixture()
    {
        // The frontend and the session get the same link, so the mode noted at a dialog is the one
        // the session switched. The lambda below holds this fixture's address, so a Fixture has to
        // stay where it was constructed.
        ui.robot = &robot;
        s.setRobot(&robot);
        QObject::connect(&s.undo, &UndoHistory::changed, [this] {
            if (s.undo.caption() == u"Can't &Undo")
                ++undoResets;
        });
    }
    QString path(const char* name) const { return dir.filePath(S(name)); }
    QString write(const char* name, const QByteArray& bytes) const
    {
        // Returns an empty path when the file cannot be opened or is written only in part. The
        // file is closed when f goes out of scope, so its bytes are complete by the time the
        // caller uses the path.
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return path(name);
    }
    // A copy of a test data file, so that no test can change the originals.
    QString copyOf(const char* relative) const
    {
        const QString name = QFileInfo(S(relative)).fileName();
        const QString to = dir.filePath(S("copy-") + name);
        // QFile::copy does not overwrite an existing target, so a copy left by an earlier call has
        // to go first. An empty result means that the copy failed.
        QFile::remove(to);
        return QFile::copy(S(KAVREL_TEST_DATA "/") + S(relative), to) ? to : QString();
    }
    // Everything Open may change, as one comparable text.
    QString document() const
    {
        // The text starts at the header row and column 0, so step labels and servo captions count
        // too. Operation mode, saveOk and the undo history are not in it; a test that cares about
        // them has to check them separately.
        const StepTable& g = s.grid;
        return g.rangeText(StepTable::HeaderRow, 0, g.rowCount() - 1, g.columnCount() - 1) + u'|' +
               s.dataPath + u'|' + ui.info + u'|' + QString::number(s.config.sscCount) + u'|' +
               QString::number(s.currentColumn) + u'|' + s.state.windowTitle();
    }
    // Two steps, labelled, with times.
    void twoSteps()
    {
        // Saving this state has to give datafile/example/input.KVR byte for byte: saveData()
        // compares the two, and questions() uses the match to tell whether a save took place. A
        // change here needs the same change in that data file.
        StepTable& g = s.grid;
        // Two steps take four columns: column 0 for the captions, one for each step, and a blank
        // one at the end.
        g.setColumnCount(4);
        // Eleven lines of two cells: In codes, dT, an empty tT line, then eight servo rows. Only
        // the fifth servo moves, from 127 to 90.
        g.setRangeText(StepTable::InRow, 1, g.lastServoRow(), 2,
                       S("2\t2\r0\t50\r\t\r127\t127\r127\t127\r127\t127\r127\t127\r"
                         "127\t90\r127\t127\r127\t127\r127\t127"));
        g.setCell(StepTable::HeaderRow, 1, S("1"));
        // A header cell is the step number, then a CR and the label if there is one. The file
        // stores only the label, in the place of the tT row.
        g.setCell(StepTable::HeaderRow, 2, S("2\rwave"));
        // Fills the tT row left empty above: dT values of 0 and 50 give total times of 0 and 0.5.
        g.recomputeTotalTimes();
        ui.info = S("first test");
    }
};

QByteArray contents(const QString& path)
{
    QFile f(path);
    // The marker keeps a missing file apart from an empty one, so a test that expects no file to
    // be written cannot mistake one for the other.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray example()
{
    return contents(S(KAVREL_TEST_DATA "/datafile/example/input.KVR"));
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot once for each
// row that its _data partner adds. A failed QVERIFY or QCOMPARE returns from the slot at once,
// which ends that row but not the others.
class tst_DataFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void golden_data();
    void golden();
    void refused_data();
    void refused();
    void truncatedAtEveryByte();
    void loadingMatchesTheRecordsText_data();
    void loadingMatchesTheRecordsText();
    void hostileLargeFiles();
    void everySavedSequenceReadsBack();
    void savedTableRunsRowByRow();
    void saveData();
    void saveFailures_data();
    void saveFailures();
    void saveNeverWritesWhatCannotBeRead();
    void openData();
    void openRefusesWhatIsNotAFile_data();
    void openRefusesWhatIsNotAFile();
    void openOnLineAndEasyMode();
    void questions_data();
    void questions();
    void newSequence();
};

void tst_DataFile::golden_data()
{
    QTest::addColumn<QString>("folder");
    const QDir root(S(KAVREL_TEST_DATA "/datafile"));
    // Each case name is a folder that holds an input.KVR and the expected.KVR it has to turn into.
    // The full folder path travels as the row's data.
    for (const QString& c : kavrel::test::goldenCases("datafile"))
        QTest::newRow(qPrintable(c)) << root.filePath(c);
}

void tst_DataFile::golden()
{
    QFETCH(QString, folder);
    const QByteArray expected = contents(folder + S("/expected.KVR"));
    // The expected file is loaded as well as the input. It has to come out unchanged, so writing a
    // file that the program wrote itself must not alter it any further.
    for (const QString& name : {S("/input.KVR"), S("/expected.KVR")}) {
        Fixture f;
        QString error;
        QVERIFY2(datafile::loadSequence(f.s, folder + name, error), qPrintable(error));
        QCOMPARE(datafile::recordBytes(datafile::currentRecord(f.s)), expected);
    }
    // And through the menu: Open, then Save Data writes the same bytes.
    Fixture f;
    // The menu round saves over the file it opened, so it works on a copy in the temporary folder.
    // The new fixture has a single step, so Open asks no question about saving first.
    const QString copy = f.write("copy.KVR", contents(folder + S("/input.KVR")));
    f.ui.chooseFile(copy);
    f.ui.answerNext(Answer::Ok); // Easy mode may ask about In codes
    QVERIFY(datafile::openData(f.s));
    f.s.config.operationMode = OperationMode::Advanced;
    QVERIFY(datafile::saveData(f.s));
    // The bytes are compared only where the expected table begins with a line of exactly two In
    // codes of 2. Answering Ok to the Easy mode question turns codes such as 2, 1, 3 into 2, 2, 2,
    // so other cases may rightly differ from their expected file.
    if (!expected.contains("\"2\t2\r")) // Easy mode rewrote the In codes
        return;
    QCOMPARE(contents(copy), expected);
}

void tst_DataFile::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // A valid table for one unit and one step: In code 2, dT 0, an empty label, then eight servo
    // lines, 3 + 8 = 11 lines in all. The rows built on it spoil something else, so the reason
    // given can only come from that item.
    const QByteArray oneUnitTable = "\"2\r0\r\r1\r1\r1\r1\r1\r1\r1\r1\"";
    QTest::newRow("empty file") << QByteArray() << "ends before";
    // Units, steps and table are there but the info item is not; an empty info still has to be
    // written as a pair of quotes.
    QTest::newRow("three items") << "1,1," + oneUnitTable + "\r\n"
                                 << "ends before";
    QTest::newRow("units 0") << "0,1," + oneUnitTable + ",\"\"\r\n"
                             << "between 1 and 32";
    QTest::newRow("units 33") << "33,1," + oneUnitTable + ",\"\"\r\n"
                              << "between 1 and 32";
    QTest::newRow("units not a number") << "one,1," + oneUnitTable + ",\"\"\r\n"
                                        << "not a number";
    QTest::newRow("steps 0") << "1,0," + oneUnitTable + ",\"\"\r\n"
                             << "between 1 and";
    QTest::newRow("steps negative") << "1,-1," + oneUnitTable + ",\"\"\r\n"
                                    << "between 1 and";
    QTest::newRow("steps 40000") << "1,40000," + oneUnitTable + ",\"\"\r\n"
                                 << "between 1 and";
    // Two units need 3 + 8 * 2 = 19 lines, and the table has only 11.
    QTest::newRow("two units, one unit of rows") << "2,1," + oneUnitTable + ",\"\"\r\n"
                                                 << "lines instead of 19";
    QTest::newRow("a line too many")
        << QByteArray("1,1,\"2\r0\r\r1\r1\r1\r1\r1\r1\r1\r1\r1\",\"\"\r\n") << "more than 11";
    QTest::newRow("a line short of cells")
        << QByteArray("1,2,\"2\t2\r0\t0\r\t\r1\t1\r1\r1\t1\r1\t1\r1\t1\r1\t1\r1\t1\r1\t1\",\"\"")
        << "line 5 of the step table has 1 cells instead of 2";
    // The last line has no CR after it to end its cells, so a surplus cell there is a case apart
    // from one in the middle.
    QTest::newRow("last line with a cell more")
        << QByteArray("1,1,\"2\r0\r\r1\r1\r1\r1\r1\r1\r1\r1\t1\",\"\"") << "line 11";
    QTest::newRow("info without closing quote") << "1,1," + oneUnitTable + ",\"abc\r\n"
                                                << "closing double quote";
    QTest::newRow("quote inside the info") << "1,1," + oneUnitTable + ",\"say \"hi\"\"\r\n"
                                           << QString(); // reads "say ": accepted
    // The length is given because the bytes contain NULs; without it the array would end at the
    // first of them.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "not a number";
}

void tst_DataFile::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QString error;
    // First the parser alone, then the same bytes through loadSequence and through the Open menu.
    // An empty reason marks a row that has to be accepted, and such a row stops after the parser.
    const auto rec = datafile::parseRecord(bytes, error);
    if (reason.isEmpty()) {
        QVERIFY2(rec, qPrintable(error));
        return;
    }
    QVERIFY(!rec);
    QVERIFY2(error.contains(reason), qPrintable(error));

    // The document gets contents that differ from a new one in steps, labels, info and path, so a
    // partial load would show in the snapshot.
    Fixture f;
    f.twoSteps();
    f.s.dataPath = S("/some/where.KVR");
    f.robot.onLine = true;
    const QString before = f.document();
    // Loaded as the program loads a file, it is refused for the same reason.
    const QString bad = f.write("bad.KVR", bytes);
    QString loadError;
    QVERIFY(!datafile::loadSequence(f.s, bad, loadError));
    // Loading puts the path in front of the parser's message, so the two ways of reading have to
    // agree on the reason word for word.
    QCOMPARE(loadError, bad + S(": ") + error);
    QCOMPARE(f.document(), before);
    f.ui.chooseFile(bad);
    // With two steps in the table, Open asks about saving before it shows the file dialog; without
    // this answer the test would not reach the refusal.
    f.ui.answerNext(Answer::No); // do not save first
    QVERIFY(!datafile::openData(f.s));
    QCOMPARE(f.ui.statusText, S("Data not opened."));
    QCOMPARE(f.document(), before);
    QCOMPARE(f.robot.log, (QStringList{S("off"), S("on")})); // On Line restored
}

void tst_DataFile::truncatedAtEveryByte()
{
    const QByteArray full = example();
    QString error;
    const auto whole = datafile::parseRecord(full, error);
    QVERIFY(whole);
    for (qsizetype n = 0; n < full.size(); ++n) {
        const auto rec = datafile::parseRecord(full.left(n), error);
        // Only the line end may be missing; anything shorter is refused.
        if (n >= full.size() - 2) {
            QVERIFY(rec);
            QCOMPARE(rec->table, whole->table);
            QCOMPARE(rec->info, whole->info);
        } else {
            QVERIFY2(!rec, qPrintable(QString::number(n)));
        }
    }
}

void tst_DataFile::loadingMatchesTheRecordsText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A table of `units` and `steps` whose cell (r, c) is cell(r, c).
    const auto record = [](int units, int steps, auto cell, const QByteArray& end) {
        // Writes the file format by hand instead of through recordBytes, so that cells can hold
        // bytes the program's own writer would replace. The argument end supplies what follows the
        // table: the comma, the info item and the line end.
        QByteArray t = QByteArray::number(units) + ',' + QByteArray::number(steps) + ",\"";
        for (int r = 1; r <= 3 + 8 * units; ++r) {
            if (r > 1)
                t += '\r';
            for (int c = 1; c <= steps; ++c) {
                if (c > 1)
                    t += '\t';
                t += cell(r, c);
            }
        }
        return t + "\"" + end;
    };
    // Row 3 is the label line and stays empty. Elsewhere the value depends on both row and column,
    // so a swapped or shifted cell shows: row 1, column 1 gives 31 + 7 = 38, and row 1, column 2
    // gives 45.
    const auto numbers = [](int r, int c) {
        return r == 3 ? QByteArray() : QByteArray::number((r * 31 + c * 7) % 256);
    };
    QTest::newRow("CR LF, info with line breaks")
        << record(1, 3, numbers, ",\"first\r\nsecond\r\n\"\r\n");
    // mid(4) cuts the "2,2," that the builder wrote, so the counts with blanks around them take
    // its place. The text after the closing quote of the info must not make the file fail.
    QTest::newRow("LF, blanks around the items")
        << " 2 , 2 ," + record(2, 2, numbers, "").mid(4) + " , \"x\" left over\n";
    QTest::newRow("no line end") << record(1, 2, numbers, ",\"\"");
    // Cells of every kind: empty, decimals, blanks, text, bytes above 127 and
    // control codes in cells and labels (a label's are filtered).
    QTest::newRow("odd cells and labels") << record(
        2, 300,
        [](int r, int c) {
            static const QByteArray kinds[] = {"",     "12.7", " 9",    "x",   "caf\xe9",
                                               "\xff", "1\n2", "a\x01", "0127"};
            // Along a row the index moves in steps of 3, so each row shows three of the nine kinds
            // and the rows together show them all. The label line, row 3, starts at (15 + 3) % 9 =
            // 0 and runs through the empty cell, "x" and "1\n2".
            return kinds[(r * 5 + c * 3) % 9];
        },
        ",\"info \xe0\"\r\n");
    // Large enough to be read on several threads, its width no multiple of
    // what they take at a time.
    QTest::newRow("large, read in parts") << record(
        32, 3001,
        [](int r, int c) {
            // 32 units, the most allowed, give 3 + 8 * 32 = 259 lines of 3001 cells. A label
            // stands at every 97th column, and each contains a byte above 127 so that its decoding
            // is checked too.
            return r == 3 ? (c % 97 == 0 ? "p\xe8" + QByteArray::number(c) : QByteArray())
                          : QByteArray::number((r * 131 + c * 17) % 256);
        },
        ",\"\"\r\n");
}

// Loading a file lays its cells into the table straight from its bytes: the
// document is the one its record's text gives.
void tst_DataFile::loadingMatchesTheRecordsText()
{
    QFETCH(QByteArray, bytes);
    // Two separate sessions take the same bytes: one through loadSequence, the other through
    // parseRecord and applyRecord. Both get the same path, because path and window title are part
    // of the text compared.
    Fixture loaded;
    const QString path = loaded.write("seq.KVR", bytes);
    QString error;
    QVERIFY2(datafile::loadSequence(loaded.s, path, error), qPrintable(error));
    Fixture parsed;
    const auto rec = datafile::parseRecord(bytes, error);
    QVERIFY2(rec, qPrintable(error));
    datafile::applyRecord(parsed.s, *rec, path);
    QCOMPARE(loaded.document(), parsed.document());
    // What the grid reports about separators in a row is not part of document(), so it is compared
    // row by row; both ways of filling the table have to leave the same answer.
    for (int r = 0; r < loaded.s.grid.rowCount(); ++r)
        QCOMPARE(loaded.s.grid.rowsHoldSeparators(r, r), parsed.s.grid.rowsHoldSeparators(r, r));
}

void tst_DataFile::hostileLargeFiles()
{
    Fixture f;
    f.twoSteps();
    const QString before = f.document();
    QByteArray noise(50 * 1024 * 1024, '\0');
    // The fixed seed makes the noise the same on each run, so a failure can be repeated.
    QRandomGenerator rng(7);
    // fillRange counts in 32-bit words, hence the division by 4; 50 MB divides evenly, so no byte
    // keeps its zero.
    rng.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    const QByteArray inputs[] = {
        noise,
        // A plausible start, then a table item that never closes.
        "1,1,\"" + QByteArray(50 * 1024 * 1024, '\t'),
        // A table of the right shape whose cells are huge.
        "1,1,\"2\r\r\r\r\r\r\r\r\r\r" + QByteArray(20 * 1024 * 1024, '7') + "\",\"\"\r\n",
    };
    int i = 0;
    for (const QByteArray& bytes : inputs) {
        f.ui.chooseFile(f.write(qPrintable(QStringLiteral("big%1.KVR").arg(i++)), bytes));
        f.ui.answerNext(Answer::No);
        const bool opened = datafile::openData(f.s);
        // The counter was already raised while the file name was built, so it is 1, 2 and 3 here.
        // The first two inputs have to be refused and leave the document alone; only the third is
        // expected to open.
        if (i < 3) {
            QVERIFY(!opened);
            QCOMPARE(f.ui.statusText, S("Data not opened."));
            QCOMPARE(f.document(), before);
        } else {
            // The last is a valid file; it opens without harm.
            QVERIFY(opened);
            QCOMPARE(f.s.grid.cell(StepTable::FirstServoRow + 7, 1).size(), 20 * 1024 * 1024);
        }
    }
    // Larger than any file the program writes: refused before it is parsed.
    QString error;
    const QString huge = f.path("huge.KVR");
    {
        // resize sets the length without 65 MB having to be built in memory first. The inner block
        // closes the file before readRecord opens it.
        QFile h(huge);
        QVERIFY(h.open(QIODevice::WriteOnly));
        QVERIFY(h.resize(65 * 1024 * 1024));
    }
    QVERIFY(!datafile::readRecord(huge, error));
    QVERIFY2(error.contains(S("too large")), qPrintable(error));
}

void tst_DataFile::everySavedSequenceReadsBack()
{
    Fixture f;
    f.twoSteps();
    StepTable& g = f.s.grid;
    // Texts that reached the table without the box filters: quotes, TAB, CR,
    // characters beyond Latin-1.
    g.setCell(StepTable::HeaderRow, 1, S("1\rsay \"hi\"\tthere"));
    g.setCell(StepTable::HeaderRow, 2, S("2\rline\rbreak \u20ac"));
    g.setCell(StepTable::DtRow, 2, S("5\t0"));
    f.ui.info = S("He said \"go\".\r\nSecond line \u00e9");
    f.ui.chooseFile(f.path("saved.KVR"));
    QVERIFY(datafile::saveDataAs(f.s));
    QCOMPARE(f.ui.statusText, S("Data file %1 Saved.").arg(f.path("saved.KVR")));

    // Read into a fresh fixture, so what is compared can only have come from the file.
    Fixture r;
    QString error;
    QVERIFY2(datafile::loadSequence(r.s, f.path("saved.KVR"), error), qPrintable(error));
    QCOMPARE(r.s.grid.stepCount(), 2);
    QCOMPARE(r.s.grid.label(1), S("say 'hi' there"));
    // Two blanks at the end: one stood before the euro sign, the other replaces the sign itself.
    // The CR inside the label became a blank as well.
    QCOMPARE(r.s.grid.label(2), S("line break  "));
    QCOMPARE(r.s.grid.cell(StepTable::DtRow, 2), S("5 0"));
    // The info keeps its CR LF, unlike a table cell, since line breaks do not end the item. The
    // accented letter fits into one byte and comes back as it was.
    QCOMPARE(r.ui.info, S("He said 'go'.\r\nSecond line \u00e9"));
    QCOMPARE(r.s.grid.rangeText(StepTable::FirstServoRow, 1, r.s.grid.lastServoRow(), 2),
             g.rangeText(StepTable::FirstServoRow, 1, g.lastServoRow(), 2));
    // "5 0" is no number.
    QCOMPARE(r.s.grid.rangeText(StepTable::TtRow, 1, StepTable::TtRow, 2), S("0\t0"));
}

// The saved table text, built column by column, is the cells row by row
// (In codes to the last servo row, the tT row holding the labels), TAB
// between cells and CR between rows, control codes as blanks and double
// quotes as apostrophes: checked against that rule on random cells.
void tst_DataFile::savedTableRunsRowByRow()
{
    Fixture f;
    StepTable& g = f.s.grid;
    QRandomGenerator rng(13);
    const QString alphabet = S("0123456789\"\t\r\n \u00e9\u20ac-.x");
    // The same grid serves all six sizes, so it also shrinks, from nine columns to three when the
    // units change. Each cell is written anew in each pass, and nothing from the size before can
    // reach the result.
    for (const int units : {1, 3}) {
        for (const int steps : {1, 2, 7}) {
            g.setRowCount(4 + 8 * units);
            g.setColumnCount(steps + 2);
            // The caption column, the blank last column and the tT row get random text too. None
            // of it belongs in the record, so a column or row taken by mistake would show.
            for (int c = 0; c < g.columnCount(); ++c)
                for (int r = 0; r < g.rowCount(); ++r) {
                    QString cell;
                    // Zero to four characters, so empty cells occur as well. bounded(5) excludes 5
                    // itself.
                    for (int i = static_cast<int>(rng.bounded(5)); i > 0; --i)
                        cell += alphabet[static_cast<int>(rng.bounded(alphabet.size()))];
                    if (r == StepTable::HeaderRow)
                        cell = QString::number(c) + (rng.bounded(2) ? S("\r") + cell : QString());
                    g.setCell(r, c, cell);
                }
            QString expected;
            for (int r = StepTable::InRow; r <= g.lastServoRow(); ++r) {
                if (r > StepTable::InRow)
                    expected += u'\r';
                for (int c = 1; c <= steps; ++c) {
                    if (c > 1)
                        expected += u'\t';
                    // The tT cells are calculated values and are not saved; their line carries the
                    // filtered labels instead.
                    if (r == StepTable::TtRow) {
                        expected += text::filterLabel(g.label(c));
                        continue;
                    }
                    for (const QChar ch : g.cell(r, c))
                        expected += ch.unicode() < 32 ? QChar(u' ')
                                    : ch == u'"'      ? QChar(u'\'')
                                                      : ch;
                }
            }
            const auto rec = datafile::currentRecord(f.s);
            QCOMPARE(rec.units, units);
            QCOMPARE(rec.steps, steps);
            QCOMPARE(rec.table, expected);
            QByteArray bytes = QByteArray::number(units) + ',' + QByteArray::number(steps) + ",\"";
            // One byte per character: codes up to 0xFF are written as they are, anything above
            // becomes '?'. A euro sign in an ordinary cell therefore ends up as a question mark in
            // the file.
            for (const QChar ch : expected)
                bytes += ch == u'"' ? '\'' : ch.unicode() > 0xFF ? '?' : static_cast<char>(ch.unicode());
            bytes += "\",\"";
            for (const QChar ch : rec.info)
                bytes += ch == u'"' ? '\'' : ch.unicode() > 0xFF ? '?' : static_cast<char>(ch.unicode());
            bytes += "\"\r\n";
            QCOMPARE(datafile::recordBytes(rec), bytes);
        }
    }
}

void tst_DataFile::saveData()
{
    Fixture f;
    f.twoSteps();
    StepTable& g = f.s.grid;
    // Current column and cursor column differ on purpose: after the save the selection has to be
    // on column 2 while the row stays where the cursor was.
    f.s.currentColumn = 2;
    g.setCursor(StepTable::FirstServoRow + 3, 1);
    // No file yet: Save Data asks for one.
    f.ui.chooseFile(f.path("seq.KVR"));
    QVERIFY(datafile::saveData(f.s));
    QCOMPARE(f.ui.saveRequests.size(), 1);
    const auto& req = f.ui.saveRequests.first();
    QCOMPARE(req.title, S("Save Data As..."));
    QCOMPARE(req.filter, S("Kavrel files|*.KVR|All files|*.*"));
    QCOMPARE(req.defaultSuffix, S("KVR"));
    QVERIFY(req.confirmOverwrite);
    // Byte for byte the example file, which also fixes the line end, the quoting and the label in
    // place of the total times.
    QCOMPARE(contents(f.path("seq.KVR")), example());
    QCOMPARE(f.s.dataPath, f.path("seq.KVR"));
    QCOMPARE(f.s.state.windowTitle(),
             S("Kavrel 3.0 - SSC Data Sending Environment - ") + f.path("seq.KVR"));
    QVERIFY(f.s.saveOk);
    QCOMPARE(f.s.undo.caption(), S("Can't &Undo"));
    QVERIFY(!f.s.undo.canUndo());
    // A successful save clears the undo history, and does so once.
    QCOMPARE(f.undoResets, 1);
    // The grid as before: times in tT, labels in the headers, selection on
    // the current column, cursor row kept.
    QCOMPARE(g.rangeText(StepTable::HeaderRow, 1, StepTable::TtRow, 2),
             S("1\t2\rwave\r2\t2\r0\t50\r0\t0.5"));
    QCOMPARE(g.selection().startCol, 2);
    QCOMPARE(g.selection().endCol, 2);
    QCOMPARE(g.selection().startRow, StepTable::FirstServoRow + 3);
    QCOMPARE(g.cursorRow(), StepTable::FirstServoRow + 3);
    // With a file: no dialog, written in place.
    g.setCell(StepTable::FirstServoRow + 5, 2, S("100"));
    QVERIFY(datafile::saveData(f.s));
    QCOMPARE(f.ui.saveRequests.size(), 1);
    // The CRs on both sides pin a whole table row, here the sixth servo with 127 and the new 100,
    // so a 100 elsewhere could not satisfy the check.
    QVERIFY(contents(f.path("seq.KVR")).contains("\r127\t100\r"));
    QCOMPARE(f.ui.statusText, S("Data file %1 Saved.").arg(f.path("seq.KVR")));
}

void tst_DataFile::saveFailures_data()
{
    QTest::addColumn<bool>("as");
    QTest::addColumn<QString>("target"); // "cancel", "folder" or "missing-dir"
    QTest::newRow("Save Data, dialog cancelled") << false << "cancel";
    QTest::newRow("Save Data, target is a folder") << false << "folder";
    QTest::newRow("Save As, dialog cancelled") << true << "cancel";
    QTest::newRow("Save As, folder missing") << true << "missing-dir";
}

void tst_DataFile::saveFailures()
{
    QFETCH(bool, as);
    QFETCH(QString, target);
    Fixture f;
    f.twoSteps();
    const QByteArray original("original\r\n");
    const QString existing = f.write("existing.KVR", original);
    // Save As starts from a file in use; Save Data without one asks.
    f.s.dataPath = as ? existing : QString();
    f.s.state.setWindowTitle(S("before"));
    // Set to true beforehand, so that finding it false afterwards proves that the failed save
    // cleared it.
    f.s.saveOk = true;
    if (target == u"cancel")
        f.ui.cancelNextDialog();
    else if (target == u"folder")
        f.ui.chooseFile(f.dir.path());
    else
        f.ui.chooseFile(f.path("nowhere/x.KVR"));
    // Gives the history an entry that can be lost. Saving clears the history only when it
    // succeeds, so after a failure the caption still has to name this command.
    f.s.undo.record(UndoHistory::Command::CopyCells);
    const QString grid = f.s.grid.rangeText(StepTable::HeaderRow, 0, f.s.grid.lastServoRow(), 3);
    QVERIFY(!(as ? datafile::saveDataAs(f.s) : datafile::saveData(f.s)));
    QCOMPARE(f.ui.statusText, S("Data not saved."));
    QVERIFY(!f.s.saveOk);
    QCOMPARE(f.s.dataPath, as ? existing : QString());
    QCOMPARE(f.s.state.windowTitle(), S("before"));
    QCOMPARE(f.s.grid.rangeText(StepTable::HeaderRow, 0, f.s.grid.lastServoRow(), 3), grid);
    // For Save As this is the file in use, which has to keep its bytes although the new target
    // failed.
    QCOMPARE(contents(existing), original);
    QCOMPARE(f.undoResets, 0);
    QCOMPARE(f.s.undo.caption(), S("&Undo Grid Till Copy Cells"));
}

// A sequence whose file would be larger than the largest file Open reads
// is not saved: the old file stays, so that it still opens.
void tst_DataFile::saveNeverWritesWhatCannotBeRead()
{
    Fixture f;
    f.twoSteps();
    const QByteArray original = example();
    const QString existing = f.write("seq.KVR", original);
    f.s.dataPath = existing;
    // The info alone has as many characters as the largest file has bytes, one byte each; counts,
    // table and quotes push the record past the limit.
    f.ui.info = QString(items::MaxFileBytes, u'i');
    QVERIFY(!datafile::saveData(f.s));
    QCOMPARE(f.ui.statusText, S("Data not saved."));
    QVERIFY(!f.s.saveOk);
    QCOMPARE(contents(existing), original);
    QCOMPARE(f.undoResets, 0);
    // The same record through the writer kavrel-cli uses says why.
    const QString error = datafile::writeRecord(existing, datafile::currentRecord(f.s));
    QVERIFY2(error.contains(S("larger than 64 MB")), qPrintable(error));
    QCOMPARE(contents(existing), original);
    // Hidden files are listed too, so a temporary file left behind by the refused write would be
    // found.
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{S("seq.KVR")});
}

void tst_DataFile::openData()
{
    Fixture f;
    // Two units with labels into a program set to one unit.
    f.s.config.captions[12] = S("hip");
    // In Advanced mode the file's codes 2, 1, 3 raise no question, so the single message counted
    // below is the one about saving.
    f.s.config.operationMode = OperationMode::Advanced;
    f.s.grid.setColumnCount(8); // one step and stale columns to the right
    f.s.grid.setCell(StepTable::FirstServoRow + 1, 7, S("stale"));
    const QString file = f.copyOf("datafile/two-units-no-labels/input.KVR");
    f.ui.chooseFile(file);
    f.ui.answerNext(Answer::No); // six steps before: do not save them
    QVERIFY(datafile::openData(f.s));
    QCOMPARE(f.ui.openRequests.size(), 1);
    QCOMPARE(f.ui.openRequests.first().title, S("Open data ..."));
    QCOMPARE(f.ui.openRequests.first().filter, S("Kavrel files|*.KVR|All files|*.*"));
    QCOMPARE(f.ui.messages.size(), 1);
    const StepTable& g = f.s.grid;
    // 4 + 8 * 2 rows, and three steps plus the caption and blank columns. The stale text in column
    // 7 has gone with its column.
    QCOMPARE(g.rowCount(), 20);
    QCOMPARE(g.columnCount(), 5);
    QCOMPARE(f.s.config.sscCount, 2);
    QCOMPARE(f.s.state.dragUnit(), 1);
    QCOMPARE(f.s.state.dragUnitCount(), 2);
    QCOMPARE(g.cell(StepTable::FirstServoRow + 8, 0), S("hip"));
    QCOMPARE(g.cell(StepTable::FirstServoRow + 15, 0), S("16"));
    // ColChanged wrote the label box back: column 1's header has a bare CR.
    QCOMPARE(g.rangeText(StepTable::HeaderRow, 2, StepTable::HeaderRow, 4), S("2\t3\t"));
    QCOMPARE(g.cell(StepTable::HeaderRow, 1), S("1\r"));
    // Total times add up the dT values in hundredths: 0, then 100 gives 1, then 35 more gives
    // 1.35. The fourth column is the blank one, hence the TAB at the end of each line.
    QCOMPARE(g.rangeText(StepTable::InRow, 1, StepTable::TtRow, 4),
             S("2\t1\t3\t\r0\t100\t35\t\r0\t1\t1.35\t"));
    QCOMPARE(g.rangeText(StepTable::FirstServoRow, 4, StepTable::FirstServoRow + 15, 4),
             QString(15, u'\r')); // trailing column blank
    QCOMPARE(f.ui.info, S("line one\r\nline two\r\n"));
    QCOMPARE(f.s.dataPath, file);
    QCOMPARE(f.s.state.windowTitle(), S("Kavrel 3.0 - SSC Data Sending Environment - ") + file);
    QVERIFY(f.s.state.canSaveData());
    QCOMPARE(f.s.currentColumn, 1);
    QCOMPARE(f.ui.statusText, S("Data file %1 Opened.").arg(file));
    QCOMPARE(f.ui.dt, S("0")); // ColChanged showed column 1
    QCOMPARE(f.undoResets, 0); // Open keeps the undo store
}

void tst_DataFile::openRefusesWhatIsNotAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << S("fifo");
    QTest::newRow("socket") << S("socket");
    QTest::newRow("device") << S("/dev/null");
    QTest::newRow("folder") << S("folder");
}

// A named pipe kept Open waiting for ever; nothing but a regular file is
// opened, and the rest is refused as a file that cannot be read.
void tst_DataFile::openRefusesWhatIsNotAFile()
{
    QFETCH(QString, kind);
    Fixture f;
    f.twoSteps();
    f.robot.onLine = true;
    const QString before = f.document();
    QString file = kind;
    // For the device the kind is already the path. The pipe and the socket are made in the
    // temporary folder under an ordinary .KVR name, so the name gives no hint of what they are.
    if (kind == u"fifo")
        file = test::makeFifo(f.path("seq.KVR"));
    else if (kind == u"socket")
        file = test::makeSocketFile(f.path("seq.KVR"));
    else if (kind == u"folder")
        file = f.dir.path();
    // An empty path means that the special file could not be made; going on would test something
    // else.
    QVERIFY(!file.isEmpty());
    const test::FifoUnblocker unblocker(f.path("seq.KVR"));
    f.ui.chooseFile(file);
    f.ui.answerNext(Answer::No); // do not save first
    QVERIFY(!datafile::openData(f.s));
    QCOMPARE(f.ui.statusText, S("Data not opened."));
    QCOMPARE(f.document(), before);
    // A refused file still ends with the link back on line, as a successful Open does.
    QCOMPARE(f.robot.log, (QStringList{S("off"), S("on")}));
    QCOMPARE(unblocker.unblocked(), 0); // nothing waited on the pipe
}

void tst_DataFile::openOnLineAndEasyMode()
{
    for (const Answer answer : {Answer::Ok, Answer::Cancel}) {
        Fixture f;
        f.robot.onLine = true;
        f.ui.chooseFile(f.copyOf("datafile/two-units-no-labels/input.KVR"));
        // The fixture has one step, so nothing is asked about saving and this answer goes to the
        // question about the mode.
        f.ui.answerNext(answer);
        QVERIFY(datafile::openData(f.s));
        QCOMPARE(f.ui.onLineAtDialog, QList<bool>{false}); // home before the file is read
        QCOMPARE(f.robot.log, (QStringList{S("off"), S("on")}));
        QCOMPARE(f.ui.messages.size(), 1);
        QCOMPARE(f.ui.messages.first().title, S("Changing to Easy Operation Mode"));
        const QString in = f.s.grid.rangeText(StepTable::InRow, 1, StepTable::InRow, 3);
        // Ok keeps Easy mode and sets each In code to 2. Cancel keeps the codes 2, 1, 3 and moves
        // to Advanced instead, which has to show both in the config and in the interface state.
        // The file is opened either way.
        if (answer == Answer::Ok) {
            QCOMPARE(in, S("2\t2\t2"));
            QCOMPARE(f.s.config.operationMode, OperationMode::Easy);
        } else {
            QCOMPARE(in, S("2\t1\t3"));
            QCOMPARE(f.s.config.operationMode, OperationMode::Advanced);
            QCOMPARE(f.s.state.operationMode(), OperationMode::Advanced);
        }
    }
}

void tst_DataFile::questions_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("hasPath");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question"); // empty: none asked
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<bool>("saved");
    const int yes = int(Answer::Yes), no = int(Answer::No), cancel = int(Answer::Cancel),
              ok = int(Answer::Ok);
    // With a single step there is nothing worth a question, for New and Open alike. The Yes is
    // queued only to show that nobody asks for it.
    QTest::newRow("New, one step") << "new" << 1 << true << yes << "" << true << false;
    QTest::newRow("Open, one step") << "open" << 1 << true << yes << "" << true << false;
    QTest::newRow("New, Yes saves to the file")
        << "new" << 2 << true << yes << "Save data before? " << true << true;
    QTest::newRow("New, Yes without a file asks for one")
        << "new" << 2 << false << yes << "Save data before? " << true << true;
    QTest::newRow("New, No") << "new" << 2 << true << no << "Save data before? " << true << false;
    QTest::newRow("New, Cancel") << "new" << 2 << true << cancel << "Save data before? " << false
                                 << false;
    QTest::newRow("Open, Cancel") << "open" << 2 << true << cancel << "Save data before? " << false
                                  << false;
    // Exit asks even with one step, but then only whether to quit; from two steps on it asks about
    // saving.
    QTest::newRow("Exit, one step, OK")
        << "exit" << 1 << true << ok << "Do you want to Quit?" << true << false;
    QTest::newRow("Exit, one step, Cancel")
        << "exit" << 1 << true << cancel << "Do you want to Quit?" << false << false;
    QTest::newRow("Exit, Yes") << "exit" << 2 << true << yes << "Save data before exit? " << true
                               << true;
    QTest::newRow("Exit, No") << "exit" << 2 << false << no << "Save data before exit? " << true
                              << false;
    QTest::newRow("Exit, Cancel") << "exit" << 2 << true << cancel << "Save data before exit? "
                                  << false << false;
}

void tst_DataFile::questions()
{
    QFETCH(QString, operation);
    QFETCH(int, steps);
    QFETCH(bool, hasPath);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(bool, goesOn);
    QFETCH(bool, saved);
    Fixture f;
    if (steps == 2)
        f.twoSteps();
    const QString file = f.path("seq.KVR");
    f.s.dataPath = hasPath ? file : QString();
    // Answers and files are queued before the call, since the operation runs to its end without
    // coming back to the test.
    f.ui.answerNext(static_cast<Answer>(answer));
    if (!hasPath)
        f.ui.chooseFile(file); // the save dialog
    // The copy gets a name of its own, so opening it cannot be taken for a save to seq.KVR. The
    // example's In codes are both 2, so no mode question is added to the messages.
    if (operation == u"open")
        f.ui.chooseFile(f.copyOf("datafile/example/input.KVR"));
    const QString before = f.document();
    bool result = false;
    if (operation == u"new")
        result = datafile::newSequence(f.s);
    else if (operation == u"open")
        result = datafile::openData(f.s);
    else
        result = datafile::exitProgram(f.s);
    QCOMPARE(result, goesOn);
    if (question.isEmpty()) {
        QVERIFY(f.ui.messages.isEmpty());
    } else {
        QCOMPARE(f.ui.messages.size(), 1);
        const auto& m = f.ui.messages.first();
        QCOMPARE(m.title, S("Kavrel 3.0 - SSC Data Sending Environment"));
        QCOMPARE(m.icon, MessageBoxes::Icon::Exclamation);
        if (steps == 1) {
            QCOMPARE(m.text, question);
            QCOMPARE(m.buttons, MessageBoxes::Buttons::OkCancel);
            QCOMPARE(m.defaultButton, Answer::Cancel);
        } else {
            // The question ends with the path of the file in use. Without one the text stops after
            // the blank.
            QCOMPARE(m.text, question + (hasPath ? file : QString()));
            QCOMPARE(m.buttons, MessageBoxes::Buttons::YesNoCancel);
        }
    }
    // Only a completed save makes the file equal to the example; a file never written gives the
    // "<missing>" marker and counts as not saved.
    QCOMPARE(contents(file) == example(), saved);
    if (!goesOn) {
        QCOMPARE(f.document(), before);
        // The question comes before the link is touched, so after Cancel not even a switch off and
        // on again may be logged.
        QVERIFY(f.robot.log.isEmpty());
    }
    // Exit leaves the link off, while New and Open switch it on again at the end.
    if (operation == u"exit" && goesOn)
        QCOMPARE(f.robot.log, QStringList{S("off")});
}

void tst_DataFile::newSequence()
{
    Fixture f;
    f.twoSteps();
    f.s.config.sscCount = 2;
    // The row count has to follow the unit count: 4 + 8 * 2 = 20.
    f.s.grid.setRowCount(20);
    // Home positions are indexed by grid row like the captions. Each servo row gets its own value,
    // 40 in row 4 up to 190 in row 19, so a shift by a row would show.
    for (int r = 4; r < 20; ++r)
        f.s.config.finalHome[static_cast<std::size_t>(r)] = static_cast<std::int16_t>(r * 10);
    f.s.dataPath = f.path("seq.KVR");
    f.s.currentColumn = 2;
    f.ui.answerNext(Answer::No);
    QVERIFY(datafile::newSequence(f.s));
    const StepTable& g = f.s.grid;
    // One step remains between the caption column and the blank last one.
    QCOMPARE(g.columnCount(), 3);
    QCOMPARE(g.rowCount(), 20); // units stay
    // The new step has number 1 without a label and In code 0; dT and tT are empty.
    QCOMPARE(g.rangeText(StepTable::HeaderRow, 1, StepTable::TtRow, 2), S("1\t\r0\t\r\t\r\t"));
    for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r) {
        QCOMPARE(g.cell(r, 1), QString::number(r * 10));
        QCOMPARE(g.cell(r, 2), QString());
    }
    QCOMPARE(f.s.dataPath, QString());
    QVERIFY(!f.s.state.canSaveData());
    QCOMPARE(f.s.state.windowTitle(), S("Kavrel 3.0 - SSC Data Sending Environment"));
    QCOMPARE(f.ui.info, QString());
    QCOMPARE(f.ui.statusText, S("All data ereased."));
    QCOMPARE(f.s.currentColumn, 1);
    // New clears the undo history, unlike Open, which keeps it.
    QCOMPARE(f.undoResets, 1);
    QVERIFY(!f.s.undo.canUndo());
    QCOMPARE(f.robot.log, (QStringList{S("off"), S("on")}));
}

// Runs the tests with a core application only and no display; the dialogs and message boxes are
// the fakes' work. The .moc include after it supplies the meta-object code, needed because the
// Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(tst_DataFile)
#include "tst_datafile.moc"
