// Number, list and attribute parsing: tables of (function, text, range,
// default) -> (stored value, consumed characters).
#include "platform/parse.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/xml.h"
#include "platform/xml_attributes.h"

namespace {

int Consumed(const char* text, const char* after) { return int(after - text); }

// ---------------------------------------------------------------------------
// Single values.

struct IntCase {
  const char* text;
  int32_t minimum, maximum, fallback;
  int32_t value;
  int consumed;
};

TEST(ParseInt, Table) {
  const IntCase cases[] = {
      {"0x1F", -100, 100, 0, 31, 4},
      {"0X1f", -100, 100, 0, 31, 4},
      {"-0x10", -100, 100, 0, -16, 5},
      {"\"250\"", 0, 127, 0, 127, 5},
      {"\"250\" \t x", 0, 127, 0, 127, 8},
      {"42abc", INT_MIN, INT_MAX, 0, 42, 2},
      {"42 ,7", INT_MIN, INT_MAX, 0, 42, 3},
      {"007", INT_MIN, INT_MAX, 0, 7, 3},
      {"\"-7", INT_MIN, INT_MAX, 0, -7, 3},
      {"-\"7", -10, 10, 4, -4, 0},  // the sign comes after the quote only
      // No digits: the clamped default, nothing consumed.
      {"", 0, 10, 20, 10, 0},
      {"-", -10, 10, 5, -5, 0},
      {" 5", 0, 10, 3, 3, 0},
      {"\"\"", 0, 10, 3, 3, 0},
      {"0x", 0, 10, 3, 3, 0},
      {"0xg", 0, 10, 3, 3, 0},
      {"x", -5, 5, -9, -5, 0},
      // Clamping; below the minimum wins when the range is inverted.
      {"5", 10, 20, 0, 10, 1},
      {"25", 10, 20, 0, 20, 2},
      {"5", 10, 0, 0, 10, 1},
      {"-5", 0, 10, 0, 0, 2},
      // 32-bit wrap.
      {"2147483647", INT_MIN, INT_MAX, 0, INT_MAX, 10},
      {"2147483648", INT_MIN, INT_MAX, 0, INT_MIN, 10},
      {"4294967297", INT_MIN, INT_MAX, 0, 1, 10},
      {"-2147483648", INT_MIN, INT_MAX, 0, INT_MIN, 11},
      {"99999999999999999999", INT_MIN, INT_MAX, 0, 1661992959, 20},
      {"0xFFFFFFFF", INT_MIN, INT_MAX, 0, -1, 10},
      {"0x1FFFFFFFF", INT_MIN, INT_MAX, 0, -1, 11},
      {"-0x80000000", INT_MIN, INT_MAX, 0, INT_MIN, 11},
      {"-", INT_MIN, INT_MAX, INT_MIN, INT_MIN, 0},  // negating the lowest default wraps
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t value = 12345;
    const char* after = String_ParseInt(c.text, &value, c.minimum, c.maximum, c.fallback);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(Consumed(c.text, after), c.consumed);
    EXPECT_EQ(String_ToInt(c.text, c.minimum, c.maximum, c.fallback), c.value);
  }
}

struct UIntCase {
  const char* text;
  uint32_t minimum, maximum, fallback;
  uint32_t value;
  int consumed;
};

TEST(ParseUInt, Table) {
  const UIntCase cases[] = {
      {"-1", 0, 10, 3, 3, 0},
      {"12", 0, UINT_MAX, 0, 12, 2},
      {"\"12\" ", 0, UINT_MAX, 0, 12, 5},
      {"0xff", 0, UINT_MAX, 0, 255, 4},
      {"4294967295", 0, UINT_MAX, 0, UINT_MAX, 10},
      {"4294967296", 0, UINT_MAX, 0, 0, 10},
      {"0xFFFFFFFF", 0, UINT_MAX, 0, UINT_MAX, 10},
      {"0x100000001", 0, UINT_MAX, 0, 1, 11},
      {"300", 0, 255, 0, 255, 3},
      {"3000000000", 0, UINT_MAX, 0, 3000000000u, 10},  // compared unsigned
      {"1", 5, 9, 0, 5, 1},
      {"", 0, 100, 7, 7, 0},
      {"", 0, 5, 7, 5, 0},
  };
  for (const UIntCase& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t value = 12345;
    const char* after = String_ParseUInt(c.text, &value, c.minimum, c.maximum, c.fallback);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(Consumed(c.text, after), c.consumed);
  }
}

struct FloatCase {
  const char* text;
  float minimum, maximum, fallback;
  float value;
  int consumed;
};

TEST(ParseFloat, Table) {
  const std::string huge = "1" + std::string(50, '0');
  const FloatCase cases[] = {
      {"1.25", -FLT_MAX, FLT_MAX, 0, 1.25f, 4},
      {"-.5", -FLT_MAX, FLT_MAX, 0, -0.5f, 3},
      {"3.", -FLT_MAX, FLT_MAX, 0, 3.0f, 2},
      {"1e5", -FLT_MAX, FLT_MAX, 0, 1.0f, 1},
      {"0x10", -FLT_MAX, FLT_MAX, 9, 0.0f, 1},
      {"\"0.5\"", -FLT_MAX, FLT_MAX, 0, 0.5f, 5},
      {"2.75 \tnext", -FLT_MAX, FLT_MAX, 0, 2.75f, 6},
      {"0.1", -FLT_MAX, FLT_MAX, 0, 0.1f, 3},
      {"12.5.3", -FLT_MAX, FLT_MAX, 0, 12.5f, 4},
      {"250.5", 0, 100, 0, 100.0f, 5},
      {"-3", 0, 100, 0, 0.0f, 2},
      {".", -10, 10, 2, 2.0f, 0},
      {"-", -10, 10, 2, -2.0f, 0},
      {"", 0, 1, 5, 1.0f, 0},
      {" 1", -10, 10, 4, 4.0f, 0},
      {huge.c_str(), -FLT_MAX, FLT_MAX, 0, FLT_MAX, 51},  // overflows to infinity, then clamps
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.text);
    float value = 12345;
    const char* after = String_ParseFloat(c.text, &value, c.minimum, c.maximum, c.fallback);
    EXPECT_FLOAT_EQ(value, c.value);
    EXPECT_EQ(Consumed(c.text, after), c.consumed);
  }
}

