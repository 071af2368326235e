#pragma once

#include "core/RobotConfig.h"

#include <QString>
#include <array>

namespace kavrel {

class Session;

// The captions dialog (object name frmServosCaption) without its window: the names of the
// servos, eight at a time (the unit chosen with the slider), edited in
// CaptionWork, a copy of all 256 captions that OK copies back.
class CaptionsDialogModel
{
public:
    explicit CaptionsDialogModel(Session& s);

    QString title() const;
    // The unit slider: 1..maximum; with one unit it shows 1 of 2, disabled.
    int sliderValue() const { return unit_; }
    int sliderMaximum() const;
    bool sliderEnabled() const;

    // The text of box k (0..7) for the unit shown.
    QString box(int k) const { return boxes_[static_cast<std::size_t>(k)]; }
    // A change of box k. The text keeps no double quote, TAB or CR, which the
    // configuration file could not hold; returns the text the box must show.
    QString setBox(int k, const QString& text);

    // GotFocus of the slider: the boxes into CaptionWork.
    void getData();
    // Change of the slider: the boxes show the new unit.
    void setSliderValue(int unit);

    const QString& captionWork(int row) const { return work_[static_cast<std::size_t>(row)]; }

    // OK: CaptionWork into the configuration; the drag labels and the table's
    // caption column follow, the table's cursor goes back to the current step.
    void ok();

private:
    void actualizeCaptions();

    Session& s_;
    std::array<QString, RobotConfig::Rows> work_;
    std::array<QString, 8> boxes_;
    int unit_ = 1;
};

} // namespace kavrel
