#pragma once

#include <Qt>

class QKeyEvent;

namespace kavrel::keys {

// The program's handlers speak in the usual virtual-key codes (Enter 13,
// Left 37, digit 0 48, keypad 0 96 ...) and a modifier mask (Shift 1, Ctrl 2,
// Alt 4). Keys with no such code map to 0.
int virtualKey(int qtKey, Qt::KeyboardModifiers modifiers);
int virtualKey(const QKeyEvent& event);
int shiftMask(Qt::KeyboardModifiers modifiers);
// Mouse buttons as a mask: left 1, right 2, middle 4.
int buttonMask(Qt::MouseButtons buttons);

} // namespace kavrel::keys
