/*
 * Runs whole conversations between a LinkPeer, which serves a name, topic and item, and a
 * LocalLinkTransport, which connects to it as the client. Before each test init() points
 * XDG_RUNTIME_DIR at one temporary folder, so the tests share that folder and stay out of the
 * user's own. Where peer and client live in the same thread, neither sees the other's bytes until
 * the event loop runs, which is why results are awaited with the QTRY macros. Raw sockets and raw
 * bytes produce the faults that a regular client or peer would not, and the last test talks to the
 * peer as a separate program.
 */
#include "remote/LinkPeer.h"
#include "remote/LocalEndpoint.h"
#include "remote/LocalLinkTransport.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace kavrel;
using State = LinkTransport::State;

// The conversation over real local sockets, with the peer in the same process
// (or the peer program), in a private runtime folder of the test's own.
class tst_LocalLinkTransport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void socketPathRefusesWhatIsNoName_data();
    void socketPathRefusesWhatIsNoName();
    void runtimeFolderMustBePrivate();
    void peerCredentials();
    void conversation();
    void peerRefusesAnotherTopic();
    void peerFailures_data();
    void peerFailures();
    void noPeer();
    void secondPeerOnTheSameName();
    void peerBoundsItsConnections();
    void peerDropsIdleConnections();
    void peerKeepsListeningWithoutDescriptors();
    void peerProgram();

private:
    QTemporaryDir runtime;
};

void tst_LocalLinkTransport::init()
{
    QVERIFY(runtime.isValid());
    // Set again before every test function and data row, because runtimeFolderMustBePrivate leaves
    // the variable unset.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
}

void tst_LocalLinkTransport::socketPathRefusesWhatIsNoName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << u"Calc"_qs << true;
    QTest::newRow("dots, dashes, underscores") << u"my-peer_2.1"_qs << true;
    QTest::newRow("64 characters") << QString(64, u'a') << true;
    QTest::newRow("parent folder") << u"../x"_qs << false;
    QTest::newRow("dot dot") << u".."_qs << false;
    QTest::newRow("slash") << u"a/b"_qs << false;
    QTest::newRow("absolute") << u"/tmp/x"_qs << false;
    QTest::newRow("hidden") << u".x"_qs << false;
    QTest::newRow("blank") << u"a b"_qs << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("65 characters") << QString(65, u'a') << false;
    QTest::newRow("non-ASCII letter") << u"pe\u00e9r"_qs << false;
    // The literal carries its length, so the NUL is inside the name. Built from a plain C string,
    // the name would end at "a" and be valid.
    QTest::newRow("NUL") << QString(u"a\0b"_qs) << false;
}

void tst_LocalLinkTransport::socketPathRefusesWhatIsNoName()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QString error;
    const std::optional<QString> path = endpoint::socketPath(name, &error);
    QCOMPARE(path.has_value(), valid);
    if (path) {
        // An accepted name must land directly in the link folder: "Calc" becomes
        // kavrel-link/Calc.sock below the runtime folder.
        QCOMPARE(QFileInfo(*path).absolutePath(), runtime.path() + u"/kavrel-link"_qs);
        QCOMPARE(QFileInfo(*path).fileName(), name + u".sock"_qs);
    } else {
        QVERIFY(error.contains(u"not a valid application name"_qs));
    }
}

void tst_LocalLinkTransport::runtimeFolderMustBePrivate()
{
    QString error;
    const std::optional<QString> dir = endpoint::socketDirectory(&error);
    QVERIFY2(dir, qPrintable(error));
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(*dir).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, which must give access to the
    // owner alone.
    QCOMPARE(st.st_mode & 0777, 0700u);

    ::chmod(QFile::encodeName(*dir).constData(), 0755);
    // A folder that others can enter is refused, not quietly narrowed. The mode is put back below
    // because later tests use the same folder.
    QVERIFY(!endpoint::socketPath(u"Calc"_qs, &error));
    QVERIFY(error.contains(u"open to other users"_qs));
    ::chmod(QFile::encodeName(*dir).constData(), 0700);

    qputenv("XDG_RUNTIME_DIR", "relative/dir");
    QVERIFY(!endpoint::socketPath(u"Calc"_qs, &error));
    QVERIFY(error.contains(u"absolute"_qs));
    qunsetenv("XDG_RUNTIME_DIR");
    QVERIFY(!endpoint::socketPath(u"Calc"_qs, &error));
    QVERIFY(error.contains(u"not set"_qs));
}

