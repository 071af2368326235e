/*
 * Links a two-column grid to two per-servo tables of the configuration, chosen by pointers to
 * members. The constructor copies the values of the servos in use into the grid, clampToByte()
 * corrects the grid, and store() writes it back. Derived dialogs must run their checks before
 * store(), which does none itself.
 */
#include "config/ServoPairDialogModel.h"

#include "core/Numbers.h"
#include "core/Session.h"

namespace kavrel {

namespace {

// Grid row i shows the servo of table row i + 3.
std::size_t servoRow(int gridRow)
{
    return static_cast<std::size_t>(gridRow + 3);
}

} // namespace

ServoPairDialogModel::ServoPairDialogModel(Session& s, const QStringList& headings,
                                           ServoValues RobotConfig::*first,
                                           ServoValues RobotConfig::*second, ValueGrid::Rules rules)
    : s_(s), grid_(s.ui.boxes, s.ui.clipboard, 8 * s.config.sscCount, headings, rules),
      first_(first), second_(second)
{
    TextTable& t = grid_.table();
    // Grid row 0 holds the headings, so servos start at row 1. Two units give 16 rows, which stand
    // for table rows 4 to 19.
    for (int i = 1; i <= grid_.lastRow(); ++i) {
        const std::size_t r = servoRow(i);
        t.setCell(i, 0, s.config.captions[r]);
        t.setCell(i, 1, QString::number((s.config.*first_)[r]));
        t.setCell(i, 2, QString::number((s.config.*second_)[r]));
    }
    grid_.putCursor(1, 1);
}

bool ServoPairDialogModel::clampToByte()
{
    bool ok = true;
    // A cell that cannot be read counts as 0 here and is left alone; checkReadable() is what
    // reports it.
    for (int i = 1; i <= grid_.lastRow(); ++i)
        for (int c = 1; c <= 2; ++c)
            if (grid_.value(i, c).value_or(0) > 255) {
                MessageBoxes::Message m;
                m.title = QStringLiteral("Error!");
                m.text = QStringLiteral("Row %1: The maximum value is 255").arg(i);
                m.icon = MessageBoxes::Icon::Exclamation;
                s_.ui.boxes.ask(m);
                grid_.table().setCell(i, c, QStringLiteral("255"));
                ok = false;
            }
    return ok;
}

void ServoPairDialogModel::store()
{
    const TextTable& t = grid_.table();
    // Only the rows in the grid are written: servos of unused units keep their values, and
    // captions are never written back.
    for (int i = 1; i <= grid_.lastRow(); ++i) {
        const std::size_t r = servoRow(i);
        (s_.config.*first_)[r] = num::readInt16(t.cell(i, 1)).value_or(0);
        (s_.config.*second_)[r] = num::readInt16(t.cell(i, 2)).value_or(0);
    }
}

} // namespace kavrel
