#pragma once

#include <QAnyStringView>
#include <QString>
#include <QStringView>
#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>

// The program's number conventions, in one place:
// - a cell is read as a number by putting "0" in front of its text, so an empty
//   cell reads 0 and a leading minus sign makes the text unreadable;
// - conversions to integers round half to even unless a caller floors;
// - numbers are written in plain decimal, never with an exponent, with a leading
//   0 before the point: doubles with at most 15 significant digits, singles with 7.
namespace kavrel::num {

// Parses plain decimal text: optional sign, digits, optional point and digits,
// optional blanks around. No exponent, no thousands separators, no hex.
// Returns nullopt for anything else (including the empty text).
std::optional<double> parseDecimal(QStringView text);

// The commonest cell forms, read without the general parse: "digits" or
// "digits.digits", no sign or blank, at most 15 digits in all. Such a value is
// an integer below 2^53 divided by an exact power of ten, so one division
// gives the correctly rounded value, the one parseDecimal gives. False for any
// other text (which may still be a number).
inline bool parseSimpleDecimal(QStringView text, double& value)
{
    static constexpr double kTens[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const qsizetype n = text.size();
    if (n < 1 || n > 16)
        return false;
    std::int64_t m = 0;
    qsizetype point = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9')
            m = m * 10 + (c - u'0');
        else if (c == u'.' && point < 0 && i > 0 && i + 1 < n)
            point = i;
        else
            return false;
    }
    if (point < 0) {
        if (n > 15)
            return false;
        value = static_cast<double>(m);
        return true;
    }
    value = static_cast<double>(m) / kTens[n - 1 - point];
    return true;
}

// Reads text as a cell is read: "0" followed by the text, then parseDecimal.
std::optional<double> readPrefixed(QStringView text);

// The commonest cell of all, read in place: one to nine decimal digits and
// nothing else. Their value, which is also what parseDecimal and
// readPrefixed read; nullopt for any other text (which may still be a
// number), the empty text included.
template <typename View> std::optional<std::uint32_t> readPlainDigits(View text)
{
    const qsizetype n = text.size();
    if (n < 1 || n > 9)
        return std::nullopt;
    const auto digit = [&text](qsizetype i) -> std::uint32_t {
        const auto ch = text[i];
        if constexpr (std::is_integral_v<decltype(ch)>)
            return std::uint32_t(static_cast<unsigned char>(ch)) - u'0';
        else if constexpr (std::is_same_v<decltype(ch), QLatin1Char>)
            return std::uint32_t(static_cast<unsigned char>(ch.toLatin1())) - u'0';
        else
            return std::uint32_t(ch.unicode()) - u'0';
    };
    // Up to three digits (positions, codes, most times) without a loop
    // whose length the processor would have to guess.
    if (n <= 3) {
        const std::uint32_t d0 = digit(0);
        const std::uint32_t d1 = n > 1 ? digit(1) : 0u;
        const std::uint32_t d2 = n > 2 ? digit(2) : 0u;
        if (!((d0 < 10u) & (d1 < 10u) & (d2 < 10u)))
            return std::nullopt;
        return n == 1 ? d0 : n == 2 ? d0 * 10 + d1 : d0 * 100 + d1 * 10 + d2;
    }
    std::uint32_t value = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const std::uint32_t d = digit(i);
        if (d >= 10u)
            return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}
inline std::optional<std::uint32_t> readPlainDigits(QAnyStringView text)
{
    if (text.size() < 1 || text.size() > 9)
        return std::nullopt;
    return text.visit([](auto view) { return readPlainDigits(view); });
}

// Whether `text` is already the form formatSingle gives its value, known
// without writing it for the commonest case: a plain integer below 10^7
// without leading zeros. False says nothing.
bool isWrittenSingle(QAnyStringView text);

// roundHalfEven for any double (the general form).
double roundHalfEvenAny(double x);

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4). Below
// 2^51 in magnitude the processor's default rounding (nearest, ties to even)
// does it: adding 1.5 x 2^52 leaves no bits below the units. The sign is
// copied back so that -0.3 still gives -0, as the general form does.
inline double roundHalfEven(double x)
{
    constexpr double shift = 6755399441055744.0;
    if (std::fabs(x) < 2251799813685248.0)
        return std::copysign((x + shift) - shift, x);
    return roundHalfEvenAny(x);
}

// roundHalfEven for single precision arithmetic kept in float.
float roundHalfEven(float x);

// roundHalfEven to an int for the motion engine's inner loops: the same
// result, done by the processor's default rounding (nearest, ties to even):
// adding 1.5 x 2^52 leaves no bits below the units, so the sum is rounded to
// an integer. x must lie within the int range.
inline int roundHalfEvenInt(double x)
{
    constexpr double shift = 6755399441055744.0;
    return static_cast<int>((x + shift) - shift);
}

// Rounds half to even and checks the 16-bit signed range.
std::optional<std::int16_t> toInt16(double x);

// roundHalfEven(readPrefixed(text)) as a 16-bit value; nullopt when the text is
// not a number or the value is out of range.
std::optional<std::int16_t> readInt16(QStringView text);

// Integer value of a cell as the live senders read it: "0" + text, rounded half
// to even; an unreadable cell reads 0. Clamped to the int range.
int cellInt(QStringView text);

// Shortest plain decimal form with at most `significantDigits` digits.
QString formatDecimal(double value, int significantDigits);

// Double precision form (15 significant digits): 0.1 + 0.2 prints "0.3".
QString formatDouble(double value);

// The form a number takes in a JSON text, as QJsonDocument writes it: a
// whole number of magnitude below 2^53 as its digits (-0 as 0), any other
// finite number in the shortest form that reads back exactly, "null" for
// the rest.
QString formatJsonNumber(double value);

// Whether formatDouble(value) gives `text`; whole numbers from 0 below 10^15
// (times, positions) are compared without building the text.
bool formatsAs(QStringView text, double value);

// Single precision form (7 significant digits).
QString formatSingle(float value);
// Fixed form with one decimal, as times are given in progress and stop
// messages: 8.4, 29.0.
QString formatTenths(double value);
// formatDouble(hundredths / 100.0), the form of the tT times, for a count of
// hundredths of a second (quicker on whole counts).
QString formatHundredths(double hundredths);

} // namespace kavrel::num
