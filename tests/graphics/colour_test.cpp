// Colour-word arithmetic and float conversions.
#include "graphics/colour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "graphics/colour_testing.h"

namespace {

struct BinaryCase {
  const char* name;
  ColourWord a;
  ColourWord b;
  ColourWord expected;
};

TEST(ColourTest, AddCapsChannelsAndAlphaAndOrsModes) {
  const BinaryCase cases[] = {
      {"plain", ColourWord_Make(10, 20, 30, 4, 0), ColourWord_Make(1, 2, 3, 5, 0),
       ColourWord_Make(11, 22, 33, 9, 0)},
      {"caps at 255 and 63", ColourWord_Make(200, 10, 255, 40, 1), ColourWord_Make(100, 20, 1, 30, 2),
       ColourWord_Make(255, 30, 255, 63, 3)},
      {"zero", 0, 0, 0},
  };
  for (const BinaryCase& c : cases) EXPECT_EQ(Colour_Add(c.a, c.b), c.expected) << c.name;
}

TEST(ColourTest, MultiplyClampsRedAndBlueToOneButNotGreen) {
  const BinaryCase cases[] = {
      {"all zero", 0, 0x3FFFFFFFu, 0x00010001u},
      {"halves", ColourWord_Make(64, 64, 64, 32, 1), ColourWord_Make(127, 127, 127, 32, 0),
       ColourWord_Make(63, 63, 63, 16, 1)},
      {"caps at 255", ColourWord_Make(255, 255, 255, 63, 2), ColourWord_Make(255, 255, 255, 63, 1),
       ColourWord_Make(255, 255, 255, 62, 3)},
  };
  for (const BinaryCase& c : cases) EXPECT_EQ(Colour_Multiply(c.a, c.b), c.expected) << c.name;
}

TEST(ColourTest, BrightenClampsToOneThroughTwoFiftyFiveAndKeepsTopByte) {
  struct Case {
    ColourWord c;
    int32_t amount;
    ColourWord expected;
  } cases[] = {
      {0x5A102030u, -300, 0x5A010101u},
      {0x5A102030u, 10, 0x5A1A2A3Au},
      {0x00F0F0F0u, 100, 0x00FFFFFFu},
      {0x00000000u, 0, 0x00010101u},
      {0x00102030u, std::numeric_limits<int32_t>::min(), 0x00010101u},
      {0x00102030u, std::numeric_limits<int32_t>::max(), 0x00FFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(Colour_Brighten(c.c, c.amount), c.expected) << c.amount;
}

TEST(ColourTest, GreyWeightsChannelsAndNeverGivesZero) {
  EXPECT_EQ(Colour_Grey(0xC0000000u | (100u << 16) | (150u << 8) | 50u), 0xC07B7B7Bu);  // 123
  EXPECT_EQ(Colour_Grey(0x20000000u), 0x20010101u);
  EXPECT_EQ(Colour_Grey(0x00FFFFFFu), 0x00FFFFFFu);
}

TEST(ColourTest, FromFloatsTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float r, g, b, a;
    uint32_t mode;
    ColourWord expected;
  } cases[] = {
      {0, 0, 0, 0, 0, 0x80000000u},              // transparent in opaque mode: additive, alpha 0
      {1, 1, 1, 1, 0, 0x207F7F7Fu},              // channels 127, alpha 32, mode 0
      {0, 0, 0, 0.5f, 1, 0x50000000u},           // alpha (64 + 2) / 4 = 16
      {2, -1, nan, 1, 2, 0xA07F0000u},           // clamped; NaN gives 0
      {0.5f, 0.25f, 0.75f, 0.01f, 0, 0x8040205Fu},  // alpha 1 -> field 0 -> bit 31
      {0, 0, 0, 0, 1, 0x40000000u},              // mode 1 with zero alpha stays mode 1
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColourWord_FromFloats(c.r, c.g, c.b, c.a, c.mode), c.expected) << std::hex << c.expected;
}

TEST(ColourTest, ChannelFromFloat) {
  EXPECT_EQ(ColourWord_ChannelFromFloat(0.0f), 0u);
  EXPECT_EQ(ColourWord_ChannelFromFloat(1.0f), 127u);
  EXPECT_EQ(ColourWord_ChannelFromFloat(0.5f), 64u);
  EXPECT_EQ(ColourWord_ChannelFromFloat(-3.0f), 0u);
  EXPECT_EQ(ColourWord_ChannelFromFloat(std::numeric_limits<float>::infinity()), 127u);
  EXPECT_EQ(ColourWord_ChannelFromFloat(std::numeric_limits<float>::quiet_NaN()), 0u);
}

TEST(ColourTest, ToFloatsTable) {
  struct Case {
    ColourWord word;
    float r, g, b, a;
  } cases[] = {
      {0x00FFFFFFu, 1, 1, 1, 1},                         // bit 7 counts as 127; opaque by mode 0
      {0x00000000u, 0, 0, 0, 1},
      {0x507F0040u, 1, 0, 64 / 127.0f, 64 / 127.0f},     // mode 1, alpha 16
      {0x40000000u, 0, 0, 0, 0},                         // mode 1, alpha 0
      {0x287F7F7Fu, 1, 1, 1, 1},                         // alpha field 40 counts as full
      {0x1F000000u, 0, 0, 0, 124 / 127.0f},
  };
  for (const Case& c : cases) {
    ColourFloats f = ColourWord_ToFloats(c.word);
    EXPECT_FLOAT_EQ(f.red, c.r) << std::hex << c.word;
    EXPECT_FLOAT_EQ(f.green, c.g) << std::hex << c.word;
    EXPECT_FLOAT_EQ(f.blue, c.b) << std::hex << c.word;
    EXPECT_FLOAT_EQ(f.alpha, c.a) << std::hex << c.word;
  }
}

TEST(ColourTest, RoundTripOfEveryChannelValue) {
  for (uint32_t v = 0; v <= 127; ++v) {
    ColourWord w = ColourWord_Make(v, 127 - v, v, 32, 1);
    ColourFloats f = ColourWord_ToFloats(w);
    EXPECT_EQ(ColourWord_FromFloats(f.red, f.green, f.blue, f.alpha, 1), w) << v;
  }
}

TEST(ColourTest, HolderKeepsWordAndReportsMode) {
  ColourWordHolder holder;
  EXPECT_EQ(ColourWord_Get(&holder), 0u);
  ColourWord_Set(&holder, 0xC0123456u);
  EXPECT_EQ(ColourWord_Get(&holder), 0xC0123456u);
  EXPECT_EQ(ColourWord_GetBlendMode(&holder), 3u);
  ColourWord_Set(nullptr, 1);
  EXPECT_EQ(ColourWord_Get(nullptr), 0u);
}

}  // namespace
