/*
 * Exercises the reading and writing of configuration files, and what they drive: operation modes,
 * unit rows and start-up. The tests work on a Session wired to a fake frontend and a fake robot,
 * with a temporary directory as program folder, so results show up in the configuration, the step
 * grid, the link settings and the status text. Expected files come from two sources: literal text,
 * and a second writer that fills a 260 x 11 table cell by cell. Bad input is made by taking a good
 * file's text and replacing one cell, which pins down how far reading gets before it stops.
 */
#include "core/ConfigFile.h"
#include "core/ItemFile.h"
#include "core/OperationModes.h"
#include "core/Session.h"
#include "core/StartUp.h"
#include "core/TextRules.h"
#include "core/TextTable.h"
#include "core/UnitRows.h"
#include "support/FakeFrontend.h"
#include "support/FakeRobotControl.h"
#include "support/SpecialFiles.h"
#include "support/StateSpy.h"

#include <QDir>
#include <QFile>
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

struct Fixture
{
    // The order of the members matters: s is built from ui, and spy from s.state, so each must
    // follow what it uses. Members are destroyed in reverse order, so ui and robot outlive the
    // session that refers to them.
    test::FakeFrontend ui;
    test::FakeRobotControl robot;
    Session s{ui.frontend()};
    test::StateSpy spy{s.state};
    QTemporaryDir dir;
    Fixture()
    {
        s.setRobot(&robot);
        // Relative paths such as the default "Default.CFG" are looked up in the program folder, so
        // this keeps a test's files inside its own temporary directory.
        s.programFolder = dir.path();
    }
    QString path(const char* name) const { return dir.filePath(S(name)); }
    QString write(const char* name, const QByteArray& bytes) const
    {
        QFile f(path(name));
        // A short write counts as a failure too. The result is then an empty path, not the name of
        // a half-written file. On success f is closed when it goes out of scope, before the caller
        // uses the path.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return path(name);
    }
};

QByteArray contents(const QString& path)
{
    QFile f(path);
    // The marker keeps a file that cannot be opened apart from one that exists and is empty, which
    // would give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A configuration file's text with the cell (row, col) replaced.
QString withCell(const QString& text, int row, int col, const QString& cell)
{
    // Row and column count from 0 in the file's own layout: cells are parted by tabs and rows by
    // carriage returns. Going through a table keeps the other cells in place even when the new
    // cell is empty.
    TextTable t(RobotConfig::Rows, 11);
    t.setRangeText(0, 0, RobotConfig::Rows - 1, 10, text);
    t.setCell(row, col, cell);
    return t.rangeText(0, 0, RobotConfig::Rows - 1, 10);
}

// The text of a default configuration file with one cell replaced.
QString defaultText(int row = -1, int col = -1, const QString& cell = {})
{
    // A session of its own supplies untouched defaults, so the text does not depend on what a test
    // has done to its fixture. A negative row leaves the text as it is.
    test::FakeFrontend ui;
    Session s(ui.frontend());
    const QString text = configfile::fileText(s.config);
    return row >= 0 ? withCell(text, row, col, cell) : text;
}

// The file as the configuration table of 260 x 11 cells held it, filled cell
// by cell as the file's layout describes them: the reference for the writer.
QByteArray tableFileBytes(const RobotConfig& c)
{
    constexpr int Rows = RobotConfig::Rows;
    constexpr int Cols = 11;
    TextTable t(Rows, Cols);
    static const char* const titles[Cols] = {
        "Captions",     "Intermediarie Home", "Final Home", "Lower Limits",
        "Upper Limits", "Extra Low Speed",    "Low Speed",  "Medium Speed",
        "High Speed",   "Maximum Speed",      "SSC Switch"};
    // Row 3 holds the column titles; rows 0 to 2 above it are for the general settings, and the
    // servo rows start at row 4.
    for (int col = 0; col < Cols; ++col)
        t.setCell(3, col, QString::fromLatin1(titles[col]));
    for (int r = RobotConfig::FirstRow; r <= RobotConfig::LastRow; ++r) {
        const auto i = static_cast<std::size_t>(r);
        // The caption goes through the same filter function the program offers;
        // captionsFilteredOnWrite checks the filtered result against literal text.
        t.setCell(r, 0, text::filterCaption(c.captions[i]));
        t.setCell(r, 1, QString::number(c.intermediateHome[i]));
        t.setCell(r, 2, QString::number(c.finalHome[i]));
        t.setCell(r, 3, QString::number(c.lowerLimit[i]));
        t.setCell(r, 4, QString::number(c.upperLimit[i]));
        // Levels count from 1, so level 1 lands in column 5 and level 5 in column 9, leaving
        // column 10 for the switches.
        for (int level = 1; level <= RobotConfig::Levels; ++level)
            t.setCell(r, 4 + level, QString::number(c.velocityAt(r, level)));
    }
    // There are fewer switches than servo rows: unit 0 goes to row 4 and unit 31 to row 35. From
    // row 36 on column 10 stays empty, and the writer must leave it so.
    for (int u = 0; u < RobotConfig::Units; ++u)
        t.setCell(4 + u, 10, QString::number(c.sscSwitch[static_cast<std::size_t>(u)]));
    t.setCell(0, 0, QString::number(c.baudRate));
    t.setCell(1, 0, QString::number(c.commPort));
    t.setCell(2, 0, c.operationMode == OperationMode::Easy ? S("1") : S("2"));
    t.setCell(0, 1, S("BR, Comport, Operation"));
    t.setCell(0, 6, S("Kavrel 2.X Config File"));
    t.setCell(1, 6, configfile::creditLine());
    items::RecordWriter w;
    // The whole table is one text field of a single record. That is why the file has one pair of
    // quotes around everything and one line end after it, while the rows inside are parted by a
    // bare carriage return.
    w.addText(t.rangeText(0, 0, Rows - 1, Cols - 1));
    return w.finish();
}

} // namespace

