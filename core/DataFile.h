#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kavrel {

class Session;

// The sequence data file (.KVR): one record of four items, the units, the
// number of steps n, the table text and the info text. The table text covers
// rows 1 to 3 + 8 x units of step columns 1..n with the labels parked in the
// tT row: In codes, dT values, labels, then one line per servo, n cells each.
namespace datafile {

struct SequenceRecord
{
    int units = 1;
    int steps = 1;
    QString table;
    QString info;
};

// The record's bytes: units, steps, "table", "info", CR LF.
QByteArray recordBytes(const SequenceRecord& record);

// Writes the record as the file at `path`, safely (see writeFileAtomically).
// A record larger than the largest file the program reads is refused, so
// that every file written opens again. Returns the empty text or why not.
QString writeRecord(const QString& path, const SequenceRecord& record);

// Parses and validates a whole file: four items, units 1..32, steps 1..32765,
// a table text of exactly 3 + 8 x units lines of exactly `steps` cells. On
// failure returns nullopt and says why in `error` (one line).
std::optional<SequenceRecord> parseRecord(const QByteArray& bytes, QString& error);

// Reads and parses the file at `path`; `error` as for parseRecord.
std::optional<SequenceRecord> readRecord(const QString& path, QString& error);

// The record of the sequence in the session, without touching the grid:
// labels and cells are filtered so that the file always reads back.
SequenceRecord currentRecord(const Session& s);

// Lays a validated record into the session: current column 1, info text,
// units (applyUnitCount), steps, headers renumbered, ColChanged, times,
// dataPath, window title, "Save Data" enabled. No question is asked and the
// link is not touched: Open adds those around it.
void applyRecord(Session& s, const SequenceRecord& record, const QString& path);

// Reads `path` and applies it; on failure the session is untouched and
// `error` says why.
bool loadSequence(Session& s, const QString& path, QString& error);

// The title of the main window for a data file (empty: none).
QString windowTitle(const QString& dataPath);

// File menu. Each reports in the status line.
// Save Data: to dataPath, asking for a name when there is none. Sets saveOk.
bool saveData(Session& s);
// Save Data As...: always asks for the name. Sets saveOk.
bool saveDataAs(Session& s);
// Open Data...: the save question (two steps or more), Off Line while the
// file is read, the file, Easy mode's question, On Line again.
bool openData(Session& s);
// A sequence of File > Recent Sequences, opened as Open Data opens a chosen
// file. A file that is no longer there is dropped from the list, with a
// message.
bool openRecent(Session& s, const QString& path);
// New Sequence: one step at the final homes, no file.
bool newSequence(Session& s);
// Exit, also run for every way of closing the main window: the questions,
// then the Off Line switch. Returns whether the program is to end now.
bool exitProgram(Session& s);

} // namespace datafile
} // namespace kavrel
