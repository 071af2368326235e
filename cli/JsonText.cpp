/*
 * Builds JSON text in a buffer and hands it to the stream in pieces. Every value passes through
 * startValue(), which places it when it stands in an array; in an object, key() has already
 * written the comma and the indent. levels_ has one entry per open container, whose count tells
 * whether a comma comes first. close() and text() pass the buffer on once it holds 65536
 * characters, and the destructor flushes the rest, so the stream must outlive the writer.
 */
#include "cli/JsonText.h"

#include "core/Numbers.h"

namespace kavrel::cli {

namespace {

char16_t hexDigit(unsigned v)
{
    return static_cast<char16_t>(v < 10 ? u'0' + v : u'a' + v - 10);
}

// The text with JSON's escapes: the two characters that end or escape a
// text and the control codes, the short forms where JSON has them; a lone
// surrogate, which has no UTF-8 form, as \uXXXX; the rest as it is.
void appendEscaped(QString& out, QStringView text)
{
    const auto* p = reinterpret_cast<const char16_t*>(text.data());
    const auto* const end = p + text.size();
    for (; p != end; ++p) {
        const char16_t c = *p;
        if (c >= 0x20 && c != u'"' && c != u'\\' && (c < 0xd800 || c > 0xdfff)) {
            out += QChar(c);
            continue;
        }
        // The end test guards p[1], so a high surrogate in last place falls through to the escape.
        // The pair d83d de00 is copied whole, the second unit being stepped over here.
        if (c >= 0xd800 && c <= 0xdbff && p + 1 != end && p[1] >= 0xdc00 && p[1] <= 0xdfff) {
            out += QChar(c);
            out += QChar(*++p);
            continue;
        }
        out += u'\\';
        switch (c) {
        case u'"':
            out += u'"';
            break;
        case u'\\':
            out += u'\\';
            break;
        case 0x8:
            out += u'b';
            break;
        case 0xc:
            out += u'f';
            break;
        case 0xa:
            out += u'n';
            break;
        case 0xd:
            out += u'r';
            break;
        case 0x9:
            out += u't';
            break;
        default:
            out += u'u';
            // Highest digit first, zeros kept: 0x1f gives 0, 0, 1, f.
            for (int shift = 12; shift >= 0; shift -= 4)
                out += QChar(hexDigit((c >> shift) & 0xf));
        }
    }
}

} // namespace

void JsonWriter::indent(std::size_t levels)
{
    for (std::size_t i = 0; i < levels; ++i)
        buffer_ += u"    ";
}

JsonWriter& JsonWriter::key(QStringView name)
{
    // Needs an open object, since back() on an empty vector is undefined.
    Level& level = levels_.back();
    if (level.count++ > 0)
        buffer_ += u",\n";
    indent(levels_.size());
    buffer_ += u'"';
    appendEscaped(buffer_, name);
    buffer_ += u"\": ";
    return *this;
}

void JsonWriter::startValue()
{
    // A value at the top has no neighbours, and a member was counted by key(); counting it again
    // here would put a comma after the colon.
    if (levels_.empty() || levels_.back().object)
        return;
    if (levels_.back().count++ > 0)
        buffer_ += u",\n";
    indent(levels_.size());
}

void JsonWriter::open(char16_t bracket)
{
    startValue();
    buffer_ += bracket;
    buffer_ += u'\n';
    // Pushed only after startValue(), which must count the bracket in the enclosing container.
    levels_.push_back(Level{bracket == u'{', 0});
}

void JsonWriter::close(char16_t bracket)
{
    // An empty container already has its line break from open().
    if (levels_.back().count > 0)
        buffer_ += u'\n';
    // Popped before the indent, so the bracket lines up with its opening line: the inner of two
    // containers closes after four blanks.
    levels_.pop_back();
    indent(levels_.size());
    buffer_ += bracket;
    if (levels_.empty())
        buffer_ += u'\n';
    spill();
}

void JsonWriter::beginObject()
{
    open(u'{');
}

void JsonWriter::endObject()
{
    close(u'}');
}

void JsonWriter::beginArray()
{
    open(u'[');
}

void JsonWriter::endArray()
{
    close(u']');
}

void JsonWriter::number(double value)
{
    written(num::formatJsonNumber(value));
}

void JsonWriter::number(qint64 value)
{
    startValue();
    buffer_ += QString::number(value);
}

void JsonWriter::boolean(bool value)
{
    written(value ? u"true" : u"false");
}

void JsonWriter::text(QStringView value)
{
    startValue();
    buffer_ += u'"';
    appendEscaped(buffer_, value);
    buffer_ += u'"';
    spill();
}

void JsonWriter::null()
{
    written(u"null");
}

void JsonWriter::written(QStringView json)
{
    // The text goes in unescaped and unchecked, so the caller answers for its being valid JSON.
    startValue();
    buffer_ += json;
}

void JsonWriter::flush()
{
    if (buffer_.isEmpty())
        return;
    out_ << buffer_;
    buffer_.clear();
}

} // namespace kavrel::cli
