// Key-code maps and key names (see keys.h).
#include "platform/keys.h"

namespace {

struct KeyPair {
  int32_t virtualKey;
  int32_t code;
};

// Virtual keys whose platform code differs, both ways. The function keys
// follow as a range.
constexpr KeyPair kMoved[] = {
    {VK_BACK, KEY_BACK},     {VK_TAB, KEY_TAB},       {VK_ESCAPE, KEY_ESCAPE},
    {VK_PRIOR, KEY_PRIOR},   {VK_NEXT, KEY_NEXT},     {VK_END, KEY_END},
    {VK_HOME, KEY_HOME},     {VK_LEFT, KEY_LEFT},     {VK_UP, KEY_UP},
    {VK_RIGHT, KEY_RIGHT},   {VK_DOWN, KEY_DOWN},     {VK_INSERT, KEY_INSERT},
    {VK_DELETE, KEY_DELETE},
};

struct KeyName {
  int32_t code;
  const char* name;
};

constexpr KeyName kNames[] = {
    {KEY_SHIFT, "Shift"},   {KEY_CONTROL, "Control"}, {KEY_ALT, "Alt"},
    {KEY_BACK, "Back"},     {KEY_TAB, "Tab"},         {KEY_RETURN, "Return"},
    {KEY_ESCAPE, "Escape"}, {KEY_SPACE, "Space"},     {KEY_PRIOR, "Previous"},
    {KEY_NEXT, "Next"},     {KEY_END, "End"},         {KEY_HOME, "Begin"},
    {KEY_LEFT, "Left"},     {KEY_UP, "Up"},           {KEY_RIGHT, "Right"},
    {KEY_DOWN, "Down"},     {KEY_INSERT, "Insert"},   {KEY_DELETE, "Delete"},
};

// One static two-byte text per printable character, so a name outlives
// every call.
struct CharacterNames {
  char text[128][2];
};

constexpr CharacterNames BuildCharacterNames() {
  CharacterNames names{};
  for (int32_t c = 0; c < 128; ++c) {
    names.text[c][0] = char(c);
    names.text[c][1] = 0;
  }
  return names;
}

constexpr CharacterNames kCharacters = BuildCharacterNames();

}  // namespace

int32_t Key_FromVirtualKey(int32_t virtualKey) {
  for (const KeyPair& pair : kMoved) {
    if (pair.virtualKey == virtualKey) return pair.code;
  }
  if (virtualKey >= VK_F1 && virtualKey <= VK_F15) return KEY_F1 + (virtualKey - VK_F1);
  switch (virtualKey) {
    case VK_ADD:
      return KEY_PLUS;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
      return KEY_MINUS;
    case VK_OEM_PLUS:
      return KEY_EQUALS;
    default:
      return virtualKey;
  }
}

int32_t Key_ToVirtualKey(int32_t code) {
  switch (code) {
    case KEY_SHIFT:
      return VK_SHIFT;
    case KEY_CONTROL:
      return VK_CONTROL;
    case KEY_ALT:
      return VK_MENU;
    default:
      break;
  }
  for (const KeyPair& pair : kMoved) {
    if (pair.code == code) return pair.virtualKey;
  }
  if (code >= KEY_F1 && code <= KEY_F15) return VK_F1 + (code - KEY_F1);
  return code;
}

const char* Key_GetName(int32_t code) {
  for (const KeyName& name : kNames) {
    if (name.code == code) return name.name;
  }
  if (code >= 33 && code <= 126 && code != '$' && code != '@' && code != '`') {
    return kCharacters.text[code];
  }
  return "";
}
