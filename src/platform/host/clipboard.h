// The desktop's text clipboard. The system's text is CP1252; the desktop's
// clipboard holds UTF-8, so text is converted both ways here (characters
// without a CP1252 form are dropped on the way in). User-interface thread
// only. The first call brings up the display connection it needs and keeps
// it, so text this program put on the clipboard stays offered;
// Clipboard_Shutdown lets it go. Under X the clipboard is served over
// connections of its own (text of any size, by INCR transfers); elsewhere,
// or when SDL is told to use another video driver, through SDL's clipboard.
#pragma once

#include <cstdint>

// The most UTF-8 bytes taken from the clipboard; a larger clipboard reads
// as empty.
constexpr int64_t CLIPBOARD_MAX_BYTES = 64 << 20;

// Replaces the clipboard's contents with length bytes of text (up to a NUL
// among them). True when the clipboard holds the text; false, with the
// last-error text "The clipboard cannot be reached", when no display
// answers, memory is short or another program kept the clipboard (it then
// keeps what it held). A negative length changes nothing and answers
// false.
[[nodiscard]] bool Clipboard_SetText(const char* text, int32_t length);

// The size in bytes of the clipboard's text in CP1252, its terminator
// included; 0 when the clipboard holds no text.
int32_t Clipboard_GetTextSize();

// Copies at most size - 1 bytes of the clipboard's text into buffer and
// terminates them; answers the length of the text copied. 0 for a null
// buffer, a size of 0 or below, or no text (the buffer is then empty).
int32_t Clipboard_GetText(char* buffer, int32_t size);

// Releases the display connection taken by the first call (what this
// program put on the clipboard is no longer offered).
void Clipboard_Shutdown();