// The configuration file, its menu items and the operation modes and unit
// rows it drives.
class tst_ConfigFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs the private slots in the order declared here. A slot whose name ends in _data
    // is not a test itself: it runs first and fills the rows for the slot of the same name.
    void defaultFile();
    void roundTrip();
    void randomConfigurationsAsTheTableWrote();
    void eachFileStandsAlone();
    void getConfigStopsAtFirstBadCell_data();
    void getConfigStopsAtFirstBadCell();
    void modeAndBaudCells_data();
    void modeAndBaudCells();
    void captionsFilteredOnWrite();
    void saveAndSaveAs();
    void importConfiguration_data();
    void importConfiguration();
    void easyMode();
    void unitCountChange();
    void startUp_data();
    void startUp();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
};

void tst_ConfigFile::defaultFile()
{
    Fixture f;
    const QByteArray bytes = configfile::fileBytes(f.s.config);
    // The five tabs after the second cell lead from column 1 to column 6, where the file's title
    // stands; four more reach column 10. The next row starts with the port, 2.
    QVERIFY(
        bytes.startsWith("\"9600\tBR, Comport, Operation\t\t\t\t\tKavrel 2.X Config File\t\t\t\t\r"
                         "2\t\t\t\t\t\t"));
    QVERIFY(bytes.endsWith("\r256\t0\t127\t0\t255\t100\t80\t60\t40\t20\t\"\r\n"));
    // Cuts off the opening quote in front and the closing quote, carriage return and line feed
    // behind: four bytes in all. What remains is the bare text that applyConfigText takes.
    const QString text = QString::fromLatin1(bytes.mid(1, bytes.size() - 4));
    const QStringList rows = text.split(u'\r');
    QCOMPARE(rows.size(), 260);
    // A row of 11 cells has 10 tabs, so 260 rows give 2600 tabs, and one more cell for each row
    // makes 2860.
    QCOMPARE(text.count(u'\t') + rows.size(), 2860); // cells
    QCOMPARE(rows[2], S("1\t\t\t\t\t\t\t\t\t\t"));
    QCOMPARE(rows[3], S("Captions\tIntermediarie Home\tFinal Home\tLower Limits\tUpper Limits\t"
                        "Extra Low Speed\tLow Speed\tMedium Speed\tHigh Speed\tMaximum Speed\t"
                        "SSC Switch"));
    QCOMPARE(rows[4], S("1\t0\t127\t0\t255\t100\t80\t60\t40\t20\t0"));
    // Row 35 is the last with a switch, that of unit 31. Row 36 below ends in a tab with nothing
    // after it: the cell is there but empty.
    QCOMPARE(rows[35].section(u'\t', 10), S("0"));
    QCOMPARE(rows[36], S("33\t0\t127\t0\t255\t100\t80\t60\t40\t20\t"));
    QVERIFY(rows[1].section(u'\t', 6, 6).size() > 0); // a credit line
}

