/*
 * Replaces the characters a saved text may not hold and makes texts readable in messages. The
 * three filters work on a copy and swap one UTF-16 unit for one, so lengths and positions stay.
 * printable may lengthen its result: it scans to the first doubtful character, copies what
 * precedes it, and asks needsEscape about each code point from there on.
 */
#include "core/TextRules.h"

namespace kavrel::text {

QString filterLabel(const QString& label)
{
    QString out = label;
    for (QChar& ch : out) {
        const char16_t c = ch.unicode();
        if (c < 32 || (c >= 127 && c <= 159) || c > 255)
            ch = u' ';
        else if (c == u'"')
            ch = u'\'';
    }
    return out;
}

QString filterCaption(const QString& caption)
{
    QString out = caption;
    for (QChar& ch : out) {
        const char16_t c = ch.unicode();
        if (c < 32 || c == 127)
            ch = u' ';
        else if (c == u'"')
            ch = u'\'';
    }
    return out;
}

QString filterInfo(const QString& info)
{
    QString out = info;
    out.replace(u'"', u'\'');
    return out;
}

namespace {

// Decides by Unicode category: U+202E, a direction override, is escaped, é is not. printable joins
// surrogate pairs first, so a surrogate arriving here has lost its partner.
bool needsEscape(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

QString printable(QStringView text)
{
    // Most texts hold nothing to escape: they are returned as they are.
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // 0xAD, the soft hyphen, is a format character within Latin-1. Codes above 0xFF merely end
        // the quick scan; needsEscape still decides about them.
        if (c < 0x7F ? c < 0x20 : (c < 0xA0 || c > 0xFF || c == 0xAD))
            break;
    }
    if (i == text.size())
        return text.toString();

    QString out = text.left(i).toString();
    out.reserve(text.size() + 16);
    while (i < text.size()) {
        char32_t c = text[i].unicode();
        qsizetype length = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            length = 2;
        }
        if (!needsEscape(c)) {
            out += text.mid(i, length);
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c < 0x100) {
            out += QStringLiteral("\\x%1").arg(static_cast<uint>(c), 2, 16, QChar(u'0'));
        } else {
            out += QStringLiteral("\\u{%1}").arg(static_cast<uint>(c), 4, 16, QChar(u'0'));
        }
        i += length;
    }
    return out;
}

} // namespace kavrel::text
