#include "core/Numbers.h"

#include <QLocale>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kavrel::num {

std::optional<double> parseDecimal(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    if (begin == end)
        return std::nullopt;

    // Fast path: plain digits, the overwhelmingly common cell content.
    bool allDigits = (end - begin) <= 15;
    double fast = 0;
    for (qsizetype i = begin; allDigits && i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            allDigits = false;
        else
            fast = fast * 10 + (c - u'0');
    }
    if (allDigits)
        return fast;
    if (parseSimpleDecimal(text.sliced(begin, end - begin), fast))
        return fast;

    QByteArray ascii;
    ascii.reserve(end - begin);
    qsizetype i = begin;
    if (text[i] == u'+' || text[i] == u'-')
        ascii.append(char(text[i++].unicode()));
    int digits = 0;
    bool point = false;
    for (; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            ++digits;
            ascii.append(char(c));
        } else if (c == u'.' && !point) {
            point = true;
            ascii.append('.');
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0)
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(QLatin1StringView(ascii), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

bool isWrittenSingle(QAnyStringView text)
{
    const auto v = readPlainDigits(text);
    if (!v || *v >= 10000000u)
        return false;
    // No leading zero: as many digits as the value has.
    std::uint32_t digits = 1;
    for (std::uint32_t rest = *v / 10; rest; rest /= 10)
        ++digits;
    return digits == static_cast<std::uint32_t>(text.size());
}

std::optional<double> readPrefixed(QStringView text)
{
    if (text.isEmpty())
        return 0.0;
    // A leading digit makes the "0" in front change nothing; anything else is
    // read with it, so a leading sign or a blank before a digit no longer
    // parses while blanks alone read 0.
    const char16_t first = text[0].unicode();
    if (first >= u'0' && first <= u'9')
        return parseDecimal(text);
    return parseDecimal(QString(u'0') + text.toString());
}

double roundHalfEvenAny(double x)
{
    const double r = std::round(x);
    if (std::fabs(x - std::trunc(x)) == 0.5)
        return 2.0 * std::round(x / 2.0);
    return r;
}

float roundHalfEven(float x)
{
    const float r = std::round(x);
    if (std::fabs(x - std::trunc(x)) == 0.5f)
        return 2.0f * std::round(x / 2.0f);
    return r;
}

std::optional<std::int16_t> toInt16(double x)
{
    if (!std::isfinite(x))
        return std::nullopt;
    const double r = roundHalfEven(x);
    if (r < -32768.0 || r > 32767.0)
        return std::nullopt;
    return static_cast<std::int16_t>(r);
}

std::optional<std::int16_t> readInt16(QStringView text)
{
    const auto v = readPrefixed(text);
    if (!v)
        return std::nullopt;
    return toInt16(*v);
}

int cellInt(QStringView text)
{
    const auto v = readPrefixed(text);
    if (!v)
        return 0;
    const double r = roundHalfEven(*v);
    if (r > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (r < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

QString formatDecimal(double value, int significantDigits)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (value == 0.0)
        return QStringLiteral("0");
    // An integer of at most `significantDigits` digits is its own rounding,
    // and the commonest value by far (servo positions, In codes, dT).
    static constexpr double kPowers[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (significantDigits >= 1 && significantDigits <= 15 &&
        std::fabs(value) < kPowers[significantDigits] && std::trunc(value) == value)
        return QString::number(static_cast<qint64>(value));
    // Scientific form gives the rounded significant digits and the exponent;
    // the plain form is then laid out by hand, so no exponent ever shows.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", significantDigits - 1, value);
    const char* p = buf;
    const bool negative = (*p == '-');
    if (negative)
        ++p;
    QByteArray mantissa;
    while (*p && *p != 'e') {
        if (*p != '.')
            mantissa.append(*p);
        ++p;
    }
    const int exponent = (*p == 'e') ? std::atoi(p + 1) : 0;
    while (mantissa.size() > 1 && mantissa.endsWith('0'))
        mantissa.chop(1);
    if (mantissa == "0")
        return QStringLiteral("0");

    QByteArray out;
    if (negative)
        out.append('-');
    const int pointPos = exponent + 1; // digits before the point
    if (pointPos <= 0) {
        out.append("0.");
        out.append(QByteArray(-pointPos, '0'));
        out.append(mantissa);
    } else if (pointPos >= mantissa.size()) {
        out.append(mantissa);
        out.append(QByteArray(pointPos - mantissa.size(), '0'));
    } else {
        out.append(mantissa.left(pointPos));
        out.append('.');
        out.append(mantissa.mid(pointPos));
    }
    return QString::fromLatin1(out);
}

QString formatDouble(double value)
{
    return formatDecimal(value, 15);
}

QString formatJsonNumber(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("null");
    constexpr double Exact = 9007199254740992.0; // 2^53
    if (std::trunc(value) == value && std::fabs(value) < Exact)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool formatsAs(QStringView text, double value)
{
    if (!(value >= 0 && value < 1e15) || std::trunc(value) != value)
        return text == formatDouble(value);
    // The digits of a whole number, from the last.
    auto whole = static_cast<std::int64_t>(value);
    qsizetype i = text.size();
    do {
        if (i == 0 || text[--i] != QChar(u'0' + static_cast<char16_t>(whole % 10)))
            return false;
        whole /= 10;
    } while (whole > 0);
    return i == 0;
}

QString formatHundredths(double hundredths)
{
    // Up to 15 digits, the quotient's nearest double rounds back to exactly
    // the digits of the integer with the point moved: they can be laid out
    // directly.
    if (!(hundredths >= 0 && hundredths < 1e15) || std::trunc(hundredths) != hundredths)
        return formatDouble(hundredths / 100.0);
    const auto h = static_cast<qint64>(hundredths);
    qint64 whole = h / 100;
    int cents = static_cast<int>(h % 100);
    QString out = QString::number(whole);
    if (cents) {
        out += u'.';
        out += QChar(u'0' + cents / 10);
        if (cents % 10)
            out += QChar(u'0' + cents % 10);
    }
    return out;
}

QString formatSingle(float value)
{
    return formatDecimal(static_cast<double>(value), 7);
}

QString formatTenths(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace kavrel::num
