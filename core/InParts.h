#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace kavrel {

// How many parts inParts makes of `count` items.
inline std::ptrdiff_t partsOf(std::ptrdiff_t count, std::ptrdiff_t least)
{
    return std::clamp<std::ptrdiff_t>(
        std::min<std::ptrdiff_t>(count / std::max<std::ptrdiff_t>(least, 1),
                                 std::thread::hardware_concurrency()),
        1, 8);
}

// Runs work(first, last) over [0, count) in parts, on up to eight threads
// when there is enough to share (at least `least` items a part). The parts
// are contiguous and in order; the calling thread takes the first.
template <typename Work> void inParts(std::ptrdiff_t count, std::ptrdiff_t least, const Work& work)
{
    const std::ptrdiff_t parts = partsOf(count, least);
    if (parts == 1) {
        work(std::ptrdiff_t(0), count);
        return;
    }
    std::vector<std::thread> threads;
    const std::ptrdiff_t share = (count + parts - 1) / parts;
    for (std::ptrdiff_t p = 1; p < parts; ++p)
        threads.emplace_back(
            [&work, p, share, count] { work(p * share, std::min(count, (p + 1) * share)); });
    work(0, std::min(count, share));
    for (std::thread& t : threads)
        t.join();
}

} // namespace kavrel
