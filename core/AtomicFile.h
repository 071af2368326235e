#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <sys/types.h>
#include <vector>

namespace kavrel {

// Writes `bytes` as the whole content of the file at `path`: the bytes go to a
// temporary file beside it, which replaces the file only once everything is on
// disk. On any failure the file at `path` is left exactly as it was (or absent,
// if there was none) and no temporary file stays behind. A file that exists
// and is not a regular file (a folder, a device, a named pipe) is never
// replaced, nor one that may not be written.
//
// Returns the empty text on success, otherwise one line saying why, naming the
// file and giving the system's reason ("Cannot write /x/y.KVR: No space left
// on device").
QString writeFileAtomically(const QString& path, const QByteArray& bytes);

struct FileContent
{
    QString path;
    QByteArray bytes;
};

// Writes several files as one: every file goes to its temporary file first,
// and only when all of them are complete are they put in place, in order. If
// one cannot be put in place, the files put in place before it get their old
// content back (or are removed again when they did not exist), so that either
// every file is new or every file is as it was. Reports as writeFileAtomically.
QString writeFilesAtomically(const std::vector<FileContent>& files);

// A file whose content is made while it is written, so that it need not be
// held whole: `produce` hands the content to `put` piece after piece, in
// order. put says whether the piece was written; after a false, produce
// should stop, since the file is abandoned and every further piece is
// dropped.
using PutBytes = std::function<bool(QByteArrayView bytes)>;
struct FileStream
{
    QString path;
    std::function<void(const PutBytes& put)> produce;
};

// writeFilesAtomically for contents made as they are written: each file is
// produced into its temporary file in turn, and the files are put in place
// as one, as above.
QString writeStreamsAtomically(const std::vector<FileStream>& files);

// The system calls the writers make, for tests that need a failure the file
// system will not give on demand (a full disk, a rename refused half-way).
namespace atomicfile {
struct SystemCalls
{
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*rename)(const char* from, const char* to);
};
// The calls in use; a test may replace them and must put them back.
SystemCalls& systemCalls();
SystemCalls realSystemCalls();
} // namespace atomicfile

} // namespace kavrel
