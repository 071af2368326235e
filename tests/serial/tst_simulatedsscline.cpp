/*
 * Checks a simulated serial line that takes three-byte commands (255, servo, position) and logs
 * each one when its last byte has arrived. Time moves only by advance() on a FakeClock, so a test
 * writes bytes, moves the clock by a chosen number of byte times and compares the queue length,
 * the log and the pose. A byte lasts ten bit times, 10 / baud seconds. The data functions fill
 * tables whose rows the test of the same name fetches, each row on a fresh clock and line.
 */
#include "serial/SimulatedSscLine.h"
#include "support/FakeClock.h"

#include <QTest>
#include <cmath>

using kavrel::LineSettings;
using kavrel::SimulatedSscLine;
using kavrel::test::FakeClock;
using Arrival = SimulatedSscLine::Arrival;

Q_DECLARE_METATYPE(std::vector<Arrival>)

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

// Whole commands with differing contents: number 40 is 255, 40, 24, since 280 % 256 = 24. Number
// 73 has position 255 and number 255 addresses servo 255, so long streams also carry 255 where it
// is no sync.
QByteArray commands(int count)
{
    QByteArray b;
    for (int i = 0; i < count; ++i)
        b += bytes({255, i % 256, (i * 7) % 256});
    return b;
}

} // namespace

class tst_SimulatedSscLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void discardKeepsOnlyTheCommandOnTheWire_data();
    void discardKeepsOnlyTheCommandOnTheWire();
    void drainsAtTheLineRate_data();
    void drainsAtTheLineRate();
    void consecutiveWritesFollowEachOther();
    void decodesLikeAnSscUnit_data();
    void decodesLikeAnSscUnit();
    void commandCountsWhenItsLastByteArrives();
    void rateChangeAppliesToBytesStillQueued();
    void closedAndFailedLine();
    void recordsWritesAsMade();
};

// Written at t = 0, the line holds n - floor(t * baud / 10) bytes at time t.
// Times are taken half a byte into a byte so that no case sits on a boundary.
void tst_SimulatedSscLine::drainsAtTheLineRate_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("size");
    QTest::addColumn<double>("bytesOfTime");
    QTest::addColumn<int>("steps");

    QTest::newRow("9600, 1023 bytes, right after the write") << 9600 << 1023 << 0.5 << 1;
    QTest::newRow("9600, 1023 bytes, after 480.5 byte times") << 9600 << 1023 << 480.5 << 1;
    QTest::newRow("9600, 1023 bytes, one byte left") << 9600 << 1023 << 1022.5 << 1;
    QTest::newRow("9600, 1023 bytes, all gone") << 9600 << 1023 << 1023.5 << 1;
    QTest::newRow("2400, 1023 bytes, after 100.5 byte times") << 2400 << 1023 << 100.5 << 1;
    // Each step is 0.7005 of a byte time, so a line that rounded down at every poll and forgot the
    // rest would never send a byte; 1023 - 700 = 323 must remain.
    QTest::newRow("2400, 1023 bytes, in 1000 small steps") << 2400 << 1023 << 700.5 << 1000;
    // About 125 s of line time, long enough for a small error in the rate to add up to a whole
    // byte.
    QTest::newRow("2400, 30000 bytes, long stream") << 2400 << 30000 << 29999.5 << 1;
    QTest::newRow("9600, 3 bytes, a single command") << 9600 << 3 << 2.5 << 1;
}

void tst_SimulatedSscLine::drainsAtTheLineRate()
{
    QFETCH(int, baud);
    QFETCH(int, size);
    QFETCH(double, bytesOfTime);
    QFETCH(int, steps);

    FakeClock clock;
    SimulatedSscLine line(clock);
    QVERIFY(line.open(0, LineSettings{baud}));
    // One command more than size / 3 is built and then cut, so that a size that is no multiple of
    // 3 would be filled too: 1023 gives 342 commands, 1026 bytes, cut to 1023.
    QVERIFY(line.write(commands(size / 3 + 1).left(size)));
    QCOMPARE(line.pendingOutput(), size);

    const double seconds = bytesOfTime * 10.0 / baud;
    for (int i = 0; i < steps; ++i) {
        clock.advance(seconds / steps);
        line.pendingOutput(); // polling on the way must not change the pace
    }
    const int sent = static_cast<int>(std::floor(bytesOfTime));
    QCOMPARE(line.pendingOutput(), std::max(0, size - sent));
}

