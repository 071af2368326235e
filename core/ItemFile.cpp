/*
 * Writes and reads records of comma-separated items, and moves whole files between disk and memory
 * under a size limit. RecordWriter gathers items until finish hands the bytes over; ItemReader
 * walks its bytes once, each typed method taking the next item through nextRaw, which advances the
 * shared position. Both file readers open through openRegularFile and count the bytes again as
 * they arrive. They differ in where the bytes go: a QByteArray, or a FileBuffer whose pages can be
 * given back one stretch at a time.
 */
#include "core/ItemFile.h"

#include "core/AtomicFile.h"
#include "core/Numbers.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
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

// Each UTF-16 unit becomes exactly one byte, so the final size is known before the loop: the text
// plus two quotes. A double quote inside would end the item when read back, as there is no escape,
// so it becomes a single quote; units above 0xFF become "?".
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
    // The writer is ready for another record, whose first item again gets no comma.
    first_ = true;
    return std::exchange(bytes_, QByteArray());
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

// Finds the next item as a range of bytes_ and moves pos_ past its delimiter. From 12 ,"a,b" x CR
// LF 7 it gives 12 without the trailing blank, then a,b with the x skipped, then 7. A quoted item
// may hold commas and line ends. Two commas in a row enclose an empty item, but nothing after the
// last delimiter is not an item: that call fails.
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
            // Nothing after an open quote can be split into items, so later calls fail too.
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
            // CR LF counts as one delimiter; taking only the CR would yield an extra empty item.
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

// Copies nothing: the view points into the reader's bytes and is valid only while they stay in
// place. An item without quotes is accepted as well.
std::optional<QByteArrayView> ItemReader::nextTextBytes()
{
    qsizetype start = 0, length = 0;
    bool quoted = false;
    if (!nextRaw(start, length, quoted))
        return std::nullopt;
    return QByteArrayView(bytes_.constData() + start, length);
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
    // The item is already consumed here, so a further call goes on with the one after it.
    if (!v)
        error_ = QStringLiteral("a number item is not a number");
    return v;
}

std::optional<std::int16_t> ItemReader::nextInt16()
{
    const auto v = nextNumber();
    // The error set by nextNumber is kept; the range message is only for a number that was read.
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
    // Whole megabytes, rounded down: 1048576 gives "1 MB", 1048575 gives "1048575 bytes".
    return maxBytes >= 1024 * 1024 ? QStringLiteral("%1 MB").arg(maxBytes / (1024 * 1024))
                                   : QStringLiteral("%1 bytes").arg(maxBytes);
}

bool tooLarge(const QString& path, qint64 maxBytes, QString& error);

// Opens the file at `path` for reading when it is a regular file of at most
// `maxBytes` bytes (its size then in `size`); else says why in `error`.
bool openRegularFile(const QString& path, QString& error, qint64 maxBytes, QFile& file,
                     qint64& size)
{
    const QByteArray name = QFile::encodeName(path);
    const auto cannotRead = [&](int code) {
        error = QStringLiteral("cannot read %1: %2").arg(path, qt_error_string(code));
        return false;
    };
    const auto notRegular = [&](mode_t mode) {
        error = S_ISDIR(mode) ? QStringLiteral("%1 is a folder").arg(path)
                              : QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    };
    // Looked at before it is opened: opening a named pipe waits for a writer,
    // and opening a device may act on it.
    struct stat st = {};
    if (::stat(name.constData(), &st) != 0) {
        // ENOTDIR means that a part of the path before the last name is not a folder.
        if (errno == ENOENT || errno == ENOTDIR) {
            error = QStringLiteral("%1 does not exist").arg(path);
            return false;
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
    // Once this succeeds `file` owns the descriptor and closes it; until then each failure has to
    // close it by hand.
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    size = st.st_size;
    // Refuses early by the size at opening. The readers still count, since the file may grow
    // afterwards.
    if (size > maxBytes)
        return tooLarge(path, maxBytes, error);
    return true;
}

bool tooLarge(const QString& path, qint64 maxBytes, QString& error)
{
    error =
        QStringLiteral("%1 is larger than %2, too large to be read").arg(path, limitText(maxBytes));
    return false;
}

} // namespace

std::optional<QByteArray> readWholeFile(const QString& path, QString& error, qint64 maxBytes)
{
    QFile file;
    qint64 size = 0;
    if (!openRegularFile(path, error, maxBytes, file, size))
        return std::nullopt;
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
        // Tested before appending; a file of exactly `maxBytes` passes.
        if (bytes.size() + got > maxBytes) {
            tooLarge(path, maxBytes, error);
            return std::nullopt;
        }
        bytes.append(chunk, got);
    }
    return bytes;
}

