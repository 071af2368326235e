#include "core/CopiedCells.h"
#include "core/Session.h"
#include "edit/ClipboardOps.h"
#include "support/FakeFrontend.h"
#include "support/StepFixtures.h"
#include "ui/SystemClipboard.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace kavrel;

namespace {

// A session whose clipboard is the desktop's.
struct DesktopRig
{
    test::FakeFrontend fe;
    SystemClipboard clipboard;
    Session s{Frontend{fe, fe, fe, fe, fe, fe, clipboard}};

    // Steps with cells a plain number table never has: spaces, a line feed,
    // Latin-1 and wider characters, labels (and the even steps' empty ones).
    DesktopRig(int steps, int units)
    {
        test::fillSteps(s, steps, units);
        StepTable& g = s.grid;
        g.setCell(StepTable::FirstServoRow, 1, u" 7 "_qs);
        g.setCell(StepTable::FirstServoRow + 1, 2, u"l\nf"_qs);
        g.setCell(StepTable::FirstServoRow + 2, steps, u"caf\u00e9 \u03a9 \U0001F600"_qs);
        g.setCell(StepTable::HeaderRow, 2, StepTable::headerText(2, u"d\u00e9but"_qs));
        g.recomputeTotalTimes();
    }
    // Copy Cells of every step; the text that Copy Cells has always put.
    QString copyAll()
    {
        StepTable& g = s.grid;
        const QString text = g.rangeTextWithLabels(1, 1, g.lastServoRow(), g.stepCount());
        g.setCursor(StepTable::InRow, 1);
        g.setSelection(StepTable::InRow, g.lastServoRow(), 1, g.stepCount());
        clipboard::copyCells(s);
        return text;
    }
};

// The roles of the test program run as the other processes of
// anotherProgramReadsTheText: the owner copies and serves until its input
// ends, the reader writes the clipboard's text to a file.
int ownCopiedCells(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    DesktopRig rig(300, 32);
    const QString text = rig.copyAll();
    QFile expected(QString::fromLocal8Bit(argv[2]));
    if (!expected.open(QIODevice::WriteOnly) || expected.write(text.toUtf8()) < 0)
        return 2;
    expected.close();
    std::fputs(rig.clipboard.content().cells() ? "ready\n" : "not lazy\n", stdout);
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0 || c == 'q')
            app.quit();
    });
    app.exec();
    // The text was made for the reader, not before.
    return rig.clipboard.content().cells()->textMade() ? 0 : 3;
}

int readClipboard(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly))
        return 2;
    out.write(QGuiApplication::clipboard()->text().toUtf8());
    return 0;
}

} // namespace

class tst_SystemClipboard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void copiedCellsAreOfferedAsText();
    void linkInformationOfAnotherProgramsCopy();
    void anotherProgramReadsTheText();
};

void tst_SystemClipboard::copiedCellsAreOfferedAsText()
{
    DesktopRig rig(40, 2);
    const QString text = rig.copyAll();
    QCOMPARE(rig.fe.statusText, u"Data copied to clipboard."_qs);
    const std::shared_ptr<const CopiedCells> cells = rig.clipboard.content().cells();
    QVERIFY(cells);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->formats(), QStringList{u"text/plain"_qs});
    QVERIFY(rig.clipboard.hasText());
    QVERIFY(!rig.clipboard.hasLinkInfo());
    QCOMPARE(rig.clipboard.linkInfo(), QString());
    QVERIFY(!cells->textMade());
    // Read as any program reads it, as characters or as UTF-8 bytes.
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    QCOMPARE(data->data(u"text/plain"_qs), text.toUtf8());
    QVERIFY(cells->textMade());

    // A paste here takes the cells back, and ends as a paste of their text.
    QCOMPARE(rig.clipboard.content().cells(), cells);
    const auto pasteInFront = [](DesktopRig& r) {
        r.s.grid.setCursor(StepTable::InRow, 1);
        r.s.grid.setSelection(StepTable::InRow, r.s.grid.lastServoRow(), 1, 1);
        clipboard::pasteInserting(r.s);
        return r.s.grid.rangeText(0, 0, r.s.grid.rowCount() - 1, r.s.grid.columnCount() - 1);
    };
    const QString pasted = pasteInFront(rig);
    QCOMPARE(rig.s.grid.stepCount(), 80);
    DesktopRig twin(40, 2);
    twin.copyAll();
    twin.clipboard.setText(text);
    QVERIFY(!twin.clipboard.content().cells());
    QCOMPARE(pasteInFront(twin), pasted);
    QCOMPARE(twin.fe.statusText, rig.fe.statusText);
    rig.clipboard.setText(u"12\t13"_qs);
    QVERIFY(!rig.clipboard.content().cells());
    QCOMPARE(QGuiApplication::clipboard()->text(), u"12\t13"_qs);
    rig.clipboard.clear();
    QVERIFY(!rig.clipboard.hasText());
    QVERIFY(rig.clipboard.content().isEmpty());
}