void tst_ConfigFile::roundTrip()
{
    Fixture f;
    RobotConfig& c = f.s.config;
    c.captions[4] = S("neck");
    // The accented letter exists in Latin-1, the encoding the text is read back with below, so it
    // must survive. Together with row 4 this covers the first and the last servo row.
    c.captions[259] = S("toe \u00e9");
    c.intermediateHome[7] = 10;
    // This and the 32767 below are the two ends of the 16-bit range, which must pass through text
    // and back unchanged.
    c.finalHome[100] = -32768;
    c.lowerLimit[8] = 20;
    c.upperLimit[8] = 32767;
    // The level is the first index and the row the second: this is level 3 of row 200.
    c.velocity[3][200] = 7;
    c.sscSwitch[31] = 1;
    c.baudRate = 2400;
    c.commPort = 4;
    c.operationMode = OperationMode::Advanced;
    const QByteArray first = configfile::fileBytes(f.s.config);

    Fixture g;
    // Set to a value the file does not contain, so that 2400 further down can only come from
    // applying the text.
    g.robot.baudRate = 0;
    QVERIFY(configfile::applyConfigText(g.s, QString::fromLatin1(first.mid(1, first.size() - 4))));
    const RobotConfig& d = g.s.config;
    QCOMPARE(d.captions, c.captions);
    QCOMPARE(d.intermediateHome, c.intermediateHome);
    QCOMPARE(d.finalHome, c.finalHome);
    QCOMPARE(d.lowerLimit, c.lowerLimit);
    QCOMPARE(d.upperLimit, c.upperLimit);
    QCOMPARE(d.velocity, c.velocity);
    QCOMPARE(d.sscSwitch, c.sscSwitch);
    QCOMPARE(g.robot.baudRate, 2400);
    QCOMPARE(g.robot.commPort, 4);
    QCOMPARE(d.operationMode, OperationMode::Advanced);
    // The port that was read is checked on the robot, but the writer takes it from the
    // configuration. It has to be copied over before the two files can be compared.
    g.s.config.commPort = static_cast<std::int16_t>(g.robot.commPort); // the link's business
    QCOMPARE(configfile::fileBytes(g.s.config), first);
    // The number of units is not in the file.
    QCOMPARE(g.s.grid.rowCount(), 12);
    // The caption of file row 4 belongs to the first servo, so it must show up both in the first
    // servo row of the grid and on the first drag label.
    QCOMPARE(g.s.grid.cell(StepTable::FirstServoRow, 0), S("neck"));
    QCOMPARE(g.s.state.dragCaption(0), S("neck"));
}

void tst_ConfigFile::randomConfigurationsAsTheTableWrote()
{
    // Random fields of every kind, captions with the characters that must not
    // reach the file; each file must be the one the configuration table of
    // 260 x 11 cells gave.
    QRandomGenerator rng(20261220);
    // The upper bound of bounded() is excluded, so 32768 is needed here to let 32767 occur.
    const auto int16 = [&rng] { return static_cast<std::int16_t>(rng.bounded(-32768, 32768)); };
    // Tab, carriage return and double quote would break up the cells, the rows or the quoted
    // field. The euro sign has no place in Latin-1, while the accented letter does.
    const QString alphabet = S("aZ09 \"\t\r\n'\u00e9\u20ac;,-");
    for (int round = 0; round < 40; ++round) {
        Fixture f;
        RobotConfig& c = f.s.config;
        for (int r = RobotConfig::FirstRow; r <= RobotConfig::LastRow; ++r) {
            const auto i = static_cast<std::size_t>(r);
            QString caption;
            for (int k = rng.bounded(0, 12); k > 0; --k)
                caption += alphabet[rng.bounded(0, static_cast<int>(alphabet.size()))];
            c.captions[i] = caption;
            c.intermediateHome[i] = int16();
            c.finalHome[i] = int16();
            c.lowerLimit[i] = int16();
            c.upperLimit[i] = int16();
            for (std::size_t l = 1; l <= 5; ++l)
                c.velocity[l][i] = int16();
        }
        for (auto& sw : c.sscSwitch)
            sw = int16();
        // Two rounds in three use 2400 or 9600, the third any 16-bit number. Such a number must
        // also come back in the second file, so the configuration has to keep the rate as it was
        // read, whatever the link makes of it.
        c.baudRate = round % 3 == 0 ? 2400 : round % 3 == 1 ? 9600 : int16();
        c.commPort = int16();
        c.operationMode = round % 2 ? OperationMode::Advanced : OperationMode::Easy;
        const QByteArray bytes = configfile::fileBytes(c);
        QCOMPARE(bytes, tableFileBytes(c));

        // Read back and written again: the same bytes.
        Fixture g;
        // Filtering must change nothing the second time: the captions read here are already
        // filtered and are filtered again when written.
        QVERIFY(configfile::applyConfigText(g.s, QString::fromLatin1(bytes.mid(1, bytes.size() - 4))));
        g.s.config.commPort = static_cast<std::int16_t>(g.robot.commPort);
        QCOMPARE(configfile::fileBytes(g.s.config), bytes);
    }
}

