#pragma once

#include <cmath>

namespace kavrel::twips {

// The window is designed in twips, 1/1440 of an inch; on screen they become
// logical pixels at the screen's logical resolution (dots per inch).
constexpr double PerInch = 1440.0;

inline int toPixels(double twips, double dpi)
{
    return static_cast<int>(std::lround(twips * dpi / PerInch));
}

inline double fromPixels(double pixels, double dpi)
{
    return pixels * PerInch / dpi;
}

} // namespace kavrel::twips
