#include "core/ExportAscii.h"

#include "core/AtomicFile.h"
#include "core/FileHistory.h"
#include "core/Session.h"
#include "core/StreamGenerator.h"

#include <iterator>

namespace kavrel {

QString exportBaseName(const QString& chosen)
{
    // The size test comes first so that the index cannot fall below zero: "ab" comes back as it
    // is.
    if (chosen.size() >= 4 && chosen[chosen.size() - 4] == u'.')
        return chosen.left(chosen.size() - 4);
    return chosen;
}

namespace {

// How much of a stream is made at a time on its way to its file.
constexpr qsizetype PieceBytes = 1 << 20;

// Puts the table back as the export leaves it, whatever happened.
void restore(Session& s, int row, int baud)
{
    StepTable& g = s.grid;
    g.setSelectionCols(s.currentColumn, s.currentColumn);
    g.setCursor(row, s.currentColumn);
    s.config.baudRate = baud;
}

QString fail(Session& s, int row, int baud, const QString& reason)
{
    restore(s, row, baud);
    s.status(QStringLiteral("Data not saved."));
    s.motionStream.clear();
    return reason;
}

} // namespace

QString exportAsciiTo(Session& s, const QString& chosen)
{
    StepTable& g = s.grid;
    const int row = g.cursorRow();
    const int baud = s.config.baudRate;
    const int n = g.stepCount();
    const int lastRow = 3 + 8 * s.config.sscCount;
    g.setSelection(StepTable::InRow, lastRow, 1, n);
    const QString name = exportBaseName(chosen);

    // Both streams are opened (which checks the whole table) before either
    // file is made, and both files are written, piece by piece from the
    // cells so that neither stream is held whole, before either is put in
    // place: the pair is either both old or both new.
    const struct
    {
        int baud;
        const char* suffix;
    } builds[] = {{2400, ".A24"}, {9600, ".A96"}};
    StreamPieces streams[std::size(builds)];
    std::vector<FileStream> files;
    for (std::size_t k = 0; k < std::size(builds); ++k) {
        s.config.baudRate = builds[k].baud;
        StreamPieces& pieces = streams[k];
        QString error;
        if (!openStream(s, pieces, 1, n, lastRow, &error))
            return fail(s, row, baud, error);
        files.push_back({name + QLatin1String(builds[k].suffix), [&pieces](const PutBytes& put) {
                             while (!pieces.atEnd())
                                 if (!put(pieces.next(PieceBytes)))
                                     return;
                             put("\r\n");
                         }});
    }
    if (const QString e = writeStreamsAtomically(files); !e.isEmpty())
        return fail(s, row, baud, e);
    s.status(QStringLiteral("ASC files for 2400 and for 9600 baud: ") + name +
             QStringLiteral(" Saved."));
    s.motionStream.clear();
    restore(s, row, baud);
    return QString();
}

bool exportAscii(Session& s)
{
    const int row = s.grid.cursorRow();
    const int baud = s.config.baudRate;
    FileDialogs::Request r;
    r.title = QStringLiteral("Export ASCII code");
    r.filter = QStringLiteral("2400/9600 baud Code|*.A*|All files|*.*");
    // Beside the sequence, named after it.
    r.initialPath = filehistory::initialPath(filehistory::Kind::Export, s.dataPath);
    r.confirmOverwrite = false;
    const auto chosen = s.ui.dialogs.saveFile(r);
    if (chosen && !chosen->isEmpty())
        filehistory::rememberFolder(filehistory::Kind::Export, *chosen);
    // A cancel has an empty reason, which exportAsciiTo uses for success, so false is returned
    // outright.
    if (!chosen || chosen->isEmpty()) {
        fail(s, row, baud, QString());
        return false;
    }
    return exportAsciiTo(s, *chosen).isEmpty();
}

} // namespace kavrel
