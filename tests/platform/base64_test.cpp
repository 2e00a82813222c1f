// Base64 over caller buffers and platform strings, and CRC-32.
#include "platform/base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/crc32.h"
#include "platform/memory.h"
#include "platform/strings.h"
#include "platform/platform_helper.h"

namespace {

// Encodes into a heap buffer of exactly Base64_EncodedSize bytes, so that
// AddressSanitizer reports any byte written past it.
std::string Encode(const std::string& data) {
  const size_t size = Base64_EncodedSize(data.size());
  std::unique_ptr<char[]> out(new char[size]);
  EXPECT_EQ(Base64_Encode(out.get(), data.data(), data.size()), size);
  EXPECT_EQ(out[size - 1], 0);
  return std::string(out.get());
}

// Decodes into a heap buffer of exactly Base64_DecodedSize bytes.
std::string Decode(const char* text) {
  const size_t size = Base64_DecodedSize(text);
  std::unique_ptr<uint8_t[]> out(new uint8_t[size]);
  const size_t n = Base64_Decode(out.get(), text);
  EXPECT_LT(n, size);
  EXPECT_EQ(out[n], 0) << "a zero byte follows the data";
  return std::string(reinterpret_cast<const char*>(out.get()), n);
}

struct Decoded {
  bool ok;
  std::string bytes;
};

Decoded DecodeString(const char* text) {
  uint8_t* out = reinterpret_cast<uint8_t*>(uintptr_t{1});  // must be overwritten
  int32_t size = -1;
  Decoded result{Base64_DecodeString(text, text ? std::strlen(text) : 0, &out, &size), {}};
  // The text test says beforehand what the decoder takes.
  EXPECT_EQ(result.ok, Base64_IsText(text, text ? std::strlen(text) : 0)) << (text ? text : "null");
  if (result.ok) {
    EXPECT_NE(out, nullptr);
    EXPECT_GE(Mem_GetSize(out, MEM_TAG_NONE), size + 1) << "room for the data and its zero byte";
    EXPECT_EQ(out[size], 0);
    result.bytes.assign(reinterpret_cast<const char*>(out), size_t(size));
    Mem_FreeUntagged(out);
  } else {
    EXPECT_EQ(out, nullptr) << "nothing is left for the caller to free";
    EXPECT_EQ(size, 0);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Encoder and decoder over caller buffers

struct Vector {
  const char* data;
  const char* text;
};

// RFC 4648, section 10, and the three bytes of "Man".
const Vector kVectors[] = {
    {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"Man", "TWFu"},
    {"Ma", "TWE="},   {"M", "TQ=="},
};

TEST(Base64, KnownVectorsEncode) {
  for (const Vector& v : kVectors) EXPECT_EQ(Encode(v.data), v.text) << v.data;
  const std::string allHigh("\xFB\xFF\xBF", 3);
  EXPECT_EQ(Encode(allHigh), "+/+/") << "the last two alphabet characters";
}

TEST(Base64, SizeFunctions) {
  struct Case {
    size_t n, encoded;
  } cases[] = {{0, 1}, {1, 5}, {2, 5}, {3, 5}, {4, 9}, {6, 9}, {7, 13}, {300, 401}};
  for (const Case& c : cases) EXPECT_EQ(Base64_EncodedSize(c.n), c.encoded) << c.n;

  struct Text {
    const char* text;
    size_t decoded;
  } texts[] = {
      {"TWE=", 4},        // k = 3
      {"TWFu", 4},        {"TQ==", 4}, {"", 1}, {nullptr, 1},
      {"Zm9vY", 7},       // k = 5: room for a second group
      {"Zm9v\nYmFy", 4},  // only the leading run counts
      {"!Zm9v", 1},
  };
  for (const Text& t : texts) EXPECT_EQ(Base64_DecodedSize(t.text), t.decoded) << (t.text ? t.text : "null");
}

TEST(Base64, KnownVectorsDecode) {
  for (const Vector& v : kVectors) EXPECT_EQ(Decode(v.text), v.data) << v.text;
  EXPECT_EQ(Decode("+/+/"), std::string("\xFB\xFF\xBF", 3));
}

// The decoder never fails: the first byte outside the alphabet ends the input
// and nothing after it is read.
TEST(Base64, DecoderStopsAtTheFirstForeignByte) {
  struct Case {
    const char* text;
    const char* bytes;
  } cases[] = {
      {"Zm9v!garbage", "foo"},  {"!Zm9v", ""},        {"Zm9v\nYmFy", "foo"}, {"Zm9vYmE=Zm9v", "fooba"},
      {"Zm9vY", "foo"},         // a single character left gives nothing
      {"Zm9vYm", "foob"},       {"Zm9vYmE", "fooba"}, {"Z", ""},           {"Zm8 =", "fo"},
      {"Zg", "f"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.text), c.bytes) << c.text;

  uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_EQ(Base64_Decode(out, nullptr), 0u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(Base64_Decode(nullptr, "Zm9v"), 0u);
  char text[8];
  EXPECT_EQ(Base64_Encode(nullptr, "abc", 3), 0u);
  EXPECT_EQ(Base64_Encode(text, nullptr, 3), 1u) << "null data is no data";
  EXPECT_STREQ(text, "");
}

TEST(Base64, RandomRoundTrips) {
  std::mt19937 random(20240611u);
  for (size_t n = 0; n <= 200; ++n) {
    std::string data(n, '\0');
    for (char& c : data) c = char(random());
    const std::string text = Encode(data);
    ASSERT_EQ(text.size(), (n + 2) / 3 * 4);
    ASSERT_EQ(Decode(text.c_str()), data) << n;
    if (n == 0) continue;  // no base64 character: the wrapper reports it
    Decoded viaString = DecodeString(text.c_str());
    ASSERT_TRUE(viaString.ok) << n;
    ASSERT_EQ(viaString.bytes, data) << n;
  }
  // Every byte value.
  std::string all(256, '\0');
  for (int i = 0; i < 256; ++i) all[size_t(i)] = char(i);
  EXPECT_EQ(Decode(Encode(all).c_str()), all);
}

// ---------------------------------------------------------------------------
// String wrappers

TEST(Base64Strings, EncodeToStringAppends) {
  dstring s;
  s.set("data=");
  EXPECT_TRUE(Base64_EncodeToString(&s, "foobar", 6));
  EXPECT_STREQ(s.c_str(), "data=Zm9vYmFy");
  EXPECT_TRUE(Base64_EncodeToString(&s, "M", 1));
  EXPECT_STREQ(s.c_str(), "data=Zm9vYmFyTQ==");

  EXPECT_FALSE(Base64_EncodeToString(&s, "abc", 0)) << "no data";
  EXPECT_FALSE(Base64_EncodeToString(&s, nullptr, 3));
  EXPECT_FALSE(Base64_EncodeToString(nullptr, "abc", 3));
  EXPECT_STREQ(s.c_str(), "data=Zm9vYmFyTQ==");

  // A long text grows the string.
  std::string big(3000, 'x');
  dstring grown(16);
  EXPECT_TRUE(Base64_EncodeToString(&grown, big.data(), big.size()));
  EXPECT_EQ(grown.length, 4000);
  EXPECT_EQ(DecodeString(grown.c_str()).bytes, big);

  // A fixed string is never left holding a cut-off text.
  cstring<16> small("id:");
  EXPECT_FALSE(Base64_EncodeToString(&small, "foobarfoobar", 12));
  EXPECT_STREQ(small.c_str(), "id:");
  EXPECT_TRUE(Base64_EncodeToString(&small, "foobar", 6));
  EXPECT_STREQ(small.c_str(), "id:Zm9vYmFy");
}

TEST(Base64Strings, DecodeStringSkipsWhiteSpace) {
  const char* wrapped[] = {
      "Zm9v\nYmFy",      "Zm9v\r\nYmFy\r\n", " Zm9v YmFy ", "\tZm\t9vYm\tFy",
      "Zm9vYmFy\n\n",    "Z\nm\n9\nv\nY\nm\nF\ny", "Zm9v\v\fYmFy",
  };
  for (const char* text : wrapped) {
    Decoded d = DecodeString(text);
    EXPECT_TRUE(d.ok) << text;
    EXPECT_EQ(d.bytes, "foobar") << text;
  }
  Decoded padded = DecodeString("Zm9v\r\nYmE=\r\n");
  EXPECT_TRUE(padded.ok);
  EXPECT_EQ(padded.bytes, "fooba");
  Decoded unpadded = DecodeString("Zm8");
  EXPECT_TRUE(unpadded.ok);
  EXPECT_EQ(unpadded.bytes, "fo");

  // The same through a platform string and through a counted text.
  dstring s;
  s.set("TW\nFu");
  uint8_t* out = nullptr;
  int32_t size = 0;
  ASSERT_TRUE(Base64_DecodeString(&s, &out, &size));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(size)), "Man");
  Mem_FreeUntagged(out);
  const char counted[] = {'T', 'W', 'F', 'u', 'T', 'Q'};  // no terminator
  ASSERT_TRUE(Base64_DecodeString(counted, 4, &out, &size));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(size)), "Man");
  Mem_FreeUntagged(out);
}

