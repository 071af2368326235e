#pragma once

#include <QString>
#include <QStringView>
#include <QTextStream>
#include <vector>

namespace kavrel::cli {

// A JSON text written as it is made, in the indented form of
// QJsonDocument::toJson: four blanks a level, a member's key and value
// joined by ": ", texts escaped as it escapes them. The members of an object
// come out in the order written; a QJsonObject keeps them sorted by key, so
// callers that stand for one write them so. The text goes to `out` a piece
// at a time, so that a long one is never held whole.
class JsonWriter
{
public:
    explicit JsonWriter(QTextStream& out) : out_(out) {}
    ~JsonWriter() { flush(); }
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    // The next member of the object open: its key, then its value.
    JsonWriter& key(QStringView name);
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // Values; a number as num::formatJsonNumber writes it.
    void number(double value);
    void number(qint64 value);
    void number(int value) { number(static_cast<qint64>(value)); }
    void boolean(bool value);
    void text(QStringView value);
    void null();
    // A value already in its JSON form.
    void written(QStringView json);

    // Hands what was written so far to the stream.
    void flush();

private:
    // Starts a value: in an array, its place after the ones before.
    void startValue();
    void open(char16_t bracket);
    void close(char16_t bracket);
    void indent(std::size_t levels);
    void spill()
    {
        if (buffer_.size() >= 1 << 16)
            flush();
    }

    QTextStream& out_;
    QString buffer_;
    // Per container open: whether it is an object and its elements so far.
    struct Level
    {
        bool object;
        int count;
    };
    std::vector<Level> levels_;
};

} // namespace kavrel::cli
