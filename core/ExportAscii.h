#pragma once

#include <QString>

namespace kavrel {

class Session;

// "Export ASCII code...": the command stream of every step, byte for byte as
// playback would send it, in two files paced for 2400 and 9600 baud, each
// closed by CR LF. The configured baud rate, the port and the robot are left
// alone; the built stream is not kept.

// The name the two files are made from: the chosen name without its
// three-letter extension ("walk.txt" and "walk" give "walk"); any other
// extension stays ("my.data").
QString exportBaseName(const QString& chosen);

// Steps 3 to 10 of the export for an already chosen name: builds all steps at
// 2400 and at 9600 baud and writes base.A24 and base.A96 as one (each file
// whole, and either both replaced or neither; the streams are made piece by
// piece as they are written, so neither is held whole), reports "ASC files for 2400 and for 9600 baud: "
// base " Saved." or "Data not saved.", empties the stream, puts the selection
// and cursor column on the current column and the cursor row back, and
// restores the baud rate. Returns the empty text on success, else the reason
// (a cell that is not a number, a file that cannot be written).
QString exportAsciiTo(Session& s, const QString& chosen);

// The menu item: asks for the name (title "Export ASCII code", no overwrite
// prompt, starting at the data file in use), then exportAsciiTo. A cancelled
// dialog ends as "Data not saved.".
bool exportAscii(Session& s);

} // namespace kavrel