// Any character other than the alphabet, white space and the closing '='
// makes the text malformed; it is reported, never half decoded.
TEST(Base64Strings, DecodeStringRejectsMalformedText) {
  const char* malformed[] = {
      "",          "\n \t\r",   "====",     // no base64 character at all
      "Zm9v!",     "Zm9v-YmFy", "Zm9v_",    "Zm9v\x80", "Zm9v.YmFy",  // foreign characters
      "Zg==Zm8=",  "Zm=9v",     "Zg=",      "Zg===",    "Zm9v=",      // misplaced or excess '='
      "Zm9vY",     "Z",                                               // a lone final character
  };
  for (const char* text : malformed) {
    Error_Set(nullptr);
    Decoded d = DecodeString(text);
    EXPECT_FALSE(d.ok) << text;
    EXPECT_EQ(LastError(), "Invalid Parameter") << text;
  }

  MemStats before{};
  Mem_GetStats(&before);
  uint8_t* out = nullptr;
  int32_t size = 0;
  EXPECT_FALSE(Base64_DecodeString(nullptr, 0, &out, &size));
  EXPECT_FALSE(Base64_DecodeString("Zm9v", 4, nullptr, &size));
  EXPECT_FALSE(Base64_DecodeString("Zm9v", 4, &out, nullptr));
  EXPECT_FALSE(Base64_IsText(nullptr, 0));
  string noStorage;
  EXPECT_FALSE(Base64_DecodeString(&noStorage, &out, &size));
  EXPECT_FALSE(Base64_DecodeString(static_cast<const string*>(nullptr), &out, &size));
  // A length beyond the signed 32-bit range is refused before anything is read.
  EXPECT_FALSE(Base64_DecodeString("Zm9v", size_t(INT32_MAX) + 1, &out, &size));
  EXPECT_EQ(out, nullptr);
  MemStats after{};
  Mem_GetStats(&after);
  EXPECT_EQ(after.blocks, before.blocks) << "no temporary block is left behind";
}

