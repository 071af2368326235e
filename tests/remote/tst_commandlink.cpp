/*
 * Exercises CommandLink without a real peer: a recording transport stands in for the conversation,
 * and a test rig supplies the step table, robot, port record, clipboard and status line. A typical
 * test puts a link on the clipboard, pastes it, lets the transport deliver peer text, and then
 * reads the effects from the table, the recorded pokes, the port commands and the status text.
 * Both directions share the transport's one link text, so several tests check that the link writes
 * it only while the conversation is closed. Counts of pokes and port commands start after the
 * paste helper, which empties the records.
 */
#include "remote/CommandLink.h"
#include "serial/Playback.h"
#include "support/RobotRig.h"
#include "support/StepFixtures.h"

#include <QSignalSpy>
#include <QTest>

using namespace kavrel;
using State = LinkTransport::State;

namespace {

// A conversation that records what the link does with it.
class FakeClient : public LinkTransport
{
public:
    void setTarget(const QString& topic, const QString& item) override
    {
        log << u"target "_qs + topic + u' ' + item;
    }
    bool setState(State s) override
    {
        // Going to None succeeds even when the fake refuses to open. A refused state returns
        // before the log and the stored state are touched, so a failed opening leaves the
        // conversation as it was.
        if (s != State::None && !openable)
            return false;
        state_ = s;
        log << (s == State::None     ? u"None"_qs
                : s == State::Manual ? u"Manual"_qs
                                     : u"Automatic"_qs);
        return true;
    }
    State state() const override { return state_; }
    void setLinkText(const QString& t) override
    {
        // Remembers a text written while the conversation is open. The text is stored all the
        // same, and the flag stays set for the life of the fake, so one check at the end of a test
        // covers every write before it.
        if (state_ != State::None)
            ownWriteWhileOpen = true;
        text_ = t;
    }
    QString linkText() const override { return text_; }
    bool poke() override
    {
        // Nothing can be poked without a conversation, and the refused attempt is not recorded.
        // Otherwise the current text is copied into the list, so later writes do not change what
        // an earlier poke shows.
        if (state_ == State::None)
            return false;
        pokes << text_;
        log << u"poke"_qs;
        return true;
    }
    void close() override
    {
        // Logs its own word rather than going through setState, so the log tells a close from a
        // change to None.
        state_ = State::None;
        log << u"close"_qs;
    }
    QString lastError() const override { return u"no program serves it"_qs; }

    // The peer changes its item.
    void arrive(const QString& t)
    {
        // The text is stored first, so linkText() already returns the peer's text while the link
        // handles it. The state is not looked at: text can be delivered without a conversation,
        // and turning it away is left to the link.
        text_ = t;
        textArrived(t);
    }

    // Set to false before a paste to make both Manual and Automatic fail.
    bool openable = true;
    bool ownWriteWhileOpen = false;
    QStringList log;
    QStringList pokes;

private:
    State state_ = State::None;
    QString text_;
};

// Builds a one-column block, one cell per line, with "\r" between lines: {"Command", "40", "50"}
// becomes "Command\r40\r50". There is no "\r" after the last line.
QString lines(std::initializer_list<const char*> l)
{
    QStringList out;
    for (const char* s : l)
        out << QString::fromLatin1(s);
    return out.join(u'\r');
}

} // namespace

// Each test gets its own rig, playback, transport and link from init(), so the table, the flags of
// the fake and the undo state never carry over from one data row to the next.
class tst_CommandLink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void startsWithoutConversation();
    void pasteLinkOpensAndPokes();
    void pasteLinkKeepsTheTableAndRecordsUndo();
    void pasteLinkWithoutUsableLink_data();
    void pasteLinkWithoutUsableLink();
    void pasteLinkThatCannotOpen();
    void endConversation();
    void editMenuEnabling_data();
    void editMenuEnabling();
    void select_data();
    void select();
    void noCommand_data();
    void noCommand();
    void servoValues();
    void servoLinesBeyondTheUnitsAreIgnored();
    void ownWritesNeverRunCommands();
    void textWaitsWhileAnOperationRuns();
    void waitingTextIsBounded_data();
    void waitingTextIsBounded();
    void movesPokeOnlyWhileAutomatic();
    void goFirstColPokesOnceAtTheEnd();
    void autotimeAndColumnCommands();
    void append();
    void fullTableDoesNotGrow_data();
    void fullTableDoesNotGrow();
    void valuesOnTheBlankColumnLandInAStep_data();
    void valuesOnTheBlankColumnLandInAStep();
    void brokenConversationIsReportedOnce();
    void peerTextIsShownEscaped_data();
    void peerTextIsShownEscaped();

private:
    void paste(const QString& info = u"Calc|C:\\DATA\\[ROBOT.XLS]Sheet1!R1C1:R9C1"_qs);

    std::unique_ptr<test::RobotRig> rig;
    std::unique_ptr<Playback> playback;
    std::unique_ptr<FakeClient> client;
    std::unique_ptr<CommandLink> dde;
    // Number of conversationChanged signals since init(), which is how the tests see that the
    // window would be laid out again.
    int layouts = 0;
};

