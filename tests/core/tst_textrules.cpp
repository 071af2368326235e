/*
 * Feeds text::printable a list of inputs and compares each result with the exact escaped form
 * expected: control and invisible characters must come out as escapes, while ordinary text passes
 * unchanged.
 */
#include "core/TextRules.h"

#include <QTest>

using namespace kavrel;

// How messages quote outside text.
class tst_TextRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void printable_data();
    void printable();
};

void tst_TextRules::printable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << u"Data file /a b/walk.KVR"_qs << u"Data file /a b/walk.KVR"_qs;
    QTest::newRow("Latin-1 letters and signs")
        << u"caf\u00e9 \u00a7\u00ff"_qs << u"caf\u00e9 \u00a7\u00ff"_qs;
    QTest::newRow("beyond Latin-1")
        << u"\u20ac \u4e2d \U0001F600"_qs << u"\u20ac \u4e2d \U0001F600"_qs;
    QTest::newRow("backslash stays") << u"C:\\DATA"_qs << u"C:\\DATA"_qs;
    QTest::newRow("terminal title and colours")
        << u"\x1b]0;owned\x07\x1b[31mred"_qs << u"\\x1b]0;owned\\x07\\x1b[31mred"_qs;
    QTest::newRow("TAB, CR, LF") << u"a\tb\rc\nd"_qs << u"a\\tb\\rc\\nd"_qs;
    // The literal's own length is used, so the NUL in the middle doesn't end the text and "b" and
    // DEL still follow it.
    QTest::newRow("NUL and DEL") << QString(u"a\0b\x7f"_qs) << u"a\\x00b\\x7f"_qs;
    QTest::newRow("8-bit control sequence introducer") << u"\u009b2J"_qs << u"\\x9b2J"_qs;
    QTest::newRow("soft hyphen") << u"a\u00adb"_qs << u"a\\xadb"_qs;
    QTest::newRow("direction override") << u"txt\u202egpj.exe"_qs << u"txt\\u{202e}gpj.exe"_qs;
    QTest::newRow("line separator") << u"a\u2028b"_qs << u"a\\u{2028}b"_qs;
    QTest::newRow("broken surrogate pair") << QString(QChar(0xd800)) + u"x"_qs << u"\\u{d800}x"_qs;
    // One code point but two UTF-16 units; the single escape expected shows that the pair must be
    // read as a whole.
    QTest::newRow("tag character") << u"a\U000E0041"_qs << u"a\\u{e0041}"_qs;
}

void tst_TextRules::printable()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(text::printable(text), shown);
}

QTEST_GUILESS_MAIN(tst_TextRules)
#include "tst_textrules.moc"
