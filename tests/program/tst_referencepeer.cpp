#include "core/Session.h"
#include "core/StartUp.h"
#include "program/Program.h"
#include "remote/CommandLink.h"
#include "serial/RobotController.h"
#include "serial/SimulatedSscLine.h"
#include "support/FakeFrontend.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;

// The reference peer in Python (tools/reference-peer) against the program
// put together without a window, on the simulated line: the exchange the
// command link's documentation shows, over the real socket.
class tst_ReferencePeer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exchangeWithThePythonPeer();

private:
    // The next line the peer prints, waiting for it.
    QString nextLine(QProcess& peer)
    {
        QDeadlineTimer deadline(10000);
        while (!peer.canReadLine() && peer.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(5);
        return QString::fromUtf8(peer.readLine()).chopped(1);
    }
};

void tst_ReferencePeer::exchangeWithThePythonPeer()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    const QString script =
        QFileInfo(QStringLiteral(KAVREL_TEST_DATA "/../../tools/reference-peer/kavrel_peer.py"))
            .canonicalFilePath();
    QVERIFY(!script.isEmpty());
    QTemporaryDir runtime;
    QVERIFY(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner |
                                                      QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());

    QProcess peer;
    peer.setProgram(python);
    peer.setArguments({script, QStringLiteral("sheet")});
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start();
    QVERIFY(peer.waitForStarted());
    QCOMPARE(nextLine(peer), u"copy this link: sheet|Sheet1!R1C1:R9C1"_qs);

    QTemporaryDir folder;
    test::FakeFrontend fake;
    Program::Options o;
    o.programFolder = folder.path();
    o.simulatedLine = true;
    Program program(fake.frontend(), o);
    Session& s = program.session();
    CommandLink& link = program.commandLink();
    program.run([&] { startUp(s, {}); });
    QVERIFY(program.robot().isOnLine());
    SimulatedSscLine& robot = program.simulatedLine();

    // Paste Link: the link beside the text on the clipboard.
    fake.clipboard.setLinkedText(u"Command"_qs, u"sheet|Sheet1!R1C1:R9C1"_qs);
    QVERIFY(link.canPasteLink());
    program.run([&] { link.pasteLink(); });
    QVERIFY2(link.isAutomatic(), qPrintable(fake.statusText));
    QCOMPARE(nextLine(peer), u"OPEN\tsheet|Sheet1\tR1C1:R9C1"_qs);
    const QString pose = u"POKE\tCommand;127;127;127;127;127;127;127;127"_qs;
    QCOMPARE(nextLine(peer), pose);
    QCOMPARE(s.grid.stepCount(), 1);

    // SELECT,1 past the last step appends one: the robot walks there (a
    // poke at the end of the move) and the command pokes its pose.
    peer.write("SELECT,1\n");
    QCOMPARE(nextLine(peer), pose);
    QCOMPARE(s.grid.stepCount(), 2);
    QCOMPARE(s.currentColumn, 2);

    // Servo cells below the command line: servo 0 and servo 2 move at once,
    // no poke answers them.
    peer.write("Command;150;;300\n");
    QTRY_COMPARE(s.grid.cell(StepTable::FirstServoRow + 2, 2), u"255"_qs);
    QCOMPARE(s.grid.cell(StepTable::FirstServoRow, 2), u"150"_qs);
    QCOMPARE(s.grid.cell(StepTable::FirstServoRow, 1), u"127"_qs);
    QTRY_COMPARE(robot.position(0), 150);
    QTRY_COMPARE(robot.position(2), 255);
    QCOMPARE(robot.position(1), 127);

    QVERIFY(!peer.canReadLine()); // no POKE answers servo values

    // Back one step On Line: the walk pokes at the end of its move, then the
    // command pokes.
    peer.write("select,-1\n");
    QCOMPARE(nextLine(peer), pose);
    QCOMPARE(nextLine(peer), pose);
    QCOMPARE(s.currentColumn, 1);

    // APPEND: the robot walks to the last step, two steps are appended from
    // the columns of the text (empty cells copy the last step) and the robot
    // walks on to the last new one, a poke after each move and one for the
    // command.
    peer.write("APPEND;10\t20;30\t40\n");
    QCOMPARE(nextLine(peer), u"POKE\tCommand;150;127;255;127;127;127;127;127"_qs);
    QCOMPARE(nextLine(peer), u"POKE\tCommand;10;30;255;127;127;127;127;127"_qs);
    const QString last = u"POKE\tCommand;20;40;255;127;127;127;127;127"_qs;
    QCOMPARE(nextLine(peer), last);
    QCOMPARE(nextLine(peer), last);
    QCOMPARE(s.grid.stepCount(), 4);
    QCOMPARE(s.currentColumn, 4);
    QTRY_COMPARE(robot.position(1), 40);

    // End DDE Conversation: the program sends CLOSE, the peer ends.
    program.run([&] { link.endConversation(); });
    QCOMPARE(nextLine(peer), u"CLOSE"_qs);
    QVERIFY(peer.waitForFinished(10000));
    QCOMPARE(peer.exitCode(), 0);
    QVERIFY(!peer.canReadLine());
}

QTEST_GUILESS_MAIN(tst_ReferencePeer)
#include "tst_referencepeer.moc"
