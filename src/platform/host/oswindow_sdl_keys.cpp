// SDL key identifiers to virtual keys; text input to CP1252.
#include "platform/host/oswindow_sdl_keys.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <cstring>
#include <string>

#include "platform/host/cp1252.h"
#include "platform/keys.h"

namespace {

// Virtual keys outside the ones the platform's key maps change.
constexpr int32_t VK_PAUSE = 19;
constexpr int32_t VK_CAPITAL = 20;
constexpr int32_t VK_SNAPSHOT = 44;
constexpr int32_t VK_LWIN = 91;
constexpr int32_t VK_RWIN = 92;
constexpr int32_t VK_APPS = 93;
constexpr int32_t VK_NUMPAD0 = 96;
constexpr int32_t VK_MULTIPLY = 106;
constexpr int32_t VK_DECIMAL = 110;
constexpr int32_t VK_DIVIDE = 111;
constexpr int32_t VK_NUMLOCK = 144;
constexpr int32_t VK_SCROLL = 145;
constexpr int32_t VK_OEM_1 = 186;       // ; :
constexpr int32_t VK_OEM_COMMA = 188;
constexpr int32_t VK_OEM_PERIOD = 190;
constexpr int32_t VK_OEM_2 = 191;       // / ?
constexpr int32_t VK_OEM_3 = 192;       // ` ~
constexpr int32_t VK_OEM_4 = 219;       // [ {
constexpr int32_t VK_OEM_5 = 220;       // \ |
constexpr int32_t VK_OEM_6 = 221;       // ] }
constexpr int32_t VK_OEM_7 = 222;       // ' "
constexpr int32_t VK_OEM_102 = 226;     // the extra key beside left Shift

struct KeyPair {
  int32_t sdl;
  int32_t vk;
};

// Keys that are not letters, digits, number-pad digits or function keys
// (those go by range below).
constexpr KeyPair kKeycodes[] = {
    {SDLK_BACKSPACE, VK_BACK},      {SDLK_TAB, VK_TAB},
    {SDLK_RETURN, VK_RETURN},       {SDLK_RETURN2, VK_RETURN},
    {SDLK_ESCAPE, VK_ESCAPE},       {SDLK_SPACE, VK_SPACE},
    {SDLK_PAGEUP, VK_PRIOR},        {SDLK_PAGEDOWN, VK_NEXT},
    {SDLK_END, VK_END},             {SDLK_HOME, VK_HOME},
    {SDLK_LEFT, VK_LEFT},           {SDLK_UP, VK_UP},
    {SDLK_RIGHT, VK_RIGHT},         {SDLK_DOWN, VK_DOWN},
    {SDLK_INSERT, VK_INSERT},       {SDLK_DELETE, VK_DELETE},
    {SDLK_PAUSE, VK_PAUSE},         {SDLK_CAPSLOCK, VK_CAPITAL},
    {SDLK_PRINTSCREEN, VK_SNAPSHOT}, {SDLK_SCROLLLOCK, VK_SCROLL},
    {SDLK_NUMLOCKCLEAR, VK_NUMLOCK}, {SDLK_LSHIFT, VK_SHIFT},
    {SDLK_RSHIFT, VK_SHIFT},        {SDLK_LCTRL, VK_CONTROL},
    {SDLK_RCTRL, VK_CONTROL},       {SDLK_LALT, VK_MENU},
    {SDLK_RALT, VK_MENU},           {SDLK_MODE, VK_MENU},
    {SDLK_LGUI, VK_LWIN},           {SDLK_RGUI, VK_RWIN},
    {SDLK_APPLICATION, VK_APPS},    {SDLK_MENU, VK_APPS},
    {SDLK_KP_MULTIPLY, VK_MULTIPLY}, {SDLK_KP_PLUS, VK_ADD},
    {SDLK_KP_MINUS, VK_SUBTRACT},   {SDLK_KP_PERIOD, VK_DECIMAL},
    {SDLK_KP_COMMA, VK_DECIMAL},    {SDLK_KP_DIVIDE, VK_DIVIDE},
    {SDLK_KP_ENTER, VK_RETURN},     {SDLK_KP_EQUALS, VK_OEM_PLUS},
    {SDLK_SEMICOLON, VK_OEM_1},     {SDLK_COLON, VK_OEM_1},
    {SDLK_EQUALS, VK_OEM_PLUS},     {SDLK_PLUS, VK_OEM_PLUS},
    {SDLK_COMMA, VK_OEM_COMMA},     {SDLK_LESS, VK_OEM_102},
    {SDLK_MINUS, VK_OEM_MINUS},     {SDLK_UNDERSCORE, VK_OEM_MINUS},
    {SDLK_PERIOD, VK_OEM_PERIOD},   {SDLK_GREATER, VK_OEM_PERIOD},
    {SDLK_SLASH, VK_OEM_2},         {SDLK_QUESTION, VK_OEM_2},
    {SDLK_BACKQUOTE, VK_OEM_3},     {SDLK_LEFTBRACKET, VK_OEM_4},
    {SDLK_BACKSLASH, VK_OEM_5},     {SDLK_RIGHTBRACKET, VK_OEM_6},
    {SDLK_QUOTE, VK_OEM_7},         {SDLK_QUOTEDBL, VK_OEM_7},
};

// Keys by place on a US keyboard, for keycodes without a virtual key.
constexpr KeyPair kScancodes[] = {
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1},    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA},    {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},  {SDL_SCANCODE_SLASH, VK_OEM_2},
    {SDL_SCANCODE_GRAVE, VK_OEM_3},        {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5},    {SDL_SCANCODE_NONUSHASH, VK_OEM_5},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6}, {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102},
};

