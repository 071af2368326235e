#pragma once

#include "config/ServoPairDialogModel.h"

namespace kavrel {

class Session;

// The home dialog (object name frmHome) without its window: the intermediate and the final
// home of every servo in use, edited in a working copy and stored on OK.
class HomeDialogModel : public ServoPairDialogModel
{
public:
    explicit HomeDialogModel(Session& s);

    QString title() const;
    static QString instructions();
    void help();
    // Values above 255 become 255, each with its message; true when none was.
    bool checkValues();
    // OK: the check, then both homes into the configuration. False while the
    // dialog must stay open.
    bool ok();
    // After the dialog has closed, by OK or Cancel: Refresh Robot.
    static void closed(Session& s);
};

} // namespace kavrel