void tst_SystemClipboard::linkInformationOfAnotherProgramsCopy()
{
    // Another program's copy with its link information, as the link peer
    // leaves it: Paste Link reads it; a Copy Cells here replaces it.
    DesktopRig rig(3, 1);
    auto* data = new QMimeData;
    data->setText(u"Command"_qs);
    data->setData(SystemClipboard::linkMimeType(), "peer|[robot.sheet]Sheet1!R1C1:R9C1\n");
    QGuiApplication::clipboard()->setMimeData(data);
    QVERIFY(rig.clipboard.hasText());
    QVERIFY(rig.clipboard.hasLinkInfo());
    QCOMPARE(rig.clipboard.linkInfo(), u"peer|[robot.sheet]Sheet1!R1C1:R9C1"_qs);
    QVERIFY(!rig.clipboard.content().cells());
    QCOMPARE(rig.clipboard.text(), u"Command"_qs);

    rig.copyAll();
    QVERIFY(rig.clipboard.hasText());
    QVERIFY(!rig.clipboard.hasLinkInfo());
    QCOMPARE(rig.clipboard.linkInfo(), QString());
}

void tst_SystemClipboard::anotherProgramReadsTheText()
{
    // Under X11 the text goes to the other program on its request only:
    // this program copies the whole of a 32-unit table and keeps running,
    // another process reads the clipboard.
    const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_qs);
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed");
    QProcess server;
    server.start(xvfb, {u"-displayfd"_qs, u"1"_qs, u"-nolisten"_qs, u"tcp"_qs, u"-screen"_qs,
                        u"0"_qs, u"640x480x24"_qs});
    QByteArray display;
    for (int i = 0; i < 100 && !display.endsWith('\n'); ++i)
        if (server.waitForReadyRead(100))
            display += server.readAllStandardOutput();
    if (!display.endsWith('\n'))
        QSKIP("Xvfb did not start");
    const auto stopServer = qScopeGuard([&] {
        server.terminate();
        server.waitForFinished(5000);
    });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_qs, u":"_qs + QString::fromLatin1(display.trimmed()));
    env.insert(u"QT_QPA_PLATFORM"_qs, u"xcb"_qs);

    QTemporaryDir dir;
    const QString expected = dir.filePath(u"expected"_qs);
    const QString read = dir.filePath(u"read"_qs);
    QProcess owner;
    owner.setProcessEnvironment(env);
    owner.start(QCoreApplication::applicationFilePath(), {u"--own-copied-cells"_qs, expected});
    QVERIFY(owner.waitForReadyRead(20000));
    const QByteArray said = owner.readAllStandardOutput();
    if (said.isEmpty() && owner.state() != QProcess::Running)
        QSKIP("the xcb platform is not available");
    QCOMPARE(said, QByteArray("ready\n"));

    QProcess reader;
    reader.setProcessEnvironment(env);
    reader.start(QCoreApplication::applicationFilePath(), {u"--read-clipboard"_qs, read});
    QVERIFY(reader.waitForFinished(20000));
    QCOMPARE(reader.exitCode(), 0);
    owner.write("q");
    QVERIFY(owner.waitForFinished(20000));
    QCOMPARE(owner.exitCode(), 0);

    QFile a(expected), b(read);
    QVERIFY(a.open(QIODevice::ReadOnly));
    QVERIFY(b.open(QIODevice::ReadOnly));
    const QByteArray want = a.readAll();
    QVERIFY(want.size() > 200000);
    QVERIFY(b.readAll() == want);
}

int main(int argc, char** argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--own-copied-cells")
        return ownCopiedCells(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--read-clipboard")
        return readClipboard(argc, argv);
    QGuiApplication app(argc, argv);
    tst_SystemClipboard t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_systemclipboard.moc"
