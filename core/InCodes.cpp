/*
 * Rewrites the In row in one pass from left to right, carrying a flag from each "3" to the step
 * after it, and puts the cursor back at the end.
 */
#include "core/InCodes.h"

#include "core/Session.h"

namespace kavrel {

void normaliseInCodes(Session& s)
{
    StepTable& g = s.grid;
    TableUpdate batch(g);
    const int row = g.cursorRow();
    const int col = g.cursorCol();
    const int n = g.stepCount();
    const QString two = QStringLiteral("2");
    if (s.config.operationMode == OperationMode::Easy) {
        for (int i = 1; i <= n; ++i)
            g.setCell(StepTable::InRow, i, two);
    } else {
        const QString three = QStringLiteral("3");
        bool secondHalf = false;
        // In Advanced operation 3, 3, 1, 3 becomes 3, 0, 1, 3: the second "3" is overwritten
        // before it can open a pair. The last one has no partner and becomes "2" below.
        for (int i = 1; i <= n; ++i) {
            const QAnyStringView code = g.cellView(StepTable::InRow, i);
            if (secondHalf) {
                g.setCell(StepTable::InRow, i, QStringLiteral("0"));
                secondHalf = false;
            } else if (code == three) {
                secondHalf = true;
            } else if (code != u"1" && code != two) {
                g.setCell(StepTable::InRow, i, two);
            }
        }
        if (n >= 1 && g.cell(StepTable::InRow, n) == three)
            g.setCell(StepTable::InRow, n, two);
    }
    g.setCursor(row, col);
}

} // namespace kavrel
