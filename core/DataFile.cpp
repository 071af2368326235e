/*
 * Writes and reads sequence files, each made of a unit count, a step count, the table text and the
 * info text, and runs the New, Open, Save and Exit actions on the session. Saving takes a record
 * from the grid with currentRecord and passes it to writeRecord. Opening goes through loadRecord,
 * which works on the file's raw bytes where it can and falls back on parseRecord, and applyLoaded
 * then lays the result into the grid. A file is checked in full before any of it reaches the grid.
 * New, Open and Exit share saveQuestion, which learns from the session's saveOk whether a save
 * worked.
 */
#include "core/DataFile.h"

#include "core/FileHistory.h"
#include "core/ItemFile.h"
#include "core/Numbers.h"
#include "core/OperationModes.h"
#include "core/Session.h"
#include "core/StepBoxes.h"
#include "core/TextRules.h"
#include "core/UnitRows.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <vector>

namespace kavrel::datafile {

namespace {

// A table of n steps takes n + 2 columns: column 0, the steps and a blank trailing one.
constexpr int MaxSteps = StepTable::MaxColumns - 2;

const QString& dialogFilter()
{
    static const QString f = QStringLiteral("Kavrel files|*.KVR|All files|*.*");
    return f;
}

// Checks that `table` has exactly `lines` lines of exactly `cells` cells.
bool tableFits(QStringView table, int lines, int cells, QString& error)
{
    // Both counts start at 1 because TAB and CR stand between cells and lines: an empty text is
    // one line of one cell, and two TABs make three cells.
    int line = 1;
    int cell = 1;
    const auto wrongCellCount = [&] {
        error = QStringLiteral("line %1 of the step table has %2 cells instead of %3")
                    .arg(line)
                    .arg(cell)
                    .arg(cells);
        return false;
    };
    for (const QChar ch : table) {
        if (ch == u'\t') {
            ++cell;
        } else if (ch == u'\r') {
            if (cell != cells)
                return wrongCellCount();
            // One line too many settles the matter, so the scan stops with `line` at lines + 1,
            // which the message below words as "more than".
            if (++line > lines)
                break;
            cell = 1;
        }
    }
    if (line != lines) {
        error = QStringLiteral("the step table has %1%2 lines instead of %3")
                    .arg(line > lines ? QStringLiteral("more than ") : QString())
                    .arg(line > lines ? lines : line)
                    .arg(lines);
        return false;
    }
    // No CR follows the last line, so the loop has not checked its cells. The line count is tested
    // first, as after an early break `cell` still belongs to the line before.
    if (cell != cells)
        return wrongCellCount();
    return true;
}

void showTitle(Session& s)
{
    s.state.setWindowTitle(windowTitle(s.dataPath));
}

FileDialogs::Request saveRequest(const Session& s)
{
    FileDialogs::Request r;
    r.title = QStringLiteral("Save Data As...");
    r.filter = dialogFilter();
    r.defaultSuffix = QStringLiteral("KVR");
    r.initialPath = filehistory::initialPath(filehistory::Kind::Sequence, s.dataPath);
    r.confirmOverwrite = true;
    return r;
}

// Save Data and Save Data As. `forceDialog`: As.
bool save(Session& s, bool forceDialog)
{
    StepTable& g = s.grid;
    const int row = g.cursorRow();
    // Runs after success and failure alike, and leaves one cell selected: the cursor's row from
    // before the dialog, in the current step's column.
    const auto putSelectionBack = [&] {
        g.setSelection(row, row, s.currentColumn, s.currentColumn);
        g.setCursorRow(row);
    };

    QString path = s.dataPath;
    // A sequence that has no path yet is asked for one, so plain Save then behaves as Save As.
    const bool ask = forceDialog || path.isEmpty();
    QString error;
    if (ask) {
        // A cancelled dialog is turned into an error text, so that it skips the write and shares
        // the failure branch below. The text itself is not shown.
        const auto file = s.ui.dialogs.saveFile(saveRequest(s));
        if (!file || file->isEmpty())
            error = QStringLiteral("no file chosen");
        else
            path = *file;
    }
    if (error.isEmpty())
        error = writeRecord(path, currentRecord(s));
    putSelectionBack();
    if (!error.isEmpty()) {
        // saveQuestion returns this flag, so a failed or cancelled save also holds back the New,
        // Open or Exit that asked for it.
        s.saveOk = false;
        g.recomputeTotalTimes();
        s.status(QStringLiteral("Data not saved."));
        return false;
    }
    if (ask)
        filehistory::rememberFolder(filehistory::Kind::Sequence, path);
    filehistory::addRecentSequence(s, path);
    // The session moves to the new path only now, after the write; a failed Save As leaves the
    // former path and title in place.
    if (ask) {
        s.dataPath = path;
        showTitle(s);
        s.state.setCanSaveData(true);
    }
    s.saveOk = true;
    s.undo.reset();
    g.recomputeTotalTimes();
    s.status(QStringLiteral("Data file ") + s.dataPath + QStringLiteral(" Saved."));
    return true;
}

// The save question before New, Open and Exit. True: go on.
bool saveQuestion(Session& s, const QString& text)
{
    MessageBoxes::Message m;
    m.title = programTitle();
    m.text = text + text::printable(s.dataPath);
    m.icon = MessageBoxes::Icon::Exclamation;
    m.buttons = MessageBoxes::Buttons::YesNoCancel;
    m.defaultButton = MessageBoxes::Answer::Yes;
    switch (s.ui.boxes.ask(m)) {
    case MessageBoxes::Answer::Yes:
        if (s.dataPath.isEmpty())
            saveDataAs(s);
        else
            saveData(s);
        // Each way through save sets saveOk, so the flag tells the outcome of the call just made
        // and not of an earlier one.
        return s.saveOk;
    case MessageBoxes::Answer::No:
        return true;
    // Cancel and whatever else the box may answer stop the action that asked.
    default:
        return false;
    }
}

} // namespace

QByteArray recordBytes(const SequenceRecord& record)
{
    items::RecordWriter w;
    // Two numbers, two quoted texts, three commas and the line end.
    w.reserve(record.table.size() + record.info.size() + 64);
    // The order of the items is the file format: parseRecord and loadRecord read units, steps,
    // table and info in this same order.
    w.addNumber(record.units);
    w.addNumber(record.steps);
    w.addText(record.table);
    w.addText(record.info);
    return w.finish();
}

QString writeRecord(const QString& path, const SequenceRecord& record)
{
    // An empty result means the file was written; save treats other text as a failure.
    return items::writeWholeFile(path, recordBytes(record));
}

std::optional<SequenceRecord> parseRecord(const QByteArray& bytes, QString& error)
{
    items::ItemReader reader(bytes);
    SequenceRecord rec;
    const auto units = reader.nextNumber();
    if (!units) {
        error = reader.error();
        return std::nullopt;
    }
    const auto steps = reader.nextNumber();
    if (!steps) {
        error = reader.error();
        return std::nullopt;
    }
    auto table = reader.nextText();
    if (!table) {
        error = reader.error();
        return std::nullopt;
    }
    auto info = reader.nextText();
    if (!info) {
        error = reader.error();
        return std::nullopt;
    }
    // Counts are rounded before the range test, halves to the even side: 2.5 units count as 2,
    // while 0.5 becomes 0 and is refused. The test comes before the cast to int, since converting
    // a double outside int's range is undefined.
    const double u = num::roundHalfEven(*units);
    const double n = num::roundHalfEven(*steps);
    if (u < 1 || u > StepTable::MaxUnits) {
        error = QStringLiteral("the number of SSC units, %1, is not between 1 and 32")
                    .arg(num::formatDouble(*units));
        return std::nullopt;
    }
    if (n < 1 || n > MaxSteps) {
        error = QStringLiteral("the number of steps, %1, is not between 1 and %2")
                    .arg(num::formatDouble(*steps))
                    .arg(MaxSteps);
        return std::nullopt;
    }
    rec.units = static_cast<int>(u);
    rec.steps = static_cast<int>(n);
    // Three rows stand above the servos and each unit has eight servos: 2 units need 3 + 16 = 19
    // lines, each with one cell per step.
    if (!tableFits(*table, 3 + 8 * rec.units, rec.steps, error))
        return std::nullopt;
    rec.table = std::move(*table);
    rec.info = std::move(*info);
    return rec;
}

std::optional<SequenceRecord> readRecord(const QString& path, QString& error)
{
    const auto bytes = items::readWholeFile(path, error);
    if (!bytes)
        return std::nullopt;
    auto rec = parseRecord(*bytes, error);
    if (!rec)
        error = path + QStringLiteral(": ") + error;
    return rec;
}

namespace {

// A record read to be laid into a session: the table left as the lines of
// the file's bytes, which are given back as the table takes them.
struct LoadedRecord
{
    SequenceRecord record; // its table empty when `lines` hold it
    items::FileBuffer file;
    // Views into the bytes of `file`, which must outlive them. Empty means that the table is in
    // record.table; applyLoaded chooses its way by this.
    std::vector<QByteArrayView> lines;
};

// The record of the file at `path`, read as readRecord reads it, with the
// same refusals: a well formed file is checked and split into its lines
// without making a text of its table; any other is read by parseRecord,
// which says why it is refused.
std::optional<LoadedRecord> loadRecord(const QString& path, QString& error)
{
    auto file = items::readWholeFileBuffer(path, error);
    if (!file)
        return std::nullopt;
    LoadedRecord loaded;
    const auto wellFormed = [&] {
        items::ItemReader reader(file->bytes());
        const auto units = reader.nextNumber();
        // Each item is read only when the one before it was there, so a missing `info` stands for
        // a failure of any of the four, and the values used below are known to exist.
        const auto steps = units ? reader.nextNumber() : std::nullopt;
        const auto table = steps ? reader.nextTextBytes() : std::nullopt;
        auto info = table ? reader.nextText() : std::nullopt;
        if (!info)
            return false;
        const double u = num::roundHalfEven(*units);
        const double n = num::roundHalfEven(*steps);
        // Rounding and limits must match parseRecord's. Refusing more here only costs the slower
        // read, but accepting more would let in a file that parseRecord turns down.
        if (u < 1 || u > StepTable::MaxUnits || n < 1 || n > MaxSteps)
            return false;
        SequenceRecord& rec = loaded.record;
        rec.units = static_cast<int>(u);
        rec.steps = static_cast<int>(n);
        rec.info = std::move(*info);
        // Exactly 3 + 8 x units lines of exactly n cells.
        const int lines = 3 + 8 * rec.units;
        loaded.lines.reserve(static_cast<std::size_t>(lines));
        const char* p = table->data();
        const char* const end = p + table->size();
        for (;;) {
            // Finds the end of this line; without a further CR the line runs to the end of the
            // table and is the last.
            const auto* cr =
                static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
            const char* lineEnd = cr ? cr : end;
            // A line beyond the expected number fails before it is counted. n cells are parted by
            // n - 1 TABs, so with 3 steps a line must hold 2. A CR at the very end starts one
            // more, empty line, which counts as well.
            if (static_cast<int>(loaded.lines.size()) == lines ||
                std::count(p, lineEnd, '\t') != rec.steps - 1)
                return false;
            loaded.lines.emplace_back(p, lineEnd - p);
            if (!cr)
                break;
            p = cr + 1;
        }
        return static_cast<int>(loaded.lines.size()) == lines;
    };
    if (wellFormed()) {
        loaded.file = std::move(*file);
        return loaded;
    }
    auto rec = parseRecord(file->bytes(), error);
    if (!rec) {
        error = path + QStringLiteral(": ") + error;
        return std::nullopt;
    }
    // Starts afresh, because the failed attempt may have left lines in `loaded`, and those would
    // make applyLoaded pass over the table text in the record.
    LoadedRecord whole;
    whole.record = std::move(*rec);
    return whole;
}

} // namespace

SequenceRecord currentRecord(const Session& s)
{
    const StepTable& g = s.grid;
    SequenceRecord rec;
    rec.units = g.units();
    rec.steps = g.stepCount();
    rec.info = text::filterInfo(s.ui.texts.infoText());
    const int first = StepTable::InRow;
    const int last = g.lastServoRow();
    const int n = rec.steps;
    const int rows = last - first + 1;
    if (rows <= 0)
        return rec;
    if (n <= 0) {
        // No cells: the rows' CRs alone.
        rec.table.fill(u'\r', rows - 1);
        return rec;
    }
    // The file's TtRow line carries the step labels, not the cells the grid holds in that row.
    // Step column c is at index c - 1.
    std::vector<QString> labels(static_cast<std::size_t>(n));
    for (int c = 1; c <= n; ++c)
        labels[static_cast<std::size_t>(c - 1)] = text::filterLabel(g.label(c));
    // TAB and CR would shift the cells after it and a double quote would end
    // the item, so control codes become blanks and a double quote an
    // apostrophe (the labels are filtered so already). Each cell keeps its
    // length, so the text of the cells is read as it is and the characters
    // are put right afterwards: only cells that hold a TAB or a CR, which the
    // text would split, need to be read one by one.
    const auto fileSafe = [](char16_t ch) { return ch < 32 ? u' ' : ch == u'"' ? u'\'' : ch; };
    if (!g.rowsHoldSeparators(first, last)) {
        rec.table = g.rangeText(first, 1, last, n, StepTable::TtRow, labels);
        // data() detaches the string, so the characters are changed in place in this record alone.
        // TAB and CR are let through below: no cell holds one on this path, so those found are the
        // separators that rangeText put in.
        char16_t* ch = reinterpret_cast<char16_t*>(rec.table.data());
        for (const char16_t* const end = ch + rec.table.size(); ch != end; ++ch)
            if ((*ch < 32 && *ch != u'\t' && *ch != u'\r') || *ch == u'"')
                *ch = fileSafe(*ch);
        return rec;
    }
    QString& t = rec.table;
    // Here the cells are cleaned before the separators are added, so a TAB inside a cell becomes a
    // blank and the cell stays one cell.
    for (int r = first; r <= last; ++r) {
        if (r > first)
            t += u'\r';
        for (int c = 1; c <= n; ++c) {
            if (c > 1)
                t += u'\t';
            const QString cell =
                r == StepTable::TtRow ? labels[static_cast<std::size_t>(c - 1)] : g.cell(r, c);
            for (const QChar ch : cell)
                t += QChar(fileSafe(ch.unicode()));
        }
    }
    return rec;
}

namespace {

// applyRecord with the table's cells laid in by `setTable` (the selection
// covers them).
template <typename SetTable>
void applyRecordWith(Session& s, const SequenceRecord& rec, const QString& path,
                     const SetTable& setTable)
{
    StepTable& g = s.grid;
    TableUpdate batch(g);
    s.currentColumn = 1;
    s.ui.texts.setInfoText(rec.info);
    s.config.sscCount = static_cast<std::int16_t>(rec.units);
    // Comes after sscCount is set and before lastServoRow is read, so that the selection below
    // covers the rows of the new unit count.
    units::applyUnitCount(s);

    const int n = rec.steps;
    const int last = g.lastServoRow();
    // Dropping every step first leaves the trailing column blank whatever the
    // table held before.
    g.setColumnCount(1);
    // Column 0, the n steps and the trailing column: 5 steps give 7 columns.
    g.setColumnCount(n + 2);
    // Must be in place before setTable, as applyRecord's version writes through the selection. Its
    // size is what the record was checked for, lines by steps.
    g.setSelection(StepTable::InRow, last, 1, n);
    setTable(g);
    for (int c = 1; c <= n; ++c) {
        const QString& label = g.cell(StepTable::TtRow, c);
        // A file's labels may hold characters that the program's own would not, so they are
        // filtered here; a cell is written only where filtering changes it.
        const QString clean = text::filterLabel(label);
        if (clean != label)
            g.setCell(StepTable::TtRow, c, clean);
    }

    // Set before showTitle, which builds the window title from it.
    s.dataPath = path;
    showTitle(s);
    g.setSelectionCols(1, 1);
    g.setCursorCol(1);
    s.state.setCanSaveData(true);
    // Works on the labels after the loop above has filtered them, and before the total times are
    // worked out again.
    g.restoreLabels(1, n);
    stepboxes::showCurrentStep(s);
    g.recomputeTotalTimes();
}

// Lays a loaded record into the session, its file's pages given back as the
// table takes the lines that lie in them.
void applyLoaded(Session& s, LoadedRecord& loaded, const QString& path)
{
    // A record loaded by lines has at least 11 of them, three and eight for one unit, so no lines
    // can only mean that the table came as text.
    if (loaded.lines.empty()) {
        applyRecord(s, loaded.record, path);
        return;
    }
    applyRecordWith(s, loaded.record, path, [&](StepTable& g) {
        // Per line, where the bytes not yet given back begin.
        std::vector<qsizetype> kept(loaded.lines.size());
        const char* const base = loaded.file.data();
        for (std::size_t i = 0; i < kept.size(); ++i)
            kept[i] = loaded.lines[i].data() - base;
        // Pages are given back a few at a time.
        constexpr qsizetype Least = 16 * 1024;
        // Called back with how far into each line the table has read, so that a large file's bytes
        // and the grid's cells need not all be held at once.
        const auto readTo = [&](const std::vector<qsizetype>& offsets) {
            for (std::size_t i = 0; i < kept.size(); ++i) {
                const qsizetype to = loaded.lines[i].data() - base + offsets[i];
                // A line that begins at byte 100 and has been read 20000 bytes far gives `to` =
                // 20100; 20000 is over 16384, so the range is released. The next round goes on
                // from the position release returns, which need not be `to`.
                if (to - kept[i] >= Least)
                    kept[i] = loaded.file.release(kept[i], to);
            }
        };
        g.setLinesLatin1(StepTable::InRow, 1, loaded.record.steps, loaded.lines, readTo);
    });
    // The views go first, since dropping the buffer leaves them pointing at nothing.
    loaded.lines.clear();
    loaded.file = items::FileBuffer();
}

} // namespace

void applyRecord(Session& s, const SequenceRecord& rec, const QString& path)
{
    applyRecordWith(s, rec, path, [&](StepTable& g) { g.setSelectionText(rec.table); });
}

bool loadSequence(Session& s, const QString& path, QString& error)
{
    // On failure the session is left as it was. The save question, the robot link and the list of
    // recent files are left to the caller.
    auto loaded = loadRecord(path, error);
    if (!loaded)
        return false;
    applyLoaded(s, *loaded, path);
    return true;
}

QString windowTitle(const QString& dataPath)
{
    return dataPath.isEmpty() ? programTitle() : programTitle() + QStringLiteral(" - ") + dataPath;
}

bool saveData(Session& s)
{
    return save(s, false);
}

bool saveDataAs(Session& s)
{
    return save(s, true);
}

namespace {

// Open Data with the file chosen (nullopt: the dialog was cancelled).
template <typename Choose> bool openChosen(Session& s, Choose choose)
{
    // Asked only from two steps on, and before choose() runs, so a refusal means that no file
    // dialog appears.
    if (s.grid.stepCount() >= 2 && !saveQuestion(s, QStringLiteral("Save data before? ")))
        return false;
    // The link stays off from before the dialog until the new table is in place; both ways out
    // below put the earlier state back.
    const bool wasOnLine = s.isOnLine();
    if (wasOnLine)
        s.robot->selectOffLine();

    const std::optional<QString> file = choose();
    QString error;
    // A cancelled choice and an unreadable file both end as no record and share one message; the
    // reason in `error` is not shown.
    auto rec = file && !file->isEmpty() ? loadRecord(*file, error) : std::optional<LoadedRecord>();
    if (!rec) {
        s.status(QStringLiteral("Data not opened."));
        s.grid.recomputeTotalTimes();
        if (wasOnLine)
            s.robot->selectOnLine();
        return false;
    }
    applyLoaded(s, *rec, *file);
    filehistory::addRecentSequence(s, *file);
    // Easy mode's action is run again on the newly loaded table, before the link goes back
    // on-line.
    if (s.config.operationMode == OperationMode::Easy)
        modes::easyMode(s);
    if (wasOnLine)
        s.robot->selectOnLine();
    s.status(QStringLiteral("Data file ") + *file + QStringLiteral(" Opened."));
    return true;
}

} // namespace

bool openData(Session& s)
{
    // The dialog is wrapped in a function so that openChosen can put the save question and take
    // the link off-line first.
    return openChosen(s, [&s]() -> std::optional<QString> {
        FileDialogs::Request r;
        r.title = QStringLiteral("Open data ...");
        r.filter = dialogFilter();
        r.initialPath = filehistory::initialPath(filehistory::Kind::Sequence, s.dataPath);
        auto file = s.ui.dialogs.openFile(r);
        if (file && !file->isEmpty())
            filehistory::rememberFolder(filehistory::Kind::Sequence, *file);
        return file;
    });
}

bool openRecent(Session& s, const QString& path)
{
    // Tested before openChosen, so nobody is asked to save for the sake of a file that is gone. A
    // folder of that name fails the test too.
    if (!QFileInfo(path).isFile()) {
        filehistory::removeRecentSequence(s, path);
        MessageBoxes::Message m;
        m.title = programTitle();
        m.text = QStringLiteral("The sequence ") + text::printable(path) +
                 QStringLiteral(" is no longer there. It is removed from the recent sequences.");
        m.icon = MessageBoxes::Icon::Exclamation;
        s.ui.boxes.ask(m);
        s.status(QStringLiteral("Data not opened."));
        return false;
    }
    return openChosen(s, [&path] { return std::optional<QString>(path); });
}

bool newSequence(Session& s)
{
    StepTable& g = s.grid;
    if (g.stepCount() >= 2 && !saveQuestion(s, QStringLiteral("Save data before? ")))
        return false;
    s.undo.reset();
    // New takes the link off-line while the table is rebuilt and ends on-line whatever the state
    // was before, unlike Open, which puts the former state back.
    s.robot->selectOffLine();
    {
        TableUpdate batch(g);
        // Going down to 2 columns drops the later steps, so the trailing column added next is a
        // new one. Three columns are column 0, one step and the trailing one.
        g.setColumnCount(2);
        g.setColumnCount(3);
        g.setCell(StepTable::HeaderRow, 1, QStringLiteral("1"));
        g.setCell(StepTable::InRow, 1, QStringLiteral("0"));
        g.setCell(StepTable::DtRow, 1, QString());
        g.setCell(StepTable::TtRow, 1, QString());
        // The only step starts with each servo at its final home; finalHome is indexed by table
        // row, so the same r serves both.
        for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
            g.setCell(r, 1, QString::number(s.config.finalHome[static_cast<std::size_t>(r)]));
    }
    // With no path, the next Save asks for one. The path is cleared before showTitle so that the
    // title falls back to the program's name alone.
    s.dataPath.clear();
    s.state.setCanSaveData(false);
    showTitle(s);
    s.ui.texts.setInfoText(QString());
    s.status(QStringLiteral("All data ereased."));
    s.currentColumn = 1;
    s.robot->selectOnLine();
    return true;
}

bool exitProgram(Session& s)
{
    // With fewer than two steps there is no save question, only a plain one whose default is
    // Cancel; otherwise saveQuestion decides, with Yes as its default.
    if (s.grid.stepCount() < 2) {
        MessageBoxes::Message m;
        m.title = programTitle();
        m.text = QStringLiteral("Do you want to Quit?");
        m.icon = MessageBoxes::Icon::Exclamation;
        m.buttons = MessageBoxes::Buttons::OkCancel;
        m.defaultButton = MessageBoxes::Answer::Cancel;
        if (s.ui.boxes.ask(m) != MessageBoxes::Answer::Ok)
            return false;
    } else if (!saveQuestion(s, QStringLiteral("Save data before exit? "))) {
        return false;
    }
    // Reached only when quitting is settled, so a cancelled exit leaves the link as it was.
    s.robot->selectOffLine();
    return true;
}

} // namespace kavrel::datafile
