/*
 * Checks the conversions between text and numbers in the num namespace. Some tests compare results
 * with tables of expected values, while others run two routes to the same answer side by side:
 * plain digits against readPrefixed, formatHundredths and formatsAs against formatDouble, and
 * formatJsonNumber against QJsonDocument. In those paired tests formatDouble and readPrefixed act
 * as the reference, so a change to either moves the expectations of the faster-looking forms too.
 * The tables pin the references themselves.
 */
#include "core/Numbers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using namespace kavrel;

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test:
// it fills the table for the slot it is named after, which then runs once per row.
class tst_Numbers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readPrefixed_data();
    void readPrefixed();
    void plainDigitsAgreeWithReadPrefixed();
    void roundHalfEven_data();
    void roundHalfEven();
    void formatDouble_data();
    void formatDouble();
    void formatSingle_data();
    void formatSingle();
    void readInt16Range();
    void wholeNumbers_data();
    void wholeNumbers();
    void hundredthsMatchDoubleForm();
    void formatsAsComparesWithDoubleForm();
    void jsonNumberAsJsonDocumentWritesIt();
};

void tst_Numbers::readPrefixed_data()
{
    // The column names and types must match the QFETCH lines of the test, since a mismatch shows
    // up only when the test runs.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    // The rows follow from reading the text as if a "0" stood before it. Empty text becomes "0"
    // and reads 0, "127" becomes "0127" and reads 127, and "-5" becomes "0-5", which is no number.
    QTest::newRow("empty reads 0") << QString() << true << 0.0;
    QTest::newRow("digits") << QStringLiteral("127") << true << 127.0;
    QTest::newRow("leading zeros") << QStringLiteral("007") << true << 7.0;
    QTest::newRow("decimal") << QStringLiteral("12.7") << true << 12.7;
    QTest::newRow("leading point") << QStringLiteral(".5") << true << 0.5;
    QTest::newRow("trailing point") << QStringLiteral("5.") << true << 5.0;
    QTest::newRow("minus behind the 0") << QStringLiteral("-5") << false << 0.0;
    QTest::newRow("plus behind the 0") << QStringLiteral("+5") << false << 0.0;
    QTest::newRow("letters") << QStringLiteral("12a") << false << 0.0;
    QTest::newRow("exponent") << QStringLiteral("1e3") << false << 0.0;
    QTest::newRow("two points") << QStringLiteral("1.2.3") << false << 0.0;
    QTest::newRow("leading blank") << QStringLiteral(" 5") << false << 0.0;
    // "0" followed by blanks is the number 0 with blanks after it.
    QTest::newRow("only blanks read 0") << QStringLiteral("  ") << true << 0.0;
    QTest::newRow("trailing blanks") << QStringLiteral("12 ") << true << 12.0;
    QTest::newRow("blank before a sign") << QStringLiteral(" -5") << false << 0.0;
    QTest::newRow("comma") << QStringLiteral("1,5") << false << 0.0;
    // Thirty digits are more than a double can hold, so the expected value is a rounded one.
    // QCOMPARE on doubles also allows a small relative difference.
    QTest::newRow("huge") << QStringLiteral("123456789012345678901234567890") << true
                          << 1.2345678901234568e29;
}

void tst_Numbers::readPrefixed()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    const auto v = num::readPrefixed(text);
    // A failed QCOMPARE leaves the function, so the value below is read only when there is one.
    QCOMPARE(v.has_value(), ok);
    if (ok)
        QCOMPARE(*v, value);
}

