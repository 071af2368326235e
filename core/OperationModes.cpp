/*
 * Switches a session between Easy and Advanced operation, keeping the configuration and the
 * window's state on the same mode. Easy also writes In code 2 into steps 1 to n.
 */
#include "core/OperationModes.h"

#include "core/Session.h"

namespace kavrel::modes {

bool easyMode(Session& s)
{
    StepTable& g = s.grid;
    // Read before the question and the In writes, so the cursor can be put back afterwards.
    const int row = g.cursorRow();
    const int col = g.cursorCol();
    const int n = g.stepCount();
    // The scan stops at the first other code; with no steps it stays true and nothing is asked.
    bool allTwo = true;
    for (int i = 1; i <= n && allTwo; ++i)
        allTwo = g.cell(StepTable::InRow, i) == u"2";
    if (!allTwo) {
        MessageBoxes::Message m;
        m.title = QStringLiteral("Changing to Easy Operation Mode");
        m.text = QStringLiteral("Int and dT data will be discharted. Proceed it?");
        m.icon = MessageBoxes::Icon::Question;
        m.buttons = MessageBoxes::Buttons::OkCancel;
        m.defaultButton = MessageBoxes::Answer::Ok;
        if (s.ui.boxes.ask(m) != MessageBoxes::Answer::Ok) {
            // Sets Advanced explicitly, whichever mode was on before.
            advancedMode(s);
            return false;
        }
    }
    s.config.operationMode = OperationMode::Easy;
    s.state.setOperationMode(OperationMode::Easy);
    {
        TableUpdate batch(g);
        const QString two = QStringLiteral("2");
        for (int i = 1; i <= n; ++i)
            g.setCell(StepTable::InRow, i, two);
    }
    g.setCursor(row, col);
    return true;
}

void advancedMode(Session& s)
{
    s.config.operationMode = OperationMode::Advanced;
    s.state.setOperationMode(OperationMode::Advanced);
}

} // namespace kavrel::modes
