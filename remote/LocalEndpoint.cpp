/*
 * Works out where an application's socket lives and who is at the other end of a connection.
 * socketPath first checks the name, then has socketDirectory create and check the folder, and only
 * then joins the two. Failures come back as an empty optional; those of the path functions also
 * leave a reason through fail, which accepts a null error pointer.
 */
#include "remote/LocalEndpoint.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavrel::endpoint {

bool validApplicationName(QStringView name)
{
    // Refusing a leading dot also rules out the names "." and "..", which would otherwise pass the
    // character test below.
    if (name.isEmpty() || name.size() > 64 || name.front() == u'.')
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        // Compares plain ASCII ranges, so accented letters are refused, and so is the slash that
        // would lead into another folder.
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                        (u >= u'0' && u <= u'9') || u == u'-' || u == u'_' || u == u'.';
        if (!ok)
            return false;
    }
    return true;
}

namespace {

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The folder exists, is a real folder (not a link), is ours and shut to others.
bool privateFolder(const QByteArray& path, QString* error)
{
    struct stat st
    {
    };
    // lstat does not follow a symbolic link, so a link planted under this name fails the folder
    // test below instead of being judged by its target.
    if (::lstat(path.constData(), &st) != 0)
        return fail(error,
                    QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(path),
                                                 QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISDIR(st.st_mode))
        return fail(error, QStringLiteral("%1 is not a folder").arg(QString::fromLocal8Bit(path)));
    if (st.st_uid != ::getuid())
        return fail(error,
                    QStringLiteral("%1 belongs to another user").arg(QString::fromLocal8Bit(path)));
    // Any single group or other bit is enough to refuse: 0700 passes, 0750 does not.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return fail(error,
                    QStringLiteral("%1 is open to other users").arg(QString::fromLocal8Bit(path)));
    return true;
}

} // namespace

std::optional<QString> socketDirectory(QString* error)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        fail(error, QStringLiteral("XDG_RUNTIME_DIR is not set"));
        return std::nullopt;
    }
    if (!QDir::isAbsolutePath(runtime)) {
        fail(error, QStringLiteral("XDG_RUNTIME_DIR is not an absolute path"));
        return std::nullopt;
    }
    const QString dir = QDir::cleanPath(runtime) + QStringLiteral("/kavrel-link");
    const QByteArray native = QFile::encodeName(dir);
    // An existing folder is fine at this point, but mkdir leaves its owner and mode as they were,
    // so privateFolder has to check it before it is used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        fail(error,
             QStringLiteral("%1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
        return std::nullopt;
    }
    if (!privateFolder(native, error))
        return std::nullopt;
    return dir;
}

std::optional<QString> socketPath(const QString& application, QString* error)
{
    if (!validApplicationName(application)) {
        fail(error, QStringLiteral("\"%1\" is not a valid application name (letters, digits, "
                                   "'-', '_' and '.' only)")
                        .arg(application.left(80)));
        return std::nullopt;
    }
    const std::optional<QString> dir = socketDirectory(error);
    if (!dir)
        return std::nullopt;
    return *dir + u'/' + application + QStringLiteral(".sock");
}

std::optional<uid_t> peerUid(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return std::nullopt;
    struct ucred cred
    {
    };
    socklen_t len = sizeof cred;
    // A result of another size than ucred counts as unknown, and acceptablePeer turns an unknown
    // user away.
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) !=
            0 ||
        len != sizeof cred)
        return std::nullopt;
    return cred.uid;
}

} // namespace kavrel::endpoint