void tst_SimulatedSscLine::consecutiveWritesFollowEachOther()
{
    FakeClock clock;
    SimulatedSscLine line(clock);
    QVERIFY(line.open(0, LineSettings{2400}));
    const double byte = 10.0 / 2400;

    // Written while the line is busy: the next start bit follows the last
    // stop bit, with no gap and no overlap.
    QVERIFY(line.write(bytes({255, 1, 10})));
    clock.advance(1.5 * byte);
    QVERIFY(line.write(bytes({255, 2, 20})));
    QCOMPARE(line.pendingOutput(), 5);
    // Written on an idle line: it starts when written.
    clock.advance(10.0);
    // The first six bytes were gone after 25 ms, so this command is timed from its own write:
    // 0.00625 + 10 + 0.0125 = 10.01875 s.
    QVERIFY(line.write(bytes({255, 3, 30})));
    clock.advance(10.0);

    const std::vector<Arrival>& log = line.log();
    QCOMPARE(log.size(), 3u);
    QCOMPARE(log[0].time, 3 * byte);
    QCOMPARE(log[1].time, 6 * byte);
    QCOMPARE(log[2].time, 1.5 * byte + 10.0 + 3 * byte);
}

void tst_SimulatedSscLine::decodesLikeAnSscUnit_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<std::vector<Arrival>>("expected");
    QTest::addColumn<int>("skipped");

    // Times are in byte times at 1000 baud (0.01 s per byte).
    auto at = [](int byteCount, int servo, int position) {
        return Arrival{byteCount * 0.01, servo, position};
    };
    QTest::newRow("one command") << bytes({255, 0, 128}) << std::vector{at(3, 0, 128)} << 0;
    QTest::newRow("position 255 is a position")
        << bytes({255, 5, 255, 255, 6, 0}) << std::vector{at(3, 5, 255), at(6, 6, 0)} << 0;
    QTest::newRow("servo 255 is a servo")
        << bytes({255, 255, 7}) << std::vector{at(3, 255, 7)} << 0;
    QTest::newRow("all three bytes 255")
        << bytes({255, 255, 255}) << std::vector{at(3, 255, 255)} << 0;
    QTest::newRow("bytes before the first sync are dropped")
        << bytes({1, 2, 3, 255, 4, 5}) << std::vector{at(6, 4, 5)} << 3;
    // The next sync is taken as servo 1's position, which leaves 2 and 50 without a sync: two
    // skipped bytes, then 255, 3, 60 completes at byte 8.
    QTest::newRow("lost position byte: one wrong command, then back in step")
        << bytes({255, 1, /* lost */ 255, 2, 50, 255, 3, 60})
        << std::vector{at(3, 1, 255), at(8, 3, 60)} << 2;
    // The stray 255 acts as the sync and the real one as the servo, giving servo 255 position 2;
    // 20 is skipped and servo 2 gets nothing.
    QTest::newRow("stray 255 between commands costs the next command")
        << bytes({255, 1, 10, 255, 255, 2, 20, 255, 3, 30})
        << std::vector{at(3, 1, 10), at(6, 255, 2), at(10, 3, 30)} << 1;
    // Bytes of a command still waiting for its end do not count as skipped either.
    QTest::newRow("unfinished command is not taken")
        << bytes({255, 1, 10, 255, 9}) << std::vector{at(3, 1, 10)} << 0;
}

void tst_SimulatedSscLine::decodesLikeAnSscUnit()
{
    QFETCH(QByteArray, stream);
    QFETCH(std::vector<Arrival>, expected);
    QFETCH(int, skipped);

    FakeClock clock;
    SimulatedSscLine line(clock);
    QVERIFY(line.open(0, LineSettings{1000}));
    QVERIFY(line.write(stream));
    clock.advance(stream.size() * 0.01 + 1.0);

    const std::vector<Arrival>& log = line.log();
    // A failed QCOMPARE leaves the function, so the loop never indexes past the end of expected.
    QCOMPARE(log.size(), expected.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        QCOMPARE(log[i].servo, expected[i].servo);
        QCOMPARE(log[i].position, expected[i].position);
        QVERIFY2(std::abs(log[i].time - expected[i].time) < 1e-12, qPrintable(QString::number(i)));
    }
    QCOMPARE(line.skippedBytes(), skipped);
    // The pose that follows from the arrivals alone: -1 for a servo no command has reached,
    // otherwise its latest position.
    std::array<int, 256> pose;
    pose.fill(-1);
    for (const Arrival& a : expected)
        pose[static_cast<std::size_t>(a.servo)] = a.position;
    QCOMPARE(line.pose(), pose);
}

