#pragma once

#include <QString>
#include <QStringList>

namespace kavrel {

class Session;

// Where file dialogs start and which sequences were used last, kept in the
// user's settings (QSettings of the program, so that they outlive the run).
namespace filehistory {

// The kinds of file a dialog asks for; each remembers its own last folder.
enum class Kind
{
    Sequence,      // .KVR files: Open Data, Save Data As
    Configuration, // .CFG files: Import configuration, Save configuration as
    Export         // the exported code files
};

// How many sequences File > Recent Sequences lists.
constexpr int MaxRecent = 8;

// The path a file dialog of `kind` starts with: the folder of `documentPath`
// (the document the dialog is about, with its file name) when that folder
// exists; else the last folder chosen for this kind; else the user's
// documents folder (the home folder when there is none). Never relative: the
// process's working folder plays no part.
QString initialPath(Kind kind, const QString& documentPath);
// Remembers the folder of a file just chosen for `kind`.
void rememberFolder(Kind kind, const QString& chosenPath);
// The last folder remembered for `kind`; empty when none.
QString lastFolder(Kind kind);

// The sequences used last, newest first, as remembered.
QStringList recentSequences();
// Puts `path` first in the list (once), keeps MaxRecent, remembers the list
// and publishes it in the session's state.
void addRecentSequence(Session& s, const QString& path);
// Drops `path` from the list, remembers and publishes it.
void removeRecentSequence(Session& s, const QString& path);
// Publishes the remembered list in the session's state (at start-up).
void publishRecentSequences(Session& s);

} // namespace filehistory
} // namespace kavrel