void tst_CommandLink::init()
{
    // The link is built from the other three objects, so it has to come last.
    rig = std::make_unique<test::RobotRig>();
    playback = std::make_unique<Playback>(rig->s, rig->robot);
    client = std::make_unique<FakeClient>();
    dde = std::make_unique<CommandLink>(rig->s, *client, rig->robot, *playback);
    layouts = 0;
    // Connected after the constructor has run, so the count covers only changes that a test
    // causes.
    connect(dde.get(), &CommandLink::conversationChanged, this, [this] { ++layouts; });
    // Five steps with three values each. The last value fills the remaining servos, so step 2
    // reads back as 40 50 60 60 60 60 60 60.
    rig->setSteps(
        {u"10 20 30"_qs, u"40 50 60"_qs, u"70 80 90"_qs, u"100 110 120"_qs, u"130 140 150"_qs});
}

void tst_CommandLink::cleanup()
{
    // Torn down in the reverse order of init(), so the link goes while the transport, playback and
    // rig it was given still exist.
    dde.reset();
    client.reset();
    playback.reset();
    rig.reset();
}

// Opens a conversation and then forgets the opening poke, the transport log and the port record,
// so tests count only what follows. The status text and the layouts count are kept. Success is not
// checked here, which lets a test use it with a transport that refuses to open.
void tst_CommandLink::paste(const QString& info)
{
    rig->ui.clipboard.setLinkedText(u"Command"_qs, info);
    dde->pasteLink();
    client->log.clear();
    client->pokes.clear();
    rig->port.clearRecord();
}

void tst_CommandLink::startsWithoutConversation()
{
    QCOMPARE(dde->state(), State::None);
    QCOMPARE(client->linkText(), u"Use Paste \r\nLink to create \r\nDDE \r\nCommunication\r\n"_qs);
    // Text can only come from an open conversation.
    const int cursor = rig->s.grid.cursorCol();
    // The fake delivers this although its state is None. The link must ignore it: the cursor stays
    // and no poke answers.
    client->arrive(u"SELECT,1"_qs);
    QCOMPARE(rig->s.grid.cursorCol(), cursor);
    QVERIFY(client->pokes.isEmpty());
}

void tst_CommandLink::pasteLinkOpensAndPokes()
{
    // The opening poke carries the current column, so the values expected below are those of step
    // 2.
    rig->s.currentColumn = 2;
    // Empties the log so that the exact list below covers the paste alone.
    client->log.clear();
    rig->ui.clipboard.setLinkedText(u"Command"_qs,
                                    u"Calc|C:\\DATA\\[ROBOT.XLS]Sheet1!R1C1:R9C1"_qs);
    dde->pasteLink();
    // The order matters: an old conversation is ended before the target changes, and the state is
    // None when the text is written, Manual for the first poke and Automatic only at the end. The
    // folder in front of "[ROBOT.XLS]" is dropped from the topic.
    QCOMPARE(client->log,
             (QStringList{u"None"_qs, u"close"_qs, u"target Calc|[ROBOT.XLS]Sheet1 R1C1:R9C1"_qs,
                          u"None"_qs, u"Manual"_qs, u"poke"_qs, u"Automatic"_qs}));
    QCOMPARE(client->pokes,
             QStringList{lines({"Command", "40", "50", "60", "60", "60", "60", "60", "60"})});
    QVERIFY(!client->ownWriteWhileOpen);
    QCOMPARE(rig->ui.statusText,
             u"DDE Conversation Iniciated. Topic: Calc|[ROBOT.XLS]Sheet1 ;Item: R1C1:R9C1"_qs);
    QVERIFY(dde->inConversation()); // the drag panel gives way
    // Several state changes make up one paste, yet the change is announced once.
    QCOMPARE(layouts, 1);
    // The poke leaves the servo rows of the current column selected.
    const auto sel = rig->s.grid.selection();
    QCOMPARE(sel.startRow, StepTable::FirstServoRow);
    QCOMPARE(sel.endRow, rig->s.grid.lastServoRow());
    QCOMPARE(sel.startCol, 2);
    QCOMPARE(sel.endCol, 2);
}

void tst_CommandLink::pasteLinkKeepsTheTableAndRecordsUndo()
{
    StepTable& g = rig->s.grid;
    g.setCell(StepTable::HeaderRow, 2, StepTable::headerText(2, u"wave"_qs));
    const QString before = rig->allCells();
    paste();
    QCOMPARE(rig->s.undo.caption(), u"&Undo Grid Till Paste Link"_qs);
    QVERIFY(rig->s.undo.canUndo());
    // Pasting a link records the table for undo but does not alter any cell.
    QCOMPARE(rig->allCells(), before);
    QCOMPARE(g.label(2), u"wave"_qs);
    // Undo goes back to the table of that moment, labels included.
    const QString image = test::tableImage(g);
    // Changes a label and the number of columns after the paste, so that undo has to restore both
    // the contents and the size of the table.
    g.setCell(StepTable::HeaderRow, 2, StepTable::headerText(2, u"other"_qs));
    g.setColumnCount(g.columnCount() + 1);
    rig->s.undo.choose();
    QCOMPARE(test::tableImage(g), image);
    QCOMPARE(g.label(2), u"wave"_qs);
}

