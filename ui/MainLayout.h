#pragma once

#include <array>
#include <string_view>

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
    // The "Move" frame keeps its place and width; its height follows the table.
    static constexpr int MoveLeft = 75;
    static constexpr int MoveTop = 2445;
    static constexpr int MoveWidth = 2415;

    // Where a control of the window sits at design time, found by its object
    // name; the frames' controls are placed inside their frame.
    struct Place
    {
        std::string_view objectName;
        int left, top, width, height;
    };
    static constexpr std::array<Place, 21> DesignPlaces{{
        {"txtLabel", 2640, 120, 1935, 285},
        {"txtInfo", 2640, 480, 1935, 975},
        {"grdMode", 4800, 0, 1695, 975},
        {"optOnLine", 120, 240, 1455, 300},
        {"optOffLine", 120, 600, 1455, 300},
        {"lblTime", 6720, 0, 1815, 2415},
        {"sldSpeed", 120, 240, 1575, 405},
        {"lblSpeed", 120, 720, 1575, 255},
        {"cmdAutotime", 120, 1080, 1575, 375},
        {"cmdAutotimeAll", 120, 1560, 1575, 375},
        {"lbldT", 120, 2070, 345, 255},
        {"txtdT", 480, 2040, 735, 285},
        {"lblUnidade", 1260, 2070, 540, 255},
        {"cmdGoFirst", 4800, 1080, 1695, 375},
        {"cmdPlayOne", 4800, 1560, 1695, 375},
        {"cmdPlay", 4800, 2040, 1695, 375},
        {"cmdRefresh", 2640, 1560, 1695, 375},
        {"cmdHome", 2640, 2040, 1695, 375},
        {"grdMove", MoveLeft, MoveTop, MoveWidth, DesignMoveHeight},
        {"Grid1", DesignGridLeft, DesignGridTop, DesignGridWidth, DesignGridHeight},
        {"ProgressBar1", 75, 6360, 2415, 255},
    }};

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
