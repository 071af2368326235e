/*
 * Exercises exportAscii(), which turns the sequence of a Session into two command files, .A24 for
 * 2400 baud and .A96 for 9600 baud, named after one path chosen in a dialog. Each export test
 * queues the dialog's answer in a FakeFrontend, calls the export, then reads back the files, the
 * status text and the session. Besides the bytes, the tests pin what an export leaves behind: the
 * baud rate unchanged, the motion stream empty and the cursor in the session's current column.
 * They also require the two files to be replaced together or not at all.
 */
#include "core/DataFile.h"
#include "core/ExportAscii.h"
#include "core/Session.h"
#include "support/FakeFrontend.h"
#include "support/GoldenCases.h"
#include "support/StepBlock.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace kavrel;

namespace {

using test::readAll;

QString caseDir(const QString& name)
{
    // The macro has to expand to a string literal: it is joined with "/export/" at compile time.
    return QStringLiteral(KAVREL_TEST_DATA "/export/") + name;
}

} // namespace

class tst_ExportAscii : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void baseName_data();
    void baseName();
    void golden_data();
    void golden();
    void dialogAndState();
    void failures_data();
    void failures();
    void pairStaysOldWhenTheSecondFails_data();
    void pairStaysOldWhenTheSecondFails();
};

// Just a dot followed by exactly three characters at the end is cut off. In "my.data" the fourth
// character from the end is "d", so the name stays whole, and in "/d.xyz/walk" the dot belongs to
// the folder. "a.b" has no fourth character from the end, which covers names too short for the
// test.
void tst_ExportAscii::baseName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("base");
    QTest::newRow("three-letter extension") << "/d/walk.txt"
                                            << "/d/walk";
    QTest::newRow("no extension") << "/d/walk"
                                  << "/d/walk";
    QTest::newRow("four-letter extension stays") << "/d/my.data"
                                                 << "/d/my.data";
    QTest::newRow("export extension") << "/d/walk.A96"
                                      << "/d/walk";
    QTest::newRow("short name") << "a.b"
                                << "a.b";
    QTest::newRow("dot in a folder name") << "/d.xyz/walk"
                                          << "/d.xyz/walk";
}

void tst_ExportAscii::baseName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, base);
    QCOMPARE(exportBaseName(chosen), base);
}

void tst_ExportAscii::golden_data()
{
    QTest::addColumn<QString>("name");
    const QStringList cases = test::goldenCases("export");
    // An empty case list has to fail here, as the loop below would otherwise add no rows and no
    // export would be compared.
    QVERIFY(!cases.isEmpty());
    for (const QString& c : cases)
        QTest::newRow(qPrintable(c)) << c;
}

void tst_ExportAscii::golden()
{
    QFETCH(QString, name);
    test::FakeFrontend fake;
    Session s(fake.frontend());
    QString error;
    // The input goes through the normal sequence loader, so a golden case covers loading and
    // export together.
    QVERIFY2(datafile::loadSequence(s, caseDir(name) + QStringLiteral("/input.KVR"), error),
             qPrintable(error));
    QTemporaryDir dir;
    // The answer must be queued before the export asks for it. The extension .txt is dropped,
    // which is why the results are looked up as out.A24 and out.A96.
    fake.chooseFile(dir.filePath(QStringLiteral("out.txt")));
    QVERIFY(exportAscii(s));
    // Spaced hex makes a mismatch readable, since the files hold raw command bytes.
    QCOMPARE(readAll(dir.filePath(QStringLiteral("out.A24"))).toHex(' '),
             readAll(caseDir(name) + QStringLiteral("/expected.A24")).toHex(' '));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("out.A96"))).toHex(' '),
             readAll(caseDir(name) + QStringLiteral("/expected.A96")).toHex(' '));
}