void tst_ConfigFile::eachFileStandsAlone()
{
    // Nothing of a file read earlier lives on: text in a cell the writer
    // does not set is not saved again, and the cells a later, shorter file
    // does not reach are empty.
    Fixture f;
    // Cell (2, 5) lies in the row of the operation mode, where the writer fills only column 0.
    // Reading must accept the text there and saving must drop it.
    QVERIFY(configfile::applyConfigText(f.s, withCell(defaultText(4, 2, S("77")), 2, 5, S("note"))));
    QCOMPARE(f.s.config.finalHome[4], 77);
    QCOMPARE(configfile::fileBytes(f.s.config), tableFileBytes(f.s.config));
    QVERIFY(!configfile::fileBytes(f.s.config).contains("note"));

    const QStringList rows = withCell(defaultText(5, 2, S("66")), 50, 1, S("9")).split(u'\r');
    // Rows 0 to 99 are kept, so servo rows 100 to 259 have no cells. Captions take any text and
    // are read to the end, row 100 becoming empty. The intermediate home column then fails at row
    // 100, after row 50 has already taken its 9. Column 2 is not reached, so the 66 in row 5 is
    // not applied.
    QVERIFY(!configfile::applyConfigText(f.s, rows.mid(0, 100).join(u'\r')));
    QCOMPARE(f.s.config.captions[99], S("96"));
    QCOMPARE(f.s.config.captions[100], QString());
    QCOMPARE(f.s.config.intermediateHome[50], 9);
    QCOMPARE(f.s.config.finalHome[5], 127); // column 2 comes after column 1's first empty cell
}

void tst_ConfigFile::getConfigStopsAtFirstBadCell_data()
{
    // The rows rest on the order of reading: the servo columns one after another, then the
    // switches, then baud rate, port and mode. What came before the bad cell stays applied and
    // what follows keeps its old value.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<int>("appliedLevels"); // velocity levels replaced before the stop
    QTest::addColumn<bool>("switchesApplied");
    // Column 7 is velocity level 3, so levels 1 and 2 are already in place when reading stops.
    QTest::newRow("velocity row 10 level 3 not a number") << 10 << 7 << "fast" << 2 << false;
    QTest::newRow("velocity level 1 empty") << 4 << 5 << "" << 0 << false;
    // 40000 is a number but above 32767, the largest 16-bit value. All five velocity levels come
    // before the switches and are therefore applied.
    QTest::newRow("switch out of range") << 20 << 10 << "40000" << 5 << false;
    QTest::newRow("baud not a number") << 0 << 0 << "x" << 5 << true;
    QTest::newRow("port empty") << 1 << 0 << "" << 5 << true;
}

void tst_ConfigFile::getConfigStopsAtFirstBadCell()
{
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QString, cell);
    QFETCH(int, appliedLevels);
    QFETCH(bool, switchesApplied);
    // A file that changes every field, with one bad cell.
    Fixture src;
    RobotConfig& c = src.s.config;
    for (int r = 4; r < 260; ++r) {
        const auto i = static_cast<std::size_t>(r);
        c.captions[i] = S("c%1").arg(r);
        c.intermediateHome[i] = 5;
        c.finalHome[i] = 50;
        c.lowerLimit[i] = 10;
        c.upperLimit[i] = 200;
        for (std::size_t l = 1; l <= 5; ++l)
            c.velocity[l][i] = 33;
    }
    c.sscSwitch.fill(1);
    c.baudRate = 2400;
    c.commPort = 3;
    c.operationMode = OperationMode::Advanced;

    Fixture f;
    QVERIFY(!configfile::applyConfigText(f.s, withCell(configfile::fileText(c), row, col, cell)));
    const RobotConfig& d = f.s.config;
    // Captions are shown in the grid even though reading fails later: file row 9 is the sixth
    // servo, hence FirstServoRow + 5.
    QCOMPARE(d.captions[9], S("c9"));
    QCOMPARE(f.s.grid.cell(StepTable::FirstServoRow + 5, 0), S("c9"));
    QCOMPARE(d.finalHome[259], 50);
    QCOMPARE(d.upperLimit[259], 200);
    // Row 259 is the last of its column, so it has the new 33 only if the column was read to its
    // end. Otherwise the default remains: 120 - 20 * l gives 100 for level 1 and 60 for level 3.
    for (std::size_t l = 1; l <= 5; ++l)
        QCOMPARE(d.velocity[l][259], static_cast<int>(l) <= appliedLevels ? 33 : 120 - 20 * int(l));
    QCOMPARE(d.sscSwitch[31], switchesApplied ? 1 : 0);
    // Baud rate, port and mode come after the stop in every row but one.
    QCOMPARE(f.robot.commPort, 2);
    QCOMPARE(d.operationMode, OperationMode::Easy);
    QCOMPARE(f.spy.changes, 0); // the mode is not touched
}

