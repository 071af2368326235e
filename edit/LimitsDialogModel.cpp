/*
 * Lets the user edit the lower and upper limit of the servos in a grid and stores them in the
 * configuration. The constructor loads the grid, and ok() writes it back only when checkData()
 * finds nothing wrong, so limits are never stored in part. When the session is On Line, ok() then
 * leaves that state and enters it again.
 */
#include "edit/LimitsDialogModel.h"

#include "core/Numbers.h"
#include "core/Session.h"

namespace kavrel {

LimitsDialogModel::LimitsDialogModel(Session& s)
    : s_(s), grid_(s.ui.boxes, s.ui.clipboard, 8 * s.config.sscCount,
                   {QStringLiteral("Lower Limits"), QStringLiteral("Upper Limits")})
{
    TextTable& t = grid_.table();
    for (int i = 1; i <= grid_.lastRow(); ++i) {
        // Grid row i belongs to element i + 3 of the configuration arrays, so row 9, the first
        // servo of a second unit, is element 12. ok() stores with the same shift.
        const auto r = static_cast<std::size_t>(i + 3);
        t.setCell(i, 0, s.config.captions[r]);
        t.setCell(i, 1, QString::number(s.config.lowerLimit[r]));
        t.setCell(i, 2, QString::number(s.config.upperLimit[r]));
    }
    grid_.putCursor(1, 1);
}

QString LimitsDialogModel::title() const
{
    if (s_.config.configPath.isEmpty())
        return QStringLiteral("Upper and Lower limits.");
    return QStringLiteral("Upper and Lower limits - ") + s_.config.configPath;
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

bool LimitsDialogModel::checkData()
{
    if (!grid_.checkReadable())
        return false;
    TextTable& t = grid_.table();
    bool ok = true;
    QString list = QStringLiteral("Error on line(s) :");
    bool crossed = false;
    for (int i = 1; i <= grid_.lastRow(); ++i) {
        for (int c = 1; c <= 2; ++c) {
            if (grid_.value(i, c).value_or(0) > 255) {
                MessageBoxes::Message m;
                m.title = QStringLiteral("Error!");
                m.text = QStringLiteral("Row %1: The maximum value is 255").arg(i);
                m.icon = MessageBoxes::Icon::Exclamation;
                s_.ui.boxes.ask(m);
                t.setCell(i, c, QStringLiteral("255"));
                ok = false;
            }
        }
        // The cells are read again after the correction above, so a row holding 300 and 200 is
        // compared as 255 and 200 and is listed as crossed too. Equal limits pass.
        if (num::readInt16(t.cell(i, 2)).value_or(0) < num::readInt16(t.cell(i, 1)).value_or(0)) {
            list += u' ' + QString::number(i);
            crossed = true;
        }
    }
    // Crossed rows share one box and, unlike values above 255, are left in the grid for the user
    // to correct.
    if (crossed) {
        MessageBoxes::Message m;
        m.title = QStringLiteral("Error!");
        m.text = list + u'\r' + QStringLiteral("Upper limit must be greater than lower limit");
        m.icon = MessageBoxes::Icon::Exclamation;
        s_.ui.boxes.ask(m);
        ok = false;
    }
    return ok;
}

bool LimitsDialogModel::ok()
{
    if (!checkData())
        return false;
    const TextTable& t = grid_.table();
    for (int i = 1; i <= grid_.lastRow(); ++i) {
        const auto r = static_cast<std::size_t>(i + 3);
        s_.config.lowerLimit[r] = num::readInt16(t.cell(i, 1)).value_or(0);
        s_.config.upperLimit[r] = num::readInt16(t.cell(i, 2)).value_or(0);
    }
    // This comes after the loop so that the new limits are already in the configuration when the
    // link goes On Line again. Off Line there is nothing to switch.
    if (s_.isOnLine()) {
        s_.link->selectOffLine();
        s_.link->selectOnLine();
    }
    return true;
}

} // namespace kavrel