void tst_CommandLink::pasteLinkWithoutUsableLink_data()
{
    // None of these texts names both an application and a topic, so none can supply a target by
    // itself.
    QTest::addColumn<QString>("info");
    QTest::newRow("no bar, no bang") << u"justtext"_qs;
    QTest::newRow("bang without application") << u"Sheet1!R1C1"_qs;
    QTest::newRow("empty") << QString();
}

void tst_CommandLink::pasteLinkWithoutUsableLink()
{
    QFETCH(QString, info);
    rig->ui.clipboard.setLinkedText(u"x"_qs, info);
    dde->pasteLink();
    // No target has been set yet in this test, so there is nothing to fall back on and the paste
    // opens nothing.
    QCOMPARE(dde->state(), State::None);
    QVERIFY(client->pokes.isEmpty());
    QVERIFY(!dde->inConversation()); // the drag panel is back
    QVERIFY(rig->ui.statusText.startsWith(u"DDE Conversation not iniciated"_qs));

    // Once a conversation has a target, such a text keeps it.
    paste(u"Calc|Sheet1!R1C1"_qs);
    // Ending the conversation leaves the target in place. That is why the unusable text pasted
    // next reopens Calc|Sheet1 with item R1C1 instead of failing.
    dde->endConversation();
    rig->ui.clipboard.setLinkedText(u"x"_qs, info);
    dde->pasteLink();
    QCOMPARE(dde->state(), State::Automatic);
    QCOMPARE(dde->target(), (LinkTarget{u"Calc|Sheet1"_qs, u"R1C1"_qs}));
}

void tst_CommandLink::pasteLinkThatCannotOpen()
{
    // Must come before the paste, since the fake consults it at the moment the state is set.
    client->openable = false;
    paste();
    QCOMPARE(dde->state(), State::None);
    QVERIFY(!dde->inConversation()); // the drag panel is back
    QVERIFY(rig->ui.statusText.startsWith(u"DDE Conversation not iniciated. Topic: Calc|"_qs));
    QVERIFY(rig->ui.statusText.contains(u"no program serves it"_qs));
    // Nothing later pokes a conversation that never opened.
    rig->goOnLine();
    // A move that would poke in an open conversation, here to show that the failed opening left
    // nothing active.
    rig->robot.moveBetweenSteps(1, 2);
    QVERIFY(client->pokes.isEmpty());
}

void tst_CommandLink::endConversation()
{
    paste();
    dde->endConversation();
    QCOMPARE(dde->state(), State::None);
    QVERIFY(client->log.contains(u"close"_qs));
    QVERIFY(!dde->inConversation()); // the drag panel is back
    // One change for the paste and one for the end.
    QCOMPARE(layouts, 2);
    QCOMPARE(rig->ui.statusText, u"DDE Conversation Terminated."_qs);
}

void tst_CommandLink::editMenuEnabling_data()
{
    // The first three columns set the scene and the last two are the expected answers. Paste Link
    // follows the clipboard's link alone, even during a conversation, while ending follows the
    // conversation alone.
    QTest::addColumn<bool>("linkInfo");
    QTest::addColumn<bool>("text");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<bool>("pasteLink");
    QTest::addColumn<bool>("endDde");
    QTest::newRow("link and text") << true << true << false << true << false;
    QTest::newRow("text only") << false << true << false << false << false;
    QTest::newRow("nothing") << false << false << false << false << false;
    QTest::newRow("automatic") << true << true << true << true << true;
    QTest::newRow("automatic, plain clipboard") << false << true << true << false << true;
}

void tst_CommandLink::editMenuEnabling()
{
    QFETCH(bool, linkInfo);
    QFETCH(bool, text);
    QFETCH(bool, automatic);
    if (automatic)
        paste();
    // The paste above left a link on the clipboard. Without this, the row with a plain clipboard
    // would not start from a clean one.
    rig->ui.clipboard.clear();
    if (linkInfo)
        rig->ui.clipboard.setLinkedText(u"Command"_qs, u"Calc|Sheet1!R1C1"_qs);
    else if (text)
        rig->ui.clipboard.setText(u"12"_qs);
    QTEST(dde->canPasteLink(), "pasteLink");
    QTEST(dde->canEndConversation(), "endDde");
}