// A float is the decimal text rounded once to the nearest float, however
// many digits it has: never a sum of rounded digit terms, which drifts.
TEST(ParseFloat, ReadsTheNearestFloat) {
  const std::string tiny = "0." + std::string(44, '0') + "1";          // 1e-45: the smallest float
  const std::string tinier = "0." + std::string(45, '0') + "1";        // 1e-46: rounds to 0
  const std::string longOne = "1." + std::string(60, '0') + "1";       // a digit far below a float's reach
  const std::string halfway = "16777217." + std::string(30, '0');      // halfway between two floats
  const struct {
    std::string text;
    float value;
  } cases[] = {
      {"120.35", 120.35f},
      {"120.350006", 120.350006f},
      {"0.123456789", 0.123456789f},
      {"0.1", 0.1f},
      {"16777217", 16777216.0f},   // ties go to the even float
      {"16777219", 16777220.0f},
      {halfway, 16777216.0f},
      {"16777217.000001", 16777218.0f},
      {"3.4028234", 3.4028234f},
      {"340282346638528859811704183484516925440", FLT_MAX},
      {tiny, 1e-45f},
      {tinier, 0.0f},
      {longOne, 1.0f},
      {".000000059604645", 5.9604645e-8f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    float value = -1;
    const char* after = String_ParseFloat(c.text.c_str(), &value, -FLT_MAX, FLT_MAX, 0);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(Consumed(c.text.c_str(), after), int(c.text.size()));
    // The script tokenizer's form reads the same float.
    int32_t integer = 0, isFloat = 0;
    float number = -1;
    String_ParseNumber(c.text.c_str(), &integer, &number, &isFloat, -FLT_MAX, FLT_MAX, 0);
    if (c.text.find('.') != std::string::npos) {
      EXPECT_EQ(isFloat, 1);
      EXPECT_EQ(number, c.value);
    }
  }
}

// What the writer puts down for a float reads back as that very float, in
// plain decimals the readers take (no exponent), with no more characters
// than the fewest fixed decimals that read back.
TEST(ParseFloat, ShortestWrittenTextsReadBackExactly) {
  std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 120.35f, 1.0f / 3.0f, 16777216.0f, 1e-45f,
                               -1e-45f, 1.17549435e-38f, FLT_MAX, -FLT_MAX, 5e-7f, 123456.79f, 0.999999f};
  uint32_t bits = 0x2545F491u;
  for (int i = 0; i < 20000; ++i) {
    bits ^= bits << 13;
    bits ^= bits >> 17;
    bits ^= bits << 5;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (std::isfinite(f)) values.push_back(f);
  }
  for (float f : values) {
    char text[STRING_FLOAT_SIZE];
    const int n = String_FormatShortestFloat(text, f);
    ASSERT_EQ(n, int(std::strlen(text)));
    ASSERT_EQ(nullptr, std::strpbrk(text, "eEn")) << text;
    float back = 12345;
    const char* after = String_ParseFloat(text, &back, -FLT_MAX, FLT_MAX, 0);
    ASSERT_EQ(Consumed(text, after), n) << text;
    uint32_t a, b;
    std::memcpy(&a, &f, 4);
    std::memcpy(&b, &back, 4);
    ASSERT_EQ(a, b) << text;
    int fewest = 0;
    char fixed[128];
    for (; fewest <= 60; ++fewest) {
      std::snprintf(fixed, sizeof fixed, "%.*f", fewest, double(f));
      float v;
      String_ParseFloat(fixed, &v, -FLT_MAX, FLT_MAX, 0);
      if (v == f) break;
    }
    ASSERT_LE(n, int(std::strlen(fixed))) << text << " against " << fixed;
  }
  char text[STRING_FLOAT_SIZE];
  String_FormatShortestFloat(text, std::numeric_limits<float>::infinity());
  EXPECT_STREQ("340282346638528859811704183484516925440", text);  // as long as any 39 digits: the exact one
  String_FormatShortestFloat(text, std::nanf(""));
  EXPECT_STREQ("0", text);
}

