#include "core/ItemFile.h"

#include "core/AtomicFile.h"
#include "core/Numbers.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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
    const qsizetype at = bytes_.size();
    bytes_.resize(at + text.size() + 2);
    char* out = bytes_.data() + at;
    *out++ = '"';
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        *out++ = c == u'"' ? '\'' : c > 0xFF ? '?' : static_cast<char>(c);
    }
    *out = '"';
}

QByteArray RecordWriter::finish()
{
    bytes_ += "\r\n";
    first_ = true;
    return std::exchange(bytes_, QByteArray());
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

namespace {

QString limitText(qint64 maxBytes)
{
    return maxBytes >= 1024 * 1024 ? QStringLiteral("%1 MB").arg(maxBytes / (1024 * 1024))
                                   : QStringLiteral("%1 bytes").arg(maxBytes);
}

} // namespace

std::optional<QByteArray> readWholeFile(const QString& path, QString& error, qint64 maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    const auto cannotRead = [&](int code) {
        error = QStringLiteral("cannot read %1: %2").arg(path, qt_error_string(code));
        return std::nullopt;
    };
    const auto notRegular = [&](mode_t mode) {
        error = S_ISDIR(mode) ? QStringLiteral("%1 is a folder").arg(path)
                              : QStringLiteral("%1 is not a regular file").arg(path);
        return std::nullopt;
    };
    // Looked at before it is opened: opening a named pipe waits for a writer,
    // and opening a device may act on it.
    struct stat st = {};
    if (::stat(name.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            error = QStringLiteral("%1 does not exist").arg(path);
            return std::nullopt;
        }
        return cannotRead(errno);
    }
    if (!S_ISREG(st.st_mode))
        return notRegular(st.st_mode);
    // Without waiting, and looked at again: the name may have been given to
    // something else in between.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return cannotRead(errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return notRegular(st.st_mode);
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    const auto tooLarge = [&] {
        error = QStringLiteral("%1 is larger than %2, too large to be read")
                    .arg(path, limitText(maxBytes));
        return std::nullopt;
    };
    if (st.st_size > maxBytes)
        return tooLarge();
    // Read in pieces: a file that grows while it is read never brings more
    // than the limit into memory.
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

QString writeWholeFile(const QString& path, const QByteArray& bytes, qint64 maxBytes)
{
    if (bytes.size() > maxBytes)
        return QStringLiteral("Cannot write %1: it would be larger than %2, too large to be "
                              "read back")
            .arg(path, limitText(maxBytes));
    return writeFileAtomically(path, bytes);
}

} // namespace kavrel::items
