#pragma once

#include <QByteArray>
#include <sys/resource.h>

namespace kavrel::bench {

// CPU seconds used so far by this thread (RUSAGE_THREAD) or the whole
// process (RUSAGE_SELF), for CPU over wall time figures.
inline double cpuSeconds(int who = RUSAGE_THREAD)
{
    rusage u{};
    ::getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// `bytes` bytes of servo commands (255, servo 0..7, a position) for a line
// to carry.
inline QByteArray commandStream(qsizetype bytes)
{
    QByteArray b;
    b.reserve(bytes);
    for (int i = 0; b.size() < bytes; ++i) {
        b.append(static_cast<char>(255));
        b.append(static_cast<char>(i % 8));
        b.append(static_cast<char>((i * 7) % 256));
    }
    b.truncate(bytes);
    return b;
}

} // namespace kavrel::bench
