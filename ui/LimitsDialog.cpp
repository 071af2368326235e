/*
 * Joins the limits model to the shared grid dialog; LimitsDialogLogic is the first base, so the
 * model is complete before GridDialog's constructor takes its grid and the callbacks that use it.
 */
#include "ui/LimitsDialog.h"

namespace kavrel {

LimitsDialog::LimitsDialog(Session& s, QWidget* parent)
    : detail::LimitsDialogLogic(s),
      GridDialog(
          logic.grid(), layoutFor(logic), [this] { return logic.ok(); }, [this] { logic.help(); },
          parent)
{
}

// Static, since it is called before the GridDialog base exists.
GridDialog::Layout LimitsDialog::layoutFor(const LimitsDialogModel& m)
{
    Layout l;
    l.objectName = QStringLiteral("frmLimits");
    l.title = m.title();
    l.instructions = LimitsDialogModel::instructions();
    l.width = 6210;
    l.height = 3450;
    l.label = QRect(240, 120, 5775, 720);
    l.grid = QRect(240, 960, 3975, 2295);
    l.ok = QRect(4560, 960, 1455, 375);
    l.cancel = QRect(4560, 1440, 1455, 375);
    return l;
}

} // namespace kavrel
