/*
 * Opens the configuration dialogs over a parent window, and for two of them tells the model's
 * static closed() afterwards.
 */
#include "ui/ConfigDialogs.h"

#include "ui/CaptionsDialog.h"
#include "ui/HomeDialog.h"
#include "ui/LimitsDialog.h"
#include "ui/SscCountDialog.h"
#include "ui/VelocityDialog.h"

namespace kavrel::configdialogs {

namespace {

int runIt(QDialog& d, const Runner& run)
{
    // An empty Runner falls back to the dialog's own exec().
    return run ? run(d) : d.exec();
}

} // namespace

void limits(Session& s, QWidget* parent, const Runner& run)
{
    LimitsDialog d(s, parent);
    runIt(d, run);
}

void home(Session& s, QWidget* parent, const Runner& run)
{
    {
        HomeDialog d(s, parent);
        runIt(d, run);
    }
    // The inner block has destroyed the dialog before closed() runs, and the dialog's result is
    // not consulted, so Cancel gets here too.
    HomeDialogModel::closed(s);
}

void velocity(Session& s, QWidget* parent, const Runner& run)
{
    VelocityDialog d(s, parent);
    runIt(d, run);
}

void captions(Session& s, QWidget* parent, const Runner& run)
{
    CaptionsDialog d(s, parent);
    runIt(d, run);
}

void sscCount(Session& s, QWidget* parent, const Runner& run)
{
    {
        SscCountDialog d(s, parent);
        runIt(d, run);
    }
    SscCountDialogModel::closed(s);
}

} // namespace kavrel::configdialogs