// Every text of one to five characters drawn from the digits and their
// neighbours: plain digits read (in Latin-1 and in UTF-16) exactly where
// the text is nothing but digits, and then as readPrefixed reads it.
void tst_Numbers::plainDigitsAgreeWithReadPrefixed()
{
    // '/' and ':' are the characters just before '0' and just after '9', so a digit test that is
    // off by one at either end fails here.
    const QByteArray alphabet = "0179/:. -a";
    QByteArray text;
    // Walks the texts depth first. The one shared buffer gains a character before the recursive
    // call and loses it after, and left is how many more may be added. It is a std::function
    // because the lambda has to call itself by name.
    std::function<void(int)> grow = [&](int left) {
        // The empty text is left out because the two readers differ on it: readPrefixed gives 0
        // and readPlainDigits gives nothing, as checked after the walk.
        if (!text.isEmpty()) {
            const QString wide = QString::fromLatin1(text);
            const auto latin = num::readPlainDigits(QLatin1StringView(text));
            const auto utf16 = num::readPlainDigits(QStringView(wide));
            const bool digits = std::all_of(text.begin(), text.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
            // Comparing the two optionals covers both cases: neither has a value, or both have the
            // same one.
            QVERIFY2(latin.has_value() == digits && utf16 == latin, text.constData());
            if (digits)
                QVERIFY2(double(*latin) == *num::readPrefixed(wide), text.constData());
        }
        if (left == 0)
            return;
        for (const char c : alphabet) {
            text.append(c);
            grow(left - 1);
            text.chop(1);
            // QVERIFY2 returns only from the innermost call of the lambda. Without this check the
            // outer levels would go on trying texts after a failure.
            if (QTest::currentTestFailed())
                return;
        }
    };
    grow(5);
    QVERIFY(!num::readPlainDigits(QLatin1StringView("")));
    // Nine digits are still read, ten are refused, although 1234567890 would fit in 32 unsigned
    // bits. Callers need another route for longer numbers.
    QCOMPARE(*num::readPlainDigits(QLatin1StringView("123456789")), 123456789u);
    QVERIFY(!num::readPlainDigits(QLatin1StringView("1234567890")));
}

void tst_Numbers::roundHalfEven_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    // Ties go to the even neighbour: 2.5 falls to 2 while 3.5 rises to 4, and the negative rows
    // mirror this.
    QTest::newRow("2.5") << 2.5 << 2.0;
    QTest::newRow("3.5") << 3.5 << 4.0;
    QTest::newRow("102.5") << 102.5 << 102.0;
    QTest::newRow("117.5") << 117.5 << 118.0;
    QTest::newRow("-2.5") << -2.5 << -2.0;
    QTest::newRow("-3.5") << -3.5 << -4.0;
    QTest::newRow("0.5") << 0.5 << 0.0;
    QTest::newRow("100.859375") << 100.859375 << 101.0;
    QTest::newRow("2.4999") << 2.4999 << 2.0;
}

void tst_Numbers::roundHalfEven()
{
    QFETCH(double, x);
    QFETCH(double, expected);
    QCOMPARE(num::roundHalfEven(x), expected);
    // The tie values are exact in a float as well, so narrowing x does not move them off the half
    // and both overloads must agree.
    QCOMPARE(num::roundHalfEven(static_cast<float>(x)), static_cast<float>(expected));
    // The bound keeps the cast of the expected value inside the range of int, which ends at
    // 2147483647.
    if (std::fabs(expected) < 2e9)
        QCOMPARE(num::roundHalfEvenInt(x), static_cast<int>(expected));
}

void tst_Numbers::formatDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0");
    QTest::newRow("negative zero") << -0.0 << QStringLiteral("0");
    QTest::newRow("half") << 0.5 << QStringLiteral("0.5");
    // The sum is really 0.30000000000000004. Fifteen significant digits cut off that tail, and
    // trailing zeros are dropped, which leaves 0.3.
    QTest::newRow("0.1+0.2") << (0.1 + 0.2) << QStringLiteral("0.3");
    QTest::newRow("integer") << 1.0 << QStringLiteral("1");
    QTest::newRow("large integer") << 123456789012.0 << QStringLiteral("123456789012");
    QTest::newRow("beyond 15 digits, no exponent")
        << 1e20 << QStringLiteral("100000000000000000000");
    QTest::newRow("small, no exponent") << 0.00001 << QStringLiteral("0.00001");
    QTest::newRow("negative") << -12.25 << QStringLiteral("-12.25");
    QTest::newRow("15 significant digits") << (1.0 / 3.0) << QStringLiteral("0.333333333333333");
}

void tst_Numbers::formatDouble()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(num::formatDouble(value), text);
}

void tst_Numbers::formatSingle_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.37") << 0.37f << QStringLiteral("0.37");
    QTest::newRow("360") << 360.0f << QStringLiteral("360");
    // Seven significant digits are kept for a float: this value needs them all, while 0.37f,
    // stored as about 0.370000005, comes back as 0.37.
    QTest::newRow("0.9999993") << 0.9999993f << QStringLiteral("0.9999993");
    QTest::newRow("one third") << (1.0f / 3.0f) << QStringLiteral("0.3333333");
    QTest::newRow("12.7") << 12.7f << QStringLiteral("12.7");
}

void tst_Numbers::formatSingle()
{
    QFETCH(float, value);
    QFETCH(QString, text);
    QCOMPARE(num::formatSingle(value), text);
}

