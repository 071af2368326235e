#include "cli/Commands.h"
#include "core/DataFile.h"
#include "core/Frontend.h"
#include "core/InParts.h"
#include "core/ItemFile.h"
#include "core/Numbers.h"
#include "core/Session.h"
#include "core/TextRules.h"
#include "edit/StepCheck.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

// kavrel-cli csv: the step table as CSV (RFC 4180) for a spreadsheet, and
// back. The CSV has one row per table row: first the labels (its first cell
// "Label"), then In, dT, tT and the servo rows with the captions in the first
// column, and last the info text in the second cell of a row "Info". Every
// row has the same number of cells, one more than the steps. It is UTF-8,
// its rows end with CR LF.
namespace kavrel::cli {

namespace {

// Twice the limit of the item files, since quotes and separators add to the text; it bounds both
// the reading and the writing of a CSV.
constexpr qint64 MaxCsvBytes = 2 * items::MaxFileBytes;
const QString labelCaption = QStringLiteral("Label");
const QString infoCaption = QStringLiteral("Info");

// The spreadsheet's name of a cell: column letters and row number (1-based).
QString cellName(int column, int row)
{
    QString letters;
    // Letters count from A = 1 with no zero digit, hence the c - 1 in both places. Column 28 gives
    // 27 % 26 = 1, B, then c = 27 / 26 = 1, A, so the name starts with AB.
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row);
}

// ---- writing

// Writes `field` from `out` on, UTF-8, quoted where it holds a comma, a
// quote or a line break or begins or ends with a blank, its quotes doubled;
// returns the end. Takes at most 2 x size + 2 bytes.
char* putField(char* out, QLatin1StringView field)
{
    const auto* d = reinterpret_cast<const unsigned char*>(field.data());
    const qsizetype n = field.size();
    bool quote = n > 0 && (d[0] == ' ' || d[n - 1] == ' ');
    bool plain = true;
    for (qsizetype k = 0; k < n; ++k) {
        const unsigned char c = d[k];
        quote = quote || c == ',' || c == '"' || c == '\r' || c == '\n';
        plain = plain && c < 0x80;
    }
    if (!quote && plain) {
        for (qsizetype k = 0; k < n; ++k)
            *out++ = static_cast<char>(d[k]);
        return out;
    }
    if (quote)
        *out++ = '"';
    for (qsizetype k = 0; k < n; ++k) {
        const unsigned char c = d[k];
        if (c == '"')
            *out++ = '"';
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
        } else {
            *out++ = static_cast<char>(0xc0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    if (quote)
        *out++ = '"';
    return out;
}

// The same for any text, with the separator that follows it: converted
// together, a cell's characters become the same bytes as in the whole text.
QByteArray fieldBytes(QStringView field, QLatin1StringView separator)
{
    const bool quote = field.contains(u',') || field.contains(u'"') || field.contains(u'\r') ||
                       field.contains(u'\n') || field.startsWith(u' ') || field.endsWith(u' ');
    QString text;
    if (!quote) {
        text = field.toString();
    } else {
        text += u'"';
        for (const QChar ch : field) {
            if (ch == u'"')
                text += u'"';
            text += ch;
        }
        text += u'"';
    }
    text += separator;
    return text.toUtf8();
}

// Bytes written through a pointer into room made beforehand.
class Bytes
{
public:
    // Room for `n` more bytes from the end on.
    char* room(std::size_t n)
    {
        if (used_ + n > bytes_.size())
            bytes_.resize(std::max(bytes_.size() * 2, used_ + n));
        return bytes_.data() + used_;
    }
    // The room was written up to `end`.
    void wrote(const char* end) { used_ = static_cast<std::size_t>(end - bytes_.data()); }
    std::size_t size() const { return used_; }
    const char* data() const { return bytes_.data(); }

    void addField(QAnyStringView field, QLatin1StringView separator)
    {
        field.visit([&](auto chars) {
            if constexpr (std::is_same_v<decltype(chars), QLatin1StringView>) {
                char* out = room(2 * static_cast<std::size_t>(chars.size()) + 2 +
                                 static_cast<std::size_t>(separator.size()));
                out = putField(out, chars);
                for (const char ch : separator)
                    *out++ = ch;
                wrote(out);
            } else {
                const QByteArray b = fieldBytes(QStringView(chars.toString()), separator);
                char* out = room(static_cast<std::size_t>(b.size()));
                std::memcpy(out, b.constData(), static_cast<std::size_t>(b.size()));
                wrote(out + b.size());
            }
        });
    }

private:
    std::vector<char> bytes_;
    std::size_t used_ = 0;
};

int toCsv(Invocation& inv, Session& s, const QString& in, const QString& out)
{
    if (const int code = loadSequence(inv, s, in); code != Done)
        return code;
    const StepTable& g = s.grid;
    const int n = g.stepCount();
    const QLatin1StringView comma(",");
    const QLatin1StringView lineEnd("\r\n");
    const auto separator = [&](int c) { return c < n ? comma : lineEnd; };
    Bytes head;
    head.addField(labelCaption, separator(0));
    for (int c = 1; c <= n; ++c) {
        // The label: the header after its first CR.
        const QAnyStringView header = g.cellView(StepTable::HeaderRow, c);
        QAnyStringView label;
        header.visit([&](auto chars) {
            for (qsizetype k = 0; k < chars.size(); ++k)
                if (chars[k] == u'\r') {
                    label = chars.sliced(k + 1);
                    break;
                }
        });
        head.addField(label, separator(c));
    }
    // The table is stored by column and the CSV runs by row: each row is
    // built on its own, the cells visited column by column, in the order
    // they lie in memory; a large table by a few threads, each with rows of
    // its own.
    const int first = StepTable::InRow;
    const int last = g.lastServoRow();
    const int count = last - first + 1;
    std::vector<Bytes> rows(static_cast<std::size_t>(count));
    // A part of at least a million cells.
    const std::ptrdiff_t leastRows = std::max<std::ptrdiff_t>(1000000 / (n + 1), 1);
    inParts(count, leastRows, [&](std::ptrdiff_t from, std::ptrdiff_t to) {
        for (int c = 0; c <= n; ++c)
            for (std::ptrdiff_t i = from; i < to; ++i)
                rows[static_cast<std::size_t>(i)].addField(
                    g.cellView(first + static_cast<int>(i), c), separator(c));
    });
    Bytes tail;
    tail.addField(infoCaption, separator(0));
    if (n >= 1) {
        tail.addField(s.ui.texts.infoText(), QLatin1StringView());
        char* end = std::fill_n(tail.room(static_cast<std::size_t>(n) + 1), n - 1, ',');
        tail.wrote(end);
        tail.addField(QLatin1StringView(), lineEnd);
    }
    std::size_t size = head.size() + tail.size();
    for (const Bytes& row : rows)
        size += row.size();
    QByteArray csv(static_cast<qsizetype>(size), Qt::Uninitialized);
    char* to = csv.data();
    const auto put = [&](const Bytes& b) {
        if (b.size() > 0)
            std::memcpy(to, b.data(), b.size());
        to += b.size();
    };
    put(head);
    for (Bytes& row : rows) {
        put(row);
        row = Bytes();
    }
    put(tail);
    if (n + 1 > 1024)
        inv.note(QStringLiteral("%1 steps make %2 columns: some spreadsheets show no more than "
                                "1024 or 16384")
                     .arg(n)
                     .arg(n + 1));
    if (const QString error = items::writeWholeFile(out, csv, MaxCsvBytes); !error.isEmpty())
        return inv.fail(QStringLiteral("Data not saved. %1").arg(error));
    return Done;
}

// ---- reading

// The byte offset of the first byte that is not part of valid UTF-8, or -1.
qsizetype firstBadUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned c = p[i];
        int more = 0;
        unsigned min = 0;
        if (c < 0x80) {
            // Nearly all of it is ASCII: eight bytes at a time.
            for (++i; i + 8 <= n; i += 8) {
                std::uint64_t w;
                std::memcpy(&w, p + i, 8);
                if (w & 0x8080808080808080u)
                    break;
            }
            continue;
        }
        if (c >= 0xc2 && c <= 0xdf) {
            more = 1;
            min = 0x80;
        } else if (c >= 0xe0 && c <= 0xef) {
            more = 2;
            min = 0x800;
        } else if (c >= 0xf0 && c <= 0xf4) {
            more = 3;
            min = 0x10000;
        } else {
            return i;
        }
        unsigned v = c & (0x3f >> more);
        for (int k = 1; k <= more; ++k) {
            if (i + k >= n || (p[i + k] & 0xc0) != 0x80)
                return i;
            v = (v << 6) | (p[i + k] & 0x3f);
        }
        if (v < min || v > 0x10ffff || (v >= 0xd800 && v <= 0xdfff))
            return i;
        i += more + 1;
    }
    return -1;
}

// The CSV is read as its bytes: the characters that shape it (quotes,
// commas, CR, LF) are ASCII, which no other character's UTF-8 contains.

// A row of the CSV: where it starts and how many cells it has.
struct CsvRow
{
    qsizetype start;
    std::size_t cells;
};

// Finds the rows of RFC 4180 text. Records end with CR LF, LF or CR; the
// last may end without one. Returns false with the reason in `error`.
bool scanCsv(QByteArrayView text, std::vector<CsvRow>& rows, QString& error)
{
    const char* const d = text.data();
    const qsizetype n = text.size();
    qsizetype i = 0;
    int current = 1; // the text's line
    while (i < n) {
        CsvRow row{i, 0};
        for (;;) {
            if (i < n && d[i] == '"') {
                const int opened = current;
                ++i;
                for (;;) {
                    if (i >= n) {
                        error =
                            QStringLiteral("line %1: a quoted cell is never closed").arg(opened);
                        return false;
                    }
                    const char ch = d[i++];
                    if (ch == '"') {
                        if (i < n && d[i] == '"') {
                            ++i;
                            continue;
                        }
                        break;
                    }
                    if (ch == '\n' || (ch == '\r' && !(i < n && d[i] == '\n')))
                        ++current;
                }
                if (i < n && d[i] != ',' && d[i] != '\r' && d[i] != '\n') {
                    error = QStringLiteral("line %1: text after the closing quote of a cell")
                                .arg(current);
                    return false;
                }
            } else {
                while (i < n && d[i] != ',' && d[i] != '\r' && d[i] != '\n') {
                    if (d[i] == '"') {
                        error = QStringLiteral("line %1: a double quote inside a cell that does "
                                               "not start with one")
                                    .arg(current);
                        return false;
                    }
                    ++i;
                }
            }
            ++row.cells;
            if (i < n && d[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        if (i < n && d[i] == '\r')
            ++i;
        if (i < n && d[i] == '\n')
            ++i;
        ++current;
        rows.push_back(row);
    }
    return true;
}

// A cell as it lies in the CSV: its bytes, between its quotes for a quoted
// one, whose doubled quotes stand for one.
struct CsvCell
{
    qsizetype begin;
    qsizetype end;
    bool quoted;

    bool isEmpty() const { return begin == end; }
};

// Gives the cells of the row that starts at `at` to `take`, in order. The
// text is one that scanCsv accepted.
template <typename Take> void readRow(QByteArrayView text, qsizetype at, const Take& take)
{
    const char* const d = text.data();
    const qsizetype n = text.size();
    for (;;) {
        CsvCell cell{at, at, false};
        if (at < n && d[at] == '"') {
            cell.begin = ++at;
            cell.quoted = true;
            while (at < n && !(d[at] == '"' && !(at + 1 < n && d[at + 1] == '"')))
                at += d[at] == '"' ? 2 : 1;
            cell.end = at++;
        } else {
            while (at < n && d[at] != ',' && d[at] != '\r' && d[at] != '\n')
                ++at;
            cell.end = at;
        }
        take(cell);
        if (at < n && d[at] == ',') {
            ++at;
            continue;
        }
        return;
    }
}

// The text of a cell.
QString cellText(QByteArrayView text, const CsvCell& cell)
{
    const QByteArrayView bytes = text.sliced(cell.begin, cell.end - cell.begin);
    if (!cell.quoted || !bytes.contains('"'))
        return QString::fromUtf8(bytes);
    QByteArray unquoted;
    unquoted.reserve(bytes.size());
    for (qsizetype k = 0; k < bytes.size(); ++k) {
        unquoted += bytes[k];
        if (bytes[k] == '"')
            ++k;
    }
    return QString::fromUtf8(unquoted);
}

// The cells of the row that starts at `at`, the first left out, as a
// Latin-1 line for TextTable::setLinesLatin1, written from `line` on: a
// cell of UTF-8 text is never shorter than the same text in Latin-1, nor a
// comma than a TAB, so the line takes no more room than the row. A cell
// that the line cannot carry (one holding a TAB, a CR or a character past
// Latin-1) is left empty there and added to `aside` with its column.
qsizetype latin1Line(QByteArrayView text, qsizetype at, char* line,
                     std::vector<std::pair<int, QString>>& aside)
{
    const auto* d = reinterpret_cast<const unsigned char*>(text.data());
    char* out = line;
    int column = 0;
    readRow(text, at, [&](const CsvCell& cell) {
        if (column++ == 0)
            return;
        if (column > 2)
            *out++ = '\t';
        char* const start = out;
        for (qsizetype k = cell.begin; k < cell.end; ++k) {
            const unsigned char c = d[k];
            if (c < 0x80 && c != '\t' && c != '\r') {
                *out++ = static_cast<char>(c);
                if (c == '"') // the first of two
                    ++k;
            } else if ((c == 0xc2 || c == 0xc3) && k + 1 < cell.end) {
                *out++ = static_cast<char>(((c & 0x03) << 6) | (d[k + 1] & 0x3f));
                ++k;
            } else {
                out = start;
                aside.emplace_back(column - 1, cellText(text, cell));
                return;
            }
        }
    });
    return out - line;
}

// The frontend of the check: its warning becomes a line on stderr, its
// question about the bad cell is left to the caller.
class CheckFrontend : public HeadlessFrontend
{
public:
    // Keeps a reference, so the Invocation must outlive the frontend; run's does.
    explicit CheckFrontend(Invocation& inv) : inv_(inv) {}
    Answer ask(const Message& m) override
    {
        // toKvr reports a bad cell itself, with step, row and spreadsheet cell, so repeating the
        // question here would give two messages for one cell.
        if (m.title != u"Wrong Entry") {
            QString text = m.text;
            // note() would show a CR as an escape; a space keeps the warning readable on one line.
            text.replace(u'\r', u' ');
            inv_.note(m.title + QStringLiteral(" ") + text);
        }
        // The answer is still that of the headless frontend, so nothing waits for a user.
        return HeadlessFrontend::ask(m);
    }

private:
    Invocation& inv_;
};

int toKvr(Invocation& inv, Session& s, const QString& in, const QString& out)
{
    QString error;
    const auto bytes = items::readWholeFile(in, error, MaxCsvBytes);
    if (!bytes)
        return inv.fail(QStringLiteral("Data not opened. %1").arg(error));
    const auto bad = [&](const QString& why) {
        return inv.fail(QStringLiteral("Data not opened. %1: %2").arg(in, why));
    };
    if (const qsizetype at = firstBadUtf8(*bytes); at >= 0)
        return bad(QStringLiteral("line %1 is not UTF-8 text (byte %2)")
                       .arg(bytes->left(at).count('\n') + 1)
                       .arg(at + 1));
    // Byte order marks in front are left out: two, as reading the text as
    // UTF-8 and then its first character left out both did.
    QByteArrayView text(*bytes);
    for (int k = 0; k < 2 && text.startsWith("\xef\xbb\xbf"); ++k)
        text = text.sliced(3);
    std::vector<CsvRow> rows;
    if (!scanCsv(text, rows, error))
        return bad(error);

    // The shape: a label row, In, dT, tT, eight rows per unit, the info row.
    const auto rowCount = static_cast<int>(rows.size());
    const int servoRows = rowCount - 5;
    if (servoRows < 8 || servoRows % 8 != 0 || servoRows / 8 > StepTable::MaxUnits)
        return bad(QStringLiteral("%1 rows instead of 13 for one SSC unit, 21 for two, ... up to "
                                  "261 for 32 (Label, In, dT, tT, eight servo rows a unit, Info)")
                       .arg(rowCount));
    const std::size_t width = rows.front().cells;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].cells != width)
            return bad(QStringLiteral("row %1 has %2 cells, the first row %3")
                           .arg(r + 1)
                           .arg(rows[r].cells)
                           .arg(width));
    const int steps = static_cast<int>(width) - 1;
    if (steps < 1 || steps > StepTable::MaxColumns - 2)
        return bad(QStringLiteral("%1 steps, not between 1 and %2")
                       .arg(steps)
                       .arg(StepTable::MaxColumns - 2));
    std::vector<CsvCell> info;
    readRow(text, rows.back().start, [&](const CsvCell& cell) { info.push_back(cell); });
    if (const QString first = cellText(text, info[0]); first != infoCaption)
        return bad(QStringLiteral("the last row is not the Info row (its first cell reads '%1')")
                       .arg(first));
    for (std::size_t c = 2; c < width; ++c)
        if (!info[c].isEmpty())
            return bad(QStringLiteral("cell %1: the Info row holds its text in its second cell "
                                      "only")
                           .arg(cellName(static_cast<int>(c) + 1, rowCount)));

    // The table as a data file would bring it: labels filtered as on opening.
    const int units = servoRows / 8;
    const int last = 3 + 8 * units;
    datafile::SequenceRecord rec;
    rec.units = units;
    rec.steps = steps;
    std::vector<QString> labels;
    labels.reserve(width);
    readRow(text, rows.front().start,
            [&](const CsvCell& cell) { labels.push_back(cellText(text, cell)); });
    QString empty(steps - 1, u'\t');
    QString table;
    for (int r = StepTable::InRow; r <= last; ++r) {
        if (r > StepTable::InRow)
            table += u'\r';
        if (r != StepTable::TtRow) {
            table += empty;
            continue;
        }
        for (int c = 1; c <= steps; ++c) {
            if (c > 1)
                table += u'\t';
            table += text::filterLabel(labels[static_cast<std::size_t>(c)]);
        }
    }
    rec.table = std::move(table);
    labels.clear();
    // A spreadsheet writes a line break in a cell as LF; the info text's are
    // CR LF.
    QString infoText;
    const QString cell = cellText(text, info[1]);
    for (qsizetype k = 0; k < cell.size(); ++k) {
        if (cell[k] == u'\n' && (k == 0 || cell[k - 1] != u'\r'))
            infoText += u'\r';
        infoText += cell[k];
    }
    rec.info = infoText;
    datafile::applyRecord(s, rec, QString());
    StepTable& g = s.grid;
    {
        // The cells in bulk, row r of the table from row r of the CSV, each
        // line where its row lies in the CSV; the tT row's are left empty
        // (the times are computed below), and so are the cells a line cannot
        // carry, which are written one by one.
        std::vector<char> latin1(static_cast<std::size_t>(text.size()));
        const int count = last - StepTable::InRow + 1;
        std::vector<QByteArrayView> lines(static_cast<std::size_t>(count));
        std::vector<std::vector<std::pair<int, QString>>> aside(static_cast<std::size_t>(count));
        const auto makeLine = [&](int i) {
            const int r = StepTable::InRow + i;
            const qsizetype at = rows[static_cast<std::size_t>(r)].start;
            char* line = latin1.data() + at;
            if (r == StepTable::TtRow) {
                std::fill_n(line, steps - 1, '\t');
                lines[static_cast<std::size_t>(i)] = QByteArrayView(line, steps - 1);
            } else {
                lines[static_cast<std::size_t>(i)] = QByteArrayView(
                    line, latin1Line(text, at, line, aside[static_cast<std::size_t>(i)]));
            }
        };
        // A large CSV by a few threads, some 4 MB of it each.
        const std::ptrdiff_t leastLines = std::max<std::ptrdiff_t>(
            static_cast<std::ptrdiff_t>(count) * (4 << 20) / std::max<qsizetype>(text.size(), 1),
            1);
        inParts(count, leastLines, [&](std::ptrdiff_t from, std::ptrdiff_t to) {
            for (std::ptrdiff_t i = from; i < to; ++i)
                makeLine(static_cast<int>(i));
        });
        TableUpdate batch(g);
        g.setLinesLatin1(StepTable::InRow, 1, steps, lines);
        for (int i = 0; i < count; ++i)
            for (const auto& [c, value] : aside[static_cast<std::size_t>(i)])
                g.setCell(StepTable::InRow + i, c, value);
    }
    g.recomputeTotalTimes();

    // The checks of a paste: empty cells filled with a warning, positions
    // inside the limits, a cell that is not a number refused. In and dT keep
    // their text where the check only writes the same number in its shortest
    // form, so that a round trip gives back the same file.
    std::vector<QString> kept[2];
    for (int k = 0; k < 2; ++k)
        for (int c = 1; c <= steps; ++c)
            kept[k].push_back(g.cell(StepTable::InRow + k, c));
    if (!checkSteps(s, 1, steps)) {
        const int r = g.cursorRow();
        const int c = g.cursorCol();
        return inv.fail(QStringLiteral("Datum error: %1, step %2, row %3 (cell %4): '%5' is not "
                                       "a number.")
                            .arg(in)
                            .arg(c)
                            .arg(r)
                            .arg(cellName(c + 1, r + 1))
                            .arg(g.cell(r, c)));
    }
    {
        TableUpdate batch(g);
        for (int k = 0; k < 2; ++k)
            for (int c = 1; c <= steps; ++c) {
                const QString& was = kept[k][static_cast<std::size_t>(c - 1)];
                // Nearly every cell is as it was, which writing it keeps.
                if (g.cellView(StepTable::InRow + k, c) == QAnyStringView(was))
                    continue;
                const auto v = num::readPrefixed(was);
                if (v &&
                    num::formatSingle(static_cast<float>(*v)) == g.cell(StepTable::InRow + k, c))
                    g.setCell(StepTable::InRow + k, c, was);
            }
    }
    if (const QString e = datafile::writeRecord(out, datafile::currentRecord(s)); !e.isEmpty())
        return inv.fail(QStringLiteral("Data not saved. %1").arg(e));
    return Done;
}

bool hasExtension(const QString& path, const char* ext)
{
    return path.endsWith(QLatin1String(ext), Qt::CaseInsensitive);
}

int run(Invocation& inv)
{
    const QString& in = inv.files[0];
    const QString& out = inv.files[1];
    // Both names must fit, in any letter case; two names of the same kind give neither direction
    // and end as bad usage before any file is read.
    const bool kvrToCsv = hasExtension(in, ".kvr") && hasExtension(out, ".csv");
    const bool csvToKvr = hasExtension(in, ".csv") && hasExtension(out, ".kvr");
    if (!kvrToCsv && !csvToKvr)
        return inv.fail(QStringLiteral("csv converts SEQUENCE.KVR to OUT.csv or IN.csv to "
                                       "OUT.KVR: the extensions give the direction"),
                        BadUsage);
    CheckFrontend frontend(inv);
    Session s(frontend.frontend());
    if (const int code = loadConfiguration(inv, s); code != Done)
        return code;
    return kvrToCsv ? toCsv(inv, s, in, out) : toKvr(inv, s, in, out);
}

const CommandRegistration reg{
    Command{"csv",
            "SEQUENCE.KVR OUT.csv | IN.csv OUT.KVR",
            "the step table as CSV for a spreadsheet, and back",
            "Writes the step table of a sequence as CSV (UTF-8, RFC 4180), or reads such a\n"
            "CSV back into a sequence file; the extensions give the direction. The CSV has\n"
            "one row per table row: first the step labels (first cell \"Label\"), then In,\n"
            "dT, tT and one row per servo with the captions in the first column, last the\n"
            "info text in the second cell of the row \"Info\". Every row has one cell more\n"
            "than the sequence has steps.\n"
            "\n"
            "On the way back the first column and the tT row are not read (the captions\n"
            "come from the configuration, the times from dT), the units follow from the\n"
            "number of rows, and every cell is checked as a paste checks it: empty cells\n"
            "are filled (In 2, servos 0) with a warning, positions kept inside the servo\n"
            "limits, and a cell that is not a number is refused, naming its step, row and\n"
            "spreadsheet cell. Nothing is written then (exit code 1), nor for a CSV that\n"
            "is not UTF-8, has rows of different lengths, a wrong number of rows or a\n"
            "quote out of place. A sequence converted to CSV and back is the same file.",
            {configOption()},
            2,
            2,
            run}};

} // namespace
} // namespace kavrel::cli
