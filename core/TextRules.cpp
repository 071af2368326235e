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

} // namespace kavrel::text
