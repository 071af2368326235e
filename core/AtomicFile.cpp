#include "core/AtomicFile.h"

#include <QFileInfo>
#include <QSaveFile>

namespace kavrel {

namespace {

QString failure(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot write %1: %2").arg(path, reason);
}

} // namespace

QString writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return QStringLiteral("Cannot write a file without a name.");
    const QFileInfo info(path);
    if (info.isDir())
        return failure(path, QStringLiteral("it is a folder"));

    QSaveFile file(path);
    // Never fall back to writing the target in place: that is what could
    // leave half a file behind.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return failure(path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failure(path, reason);
    }
    if (!file.commit())
        return failure(path, file.errorString());
    return {};
}

} // namespace kavrel