struct NumberCase {
  const char* text;
  float minimum, maximum, fallback;
  int32_t isFloat;
  int32_t integer;
  float value;  // checked when isFloat
  int consumed;
};

TEST(ParseNumber, Table) {
  const NumberCase cases[] = {
      {"42", -1e9f, 1e9f, 0, 0, 42, 0, 2},
      {"-42", -1e9f, 1e9f, 0, 0, -42, 0, 3},
      {"4.5", -1e9f, 1e9f, 0, 1, 4, 4.5f, 3},
      {"-4.5", -1e9f, 1e9f, 0, 1, 4, -4.5f, 4},
      {"7.", -1e9f, 1e9f, 0, 1, 7, 7.0f, 2},
      {"\"1.5\" x", -1e9f, 1e9f, 0, 1, 1, 1.5f, 6},
      {".", -10, 10, 3, 1, 0, 3.0f, 0},
      {"-", -10, 10, 3, 1, 0, -3.0f, 0},
      {"", -10, 10, 30, 1, 0, 10.0f, 0},
      {"8.5", 0, 5, 0, 1, 8, 5.0f, 3},
      // Integers against float bounds: the bound truncated toward zero.
      {"100", 0, 50.9f, 0, 0, 50, 0, 3},
      {"-100", -50.7f, 50, 0, 0, -50, 0, 4},
      {"-5", 1e12f, 2e12f, 0, 0, INT_MAX, 0, 2},  // the bound saturates
      {"5", -2e12f, -1e12f, 0, 0, INT_MIN, 0, 1},
      // The integer wraps at 32 bits before it is compared.
      {"5000000000", -1e10f, 1e10f, 0, 0, 705032704, 0, 10},
      {"3000000000", 0, 1e10f, 0, 0, 0, 0, 10},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t integer = -777, isFloat = -1;
    float value = -777;
    const char* after =
        String_ParseNumber(c.text, &integer, &value, &isFloat, c.minimum, c.maximum, c.fallback);
    EXPECT_EQ(isFloat, c.isFloat);
    EXPECT_EQ(integer, c.integer);
    if (c.isFloat) {
      EXPECT_FLOAT_EQ(value, c.value);
    } else {
      EXPECT_EQ(value, -777);  // an integer result leaves the float alone
    }
    EXPECT_EQ(Consumed(c.text, after), c.consumed);
  }
}

