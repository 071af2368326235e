/*
 * Turns a robot configuration into the tab-separated text of a configuration file and back, and
 * runs the File menu commands around it. Saving goes from fileText through fileBytes to a
 * whole-file write; importing goes from readConfigText to applyConfigText, which writes straight
 * into the session's configuration, main table and robot link. Writer and reader agree by cell
 * position alone, so a row or column moved in one must move in the other. A new path is stored in
 * configPath only after the work with that file has succeeded.
 */
#include "core/ConfigFile.h"

#include "core/FileHistory.h"
#include "core/ItemFile.h"
#include "core/Numbers.h"
#include "core/OperationModes.h"
#include "core/Session.h"
#include "core/TextRules.h"
#include "core/TextTable.h"
#include "core/UnitRows.h"

#include <QDir>

namespace kavrel::configfile {

namespace {

constexpr int Rows = RobotConfig::Rows;
constexpr int Cols = 11;

const QString& dialogFilter()
{
    static const QString f = QStringLiteral("Kavrel Config files|*.CFG");
    return f;
}

std::optional<std::int16_t> cellInteger(const TextTable& t, int row, int col)
{
    const QString& text = t.cell(row, col);
    const auto v = num::parseDecimal(text);
    return v ? num::toInt16(*v) : std::nullopt;
}

// One column of 16-bit fields, rows 4..259; false at the first bad cell.
bool readColumn(const TextTable& t, int col, std::array<std::int16_t, Rows>& field)
{
    for (int r = RobotConfig::FirstRow; r <= RobotConfig::LastRow; ++r) {
        const auto v = cellInteger(t, r, col);
        if (!v)
            return false;
        // The index is the table row itself, not a servo number, so elements 0 to 3 are left alone
        // here. Values above a bad cell are already stored when the loop stops.
        field[static_cast<std::size_t>(r)] = *v;
    }
    return true;
}

QString number(int v)
{
    return QString::number(v);
}

} // namespace

QString creditLine()
{
    return QStringLiteral("Written by Kavrel 3.0, free software under the GPL");
}

QString fileText(const RobotConfig& c)
{
    static const char* const titles[Cols] = {
        "Captions",     "Intermediarie Home", "Final Home", "Lower Limits",
        "Upper Limits", "Extra Low Speed",    "Low Speed",  "Medium Speed",
        "High Speed",   "Maximum Speed",      "SSC Switch"};
    QString text;
    text.reserve(32 * 1024);
    // Puts a TAB before every cell but the first and no CR after the last, so each row's CR is
    // appended separately.
    const auto cells = [&text](std::initializer_list<QStringView> row) {
        bool first = true;
        for (const QStringView cell : row) {
            if (!first)
                text += u'\t';
            text += cell;
            first = false;
        }
    };
    const QString empty;
    const QString easy =
        c.operationMode == OperationMode::Easy ? QStringLiteral("1") : QStringLiteral("2");
    // Rows 0 to 2: the line settings and the mode in column 0, the file's
    // titles and the credit line beside them.
    cells({number(c.baudRate), u"BR, Comport, Operation", empty, empty, empty, empty,
           u"Kavrel 2.X Config File", empty, empty, empty, empty});
    text += u'\r';
    cells({number(c.commPort), empty, empty, empty, empty, empty, creditLine(), empty, empty, empty,
           empty});
    text += u'\r';
    cells({easy, empty, empty, empty, empty, empty, empty, empty, empty, empty, empty});
    text += u'\r';
    for (int col = 0; col < Cols; ++col) {
        if (col > 0)
            text += u'\t';
        text += QLatin1String(titles[col]);
    }
    // Rows 4 to 259: one servo each; the units' switches in rows 4 to 35.
    for (int r = RobotConfig::FirstRow; r <= RobotConfig::LastRow; ++r) {
        const auto i = static_cast<std::size_t>(r);
        // The CR stands before each servo row, so the text ends with the last cell of row 259 and
        // no CR of its own.
        text += u'\r';
        text += text::filterCaption(c.captions[i]);
        for (const auto* field :
             {&c.intermediateHome, &c.finalHome, &c.lowerLimit, &c.upperLimit}) {
            text += u'\t';
            text += number((*field)[i]);
        }
        for (int level = 1; level <= RobotConfig::Levels; ++level) {
            text += u'\t';
            text += number(c.velocityAt(r, level));
        }
        // Written for every servo row, so that rows without a switch still have 11 cells. Row 35
        // is unit 31 and gets a number; row 36 would be unit 32 and ends in an empty cell.
        text += u'\t';
        const int unit = r - RobotConfig::FirstRow;
        if (unit < RobotConfig::Units)
            text += number(c.sscSwitch[static_cast<std::size_t>(unit)]);
    }
    return text;
}

QByteArray fileBytes(const RobotConfig& c)
{
    items::RecordWriter w;
    w.addText(fileText(c));
    return w.finish();
}

bool applyConfigText(Session& s, const QString& text)
{
    StepTable& g = s.grid;
    RobotConfig& c = s.config;
    const int row = g.cursorRow();

    // The file's cells: CR starts the next row, TAB the next cell; what lies
    // outside the 260 x 11 cells is dropped and cells the text does not reach
    // are empty.
    TextTable t(Rows, Cols);
    t.setRangeText(0, 0, Rows - 1, Cols - 1, text);

    {
        TableUpdate batch(g);
        for (int r = RobotConfig::FirstRow; r <= RobotConfig::LastRow; ++r) {
            // A caption is one line of text: what the file brings is filtered
            // as typed captions are on their way out.
            const QString caption = text::filterCaption(t.cell(r, 0));
            c.captions[static_cast<std::size_t>(r)] = caption;
            // The main table may have fewer rows than the file; captions beyond it are kept in the
            // configuration only.
            if (r < g.rowCount())
                g.setCell(r, 0, caption);
        }
    }
    // Columns are applied from left to right and || stops at the first bad one, so the later
    // columns keep their former values.
    if (!readColumn(t, 1, c.intermediateHome) || !readColumn(t, 2, c.finalHome) ||
        !readColumn(t, 3, c.lowerLimit) || !readColumn(t, 4, c.upperLimit))
        return false;
    for (int level = 1; level <= RobotConfig::Levels; ++level)
        if (!readColumn(t, 4 + level, c.velocity[static_cast<std::size_t>(level)]))
            return false;
    for (int u = 0; u < RobotConfig::Units; ++u) {
        const auto v = cellInteger(t, 4 + u, 10);
        if (!v)
            return false;
        c.sscSwitch[static_cast<std::size_t>(u)] = *v;
    }
    const auto baud = cellInteger(t, 0, 0);
    if (!baud)
        return false;
    // The configuration takes the file's number while the link is given one of two speeds: 1200 is
    // stored here as 1200 and passed on as 9600.
    c.baudRate = *baud;
    s.robot->setBaudRate(*baud == 2400 ? 2400 : 9600);
    const auto port = cellInteger(t, 1, 0);
    if (!port)
        return false;
    s.robot->setCommPort(*port);
    // Only the exact text 1 selects Easy; 2, an empty cell or other text selects Advanced, so this
    // cell cannot make the import fail.
    if (t.cell(2, 0) == u"1")
        modes::easyMode(s);
    else
        modes::advancedMode(s);
    units::refreshDragLabels(s);
    // The selection shrinks to the current column and the row the cursor was on at the start; the
    // early returns above skip this.
    g.setSelectionCols(s.currentColumn, s.currentColumn);
    g.setCursorCol(s.currentColumn);
    g.setCursorRow(row);
    g.setSelectionRows(row, row);
    return true;
}

std::optional<QString> readConfigText(const QString& path, QString& error)
{
    auto bytes = items::readWholeFile(path, error, MaxConfigBytes);
    if (!bytes)
        return std::nullopt;
    items::ItemReader reader(std::move(*bytes));
    auto text = reader.nextText();
    if (!text)
        error = QStringLiteral("%1: %2").arg(path, reader.error());
    return text;
}

QString resolvedPath(const Session& s, const QString& path)
{
    // An empty path stays empty, as joining it to the folder would name the folder itself. Without
    // a program folder a relative path is left for the system to resolve.
    if (path.isEmpty() || QDir::isAbsolutePath(path) || s.programFolder.isEmpty())
        return path;
    return QDir(s.programFolder).filePath(path);
}

namespace {

bool writeConfig(const Session& s, const QString& path)
{
    // writeWholeFile gives back an error text, empty on success; the text is dropped here and
    // callers learn only yes or no.
    return items::writeWholeFile(resolvedPath(s, path), fileBytes(s.config), MaxConfigBytes)
        .isEmpty();
}

} // namespace

bool saveConfiguration(Session& s)
{
    if (!writeConfig(s, s.config.configPath)) {
        s.status(QStringLiteral("Data not saved."));
        return false;
    }
    s.status(QStringLiteral("Config file ") + s.config.configPath + QStringLiteral(" Saved."));
    return true;
}

bool saveConfigurationAs(Session& s)
{
    FileDialogs::Request r;
    r.title = QStringLiteral("Save Config As...");
    r.filter = dialogFilter();
    r.initialPath = filehistory::initialPath(filehistory::Kind::Configuration,
                                             resolvedPath(s, s.config.configPath));
    r.confirmOverwrite = true;
    const auto file = s.ui.dialogs.saveFile(r);
    // Remembered before the write, so the chosen folder is kept even when saving fails.
    if (file && !file->isEmpty())
        filehistory::rememberFolder(filehistory::Kind::Configuration, *file);
    if (!file || file->isEmpty() || !writeConfig(s, *file)) {
        s.status(QStringLiteral("Data not saved."));
        return false;
    }
    s.config.configPath = *file;
    s.state.setCanSaveConfig(true);
    s.status(QStringLiteral("Config file ") + *file + QStringLiteral(" Saved."));
    return true;
}

bool importConfiguration(Session& s)
{
    FileDialogs::Request r;
    r.title = QStringLiteral("Open Configuration file...");
    r.filter = dialogFilter();
    r.initialPath = filehistory::initialPath(filehistory::Kind::Configuration,
                                             resolvedPath(s, s.config.configPath));
    const auto file = s.ui.dialogs.openFile(r);
    if (file && !file->isEmpty())
        filehistory::rememberFolder(filehistory::Kind::Configuration, *file);
    QString error;
    const auto text = file && !file->isEmpty() ? readConfigText(*file, error) : std::nullopt;
    // A cancelled dialog, an unreadable file and a bad cell share one message. When text is set,
    // file is set as well, which the lines below rely on.
    if (!text || !applyConfigText(s, *text)) {
        s.status(QStringLiteral("Error getting configuration."));
        return false;
    }
    s.state.setCanSaveConfig(true);
    s.config.configPath = *file;
    s.status(QStringLiteral("Config file ") + *file + QStringLiteral(" Opened."));
    // Once the new settings are in, a link that is on-line is taken off and on again; otherwise
    // the robot is only refreshed.
    if (s.isOnLine()) {
        s.robot->selectOffLine();
        s.robot->selectOnLine();
    } else {
        s.robot->refreshRobot();
    }
    return true;
}

} // namespace kavrel::configfile
