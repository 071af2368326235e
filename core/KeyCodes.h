#pragma once

// Key codes and modifier masks as the table, the text boxes and the drag
// panel receive them: the classic virtual-key codes. The window translates its
// toolkit's key events into these before calling the editing logic.
namespace kavrel::key {

constexpr int Backspace = 8;
constexpr int Enter = 13;
constexpr int PageUp = 33;
constexpr int PageDown = 34;
constexpr int End = 35;
constexpr int Left = 37;
constexpr int Up = 38;
constexpr int Right = 39;
constexpr int Down = 40;
constexpr int Delete = 46;
constexpr int Digit0 = 48; // main keyboard digits 48..57
constexpr int Digit9 = 57;
constexpr int Numpad0 = 96; // keypad digits 96..105
constexpr int Numpad9 = 105;
constexpr int Separator = 108; // keypad Enter / separator

// Modifier mask.
constexpr int Shift = 1;
constexpr int Ctrl = 2;
constexpr int Alt = 4;

} // namespace kavrel::key
