// A stand-in for the desktop's clipboard behind the host's own functions.
// A test program that includes this header (in one file) defines them, so
// the host's are not linked: the desktop's clipboard is one per display and
// other tests on the same display would race with the program's.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/error.h"
#include "platform/host/clipboard.h"

namespace fakeclipboard {
inline std::string g_text;
inline bool g_refuse = false;  // the clipboard cannot be reached
}  // namespace fakeclipboard

// The host's contract: a NUL among the bytes ends the text, a negative
// length sets nothing; a clipboard that cannot be reached keeps what it
// held and answers false with the host's error text; reads copy at most
// size - 1 bytes.
bool Clipboard_SetText(const char* text, int32_t length) {
  if (!text || length < 0) return false;
  if (fakeclipboard::g_refuse) return Error_Set("The clipboard cannot be reached") != 0;
  fakeclipboard::g_text.assign(text, strnlen(text, size_t(length)));
  return true;
}
int32_t Clipboard_GetTextSize() {
  return fakeclipboard::g_text.empty() ? 0 : int32_t(fakeclipboard::g_text.size() + 1);
}
int32_t Clipboard_GetText(char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  const size_t n = std::min(fakeclipboard::g_text.size(), size_t(size - 1));
  std::memcpy(buffer, fakeclipboard::g_text.data(), n);
  buffer[n] = '\0';
  return int32_t(n);
}
void Clipboard_Shutdown() { fakeclipboard::g_text.clear(); }