void tst_ConfigFile::modeAndBaudCells_data()
{
    // The mode cell is compared as text: only "1" means Easy, and "1.0" does not, though it is the
    // same number. The baud cell is read as a number, so "2400.4" is rounded.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<bool>("easy");
    QTest::addColumn<int>("linkBaud");
    QTest::newRow("1 is Easy") << "1"
                               << "9600" << true << 9600;
    QTest::newRow("2 is Advanced") << "2"
                                   << "2400" << false << 2400;
    QTest::newRow("0 is Advanced") << "0"
                                   << "9600" << false << 9600;
    QTest::newRow("1.0 is Advanced") << "1.0"
                                     << "9600" << false << 9600;
    QTest::newRow("4800 ends at 9600") << "1"
                                       << "4800" << true << 9600;
    QTest::newRow("2400.4 rounds to 2400") << "1"
                                           << "2400.4" << true << 2400;
}

void tst_ConfigFile::modeAndBaudCells()
{
    QFETCH(QString, mode);
    QFETCH(QString, baud);
    QFETCH(bool, easy);
    QFETCH(int, linkBaud);
    Fixture f;
    QString text = defaultText(2, 0, mode);
    // The baud rate is the very first cell, so replacing everything before the first tab is
    // enough: "9600\tBR" becomes "2400\tBR".
    text = text.section(u'\t', 0, 0).isEmpty() ? text : baud + text.mid(text.indexOf(u'\t'));
    QVERIFY(configfile::applyConfigText(f.s, text));
    QCOMPARE(f.s.config.operationMode == OperationMode::Easy, easy);
    QCOMPARE(f.s.state.operationMode(), easy ? OperationMode::Easy : OperationMode::Advanced);
    QCOMPARE(f.robot.baudRate, linkBaud);
}

void tst_ConfigFile::captionsFilteredOnWrite()
{
    Fixture f;
    f.s.config.captions[4] = S("say \"hi\"\tto\rme\n\u20ac");
    const QByteArray bytes = configfile::fileBytes(f.s.config);
    // Double quotes become single ones, tab, carriage return and line feed each become a space,
    // and the euro sign becomes a question mark. The caption thus stays one cell.
    QVERIFY(bytes.contains("\rsay 'hi' to me ?\t0\t127"));
    QCOMPARE(bytes.count('"'), 2);
    QCOMPARE(bytes.count('\r'), 260); // 259 row breaks and the line end
}

void tst_ConfigFile::saveAndSaveAs()
{
    Fixture f;
    // Save as: dialog, file, configPath, menu, status.
    const QString file = f.path("robot.CFG");
    // The fake frontend must be given its answer before the call that opens the dialog.
    f.ui.chooseFile(file);
    QVERIFY(configfile::saveConfigurationAs(f.s));
    const auto& req = f.ui.saveRequests.first();
    QCOMPARE(req.title, S("Save Config As..."));
    QCOMPARE(req.filter, S("Kavrel Config files|*.CFG"));
    QCOMPARE(req.defaultSuffix, QString());
    QVERIFY(req.confirmOverwrite);
    QCOMPARE(contents(file), configfile::fileBytes(f.s.config));
    QCOMPARE(f.s.config.configPath, file);
    QVERIFY(f.s.state.canSaveConfig());
    QCOMPARE(f.ui.statusText, S("Config file %1 Saved.").arg(file));
    // Save: to configPath, no dialog.
    f.s.config.finalHome[4] = 99;
    QVERIFY(configfile::saveConfiguration(f.s));
    QCOMPARE(f.ui.saveRequests.size(), 1);
    QVERIFY(contents(file).contains("\r1\t0\t99\t"));
    // Save as cancelled or failing: nothing changes.
    f.s.state.setCanSaveConfig(false);
    f.ui.cancelNextDialog();
    QVERIFY(!configfile::saveConfigurationAs(f.s));
    QCOMPARE(f.ui.statusText, S("Data not saved."));
    f.ui.chooseFile(f.dir.path()); // a folder
    QVERIFY(!configfile::saveConfigurationAs(f.s));
    QCOMPARE(f.ui.statusText, S("Data not saved."));
    QCOMPARE(f.s.config.configPath, file);
    QVERIFY(!f.s.state.canSaveConfig());
    // Save to a configPath that cannot be written.
    f.s.config.configPath = f.path("gone/x.CFG");
    QVERIFY(!configfile::saveConfiguration(f.s));
    QCOMPARE(f.ui.statusText, S("Data not saved."));
    // A relative configPath lies in the program folder.
    f.s.config.configPath = S("Default.CFG");
    QVERIFY(configfile::saveConfiguration(f.s));
    QCOMPARE(contents(f.path("Default.CFG")), configfile::fileBytes(f.s.config));
}