int32_t FromKeycode(int32_t k) {
  if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + (k - SDLK_F1);
  if (k >= SDLK_F13 && k <= SDLK_F24) return VK_F1 + 12 + (k - SDLK_F13);
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return VK_NUMPAD0 + 1 + (k - SDLK_KP_1);
  if (k == SDLK_KP_0) return VK_NUMPAD0;
  for (const KeyPair& p : kKeycodes) {
    if (p.sdl == k) return p.vk;
  }
  return 0;
}

int32_t FromScancode(int32_t s) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return 'A' + (s - SDL_SCANCODE_A);
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return '1' + (s - SDL_SCANCODE_1);
  if (s == SDL_SCANCODE_0) return '0';
  for (const KeyPair& p : kScancodes) {
    if (p.sdl == s) return p.vk;
  }
  return 0;
}

// What the number-pad keys stand for without Num Lock, from number-pad 0.
constexpr int32_t VK_CLEAR = 12;
constexpr int32_t kNumPadMovement[] = {VK_INSERT, VK_END,  VK_DOWN, VK_NEXT, VK_LEFT,
                                       VK_CLEAR,  VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};

}  // namespace

int32_t OsSdl_NumPadMovementKey(int32_t virtualKey) {
  if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9) return kNumPadMovement[virtualKey - VK_NUMPAD0];
  return virtualKey == VK_DECIMAL ? VK_DELETE : virtualKey;
}

int32_t OsSdl_VirtualKey(int32_t keycode, int32_t scancode) {
  int32_t vk = FromKeycode(keycode);
  return vk ? vk : FromScancode(scancode);
}

int32_t OsText_Utf8ToCp1252(const char* utf8, uint8_t* out, int32_t capacity) {
  if (!utf8 || !out || capacity <= 0) return 0;
  std::string bytes(std::strlen(utf8), '\0');
  bytes.resize(size_t(Cp1252_FromUtf8(utf8, int64_t(bytes.size()), bytes.data())));
  int32_t n = 0;
  for (size_t i = 0; i < bytes.size() && n < capacity; ++i) {
    uint8_t byte = uint8_t(bytes[i]);
    if (byte >= 0x80 && byte < 0xA0 && Cp1252_ToCodePoint(byte) == byte) continue;  // a C1 control
    out[n++] = byte;
  }
  return n;
}
