/*
 * Converts a sequence file to a CSV table or back, the direction taken from the two file
 * extensions. Both ways start from a session with the configuration loaded. Towards CSV the loaded
 * grid is copied into rows of text, which are quoted and written in one go. Towards KVR the bytes
 * pass the UTF-8 test, the parser and the shape tests before the session's grid is built from
 * them; the cells then get the checks of a paste, and the file is written only after those
 * succeed.
 */
#include "cli/Commands.h"
#include "core/DataFile.h"
#include "core/Frontend.h"
#include "core/ItemFile.h"
#include "core/Numbers.h"
#include "core/Session.h"
#include "core/TextRules.h"
#include "edit/StepCheck.h"

#include <QStringDecoder>
#include <vector>

// kavrel-cli csv: the step table as CSV (RFC 4180) for a spreadsheet, and
// back. The CSV has one row per table row: first the labels (its first cell
// "Label"), then In, dT, tT and the servo rows with the captions in the first
// column, and last the info text in the second cell of a row "Info". Every
// row has the same number of cells, one more than the steps. It is UTF-8,
// its rows end with CR LF.
namespace kavrel::cli {

namespace {

using Row = std::vector<QString>;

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

void appendField(QString& out, const QString& field)
{
    // Commas, quotes and line breaks would otherwise be read as structure. Spaces at the ends are
    // quoted too, because some readers trim them from a bare field.
    const bool quote = field.contains(u',') || field.contains(u'"') || field.contains(u'\r') ||
                       field.contains(u'\n') || field.startsWith(u' ') || field.endsWith(u' ');
    if (!quote) {
        out += field;
        return;
    }
    out += u'"';
    // A quote within the field is doubled: a"b is written as "a""b".
    for (const QChar ch : field) {
        if (ch == u'"')
            out += u'"';
        out += ch;
    }
    out += u'"';
}

QByteArray csvBytes(const std::vector<Row>& rows)
{
    QString out;
    for (const Row& row : rows) {
        // The comma goes before each field but the first, so an empty last field still shows as a
        // trailing comma and the row keeps its cell count.
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                out += u',';
            appendField(out, row[i]);
        }
        out += QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

int toCsv(Invocation& inv, Session& s, const QString& in, const QString& out)
{
    if (const int code = loadSequence(inv, s, in); code != Done)
        return code;
    const StepTable& g = s.grid;
    const int n = g.stepCount();
    std::vector<Row> rows;
    Row header{labelCaption};
    for (int c = 1; c <= n; ++c)
        header.push_back(g.label(c));
    rows.push_back(std::move(header));
    // Table rows follow the label row in their own order, so table row r becomes element r of
    // rows; toKvr relies on the same match. Column 0 holds the caption.
    for (int r = StepTable::InRow; r <= g.lastServoRow(); ++r) {
        Row row;
        row.reserve(static_cast<std::size_t>(n) + 1);
        for (int c = 0; c <= n; ++c)
            row.push_back(g.cell(r, c));
        rows.push_back(std::move(row));
    }
    // Made at full width with empty cells, because toKvr refuses rows of different lengths.
    Row info(static_cast<std::size_t>(n) + 1);
    info[0] = infoCaption;
    info[1] = s.ui.texts.infoText();
    rows.push_back(std::move(info));
    // The caption column counts as well: 1023 steps still fit 1024 columns, 1024 steps bring the
    // note. It is a note only, and the file is written all the same.
    if (n + 1 > 1024)
        inv.note(QStringLiteral("%1 steps make %2 columns: some spreadsheets show no more than "
                                "1024 or 16384")
                     .arg(n)
                     .arg(n + 1));
    if (const QString error = items::writeWholeFile(out, csvBytes(rows), MaxCsvBytes);
        !error.isEmpty())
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
            ++i;
            continue;
        }
        // The lead byte gives the number of continuation bytes and the least value that needs that
        // many. 0xc0 and 0xc1 could only start overlong forms, and 0xf5 upwards lies beyond
        // Unicode, so they fall to the last branch, as does a stray continuation byte.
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
        // The shift leaves the payload bits of the lead byte: 0x1f, 0x0f or 0x07 for one, two or
        // three more bytes. E2 82 AC gives 2, then 0x82, then 0x20ac.
        unsigned v = c & (0x3f >> more);
        for (int k = 1; k <= more; ++k) {
            // The length test comes first, so that a sequence cut off by the end of the data is
            // reported at its lead byte and not read past.
            if (i + k >= n || (p[i + k] & 0xc0) != 0x80)
                return i;
            v = (v << 6) | (p[i + k] & 0x3f);
        }
        // Refuses overlong forms (E0 80 80 gives 0, below 0x800), values past the last code point
        // and the surrogates, which UTF-8 does not allow.
        if (v < min || v > 0x10ffff || (v >= 0xd800 && v <= 0xdfff))
            return i;
        i += more + 1;
    }
    return -1;
}

// Splits RFC 4180 text into rows of fields. Records end with CR LF, LF or
// CR; the last may end without one. Returns false with the reason in
// `error`.
bool parseCsv(QStringView text, std::vector<Row>& rows, QString& error)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    int current = 1; // the text's line
    // Ends as soon as the text is used up, so a line end after the last record adds no row. An
    // empty line in between does give a row, with one empty cell.
    while (i < n) {
        Row row;
        for (;;) {
            QString field;
            if (i < n && text[i] == u'"') {
                // Kept apart from current, which moves on with line breaks inside the cell; the
                // message for an unclosed cell should name the line where it began.
                const int opened = current;
                ++i;
                for (;;) {
                    if (i >= n) {
                        error = QStringLiteral("line %1: a quoted cell is never closed").arg(opened);
                        return false;
                    }
                    const QChar ch = text[i++];
                    if (ch == u'"') {
                        // Two quotes in a row stand for one in the cell's text; a single one
                        // closes the cell. Thus "a""b" is read as a"b.
                        if (i < n && text[i] == u'"') {
                            field += u'"';
                            ++i;
                            continue;
                        }
                        break;
                    }
                    // Counts CR LF once: a CR with an LF behind it is passed over here and the LF
                    // does the counting. The characters themselves stay in the field.
                    if (ch == u'\n' || (ch == u'\r' && !(i < n && text[i] == u'\n')))
                        ++current;
                    field += ch;
                }
                if (i < n && text[i] != u',' && text[i] != u'\r' && text[i] != u'\n') {
                    error = QStringLiteral("line %1: text after the closing quote of a cell")
                                .arg(current);
                    return false;
                }
            } else {
                // A bare cell runs up to a comma or a line end. Spaces are kept, since they belong
                // to the field in RFC 4180.
                while (i < n && text[i] != u',' && text[i] != u'\r' && text[i] != u'\n') {
                    if (text[i] == u'"') {
                        error = QStringLiteral("line %1: a double quote inside a cell that does "
                                               "not start with one")
                                    .arg(current);
                        return false;
                    }
                    field += text[i++];
                }
            }
            row.push_back(std::move(field));
            // After a comma another field is always read, even at the end of the text: "a," gives
            // two cells, the second empty.
            if (i < n && text[i] == u',') {
                ++i;
                continue;
            }
            break;
        }
        // Takes CR, LF or CR LF as one record end. At this point the text stands at a line end or
        // is used up, as the comma was handled above.
        if (i < n && text[i] == u'\r')
            ++i;
        if (i < n && text[i] == u'\n')
            ++i;
        ++current;
        rows.push_back(std::move(row));
    }
    return true;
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
    // Must run on the raw bytes: fromUtf8 does not report bad sequences, so damaged text would
    // pass into the sequence unnoticed. The line is one more than the LFs before the bad byte, and
    // the byte is counted from 1.
    if (const qsizetype at = firstBadUtf8(*bytes); at >= 0)
        return bad(QStringLiteral("line %1 is not UTF-8 text (byte %2)")
                       .arg(bytes->left(at).count('\n') + 1)
                       .arg(at + 1));
    QString text = QString::fromUtf8(*bytes);
    // A byte order mark left in place would become part of the first cell, and a quoted first cell
    // would then be refused for a quote in its middle.
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    std::vector<Row> rows;
    if (!parseCsv(text, rows, error))
        return bad(error);

