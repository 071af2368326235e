/*
 * Checks the way from a text block of steps to the bytes sent to the servos. string2Array reads
 * the block into a WorkTable, buildMotionStream turns a block into three-byte commands (255,
 * servo, position), and seqGen does the same for a Session, using its baud rate and storing the
 * result there. The stream tests build their input with blockText and their expected bytes with
 * commands, holds and startPose, so input and output are written in the same terms of servos and
 * positions.
 */
#include "core/SeqGen.h"
#include "core/Session.h"
#include "core/WorkTable.h"
#include "support/FakeFrontend.h"
#include "support/StepBlock.h"

#include <QTest>

using namespace kavrel;
using kavrel::test::blockText;
using kavrel::test::commands;
using kavrel::test::holds;
using kavrel::test::StepColumn;

namespace {

// Column 1 of the worked examples: servo 0 at 100, the others at 50.
StepColumn first(const QString& dt = QStringLiteral("0"))
{
    return StepColumn{QStringLiteral("2"), dt, {100}};
}

StepColumn col(const char* in, const char* dt, QList<int> servos)
{
    return StepColumn{QString::fromLatin1(in), QString::fromLatin1(dt), servos};
}

// One command per servo in index order: the listed positions first, then rest for the others. The
// default count of 8 is one unit.
QByteArray startPose(const QList<int>& servos, int count = 8, int rest = 50)
{
    QByteArray out;
    for (int s = 0; s < count; ++s)
        out += commands({{s, s < servos.size() ? servos[s] : rest}});
    return out;
}

} // namespace

class tst_SeqGen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void string2ArrayReadsCells();
    void string2ArrayRefusesText();
    void streams_data();
    void streams();
    void baudScalesTicks();
    void codeThreeStaysInsideItsPoses_data();
    void codeThreeStaysInsideItsPoses();
    void refusals_data();
    void refusals();
    void sessionForm();
};

void tst_SeqGen::string2ArrayReadsCells()
{
    WorkTable t;
    // Cells: empty, decimal, rows past the block, columns past n.
    const QString text = QStringLiteral("2\t3\t9\r\t12.7\r\r100\t0.5\r1\r2\r3\r4\r5\r6\r7\r99\t99");
    // Two columns and one unit are asked for, which gives 11 rows: three above the servos and
    // eight servo rows.
    QVERIFY(string2Array(text, 2, 1, t));
    QCOMPARE(t.columns(), 2);
    QCOMPARE(t.rows(), 11);
    // The column comes first in at, then the row, and both count from 1.
    QCOMPARE(t.at(1, 1), 2.0f);
    QCOMPARE(t.at(2, 1), 3.0f);
    QCOMPARE(t.at(1, 2), 0.0f);  // empty reads 0
    QCOMPARE(t.at(2, 2), 12.0f); // floored
    QCOMPARE(t.at(1, 4), 100.0f);
    QCOMPARE(t.at(2, 4), 0.0f);
    QCOMPARE(t.at(1, 11), 7.0f);
    QCOMPARE(t.at(2, 11), 0.0f); // row 12 ("99") is past the block
}

void tst_SeqGen::string2ArrayRefusesText()
{
    WorkTable t;
    QString error;
    // The message names the row and column of the bad cell within the block, counted from 1, and
    // quotes its text.
    QVERIFY(!string2Array(QStringLiteral("2\t2\r10\tx5"), 2, 1, t, &error));
    QVERIFY2(error.contains(QStringLiteral("Row 2 of column 2")), qPrintable(error));
    QVERIFY(error.contains(QStringLiteral("\"x5\"")));
    // A minus sign is refused as well, and the error argument may be left out.
    QVERIFY(!string2Array(QStringLiteral("2\r-5"), 1, 1, t));
}

