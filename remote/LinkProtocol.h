#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace kavrel::linkproto {

// The conversation between the program (client) and a peer program (server)
// over a local socket. One message per line, UTF-8, ending in LF. A message is
// a verb and its fields separated by TAB; inside a field TAB, CR, LF and the
// backslash are written \t, \r, \n and \\ (no other escape exists).
//
// Client to peer:
//   OPEN  <topic> <item>   opens the conversation on the peer's topic and item
//   POKE  <text>           the item's new text, written by the program
//   CLOSE                  ends the conversation
// Peer to client:
//   ADVISE <text>          the item changed on the peer's side: its new text
//   ERROR  <reason>        the peer refuses (unknown topic or item); it closes
//   CLOSE                  the peer ends the conversation
//
// Every line is bounded by MaxLineBytes; a longer line, an unknown verb, a
// wrong number of fields, a bad escape or text that is not UTF-8 is garbage,
// and the side that receives it ends the conversation.

constexpr qsizetype MaxLineBytes = 256 * 1024;

struct Message
{
    QString verb;
    QStringList fields;
    bool operator==(const Message&) const = default;
};

QString escape(QStringView field);
// nullopt on an unknown or unfinished escape.
std::optional<QString> unescape(QStringView field);

// The line of a message, LF included.
QByteArray encode(const Message& m);

// The number of fields each verb takes; -1 for an unknown verb.
int fieldCount(const QString& verb);

// Splits a byte stream into messages. Feed it whatever the socket delivered;
// take() returns the complete messages so far. After the first fault the
// reader stays failed and error() says why.
class LineReader
{
public:
    void feed(const QByteArray& bytes);
    bool hasMessage() const { return !ready_.isEmpty(); }
    Message take();
    bool failed() const { return !error_.isEmpty(); }
    QString error() const { return error_; }
    // Bytes of an unfinished line held until its end arrives.
    qsizetype buffered() const { return buffer_.size(); }

private:
    void parseLine(const QByteArray& line);

    QByteArray buffer_;
    QList<Message> ready_;
    QString error_;
};

} // namespace kavrel::linkproto
