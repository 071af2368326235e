/*
 * Holds a unit count within its range until ok() stores it. A lower count must be confirmed first,
 * and closed() then fits the table to whatever count the configuration holds.
 */
#include "config/SscCountDialogModel.h"

#include "core/Session.h"
#include "core/UnitRows.h"

#include <algorithm>

namespace kavrel {

SscCountDialogModel::SscCountDialogModel(Session& s) : s_(s), value_(s.config.sscCount)
{
    // Brings a stored count outside the range back into it.
    setValue(value_);
}

void SscCountDialogModel::setValue(int units)
{
    value_ = std::clamp(units, 1, static_cast<int>(RobotConfig::Units));
}

bool SscCountDialogModel::ok()
{
    // The comparison is with the stored count, so raising or keeping it asks nothing.
    if (value_ < s_.config.sscCount) {
        MessageBoxes::Message m;
        m.title = QStringLiteral("Warning");
        m.text = QStringLiteral("Some data will be clipped since SSCs number was reduced.");
        m.icon = MessageBoxes::Icon::Exclamation;
        m.buttons = MessageBoxes::Buttons::OkCancel;
        if (s_.ui.boxes.ask(m) != MessageBoxes::Answer::Ok)
            return false;
    }
    s_.config.sscCount = static_cast<std::int16_t>(value_);
    return true;
}

void SscCountDialogModel::closed(Session& s)
{
    units::applyUnitCount(s);
}

} // namespace kavrel
