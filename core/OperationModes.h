#pragma once

namespace kavrel {

class Session;

// Configuration > Operation: Easy and Advanced operation.
namespace modes {

// Easy mode: every step moves with two-point acceleration and the dT box is
// closed to typing. When a step holds another In code the user is asked
// first; Cancel runs the Advanced action instead. Returns true when the
// program ended in Easy operation.
bool easyMode(Session& s);

// Advanced: the Interpolation submenu, the dT box and both autotime buttons
// are open to the user.
void advancedMode(Session& s);

} // namespace modes
} // namespace kavrel