void tst_LocalLinkTransport::peerCredentials()
{
    int fds[2];
    // Both ends belong to this process, so the uid read from either one must be our own.
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const std::optional<uid_t> uid = endpoint::peerUid(fds[0]);
    ::close(fds[0]);
    ::close(fds[1]);
    QCOMPARE(uid, std::optional<uid_t>(::getuid()));
    QVERIFY(endpoint::acceptablePeer(uid, ::getuid()));
    QVERIFY(!endpoint::acceptablePeer(uid, ::getuid() + 1));
    // No credentials can be read from descriptor -1, and an unknown peer has to count as a refused
    // one.
    QVERIFY(!endpoint::acceptablePeer(endpoint::peerUid(-1), ::getuid()));
}

void tst_LocalLinkTransport::conversation()
{
    // The peer is given the topic with its folder, while the client asks for "[robot.xls]Sheet1"
    // without one; the two must still match.
    LinkPeer peer(u"peer"_qs, u"C:\\x\\[robot.xls]Sheet1"_qs, u"R1C1:R9C1"_qs);
    QString error;
    QVERIFY2(peer.listen(&error), qPrintable(error));
    QSignalSpy opened(&peer, &LinkPeer::opened);
    QSignalSpy poked(&peer, &LinkPeer::poked);

    LocalLinkTransport client;
    QStringList arrived;
    QStringList failures;
    client.textArrived = [&](const QString& t) { arrived << t; };
    client.failed = [&](const QString& r) { failures << r; };
    client.setTarget(u"peer|[robot.xls]Sheet1"_qs, u"R1C1:R9C1"_qs);
    QVERIFY2(client.setState(State::Manual), qPrintable(client.lastError()));
    client.setLinkText(u"Command\r127\t\\x"_qs);
    QVERIFY(client.poke());
    QVERIFY(client.setState(State::Automatic));
    // poke() returns before the peer has read anything, so its arrival is awaited. OPEN went ahead
    // of POKE on the same socket, so the opened signal needs no wait of its own.
    QTRY_COMPARE(poked.size(), 1);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0][0].toString(), u"peer|[robot.xls]Sheet1"_qs);
    QCOMPARE(poked[0][0].toString(), u"Command\r127\t\\x"_qs);

    // The None round of a poke keeps the connection.
    client.setState(State::None);
    // In state None a poke is refused although the socket is still open. The single conversation
    // counted below shows that going back to Manual did not connect anew.
    QVERIFY(!client.poke());
    QVERIFY(client.setState(State::Manual));
    QCOMPARE(peer.conversations(), 1);

    // The client is in Manual, not Automatic, and new item text must still reach it, both through
    // the callback and in linkText().
    peer.setItemText(u"SELECT,1\r5"_qs);
    QTRY_COMPARE(arrived, QStringList{u"SELECT,1\r5"_qs});
    QCOMPARE(client.linkText(), u"SELECT,1\r5"_qs);

    QSignalSpy closed(&peer, &LinkPeer::closed);
    client.close();
    QTRY_COMPARE(closed.size(), 1);
    QCOMPARE(client.state(), State::None);
    // A close that the client asked for itself is not reported as a failure.
    QVERIFY(failures.isEmpty());
}

void tst_LocalLinkTransport::peerRefusesAnotherTopic()
{
    LinkPeer peer(u"peer"_qs, u"Sheet1"_qs, u"R1C1:R9C1"_qs);
    QVERIFY(peer.listen());
    LocalLinkTransport client;
    QStringList failures;
    client.failed = [&](const QString& r) { failures << r; };
    client.setTarget(u"peer|Sheet2"_qs, u"R1C1:R9C1"_qs);
    // This succeeds because connecting does not wait for the peer's verdict on the topic. The
    // refusal comes later through the failed callback and puts the state back to None.
    QVERIFY(client.setState(State::Automatic));
    QTRY_COMPARE(failures.size(), 1);
    QVERIFY(failures[0].contains(u"refused"_qs));
    QCOMPARE(client.state(), State::None);
}

