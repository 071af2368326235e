#pragma once

#include "config/VelocityDialogModel.h"
#include "ui/GridDialog.h"

#include <array>

class QCheckBox;
class QGroupBox;

namespace kavrel {

class Session;

namespace detail {
struct VelocityDialogLogic
{
    explicit VelocityDialogLogic(Session& s) : logic(s) {}
    VelocityDialogModel logic;
};
} // namespace detail

// The velocity dialog (object name frmVelocity): five velocities of every servo in use and
// the 180-degree switch of every unit ("SSC 00" to "SSC 31"; the boxes of the
// units not in use are disabled).
class VelocityDialog : private detail::VelocityDialogLogic, public GridDialog
{
public:
    explicit VelocityDialog(Session& s, QWidget* parent = nullptr);
    VelocityDialogModel& model() { return logic; }
    QCheckBox* switchBox(int unit) const { return boxes_[static_cast<std::size_t>(unit)]; }
    QGroupBox* switchFrame() const { return frame_; }

private:
    static Layout layoutFor(const VelocityDialogModel& m);

    QGroupBox* frame_;
    std::array<QCheckBox*, RobotConfig::Units> boxes_{};
};

} // namespace kavrel
