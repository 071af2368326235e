#pragma once

#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace kavrel::test {

// Names in the file system that are not regular files, for the readers that
// must refuse them. Each returns the path, or an empty string when the system
// would not make one.

inline QString makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
}

// A local socket's name; the socket itself is closed again, the name stays.
inline QString makeSocketFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    if (name.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound ? path : QString();
}

inline QString makeSymlink(const QString& target, const QString& path)
{
    return QFile::link(target, path) ? path : QString();
}

// Makes every reader that opened a named pipe and waits for a writer go on
// after `patience`: the pipe is opened for writing and closed again, so the
// reader sees an empty file. A test of a reader that must not wait on the pipe
// then ends, and checks unblocked(). Does nothing while no reader waits.
class FifoUnblocker
{
public:
    explicit FifoUnblocker(QString fifo, std::chrono::seconds patience = std::chrono::seconds(5))
        : thread_([this, fifo = std::move(fifo), patience] {
              std::unique_lock lock(mutex_);
              while (!cv_.wait_for(lock, patience, [this] { return done_; })) {
                  // Opens only while a reader waits in open().
                  const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0) {
                      ::close(fd);
                      ++unblocked_;
                  }
              }
          })
    {
    }
    ~FifoUnblocker()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    // How often a reader had to be set free: 0 when none ever waited.
    int unblocked() const { return unblocked_; }

    FifoUnblocker(const FifoUnblocker&) = delete;
    FifoUnblocker& operator=(const FifoUnblocker&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::atomic<int> unblocked_{0};
    std::thread thread_;
};

} // namespace kavrel::test