// ---------------------------------------------------------------------------
// CRC-32

TEST(Crc32, KnownValues) {
  struct Case {
    const char* text;
    uint32_t crc;
  } cases[] = {
      {"123456789", 0xCBF43926u},
      {"", 0u},
      {"a", 0xE8B7BE43u},
      {"abc", 0x352441C2u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Case& c : cases) EXPECT_EQ(Crc32_Compute(c.text, std::strlen(c.text)), c.crc) << c.text;
  EXPECT_EQ(Crc32_Compute(nullptr, 5), 0u);
  const uint8_t zeros[4] = {0, 0, 0, 0};
  EXPECT_EQ(Crc32_Compute(zeros, 4), 0x2144DF1Cu);

  // The start-up rebuild of the table changes nothing.
  Crc32_InitTable();
  EXPECT_EQ(Crc32_Compute("123456789", 9), 0xCBF43926u);
}

TEST(Crc32, IncrementalUpdateMatchesOneShot) {
  std::mt19937 random(7u);
  std::vector<uint8_t> data(257);
  for (uint8_t& b : data) b = uint8_t(random());
  const uint32_t whole = Crc32_Compute(data.data(), data.size());
  for (size_t split = 0; split <= data.size(); ++split) {
    uint32_t crc = Crc32_Compute(data.data(), split);
    crc = Crc32_Update(crc, data.data() + split, data.size() - split);
    ASSERT_EQ(crc, whole) << split;
  }
  // Starting from 0 and feeding three pieces.
  uint32_t crc = Crc32_Update(0, "1234", 4);
  crc = Crc32_Update(crc, "5", 1);
  crc = Crc32_Update(crc, "6789", 4);
  EXPECT_EQ(crc, 0xCBF43926u);
  EXPECT_EQ(Crc32_Update(crc, nullptr, 3), crc);
  EXPECT_EQ(Crc32_Update(crc, "x", 0), crc);
}

}  // namespace
