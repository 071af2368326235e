// The motion stream generator reading a selection text. The first three
// bytes choose the block (units 1..4, steps 1..16, 2400 or 9600 baud), the
// rest is the text, one byte a character. Whatever the text, the generator
// refuses it with a reason or gives whole commands: 255, a servo of the
// block's units, and a position between the lowest and highest position that
// servo has in the block (servo 0 also holds its pose while others wait).
//
// Opened in pieces, the same block is refused with the same reason, or gives
// the same length and, read in pieces of sizes the input picks, the same
// bytes.
//
// Blocks longer than ten minutes are only parsed: their streams are long by
// design (up to 512 MiB) and would make every such input a timeout.
#include "FuzzSupport.h"
#include "core/StreamGenerator.h"
#include "core/WorkTable.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace kavrel;
using kavrel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const int units = 1 + data[0] % 4;
    const int n = 1 + data[1] % 16;
    const int baud = (data[2] & 1) ? 2400 : 9600;
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data + 3),
                                             static_cast<qsizetype>(size - 3));
    QString error;
    WorkTable table;
    if (!readWorkTable(text, n, units, table, &error)) {
        require(!error.isEmpty(), "a block that does not parse says why");
        require(!buildMotionStream(text, n, units, baud).has_value(),
                "the generator refuses a block that does not parse");
        StreamPieces pieces;
        QString why;
        require(!pieces.open(text, n, units, baud, &why) && why == error,
                "the pieces refuse a block that does not parse, for the same reason", why);
        return 0;
    }
    double hundredths = 0;
    for (int c = 1; c <= n; ++c)
        hundredths += std::fabs(static_cast<double>(table.at(c, 2)));
    if (!(hundredths <= 60000))
        return 0;
    const auto stream = buildMotionStream(text, n, units, baud, &error);
    StreamPieces pieces;
    QString why;
    const bool opened = pieces.open(text, n, units, baud, &why);
    if (!stream) {
        require(!error.isEmpty(), "a refused block says why");
        require(!opened && why == error, "the pieces refuse the block for the same reason", why);
        return 0;
    }
    require(opened && pieces.length() == stream->size(), "the pieces know the stream's length",
            QString::number(pieces.length()));
    QByteArray read;
    for (qsizetype k = 0; !pieces.atEnd() && k < 1 << 20; ++k)
        read += pieces.next(1 + (size > 3 ? data[3 + k % (size - 3)] : 0) * (k % 7 + 1));
    require(read == *stream, "the pieces are the stream's bytes");
    require(stream->size() % 3 == 0, "the stream is whole commands",
            QString::number(stream->size()));
    std::vector<int> lo(static_cast<std::size_t>(8 * units), 255);
    std::vector<int> hi(static_cast<std::size_t>(8 * units), 0);
    for (int servo = 0; servo < 8 * units; ++servo) {
        for (int c = 1; c <= n; ++c) {
            const int v = static_cast<int>(std::round(table.at(c, servo + 4)));
            lo[static_cast<std::size_t>(servo)] = std::min(lo[static_cast<std::size_t>(servo)], v);
            hi[static_cast<std::size_t>(servo)] = std::max(hi[static_cast<std::size_t>(servo)], v);
        }
    }
    const auto* b = reinterpret_cast<const std::uint8_t*>(stream->constData());
    for (qsizetype i = 0; i < stream->size(); i += 3) {
        if (b[i] != 255)
            fuzz::fail("every command starts with 255", QString::number(i));
        const int servo = b[i + 1];
        if (servo >= 8 * units)
            fuzz::fail("every command addresses a servo of the block", QString::number(servo));
        const int p = b[i + 2];
        if (p < lo[static_cast<std::size_t>(servo)] || p > hi[static_cast<std::size_t>(servo)])
            fuzz::fail("every position lies between the servo's positions in the block",
                       QStringLiteral("servo %1 at %2, block range %3..%4, command %5")
                           .arg(servo)
                           .arg(p)
                           .arg(lo[static_cast<std::size_t>(servo)])
                           .arg(hi[static_cast<std::size_t>(servo)])
                           .arg(i / 3));
    }
    return 0;
}