    // The shape: a label row, In, dT, tT, eight rows per unit, the info row.
    const auto rowCount = static_cast<int>(rows.size());
    // The five rows that belong to no servo are Label, In, dT, tT and Info. 21 rows leave 16 for
    // two units; 14 leave 9, no multiple of 8. An empty file gives -5 and is refused here, before
    // rows.front() is used.
    const int servoRows = rowCount - 5;
    if (servoRows < 8 || servoRows % 8 != 0 || servoRows / 8 > StepTable::MaxUnits)
        return bad(QStringLiteral("%1 rows instead of 13 for one SSC unit, 21 for two, ... up to "
                                  "261 for 32 (Label, In, dT, tT, eight servo rows a unit, Info)")
                       .arg(rowCount));
    const std::size_t width = rows.front().size();
    // With equal widths proven, the code below can index each row up to steps without further
    // tests.
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].size() != width)
            return bad(QStringLiteral("row %1 has %2 cells, the first row %3")
                           .arg(r + 1)
                           .arg(rows[r].size())
                           .arg(width));
    const int steps = static_cast<int>(width) - 1;
    // At least one step also means at least two cells a row, which the reading of info[1] needs.
    if (steps < 1 || steps > StepTable::MaxColumns - 2)
        return bad(QStringLiteral("%1 steps, not between 1 and %2")
                       .arg(steps)
                       .arg(StepTable::MaxColumns - 2));
    const Row& info = rows.back();
    if (info[0] != infoCaption)
        return bad(QStringLiteral("the last row is not the Info row (its first cell reads '%1')")
                       .arg(info[0]));
    // Index 2 is the third cell, column C, so the index is raised by one for cellName.
    for (std::size_t c = 2; c < width; ++c)
        if (!info[c].isEmpty())
            return bad(QStringLiteral("cell %1: the Info row holds its text in its second cell "
                                      "only")
                           .arg(cellName(static_cast<int>(c) + 1, rowCount)));

    // The table as a data file would bring it: labels filtered as on opening.
    const int units = servoRows / 8;
    // The last servo row, counted with the labels as row 0 and In, dT and tT as 1 to 3: two units
    // end at row 19.
    const int last = 3 + 8 * units;
    datafile::SequenceRecord rec;
    rec.units = units;
    rec.steps = steps;
    // A row of blank cells: the tabs separate the steps, so there is one fewer than steps.
    QString empty(steps - 1, u'\t');
    QString table;
    for (int r = StepTable::InRow; r <= last; ++r) {
        if (r > StepTable::InRow)
            table += u'\r';
        // The record carries the labels in its tT row. The other rows stay blank here and get
        // their cells through setCell once the grid has its size.
        if (r != StepTable::TtRow) {
            table += empty;
            continue;
        }
        for (int c = 1; c <= steps; ++c) {
            if (c > 1)
                table += u'\t';
            table += text::filterLabel(rows.front()[static_cast<std::size_t>(c)]);
        }
    }
    rec.table = std::move(table);
    // A spreadsheet writes a line break in a cell as LF; the info text's are
    // CR LF.
    QString infoText;
    const QString& cell = info[1];
    for (qsizetype k = 0; k < cell.size(); ++k) {
        // Adds the CR only where none precedes: a, LF, b becomes a, CR, LF, b, while an existing
        // CR LF is left alone. The test for k == 0 keeps the look back inside the text.
        if (cell[k] == u'\n' && (k == 0 || cell[k - 1] != u'\r'))
            infoText += u'\r';
        infoText += cell[k];
    }
    rec.info = infoText;
    // Comes before the cells are set, as it brings the units, steps, labels and info text into the
    // session.
    datafile::applyRecord(s, rec, QString());
    StepTable& g = s.grid;
    {
        TableUpdate batch(g);
        for (int r = StepTable::InRow; r <= last; ++r) {
            // The tT cells of the CSV are ignored, whatever they say, and recomputed from dT after
            // the batch has ended.
            if (r == StepTable::TtRow)
                continue;
            const Row& row = rows[static_cast<std::size_t>(r)];
            for (int c = 1; c <= steps; ++c)
                g.setCell(r, c, row[static_cast<std::size_t>(c)]);
        }
    }
    g.recomputeTotalTimes();

    // The checks of a paste: empty cells filled with a warning, positions
    // inside the limits, a cell that is not a number refused. In and dT keep
    // their text where the check only writes the same number in its shortest
    // form, so that a round trip gives back the same file.
    std::vector<QString> kept[2];
    // Has to be taken before checkSteps, which may rewrite the cells. Index 0 of kept is In and 1
    // is dT; step c sits at c - 1.
    for (int k = 0; k < 2; ++k)
        for (int c = 1; c <= steps; ++c)
            kept[k].push_back(g.cell(StepTable::InRow + k, c));
    if (!checkSteps(s, 1, steps)) {
        // The check leaves the grid's cursor on the refused cell. The spreadsheet name adds one to
        // both numbers, for the caption column and for row 0: step 3 in row 4 is cell D5.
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
                const auto v = num::readPrefixed(was);
                // The old text comes back only if it formats to just what the check left in the
                // cell. Where the check put another value, that value stays.
                if (v && num::formatSingle(static_cast<float>(*v)) ==
                             g.cell(StepTable::InRow + k, c))
                    g.setCell(StepTable::InRow + k, c, was);
            }
    }
    // The first write to the output, so each failure above leaves an existing file untouched.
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

const CommandRegistration reg{Command{
    "csv",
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