void tst_LocalLinkTransport::peerFailures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("garbage") << QByteArray("\x01\x02 nonsense\n") << u"unknown message"_qs;
    // The message is well formed but goes the wrong way: pokes travel from client to peer.
    QTest::newRow("a poke from the peer") << QByteArray("POKE\tx\n") << u"may not"_qs;
    QTest::newRow("endless line") << QByteArray(linkproto::MaxLineBytes + 10, 'x')
                                  << u"longer than"_qs;
    QTest::newRow("close") << QByteArray("CLOSE\n") << u"ended the conversation"_qs;
    // Empty bytes are never sent; they tell peerFailures to destroy the peer instead.
    QTest::newRow("disconnect") << QByteArray() << u"closed the link"_qs;
}

void tst_LocalLinkTransport::peerFailures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    auto peer = std::make_unique<LinkPeer>(u"peer"_qs, u"S"_qs, u"I"_qs);
    QVERIFY(peer->listen());
    LocalLinkTransport client;
    QStringList arrived;
    QStringList failures;
    client.textArrived = [&](const QString& t) { arrived << t; };
    client.failed = [&](const QString& r) { failures << r; };
    client.setTarget(u"peer|S"_qs, u"I"_qs);
    QVERIFY(client.setState(State::Automatic));
    // The client's setState returns before the peer has read OPEN, so wait until the conversation
    // counts before the peer sends into it.
    QTRY_COMPARE(peer->conversations(), 1);
    // A good message first: it still arrives.
    peer->setItemText(u"1"_qs);
    if (bytes.isEmpty())
        peer.reset();
    else
        peer->sendRaw(bytes + linkproto::encode({u"ADVISE"_qs, {u"after"_qs}}));
    QTRY_COMPARE(failures.size(), 1);
    QVERIFY2(failures[0].contains(reason), qPrintable(failures[0]));
    // The ADVISE that follows the bad bytes in the same write must not be delivered.
    QCOMPARE(arrived, QStringList{u"1"_qs});
    QCOMPARE(client.state(), State::None);
    QVERIFY(!client.connected());
    // Gives the event loop time to deliver any late socket signal; one fault must be reported
    // once, not again when the connection goes down.
    QTest::qWait(50);
    QCOMPARE(failures.size(), 1);
}

void tst_LocalLinkTransport::noPeer()
{
    LocalLinkTransport client;
    client.setTarget(u"nobody|S"_qs, u"I"_qs);
    QVERIFY(!client.setState(State::Manual));
    QCOMPARE(client.state(), State::None);
    QVERIFY(client.lastError().contains(u"no program serves nobody"_qs));
    client.setTarget(u"../etc|S"_qs, u"I"_qs);
    QVERIFY(!client.setState(State::Manual));
    // The reason must come from the name check, not from a failed connection attempt.
    QVERIFY(client.lastError().contains(u"not a valid application name"_qs));
}

void tst_LocalLinkTransport::secondPeerOnTheSameName()
{
    {
        LinkPeer first(u"twice"_qs, u"S"_qs, u"I"_qs);
        QVERIFY(first.listen());
        LinkPeer second(u"twice"_qs, u"S"_qs, u"I"_qs);
        QString error;
        // The first peer is still alive here, so the name really is in use; it is released when
        // the block ends.
        QVERIFY(!second.listen(&error));
        QVERIFY(error.contains(u"already served"_qs));
    }
    // A socket file nobody answers on any more is replaced.
    const QString path = *endpoint::socketPath(u"twice"_qs);
    QFile stale(path);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    LinkPeer third(u"twice"_qs, u"S"_qs, u"I"_qs);
    QString error;
    QVERIFY2(third.listen(&error), qPrintable(error));
}

namespace {

// A client that connects and then does only what the test makes it do.
std::unique_ptr<QLocalSocket> rawClient(const QString& path)
{
    auto s = std::make_unique<QLocalSocket>();
    s->connectToServer(path);
    // Being connected only means waiting in the listening socket's queue. The peer runs in this
    // same thread and accepts, or refuses, once the event loop turns, so a returned socket says
    // nothing yet about the peer's decision.
    if (!s->waitForConnected(2000))
        return nullptr;
    return s;
}

// Opens a conversation on the peer served as "peer|S", item "I".
bool openConversation(LocalLinkTransport& client)
{
    client.setTarget(u"peer|S"_qs, u"I"_qs);
    return client.setState(State::Automatic);
}

} // namespace