void tst_ConfigFile::importConfiguration_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: dialog cancelled
    QTest::addColumn<bool>("onLine");
    QTest::addColumn<bool>("ok");
    const QByteArray good = "\"" + defaultText(4, 2, S("77")).toLatin1() + "\"\r\n";
    QTest::newRow("Off Line: refresh") << good << false << true;
    QTest::newRow("On Line: off and on again") << good << true << true;
    QTest::newRow("dialog cancelled") << QByteArray() << false << false;
    QTest::newRow("empty file") << QByteArray("\0", 0) << false << false;
    // Drops the last three bytes, the quote and the line end, and leaves all cells intact: the
    // record itself must be complete, not just its contents.
    QTest::newRow("missing closing quote") << good.left(good.size() - 3) << false << false;
    QTest::newRow("bad cell") << "\"" + defaultText(4, 2, S("x")).toLatin1() + "\"\r\n"
                              << true << false;
    // The length is given because the data contains zero bytes, at which a plain string would end.
    // The literal is split after \x7f because the E that follows is a hex digit and would be taken
    // into the escape.
    QTest::newRow("binary") << QByteArray("\x7f"
                                          "ELF\x02\x01\x01\0\0\0",
                                          10)
                            << false << false;
}

void tst_ConfigFile::importConfiguration()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, onLine);
    QFETCH(bool, ok);
    Fixture f;
    f.robot.onLine = onLine;
    const QString file = f.path("in.CFG");
    // The row is told by its name, since the byte arrays of "dialog cancelled" and "empty file"
    // are both empty and would look the same.
    if (qstrcmp(QTest::currentDataTag(), "dialog cancelled") == 0)
        f.ui.cancelNextDialog();
    else if (qstrcmp(QTest::currentDataTag(), "empty file") == 0)
        f.ui.chooseFile(f.write("in.CFG", QByteArray()));
    else
        f.ui.chooseFile(f.write("in.CFG", bytes));
    QCOMPARE(configfile::importConfiguration(f.s), ok);
    QCOMPARE(f.ui.openRequests.first().title, S("Open Configuration file..."));
    QCOMPARE(f.ui.openRequests.first().filter, S("Kavrel Config files|*.CFG"));
    if (ok) {
        QCOMPARE(f.s.config.finalHome[4], 77);
        QCOMPARE(f.s.config.configPath, file);
        QVERIFY(f.s.state.canSaveConfig());
        QCOMPARE(f.ui.statusText, S("Config file %1 Opened.").arg(file));
        // Off line, the new settings are passed on by one refresh. On line, the link is switched
        // off and on again instead, so no refresh is counted and the robot must end up on line.
        QCOMPARE(f.robot.refreshes, onLine ? 0 : 1);
        QCOMPARE(f.robot.onLine, onLine);
    } else {
        QCOMPARE(f.ui.statusText, S("Error getting configuration."));
        QCOMPARE(f.s.config.configPath, S("Default.CFG"));
        QVERIFY(!f.s.state.canSaveConfig());
        QCOMPARE(f.robot.refreshes, 0);
    }
}

void tst_ConfigFile::easyMode()
{
    Fixture f;
    StepTable& g = f.s.grid;
    // Steps 1 to 3 get data and column 4 stays empty as the trailing column. The text fills the In
    // row with 2, 3, 0 and the dT row with 10, 20, 30.
    g.setColumnCount(5);
    g.setRangeText(StepTable::InRow, 1, StepTable::DtRow, 3, S("2\t3\t0\r10\t20\t30"));
    g.setCursor(StepTable::FirstServoRow + 2, 2);
    // Cancel: Advanced, codes kept.
    f.ui.answerNext(Answer::Cancel);
    QVERIFY(!modes::easyMode(f.s));
    QCOMPARE(f.ui.messages.size(), 1);
    const auto& m = f.ui.messages.first();
    QCOMPARE(m.title, S("Changing to Easy Operation Mode"));
    QCOMPARE(m.text, S("Int and dT data will be discharted. Proceed it?"));
    QCOMPARE(m.icon, MessageBoxes::Icon::Question);
    QCOMPARE(m.buttons, MessageBoxes::Buttons::OkCancel);
    QCOMPARE(g.rangeText(StepTable::InRow, 1, StepTable::InRow, 4), S("2\t3\t0\t"));
    // Cancelling does not just keep the mode: the configuration starts as Easy, so state and
    // configuration must both be moved to Advanced to match the codes that were kept.
    QCOMPARE(f.s.state.operationMode(), OperationMode::Advanced);
    QCOMPARE(f.s.config.operationMode, OperationMode::Advanced);
    // OK: every step "2", dT kept, trailing column untouched, cursor back.
    f.ui.answerNext(Answer::Ok);
    QVERIFY(modes::easyMode(f.s));
    QCOMPARE(g.rangeText(StepTable::InRow, 1, StepTable::DtRow, 4), S("2\t2\t2\t\r10\t20\t30\t"));
    QCOMPARE(f.s.state.operationMode(), OperationMode::Easy);
    QCOMPARE(g.cursorRow(), StepTable::FirstServoRow + 2);
    QCOMPARE(g.cursorCol(), 2);
    // All "2" already: no question.
    QVERIFY(modes::easyMode(f.s));
    // Still the two questions from before: with nothing to lose, the change goes through without
    // asking.
    QCOMPARE(f.ui.messages.size(), 2);
}

