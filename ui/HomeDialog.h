#pragma once

#include "config/HomeDialogModel.h"
#include "ui/GridDialog.h"

namespace kavrel {

class Session;

namespace detail {
struct HomeDialogLogic
{
    explicit HomeDialogLogic(Session& s) : logic(s) {}
    HomeDialogModel logic;
};
} // namespace detail

// The home dialog (object name frmHome): the intermediate and the final home of every servo in use.
class HomeDialog : private detail::HomeDialogLogic, public GridDialog
{
public:
    explicit HomeDialog(Session& s, QWidget* parent = nullptr);
    HomeDialogModel& model() { return logic; }

private:
    static Layout layoutFor(const HomeDialogModel& m);
};

} // namespace kavrel
