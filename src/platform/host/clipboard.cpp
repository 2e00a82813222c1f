#include "platform/host/clipboard.h"

#include <SDL.h>

#include <cstring>

#include "platform/host/cp1252.h"

namespace {

bool g_videoUp = false;

bool ClipboardReady() {
  if (!g_videoUp) g_videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  return g_videoUp;
}

// The clipboard's text in CP1252, allocated with SDL_malloc and
// terminated, its length in *length; null when there is none.
char* TakeText(int64_t* length) {
  *length = 0;
  if (!ClipboardReady() || !SDL_HasClipboardText()) return nullptr;
  char* utf8 = SDL_GetClipboardText();
  if (!utf8) return nullptr;
  size_t bytes = strnlen(utf8, size_t(CLIPBOARD_MAX_BYTES) + 1);
  char* text = nullptr;
  if (bytes > 0 && bytes <= size_t(CLIPBOARD_MAX_BYTES)) {
    text = static_cast<char*>(SDL_malloc(bytes + 1));
    if (text) {
      *length = Cp1252_FromUtf8(utf8, int64_t(bytes), text);
      text[*length] = 0;
    }
  }
  SDL_free(utf8);
  if (text && *length == 0) {
    SDL_free(text);
    text = nullptr;
  }
  return text;
}

}  // namespace

void Clipboard_SetText(const char* text, int32_t length) {
  if (length < 0 || (!text && length > 0) || !ClipboardReady()) return;
  int64_t count = text ? int64_t(strnlen(text, size_t(length))) : 0;
  int64_t size = Cp1252_Utf8Size(text, count);
  char* utf8 = static_cast<char*>(SDL_malloc(size_t(size) + 1));
  if (!utf8) return;
  utf8[Cp1252_ToUtf8(text, count, utf8)] = 0;
  SDL_SetClipboardText(utf8);
  SDL_free(utf8);
}

int32_t Clipboard_GetTextSize() {
  int64_t length;
  char* text = TakeText(&length);
  if (!text) return 0;
  SDL_free(text);
  return int32_t(length + 1);
}

int32_t Clipboard_GetText(char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  int64_t length;
  char* text = TakeText(&length);
  if (!text) return 0;
  int64_t n = length < int64_t(size) - 1 ? length : int64_t(size) - 1;
  memcpy(buffer, text, size_t(n));
  buffer[n] = 0;
  SDL_free(text);
  return int32_t(strlen(buffer));
}

void Clipboard_Shutdown() {
  if (!g_videoUp) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  g_videoUp = false;
}
