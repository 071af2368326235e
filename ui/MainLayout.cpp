/*
 * Computes the step table's place and the Move frame's height from the window's inner size,
 * without touching any widget.
 */
#include "ui/MainLayout.h"

#include <algorithm>

namespace kavrel {

MainLayout::Geometry MainLayout::resized(const Geometry& current, const Input& in)
{
    Geometry g = current;
    const int h = in.innerHeight - in.statusBarHeight - g.gridTop - Margin;
    if (h > 0)
        g.gridHeight = h;
    g.moveHeight = std::min(DesignMoveHeight, g.gridHeight + Margin);

    int rightMargin = 0;
    if (in.linkAutomatic) {
        g.gridLeft = 0;
        rightMargin = 25;
    } else {
        g.gridLeft = in.designGridLeft;
        // A window too narrow returns here with the old width, but the new heights and left edge
        // are kept.
        if (in.innerWidth - g.gridLeft - Margin > 1)
            rightMargin = Margin;
        else
            return g;
    }
    const int w = in.innerWidth - g.gridLeft - rightMargin;
    if (w > 0)
        g.gridWidth = w;
    return g;
}

} // namespace kavrel