void tst_SimulatedSscLine::commandCountsWhenItsLastByteArrives()
{
    FakeClock clock;
    SimulatedSscLine line(clock);
    QVERIFY(line.open(0, LineSettings{2400}));
    clock.advance(1.0);
    QVERIFY(line.write(bytes({255, 12, 200})));
    // 30 bit times at 2400 baud: 12.5 ms.
    clock.advance(0.0124);
    QCOMPARE(line.position(12), -1);
    QVERIFY(line.log().empty());
    clock.advance(0.0002);
    QCOMPARE(line.position(12), 200);
    // The arrival carries the moment the last byte ended, 1.0125 s, not the 1.0126 s at which the
    // test looks.
    QCOMPARE(line.log().front().time, 1.0 + 30.0 / 2400);
    QCOMPARE(line.pose()[12], 200);
    QCOMPARE(line.pose()[13], -1);

    // A command split over two writes is taken when its last byte arrives.
    QVERIFY(line.write(bytes({255, 12})));
    // The line falls idle here for nearly half a second in mid-command; the two bytes must still
    // be remembered afterwards.
    clock.advance(0.5);
    QCOMPARE(line.position(12), 200);
    QVERIFY(line.write(bytes({17})));
    clock.advance(0.5);
    QCOMPARE(line.position(12), 17);
    QCOMPARE(line.log().size(), 2u);
}

void tst_SimulatedSscLine::rateChangeAppliesToBytesStillQueued()
{
    FakeClock clock;
    SimulatedSscLine line(clock);
    QVERIFY(line.open(0, LineSettings{9600}));
    QVERIFY(line.write(commands(100))); // 300 bytes
    clock.advance(100.5 * 10.0 / 9600);
    QCOMPARE(line.pendingOutput(), 200);

    line.setLineSettings(LineSettings{2400});
    QCOMPARE(line.lineSettings().baud, 2400);
    // In these 0.21 s the line sends 50 bytes, 200 - 50 = 150; at 9600 baud the same time would
    // have emptied the queue.
    clock.advance(50.5 * 10.0 / 2400);
    QCOMPARE(line.pendingOutput(), 150);
    clock.advance(150.0 * 10.0 / 2400);
    QCOMPARE(line.pendingOutput(), 0);
    QCOMPARE(line.log().size(), 100u);
}

void tst_SimulatedSscLine::closedAndFailedLine()
{
    FakeClock clock;
    SimulatedSscLine line(clock);
    QVERIFY(!line.isOpen());
    QVERIFY(!line.write(bytes({255, 0, 0})));
    QVERIFY(!line.errorString().isEmpty());
    // A line that was never opened has 0 pending; a failed one answers -1, as after unplug()
    // below.
    QCOMPARE(line.pendingOutput(), 0);

    // Closing does not throw queued bytes away: they finish arriving.
    QVERIFY(line.open(0, LineSettings{9600}));
    QVERIFY(line.write(bytes({255, 3, 33})));
    line.close();
    QVERIFY(!line.isOpen());
    clock.advance(1.0);
    QCOMPARE(line.position(3), 33);

    // A pulled adapter: bytes in flight are lost, the port reports failure
    // until it is opened again.
    QVERIFY(line.open(0, LineSettings{9600}));
    QVERIFY(line.write(bytes({255, 4, 44})));
    line.unplug();
    QCOMPARE(line.pendingOutput(), -1);
    QVERIFY(!line.write(bytes({255, 4, 45})));
    QVERIFY(!line.errorString().isEmpty());
    // isOpen() does not reveal the failure; the -1 and the refused write do.
    QVERIFY(line.isOpen());
    clock.advance(1.0);
    QCOMPARE(line.position(4), -1);
    QVERIFY(line.open(0, LineSettings{9600}));
    QCOMPARE(line.pendingOutput(), 0);
    QVERIFY(line.write(bytes({255, 4, 46})));
    clock.advance(1.0);
    // 44 was lost in flight and 45 refused, so 46 is the first position servo 4 gets.
    QCOMPARE(line.position(4), 46);

    line.close();
    line.setOpenRefused(true);
    QVERIFY(!line.open(0, LineSettings{9600}));
    QVERIFY(!line.isOpen());
    QVERIFY(!line.errorString().isEmpty());
    line.setOpenRefused(false);
    QVERIFY(line.open(0, LineSettings{9600}));
}

