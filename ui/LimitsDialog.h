#pragma once

#include "config/LimitsDialogModel.h"
#include "ui/GridDialog.h"

namespace kavrel {

class Session;

namespace detail {
struct LimitsDialogLogic
{
    explicit LimitsDialogLogic(Session& s) : logic(s) {}
    LimitsDialogModel logic;
};
} // namespace detail

// The limits dialog (object name frmLimits): the lower and upper limit of every servo in use.
class LimitsDialog : private detail::LimitsDialogLogic, public GridDialog
{
public:
    explicit LimitsDialog(Session& s, QWidget* parent = nullptr);
    LimitsDialogModel& model() { return logic; }

private:
    static Layout layoutFor(const LimitsDialogModel& m);
};

} // namespace kavrel