TEST(ParseSingle, NullTexts) {
  int32_t i = 0;
  EXPECT_EQ(String_ParseInt(nullptr, &i, 10, 20, 5), nullptr);
  EXPECT_EQ(i, 10);
  uint32_t u = 0;
  EXPECT_EQ(String_ParseUInt(nullptr, &u, 0, 20, 50), nullptr);
  EXPECT_EQ(u, 20u);
  float f = 0;
  EXPECT_EQ(String_ParseFloat(nullptr, &f, 0, 1, 0.25f), nullptr);
  EXPECT_EQ(f, 0.25f);
  int32_t flag = 0;
  EXPECT_EQ(String_ParseNumber(nullptr, &i, &f, &flag, 0, 1, 3), nullptr);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(flag, 1);
  u = 9;
  EXPECT_EQ(String_ParseIPv4(nullptr, &u), nullptr);
  EXPECT_EQ(u, 0u);
  uint32_t high = 9, low = 9;
  EXPECT_EQ(String_ParseMAC(nullptr, &high, &low), nullptr);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(low, 0u);
  u = 9;
  EXPECT_EQ(String_ParseHex(nullptr, &u), nullptr);
  EXPECT_EQ(u, 0u);
  EXPECT_EQ(String_ToInt(nullptr, -3, 3, -8), -3);
}

struct AddressCase {
  const char* text;
  uint32_t address;
  int consumed;
};

TEST(ParseIPv4, Table) {
  const AddressCase cases[] = {
      {"192.168.1.20", 0xC0A80114u, 12},
      {"10.1", 0x0A010000u, 4},
      {"300.1.1.1", 0xFF010101u, 9},
      {"  \"1.2.3.4\" rest", 0x01020304u, 12},
      {"\t7", 0x07000000u, 2},
      {"-5.1000.0x10.7", 0x00FF1007u, 14},
      {"1.2.3.4.5", 0x01020304u, 7},
      {"1..2", 0x01000200u, 4},
      {"", 0, 0},
      {"abc", 0, 0},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t address = 12345;
    const char* after = String_ParseIPv4(c.text, &address);
    EXPECT_EQ(address, c.address);
    EXPECT_EQ(Consumed(c.text, after), c.consumed);
  }
}

struct MacCase {
  const char* text;
  uint32_t high, low;
  int consumed;
};

TEST(ParseMAC, Table) {
  const MacCase cases[] = {
      {"00:1A:2b:3c:4D:5e", 0x001A2B3Cu, 0x4D5Eu, 17},
      // After the sixth group everything up to the next hex digit is skipped.
      {"\"00-11-22-33-44-55\" next", 0x00112233u, 0x4455u, 21},
      {"123:4:5:6:7:8", 0xFF040506u, 0x0708u, 13},
      {"  AA", 0xAA000000u, 0, 4},
      {"", 0, 0, 0},
  };
  for (const MacCase& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t high = 7, low = 7;
    const char* after = String_ParseMAC(c.text, &high, &low);
    EXPECT_EQ(high, c.high);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(Consumed(c.text, after), c.consumed);
  }
}

