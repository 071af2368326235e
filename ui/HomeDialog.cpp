/*
 * Joins the home model to the shared grid dialog; HomeDialogLogic is the first base, so the model
 * exists before GridDialog's constructor receives its grid and the callbacks.
 */
#include "ui/HomeDialog.h"

namespace kavrel {

HomeDialog::HomeDialog(Session& s, QWidget* parent)
    : detail::HomeDialogLogic(s), GridDialog(
                                      logic.grid(), layoutFor(logic), [this] { return logic.ok(); },
                                      [this] { logic.help(); }, parent)
{
}

// Static because it runs while the GridDialog base is still unbuilt; it reads only the model.
GridDialog::Layout HomeDialog::layoutFor(const HomeDialogModel& m)
{
    Layout l;
    l.objectName = QStringLiteral("frmHome");
    l.title = m.title();
    l.instructions = HomeDialogModel::instructions();
    l.width = 5535;
    l.height = 4395;
    l.label = QRect(240, 120, 5055, 1500);
    l.grid = QRect(240, 1680, 3855, 2295);
    l.ok = QRect(4320, 1680, 975, 375);
    l.cancel = QRect(4320, 2160, 975, 375);
    return l;
}

} // namespace kavrel
