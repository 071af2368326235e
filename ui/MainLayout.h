#pragma once

namespace kavrel {

// How the step table and the "Move" frame follow the size of the main window.
// All values are twips; the function is pure so that it can be checked on its
// own and the window only converts to and from pixels.
struct MainLayout
{
    static constexpr int DesignGridLeft = 2640;
    static constexpr int DesignGridTop = 2520;
    static constexpr int DesignGridWidth = 5895;
    static constexpr int DesignGridHeight = 4095;
    static constexpr int DesignMoveHeight = 3810;
    static constexpr int StatusBarHeight = 390;
    static constexpr int Margin = 75;

    struct Input
    {
        // Inner area of the window, including the status bar along its bottom.
        int innerWidth = 0;
        int innerHeight = 0;
        int statusBarHeight = StatusBarHeight;
        // The grid's left position at design time, remembered at start-up.
        int designGridLeft = DesignGridLeft;
        // While a link conversation runs in its automatic state the table spans
        // the whole width.
        bool linkAutomatic = false;
    };

    struct Geometry
    {
        int gridLeft = DesignGridLeft;
        int gridTop = DesignGridTop;
        int gridWidth = DesignGridWidth;
        int gridHeight = DesignGridHeight;
        int moveHeight = DesignMoveHeight;
        bool operator==(const Geometry&) const = default;
    };

    // The geometry after a resize, starting from the current one: a size that
    // leaves no room keeps the grid's height or width as it was, and the Move
    // frame never grows above its design height.
    static Geometry resized(const Geometry& current, const Input& in);

    // The inner size at which the design geometry results.
    static constexpr int DesignInnerWidth = DesignGridLeft + DesignGridWidth + Margin;
    static constexpr int DesignInnerHeight =
        DesignGridTop + DesignGridHeight + Margin + StatusBarHeight;
};

} // namespace kavrel
