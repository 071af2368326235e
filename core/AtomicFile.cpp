#include "core/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavrel {

namespace atomicfile {

SystemCalls realSystemCalls()
{
    return SystemCalls{::write, ::rename};
}

SystemCalls& systemCalls()
{
    static SystemCalls calls = realSystemCalls();
    return calls;
}

} // namespace atomicfile

namespace {

QString failure(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot write %1: %2").arg(path, reason);
}

// The system's reason for the last failed call, as the system says it.
QString systemReason(int error)
{
    return qt_error_string(error);
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// One file on its way: written to `temp`, then renamed over `target`.
struct Pending
{
    QString shown;     // the name as given, for messages
    QString target;    // the file replaced: symbolic links followed
    QByteArray temp;   // the temporary file beside it, once created
    QByteArray backup; // a second name for the old content, once made
    bool existed = false;
    mode_t mode = 0;
    bool placed = false;
    bool keepBackup = false;
};

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// A name beside `target` for a file of the writer's own: hidden, unlikely to
// be taken, ending in `tag`.
QByteArray nameBeside(const QString& target, const char* tag)
{
    const QFileInfo info(target);
    return native(info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'.' +
                  QString::number(QRandomGenerator::global()->generate(), 36) + QLatin1String(tag));
}

// A new file beside `target` that nobody else uses, opened for writing (the
// process's umask applies). Returns the descriptor, or -1 with errno set.
int createBeside(const QString& target, const char* tag, QByteArray& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = nameBeside(target, tag);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    name.clear();
    return -1;
}

// Writes all of `bytes` to `fd`; false with errno set when the system refuses.
bool writeAll(int fd, QByteArrayView bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t done = atomicfile::systemCalls().write(fd, data, static_cast<size_t>(left));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (done == 0) {
            errno = EIO;
            return false;
        }
        data += done;
        left -= done;
    }
    return true;
}

// Checks the target and writes its temporary file with what `produce`
// hands over. Returns the empty text or the failure.
QString prepare(Pending& p, const std::function<void(const PutBytes&)>& produce)
{
    const QFileInfo info(p.shown);
    p.target = p.shown;
    if (info.isSymLink())
        p.target = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
    struct stat st = {};
    if (::stat(native(p.target).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return failure(p.shown, QStringLiteral("it is a folder"));
        if (!S_ISREG(st.st_mode))
            return failure(p.shown, QStringLiteral("it is not a regular file"));
        if (::access(native(p.target).constData(), W_OK) != 0)
            return failure(p.shown, systemReason(errno));
        p.existed = true;
        p.mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return failure(p.shown, systemReason(errno));
    }

    const int fd = createBeside(p.target, "~", p.temp);
    if (fd < 0)
        return failure(p.shown, systemReason(errno));
    // The new content keeps the old file's permissions.
    bool written = !p.existed || ::fchmod(fd, p.mode) == 0;
    int error = errno;
    if (written && produce) {
        produce([&](QByteArrayView bytes) {
            if (written && !writeAll(fd, bytes)) {
                written = false;
                error = errno;
            }
            return written;
        });
    }
    if (written && ::fsync(fd) != 0) {
        written = false;
        error = errno;
    }
    // Some file systems report a full disk only when the file is closed.
    const bool closed = ::close(fd) == 0;
    if (written && !closed)
        error = errno;
    return written && closed ? QString() : failure(p.shown, systemReason(error));
}

// A second name for the old content of a file that is about to be replaced,
// so that it can be put back: a hard link where the file system has them,
// else a copy.
QString keepOldContent(Pending& p)
{
    const QByteArray target = native(p.target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = nameBeside(p.target, ".old");
        if (::link(target.constData(), name.constData()) == 0) {
            p.backup = name;
            return {};
        }
        if (errno != EEXIST)
            break;
    }
    QFile old(p.target);
    if (!old.open(QIODevice::ReadOnly))
        return failure(p.shown, old.errorString());
    const QByteArray bytes = old.readAll();
    const int fd = createBeside(p.target, ".old", p.backup);
    if (fd < 0)
        return failure(p.shown, systemReason(errno));
    const bool ok = ::fchmod(fd, p.mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int error = errno;
    return ::close(fd) == 0 && ok ? QString() : failure(p.shown, systemReason(error));
}

void removeLeftovers(std::vector<Pending>& all)
{
    for (Pending& p : all) {
        if (!p.temp.isEmpty() && !p.placed)
            ::unlink(p.temp.constData());
        if (!p.backup.isEmpty() && !p.keepBackup)
            ::unlink(p.backup.constData());
        p.temp.clear();
        p.backup.clear();
    }
}

void syncFolder(const QString& path)
{
    const int fd = ::open(native(folderOf(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString writeStreamsAtomically(const std::vector<FileStream>& files)
{
    std::vector<Pending> all(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        all[i].shown = files[i].path;
        if (files[i].path.isEmpty())
            return QStringLiteral("Cannot write a file without a name.");
    }
    // Every file complete on disk before any is put in place.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (const QString e = prepare(all[i], files[i].produce); !e.isEmpty()) {
            removeLeftovers(all);
            return e;
        }
    }
    // Every file but the last may have to be put back.
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        if (!all[i].existed)
            continue;
        if (const QString e = keepOldContent(all[i]); !e.isEmpty()) {
            removeLeftovers(all);
            return e;
        }
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        Pending& p = all[i];
        if (atomicfile::systemCalls().rename(p.temp.constData(), native(p.target).constData()) ==
            0) {
            p.placed = true;
            continue;
        }
        QString e = failure(p.shown, systemReason(errno));
        // Back to the old content, newest first.
        for (std::size_t j = i; j-- > 0;) {
            Pending& done = all[j];
            const QByteArray target = native(done.target);
            const bool restored = done.backup.isEmpty()
                                      ? ::unlink(target.constData()) == 0
                                      : atomicfile::systemCalls().rename(done.backup.constData(),
                                                                         target.constData()) == 0;
            if (restored) {
                done.backup.clear();
            } else {
                // The old content stays under its second name, not lost.
                e += QStringLiteral("; %1 keeps the new content (%2), the old one is %3")
                         .arg(done.shown, systemReason(errno), QFile::decodeName(done.backup));
                done.keepBackup = true;
            }
        }
        removeLeftovers(all);
        return e;
    }
    removeLeftovers(all);
    for (const Pending& p : all)
        syncFolder(p.target);
    return {};
}

QString writeFilesAtomically(const std::vector<FileContent>& files)
{
    std::vector<FileStream> streams;
    streams.reserve(files.size());
    for (const FileContent& f : files)
        streams.push_back(
            FileStream{f.path, [&bytes = f.bytes](const PutBytes& put) { put(bytes); }});
    return writeStreamsAtomically(streams);
}

QString writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    return writeFilesAtomically({FileContent{path, bytes}});
}

} // namespace kavrel