void tst_LocalLinkTransport::peerBoundsItsConnections()
{
    LinkPeer peer(u"peer"_qs, u"S"_qs, u"I"_qs);
    // Room for three connections, with a time-out far above the 300 of the idle test, so that
    // these silent clients are not dropped for idleness first.
    peer.setLimits(3, 60000);
    QVERIFY(peer.listen());
    QSignalSpy refused(&peer, &LinkPeer::refused);
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(rawClient(peer.socketPath()));
        QVERIFY(clients.back());
    }
    // Connections are taken in order: of five clients the first three fill the room, and the
    // fourth and fifth, indices 3 and 4, are turned away.
    QTRY_COMPARE(refused.size(), 2);
    QVERIFY(refused[0][0].toString().contains(u"3 connections are open"_qs));
    QCOMPARE(peer.connections(), 3);
    QTRY_COMPARE(clients[3]->state(), QLocalSocket::UnconnectedState);
    QTRY_COMPARE(clients[4]->state(), QLocalSocket::UnconnectedState);
    QCOMPARE(clients[0]->state(), QLocalSocket::ConnectedState);

    // Once one leaves there is room again.
    clients[0]->disconnectFromServer();
    QTRY_COMPARE(peer.connections(), 2);
    LocalLinkTransport client;
    QVERIFY2(openConversation(client), qPrintable(client.lastError()));
    // Opening succeeds on the client's side even when the peer is full, so only the peer's own
    // count proves that there was room.
    QTRY_COMPARE(peer.conversations(), 1);
}

// A connection that opens no conversation, or stops in the middle of a line,
// is dropped after the time-out; an open conversation that is merely quiet
// stays.
void tst_LocalLinkTransport::peerDropsIdleConnections()
{
    LinkPeer peer(u"peer"_qs, u"S"_qs, u"I"_qs);
    peer.setLimits(LinkPeer::MaxConnections, 300);
    QVERIFY(peer.listen());
    auto silent = rawClient(peer.socketPath());
    auto halfLine = rawClient(peer.socketPath());
    QVERIFY(silent && halfLine);
    // Without a line end the OPEN never completes, so this client is dropped for having no
    // conversation.
    halfLine->write("OPEN\tpeer|S\tI");
    halfLine->flush();
    LocalLinkTransport quiet;
    QVERIFY2(openConversation(quiet), qPrintable(quiet.lastError()));
    auto halfAfterOpen = rawClient(peer.socketPath());
    QVERIFY(halfAfterOpen);
    // Here OPEN is complete and the conversation stands, but the POKE after it is cut short. An
    // open conversation does not excuse a half-sent line, and the reason given differs from the
    // one above.
    halfAfterOpen->write("OPEN\tpeer|S\tI\nPOKE\tnever ");
    halfAfterOpen->flush();

    QTRY_VERIFY_WITH_TIMEOUT(silent->state() == QLocalSocket::UnconnectedState, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(halfLine->state() == QLocalSocket::UnconnectedState, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(halfAfterOpen->state() == QLocalSocket::UnconnectedState, 10000);
    // What the peer wrote before it closed can still be read from the socket's buffer after the
    // disconnect.
    QVERIFY(halfLine->readAll().startsWith("ERROR\tno conversation opened"));
    const QByteArray afterOpen = halfAfterOpen->readAll();
    QVERIFY2(afterOpen.startsWith("ERROR\ta line left unfinished"), afterOpen.constData());
    QCOMPARE(peer.connections(), 1);
    QCOMPARE(peer.conversations(), 1);
    QVERIFY(quiet.connected());
    // Being counted is not enough: new text shows that the quiet conversation still works.
    peer.setItemText(u"still there"_qs);
    QTRY_COMPARE(quiet.linkText(), u"still there"_qs);
}

// When the process has no file descriptor left, a connection cannot be
// accepted; it is refused, and the peer keeps its socket and listens on.
void tst_LocalLinkTransport::peerKeepsListeningWithoutDescriptors()
{
    LinkPeer peer(u"peer"_qs, u"S"_qs, u"I"_qs);
    QVERIFY(peer.listen());
    QSignalSpy refused(&peer, &LinkPeer::refused);

    rlimit old{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &old), 0);
    std::vector<int> fillers;
    {
        // A low limit, so that the table fills quickly; everything is given
        // back when this block ends, whatever happens in it.
        struct Restore
        {
            // QVERIFY and QCOMPARE leave the test function when they fail, so code at the end of
            // the block could be skipped; a destructor is not.
            rlimit limit;
            // Held by reference, because the vector is filled after this object is made.
            std::vector<int>& fds;
            ~Restore()
            {
                for (int fd : fds)
                    ::close(fd);
                fds.clear();
                ::setrlimit(RLIMIT_NOFILE, &limit);
            }
        } restore{old, fillers};
        rlimit low = old;
        // Only the soft limit is lowered, and never raised: 1024 becomes 512, while 256 stays 256.
        // With the hard limit untouched, the old value can be set again without privileges.
        low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 512);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        for (int fd; (fd = ::dup(0)) >= 0;)
            fillers.push_back(fd);
        // Tells a full table from another reason for dup to fail, such as a closed standard input.
        QCOMPARE(errno, EMFILE);
        // One descriptor for the client; none for the peer to accept with.
        QVERIFY(!fillers.empty());
        ::close(fillers.back());
        // Its number will be reused by the client's socket, so it must leave the list or the
        // destructor would close it a second time.
        fillers.pop_back();
        auto client = rawClient(peer.socketPath());
        QVERIFY(client);
        // Not kept waiting: the connection is closed at once.
        QTRY_COMPARE(client->state(), QLocalSocket::UnconnectedState);
    }
    QVERIFY(QFileInfo::exists(peer.socketPath()));
    QVERIFY(!refused.isEmpty());
    QVERIFY2(refused[0][0].toString().contains(u"no file descriptor left"_qs),
             qPrintable(refused[0][0].toString()));
    // The socket file alone does not prove that anyone listens on it; a new conversation does.
    LocalLinkTransport client;
    QVERIFY2(openConversation(client), qPrintable(client.lastError()));
    QTRY_COMPARE(peer.conversations(), 1);
}

