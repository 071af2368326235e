/*
 * Checks the text side of a link without opening a socket: splitting a link address into topic and
 * item, laying received text out as lines and cells, and turning messages into bytes and back.
 * Most cases are table driven: a _data function fills rows, and the test of the same name runs
 * once per row. No state passes between tests, since each builds its own block or reader.
 */
#include "remote/LinkBlock.h"
#include "remote/LinkInfo.h"
#include "remote/LinkProtocol.h"

#include <QTest>

using namespace kavrel;

class tst_LinkText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void linkInfo_data();
    void linkInfo();
    void layOut_data();
    void layOut();
    void cutAtTheBounds();
    void messagesRoundTrip();
    void garbage_data();
    void garbage();
};

void tst_LinkText::linkInfo_data()
{
    QTest::addColumn<QString>("info");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("item");
    QTest::newRow("folder before the bracket is dropped")
        << u"Calc|C:\\DATA\\[ROBOT.XLS]Sheet1!R1C1:R9C1"_qs << true << u"Calc|[ROBOT.XLS]Sheet1"_qs
        << u"R1C1:R9C1"_qs;
    QTest::newRow("bracket without folder")
        << u"Calc|[a.xls]S!R1C1"_qs << true << u"Calc|[a.xls]S"_qs << u"R1C1"_qs;
    QTest::newRow("bang without bracket keeps the topic")
        << u"peer|Sheet1!R1C1:R9C1"_qs << true << u"peer|Sheet1"_qs << u"R1C1:R9C1"_qs;
    // The search for a folder's bracket has to stop at the bang. The only bracket here belongs to
    // R[1]C1, so a search through the whole text would cut the topic in the wrong place.
    QTest::newRow("bracket after the bang is the item's")
        << u"peer|Sheet1!R[1]C1"_qs << true << u"peer|Sheet1"_qs << u"R[1]C1"_qs;
    QTest::newRow("only the first bang splits") << u"a|b!c!d"_qs << true << u"a|b"_qs << u"c!d"_qs;
    QTest::newRow("empty item") << u"a|b!"_qs << true << u"a|b"_qs << QString();
    QTest::newRow("bar only: all topic") << u"a|b"_qs << true << u"a|b"_qs << QString();
    QTest::newRow("no bar, no bang") << u"ab"_qs << false << QString() << QString();
    QTest::newRow("bang before the bar") << u"a!b|c"_qs << false << QString() << QString();
    QTest::newRow("empty") << QString() << false << QString() << QString();
}

void tst_LinkText::linkInfo()
{
    QFETCH(QString, info);
    QFETCH(bool, usable);
    const std::optional<LinkTarget> t = parseLinkInfo(info);
    QCOMPARE(t.has_value(), usable);
    // A refused address has no topic or item to compare, so the empty strings in those rows are
    // only fillers.
    if (t) {
        QTEST(t->topic, "topic");
        QTEST(t->item, "item");
    }
}

void tst_LinkText::layOut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("cells"); // "line,cell=text"
    QTest::addColumn<int>("lines");
    QTest::newRow("CR lines, TAB cells")
        << u"SELECT,1\t7\r127\r\r3"_qs
        << QStringList{u"1,1=SELECT,1"_qs, u"1,2=7"_qs, u"2,1=127"_qs, u"3,1="_qs, u"4,1=3"_qs}
        << 4;
    QTest::newRow("CR LF is one break")
        << u"a\r\nb\r\n"_qs << QStringList{u"1,1=a"_qs, u"2,1=b"_qs, u"3,1="_qs} << 2;
    QTest::newRow("LF alone") << u"a\nb"_qs << QStringList{u"1,1=a"_qs, u"2,1=b"_qs} << 2;
    QTest::newRow("CR CR keeps the empty line")
        << u"a\r\rb"_qs << QStringList{u"2,1="_qs, u"3,1=b"_qs} << 3;
    QTest::newRow("empty") << QString() << QStringList{u"1,1="_qs} << 0;
}