TEST(ParseHex, TableAndDigitValues) {
  const AddressCase cases[] = {
      {"ff", 255, 2},          {"DEADbeefZ", 0xDEADBEEFu, 8}, {"1234567890", 0x34567890u, 10},
      {"0x10", 0, 1},          {"xyz", 0, 0},                 {"", 0, 0},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t value = 12345;
    const char* after = String_ParseHex(c.text, &value);
    EXPECT_EQ(value, c.address);
    EXPECT_EQ(Consumed(c.text, after), c.consumed);
  }
  const std::pair<char, int> digits[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10},
                                         {'F', 15}, {'g', 0},  {'G', 0},  {' ', 0},  {'/', 0},
                                         {':', 0},  {'@', 0},  {'`', 0}};
  for (const auto& [c, v] : digits) EXPECT_EQ(Char_HexValue(c), v) << c;
  EXPECT_EQ(Char_HexValue(0x80 + '1'), 0);
}

// ---------------------------------------------------------------------------
// Lists.

constexpr int32_t kUnset = -999;

struct IntListCase {
  const char* text;
  int32_t n, minimum, maximum, fallback;
  std::vector<int32_t> stored;  // the array afterwards, up to its first untouched element
  int32_t count;
};

TEST(ParseIntList, Table) {
  const IntListCase cases[] = {
      {"1, 2,3", 2, -100, 100, 0, {1, 2}, 2},
      {",5", 3, -100, 100, 9, {9}, 0},
      {"1,,2", 3, -100, 100, 9, {1, 9}, 1},
      {"\"1,2,3\"", 5, -100, 100, 0, {1, 2, 3}, 3},
      {"1 2 3", 3, -100, 100, 0, {1, 2, 3}, 3},
      {"7,8,", 5, -100, 100, 0, {7, 8}, 2},
      {"300,-5,0x10", 5, 0, 255, 0, {255, 0, 16}, 3},
      {"-", 2, -100, 100, 4, {-4}, 0},
      {"", 3, 0, 10, 1, {}, 0},
      {"1,2", 0, 0, 10, 1, {}, 0},
  };
  for (const IntListCase& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t array[8];
    std::fill(std::begin(array), std::end(array), kUnset);
    int32_t count = -1;
    String_ParseIntList(c.text, array, &count, c.n, c.minimum, c.maximum, c.fallback);
    EXPECT_EQ(count, c.count);
    std::vector<int32_t> stored;
    for (int32_t v : array) {
      if (v == kUnset) break;
      stored.push_back(v);
    }
    EXPECT_EQ(stored, c.stored);
  }
  // A null count and a null array are allowed.
  int32_t one = kUnset;
  String_ParseIntList("5,6", &one, nullptr, 1, 0, 10, 0);
  EXPECT_EQ(one, 5);
  int32_t count = -1;
  String_ParseIntList("5,6,7", nullptr, &count, 8, 0, 10, 0);
  EXPECT_EQ(count, 3);
  String_ParseIntList(nullptr, nullptr, &count, 8, 0, 10, 0);
  EXPECT_EQ(count, 0);
}

TEST(ParseUIntList, NoSignAndUnsignedRange) {
  uint32_t array[4] = {1, 1, 1, 1};
  int32_t count = -1;
  String_ParseUIntList("4294967295,-2,3", array, &count, 4, 0, UINT_MAX, 77);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(array[0], UINT_MAX);
  EXPECT_EQ(array[1], 77u);  // the failed value's default, uncounted
  EXPECT_EQ(array[2], 1u);
}

TEST(ParseFloatList, NeverMoreThanN) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += std::to_string(i) + ".5,";
  float array[5] = {-1, -1, -1, -1, -1};
  int32_t count = -1;
  String_ParseFloatList(text.c_str(), array, &count, 3, -FLT_MAX, FLT_MAX, 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(array[0], 1.5f);
  EXPECT_EQ(array[1], 2.5f);
  EXPECT_EQ(array[2], 3.5f);
  EXPECT_EQ(array[3], -1.0f);
  String_ParseFloatList("0.25, .5,x", array, &count, 5, 0, 0.4f, 9);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(array[0], 0.25f);
  EXPECT_EQ(array[1], 0.4f);
  EXPECT_EQ(array[2], 0.4f);  // the default 9, clamped, uncounted
}