void tst_LocalLinkTransport::peerProgram()
{
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_RUNTIME_DIR"_qs, runtime.path());
    peer.setProcessEnvironment(env);
    peer.start(QStringLiteral(KAVREL_LINK_PEER_PATH), {u"--no-clipboard"_qs, u"tried"_qs});
    QVERIFY(peer.waitForStarted());
    QByteArray err;
    // Each read takes the output away and a line may come in pieces, so the pieces are collected.
    // The client may connect only after this line, since before it the name may not be served yet.
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += peer.readAllStandardError()).contains("serving tried|Sheet1!R1C1:R9C1"), 10000);

    LocalLinkTransport client;
    QStringList arrived;
    client.textArrived = [&](const QString& t) { arrived << t; };
    client.setTarget(u"tried|Sheet1"_qs, u"R1C1:R9C1"_qs);
    QVERIFY2(client.setState(State::Manual), qPrintable(client.lastError()));
    client.setLinkText(u"Command\r127\r1;2"_qs);
    QVERIFY(client.poke());
    QVERIFY(client.setState(State::Automatic));
    QByteArray out;
    // The program prints a line break as a semicolon and a real semicolon with a backslash before
    // it, so "Command", "127" and "1;2" come out as Command;127;1\;2.
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += peer.readAllStandardOutput()).contains("poke Command;127;1\\;2\n"), 10000);
    QVERIFY(out.contains("open tried|Sheet1 R1C1:R9C1\n"));

    // The same notation read backwards: a bare semicolon starts a new line, TAB still separates
    // cells, and the escaped semicolon arrives as text on the third line.
    peer.write("SELECT,1;130\t7;\\;\n");
    QTRY_COMPARE_WITH_TIMEOUT(arrived, QStringList{u"SELECT,1\r130\t7\r;"_qs}, 10000);

    // The end of its standard input is what tells the program to finish, and it must do so with
    // exit code 0.
    peer.closeWriteChannel();
    QVERIFY(peer.waitForFinished(10000));
    QCOMPARE(peer.exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_LocalLinkTransport)
#include "tst_locallinktransport.moc"