void tst_ConfigFile::unitCountChange()
{
    Fixture f;
    StepTable& g = f.s.grid;
    g.setColumnCount(4);
    for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
        g.setRangeText(r, 1, r, 3, S("1\t2\t3"));
    // Servo rows start at 4 with eight servos to a unit, so row 12 is the ninth servo, the first
    // one of unit 2.
    f.s.config.captions[12] = S("nine");
    // 1 -> 2 units.
    f.s.config.sscCount = 2;
    g.setCursor(StepTable::FirstServoRow + 1, 2);
    units::applyUnitCount(f.s);
    QCOMPARE(g.rowCount(), 20);
    QCOMPARE(g.rangeText(StepTable::FirstServoRow + 7, 1, StepTable::FirstServoRow + 7, 3),
             S("1\t2\t3"));
    // The eight new rows get 127 in step columns 1 and 2, while the trailing column 3 stays empty.
    // The old rows keep their values, as checked above.
    QCOMPARE(
        g.rangeText(StepTable::FirstServoRow + 8, 1, StepTable::FirstServoRow + 15, 3).split(u'\r'),
        QStringList(8, S("127\t127\t")));
    QCOMPARE(g.cell(StepTable::FirstServoRow + 8, 0), S("nine"));
    QCOMPARE(g.cell(StepTable::FirstServoRow + 15, 0), S("16"));
    QCOMPARE(f.s.state.dragUnit(), 1);
    QCOMPARE(f.s.state.dragUnitCount(), 2);
    QCOMPARE(g.cursorRow(), StepTable::FirstServoRow + 1);
    // 3 units, drag panel on unit 3, back to 1.
    f.s.config.sscCount = 3;
    units::applyUnitCount(f.s);
    f.s.dragUnit = 3;
    // Puts the cursor in a row of unit 3 that is about to go: 28 rows shrink to 12. It must then
    // move to the last row left and keep its column.
    g.setCursor(StepTable::FirstServoRow + 21, 2);
    f.s.config.sscCount = 1;
    units::applyUnitCount(f.s);
    QCOMPARE(g.rowCount(), 12);
    QCOMPARE(g.cursorRow(), g.lastServoRow());
    QCOMPARE(g.cursorCol(), 2);
    QCOMPARE(f.s.dragUnit, 1);
    QCOMPARE(f.s.state.dragUnit(), 1);
    QCOMPARE(f.s.state.dragUnitCount(), 1);
    QCOMPARE(f.s.state.dragCaption(7), S("8"));
    // Growing again brings 127, not the dropped values.
    f.s.config.sscCount = 2;
    units::applyUnitCount(f.s);
    QCOMPARE(g.cell(StepTable::FirstServoRow + 8, 1), S("127"));
    // The drag labels follow the slider's unit.
    f.s.dragUnit = 2;
    units::refreshDragLabels(f.s);
    QCOMPARE(f.s.state.dragCaption(0), S("nine"));
    QCOMPARE(f.s.state.dragCaption(7), S("16"));
}

void tst_ConfigFile::startUp_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no Default.CFG
    QTest::addColumn<bool>("ok");
    QTest::newRow("no Default.CFG") << QByteArray() << false;
    QString text = defaultText(4, 2, S("90"));
    text = S("2400") + text.mid(text.indexOf(u'\t'));
    // With its six tabs the pattern fits only the port's row. The servo row with caption 2 also
    // starts with "\r2\t", but a number follows there.
    text.replace(S("\r2\t\t\t\t\t\t"), S("\r3\t\t\t\t\t\t"));
    QTest::newRow("Default.CFG") << "\"" + text.toLatin1() + "\"\r\n" << true;
    QTest::newRow("Default.CFG with a bad velocity")
        << "\"" + defaultText(10, 6, S("?")).toLatin1() + "\"\r\n"
        << false;
}