// The source is left with a null pointer, so its destructor does not unmap the pages now owned
// here.
FileBuffer::FileBuffer(FileBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0))
{
}

FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept
{
    // The old mapping ends up in `taken` and is unmapped on return. Assigning a buffer to itself
    // swaps its own pages back.
    FileBuffer taken(std::move(other));
    std::swap(data_, taken.data_);
    std::swap(size_, taken.size_);
    std::swap(capacity_, taken.capacity_);
    return *this;
}

FileBuffer::~FileBuffer()
{
    // Unmaps the whole capacity, not just the part filled with data.
    if (data_)
        ::munmap(data_, static_cast<std::size_t>(capacity_));
}

// Rounds up to whole pages and never shrinks: with pages of 4096 bytes, 5000 becomes 8192 and 0
// becomes 4096. Growing may move the mapping, so pointers into the old one must not be used
// afterwards. On failure the buffer keeps its old pages and contents.
bool FileBuffer::reserve(qsizetype capacity)
{
    const auto page = static_cast<qsizetype>(::sysconf(_SC_PAGESIZE));
    capacity = (std::max<qsizetype>(capacity, 1) + page - 1) / page * page;
    if (capacity <= capacity_)
        return true;
    // Pages of their own, so that each can be given back on its own.
    void* p = data_ ? ::mremap(data_, static_cast<std::size_t>(capacity_),
                               static_cast<std::size_t>(capacity), MREMAP_MAYMOVE)
                    : ::mmap(nullptr, static_cast<std::size_t>(capacity), PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return false;
    data_ = static_cast<char*>(p);
    capacity_ = capacity;
    return true;
}

// Gives back the memory of the pages lying wholly inside the range and returns where the next
// release can start. With pages of 4096 bytes, 100 to 10000 frees 4096 to 8192 and returns 8192;
// the partly covered pages stay. The address range remains mapped and size_ is unchanged, but
// released bytes read as zero from then on. When no page is freed, the start comes back, raised to
// 0 if negative.
qsizetype FileBuffer::release(qsizetype from, qsizetype to)
{
    const auto page = static_cast<qsizetype>(::sysconf(_SC_PAGESIZE));
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, size_);
    const qsizetype first = (from + page - 1) / page * page;
    const qsizetype end = to / page * page;
    if (end <= first)
        return from;
    if (::madvise(data_ + first, static_cast<std::size_t>(end - first), MADV_DONTNEED) != 0)
        return from;
    return end;
}

std::optional<FileBuffer> readWholeFileBuffer(const QString& path, QString& error, qint64 maxBytes)
{
    QFile file;
    qint64 size = 0;
    if (!openRegularFile(path, error, maxBytes, file, size))
        return std::nullopt;
    const auto noMemory = [&] {
        error = QStringLiteral("cannot read %1: %2").arg(path, qt_error_string(ENOMEM));
        return std::nullopt;
    };
    // Read straight into the buffer: room for the file and a little more, so
    // that its end is seen without growing; a file that grows while it is
    // read never brings more than the limit into memory.
    FileBuffer buffer;
    constexpr qsizetype Slack = 64 * 1024;
    if (!buffer.reserve(static_cast<qsizetype>(size) + Slack))
        return noMemory();
    for (;;) {
        // A read into no room would return 0 and look like the end of the file, so at least Slack
        // bytes are kept free. A file that keeps its size never triggers growth. Otherwise the
        // capacity doubles up to the limit plus Slack, which still leaves Slack free when size_
        // has reached the limit.
        if (buffer.capacity_ - buffer.size_ < Slack &&
            !buffer.reserve(std::min<qsizetype>(2 * buffer.capacity_, maxBytes + Slack)))
            return noMemory();
        const qint64 got = file.read(buffer.data_ + buffer.size_, buffer.capacity_ - buffer.size_);
        if (got < 0) {
            error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
            return std::nullopt;
        }
        if (got == 0)
            break;
        // The read may have run past the limit into the slack, so the total is tested before size_
        // takes it in.
        if (buffer.size_ + got > maxBytes) {
            tooLarge(path, maxBytes, error);
            return std::nullopt;
        }
        buffer.size_ += got;
    }
    return buffer;
}

QString writeWholeFile(const QString& path, const QByteArray& bytes, qint64 maxBytes)
{
    // Checked before the disk is touched, so a file already at `path` stays as it was.
    if (bytes.size() > maxBytes)
        return QStringLiteral("Cannot write %1: it would be larger than %2, too large to be "
                              "read back")
            .arg(path, limitText(maxBytes));
    return writeFileAtomically(path, bytes);
}

} // namespace kavrel::items
