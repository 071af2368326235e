/*
 * Fits the servo rows, their captions and the drag panel to the configured unit count.
 * applyUnitCount writes the clamped count back first, then resizes the table before refreshing the
 * captions, since refreshCaptionColumn stops at the table's last servo row.
 */
#include "core/UnitRows.h"

#include "core/Session.h"

#include <algorithm>

namespace kavrel::units {

void refreshDragLabels(Session& s)
{
    const int unit = std::clamp(s.dragUnit, 1, static_cast<int>(RobotConfig::Units));
    std::array<QString, SessionState::DragBars> captions;
    for (int i = 0; i < SessionState::DragBars; ++i) {
        // Captions are indexed by table row: with servo rows starting at 4, unit 2 and bar 0 give
        // row 12.
        const int row = (unit - 1) * 8 + i + StepTable::FirstServoRow;
        captions[static_cast<std::size_t>(i)] = s.config.captions[static_cast<std::size_t>(row)];
    }
    s.state.setDragCaptions(captions);
}

void refreshCaptionColumn(Session& s)
{
    StepTable& g = s.grid;
    TableUpdate batch(g);
    const int last = std::min(g.lastServoRow(), static_cast<int>(RobotConfig::LastRow));
    for (int r = StepTable::FirstServoRow; r <= last; ++r)
        g.setCell(r, 0, s.config.captions[static_cast<std::size_t>(r)]);
}

void applyUnitCount(Session& s)
{
    StepTable& g = s.grid;
    const int count = std::clamp(static_cast<int>(s.config.sscCount), 1,
                                 static_cast<int>(StepTable::MaxUnits));
    s.config.sscCount = static_cast<std::int16_t>(count);
    const int col = g.cursorCol();
    const int row = g.cursorRow();
    // Taken before the resize, so that only rows added below it are filled with 127.
    const int oldLast = g.lastServoRow();

    s.dragUnit = std::clamp(s.dragUnit, 1, count);
    s.state.setDragUnit(s.dragUnit, count);

    // Two units end at row 19, which takes 20 rows counting row 0.
    const int newLast = 8 * count + 3;
    TableUpdate batch(g);
    g.setRowCount(newLast + 1);
    refreshCaptionColumn(s);
    if (newLast > oldLast) {
        const QString centre = QStringLiteral("127");
        const int n = g.stepCount();
        for (int c = 1; c <= n; ++c)
            for (int r = oldLast + 1; r <= newLast; ++r)
                g.setCell(r, c, centre);
    }
    // After shrinking, the cursor goes to the new last row, whichever row it was on.
    g.setCursor(newLast < oldLast ? newLast : row, col);
    refreshDragLabels(s);
}

} // namespace kavrel::units
