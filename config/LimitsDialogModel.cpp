/*
 * Supplies the limits dialog's texts and checks on top of ServoPairDialogModel, with the lower
 * limit in column 1 and the upper in column 2. checkValues() tests readability, then the byte
 * range, then the order of each pair. Only a grid that passes all three is stored by ok(), which
 * afterwards switches an On Line session off and on again.
 */
#include "config/LimitsDialogModel.h"

#include "core/Numbers.h"
#include "core/Session.h"

namespace kavrel {

// No grid rules are passed, so the defaults of ValueGrid::Rules apply, unlike in the home dialog.
LimitsDialogModel::LimitsDialogModel(Session& s)
    : ServoPairDialogModel(s, {QStringLiteral("Lower Limits"), QStringLiteral("Upper Limits")},
                           &RobotConfig::lowerLimit, &RobotConfig::upperLimit)
{
}

QString LimitsDialogModel::title() const
{
    return s_.config.dialogTitle(QStringLiteral("Upper and Lower limits - "), QStringLiteral("Upper and Lower limits."));
}

QString LimitsDialogModel::instructions()
{
    return QStringLiteral("Use limits to avoid damage to your robot. Data and home values are not "
                          "allowed to transpass these limits.");
}

void LimitsDialogModel::help()
{
    MessageBoxes::Message m;
    m.title = QStringLiteral("Limits Settings Help.");
    m.text = QStringLiteral("The limits values are used to limit the movement range of the "
                            "servos, and so avoid damages to your robot. When you select the "
                            "online option, the program will put all the servos positions inside "
                            "these limits.");
    m.icon = MessageBoxes::Icon::Information;
    s_.ui.boxes.ask(m);
}

bool LimitsDialogModel::checkValues()
{
    if (!grid_.checkReadable())
        return false;
    // Each row is compared after its values were brought down to 255.
    bool ok = clampToByte();
    const TextTable& t = grid_.table();
    QString list = QStringLiteral("Error on line(s) :");
    bool crossed = false;
    for (int i = 1; i <= grid_.lastRow(); ++i) {
        // A lower limit of 300 with an upper of 200 is first cut to 255 and then listed here, as
        // 200 is below 255.
        if (num::readInt16(t.cell(i, 2)).value_or(0) < num::readInt16(t.cell(i, 1)).value_or(0)) {
            list += u' ' + QString::number(i);
            crossed = true;
        }
    }
    if (crossed) {
        MessageBoxes::Message m;
        m.title = QStringLiteral("Error!");
        m.text = list + u'\r' + QStringLiteral("Upper limit must be greater than lower limit");
        m.icon = MessageBoxes::Icon::Exclamation;
        s_.ui.boxes.ask(m);
        // Crossed limits are only reported, not changed, since either of the two may be the
        // mistaken one.
        ok = false;
    }
    return ok;
}

bool LimitsDialogModel::ok()
{
    if (!checkValues())
        return false;
    // The limits must be in the configuration before the switches below, which are there to put
    // them into effect.
    store();
    if (s_.isOnLine()) {
        s_.robot->selectOffLine();
        s_.robot->selectOnLine();
    }
    return true;
}

} // namespace kavrel
