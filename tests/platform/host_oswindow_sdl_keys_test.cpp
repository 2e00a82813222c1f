// The SDL driver's pure tables: SDL keys to virtual keys (and on to the
// platform's key codes and names), and text input to CP1252.
#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/host/oswindow_sdl_keys.h"
#include "platform/keys.h"

namespace {

TEST(OsSdlKeys, KeycodesAndScancodesGiveVirtualKeys) {
  struct Case {
    int32_t keycode;
    int32_t scancode;
    int32_t vk;
  } cases[] = {
      {SDLK_a, SDL_SCANCODE_A, 'A'},          {SDLK_z, SDL_SCANCODE_Z, 'Z'},
      {SDLK_0, SDL_SCANCODE_0, '0'},          {SDLK_9, SDL_SCANCODE_9, '9'},
      {SDLK_KP_0, SDL_SCANCODE_KP_0, 96},     {SDLK_KP_9, SDL_SCANCODE_KP_9, 105},
      {SDLK_KP_MULTIPLY, 0, 106},             {SDLK_KP_PLUS, 0, VK_ADD},
      {SDLK_KP_MINUS, 0, VK_SUBTRACT},        {SDLK_KP_PERIOD, 0, 110},
      {SDLK_KP_DIVIDE, 0, 111},               {SDLK_KP_ENTER, 0, VK_RETURN},
      {SDLK_F1, 0, VK_F1},                    {SDLK_F12, 0, VK_F1 + 11},
      {SDLK_F13, 0, VK_F1 + 12},              {SDLK_F15, 0, VK_F15},
      {SDLK_F24, 0, 135},                     {SDLK_BACKSPACE, 0, VK_BACK},
      {SDLK_TAB, 0, VK_TAB},                  {SDLK_RETURN, 0, VK_RETURN},
      {SDLK_ESCAPE, 0, VK_ESCAPE},            {SDLK_SPACE, 0, VK_SPACE},
      {SDLK_PAGEUP, 0, VK_PRIOR},             {SDLK_PAGEDOWN, 0, VK_NEXT},
      {SDLK_END, 0, VK_END},                  {SDLK_HOME, 0, VK_HOME},
      {SDLK_LEFT, 0, VK_LEFT},                {SDLK_UP, 0, VK_UP},
      {SDLK_RIGHT, 0, VK_RIGHT},              {SDLK_DOWN, 0, VK_DOWN},
      {SDLK_INSERT, 0, VK_INSERT},            {SDLK_DELETE, 0, VK_DELETE},
      {SDLK_LSHIFT, 0, VK_SHIFT},             {SDLK_RSHIFT, 0, VK_SHIFT},
      {SDLK_LCTRL, 0, VK_CONTROL},            {SDLK_RCTRL, 0, VK_CONTROL},
      {SDLK_LALT, 0, VK_MENU},                {SDLK_RALT, 0, VK_MENU},
      {SDLK_MINUS, 0, VK_OEM_MINUS},          {SDLK_EQUALS, 0, VK_OEM_PLUS},
      {SDLK_SEMICOLON, 0, 186},               {SDLK_COMMA, 0, 188},
      {SDLK_PERIOD, 0, 190},                  {SDLK_SLASH, 0, 191},
      {SDLK_BACKQUOTE, 0, 192},               {SDLK_LEFTBRACKET, 0, 219},
      {SDLK_BACKSLASH, 0, 220},               {SDLK_RIGHTBRACKET, 0, 221},
      {SDLK_QUOTE, 0, 222},                   {SDLK_CAPSLOCK, 0, 20},
      {SDLK_PAUSE, 0, 19},                    {SDLK_PRINTSCREEN, 0, 44},
      {SDLK_NUMLOCKCLEAR, 0, 144},            {SDLK_SCROLLLOCK, 0, 145},
      {SDLK_LGUI, 0, 91},                     {SDLK_APPLICATION, 0, 93},
      // Keys of other layouts whose keycode is a character without a
      // virtual key go by their place.
      {0xE9, SDL_SCANCODE_2, '2'},            {0xF6, SDL_SCANCODE_SEMICOLON, 186},
      {0xDF, SDL_SCANCODE_MINUS, VK_OEM_MINUS}, {0xE4, SDL_SCANCODE_APOSTROPHE, 222},
      {0x3C, SDL_SCANCODE_NONUSBACKSLASH, 226},
      {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0}, {SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.vk, OsSdl_VirtualKey(c.keycode, c.scancode)) << "keycode " << c.keycode;
  }
}

TEST(OsSdlKeys, NumberPadKeysWithoutNumLockAreTheMovementKeys) {
  struct Case {
    int32_t keycode;
    int32_t code;
  } cases[] = {
      {SDLK_KP_7, KEY_HOME},  {SDLK_KP_1, KEY_END},   {SDLK_KP_9, KEY_PRIOR},  {SDLK_KP_3, KEY_NEXT},
      {SDLK_KP_8, KEY_UP},    {SDLK_KP_2, KEY_DOWN},  {SDLK_KP_4, KEY_LEFT},   {SDLK_KP_6, KEY_RIGHT},
      {SDLK_KP_0, KEY_INSERT}, {SDLK_KP_PERIOD, KEY_DELETE}, {SDLK_KP_5, 12},  {SDLK_KP_PLUS, '+'},
      {SDLK_KP_ENTER, KEY_RETURN}, {SDLK_7, '7'},   {SDLK_HOME, KEY_HOME},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.code, Key_FromVirtualKey(OsSdl_NumPadMovementKey(OsSdl_VirtualKey(c.keycode, 0))))
        << "keycode " << c.keycode;
  }
}

