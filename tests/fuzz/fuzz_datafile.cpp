// The sequence data file reader: whatever the bytes, parseRecord either
// refuses them with a reason or gives a record that
// - written back parses to the same record (a double quote in an unquoted
//   info item is the one character the writer changes),
// - laid into a session gives a table of 4 + 8 x units rows and steps + 2
//   columns, and saving that session gives the record with its cells filtered
//   as the writer filters them, which parses back unchanged.
#include "FuzzSupport.h"
#include "core/DataFile.h"
#include "core/Frontend.h"
#include "core/Numbers.h"
#include "core/Session.h"
#include "core/TextRules.h"

#include <algorithm>
#include <cmath>

using namespace kavrel;
using kavrel::fuzz::require;

namespace {

bool same(const datafile::SequenceRecord& a, const datafile::SequenceRecord& b)
{
    return a.units == b.units && a.steps == b.steps && a.table == b.table && a.info == b.info;
}

// The record as the writer puts the session's sequence out again: labels
// filtered, control codes in other cells blanked, quotes made apostrophes, and
// the dT of column 1 as the dT box leaves it.
datafile::SequenceRecord filtered(const datafile::SequenceRecord& rec, const QString& dtBox)
{
    datafile::SequenceRecord out = rec;
    out.table.clear();
    out.table.reserve(rec.table.size());
    int line = 0;
    qsizetype start = 0;
    qsizetype firstDt = -1;
    const qsizetype n = rec.table.size();
    for (qsizetype i = 0; i <= n; ++i) {
        const QChar ch = i < n ? rec.table[i] : QChar(u'\r');
        if (ch != u'\t' && ch != u'\r')
            continue;
        const QString cell = rec.table.mid(start, i - start);
        if (line == 2) {
            out.table += text::filterLabel(cell);
        } else if (line == 1 && start == firstDt && cell != dtBox) {
            // Column 1 is shown in the dT box; when that changes its text, its
            // change handling writes the cell back as a whole positive number
            // (an empty cell or one that is not a number gives "0").
            const auto v = num::readPrefixed(cell);
            out.table += v ? num::formatDouble(std::fabs(std::floor(*v))) : QStringLiteral("0");
        } else {
            for (const QChar c : cell)
                out.table += c.unicode() < 32 ? QChar(u' ') : c == u'"' ? QChar(u'\'') : c;
        }
        if (i < n)
            out.table += ch;
        if (ch == u'\r' && ++line == 1)
            firstDt = i + 1;
        start = i + 1;
    }
    out.info = text::filterInfo(rec.info);
    return out;
}

// Where two texts part, for the report.
QString firstDifference(const QString& a, const QString& b)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const auto around = [i](const QString& t) {
        QString out;
        for (const QChar c : t.mid(std::max<qsizetype>(0, i - 8), 16))
            out += c.unicode() < 32 || c.unicode() > 126
                       ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                       : QString(c);
        return out;
    };
    return QStringLiteral("at %1: \"%2\" vs \"%3\"").arg(i).arg(around(a), around(b));
}

QString describe(const datafile::SequenceRecord& r)
{
    return QStringLiteral("units %1, steps %2, table %3 chars, info %4 chars")
        .arg(r.units)
        .arg(r.steps)
        .arg(r.table.size())
        .arg(r.info.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    QString error;
    const auto rec = datafile::parseRecord(bytes, error);
    if (!rec) {
        require(!error.isEmpty(), "a refused data file says why");
        return 0;
    }
    require(rec->units >= 1 && rec->units <= 32, "units within 1..32", describe(*rec));
    require(rec->steps >= 1 && rec->steps <= StepTable::MaxColumns - 2, "steps in range",
            describe(*rec));

    // Written back, the record reads the same.
    {
        datafile::SequenceRecord expected = *rec;
        expected.info.replace(u'"', u'\'');
        QString again;
        const auto back = datafile::parseRecord(datafile::recordBytes(*rec), again);
        require(back.has_value(), "a parsed record written back parses", again);
        require(same(*back, expected), "a parsed record written back reads the same",
                describe(*back) + QStringLiteral(" vs ") + describe(expected));
    }

    // Laid into a session and saved again.
    HeadlessFrontend ui;
    Session s(ui.frontend());
    const QString dtBox = ui.dtText();
    datafile::applyRecord(s, *rec, QStringLiteral("fuzz.KVR"));
    require(s.grid.rowCount() == 4 + 8 * rec->units, "rows are 4 + 8 x units",
            QString::number(s.grid.rowCount()));
    require(s.grid.columnCount() == rec->steps + 2, "columns are steps + 2",
            QString::number(s.grid.columnCount()));
    require(s.config.sscCount == rec->units, "the configured units follow the file");
    const datafile::SequenceRecord saved = datafile::currentRecord(s);
    const datafile::SequenceRecord expected = filtered(*rec, dtBox);
    require(same(saved, expected), "saving an opened file gives its filtered record",
            describe(saved) + QStringLiteral(" vs ") + describe(expected) + QStringLiteral("; ") +
                firstDifference(saved.table + u'|' + saved.info,
                                expected.table + u'|' + expected.info));
    QString again;
    const auto reread = datafile::parseRecord(datafile::recordBytes(saved), again);
    require(reread.has_value(), "a saved sequence parses", again);
    require(same(*reread, saved), "a saved sequence reads back unchanged");
    return 0;
}