void tst_CommandLink::select_data()
{
    QTest::addColumn<bool>("onLine");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("valid");
    // The argument is relative to the cursor: 3 - 5 = -2, which is held at column 1.
    QTest::newRow("-5 from 3 stops at 1") << false << 3 << u"SELECT,-5"_qs << 1 << 5 << true;
    // 3 + 99 = 102 lies far beyond step 5, but only one step is added, so the cursor ends on 6.
    QTest::newRow("99 appends a step") << false << 3 << u"SELECT,99"_qs << 6 << 6 << true;
    QTest::newRow("lower case") << false << 3 << u"select,1"_qs << 4 << 5 << true;
    // 1.5 rounds to the even 2, and 3 + 2 = 5.
    QTest::newRow("half to even") << false << 3 << u"Select,1.5"_qs << 5 << 5 << true;
    QTest::newRow("to the last step") << false << 3 << u"SELECT,2"_qs << 5 << 5 << true;
    // A bad argument is reported; the poke puts "Command" back into the
    // peer's range, so the bad command does not come back with every change.
    QTest::newRow("not a number") << false << 3 << u"SELECT,x"_qs << 3 << 5 << false;
    QTest::newRow("no argument") << false << 3 << u"SELECT"_qs << 3 << 5 << false;
    QTest::newRow("on line, the robot follows") << true << 1 << u"SELECT,2"_qs << 3 << 5 << true;
    QTest::newRow("on line, 99") << true << 1 << u"SELECT,99"_qs << 6 << 6 << true;
}

void tst_CommandLink::select()
{
    QFETCH(bool, onLine);
    QFETCH(int, cursor);
    QFETCH(QString, command);
    QFETCH(int, column);
    QFETCH(int, steps);
    QFETCH(bool, valid);
    if (onLine)
        rig->goOnLine();
    // The cursor is placed before the command arrives because SELECT counts from it.
    rig->s.grid.setCursor(StepTable::FirstServoRow + 1, cursor);
    paste();
    // The 1, 2 and 3 below the command would be servo values if the command did not stop the
    // reading. No step holds a 1 for servo 0, so one appearing there would give it away.
    client->arrive(command + u"\r1\r2\r3"_qs);
    QCOMPARE(rig->s.grid.cursorCol(), column);
    QCOMPARE(rig->s.grid.stepCount(), steps);
    // SELECT stops: no servo values from the text.
    QCOMPARE(rig->s.grid.cell(StepTable::FirstServoRow, column) == u"1"_qs, false);
    QVERIFY(!client->pokes.isEmpty());
    // Compares the first two lines of the poke: the word "Command" and the value of servo 0 in the
    // current column.
    QCOMPARE(client->pokes.last().section(u'\r', 0, 1),
             u"Command\r"_qs + rig->s.grid.cell(StepTable::FirstServoRow, rig->s.currentColumn));
    // A status text about SELECT is expected exactly when the argument is bad.
    QCOMPARE(rig->ui.statusText.startsWith(u"Link command SELECT"_qs), !valid);
    if (onLine) {
        // The robot holds the pose of the new current column, also when the
        // step was appended; each move on the way poked its pose.
        QCOMPARE(rig->s.currentColumn, column);
        QCOMPARE(rig->lastPositions(1),
                 QList<int>{rig->s.grid.cell(StepTable::FirstServoRow, column).toInt()});
        // From column 1, SELECT,2 pokes on reaching 2 and 3 and once more for the command, which
        // is 3, the same as the column. SELECT,99 ends on column 6 with 5 pokes: four for the walk
        // to step 5 and one for the command, so the appended step adds none.
        QCOMPARE(client->pokes.size(), steps == 6 ? 5 : column);
    } else {
        // Off Line nothing moves, so the command's own poke is the only one, also after a bad
        // argument.
        QCOMPARE(client->pokes.size(), 1);
    }
}

void tst_CommandLink::noCommand_data()
{
    // Every one of these first cells lets the lines below it through as servo values, including a
    // word the link does not know.
    QTest::addColumn<QString>("cell");
    QTest::newRow("COMMAND") << u"COMMAND"_qs;
    QTest::newRow("Command") << u"Command"_qs;
    QTest::newRow("empty") << QString();
    QTest::newRow("unknown word") << u"JUMP,3"_qs;
}

void tst_CommandLink::noCommand()
{
    QFETCH(QString, cell);
    rig->s.grid.setCursor(StepTable::FirstServoRow, 2);
    paste();
    const int steps = rig->s.grid.stepCount();
    client->arrive(cell + u"\r77\r\r79"_qs);
    QCOMPARE(rig->s.grid.stepCount(), steps);
    QCOMPARE(rig->s.grid.cursorCol(), 2);
    QCOMPARE(rig->pose(2), u"77 50 79 60 60 60 60 60"_qs);
    // Servo values are not answered with a poke, unlike commands.
    QVERIFY(client->pokes.isEmpty());
}

