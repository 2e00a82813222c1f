// Math tables, float helpers, powers of two, rounding and the saturating
// conversions.
#include "platform/crc32.h"
#include "platform/mathtables.h"
#include "platform/saturate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

// The usual right-shifting construction of the reflected table, independent of
// the one the platform uses.
uint32_t ReferenceCrcEntry(uint32_t i) {
  uint32_t c = i;
  for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  return c;
}

// Runs first in this file (and alone under ctest): readers that run before
// start-up, such as static constructors, already see the finished tables.
TEST(MathTables, TablesHoldTheirValuesBeforeStartUp) {
  EXPECT_EQ(Math_Pi, 3.1415927f);
  EXPECT_EQ(Crc32_Table[1], 0x77073096u);
  EXPECT_EQ(Crc32_Table[255], 0x2D02EF8Du);
  EXPECT_EQ(Math_ReciprocalTable[0], 0.0f);
  EXPECT_EQ(Math_ReciprocalTable[4], 0.25f);
  EXPECT_EQ(Math_ReciprocalTable[65535], 1.0f / 65535.0f);
}

TEST(MathTables, PiIsThePlatformConstant) {
  Math_Pi = 0.0f;
  Math_InitConstants();
  EXPECT_EQ(Math_Pi, 3.1415927f);
}

TEST(MathTables, ReciprocalTableIsFilledByInit) {
  // Spoil a few entries so the test sees Math_InitTables do the work.
  Math_ReciprocalTable[0] = 5.0f;
  Math_ReciprocalTable[3] = 0.0f;
  Math_ReciprocalTable[65535] = 0.0f;
  Math_InitTables();

  EXPECT_EQ(Math_ReciprocalTable[0], 0.0f);
  EXPECT_FALSE(std::signbit(Math_ReciprocalTable[0]));
  // Entry 3 is the float nearest to 1/3.
  const float third = Math_ReciprocalTable[3];
  const double err = std::fabs(static_cast<double>(third) - 1.0 / 3.0);
  EXPECT_LE(err, std::fabs(static_cast<double>(std::nextafter(third, 1.0f)) - 1.0 / 3.0));
  EXPECT_LE(err, std::fabs(static_cast<double>(std::nextafter(third, 0.0f)) - 1.0 / 3.0));
  EXPECT_EQ(Math_ReciprocalTable[1], 1.0f);
  EXPECT_EQ(Math_ReciprocalTable[2], 0.5f);
  for (int32_t i = 1; i < MATH_RECIPROCAL_COUNT; ++i) {
    volatile float divisor = static_cast<float>(i);
    ASSERT_EQ(Math_ReciprocalTable[i], 1.0f / divisor) << "entry " << i;
  }
}

