/*
 * Edits servo names in three stages: the eight boxes of the unit shown, the working copy work_,
 * and the configuration. setBox() changes only a box, getData() moves the boxes into the working
 * copy, and actualizeCaptions() fills them from it. Only ok() writes to the configuration, so
 * dropping the model discards the edits.
 */
#include "config/CaptionsDialogModel.h"

#include "core/Session.h"
#include "core/TextRules.h"
#include "core/UnitRows.h"

#include <algorithm>

namespace kavrel {

CaptionsDialogModel::CaptionsDialogModel(Session& s) : s_(s), work_(s.config.captions)
{
    actualizeCaptions();
}

QString CaptionsDialogModel::title() const
{
    return s_.config.dialogTitle(QStringLiteral("Servos Caption - "), QStringLiteral("Servos Caption"));
}

int CaptionsDialogModel::sliderMaximum() const
{
    return s_.config.sscCount <= 1 ? 2 : s_.config.sscCount;
}

bool CaptionsDialogModel::sliderEnabled() const
{
    return s_.config.sscCount > 1;
}

QString CaptionsDialogModel::setBox(int k, const QString& text)
{
    // The check guards the array index below; for such a k the text comes back unfiltered and
    // nothing is stored.
    if (k < 0 || k > 7)
        return text;
    QString clean = text::filterCaption(text);
    boxes_[static_cast<std::size_t>(k)] = clean;
    return clean;
}

void CaptionsDialogModel::actualizeCaptions()
{
    // The first servo is in row 4 and each unit takes eight rows: unit 2, box 3 is row 8 * 1 + 4 +
    // 3 = 15.
    for (int k = 0; k < 8; ++k)
        boxes_[static_cast<std::size_t>(k)] =
            work_[static_cast<std::size_t>(8 * (unit_ - 1) + 4 + k)];
}

void CaptionsDialogModel::getData()
{
    for (int k = 0; k < 8; ++k)
        work_[static_cast<std::size_t>(8 * (unit_ - 1) + 4 + k)] =
            boxes_[static_cast<std::size_t>(k)];
}

void CaptionsDialogModel::setSliderValue(int unit)
{
    // With a single unit sliderMaximum() still says 2, so the limit has to be 1 here.
    const int last = sliderEnabled() ? sliderMaximum() : 1;
    unit = std::clamp(unit, 1, last);
    if (unit == unit_)
        return;
    // The boxes of the unit shown are kept even when the slider moves without
    // taking the focus first (a mouse wheel, a test).
    getData();
    // getData() derives its rows from unit_, so the unit may change only after it; otherwise the
    // old names would land in the new unit's rows.
    unit_ = unit;
    actualizeCaptions();
}

void CaptionsDialogModel::ok()
{
    // The boxes of the unit shown may hold edits that are not yet in the working copy.
    getData();
    for (int r = RobotConfig::FirstRow; r <= RobotConfig::LastRow; ++r)
        s_.config.captions[static_cast<std::size_t>(r)] = work_[static_cast<std::size_t>(r)];
    units::refreshDragLabels(s_);
    units::refreshCaptionColumn(s_);
    s_.grid.setCursor(s_.grid.cursorRow(), s_.currentColumn);
}

} // namespace kavrel