// ---------------------------------------------------------------------------
// Convenience forms.

TEST(ParseConvenience, GetIntGetFloat) {
  cstring<16> text("\"12\"");
  int32_t out = 0;
  EXPECT_EQ(String_GetInt(&text, &out, 0, 100, 5), 12);
  EXPECT_EQ(out, 12);
  EXPECT_EQ(String_GetInt(nullptr, &out, 10, 100, 5), 10);
  EXPECT_EQ(out, 10);
  EXPECT_EQ(String_GetInt(&text, nullptr, 0, 10, 5), 10);
  string noStorage;
  EXPECT_EQ(String_GetInt(&noStorage, nullptr, 0, 10, 5), 5);

  cstring<16> f("2.5 ");
  float fout = 0;
  EXPECT_EQ(String_GetFloat(&f, &fout, 0, 10, 1), 2.5f);
  EXPECT_EQ(fout, 2.5f);
  EXPECT_EQ(String_GetFloat(nullptr, &fout, 0, 10, 11), 10.0f);
  EXPECT_EQ(fout, 10.0f);
}

struct TokenCase {
  const char* text;
  int32_t size;
  const char* delimiters;
  const char* token;
  int consumed;
};

TEST(ReadTokenToBuffer, Table) {
  const TokenCase cases[] = {
      {"\"abcdefghij\" rest", 4, " ", "abc", 13},
      {"word next", 16, " ", "word", 5},
      {"a,b", 16, ",", "a", 1},
      {"abc def", 16, "", "abc def", 7},
      {"'x y'z", 16, " ", "x y", 5},
      {"\"a\\\"b\"", 16, " ", "a\\", 4},  // no escapes: the backslash is a character
      {"  lead", 16, " ", "", 2},
      {"\"unterminated", 16, " ", "unterminated", 13},
      {"a\tb", 16, nullptr, "a", 2},
      {"abcdef", 1, " ", "", 6},
      {"abcdef", 0, " ", "", 6},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.text);
    char buffer[32];
    std::memset(buffer, 'Z', sizeof buffer);
    const char* after = String_ReadTokenToBuffer(c.text, buffer, c.size, c.delimiters);
    EXPECT_EQ(Consumed(c.text, after), c.consumed);
    if (c.size > 0) {
      EXPECT_STREQ(buffer, c.token);
    } else {
      EXPECT_EQ(buffer[0], 'Z');  // a zero size stores nothing
    }
  }
  char buffer[8] = "old";
  EXPECT_EQ(String_ReadTokenToBuffer(nullptr, buffer, 8, " "), nullptr);
  EXPECT_STREQ(buffer, "");
  EXPECT_NE(String_ReadTokenToBuffer("x y", nullptr, 8, " "), nullptr);
}

// ---------------------------------------------------------------------------
// Attribute getters.

class AttributeGetters : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Xml_Parse(&document_,
                        R"(<T i="5" l="1,2,3" f="0.5,1.5" u="4000000000" ip="10.0.0.1" )"
                        R"(s="some text" c="4,5" big="900"/>)",
                        nullptr, nullptr),
              1);
    tag_ = document_.tags.first;
    ASSERT_NE(tag_, nullptr);
  }
  XML_ATTRIBUTE_LIST* attributes() { return &tag_->attributes; }
  bool has(const char* name) { return tag_->findAttribute(name) != nullptr; }

  XmlDocument document_;
  XML_TAG* tag_ = nullptr;
};

