#include "platform/host/clipboard.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/clipboard_x11.h"
#include "platform/host/cp1252.h"
#include "platform/error.h"

namespace {

bool g_videoUp = false;

// Which way the clipboard is reached, settled by the first call: straight
// over X when a display opens (SDL's own X clipboard cannot hand over large
// text), SDL's clipboard otherwise or when SDL is told to use another video
// driver.
enum class Route { Unknown, X11, Sdl };
Route g_route = Route::Unknown;

bool UseX11() {
  if (g_route == Route::Unknown) {
    const char* driver = getenv("SDL_VIDEODRIVER");
    const bool otherDriver = driver && *driver && strcmp(driver, "x11") != 0;
    g_route = !otherDriver && ClipboardX11_Start() ? Route::X11 : Route::Sdl;
  }
  return g_route == Route::X11;
}

bool Unreachable() {
  Error_Set("The clipboard cannot be reached");
  return false;
}

bool ClipboardReady() {
  if (!g_videoUp) g_videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  return g_videoUp;
}

// The clipboard's text in CP1252, allocated with SDL_malloc and
// terminated, its length in *length; null when there is none.
char* TakeText(int64_t* length) {
  *length = 0;
  if (UseX11()) {
    std::string cp1252;
    if (!ClipboardX11_GetText(&cp1252, CLIPBOARD_MAX_BYTES) || cp1252.empty()) return nullptr;
    char* text = static_cast<char*>(SDL_malloc(cp1252.size() + 1));
    if (!text) return nullptr;
    memcpy(text, cp1252.data(), cp1252.size());
    text[cp1252.size()] = 0;
    *length = int64_t(cp1252.size());
    return text;
  }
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

bool Clipboard_SetText(const char* text, int32_t length) {
  if (length < 0 || (!text && length > 0)) return false;
  int64_t count = text ? int64_t(strnlen(text, size_t(length))) : 0;
  if (UseX11()) {
    if (ClipboardX11_SetText(text, count)) return true;
    return Unreachable();
  }
  if (!ClipboardReady()) return Unreachable();
  int64_t size = Cp1252_Utf8Size(text, count);
  char* utf8 = static_cast<char*>(SDL_malloc(size_t(size) + 1));
  if (!utf8) return Unreachable();
  utf8[Cp1252_ToUtf8(text, count, utf8)] = 0;
  const bool taken = SDL_SetClipboardText(utf8) == 0;
  SDL_free(utf8);
  return taken || Unreachable();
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
  if (g_route == Route::X11) ClipboardX11_Shutdown();
  g_route = Route::Unknown;
  if (!g_videoUp) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  g_videoUp = false;
}
