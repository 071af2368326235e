/*
 * Hands the base dialog its grid, layout and the OK and help callbacks, then adds a frame with a
 * check box for each unit. A toggled box passes its unit number and new state straight to the
 * logic.
 */
#include "ui/VelocityDialog.h"

#include "ui/DialogMetrics.h"

#include <QCheckBox>
#include <QGroupBox>

namespace kavrel {

// The logic is the first base class because bases are built in order and GridDialog's arguments
// already use it.
VelocityDialog::VelocityDialog(Session& s, QWidget* parent)
    : detail::VelocityDialogLogic(s),
      GridDialog(
          logic.grid(), layoutFor(logic), [this] { return logic.ok(); }, [this] { logic.help(); },
          parent)
{
    frame_ = new QGroupBox(QStringLiteral("SSCs configured to 180 degr."), body());
    frame_->setObjectName(QStringLiteral("frmSSCswitch"));
    placeBelowGrid(frame_, QRect(240, 3960, 3975, 3255));
    for (int u = 0; u < RobotConfig::Units; ++u) {
        auto* b = new QCheckBox(QStringLiteral("SSC %1").arg(u, 2, 10, QChar(u'0')), frame_);
        b->setObjectName(QStringLiteral("chk180_%1").arg(u));
        // Boxes run down in columns of eight: u = 13 is column 1, row 5, at 1080, 2040.
        dialogmetrics::place(b, dpi(), 120 + 960 * (u / 8), 240 + 360 * (u % 8), 855, 255);
        // Set before toggled is connected, so the starting state is not written back.
        b->setChecked(logic.isSwitched(u));
        b->setEnabled(logic.canSwitch(u));
        connect(b, &QCheckBox::toggled, this, [this, u](bool on) { logic.setSwitched(u, on); });
        boxes_[static_cast<std::size_t>(u)] = b;
    }
}

GridDialog::Layout VelocityDialog::layoutFor(const VelocityDialogModel& m)
{
    Layout l;
    l.objectName = QStringLiteral("frmVelocity");
    l.title = m.title();
    l.instructions = VelocityDialogModel::instructions();
    l.width = 6285;
    l.height = 7485;
    l.label = QRect(120, 0, 5895, 1395);
    l.grid = QRect(240, 1440, 5655, 2295);
    l.ok = QRect(4440, 4080, 1575, 375);
    l.cancel = QRect(4440, 4680, 1575, 375);
    l.cancelCaption = QStringLiteral("&Cancel");
    l.reserved = 400;
    return l;
}

} // namespace kavrel
