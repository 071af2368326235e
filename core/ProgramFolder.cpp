#include "core/ProgramFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace kavrel {

QString programFolder()
{
    // The application folder for organisation "Kavrel" and application
    // "kavrel", built from the generic location so that it does not depend on
    // the names the running executable gave itself (the tests, the CLI and the
    // window program must all find the same file).
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString folder = QDir(base).filePath(QStringLiteral("Kavrel/kavrel"));
    QDir().mkpath(folder);
    return folder;
}

} // namespace kavrel