void tst_CommandLink::servoValues()
{
    RobotConfig& c = rig->s.config;
    // The limits are indexed four above the servo number: index 5 bounds servo 1 and index 6
    // bounds servo 2.
    c.lowerLimit[5] = 20;
    c.upperLimit[6] = 200;
    rig->robot.setCommPort(2); // port open, Off Line: values are sent all the same
    rig->s.grid.setCursor(StepTable::FirstServoRow, 1);
    paste();
    client->arrive(lines({"Command", "130", "5", "300", "10", "2.5", "abc", "", "3.5"}));
    // Step 1 began as 10 20 30 30 30 30 30 30. The 5 is raised to the limit 20, 300 is lowered to
    // 200, 2.5 and 3.5 round to the even 2 and 4, and both "abc" and the empty cell keep the old
    // 30.
    QCOMPARE(rig->pose(1), u"130 20 200 10 2 30 30 4"_qs);
    // Only changed cells are sent: servo 1 held its lower limit 20 already.
    QCOMPARE(rig->port.commands(),
             (QList<QPair<int, int>>{{0, 130}, {2, 200}, {3, 10}, {4, 2}, {7, 4}}));
    // Servos are numbered from 0 in the message, so "abc" on the seventh line belongs to servo 5.
    QVERIFY(rig->ui.statusText.contains(u"servo 5"_qs));
    QVERIFY(client->pokes.isEmpty());

    // The same text again changes and sends nothing.
    rig->port.clearRecord();
    // The comparison is made after limiting and rounding: 300 becomes 200 again, equals the cell
    // and is not sent.
    client->arrive(lines({"Command", "130", "5", "300", "10", "2.5", "abc", "", "3.5"}));
    QVERIFY(rig->port.commands().isEmpty());
}

void tst_CommandLink::servoLinesBeyondTheUnitsAreIgnored()
{
    rig->s.grid.setCursor(StepTable::FirstServoRow, 1);
    paste();
    const QString before = rig->allCells();
    // 300 lines of 12 cells: only the first 259 lines and 10 cells count,
    // and only lines 2..9 reach the one unit's servos.
    QStringList text{u"Command"_qs};
    for (int i = 2; i <= 300; ++i)
        text << QStringList(12, u"200"_qs).join(u'\t');
    client->arrive(text.join(u'\r'));
    QCOMPARE(dde->block().lines(), LinkBlock::MaxLines);
    QCOMPARE(rig->pose(1), u"200 200 200 200 200 200 200 200"_qs);
    QCOMPARE(rig->s.grid.rowCount(), 12);
    QCOMPARE(rig->s.grid.stepCount(), 5);
    Q_UNUSED(before);
}

void tst_CommandLink::ownWritesNeverRunCommands()
{
    rig->goOnLine();
    paste();
    // The peer echoes what was poked: no command, nothing sent, nothing poked.
    const QString before = rig->allCells();
    // The echoed text begins with "Command" and holds the values already in the table, so it is
    // read as servo values that change nothing. Without this rule a poke and its echo could chase
    // each other.
    client->arrive(client->linkText());
    QCOMPARE(rig->allCells(), before);
    QVERIFY(rig->port.commands().isEmpty());
    QVERIFY(client->pokes.isEmpty());
    QVERIFY(!client->ownWriteWhileOpen);

    // Every poke writes the link text with the state None, also those of
    // the moves on the way.
    client->arrive(u"SELECT,2"_qs);
    // Two moves on the way from column 1 to 3 and one poke for the command.
    QCOMPARE(client->pokes.size(), 3);
    QVERIFY(!client->ownWriteWhileOpen);
}

void tst_CommandLink::textWaitsWhileAnOperationRuns()
{
    int waiting = 0;
    // With this hook set, arriving text is queued and the hook is called instead. The tests that
    // leave it unset see their text run at once.
    dde->textWaiting = [&] { ++waiting; };
    rig->s.grid.setCursor(StepTable::FirstServoRow, 1);
    paste();
    client->arrive(u"SELECT,1"_qs);
    client->arrive(u"SELECT,2"_qs);
    QCOMPARE(waiting, 2);
    QCOMPARE(rig->s.grid.cursorCol(), 1);
    QVERIFY(dde->hasPending());
    dde->flushPending();
    QVERIFY(!dde->hasPending());
    // Both texts ran, in order of arrival: 1 + 1 = 2, then 2 + 2 = 4. The later one does not
    // replace the earlier, and each command pokes once.
    QCOMPARE(rig->s.grid.cursorCol(), 4);
    QCOMPARE(client->pokes.size(), 2);
}

void tst_CommandLink::waitingTextIsBounded_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QString>("reason");
    // Eight characters are far too few to reach the byte limit, so the number of texts decides
    // here.
    QTest::newRow("many short texts") << 8 << int(CommandLink::MaxPending)
                                      << u"The peer program sent more than the link can keep."_qs;
    // Texts of the longest line the protocol allows: 512 KiB each in memory.
    QTest::newRow("a few long texts")
        << int(256 * 1024) << int(CommandLink::MaxPendingBytes / (512 * 1024))
        << u"The peer program sent more text than the link can keep (4 MB waiting)."_qs;
}

