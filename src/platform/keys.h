// Key codes of the platform and their relation to the virtual-key codes of
// the native layer.
//
// The window system's key messages carry platform key codes. Letters,
// digits, number-pad digits and punctuation keep their virtual-key codes
// (65 'A', 48 '0', 96 number-pad 0, 186 ';' ...); the editing, movement
// and function keys move to the codes below, out of the way of character
// codes. The native layer turns its own key identifiers into virtual-key
// codes first and then calls Key_FromVirtualKey; keyboard synthesis goes
// the other way with Key_ToVirtualKey. Pure tables: no state, any thread.
#pragma once

#include <cstdint>

// Virtual-key codes that the maps change.
constexpr int32_t VK_BACK = 8;
constexpr int32_t VK_TAB = 9;
constexpr int32_t VK_RETURN = 13;
constexpr int32_t VK_SHIFT = 16;
constexpr int32_t VK_CONTROL = 17;
constexpr int32_t VK_MENU = 18;  // Alt
constexpr int32_t VK_ESCAPE = 27;
constexpr int32_t VK_SPACE = 32;
constexpr int32_t VK_PRIOR = 33;  // Page Up
constexpr int32_t VK_NEXT = 34;   // Page Down
constexpr int32_t VK_END = 35;
constexpr int32_t VK_HOME = 36;
constexpr int32_t VK_LEFT = 37;
constexpr int32_t VK_UP = 38;
constexpr int32_t VK_RIGHT = 39;
constexpr int32_t VK_DOWN = 40;
constexpr int32_t VK_INSERT = 45;
constexpr int32_t VK_DELETE = 46;
constexpr int32_t VK_ADD = 107;       // number-pad +
constexpr int32_t VK_SUBTRACT = 109;  // number-pad -
constexpr int32_t VK_F1 = 112;
constexpr int32_t VK_F15 = 126;
constexpr int32_t VK_OEM_PLUS = 187;   // the = / + key
constexpr int32_t VK_OEM_MINUS = 189;  // the - / _ key

// Platform key codes.
constexpr int32_t KEY_SHIFT = 1;
constexpr int32_t KEY_CONTROL = 2;
constexpr int32_t KEY_ALT = 4;
constexpr int32_t KEY_RETURN = 13;
constexpr int32_t KEY_SPACE = 32;
constexpr int32_t KEY_PLUS = 43;
constexpr int32_t KEY_MINUS = 45;
constexpr int32_t KEY_EQUALS = 61;
constexpr int32_t KEY_BACK = 257;
constexpr int32_t KEY_TAB = 258;
constexpr int32_t KEY_ESCAPE = 259;
constexpr int32_t KEY_PRIOR = 260;
constexpr int32_t KEY_NEXT = 261;
constexpr int32_t KEY_END = 262;
constexpr int32_t KEY_HOME = 263;
constexpr int32_t KEY_LEFT = 264;
constexpr int32_t KEY_UP = 265;
constexpr int32_t KEY_RIGHT = 266;
constexpr int32_t KEY_DOWN = 267;
constexpr int32_t KEY_INSERT = 268;
constexpr int32_t KEY_DELETE = 269;
constexpr int32_t KEY_F1 = 273;
constexpr int32_t KEY_F5 = KEY_F1 + 4;
constexpr int32_t KEY_F15 = 287;

// The platform key code of a virtual key. Backspace, Tab, Escape, the page,
// movement, Insert and Delete keys and F1 to F15 move to their platform
// codes; number-pad + and - become '+' and '-', the main '-' key '-' and
// the '=' key '='; every other value passes through unchanged (so do Shift,
// Control and Alt: the native layer reports those as 1, 2 and 4 itself).
int32_t Key_FromVirtualKey(int32_t virtualKey);

// The virtual key of a platform key code: 1, 2 and 4 give Shift, Control
// and Alt, the moved keys go back, 13 and 32 stay; every other code passes
// through unchanged ('+', '-' and '=' are not mapped back).
int32_t Key_ToVirtualKey(int32_t code);

// The name of a platform key code: "Shift", "Control", "Alt", "Back",
// "Tab", "Return", "Escape", "Space", "Previous", "Next", "End", "Begin",
// "Left", "Up", "Right", "Down", "Insert", "Delete"; the character itself
// for 33 to 126 except '$' (36), '@' (64) and '`' (96); "" for every other
// code, the function keys included. Never null; the text is static.
const char* Key_GetName(int32_t code);
