/*
 * Picks the path a file dialog opens with and keeps the list of recent sequences, both backed by
 * the user's settings. The folders have one key per kind. The list has a single key and is also
 * published in the session's state; changes go through store, which updates both. An edit starts
 * from the stored list, not from the session's copy.
 */
#include "core/FileHistory.h"

#include "core/Session.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace kavrel::filehistory {

namespace {

// The program's own settings, whatever the running executable is called.
QSettings settings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kavrel"),
                     QStringLiteral("kavrel"));
}

QString folderKey(Kind kind)
{
    switch (kind) {
    case Kind::Sequence:
        return QStringLiteral("folders/sequences");
    case Kind::Configuration:
        return QStringLiteral("folders/configurations");
    case Kind::Export:
        return QStringLiteral("folders/exports");
    }
    return QString();
}

const QString RecentKey = QStringLiteral("recent/sequences");

bool isFolder(const QString& path)
{
    // The test for an absolute path keeps QFileInfo from resolving a relative one against the
    // working folder.
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QFileInfo(path).isDir();
}

QString documentsFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (isFolder(docs))
        return docs;
    return QDir::homePath();
}

void store(Session& s, const QStringList& list)
{
    settings().setValue(RecentKey, list);
    s.state.setRecentSequences(list);
}

} // namespace

QString initialPath(Kind kind, const QString& documentPath)
{
    // Only the folder has to exist, not the file, so a document not yet saved there still gives
    // its full path. A bare "walk.KVR" with the last folder /data/seq gives /data/seq/walk.KVR.
    if (!documentPath.isEmpty() && QDir::isAbsolutePath(documentPath)) {
        const QFileInfo doc(documentPath);
        if (doc.absoluteDir().exists())
            return doc.absoluteFilePath();
    }
    QString folder = lastFolder(kind);
    if (!isFolder(folder))
        folder = documentsFolder();
    // A document without a folder of its own still gives its name.
    const QString name = documentPath.isEmpty() ? QString() : QFileInfo(documentPath).fileName();
    return name.isEmpty() ? folder : QDir(folder).filePath(name);
}

void rememberFolder(Kind kind, const QString& chosenPath)
{
    if (chosenPath.isEmpty())
        return;
    const QFileInfo fi(chosenPath);
    settings().setValue(folderKey(kind), fi.absolutePath());
}

QString lastFolder(Kind kind)
{
    return settings().value(folderKey(kind)).toString();
}

QStringList recentSequences()
{
    QStringList list = settings().value(RecentKey).toStringList();
    // Cleaned on every read, since the settings can be changed from outside. Of equal entries the
    // first, which is the newest, stays.
    list.removeAll(QString());
    list.removeDuplicates();
    while (list.size() > MaxRecent)
        list.removeLast();
    return list;
}

void addRecentSequence(Session& s, const QString& path)
{
    if (path.isEmpty())
        return;
    const QString full = QFileInfo(path).absoluteFilePath();
    QStringList list = recentSequences();
    // Removing before prepending moves a known path to the front. A ninth path pushes out the
    // oldest.
    list.removeAll(full);
    list.prepend(full);
    while (list.size() > MaxRecent)
        list.removeLast();
    store(s, list);
}

void removeRecentSequence(Session& s, const QString& path)
{
    QStringList list = recentSequences();
    // Compares the text exactly, so `path` must be spelled as it is listed.
    list.removeAll(path);
    store(s, list);
}

void publishRecentSequences(Session& s)
{
    s.state.setRecentSequences(recentSequences());
}

} // namespace kavrel::filehistory