void tst_SeqGen::streams_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QByteArray>("expected");

    const int b24 = 2400;
    // Takes the step count from the list itself, so the count passed on cannot disagree with the
    // text.
    auto row = [&](const char* name, const QList<StepColumn>& cols, QByteArray expected,
                   int units = 1, int baud = 2400) {
        QTest::newRow(name) << blockText(cols, units) << int(cols.size()) << units << baud
                            << expected;
    };

    // dT 10 is 0.1 s, which at 80 Ticks a second makes 8 commands. The positions fit the curve 3x²
    // - 2x³ with x = k/8: at k = 2 it is 0.15625, and 100 + 20 x 0.15625 = 103.1 is sent as 103.
    row("code 2, one servo", {first(), col("2", "10", {120})},
        commands({{0, 101}, {0, 103}, {0, 106}, {0, 110}, {0, 114}, {0, 117}, {0, 119}, {0, 120}}));
    // Equal parts of 2.5 with ties rounded to even: 102.5 becomes 102, 107.5 becomes 108.
    row("code 1, one servo", {first(), col("1", "10", {120})},
        commands({{0, 102}, {0, 105}, {0, 108}, {0, 110}, {0, 112}, {0, 115}, {0, 118}, {0, 120}}));
    // The servos share the 8 Ticks, so each gets every second point of its curve. The last two
    // Ticks carry the exact targets.
    row("code 2, two servos take turns", {first(), col("2", "10", {120, 60})},
        commands({{0, 101}, {1, 52}, {0, 106}, {1, 55}, {0, 114}, {1, 58}, {0, 120}, {1, 60}}));
    row("code 1, two servos in passes", {first(), col("1", "10", {120, 60})},
        commands({{0, 102}, {1, 52}, {0, 108}, {1, 55}, {0, 112}, {1, 58}, {0, 120}, {1, 60}}));
    row("code 3 through a middle pose", {first(), col("3", "5", {120}), col("0", "5", {100})},
        commands({{0, 104}, {0, 111}, {0, 118}, {0, 120}, {0, 118}, {0, 111}, {0, 104}, {0, 100}}));
    // The first column's dT only decides whether the start pose is sent. Here 20, and 3 in a later
    // row, both give eight commands, and 0 gives none.
    row("start pose before the step", {first(QStringLiteral("20")), col("2", "10", {120})},
        startPose({100}) +
            commands(
                {{0, 101}, {0, 103}, {0, 106}, {0, 110}, {0, 114}, {0, 117}, {0, 119}, {0, 120}}));
    // With no servo moving, the time is filled by repeating servo 0 at its position, here 4 Ticks
    // for dT 5.
    row("pause of code 2", {first(), col("2", "5", {100})}, holds(4, 0, 100));

    // A pause is as long as the step's Ticks: dT 7 is 5.6 Ticks at 2400 baud.
    row("pause of code 1 floors", {first(), col("1", "7", {100})}, holds(5, 0, 100));
    row("pause of code 2 rounds half up", {first(), col("2", "7", {100})}, holds(6, 0, 100));
    row("pause of code 69 floors", {first(), col("69", "7", {100})}, holds(5, 0, 100));
    row("pause of code 3 rounds", {first(), col("3", "4", {100}), col("0", "3", {100})},
        holds(6, 0, 100)); // 0.07 x 80 = 5.6

    // An empty stream is a valid result and differs from a refusal, which gives no stream.
    row("one column without dT", {first()}, QByteArray());
    row("one column with dT", {first(QStringLiteral("3"))}, startPose({100}));
    row("code 1 with dT 0 sends the first servo twice", {first(), col("1", "0", {120, 60})},
        commands({{0, 120}, {0, 120}, {1, 60}}));
    // The pose of the step left out still counts as the start of the next one. From 120 to 124 the
    // first command is 121; starting from 100 it would be 104.
    row("code 2 with dT 0 is left out", {first(), col("2", "0", {120}), col("2", "5", {124})},
        commands({{0, 121}, {0, 122}, {0, 123}, {0, 124}}));
    row("code 3 with both dTs 0 is left out",
        {first(), col("3", "0", {120}), col("0", "0", {110}), col("1", "0", {100})},
        commands({{0, 100}, {0, 100}}));
    // dT 1 is 0.8 Ticks, rounded to 1, which is too few for two servos. Both targets are still
    // sent, so the stream is longer than the Ticks.
    row("code 2 with more servos than Ticks sends the targets", {first(), col("2", "1", {120, 60})},
        commands({{0, 120}, {1, 60}}));
    // Positions are sent even when rounding leaves them unchanged: the curve gives 100.09 and
    // 100.31, so 100 goes out twice.
    row("code 69, one servo in passes", {first(), col("69", "10", {102})},
        commands({{0, 100}, {0, 100}, {0, 101}, {0, 101}, {0, 101}, {0, 102}, {0, 102}, {0, 102}}));
    row("code 69, two servos", {first(), col("69", "10", {120, 60})},
        commands({{0, 101}, {1, 52}, {0, 106}, {1, 55}, {0, 114}, {1, 58}, {0, 120}, {1, 60}}));
    row("unknown code is built as code 2", {first(), col("7", "10", {120})},
        commands({{0, 101}, {0, 103}, {0, 106}, {0, 110}, {0, 114}, {0, 117}, {0, 119}, {0, 120}}));
    row("code 3 in the last column is built as code 2", {first(), col("3", "10", {120})},
        commands({{0, 101}, {0, 103}, {0, 106}, {0, 110}, {0, 114}, {0, 117}, {0, 119}, {0, 120}}));
    // Servo 15 is the only one that moves, so it gets the Ticks to itself and its values equal
    // those of the single-servo row.
    row("round robin reaches the last servo of the last unit",
        {StepColumn{QStringLiteral("2"), QStringLiteral("0"), {}, 100},
         StepColumn{
             QStringLiteral("2"),
             QStringLiteral("10"),
             {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 120},
             100}},
        commands({{15, 101},
                  {15, 103},
                  {15, 106},
                  {15, 110},
                  {15, 114},
                  {15, 117},
                  {15, 119},
                  {15, 120}}),
        2, b24);
    row("servo 0 reached last in the round robin", {first(), col("2", "4", {120, 60})},
        // v = 3 (3.2 + 0.5 floored), g = 2: one round-robin Tick, then the targets.
        // Servo 1 at o = 0.259 gives 52.6 -> 53 and takes it.
        commands({{1, 53}, {0, 120}, {1, 60}}));
}

