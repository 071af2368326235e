#include "core/Session.h"
#include "core/StartUp.h"
#include "program/Program.h"
#include "remote/CommandLink.h"
#include "remote/LinkPeer.h"
#include "serial/RobotController.h"
#include "support/FakeFrontend.h"

#include <QSignalSpy>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

using namespace kavrel;
using Answer = MessageBoxes::Answer;
using CloseAnswer = Program::CloseAnswer;
Q_DECLARE_METATYPE(kavrel::MessageBoxes::Answer)
Q_DECLARE_METATYPE(kavrel::Program::CloseAnswer)

// The program put together without a window, on the simulated line.
class tst_Program : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void startsOnTheSimulatedLineWithoutAWindow();
    void aFailingOperationIsReportedAndTheWorkGoesOn();
    void closeWaitsForTheOutermostOperation();
    void exitQuestionDecides_data();
    void exitQuestionDecides();
    void peerTextWaitsForTheRunningOperation();

private:
    QString quitQuestions() const;

    QTemporaryDir folder;
    // The command link's sockets live in a private runtime folder of their own.
    QTemporaryDir runtime;
    test::FakeFrontend fake;
    std::unique_ptr<Program> program;
};

void tst_Program::init()
{
    fake = {};
    QVERIFY(folder.isValid() && runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    Program::Options o;
    o.programFolder = folder.path();
    o.simulatedLine = true;
    program = std::make_unique<Program>(fake.frontend(), o);
}

void tst_Program::cleanup()
{
    program.reset();
}

QString tst_Program::quitQuestions() const
{
    QStringList texts;
    for (const auto& m : fake.messages)
        texts << m.text;
    return texts.join(u'|');
}

void tst_Program::startsOnTheSimulatedLineWithoutAWindow()
{
    program->run([&] { startUp(program->session(), {}); });
    QVERIFY(!program->busy());
    const RobotController& line = program->robot();
    QVERIFY(line.isOnLine());
    QVERIFY(line.canPlay());
    QCOMPARE(line.checkedPort(), 2); // the default port, simulated here
    QCOMPARE(line.baudRate(), 9600);
    QCOMPARE(program->session().state.windowTitle(), programTitle());
    QCOMPARE(fake.statusText, u"Error getting Default.CFG. Using internal configuration."_qs);
}

void tst_Program::aFailingOperationIsReportedAndTheWorkGoesOn()
{
    program->run([] { throw std::runtime_error("no memory left"); });
    QVERIFY(!program->busy());
    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages.first().title, u"Error!"_qs);
    QCOMPARE(fake.messages.first().text, u"The operation failed: no memory left"_qs);
    QCOMPARE(fake.messages.first().icon, MessageBoxes::Icon::Exclamation);
    bool ran = false;
    program->run([&] { ran = true; });
    QVERIFY(ran);
}

void tst_Program::closeWaitsForTheOutermostOperation()
{
    QSignalSpy due(program.get(), &Program::closeDue);
    program->run([&] {
        program->run([&] {
            QVERIFY(program->busy());
            QCOMPARE(program->requestClose(), CloseAnswer::Wait);
        });
        // The inner operation has ended, the outer one still runs.
        QCoreApplication::processEvents();
        QCOMPARE(due.size(), 0);
        QCOMPARE(program->requestClose(), CloseAnswer::Wait);
    });
    QVERIFY(fake.messages.isEmpty()); // nothing asked while the operation ran
    QCOMPARE(due.size(), 0);          // the close is due once the event loop turns
    QVERIFY(due.wait(1000));
    QCOMPARE(due.size(), 1);

    // Asked again, the close runs Exit: one question, then the program has ended.
    fake.answerNext(Answer::Ok);
    QCOMPARE(program->requestClose(), CloseAnswer::Close);
    QCOMPARE(quitQuestions(), u"Do you want to Quit?"_qs);
    QCOMPARE(program->requestClose(), CloseAnswer::Close);
    QCOMPARE(fake.messages.size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(due.size(), 1);
}

void tst_Program::exitQuestionDecides_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<CloseAnswer>("close");
    QTest::newRow("OK quits") << Answer::Ok << CloseAnswer::Close;
    QTest::newRow("Cancel stays") << Answer::Cancel << CloseAnswer::Stay;
}

void tst_Program::exitQuestionDecides()
{
    QFETCH(Answer, answer);
    QFETCH(CloseAnswer, close);
    fake.answerNext(answer);
    QCOMPARE(program->requestClose(), close);
    QVERIFY(!program->busy());
    // Staying, the next request asks again; quitting, it is not asked again.
    fake.answerNext(Answer::Cancel);
    QCOMPARE(program->requestClose(), close);
    QCOMPARE(fake.messages.size(), close == CloseAnswer::Stay ? 2 : 1);
}

void tst_Program::peerTextWaitsForTheRunningOperation()
{
    LinkPeer peer(u"sheet"_qs, u"[robot]S1"_qs, u"R1C1:R9C1"_qs);
    QString error;
    QVERIFY2(peer.listen(&error), qPrintable(error));
    fake.clipboard.setLinkedText(u"Command"_qs, peer.linkInfo());
    Session& s = program->session();
    CommandLink& link = program->commandLink();
    program->run([&] { startUp(s, {}); });
    QSignalSpy poked(&peer, &LinkPeer::poked);
    program->run([&] { link.pasteLink(); });
    QVERIFY2(link.isAutomatic(), qPrintable(fake.statusText));
    QTRY_COMPARE(poked.size(), 1); // the peer has the conversation
    const int steps = s.grid.stepCount();

    // The peer selects the next step while an operation runs (its busy loops
    // let sockets and timers run): the text waits for the operation to end.
    program->run([&] {
        peer.setItemText(u"SELECT,1"_qs);
        QTRY_VERIFY(link.hasPending());
        QTest::qWait(20);
        QCOMPARE(s.grid.stepCount(), steps);
    });
    QTRY_COMPARE(s.grid.stepCount(), steps + 1);
    QVERIFY(!link.hasPending());

    // Once the window is going, waiting text is left alone.
    program->run([&] {
        peer.setItemText(u"SELECT,1"_qs);
        QTRY_VERIFY(link.hasPending());
        program->shutDown();
    });
    QTest::qWait(20);
    QCOMPARE(s.grid.stepCount(), steps + 1);
}

QTEST_GUILESS_MAIN(tst_Program)
#include "tst_program.moc"