void tst_ExportAscii::dialogAndState()
{
    test::FakeFrontend fake;
    Session s(fake.frontend());
    s.config.baudRate = 9600;
    s.config.operationMode = OperationMode::Advanced;
    test::setSteps(s.grid, {QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("2")});
    // The dT in column 1 makes the stream open with the start pose, one command for each of the 8
    // servos. Only the first servo then moves, to 140 in column 2, so the last command of both
    // files is known.
    s.grid.setCell(StepTable::DtRow, 1, QStringLiteral("5"));
    s.grid.setCell(StepTable::DtRow, 2, QStringLiteral("10"));
    s.grid.setCell(StepTable::FirstServoRow, 2, QStringLiteral("140"));
    // The current column (2) differs on purpose from the cursor and the selection (up to 3), so
    // the checks at the end can tell which one the export goes by.
    s.currentColumn = 2;
    s.grid.setCursor(StepTable::FirstServoRow + 3, 3);
    s.grid.setSelection(StepTable::FirstServoRow + 1, StepTable::FirstServoRow + 2, 1, 3);
    // A leftover stream, to show that the export empties it.
    s.motionStream = QByteArray("old");
    QTemporaryDir dir;
    s.dataPath = dir.filePath(QStringLiteral("seq.KVR"));
    // An existing file is replaced without a question.
    QFile old(dir.filePath(QStringLiteral("seq.A24")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    // These 64 bytes exceed the 50 of the new file, so a write without truncation would leave a
    // tail and fail the size check below.
    old.write("stale content that is longer than the new file will be .........");
    old.close();
    fake.chooseFile(s.dataPath);

    QVERIFY(exportAscii(s));

    QCOMPARE(fake.saveRequests.size(), 1);
    const auto& r = fake.saveRequests.first();
    QCOMPARE(r.title, QStringLiteral("Export ASCII code"));
    QCOMPARE(r.filter, QStringLiteral("2400/9600 baud Code|*.A*|All files|*.*"));
    QCOMPARE(r.initialPath, s.dataPath);
    QVERIFY(!r.confirmOverwrite);
    QCOMPARE(fake.messages.size(), 0);

    const QString base = dir.filePath(QStringLiteral("seq"));
    QCOMPARE(fake.statusText, QStringLiteral("ASC files for 2400 and for 9600 baud: ") + base +
                                  QStringLiteral(" Saved."));
    const QByteArray a24 = readAll(base + QStringLiteral(".A24"));
    const QByteArray a96 = readAll(base + QStringLiteral(".A96"));
    // Start pose (8 commands), then 8 and 32 Ticks of the step, then a pause of
    // code 2 with dT 0 (nothing), and the closing CR LF.
    QCOMPARE(a24.size(), (8 + 8) * 3 + 2);
    // A command is 3 bytes of 10 bits on the line, so a Tick lasts 30/9600 = 1/320 s here and
    // 30/2400 = 1/80 s in the other file. A dT of 10 is 0.1 s, giving 32 and 8 Ticks, and files of
    // 122 and 50 bytes.
    QCOMPARE(a96.size(), (8 + 32) * 3 + 2);
    QVERIFY(a24.startsWith(test::commands({{0, 127}, {1, 127}})));
    QVERIFY(a24.endsWith(test::commands({{0, 140}}) + "\r\n"));
    QVERIFY(a96.endsWith(test::commands({{0, 140}}) + "\r\n"));

    QCOMPARE(s.config.baudRate, 9600);
    QVERIFY(s.motionStream.isEmpty());
    // The cursor keeps its row but moves from column 3 to the current column, and the selection of
    // columns 1 to 3 shrinks to that column.
    QCOMPARE(s.grid.cursorRow(), StepTable::FirstServoRow + 3);
    QCOMPARE(s.grid.cursorCol(), 2);
    QCOMPARE(s.grid.selection().startCol, 2);
    QCOMPARE(s.grid.selection().endCol, 2);
    QCOMPARE(s.grid.cell(StepTable::FirstServoRow, 2), QStringLiteral("140"));
}

void tst_ExportAscii::failures_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("dialog cancelled") << "cancel";
    QTest::newRow("cell not a number") << "cell";
    QTest::newRow("folder missing") << "folder";
}

// A cancelled dialog, an unusable cell and an unwritable target must look the same from outside:
// false, one status text, no message box and the session tidied as after a success.
void tst_ExportAscii::failures()
{
    QFETCH(QString, what);
    test::FakeFrontend fake;
    Session s(fake.frontend());
    s.config.baudRate = 2400;
    test::setSteps(s.grid, {QStringLiteral("2"), QStringLiteral("2")});
    s.grid.setCell(StepTable::DtRow, 2, QStringLiteral("10"));
    s.currentColumn = 1;
    s.grid.setCursor(StepTable::FirstServoRow + 1, 2);
    s.motionStream = QByteArray("old");
    QTemporaryDir dir;
    QString chosen = dir.filePath(QStringLiteral("x.A24"));
    if (what == u"cancel")
        fake.cancelNextDialog();
    else if (what == u"cell")
        s.grid.setCell(StepTable::FirstServoRow + 2, 2, QStringLiteral("12x"));
    else
        chosen = dir.filePath(QStringLiteral("missing/x.A24"));
    // When the dialog is to be cancelled, no file is queued as well; the cancellation is its
    // answer.
    if (what != u"cancel")
        fake.chooseFile(chosen);

    QVERIFY(!exportAscii(s));
    QCOMPARE(fake.statusText, QStringLiteral("Data not saved."));
    // The old stream is gone even when the dialog was cancelled.
    QVERIFY(s.motionStream.isEmpty());
    QCOMPARE(s.config.baudRate, 2400);
    QCOMPARE(s.grid.cursorRow(), StepTable::FirstServoRow + 1);
    QCOMPARE(s.grid.cursorCol(), 1);
    QCOMPARE(fake.messages.size(), 0);
    // In the cell case the folder exists and could be written, so this shows that a bad cell
    // leaves no half export behind.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // The table is not touched.
    if (what == u"cell")
        QCOMPARE(s.grid.cell(StepTable::FirstServoRow + 2, 2), QStringLiteral("12x"));
}

void tst_ExportAscii::pairStaysOldWhenTheSecondFails_data()
{
    QTest::addColumn<QString>("second");
    QTest::newRow(".A96 is a folder") << "folder";
    QTest::newRow(".A96 write-protected") << "read-only";
}

// The two files are one export: when .A96 cannot be replaced, .A24 keeps its
// old content too.
void tst_ExportAscii::pairStaysOldWhenTheSecondFails()
{
    QFETCH(QString, second);
    test::FakeFrontend fake;
    Session s(fake.frontend());
    test::setSteps(s.grid, {QStringLiteral("2"), QStringLiteral("2")});
    QTemporaryDir dir;
    const QString a24 = test::writeFile(dir.filePath(QStringLiteral("walk.A24")), "old 2400");
    const QString a96 = dir.filePath(QStringLiteral("walk.A96"));
    if (second == u"folder") {
        // A folder of that name cannot be replaced by a file, whatever the permissions are.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("walk.A96")));
    } else {
        if (::geteuid() == 0)
            QSKIP("permissions do not bind the superuser");
        QVERIFY(!test::writeFile(a96, "old 9600").isEmpty());
        QVERIFY(QFile::setPermissions(a96, QFile::ReadOwner));
    }
    fake.chooseFile(dir.filePath(QStringLiteral("walk.KVR")));

    QVERIFY(!exportAscii(s));
    QCOMPARE(fake.statusText, QStringLiteral("Data not saved."));
    QCOMPARE(readAll(a24), QByteArray("old 2400"));
    if (second != u"folder")
        QCOMPARE(readAll(a96), QByteArray("old 9600"));
    // Hidden entries are listed too, so a temporary file left by the abandoned export would show
    // up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("walk.A24"), QStringLiteral("walk.A96")}));
}

QTEST_GUILESS_MAIN(tst_ExportAscii)
#include "tst_exportascii.moc"
