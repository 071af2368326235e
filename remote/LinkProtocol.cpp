/*
 * Turns messages into lines of text and a byte stream back into messages. Outgoing, encode escapes
 * the fields and joins them behind the verb; incoming, LineReader cuts the stream at each LF, and
 * parseLine decodes, splits and unescapes the line, with fieldCount deciding which verbs exist.
 * The first fault sets error_, and from then on feed ignores its input.
 */
#include "remote/LinkProtocol.h"

#include <QStringDecoder>

namespace kavrel::linkproto {

QString escape(QStringView field)
{
    QString out;
    out.reserve(field.size());
    for (QChar c : field) {
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1StringView("\\\\");
            break;
        case u'\t':
            out += QLatin1StringView("\\t");
            break;
        case u'\r':
            out += QLatin1StringView("\\r");
            break;
        case u'\n':
            out += QLatin1StringView("\\n");
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::optional<QString> unescape(QStringView field)
{
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field[i];
        if (c != u'\\') {
            out += c;
            continue;
        }
        // Steps onto the character after the backslash; a field ending in a lone backslash is
        // refused here instead of being read past its end.
        if (++i >= field.size())
            return std::nullopt;
        switch (field[i].unicode()) {
        case u'\\':
            out += u'\\';
            break;
        case u't':
            out += u'\t';
            break;
        case u'r':
            out += u'\r';
            break;
        case u'n':
            out += u'\n';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

QByteArray encode(const Message& m)
{
    QString line = m.verb;
    // Escaped fields hold no raw TAB or LF, so neither can pass for a separator: POKE with the
    // text a, LF, b becomes POKE, TAB, a\nb, LF, 10 bytes.
    for (const QString& f : m.fields)
        line += u'\t' + escape(f);
    QByteArray bytes = line.toUtf8();
    bytes += '\n';
    return bytes;
}

int fieldCount(const QString& verb)
{
    if (verb == u"OPEN")
        return 2;
    if (verb == u"POKE" || verb == u"ADVISE" || verb == u"ERROR")
        return 1;
    if (verb == u"CLOSE")
        return 0;
    return -1;
}

void LineReader::feed(const QByteArray& bytes)
{
    if (failed())
        return;
    buffer_ += bytes;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = buffer_.indexOf('\n', start);
        if (end < 0)
            break;
        if (end - start > MaxLineBytes) {
            error_ = QStringLiteral("a message longer than %1 bytes").arg(MaxLineBytes);
            break;
        }
        parseLine(buffer_.mid(start, end - start));
        start = end + 1;
        if (failed())
            break;
    }
    // Removes the consumed lines in one go and keeps the unfinished tail: after CLOSE, LF, PO,
    // start is 6 and PO stays.
    buffer_.remove(0, start);
    // Bounds a line whose LF has not come yet; otherwise a sender that never ends its line would
    // grow the buffer without limit.
    if (!failed() && buffer_.size() > MaxLineBytes)
        error_ = QStringLiteral("a message longer than %1 bytes").arg(MaxLineBytes);
    if (failed())
        buffer_.clear();
}

Message LineReader::take()
{
    // Needs a non-empty ready_, so ask hasMessage() first. Messages completed before a fault can
    // still be taken.
    return ready_.takeFirst();
}

void LineReader::parseLine(const QByteArray& line)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decode(line);
    if (decode.hasError()) {
        error_ = QStringLiteral("a message that is not UTF-8 text");
        return;
    }
    // Splitting comes before unescaping, so a TAB written as \t inside a field does not divide it.
    // POKE followed by a bare TAB gives two parts, which is a valid empty text.
    const QStringList parts = text.split(u'\t');
    Message m;
    m.verb = parts.first();
    const int n = fieldCount(m.verb);
    if (n < 0) {
        error_ = QStringLiteral("an unknown message \"%1\"").arg(m.verb.left(20));
        return;
    }
    if (parts.size() - 1 != n) {
        error_ = QStringLiteral("a %1 message with %2 fields").arg(m.verb).arg(parts.size() - 1);
        return;
    }
    for (qsizetype i = 1; i < parts.size(); ++i) {
        std::optional<QString> f = unescape(parts[i]);
        if (!f) {
            error_ = QStringLiteral("a %1 message with a bad escape").arg(m.verb);
            return;
        }
        m.fields << *f;
    }
    ready_ << m;
}

} // namespace kavrel::linkproto
