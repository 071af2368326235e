#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

// The item convention both document files use. A record is its items in
// order, separated by commas, ended by CR LF. A text item is a double quote,
// the text, a double quote; a number item is its decimal digits with a minus
// sign when negative. Files are Latin-1: one byte per character.
//
// Reading: blanks before an item are skipped; a quoted item runs to the next
// double quote (CR and LF inside belong to the text); an unquoted item runs to
// the next comma or line end; the comma or line end after an item is consumed.
// Reading past the end, or a quoted item whose closing quote never comes, is a
// failure. Every read is a single forward scan, so damaged or hostile input
// costs time in proportion to its size and no more.
namespace kavrel::items {

// The largest document file read, and so the largest written: far above a
// full 32-unit table of 32,765 steps of three-digit cells (about 34 MB) and
// small enough to hold in memory without harm.
constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

// Builds one record.
class RecordWriter
{
public:
    void addNumber(qint64 value);
    // The text goes out unchanged apart from two safety rules: a double quote
    // would end the item early and becomes an apostrophe, and a character
    // outside Latin-1 becomes a question mark. Callers filter their texts
    // first (see TextRules); these rules only keep the file readable.
    void addText(QStringView text);
    // Room for a record of `bytes` bytes, so that writing it never copies
    // what was written before.
    void reserve(qsizetype bytes) { bytes_.reserve(bytes); }
    // The record with its CR LF; the writer is left empty.
    QByteArray finish();

private:
    QByteArray bytes_;
    bool first_ = true;
    void separate();
};

// Reads items one after the other.
class ItemReader
{
public:
    explicit ItemReader(QByteArray bytes) : bytes_(std::move(bytes)) {}

    // The next item's text (Latin-1 decoded), or nullopt at the end of the data
    // or on a text item without its closing quote. `error()` says which.
    std::optional<QString> nextText();
    // The same item as its bytes, one a character, read in place: valid while
    // the bytes the reader was given live.
    std::optional<QByteArrayView> nextTextBytes();
    // The next item read as a number, rounded half to even to 16 bits; nullopt
    // when it is missing, not a plain decimal number or out of range.
    std::optional<std::int16_t> nextInt16();
    // The next item read as a plain decimal number (optional sign, digits,
    // optional fraction); nullopt when missing or not a number.
    std::optional<double> nextNumber();

    // Why the last read failed, as a short sentence.
    const QString& error() const { return error_; }
    bool atEnd() const { return pos_ >= bytes_.size(); }

private:
    QByteArray bytes_;
    qsizetype pos_ = 0;
    QString error_;
    // Start and length of the raw item, quotes removed.
    bool nextRaw(qsizetype& start, qsizetype& length, bool& quoted);
};

// Reads a whole file of at most `maxBytes` bytes. On failure returns nullopt
// and puts one line into `error` saying why (missing, not a regular file,
// unreadable, too large). Anything but a regular file (a folder, a named pipe,
// a device, a socket) is refused before it is opened, so that reading never
// waits for a writer that may never come.
std::optional<QByteArray> readWholeFile(const QString& path, QString& error,
                                        qint64 maxBytes = MaxFileBytes);

// A whole file's bytes in memory of their own (readWholeFileBuffer), which
// may be given back to the system piece by piece once what was read from
// them is kept elsewhere, so that a large file is not held twice.
class FileBuffer
{
public:
    FileBuffer() = default;
    FileBuffer(FileBuffer&& other) noexcept;
    FileBuffer& operator=(FileBuffer&& other) noexcept;
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;
    ~FileBuffer();

    const char* data() const { return data_; }
    qsizetype size() const { return size_; }
    // The bytes without a copy, valid while this buffer lives.
    QByteArray bytes() const { return QByteArray::fromRawData(data_, size_); }

    // Gives back the memory of the whole pages of bytes [from, to); they
    // read as zeros afterwards. Returns where the pages given back end
    // (`from` when none was).
    qsizetype release(qsizetype from, qsizetype to);

private:
    friend std::optional<FileBuffer> readWholeFileBuffer(const QString&, QString&, qint64);
    // Room for at least `capacity` bytes, the bytes kept; false when there
    // is no memory for them.
    bool reserve(qsizetype capacity);

    char* data_ = nullptr;
    qsizetype size_ = 0;
    qsizetype capacity_ = 0;
};

// readWholeFile into a FileBuffer: the same checks, the same messages.
std::optional<FileBuffer> readWholeFileBuffer(const QString& path, QString& error,
                                              qint64 maxBytes = MaxFileBytes);

// Writes a whole file as writeFileAtomically does, under the rule
// readWholeFile reads by: content larger than `maxBytes` is refused and the
// file at `path` stays as it was. Returns the empty text or why not.
QString writeWholeFile(const QString& path, const QByteArray& bytes,
                       qint64 maxBytes = MaxFileBytes);

} // namespace kavrel::items