void tst_ConfigFile::startUp()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, ok);
    Fixture f;
    if (!file.isEmpty())
        f.write("Default.CFG", file);
    // Size and current column are set to values start-up must not leave behind, so the checks
    // below show that it resets the grid and does not just find it in order.
    f.s.grid.setRowCount(20);
    f.s.grid.setColumnCount(6);
    f.s.currentColumn = 4;
    int shown = 0;
    QStringList statusWhenShown;
    QCOMPARE(kavrel::startUp(f.s,
                             [&] {
                                 ++shown;
                                 statusWhenShown << f.ui.statusText;
                             }),
             ok);
    QCOMPARE(shown, 1);
    const StepTable& g = f.s.grid;
    QCOMPARE(g.rowCount(), 12);
    QCOMPARE(g.columnCount(), 3);
    QCOMPARE(g.rangeText(StepTable::HeaderRow, 0, StepTable::TtRow, 2),
             S("\t1\t\rIn\t2\t\rdT\t\t\rtT\t\t"));
    QCOMPARE(g.rangeText(StepTable::FirstServoRow, 0, g.lastServoRow(), 0),
             S("1\r2\r3\r4\r5\r6\r7\r8"));
    // The first step starts from the final home positions, so the 90 from the file appears here.
    // The bad velocity row leaves the default 127, as its file does not change that cell.
    QCOMPARE(g.cell(StepTable::FirstServoRow, 1), ok ? S("90") : S("127"));
    QCOMPARE(g.cell(StepTable::FirstServoRow + 1, 1), S("127"));
    QCOMPARE(f.s.currentColumn, 1);
    QCOMPARE(f.s.config.sscCount, 1);
    QCOMPARE(f.s.speedLevel, 3);
    QCOMPARE(f.s.state.speedLevel(), 3);
    QCOMPARE(f.s.state.speedCaption(), S("Speed: Medium"));
    QCOMPARE(f.s.state.dragUnit(), 1);
    QCOMPARE(f.s.state.dragUnitCount(), 1);
    QCOMPARE(f.s.state.operationMode(), OperationMode::Easy);
    QCOMPARE(f.s.state.windowTitle(), S("Kavrel 3.0 - SSC Data Sending Environment"));
    QCOMPARE(f.s.config.configPath, S("Default.CFG"));
    QVERIFY(f.robot.onLine); // the On Line switch ran
    // With the bad velocity, reading stops before the baud rate and the port, so the link runs
    // with the internal 9600 and port 2. It goes on line all the same.
    QCOMPARE(f.robot.baudRate, ok ? 2400 : 9600);
    QCOMPARE(f.robot.commPort, ok ? 3 : 2);
    QCOMPARE(f.ui.statusText, ok ? S("Welcome to Kavrel. Online operation enabled.")
                                 : S("Error getting Default.CFG. Using internal configuration."));
    QVERIFY(f.ui.messages.isEmpty());
}

void tst_ConfigFile::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << S("fifo");
    QTest::newRow("socket") << S("socket");
    QTest::newRow("link to a device") << S("device");
    QTest::newRow("folder") << S("folder");
}

// Import configuration and start-up's Default.CFG read nothing but a regular
// file; a named pipe kept them waiting for ever (at start-up the window never
// appeared). Both refuse it as a file that cannot be read.
void tst_ConfigFile::onlyRegularFilesAreRead()
{
    QFETCH(QString, kind);
    Fixture f;
    const QString file = f.path("Default.CFG");
    if (kind == u"fifo")
        QVERIFY(!test::makeFifo(file).isEmpty());
    else if (kind == u"socket")
        QVERIFY(!test::makeSocketFile(file).isEmpty());
    else if (kind == u"device")
        QVERIFY(!test::makeSymlink(S("/dev/zero"), file).isEmpty());
    else
        QVERIFY(QDir(f.dir.path()).mkdir(S("Default.CFG")));
    // Set up once the file exists and before the first read, so that its count covers both the
    // import and the start-up below.
    const test::FifoUnblocker unblocker(file);

    f.ui.chooseFile(file);
    QVERIFY(!configfile::importConfiguration(f.s));
    QCOMPARE(f.ui.statusText, S("Error getting configuration."));
    QCOMPARE(f.s.config.configPath, S("Default.CFG"));

    int shown = 0;
    // Start-up looks for the same file under its default name, without a dialog. The window must
    // be shown once even though the file is refused.
    QVERIFY(!kavrel::startUp(f.s, [&] { ++shown; }));
    QCOMPARE(shown, 1);
    QCOMPARE(f.ui.statusText, S("Error getting Default.CFG. Using internal configuration."));
    QCOMPARE(f.s.grid.cell(StepTable::FirstServoRow, 1), S("127"));
    QCOMPARE(unblocker.unblocked(), 0); // nothing waited on the pipe
}

// The tests run without a GUI application, since the dialogs and messages are faked. The include
// below is needed because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_ConfigFile)
#include "tst_configfile.moc"
