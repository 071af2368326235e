#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kavrel {

struct RobotConfig;
class Session;

// The configuration file: one text item holding the configuration table
// (260 rows x 11 columns, cells joined by TAB, rows by CR) and CR LF.
namespace configfile {

// Configuration files are small (about 25 KB); anything above this is not one,
// and is neither read nor written.
constexpr qint64 MaxConfigBytes = 4 * 1024 * 1024;

// The free text the writer puts in cell (1, 6); the reader ignores it.
QString creditLine();

// The text of the file's one item, made from the configuration alone: the
// 260 x 11 cells above, row by row (cells joined by TAB, rows by CR). Captions
// are filtered so that they survive the file.
QString fileText(const RobotConfig& c);

// The whole file: fileText as one text item and the record's end.
QByteArray fileBytes(const RobotConfig& c);

// Reads `text` as the file's 260 x 11 cells (cells the text does not reach
// are empty) and applies them: captions (also to the caption column), homes,
// limits, velocities, switches, baud rate and port (through the link),
// operation mode (its action), drag labels and the main table's selection.
// Stops at the first numeric cell that is empty, not a number or out of the
// 16-bit range and returns false: the fields applied before it keep their new
// values.
bool applyConfigText(Session& s, const QString& text);

// Reads the first item of a configuration file. On failure returns nullopt
// and says why in `error` (one line).
std::optional<QString> readConfigText(const QString& path, QString& error);

// A configuration path as the program uses it: a relative one ("Default.CFG")
// lies in the program folder.
QString resolvedPath(const Session& s, const QString& path);

// File menu: "Save Configuration" (to configPath), "Save configuration as...",
// "Import configuration...". Each reports in the status line and returns
// whether it did its work.
bool saveConfiguration(Session& s);
bool saveConfigurationAs(Session& s);
bool importConfiguration(Session& s);

} // namespace configfile
} // namespace kavrel