void tst_LinkText::layOut()
{
    QFETCH(QString, text);
    QFETCH(QStringList, cells);
    LinkBlock b;
    // Laid out first so that every row works on a used block; the "empty" row would otherwise
    // still find "old" in cell 1,1.
    b.layOut(u"old\told\rold"_qs);
    b.layOut(text);
    for (const QString& c : cells) {
        const int line = c.section(u',', 0, 0).toInt();
        const int cell = c.section(u',', 1).section(u'=', 0, 0).toInt();
        QCOMPARE(b.cell(line, cell), c.section(u'=', 1));
    }
    QTEST(b.lines(), "lines");
    QCOMPARE(b.cell(1, 3), QString()); // the earlier text is gone
}

void tst_LinkText::cutAtTheBounds()
{
    QStringList lines;
    // 300 lines of 12 cells exceed both bounds, 259 lines and 10 cells. Each cell holds its own
    // position, so "259.10" proves that the last kept cell was not shifted.
    for (int l = 1; l <= 300; ++l) {
        QStringList cells;
        for (int c = 1; c <= 12; ++c)
            cells << QStringLiteral("%1.%2").arg(l).arg(c);
        lines << cells.join(u'\t');
    }
    LinkBlock b;
    b.layOut(lines.join(u'\r'));
    QCOMPARE(b.lines(), 259);
    QCOMPARE(b.width(), 10);
    QCOMPARE(b.cell(259, 10), u"259.10"_qs);
    QCOMPARE(b.cell(260, 1), QString());
    QCOMPARE(b.cell(1, 11), QString());
    // Lines and cells count from 1; index 0 reads as empty, just like one past the end.
    QCOMPARE(b.cell(0, 1), QString());
}

void tst_LinkText::messagesRoundTrip()
{
    using namespace linkproto;
    // The field mixes real CR, TAB and LF with a written-out backslash and t, which must not come
    // back as a TAB.
    const Message m{u"POKE"_qs, {u"Command\r1\t2\n\\t\\ é"_qs}};
    const Message o{u"OPEN"_qs, {u"a|[b]c"_qs, QString()}};
    QByteArray wire = encode(m) + encode(o) + encode(Message{u"CLOSE"_qs, {}});
    QVERIFY(!wire.left(wire.indexOf('\n')).contains('\r'));
    LineReader r;
    // Bytes arrive in any pieces, even inside a UTF-8 sequence.
    for (char c : wire)
        r.feed(QByteArray(1, c));
    QVERIFY(!r.failed());
    QCOMPARE(r.take(), m);
    QCOMPARE(r.take(), o);
    QCOMPARE(r.take().verb, u"CLOSE"_qs);
    QVERIFY(!r.hasMessage());
}

void tst_LinkText::garbage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("unknown verb") << QByteArray("HELLO\n");
    QTest::newRow("missing field") << QByteArray("OPEN\tonly\n");
    QTest::newRow("extra field") << QByteArray("CLOSE\tx\n");
    QTest::newRow("bad escape") << QByteArray("ADVISE\ta\\qb\n");
    QTest::newRow("escape at the end") << QByteArray("ADVISE\ta\\\n");
    QTest::newRow("not UTF-8") << QByteArray("ADVISE\t\xff\xfe\n");
    QTest::newRow("line too long")
        << QByteArray("ADVISE\t") + QByteArray(linkproto::MaxLineBytes, 'x') + '\n';
    // There is no line end here, so the reader has to fail on length alone instead of waiting for
    // one.
    QTest::newRow("endless line") << QByteArray(linkproto::MaxLineBytes + 1, 'x');
}

void tst_LinkText::garbage()
{
    QFETCH(QByteArray, bytes);
    linkproto::LineReader r;
    // The good message and the bad bytes arrive in one feed, so the reader must queue the first
    // before it fails on the second.
    r.feed(linkproto::encode({u"ADVISE"_qs, {u"fine"_qs}}) + bytes);
    QVERIFY(r.failed());
    QVERIFY(!r.error().isEmpty());
    // What came before the fault is still there; nothing after it.
    QCOMPARE(r.take().fields, QStringList{u"fine"_qs});
    // A failure is final: even a well-formed message fed afterwards is not queued.
    r.feed(linkproto::encode({u"CLOSE"_qs, {}}));
    QVERIFY(!r.hasMessage());
}

QTEST_GUILESS_MAIN(tst_LinkText)
#include "tst_linktext.moc"