TEST_F(AttributeGetters, ReadDeleteAndDefaultOnSecondCall) {
  int32_t i = 0;
  EXPECT_TRUE(AttributeList_GetIntList(attributes(), "i", &i, 0, 10, 7, 1));
  EXPECT_EQ(i, 5);
  EXPECT_FALSE(has("i"));
  EXPECT_FALSE(AttributeList_GetIntList(attributes(), "i", &i, 0, 10, 7, 1));
  EXPECT_EQ(i, 7);

  int32_t big = 0;
  EXPECT_TRUE(AttributeList_GetIntList(attributes(), "big", &big, 0, 127, 0, 1));
  EXPECT_EQ(big, 127);

  int32_t list[4] = {0, 0, 0, -1};
  EXPECT_TRUE(AttributeList_GetIntList(attributes(), "l", list, 0, 10, 0, 3));
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[1], 2);
  EXPECT_EQ(list[2], 3);
  EXPECT_EQ(list[3], -1);

  float f[2] = {};
  EXPECT_TRUE(AttributeList_GetFloatList(attributes(), "f", f, 0, 10, 0, 2));
  EXPECT_EQ(f[0], 0.5f);
  EXPECT_EQ(f[1], 1.5f);
  EXPECT_FALSE(AttributeList_GetFloatList(attributes(), "f", f, 0, 10, 3.5f, 2));
  EXPECT_EQ(f[0], 3.5f);
  EXPECT_EQ(f[1], 1.5f);

  uint32_t u = 0;
  EXPECT_TRUE(AttributeList_GetUIntList(attributes(), "u", &u, 0, UINT_MAX, 0, 1));
  EXPECT_EQ(u, 4000000000u);
  EXPECT_FALSE(AttributeList_GetUIntList(attributes(), "u", &u, 0, UINT_MAX, 6, 1));
  EXPECT_EQ(u, 6u);

  uint32_t address = 0;
  EXPECT_TRUE(AttributeList_GetIPv4(attributes(), "ip", &address, 0));
  EXPECT_EQ(address, 0x0A000001u);
  EXPECT_FALSE(AttributeList_GetIPv4(attributes(), "ip", &address, 0x7F000001u));
  EXPECT_EQ(address, 0x7F000001u);

  int32_t c[4] = {-1, -1, -1, -1};
  int32_t count = -1;
  EXPECT_TRUE(AttributeList_GetIntListCount(attributes(), "c", c, &count, 4, 0, 10, 0));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(c[0], 4);
  EXPECT_EQ(c[1], 5);
  c[0] = 42;
  EXPECT_FALSE(AttributeList_GetIntListCount(attributes(), "c", c, &count, 4, 0, 10, 0));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(c[0], 42);  // untouched

  // Without an output the value is lent and the attribute stays.
  string* lent = AttributeList_GetString(attributes(), "s", nullptr);
  ASSERT_NE(lent, nullptr);
  EXPECT_STREQ(lent->c_str(), "some text");
  EXPECT_TRUE(has("s"));
  dstring copy;
  EXPECT_EQ(AttributeList_GetString(attributes(), "s", &copy), &copy);
  EXPECT_STREQ(copy.c_str(), "some text");
  EXPECT_FALSE(has("s"));
  EXPECT_EQ(AttributeList_GetString(attributes(), "s", &copy), nullptr);
  EXPECT_STREQ(copy.c_str(), "some text");

  // Reading every attribute empties the tree.
  EXPECT_EQ(attributes()->count, 0);
  EXPECT_EQ(attributes()->root, nullptr);
}

TEST_F(AttributeGetters, StringNamesNullListsAndNullOutputs) {
  cstring<8> name("i");
  int32_t i = 0;
  EXPECT_TRUE(AttributeList_GetIntList(attributes(), &name, &i, 0, 10, 0, 1));
  EXPECT_EQ(i, 5);
  EXPECT_FALSE(AttributeList_GetIntList(nullptr, &name, &i, 0, 10, 3, 1));
  EXPECT_EQ(i, 3);
  EXPECT_FALSE(AttributeList_GetIntList(attributes(), static_cast<const string*>(nullptr), &i, 0,
                                        10, 4, 1));
  EXPECT_EQ(i, 4);
  // A null output reads and deletes.
  EXPECT_TRUE(AttributeList_GetIntList(attributes(), "l", nullptr, 0, 10, 0, 3));
  EXPECT_FALSE(has("l"));
  // Names compare byte-wise.
  EXPECT_FALSE(AttributeList_GetIntList(attributes(), "IP", &i, 0, 10, 0, 1));
  EXPECT_TRUE(has("ip"));
}

}  // namespace
