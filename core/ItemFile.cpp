#include "core/ItemFile.h"

#include "core/Numbers.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

namespace kavrel::items {

void RecordWriter::separate()
{
    if (!first_)
        bytes_ += ',';
    first_ = false;
}

void RecordWriter::addNumber(qint64 value)
{
    separate();
    bytes_ += QByteArray::number(value);
}

void RecordWriter::addText(QStringView text)
{
    separate();
    bytes_.reserve(bytes_.size() + text.size() + 2);
    bytes_ += '"';
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'"')
            bytes_ += '\'';
        else if (c > 0xFF)
            bytes_ += '?';
        else
            bytes_ += static_cast<char>(c);
    }
    bytes_ += '"';
}

QByteArray RecordWriter::finish() const
{
    return bytes_ + "\r\n";
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

bool ItemReader::nextRaw(qsizetype& start, qsizetype& length, bool& quoted)
{
    const qsizetype n = bytes_.size();
    const char* data = bytes_.constData();
    while (pos_ < n && isBlank(data[pos_]))
        ++pos_;
    if (pos_ >= n) {
        error_ = QStringLiteral("the file ends before all its items were read");
        return false;
    }
    qsizetype end = 0;
    if (data[pos_] == '"') {
        quoted = true;
        start = pos_ + 1;
        const void* q = std::memchr(data + start, '"', static_cast<std::size_t>(n - start));
        if (!q) {
            error_ = QStringLiteral("a text item has no closing double quote");
            pos_ = n;
            return false;
        }
        end = static_cast<const char*>(q) - data;
        length = end - start;
        pos_ = end + 1;
        // Whatever stands between the closing quote and the next comma or line
        // end is not part of any item.
        while (pos_ < n && data[pos_] != ',' && data[pos_] != '\r' && data[pos_] != '\n')
            ++pos_;
    } else {
        quoted = false;
        start = pos_;
        while (pos_ < n && data[pos_] != ',' && data[pos_] != '\r' && data[pos_] != '\n')
            ++pos_;
        end = pos_;
        while (end > start && isBlank(data[end - 1]))
            --end;
        length = end - start;
    }
    // Consume the delimiter: a comma, or a line end (CR LF, CR or LF).
    if (pos_ < n) {
        if (data[pos_] == ',') {
            ++pos_;
        } else if (data[pos_] == '\r') {
            ++pos_;
            if (pos_ < n && data[pos_] == '\n')
                ++pos_;
        } else if (data[pos_] == '\n') {
            ++pos_;
        }
    }
    error_.clear();
    return true;
}

std::optional<QString> ItemReader::nextText()
{
    qsizetype start = 0, length = 0;
    bool quoted = false;
    if (!nextRaw(start, length, quoted))
        return std::nullopt;
    return QString::fromLatin1(bytes_.constData() + start, length);
}

std::optional<double> ItemReader::nextNumber()
{
    qsizetype start = 0, length = 0;
    bool quoted = false;
    if (!nextRaw(start, length, quoted))
        return std::nullopt;
    // A number is short; a long item is not one, whatever it holds.
    const QString text =
        length > 40 ? QString() : QString::fromLatin1(bytes_.constData() + start, length);
    const auto v = num::parseDecimal(text);
    if (!v)
        error_ = QStringLiteral("a number item is not a number");
    return v;
}

std::optional<std::int16_t> ItemReader::nextInt16()
{
    const auto v = nextNumber();
    if (!v)
        return std::nullopt;
    const auto i = num::toInt16(*v);
    if (!i)
        error_ = QStringLiteral("a number item is out of range");
    return i;
}

std::optional<QByteArray> readWholeFile(const QString& path, QString& error, qint64 maxBytes)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        error = QStringLiteral("%1 does not exist").arg(path);
        return std::nullopt;
    }
    if (info.isDir()) {
        error = QStringLiteral("%1 is a folder").arg(path);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    const auto tooLarge = [&] {
        error = maxBytes >= 1024 * 1024
                    ? QStringLiteral("%1 is larger than %2 MB, too large to be read")
                          .arg(path)
                          .arg(maxBytes / (1024 * 1024))
                    : QStringLiteral("%1 is larger than %2 bytes, too large to be read")
                          .arg(path)
                          .arg(maxBytes);
        return std::nullopt;
    };
    if (!file.isSequential() && file.size() > maxBytes)
        return tooLarge();
    // Read in pieces: a file that grows while it is read, or a special file of
    // unknown size, never brings more than the limit into memory.
    QByteArray bytes;
    char chunk[64 * 1024];
    for (;;) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got < 0) {
            error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
            return std::nullopt;
        }
        if (got == 0)
            break;
        if (bytes.size() + got > maxBytes)
            return tooLarge();
        bytes.append(chunk, got);
    }
    return bytes;
}

} // namespace kavrel::items
