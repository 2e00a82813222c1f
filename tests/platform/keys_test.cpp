// Key-code maps between virtual keys and platform codes, and key names.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/keys.h"

namespace {

// Every virtual key whose platform code differs, with the code and name.
struct Moved {
  int32_t virtualKey;
  int32_t code;
  const char* name;
} const kMovedKeys[] = {
    {8, 257, "Back"},     {9, 258, "Tab"},       {27, 259, "Escape"},  {33, 260, "Previous"},
    {34, 261, "Next"},    {35, 262, "End"},      {36, 263, "Begin"},   {37, 264, "Left"},
    {38, 265, "Up"},      {39, 266, "Right"},    {40, 267, "Down"},    {45, 268, "Insert"},
    {46, 269, "Delete"},
};

TEST(Keys, MovedKeysBothWays) {
  for (const Moved& m : kMovedKeys) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(m.code, Key_FromVirtualKey(m.virtualKey));
    EXPECT_EQ(m.virtualKey, Key_ToVirtualKey(m.code));
    EXPECT_STREQ(m.name, Key_GetName(m.code));
  }
  for (int32_t i = 0; i < 15; ++i) {
    SCOPED_TRACE("F" + std::to_string(i + 1));
    EXPECT_EQ(273 + i, Key_FromVirtualKey(112 + i));
    EXPECT_EQ(112 + i, Key_ToVirtualKey(273 + i));
    EXPECT_STREQ("", Key_GetName(273 + i));
  }
}

TEST(Keys, FromVirtualKey) {
  const struct {
    int32_t virtualKey, code;
  } cases[] = {
      {65, 65},    // letters keep their codes
      {48, 48},    // digits
      {96, 96},    // number-pad 0
      {186, 186},  // ';'
      {13, 13},    // Return
      {32, 32},    // Space
      {107, 43},   // number-pad + is '+'
      {109, 45},   // number-pad - is '-'
      {189, 45},   // the main '-' key too
      {187, 61},   // the '=' key is '='
      {16, 16},    // Shift, Control and Alt pass: the native layer reports 1, 2, 4
      {17, 17},
      {18, 18},
      {111, 111},  // just below F1
      {127, 127},  // F16 is not mapped
      {0, 0},
      {-5, -5},
      {1000, 1000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.code, Key_FromVirtualKey(c.virtualKey)) << c.virtualKey;
  }
}

TEST(Keys, ToVirtualKey) {
  const struct {
    int32_t code, virtualKey;
  } cases[] = {
      {1, 16},  {2, 17},   {4, 18},   // Shift, Control, Alt
      {13, 13}, {32, 32},             // Return and Space stay
      {43, 43}, {45, 45},  {61, 61},  // '+', '-', '=' are not mapped back
      {65, 65}, {270, 270}, {272, 272}, {288, 288}, {256, 256}, {3, 3}, {-1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.virtualKey, Key_ToVirtualKey(c.code)) << c.code;
  }
  // Every virtual key comes back from its platform code, except the ones
  // that share a code with another key or with a modifier, and values that
  // are themselves platform codes of moved keys.
  std::set<int32_t> shared = {1, 2, 4, 107, 109, 187, 189};
  for (int32_t code = 257; code <= 287; ++code) shared.insert(code);
  for (int32_t vk = 0; vk < 512; ++vk) {
    if (shared.count(vk)) continue;
    EXPECT_EQ(vk, Key_ToVirtualKey(Key_FromVirtualKey(vk))) << vk;
  }
}

TEST(Keys, Names) {
  const struct {
    int32_t code;
    const char* name;
  } cases[] = {
      {1, "Shift"}, {2, "Control"}, {4, "Alt"},  {13, "Return"}, {32, "Space"},
      {263, "Begin"}, {33, "!"},    {35, "#"},   {36, ""},        {64, ""},
      {96, ""},     {43, "+"},      {45, "-"},   {61, "="},       {65, "A"},
      {97, "a"},    {126, "~"},     {127, ""},   {0, ""},         {3, ""},
      {31, ""},     {256, ""},      {270, ""},   {273, ""},       {-1, ""},
      {1000000, ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.name, Key_GetName(c.code)) << c.code;
  }
  // The printable characters name themselves, one character each, and the
  // texts stay valid after later calls.
  const char* bang = Key_GetName('!');
  for (int32_t code = 33; code <= 126; ++code) {
    if (code == '$' || code == '@' || code == '`') continue;
    const char* name = Key_GetName(code);
    ASSERT_NE(nullptr, name);
    EXPECT_EQ(std::string(1, char(code)), name);
  }
  EXPECT_STREQ("!", bang);
}

}  // namespace