void tst_SeqGen::streams()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(int, units);
    QFETCH(int, baud);
    QFETCH(QByteArray, expected);
    QString error;
    const auto stream = buildMotionStream(text, n, units, baud, &error);
    QVERIFY2(stream, qPrintable(error));
    // Hex text with blanks makes a failed comparison readable byte by byte.
    QCOMPARE(stream->toHex(' '), expected.toHex(' '));
}

void tst_SeqGen::baudScalesTicks()
{
    // dT 10: 8 Ticks at 2400 baud, 32 at 9600; a pause is all holds.
    const QString pause = blockText({first(), col("2", "10", {100})});
    // Three bytes per command, so 8 Ticks are 24 bytes.
    QCOMPARE(buildMotionStream(pause, 2, 1, 2400)->size(), 8 * 3);
    QCOMPARE(*buildMotionStream(pause, 2, 1, 9600), holds(32, 0, 100));
    const QString move = blockText({first(), col("1", "10", {200})});
    const QByteArray s96 = *buildMotionStream(move, 2, 1, 9600);
    QCOMPARE(s96.size(), 32 * 3);
    QCOMPARE(s96.right(3), commands({{0, 200}}));
}

void tst_SeqGen::codeThreeStaysInsideItsPoses_data()
{
    QTest::addColumn<QList<int>>("poses");
    // The poses cover a turn, a rest on either side of the middle, and uneven speeds, where a
    // smooth curve could overshoot.
    QTest::newRow("returns to its start") << QList<int>{100, 120, 100};
    QTest::newRow("still into the middle") << QList<int>{100, 100, 140};
    QTest::newRow("still out of the middle") << QList<int>{100, 140, 140};
    QTest::newRow("straight on") << QList<int>{100, 110, 200};
    QTest::newRow("downwards") << QList<int>{200, 60, 30};
}

void tst_SeqGen::codeThreeStaysInsideItsPoses()
{
    QFETCH(QList<int>, poses);
    const QString text =
        blockText({StepColumn{QStringLiteral("2"), QStringLiteral("0"), {poses[0]}},
                   col("3", "20", {poses[1]}), col("0", "30", {poses[2]})});
    const auto stream = buildMotionStream(text, 3, 1, 9600);
    QVERIFY(stream);
    // I = 0.5 s x 320 = 160 Ticks, one moving servo: 159 commands and the final.
    QCOMPARE(stream->size(), 160 * 3);
    const int lo = *std::min_element(poses.begin(), poses.end());
    const int hi = *std::max_element(poses.begin(), poses.end());
    for (qsizetype i = 0; i < stream->size(); i += 3) {
        QCOMPARE(quint8(stream->at(i)), quint8(255));
        QCOMPARE(int(stream->at(i + 1)), 0);
        // The bytes are chars, which may be signed: without the cast a position such as 200 could
        // read as negative.
        const int p = quint8(stream->at(i + 2));
        QVERIFY2(p >= lo && p <= hi, qPrintable(QString::number(p)));
    }
    QCOMPARE(quint8(stream->back()), quint8(poses[2]));
    // The middle pose is passed.
    QVERIFY(stream->contains(commands({{0, poses[1]}})));
}

void tst_SeqGen::refusals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("cell not a number")
        << blockText({first(), col("2", "1O", {120})}) << QStringLiteral("not a number");
    QTest::newRow("position above a byte")
        << blockText({first(), col("2", "10", {300})}) << QStringLiteral("outside the servo");
    // About 1e9 s at 320 Ticks a second would be some 3.2e11 commands, so the length has to be
    // checked before the stream is built.
    QTest::newRow("stream too long")
        << blockText({first(), col("2", "99999999999", {120})}) << QStringLiteral("too long");
}

void tst_SeqGen::refusals()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QString error;
    QVERIFY(!buildMotionStream(text, 2, 1, 9600, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void tst_SeqGen::sessionForm()
{
    test::FakeFrontend fake;
    Session s(fake.frontend());
    s.config.baudRate = 2400;
    // Old content makes it visible that a successful call replaces the stream.
    s.motionStream = QByteArray("old");
    const QString text = blockText({first(), col("2", "10", {120})});
    QVERIFY(seqGen(s, text, 2));
    QCOMPARE(s.motionStream.size(), 24);
    QCOMPARE(fake.progressHistory, QList<int>{0});
    // The new rate takes effect on the next call, which gives 32 Ticks instead of 8.
    s.config.baudRate = 9600;
    QVERIFY(seqGen(s, text, 2));
    QCOMPARE(s.motionStream.size(), 32 * 3);

    QString error;
    QVERIFY(!seqGen(s, blockText({first(), col("2", "abc", {120})}), 2, &error));
    // A refused block empties the stream, so the previous motion cannot be played by mistake.
    QVERIFY(s.motionStream.isEmpty());
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(tst_SeqGen)
#include "tst_seqgen.moc"