void tst_CommandLink::waitingTextIsBounded()
{
    QFETCH(int, length);
    QFETCH(int, kept);
    QFETCH(QString, reason);
    int waiting = 0;
    dde->textWaiting = [&] { ++waiting; };
    paste();
    const QString text(length, u'1');
    int sent = 0;
    // Stops when the link gives up. The second condition ends the loop a little past the limit if
    // it never does, so the test fails on the counts below instead of running on.
    while (dde->state() != State::None && sent <= kept + 1) {
        client->arrive(text);
        ++sent;
    }
    // The text that overflows ends the conversation without calling the hook, so one more text was
    // sent than was announced.
    QCOMPARE(waiting, kept);
    QCOMPARE(sent, kept + 1);
    // Overflow throws away the whole queue, including the texts that had been accepted.
    QVERIFY(!dde->hasPending());
    QVERIFY(client->log.contains(u"close"_qs));
    QCOMPARE(rig->ui.statusText, u"DDE Conversation Terminated. "_qs + reason);
    QVERIFY(!dde->inConversation()); // the drag panel is back
    // Nothing of the dropped conversation runs later.
    dde->flushPending();
    QVERIFY(client->pokes.isEmpty());
}

void tst_CommandLink::movesPokeOnlyWhileAutomatic()
{
    rig->goOnLine();
    paste();
    rig->robot.moveBetweenSteps(1, 3);
    // One move that goes from step 1 to step 3 pokes once, with the pose it reached.
    QCOMPARE(client->pokes,
             QStringList{lines({"Command", "70", "80", "90", "90", "90", "90", "90", "90"})});
    rig->robot.refreshRobot();
    QCOMPARE(client->pokes.size(), 2);

    dde->endConversation();
    rig->robot.moveBetweenSteps(3, 2);
    rig->robot.refreshRobot();
    QCOMPARE(client->pokes.size(), 2);
}

void tst_CommandLink::goFirstColPokesOnceAtTheEnd()
{
    rig->goOnLine();
    // Walks before the paste, so that these moves cannot show up among the pokes counted below.
    rig->robot.walkTo(4);
    rig->s.grid.setCursor(StepTable::FirstServoRow, 4);
    paste();
    client->arrive(u"GOFIRSTCOL"_qs);
    QCOMPARE(rig->s.currentColumn, 1);
    QCOMPARE(rig->s.grid.cursorCol(), 1);
    QCOMPARE(client->pokes,
             QStringList{lines({"Command", "10", "20", "30", "30", "30", "30", "30", "30"})});
    // The conversation must be Automatic again afterwards, or later moves would no longer poke.
    QCOMPARE(dde->state(), State::Automatic);
}

void tst_CommandLink::autotimeAndColumnCommands()
{
    rig->s.grid.setCursor(StepTable::FirstServoRow, 1);
    paste();
    // Puts a marker in the time row, so that any value the command works out can be told from it.
    rig->s.grid.setCell(StepTable::DtRow, 3, u"1"_qs);
    client->arrive(u"autotime\r99"_qs);
    QVERIFY(rig->s.grid.cell(StepTable::DtRow, 3) != u"1"_qs);
    QCOMPARE(client->pokes.size(), 1);

    StepTable& g = rig->s.grid;
    rig->ui.clipboard.setText(u"on the clipboard"_qs);
    const QString undoCaption = rig->s.undo.caption();
    // Created after the paste, whose own undo record is therefore not counted.
    QSignalSpy undoChanges(&rig->s.undo, &UndoHistory::changed);
    g.setCursor(StepTable::FirstServoRow, 2);
    client->arrive(u"INSERTCOL\r99"_qs);
    QCOMPARE(g.stepCount(), 6);
    // The inserted column is a copy of step 2 placed after it, and it becomes the current column.
    QCOMPARE(rig->pose(3), rig->pose(2));
    QCOMPARE(rig->s.currentColumn, 3);

    g.setSelection(StepTable::InRow, g.lastServoRow(), 4, 5);
    client->arrive(u"DeleteCol\r99"_qs);
    QCOMPARE(g.stepCount(), 4);
    // After the insertion the first servo values ran 10 40 40 70 100 130. Deleting columns 4 and 5
    // moves the step with 130 to column 4, and its header is numbered anew.
    QCOMPARE(rig->pose(4), u"130 140 150 150 150 150 150 150"_qs);
    QCOMPARE(g.cell(StepTable::HeaderRow, 4).section(u'\r', 0, 0), u"4"_qs);
    // Each command ends with a poke of the current column.
    QVERIFY(client->pokes.size() >= 3);
    QCOMPARE(client->pokes.last().section(u'\r', 1, 1),
             g.cell(StepTable::FirstServoRow, rig->s.currentColumn));
    // Only Paste Link recorded undo; the clipboard is untouched.
    QCOMPARE(undoChanges.count(), 0);
    QCOMPARE(rig->s.undo.caption(), undoCaption);
    QCOMPARE(rig->ui.clipboard.text(), u"on the clipboard"_qs);
    // Commands stop: the servo value 99 was never applied.
    QVERIFY(!rig->allCells().contains(u"99"_qs));
}