void tst_SimulatedSscLine::recordsWritesAsMade()
{
    FakeClock clock;
    SimulatedSscLine line(clock);
    QVERIFY(line.open(0, LineSettings{9600}));
    const QByteArray stream = commands(682); // 2046 bytes
    QVERIFY(line.write(QByteArrayView(stream).first(1023)));
    QVERIFY(line.write(QByteArrayView(stream).sliced(1023)));
    QVERIFY(line.write(QByteArrayView()));
    QCOMPARE(line.writeSizes(), (std::vector<qsizetype>{1023, 1023, 0}));
    QCOMPARE(line.writtenBytes(), stream);
    QCOMPARE(line.pendingOutput(), 2046); // nothing has arrived yet

    clock.advance(10.0);
    QCOMPARE(line.log().size(), 682u);
    line.clearRecord();
    QVERIFY(line.log().empty());
    QVERIFY(line.writeSizes().empty());
    QVERIFY(line.writtenBytes().isEmpty());
    // Servo 169 was last set by command 681, to 4767 % 256 = 159.
    QCOMPARE(line.position(681 % 256), (681 * 7) % 256); // the pose stays
}

void tst_SimulatedSscLine::discardKeepsOnlyTheCommandOnTheWire_data()
{
    QTest::addColumn<double>("bytesSent"); // line time of the stop, in byte times
    QTest::addColumn<int>("arrived");      // commands that arrive in all
    QTest::newRow("before the first byte has begun") << 0.0 << 0;
    QTest::newRow("in the sync byte") << 0.5 << 1;
    QTest::newRow("in the servo byte") << 1.5 << 1;
    QTest::newRow("in the position byte") << 2.5 << 1;
    // Four commands take 12 bytes; 13.2 lies in the fifth, which is finished and makes five.
    QTest::newRow("in the fifth command's servo byte") << 13.2 << 5;
}

// A stop drops what has not begun to leave; the command being sent is
// finished, so that the unit does not take the next command's sync for a
// position.
void tst_SimulatedSscLine::discardKeepsOnlyTheCommandOnTheWire()
{
    QFETCH(double, bytesSent);
    QFETCH(int, arrived);
    FakeClock clock;
    SimulatedSscLine line(clock);
    line.open(0, LineSettings{2400});
    const double byteTime = 10.0 / 2400;
    line.write(commands(40));
    clock.advance(bytesSent * byteTime);
    line.discardOutput();
    QVERIFY(line.pendingOutput() <= 3);
    // Runs to the end of the command on the wire: ceil(13.2 / 3) * 3 = 15 byte times, of which
    // 13.2 have passed. The added nanosecond keeps rounding from leaving the last byte just short.
    clock.advance(std::ceil(bytesSent / 3.0) * 3 * byteTime + 1e-9 - bytesSent * byteTime);
    QCOMPARE(line.pendingOutput(), 0);
    // All 40 commands would need only 0.5 s, so one that escaped the discard would be in the log
    // by now.
    clock.advance(100);
    QCOMPARE(int(line.log().size()), arrived);
    QCOMPARE(line.skippedBytes(), 0);

    // The next command follows at once and is taken whole.
    line.write(bytes({255, 3, 99}));
    clock.advance(3 * byteTime + 1e-9);
    QCOMPARE(int(line.log().size()), arrived + 1);
    QCOMPARE(line.position(3), 99);
}

QTEST_GUILESS_MAIN(tst_SimulatedSscLine)
#include "tst_simulatedsscline.moc"