TEST(MathTables, ReciprocalLookupWrapsAndMirrors) {
  Math_InitTables();
  struct Case {
    int32_t n;
    float expected;
  } cases[] = {
      {0, 0.0f},          {1, 1.0f},           {4, 0.25f},   {-4, -0.25f},      {-1, -1.0f},
      {65535, 1.0f / 65535.0f}, {65536, 0.0f}, {65537, 1.0f}, {65536 + 8, 0.125f}, {-65538, -0.5f},
      {kIntMin, 0.0f},    {kIntMax, 1.0f / 65535.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(Math_Reciprocal(c.n), c.expected) << "n=" << c.n;
}

TEST(MathTables, CrcTableMatchesPublishedTable) {
  Crc32_Table[0] = 1u;
  Crc32_Table[128] = 0u;
  Crc32_InitTable();
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(Crc32_Table[i], ReferenceCrcEntry(i)) << "entry " << i;
  // A few entries as printed in the standard's published table.
  EXPECT_EQ(Crc32_Table[0], 0x00000000u);
  EXPECT_EQ(Crc32_Table[1], 0x77073096u);
  EXPECT_EQ(Crc32_Table[2], 0xEE0E612Cu);
  EXPECT_EQ(Crc32_Table[128], 0xEDB88320u);
  EXPECT_EQ(Crc32_Table[255], 0x2D02EF8Du);
}

TEST(MathFunctions, Abs) {
  EXPECT_EQ(Math_Abs(-3.5f), 3.5f);
  EXPECT_EQ(Math_Abs(2.0f), 2.0f);
  EXPECT_EQ(Math_Abs(-kInf), kInf);
  const float negZero = Math_Abs(-0.0f);
  EXPECT_EQ(negZero, 0.0f);
  EXPECT_TRUE(std::signbit(negZero));  // -0.0 is not below 0
  EXPECT_TRUE(std::isnan(Math_Abs(kNaN)));
}

TEST(MathFunctions, Clamp) {
  struct Case {
    float value, a, b, expected;
  } cases[] = {
      {5, 10, 0, 5},   {-1, 10, 0, 0},  {11, 0, 10, 10}, {11, 10, 0, 10}, {0, 0, 10, 0},
      {10, 0, 10, 10}, {-5, -2, -8, -5}, {-9, -2, -8, -8}, {3, 3, 3, 3},  {-kInf, 0, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Math_Clamp(c.value, c.a, c.b), c.expected) << c.value << " in " << c.a << ".." << c.b;
  // A value that compares false with both bounds comes back unchanged.
  EXPECT_TRUE(std::isnan(Math_Clamp(kNaN, 0.0f, 1.0f)));
}

TEST(MathFunctions, Angle) {
  Math_InitConstants();
  const float pi = 3.1415927f;
  struct Case {
    float x, y, expected;
  } cases[] = {
      {-1.0f, 0.0f, pi},           {-1.0f, -0.0f, pi},       {0.0f, -2.0f, -pi / 2.0f},
      {1.0f, 1.0f, pi / 4.0f},     {0.0f, 0.0f, pi / 2.0f},  {-0.0f, 3.0f, pi / 2.0f},
      {0.0f, -0.0f, pi / 2.0f},    {1.0f, 0.0f, 0.0f},       {1.0f, -1.0f, -pi / 4.0f},
      {-1.0f, 1.0f, 3.0f * pi / 4.0f}, {-1.0f, -1.0f, -3.0f * pi / 4.0f},
      {2.0f, 2.0f * std::sqrt(3.0f), static_cast<float>(std::atan(static_cast<double>(std::sqrt(3.0f))))},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(Math_Angle(c.x, c.y), c.expected) << "(" << c.x << ", " << c.y << ")";
  // Exact for the edge cases that go through pi alone.
  EXPECT_EQ(Math_Angle(-1.0f, 0.0f), pi);
  EXPECT_EQ(Math_Angle(0.0f, 0.0f), pi / 2.0f);
  EXPECT_EQ(Math_Angle(0.0f, -1.0f), -pi / 2.0f);
  EXPECT_TRUE(std::isnan(Math_Angle(kNaN, 1.0f)));
}

TEST(MathFunctions, NextPowerOfTwo) {
  struct Case {
    int32_t n, expected;
  } cases[] = {
      {1, 1},
      {2, 2},
      {3, 4},
      {5, 8},
      {64, 64},
      {65, 128},
      {1000, 1024},
      {0x3FFFFFFF, 0x40000000},
      {0x40000000, 0x40000000},
      // No power of two above 2^30 fits a signed 32-bit value: 0, never negative.
      {0x40000001, 0},
      {kIntMax, 0},
      {0, 0},
      {-1, 0},
      {-64, 0},
      {kIntMin, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Math_NextPowerOfTwo(c.n), c.expected) << "n=" << c.n;
}

TEST(MathFunctions, PrevPowerOfTwo) {
  struct Case {
    int32_t n, expected;
  } cases[] = {
      {1, 1},           {2, 2},          {3, 2},          {64, 64},        {65, 64},
      {127, 64},        {0x40000000, 0x40000000},         {0x40000001, 0x40000000},
      {kIntMax, 0x40000000},             {0, 0},          {-1, 0},         {kIntMin, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Math_PrevPowerOfTwo(c.n), c.expected) << "n=" << c.n;
}

TEST(MathFunctions, RoundHalvesAwayFromZeroAndSaturates) {
  struct Case {
    float x, expected;
  } cases[] = {
      {2.5f, 3.0f},
      {-2.5f, -3.0f},
      {2.49f, 2.0f},
      {-2.49f, -2.0f},
      {0.5f, 1.0f},
      {-0.5f, -1.0f},
      {0.0f, 0.0f},
      {7.0f, 7.0f},
      {-7.0f, -7.0f},
      // Just below one half: adding 0.5 in single precision would give 1.
      {0.49999997f, 0.0f},
      {-0.49999997f, 0.0f},
      // Odd integers above 2^23 stay themselves.
      {8388609.0f, 8388609.0f},
      {-8388609.0f, -8388609.0f},
      {16777215.0f, 16777215.0f},
      // Saturation at the signed 32-bit range; NaN gives 0.
      {1e10f, static_cast<float>(kIntMax)},
      {-1e10f, static_cast<float>(kIntMin)},
      {kInf, static_cast<float>(kIntMax)},
      {-kInf, static_cast<float>(kIntMin)},
      {kNaN, 0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(Math_Round(c.x), c.expected) << "x=" << c.x;
  EXPECT_FALSE(std::signbit(Math_Round(-0.3f)));
}

TEST(MathFunctions, FloatToIntTruncatesAndSaturates) {
  struct Case {
    float x;
    int32_t expected;
  } cases[] = {
      {1.9f, 1},
      {-1.9f, -1},
      {0.0f, 0},
      {-0.0f, 0},
      {2147483520.0f, 2147483520},  // largest float below 2^31
      {2147483648.0f, kIntMax},
      {-2147483648.0f, kIntMin},
      {-2147483904.0f, kIntMin},
      {3e9f, kIntMax},
      {-3e9f, kIntMin},
      {kInf, kIntMax},
      {-kInf, kIntMin},
      {kNaN, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Math_FloatToInt(c.x), c.expected) << "x=" << c.x;
}

// Doubles keep the digits a float cannot: the ends are exact.
TEST(MathFunctions, DoubleToIntTruncatesAndSaturatesAtTheExactEnds) {
  constexpr double kDoubleNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kDoubleInf = std::numeric_limits<double>::infinity();
  struct Case {
    double x;
    int32_t expected;
  } cases[] = {
      {2147483646.9, 2147483646},
      {2147483647.0, kIntMax},
      {2147483647.9, kIntMax},
      {2147483648.0, kIntMax},
      {-2147483647.9, -2147483647},
      {-2147483648.0, kIntMin},
      {-2147483648.9, kIntMin},
      {-2147483649.0, kIntMin},
      {1e300, kIntMax},
      {-1e300, kIntMin},
      {kDoubleInf, kIntMax},
      {-kDoubleInf, kIntMin},
      {kDoubleNaN, 0},
      {-0.5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Math_FloatToInt(c.x), c.expected) << "x=" << c.x;
}

TEST(MathFunctions, SaturateIntClampsSixtyFourBitsToTheThirtyTwoBitRange) {
  struct Case {
    int64_t x;
    int32_t expected;
  } cases[] = {
      {0, 0},
      {-1, -1},
      {int64_t(kIntMax) - 1, kIntMax - 1},
      {kIntMax, kIntMax},
      {int64_t(kIntMax) + 1, kIntMax},
      {int64_t(kIntMin) + 1, kIntMin + 1},
      {kIntMin, kIntMin},
      {int64_t(kIntMin) - 1, kIntMin},
      {std::numeric_limits<int64_t>::max(), kIntMax},
      {std::numeric_limits<int64_t>::min(), kIntMin},
  };
  for (const Case& c : cases) EXPECT_EQ(Math_SaturateInt(c.x), c.expected) << "x=" << c.x;
}

// Time stamps and scaled sizes in 64 bits: 2^63 is exact as a double, so the
// ends are exact too, and the largest double below it still converts.
TEST(MathFunctions, DoubleToInt64TruncatesAndSaturatesAtTheExactEnds) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    double x;
    int64_t expected;
  } cases[] = {
      {0.0, 0},
      {-0.9, 0},
      {1.9, 1},
      {-1.9, -1},
      {9223372036854774784.0, 9223372036854774784},  // largest double below 2^63
      {9223372036854775808.0, kMax},
      {1e300, kMax},
      {std::numeric_limits<double>::infinity(), kMax},
      {-9223372036854774784.0, -9223372036854774784},
      {-9223372036854775808.0, kMin},
      {-1e300, kMin},
      {-std::numeric_limits<double>::infinity(), kMin},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Math_DoubleToInt64(c.x), c.expected) << "x=" << c.x;
}

}  // namespace
