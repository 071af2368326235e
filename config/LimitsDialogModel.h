#pragma once

#include "config/ServoPairDialogModel.h"

namespace kavrel {

class Session;

// The limits dialog (object name frmLimits) without its window: the lower and upper limit
// of every servo in use, edited in a working copy and stored on OK.
class LimitsDialogModel : public ServoPairDialogModel
{
public:
    explicit LimitsDialogModel(Session& s);

    QString title() const;
    static QString instructions();
    void help();
    // The whole-grid check: values above 255 become 255 with a message each,
    // rows whose upper limit is below the lower one are listed. True when the
    // grid may be stored.
    bool checkValues();
    // OK: the check, then the limits into the configuration and, On Line, the
    // Off Line and On Line switches so that the table and the robot follow
    // the new limits. False while the dialog must stay open.
    bool ok();
};

} // namespace kavrel
