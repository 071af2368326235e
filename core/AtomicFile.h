#pragma once

#include <QByteArray>
#include <QString>

namespace kavrel {

// Writes `bytes` as the whole content of the file at `path`: the bytes go to a
// temporary file beside it, which replaces the file only once everything is on
// disk. On any failure the file at `path` is left exactly as it was (or absent,
// if there was none) and no temporary file stays behind.
//
// Returns the empty text on success, otherwise one line saying why, naming the
// file ("Cannot write /x/y.KVR: Permission denied").
QString writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace kavrel
