#include "cli/Commands.h"
#include "cli/EngineOptions.h"
#include "cli/JsonText.h"
#include "cli/PlayAllTable.h"
#include "core/StreamGenerator.h"
#include "core/TextRules.h"

namespace kavrel::cli {

namespace {

// The stream Play all would send: the table prepared as Play all prepares it,
// then all steps. Either `problem` says why there is none, or `length` and
// `baud` describe it.
struct PlayAllStream
{
    QString problem;
    qsizetype length = 0;
    int baud = 0;

    explicit PlayAllStream(const Session& source)
    {
        const PlayAllTable& play = PlayAllTable::shared(source);
        if (!play.problem.isEmpty()) {
            problem = play.problem;
            return;
        }
        // The stream's length is counted, step by step, without making it.
        const Session& s = play.s;
        QString error;
        const StreamPieces* stream = play.stream(&error);
        if (!stream) {
            problem = QStringLiteral("stream not built: ") + error;
            return;
        }
        length = stream->length();
        baud = s.config.baudRate;
    }
};

void print(const Session& source, QTextStream& out)
{
    const PlayAllStream stream(source);
    if (!stream.problem.isEmpty()) {
        out << "play all: " << text::printable(stream.problem) << '\n';
        return;
    }
    out << streamSummary(stream.length, stream.baud) << '\n';
}

// "playAll": {"problem": text} or {"baud", "length", "sequenceSeconds",
// "status"}, the time cut to hundredths as the status line has it.
void json(const Session& source, JsonWriter& out)
{
    const PlayAllStream stream(source);
    out.key(u"playAll").beginObject();
    if (!stream.problem.isEmpty()) {
        out.key(u"problem").text(stream.problem);
    } else {
        const qint64 hundredths =
            qint64(stream.length) * 1000 / (stream.baud > 0 ? stream.baud : 9600);
        out.key(u"baud").number(stream.baud);
        out.key(u"length").number(static_cast<qint64>(stream.length));
        out.key(u"sequenceSeconds").number(static_cast<double>(hundredths) / 100.0);
        out.key(u"status").text(streamSummary(stream.length, stream.baud));
    }
    out.endObject();
}

const InfoSectionRegistration reg{InfoSection{100, print, "playAll", json}};

} // namespace
} // namespace kavrel::cli