void tst_Numbers::readInt16Range()
{
    QCOMPARE(num::readInt16(u"32767").value(), std::int16_t(32767));
    QVERIFY(!num::readInt16(u"32768").has_value());
    QVERIFY(!num::readInt16(u"-1").has_value()); // the "0" prefix makes it unreadable
    QCOMPARE(num::readInt16(u"2.5").value(), std::int16_t(2));
    QVERIFY(!num::readInt16(u"abc").has_value());
}

// A number in a JSON text is written as QJsonDocument writes it.
void tst_Numbers::jsonNumberAsJsonDocumentWritesIt()
{
    for (const double v :
         {0.0,       -0.0,    1.0,     -2.5,   0.1,          0.1 + 0.2,          3276.5,
          41936.438, 796.875, 1e6,     1e15,   1e16,         9007199254740992.0, 9007199254740994.0,
          1e21,      1e-7,    123.456, -1e300, std::nan(""), HUGE_VAL,           -HUGE_VAL}) {
        // The value is wrapped in an array because a document holds an array or an object at its
        // top. Cutting the first and last character takes the brackets off again, so "[0.1]" gives
        // "0.1". NaN and the infinities have no JSON form and come out as null.
        const QByteArray doc =
            QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact); // "[...]"
        QCOMPARE(num::formatJsonNumber(v), QString::fromLatin1(doc.mid(1, doc.size() - 2)));
    }
}

// The macro defines main and needs only the class declaration, so test bodies may follow it.
QTEST_GUILESS_MAIN(tst_Numbers)
void tst_Numbers::wholeNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("expected");
    QTest::newRow("servo") << 127.0 << 7 << QStringLiteral("127");
    QTest::newRow("negative") << -32768.0 << 7 << QStringLiteral("-32768");
    QTest::newRow("seven digits") << 9999999.0 << 7 << QStringLiteral("9999999");
    // Seven digits of 12345678 round to 1234568, and the lost place is filled with a zero instead
    // of an exponent.
    QTest::newRow("eight digits round") << 12345678.0 << 7 << QStringLiteral("12345680");
    QTest::newRow("fifteen digits") << 999999999999999.0 << 15 << QStringLiteral("999999999999999");
    QTest::newRow("sixteen digits") << 1e15 << 15 << QStringLiteral("1000000000000000");
    QTest::newRow("negative zero") << -0.0 << 15 << QStringLiteral("0");
}

void tst_Numbers::wholeNumbers()
{
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(QString, expected);
    QCOMPARE(num::formatDecimal(value, digits), expected);
}

void tst_Numbers::hundredthsMatchDoubleForm()
{
    // The tT form must be exactly the double form of the quotient.
    for (double h = 0; h <= 100000; ++h)
        QCOMPARE(num::formatHundredths(h), num::formatDouble(h / 100.0));
    // Large values test the digit limit. 999999999999999 / 100 needs exactly fifteen digits, but
    // 1e15 + 2 gives 10000000000000.02, which needs sixteen and loses its fraction.
    for (const double h :
         {123456789012345.0, 999999999999999.0, 1e15, 1e15 + 2, 4e17, 1e300, -5.0, 0.5, 12.25})
        QCOMPARE(num::formatHundredths(h), num::formatDouble(h / 100.0));
}

void tst_Numbers::formatsAsComparesWithDoubleForm()
{
    // Whatever the value and the text, the answer is that of comparing with
    // the double form.
    const double values[] = {
        0.0,         -0.0, 7,    10,   123,  999999999999999.0,
        1e15,        0.5,  12.7, -3.0, 4e17, std::numeric_limits<double>::infinity(),
        std::nan("")};
    for (const double v : values) {
        const QString form = num::formatDouble(v);
        // Near misses of the right text: for 10 these are "010", "100" and "1". A one-character
        // form cut short gives the empty text, which must not match either.
        for (const QString& text :
             {form, QString(u'0' + form), form + u'0', form.left(form.size() - 1), QString(),
              QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("x"), QStringLiteral("-0")})
            QVERIFY2(num::formatsAs(text, v) == (text == form),
                     qPrintable(QStringLiteral("%1 against %2").arg(text, form)));
    }
    // Neighbouring numbers must not be confused, also where the length changes: for 9 the text "9"
    // matches and "10" does not.
    for (double v = 0; v <= 20000; ++v)
        QVERIFY(num::formatsAs(num::formatDouble(v), v) &&
                !num::formatsAs(num::formatDouble(v + 1), v));
}

#include "tst_numbers.moc"
