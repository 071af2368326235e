/*
 * Supplies the home dialog's texts, grid rules and checks on top of ServoPairDialogModel, which
 * loads and stores the two value columns. The constructor ties column 1 to the intermediate home
 * and column 2 to the final home. ok() stores only a grid that passed checkValues() unchanged, and
 * closed() then has the robot refreshed.
 */
#include "config/HomeDialogModel.h"

#include "core/Session.h"

namespace kavrel {

namespace {

// Delete empties every selected cell; a paste into one cell takes the whole
// text from there.
ValueGrid::Rules homeRules()
{
    ValueGrid::Rules r;
    r.deleteEmptiesSelection = true;
    r.pasteSpreadsFromOneCell = true;
    return r;
}

} // namespace

// The headings and the table pointers must be in the same order, since the base class matches them
// by position.
HomeDialogModel::HomeDialogModel(Session& s)
    : ServoPairDialogModel(s, {QStringLiteral("Intermediarie"), QStringLiteral("Home position")},
                           &RobotConfig::intermediateHome, &RobotConfig::finalHome, homeRules())
{
}

QString HomeDialogModel::title() const
{
    return s_.config.dialogTitle(QStringLiteral("Home Procedure settings - "), QStringLiteral("Home Procedure settings."));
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

bool HomeDialogModel::checkValues()
{
    // The clamping runs only when every cell is readable, because it treats an unreadable cell as
    // 0 and would pass over it.
    return grid_.checkReadable() && clampToByte();
}

bool HomeDialogModel::ok()
{
    // A corrected value also keeps the dialog open: 300 is reported, becomes 255 and is not stored
    // yet, so the user sees the change. The next OK finds 255 and goes through.
    if (!checkValues())
        return false;
    store();
    return true;
}

void HomeDialogModel::closed(Session& s)
{
    // Being static, this works on the session alone and needs no dialog model any more.
    s.robot->refreshRobot();
}

} // namespace kavrel
