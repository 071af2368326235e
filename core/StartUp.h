#pragma once

#include <functional>

namespace kavrel {

class Session;

// The start-up of the main window, in order: one unit and one step, the
// built-in configuration, 9600 baud on port 2, speed level 3, Easy mode, then
// "Default.CFG" from the program folder (Session::programFolder; filled from
// programFolder() when empty), the final homes into step 1 and the On Line
// switch. `showWindow` is called once, before the configuration is applied,
// so that messages it raises appear over the window.
//
// Returns true when "Default.CFG" was read and applied to the end.
bool startUp(Session& s, const std::function<void()>& showWindow);

} // namespace kavrel