void tst_CommandLink::append()
{
    RobotConfig& c = rig->s.config;
    // Index 5 bounds servo 1, which is why the 300 in the second text column ends up as 200.
    c.upperLimit[5] = 200;
    // The cursor stands on step 2, yet the empty cells below are filled from step 5: APPEND works
    // from the last step and not from the cursor.
    rig->s.grid.setCursor(StepTable::FirstServoRow, 2);
    rig->s.currentColumn = 2;
    paste();
    // Columns 1 and 2 count; column 3 is empty everywhere, so 4 is not reached.
    client->arrive(u"APPEND\tx\t\t9\r1\t2\r\t300\r5.5\r"_qs);
    StepTable& g = rig->s.grid;
    QCOMPARE(g.stepCount(), 7);
    // Empty cells take the last step column's values; 5.5 rounds to even.
    QCOMPARE(rig->pose(6), u"1 140 6 150 150 150 150 150"_qs);
    // The second text column gives 2 and 300. Its third value is empty and takes the 150 of step
    // 5.
    QCOMPARE(rig->pose(7), u"2 200 150 150 150 150 150 150"_qs);
    QCOMPARE(g.cell(StepTable::HeaderRow, 7).section(u'\r', 0, 0), u"7"_qs);
    QCOMPARE(g.label(7), QString());
    QCOMPARE(g.cell(StepTable::InRow, 7), u"2"_qs);
    QCOMPARE(g.cursorCol(), 7);
    QCOMPARE(g.cell(StepTable::TtRow, 7), g.cell(StepTable::TtRow, 5));
    // The peer gets "Command" back, so the command does not run again.
    QCOMPARE(client->pokes.size(), 1);
    QVERIFY(client->pokes[0].startsWith(u"Command\r"_qs));
}

void tst_CommandLink::fullTableDoesNotGrow_data()
{
    QTest::addColumn<bool>("onLine");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("fromStepsBack"); // where the cursor and the robot start
    // Each case runs in both modes, since On Line the robot has to be stopped at the last step as
    // well as the cursor.
    for (const bool onLine : {false, true}) {
        const char* mode = onLine ? "on line" : "off line";
        QTest::addRow("SELECT past the last step, %s", mode) << onLine << u"SELECT,99"_qs << 0;
        // Starting two steps before the last, SELECT,3 aims at last - 2 + 3 = last + 1, exactly
        // the blank column.
        QTest::addRow("SELECT onto the trailing column from earlier, %s", mode)
            << onLine << u"SELECT,3"_qs << 2;
        QTest::addRow("APPEND, %s", mode) << onLine << u"APPEND\t1\t2"_qs << 0;
    }
}

// A full table: the link's commands leave the cursor and the robot on the
// last step, the blank column blank and the refusal on the status line, and
// the servo values that follow go into the last step.
void tst_CommandLink::fullTableDoesNotGrow()
{
    QFETCH(bool, onLine);
    QFETCH(QString, command);
    QFETCH(int, fromStepsBack);
    Session& s = rig->s;
    test::fillFullTable(s);
    StepTable& g = s.grid;
    if (onLine)
        rig->goOnLine();
    const int last = g.stepCount();
    const int trailing = g.trailingColumn();
    // Every step but the last holds the pose the robot took On Line.
    g.setCursor(StepTable::FirstServoRow + 1, last - fromStepsBack);
    // The cursor is where SELECT counts from and the current column is where the robot stands, so
    // both are set to the same step.
    s.currentColumn = last - fromStepsBack;
    paste();

    client->arrive(command + u"\r1\r2\r3"_qs);
    QCOMPARE(g.columnCount(), StepTable::MaxColumns);
    QCOMPARE(g.cursorCol(), last);
    if (onLine)
        QCOMPARE(s.currentColumn, last);
    // The refusal must still be on the status line after the command's closing poke.
    QCOMPARE(rig->ui.statusText, u"The data grid is full: no more steps can be added."_qs);
    for (int r = 0; r < g.rowCount(); ++r)
        QCOMPARE(g.cell(r, trailing), QString());
    QCOMPARE(client->pokes.last(),
             u"Command\r"_qs + rig->pose(s.currentColumn).replace(u' ', u'\r'));

    // The empty first cell is no command, so 150 goes to servo 0, servo 1 is left alone and 160
    // goes to servo 2.
    client->arrive(u"\r150\r\r160"_qs);
    QCOMPARE(g.cell(StepTable::FirstServoRow, last), u"150"_qs);
    QCOMPARE(g.cell(StepTable::FirstServoRow + 2, last), u"160"_qs);
    for (int r = 0; r < g.rowCount(); ++r)
        QCOMPARE(g.cell(r, trailing), QString());
    if (onLine) {
        // The port record was emptied by the paste. A robot that began on the last step was never
        // sent a value for servo 1, which shows as -1, while one that began two steps back
        // received 141 on its way.
        QCOMPARE(rig->lastPositions(3), (QList<int>{150, fromStepsBack ? 141 : -1, 160}));
        // A value below 127 would mean that the 1, 2 or 3 under the command, or a blank cell, had
        // reached a servo.
        for (const auto& c : rig->port.commands())
            QVERIFY2(c.second >= 127,
                     qPrintable(u"servo %1 sent to %2"_qs.arg(c.first).arg(c.second)));
    }
}

