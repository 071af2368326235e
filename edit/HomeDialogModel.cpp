/*
 * Fills a grid with the caption, intermediate and final home position of the servos, and writes
 * the edited values back to the configuration. The constructor copies the values in; ok() copies
 * them out, but only after checkData() has accepted the whole grid, so a refused confirmation
 * leaves the configuration as it was. closed() is a separate step that has the link refresh the
 * robot.
 */
#include "edit/HomeDialogModel.h"

#include "core/Numbers.h"
#include "core/Session.h"

namespace kavrel {

HomeDialogModel::HomeDialogModel(Session& s)
    : s_(s), grid_(s.ui.boxes, s.ui.clipboard, 8 * s.config.sscCount,
                   {QStringLiteral("Intermediarie"), QStringLiteral("Home position")})
{
    TextTable& t = grid_.table();
    for (int i = 1; i <= grid_.lastRow(); ++i) {
        // Grid rows count servos from 1, while their entries in the configuration arrays start at
        // element 4: row 1 uses element 4 and row 8 element 11. ok() must use the same shift.
        const auto r = static_cast<std::size_t>(i + 3);
        t.setCell(i, 0, s.config.captions[r]);
        t.setCell(i, 1, QString::number(s.config.intermediateHome[r]));
        t.setCell(i, 2, QString::number(s.config.finalHome[r]));
    }
    grid_.putCursor(1, 1);
}

QString HomeDialogModel::title() const
{
    if (s_.config.configPath.isEmpty())
        return QStringLiteral("Home Procedure settings.");
    return QStringLiteral("Home Procedure settings - ") + s_.config.configPath;
}

QString HomeDialogModel::instructions()
{
    return QStringLiteral("Instructions: The home procedure contains an intermediary position, "
                          "allowing you to move some servos before the others, and so avoiding "
                          "critical positions. Enter values in intermediary position only for "
                          "servos you want to move first.");
}

void HomeDialogModel::help()
{
    MessageBoxes::Message m;
    m.title = QStringLiteral("Home Settings Help.");
    m.text = QStringLiteral("    The home position is a kind of rest position for the robot, "
                            "since when you are working offline the program puts the servos at "
                            "home position. If you want to make the home position of a servo to "
                            "be at the upper or lower limit, you may enter 255 or 0, "
                            "respectively. The program will always keep the servos positions "
                            "inside the limits.") +
             u'\r' +
             QStringLiteral("    Hint: edit servos home position in the main form, and copy "
                            "these values to this grid using Cut and Paste.");
    m.icon = MessageBoxes::Icon::Information;
    s_.ui.boxes.ask(m);
}

bool HomeDialogModel::checkData()
{
    if (!grid_.checkReadable())
        return false;
    bool ok = true;
    // The loop goes on after a bad cell, so each value above 255 gets its own box and is replaced.
    // The result is false all the same: 300 becomes 255 in the grid, but it is stored only by
    // another ok().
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

bool HomeDialogModel::ok()
{
    if (!checkData())
        return false;
    const TextTable& t = grid_.table();
    for (int i = 1; i <= grid_.lastRow(); ++i) {
        const auto r = static_cast<std::size_t>(i + 3);
        // A cell that does not read as a 16-bit number is stored as 0.
        s_.config.intermediateHome[r] = num::readInt16(t.cell(i, 1)).value_or(0);
        s_.config.finalHome[r] = num::readInt16(t.cell(i, 2)).value_or(0);
    }
    return true;
}

void HomeDialogModel::closed(Session& s)
{
    s.link->refreshRobot();
}

} // namespace kavrel
