#pragma once

#include "core/RobotConfig.h"
#include "config/ValueGrid.h"

#include <array>

namespace kavrel {

class Session;

// The velocity dialog (object name frmVelocity) without its window: five velocities per
// servo in use, as entered (the stored value halved on a unit switched to 180
// degrees), and the 180-degree switch of every unit in use.
class VelocityDialogModel
{
public:
    explicit VelocityDialogModel(Session& s);

    ValueGrid& grid() { return grid_; }
    QString title() const;
    static QString instructions();
    static QString helpText();
    void help();

    // The switch of unit u (0..31); only units in use can be changed.
    bool isSwitched(int unit) const;
    bool canSwitch(int unit) const;
    void setSwitched(int unit, bool on);

    // Fills in missing velocities from the maximum; true when none was missing.
    bool checkValues();
    // OK: the check, then switches and velocities into the configuration.
    // False while the dialog must stay open.
    bool ok();

private:
    bool checkFits();

    Session& s_;
    ValueGrid grid_;
    std::array<bool, RobotConfig::Units> switched_{};
};

} // namespace kavrel