void tst_CommandLink::valuesOnTheBlankColumnLandInAStep_data()
{
    QTest::addColumn<bool>("full");
    QTest::newRow("room for a step") << false;
    QTest::newRow("full table") << true;
}

// Between a key's press and its release the cursor can stand on the blank
// column after the last step; values arriving then go into a step (a new one,
// or the last one of a full table), never into the blank column.
void tst_CommandLink::valuesOnTheBlankColumnLandInAStep()
{
    QFETCH(bool, full);
    Session& s = rig->s;
    StepTable& g = s.grid;
    if (full)
        test::fillFullTable(s);
    const int steps = g.stepCount();
    paste();
    // Set after the paste, because this position is what the arriving values have to cope with.
    g.setCursor(StepTable::FirstServoRow, g.trailingColumn());

    client->arrive(u"\r150\r\r160"_qs);
    // With room in the table a step is added and takes the values, so 5 steps become 6. A full
    // table keeps its count and the last step takes them.
    const int step = full ? steps : steps + 1;
    QCOMPARE(g.stepCount(), step);
    QCOMPARE(g.cursorCol(), step);
    QCOMPARE(g.cell(StepTable::FirstServoRow, step), u"150"_qs);
    QCOMPARE(g.cell(StepTable::FirstServoRow + 2, step), u"160"_qs);
    // The trailing column is looked up again here, since adding a step moves it.
    for (int r = 0; r < g.rowCount(); ++r)
        QCOMPARE(g.cell(r, g.trailingColumn()), QString());
}

void tst_CommandLink::brokenConversationIsReportedOnce()
{
    paste();
    client->failed(u"The peer program closed the link."_qs);
    QCOMPARE(dde->state(), State::None);
    QVERIFY(!dde->inConversation()); // the drag panel is back
    QCOMPARE(rig->ui.statusText,
             u"DDE Conversation Terminated. The peer program closed the link."_qs);
    const auto reports = rig->ui.statusHistory.size();
    // The conversation has already ended, so a second failure adds nothing to the status history.
    client->failed(u"again"_qs);
    QCOMPARE(rig->ui.statusHistory.size(), reports);
    rig->goOnLine();
    rig->robot.moveBetweenSteps(1, 2);
    QVERIFY(client->pokes.isEmpty());
}

void tst_CommandLink::peerTextIsShownEscaped_data()
{
    QTest::addColumn<QString>("from"); // what brings the text
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Holds two control characters, 0x1b and 0x07, among printable ones. Only those two change in
    // the escaped form; brackets, digits and letters stay as they are.
    const QString hostile = u"\x1b]0;owned\x07\x1b[31m"_qs;
    const QString escaped = u"\\x1b]0;owned\\x07\\x1b[31m"_qs;
    QTest::newRow("a SELECT argument")
        << u"select"_qs << hostile
        << u"Link command SELECT needs a whole number of steps, not \""_qs + escaped + u"\"."_qs;
    QTest::newRow("the reason the link broke")
        << u"failed"_qs << hostile << u"DDE Conversation Terminated. "_qs + escaped;
    // Cutting the topic at the last "[" also removes the 0x1b in front of it, so 0x07 is the one
    // control character left to escape.
    QTest::newRow("the topic of the clipboard's link")
        << u"topic"_qs
        << u"\x1b[31mSheet1\x07"_qs
        // The topic runs from the link's last "[".
        << u"DDE Conversation Iniciated. Topic: Calc|[31mSheet1\\x07"_qs;
}

// What a peer sends reaches the status line with its control characters made
// visible: an escape sequence is shown, not acted on.
void tst_CommandLink::peerTextIsShownEscaped()
{
    QFETCH(QString, from);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // The three sources take different routes to the status line: the clipboard when a link is
    // pasted, a command's argument, and the transport's failure reason.
    if (from == u"topic") {
        rig->ui.clipboard.setLinkedText(u"Command"_qs, u"Calc|"_qs + text + u"!R1C1:R9C1"_qs);
        dde->pasteLink();
    } else {
        paste();
        if (from == u"select")
            client->arrive(u"SELECT,"_qs + text + u"\r1"_qs);
        else
            client->failed(text);
    }
    // Only the beginning is compared, because the message about the topic goes on with the item.
    QVERIFY2(rig->ui.statusText.startsWith(shown), qPrintable(rig->ui.statusText));
    // Checks the whole text, so a control character after the compared beginning is caught too.
    for (const QChar c : rig->ui.statusText)
        QVERIFY2(c >= u' ', qPrintable(rig->ui.statusText));
}

QTEST_GUILESS_MAIN(tst_CommandLink)
#include "tst_commandlink.moc"
