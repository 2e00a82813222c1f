// Pure tables of the SDL driver: SDL key identifiers to virtual-key codes,
// and text input (UTF-8) to CP1252 characters. No state, any thread.
#pragma once

#include <cstdint>

// The virtual-key code (platform/keys.h) of an SDL key: the keycode first
// (layout-dependent, as virtual keys are), the scancode (the key's place on
// a US keyboard) when the keycode has no virtual key, as for accented
// letters of other layouts. 0 when neither is known. Both Shift keys give
// VK_SHIFT, both Control keys VK_CONTROL, both Alt keys VK_MENU.
int32_t OsSdl_VirtualKey(int32_t keycode, int32_t scancode);

// The key a number-pad key stands for while Num Lock is off: the digits
// and the decimal key become the movement and editing keys printed on
// them (7 Home, 8 Up, 9 Page Up, 4 Left, 5 Clear, 6 Right, 1 End, 2 Down,
// 3 Page Down, 0 Insert, the decimal key Delete). Every other virtual key
// answers itself.
int32_t OsSdl_NumPadMovementKey(int32_t virtualKey);


// Converts UTF-8 text into CP1252 characters: at most capacity written to
// out, characters without a CP1252 form and malformed sequences skipped.
// Answers the number written.
int32_t OsText_Utf8ToCp1252(const char* utf8, uint8_t* out, int32_t capacity);
