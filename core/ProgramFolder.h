#pragma once

#include <QString>

namespace kavrel {

// The program's own folder, where "Default.CFG" lives: the per-user
// application folder, ~/.config/Kavrel/kavrel on Linux (or under
// $XDG_CONFIG_HOME when that is set). Created on first use; the path is
// returned even when it could not be created (reading from it then fails
// with a clear message).
QString programFolder();

} // namespace kavrel