TEST(OsSdlKeys, SdlKeysReachThePlatformCodesAndNames) {
  struct Case {
    int32_t keycode;
    int32_t code;
    const char* name;
  } cases[] = {
      {SDLK_HOME, KEY_HOME, "Begin"},     {SDLK_BACKSPACE, KEY_BACK, "Back"},
      {SDLK_ESCAPE, KEY_ESCAPE, "Escape"}, {SDLK_KP_PLUS, '+', "+"},
      {SDLK_MINUS, '-', "-"},             {SDLK_EQUALS, '=', "="},
      {SDLK_F5, KEY_F1 + 4, ""},          {SDLK_a, 'A', "A"},
      {SDLK_RETURN, KEY_RETURN, "Return"}, {SDLK_DELETE, KEY_DELETE, "Delete"},
  };
  for (const Case& c : cases) {
    int32_t code = Key_FromVirtualKey(OsSdl_VirtualKey(c.keycode, 0));
    EXPECT_EQ(c.code, code) << c.name;
    EXPECT_STREQ(c.name, Key_GetName(code));
  }
}

TEST(OsSdlKeys, TextInputBecomesCp1252) {
  struct Case {
    const char* utf8;
    std::string cp1252;
  } cases[] = {
      {"abc", "abc"},
      {"caf\xc3\xa9", "caf\xe9"},
      {"\xe2\x82\xac", "\x80"},                        // euro sign
      {"\xe2\x80\x9c" "q" "\xe2\x80\x9d", "\x93q\x94"},  // curly quotes
      {"\xc5\xb8\xc5\x92", "\x9f\x8c"},                // Y diaeresis, OE
      {"\xe4\xb8\xad" "x", "x"},                       // no CP1252 form: dropped
      {"\xf0\x9f\x98\x80" "y", "y"},                   // four bytes: dropped
      {"\xc2\x81" "z", "z"},                           // a C1 control: dropped
      {"\xc3" "a", "a"},                               // cut short
      {"\x80\xbf" "b", "b"},                           // stray continuation bytes
      {"\xc0\xaf" "c", "c"},                           // overlong
      {"\xc3\xbf", "\xff"},
      {"", ""},
  };
  for (const Case& c : cases) {
    uint8_t out[32];
    int32_t n = OsText_Utf8ToCp1252(c.utf8, out, int32_t(sizeof(out)));
    EXPECT_EQ(c.cp1252, std::string(reinterpret_cast<char*>(out), size_t(n))) << c.utf8;
  }
  uint8_t two[2];
  EXPECT_EQ(2, OsText_Utf8ToCp1252("abcdef", two, 2));
  EXPECT_EQ(0, OsText_Utf8ToCp1252(nullptr, two, 2));
}

}  // namespace
