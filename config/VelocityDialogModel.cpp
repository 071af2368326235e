/*
 * Converts servo velocities between the configuration, which holds doubled numbers for units
 * switched to 180 degrees, and the grid, which holds them as typed. The constructor loads the grid
 * and the switches, and edits stay in these working copies until ok() writes both back. Before
 * that, checkValues() turns away unreadable cells, then oversized ones through checkFits(), and
 * finally fills the gaps. Grid rows count from 1, eight to a unit, and the same servo sits three
 * places further on in the configuration's arrays.
 */
#include "config/VelocityDialogModel.h"

#include "core/Numbers.h"
#include "core/Session.h"

#include <limits>

namespace kavrel {

namespace {

// Maps a grid row below the headings to its unit, counted from 0: rows 1 to 8 give 0 and row 9
// gives 1.
int unitOf(int gridRow)
{
    return (gridRow - 1) / 8;
}

} // namespace

VelocityDialogModel::VelocityDialogModel(Session& s)
    : s_(s), grid_(s.ui.boxes, s.ui.clipboard, 8 * s.config.sscCount,
                   {QStringLiteral("Extra Slow"), QStringLiteral("Slow"), QStringLiteral("Meduim"),
                    QStringLiteral("Fast"), QStringLiteral("Maximum")})
{
    for (int u = 0; u < RobotConfig::Units; ++u)
        switched_[static_cast<std::size_t>(u)] =
            s.config.sscSwitch[static_cast<std::size_t>(u)] == 1;
    TextTable& t = grid_.table();
    for (int i = 1; i <= grid_.lastRow(); ++i) {
        const int r = i + 3;
        t.setCell(i, 0, s.config.captions[static_cast<std::size_t>(r)]);
        // Dividing in floating point keeps the half of an odd stored value: 37 on a switched unit
        // becomes 18.5. ok() multiplies by the same switch plus one, so the two must change
        // together.
        const float divisor =
            static_cast<float>(s.config.sscSwitch[static_cast<std::size_t>(unitOf(i))] + 1);
        for (int j = 1; j <= RobotConfig::Levels; ++j)
            t.setCell(i, j,
                      num::formatSingle(static_cast<float>(s.config.velocityAt(r, j)) / divisor));
    }
    // The filling ends on the last row of the Maximum column.
    t.setCursor(grid_.lastRow(), RobotConfig::Levels);
    t.setSelection(grid_.lastRow(), grid_.lastRow(), RobotConfig::Levels, RobotConfig::Levels);
}

QString VelocityDialogModel::title() const
{
    return s_.config.dialogTitle(QStringLiteral("Velocity set - "), QStringLiteral("Velocity set."));
}

QString VelocityDialogModel::instructions()
{
    return QStringLiteral("Instructions: Enter velocity values in 1/100 secs. per 60 degrees. See "
                          "servos instructions for maximum velocity they can attain. Ex.: for .18 "
                          "sec/60 degr., enter 18 (or greater value) in maximum velocity column of "
                          "grid. Note that the bigger the values, the slower the movements will "
                          "be, since you enter, in fact, ( 1 / angular speed ).");
}

QString VelocityDialogModel::helpText()
{
    const QChar cr(u'\r');
    return QStringLiteral("The velocity values are used in:") + cr +
           QStringLiteral("    The Autotime procedure, which suggests a dT value for the "
                          "movement.") +
           cr +
           QStringLiteral("    When you are in Online operation and you change the selected "
                          "column, the movement is played always using the FAST velocity value, "
                          "and interp option 2.") +
           cr + cr +
           QStringLiteral("It is expected that the servos have a movement range of 90 degrees, "
                          "but it vary from one servo to other. For example, if one servo has a "
                          "movement range of 110 deg, and it has a maximum velocity of .18 "
                          "sec/60") +
           QChar(0xB0) +
           QStringLiteral(" , you should enter a Maximum Velocity value not less than 18 x 110 / "
                          "90.") +
           cr + cr +
           QStringLiteral("    Hint: You don't need o type all the values. Just entering the "
                          "maximum speed and deleting the others, the program will suggest "
                          "values.");
}

void VelocityDialogModel::help()
{
    MessageBoxes::Message m;
    m.title = QStringLiteral("Velocity Settings Help.");
    m.text = helpText();
    m.icon = MessageBoxes::Icon::Information;
    s_.ui.boxes.ask(m);
}

bool VelocityDialogModel::isSwitched(int unit) const
{
    return unit >= 0 && unit < RobotConfig::Units && switched_[static_cast<std::size_t>(unit)];
}

bool VelocityDialogModel::canSwitch(int unit) const
{
    return unit >= 0 && unit < s_.config.sscCount;
}

// The grid's numbers stay as typed; the switch changes what they mean on OK, when 18 is stored as
// 36 instead of 18. A unit not in use is ignored.
void VelocityDialogModel::setSwitched(int unit, bool on)
{
    if (canSwitch(unit))
        switched_[static_cast<std::size_t>(unit)] = on;
}

bool VelocityDialogModel::checkFits()
{
    // OK stores the entered value, doubled on a 180-degree unit, as a 16-bit
    // number: a pasted value too big for that cannot be stored.
    QStringList big;
    for (int i = 1; i <= grid_.lastRow(); ++i) {
        // This takes the dialog's own switch, since ok() has not yet updated the configuration.
        // The limit of 32767 applies after the factor: 17000 passes on an unswitched unit but
        // becomes 34000 on a switched one.
        const double factor = isSwitched(unitOf(i)) ? 2.0 : 1.0;
        for (int j = 1; j <= RobotConfig::Levels; ++j)
            if (!num::toInt16(grid_.value(i, j).value_or(0) * factor))
                big << QString::number(i);
    }
    if (big.isEmpty())
        return true;
    // A row was added once for each oversized cell, but the message names it once.
    big.removeDuplicates();
    MessageBoxes::Message m;
    m.title = QStringLiteral("Error!");
    m.text = QStringLiteral("Error on line(s) : ") + big.join(u' ') + u'\r' +
             QStringLiteral("The velocity values are too big to be stored.");
    m.icon = MessageBoxes::Icon::Exclamation;
    s_.ui.boxes.ask(m);
    return false;
}

// Unreadable cells must be turned away first: the value_or(0) below would take them for missing
// ones and overwrite what was typed.
bool VelocityDialogModel::checkValues()
{
    if (!grid_.checkReadable() || !checkFits())
        return false;
    TextTable& t = grid_.table();
    bool filled = false;
    for (int i = 1; i <= grid_.lastRow(); ++i) {
        // The Maximum column comes first because the slower columns are worked out from it,
        // including when it has just been given 20.
        for (int n = RobotConfig::Levels; n >= 1; --n) {
            // A velocity of 0 would make a move take no time: it is missing
            // however it is written.
            if (grid_.value(i, n).value_or(0) != 0)
                continue;
            filled = true;
            if (n == RobotConfig::Levels) {
                MessageBoxes::Message m;
                m.text = QStringLiteral("You should enter a max speed value. Adopted .20 sec/60 "
                                        "deg.");
                s_.ui.boxes.ask(m);
                t.setCell(i, n, QStringLiteral("20"));
            } else {
                // A maximum of 18 gives 36 for Fast (n = 4) and 90 for Extra Slow (n = 1).
                const int max = num::readInt16(t.cell(i, RobotConfig::Levels)).value_or(20);
                t.setCell(i, n, QString::number(max * (6 - n)));
            }
        }
    }
    if (!filled)
        return true;
    MessageBoxes::Message m;
    m.title = QStringLiteral("Confirm");
    m.text = QStringLiteral("Missing data automatically included.");
    s_.ui.boxes.ask(m);
    // The dialog stays open, and the next OK sends the filled numbers through checkFits(), which
    // they have not yet passed: a maximum of 10000 puts 50000 in the first column.
    return false;
}

bool VelocityDialogModel::ok()
{
    if (!checkValues())
        return false;
    RobotConfig& c = s_.config;
    // The switches are stored first because the factor below is read back from them.
    for (int u = 0; u < c.sscCount; ++u)
        c.sscSwitch[static_cast<std::size_t>(u)] = switched_[static_cast<std::size_t>(u)] ? 1 : 0;
    for (int i = 1; i <= grid_.lastRow(); ++i) {
        const int factor = c.sscSwitch[static_cast<std::size_t>(unitOf(i))] + 1;
        // checkFits() has already accepted these same products, so the fallback to 0 is not
        // reached here.
        for (int j = 1; j <= RobotConfig::Levels; ++j)
            c.velocity[static_cast<std::size_t>(j)][static_cast<std::size_t>(i + 3)] =
                num::toInt16(grid_.value(i, j).value_or(0) * factor).value_or(0);
    }
    return true;
}

} // namespace kavrel
