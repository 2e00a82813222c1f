// The text clipboard through a real display (the x11 driver under Xvfb),
// and the CP1252 <-> UTF-8 conversion at its edge.
#include "platform/host/clipboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/cp1252.h"
#include "platform/platform_helper.h"

namespace {

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display (set DISPLAY to an Xvfb display)";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "display cannot be opened: " << SDL_GetError();
    videoUp_ = true;
  }
  void TearDown() override {
    Clipboard_Shutdown();
    if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  bool videoUp_ = false;

  // What another program sees: the desktop's UTF-8.
  static std::string DesktopText() {
    char* text = SDL_GetClipboardText();
    std::string result = text ? text : "";
    SDL_free(text);
    return result;
  }
};

TEST_F(ClipboardTest, SetThenReadBackWithSizeAndSmallBuffers) {
  EXPECT_TRUE(Clipboard_SetText("abc", 3));
  EXPECT_GE(Clipboard_GetTextSize(), 4);
  char two[2] = {'x', 'x'};
  EXPECT_EQ(Clipboard_GetText(two, 2), 1);
  EXPECT_STREQ(two, "a");
  char one[1] = {'x'};
  EXPECT_EQ(Clipboard_GetText(one, 1), 0);
  EXPECT_EQ(one[0], 0);
  char big[16];
  EXPECT_EQ(Clipboard_GetText(big, sizeof big), 3);
  EXPECT_STREQ(big, "abc");
  EXPECT_EQ(Clipboard_GetText(nullptr, 16), 0);
  EXPECT_EQ(Clipboard_GetText(big, 0), 0);
  EXPECT_EQ(Clipboard_GetText(big, -5), 0);
}

TEST_F(ClipboardTest, LengthLimitsTheTextAndANulEndsIt) {
  EXPECT_TRUE(Clipboard_SetText("abcdef", 4));
  char buffer[16];
  EXPECT_EQ(Clipboard_GetText(buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_TRUE(Clipboard_SetText("ab\0cd", 5));
  EXPECT_EQ(Clipboard_GetText(buffer, sizeof buffer), 2);
  EXPECT_EQ(Clipboard_GetTextSize(), 3);
  EXPECT_FALSE(Clipboard_SetText("zz", -1));  // refused: the clipboard keeps "ab"
  EXPECT_EQ(Clipboard_GetText(buffer, sizeof buffer), 2);
  EXPECT_STREQ(buffer, "ab");
}

TEST_F(ClipboardTest, EmptyClipboardGivesEmptyBufferAndZero) {
  EXPECT_TRUE(Clipboard_SetText("", 0));
  char buffer[8] = "junk";
  EXPECT_EQ(Clipboard_GetText(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(Clipboard_GetTextSize(), 0);
}

TEST_F(ClipboardTest, Cp1252GoesOutAsUtf8AndComesBack) {
  const char text[] = "\x80 caf\xE9 \x93q\x94 \x85 \x9F";
  EXPECT_TRUE(Clipboard_SetText(text, int32_t(strlen(text))));
  EXPECT_EQ(DesktopText(), "\xE2\x82\xAC caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\xA6 \xC5\xB8");
  char buffer[64];
  EXPECT_EQ(Clipboard_GetText(buffer, sizeof buffer), int32_t(strlen(text)));
  EXPECT_STREQ(buffer, text);
  EXPECT_EQ(Clipboard_GetTextSize(), int32_t(strlen(text)) + 1);
}

TEST_F(ClipboardTest, DesktopTextWithoutCp1252FormIsDropped) {
  // The display's clipboard is shared with every program on it: a test
  // running beside this one may take the selection between the set and the
  // read, so a read that finds other text sets it again (a conversion fault
  // fails every attempt).
  char buffer[16];
  int32_t length = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    ASSERT_EQ(SDL_SetClipboardText("a\xE2\x86\x92" "b\xF0\x9F\x98\x80" "c\xE2\x82\xAC"), 0);
    length = Clipboard_GetText(buffer, sizeof buffer);
    if (length == 4 && std::string(buffer) == "abc\x80") break;
  }
  EXPECT_EQ(length, 4);
  EXPECT_STREQ(buffer, "abc\x80");
  EXPECT_EQ(Clipboard_GetTextSize(), 5);
  // Nothing left after dropping reads as no text.
  ASSERT_EQ(SDL_SetClipboardText("\xE2\x86\x92"), 0);
  EXPECT_EQ(Clipboard_GetTextSize(), 0);
  EXPECT_EQ(Clipboard_GetText(buffer, sizeof buffer), 0);
}

TEST_F(ClipboardTest, LargeTextRoundTrips) {
  std::string text(300000, 'q');
  text[12345] = '\xE9';
  EXPECT_TRUE(Clipboard_SetText(text.data(), int32_t(text.size())));
  EXPECT_EQ(Clipboard_GetTextSize(), int32_t(text.size()) + 1);
  std::string back(text.size() + 1, '\0');
  EXPECT_EQ(Clipboard_GetText(back.data(), int32_t(back.size())), int32_t(text.size()));
  EXPECT_EQ(back.substr(0, text.size()), text);
}

TEST(Cp1252Test, EveryByteRoundTripsThroughUtf8) {
  for (int b = 1; b < 256; ++b) {
    char in = char(b);
    char utf8[4];
    int64_t n = Cp1252_ToUtf8(&in, 1, utf8);
    ASSERT_EQ(n, Cp1252_Utf8Size(&in, 1));
    char out[4];
    ASSERT_EQ(Cp1252_FromUtf8(utf8, n, out), 1) << b;
    EXPECT_EQ(uint8_t(out[0]), b);
  }
}

TEST(Cp1252Test, TableOfCodePoints) {
  struct Case {
    uint8_t byte;
    uint32_t codePoint;
  };
  const Case cases[] = {{0x41, 0x41},     {0x80, 0x20AC}, {0x85, 0x2026}, {0x8A, 0x0160}, {0x91, 0x2018},
                        {0x99, 0x2122},   {0x9F, 0x0178}, {0x81, 0x0081}, {0x9D, 0x009D}, {0xA0, 0x00A0},
                        {0xFF, 0x00FF}};
  for (const Case& c : cases) {
    EXPECT_EQ(Cp1252_ToCodePoint(c.byte), c.codePoint);
    EXPECT_EQ(Cp1252_FromCodePoint(c.codePoint), c.byte);
  }
  EXPECT_EQ(Cp1252_FromCodePoint(0x2192), -1);
  EXPECT_EQ(Cp1252_FromCodePoint(0x1F600), -1);
}

TEST(Cp1252Test, MalformedUtf8IsDroppedNotMisread) {
  const std::string in = std::string("a\x80" "b\xC3") + "c\xE2\x82" "d\xC0\xAF" "e\xED\xA0\x80" "f";
  char out[32];
  int64_t n = Cp1252_FromUtf8(in.data(), int64_t(in.size()), out);
  EXPECT_EQ(std::string(out, size_t(n)), "abcdef");
}

}  // namespace
