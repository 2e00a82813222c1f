// Decoders and code-point sets of the text engine.
#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/text_decode.h"

namespace {

// The number of values in a set.
size_t Count(const CodepointSet& set) { return size_t(std::distance(set.begin(), set.end())); }

struct Step {
  uint32_t codepoint;
  uint32_t length;
};

// Decodes the whole string with the iterator.
std::vector<Step> DecodeAll(const std::string& text, int32_t encoding) {
  StringDecoder decoder(text, encoding);
  std::vector<Step> steps;
  for (auto it = decoder.begin(); it.hasNext();) {
    DecodedCodepoint d = it.next();
    steps.push_back({d.codepoint, d.length});
  }
  return steps;
}

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::vector<Step> expected;
};

TEST(TextDecode, Utf8Table) {
  const uint32_t R = CODEPOINT_REPLACEMENT;
  const std::vector<Utf8Case> cases = {
      {"ascii", "Az", {{'A', 1}, {'z', 1}}},
      {"two bytes", "\xC3\xA9", {{0xE9, 2}}},
      {"euro", "\xE2\x82\xAC", {{0x20AC, 3}}},
      {"overlong three", "\xE0\x80\x80", {{R, 1}, {R, 1}, {R, 1}}},
      {"surrogate", "\xED\xA0\x80", {{R, 1}, {R, 1}, {R, 1}}},
      {"above max", std::string("\xF4\x90\x80\x80", 4), {{R, 1}, {R, 1}, {R, 1}, {R, 1}}},
      {"max", "\xF4\x8F\xBF\xBF", {{0x10FFFF, 4}}},
      {"overlong four", "\xF0\x80\x80\x80", {{R, 1}, {R, 1}, {R, 1}, {R, 1}}},
      {"truncated lead at end", "a\xC3", {{'a', 1}, {R, 1}}},
      {"stray continuation", "\x80" "b", {{R, 1}, {'b', 1}}},
      {"C0 overlong lead", "\xC0\xAF", {{R, 1}, {R, 1}}},
      {"F5 lead", "\xF5\x80", {{R, 1}, {R, 1}}},
      {"bad continuation resumes", "\xE2\x28\xA1", {{R, 1}, {'(', 1}, {R, 1}}},
      {"nul is a character", std::string("\0x", 2), {{0, 1}, {'x', 1}}},
  };
  for (const Utf8Case& c : cases) {
    std::vector<Step> got = DecodeAll(c.bytes, TEXT_ENCODING_UTF8);
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].codepoint, c.expected[i].codepoint) << c.name << " #" << i;
      EXPECT_EQ(got[i].length, c.expected[i].length) << c.name << " #" << i;
    }
  }
}

TEST(TextDecode, Cp1252AndAsciiTables) {
  struct Case {
    uint8_t byte;
    uint32_t cp1252;
    uint32_t ascii;
  };
  const Case cases[] = {
      {0x41, 0x41, 0x41},     {0x80, 0x20AC, 0xFFFD}, {0x81, 0xFFFD, 0xFFFD}, {0x85, 0x2026, 0xFFFD},
      {0x8D, 0xFFFD, 0xFFFD}, {0x9F, 0x0178, 0xFFFD}, {0xA0, 0xA0, 0xFFFD},   {0xE9, 0xE9, 0xFFFD},
      {0xFF, 0xFF, 0xFFFD},   {0x7F, 0x7F, 0x7F},
  };
  for (const Case& c : cases) {
    std::string text(1, char(c.byte));
    DecodedCodepoint d = StringDecoder(text, TEXT_ENCODING_CP1252).at(0);
    EXPECT_EQ(d.codepoint, c.cp1252) << int(c.byte);
    EXPECT_EQ(d.length, 1u);
    EXPECT_EQ(StringDecoder(text, TEXT_ENCODING_ASCII).at(0).codepoint, c.ascii) << int(c.byte);
  }
  std::string ab = "ab";
  StringDecoder cp(ab, TEXT_ENCODING_CP1252);
  EXPECT_EQ(cp.encoding(), 2);
  EXPECT_EQ(cp.at(1).index, 1u);
}

TEST(TextDecode, OutOfRangePositionsThrowWithTheirTexts) {
  std::string text = "\xE2\x82\xAC";
  StringDecoder decoder(text, TEXT_ENCODING_UTF8);
  EXPECT_EQ(decoder.nextIndex(0), 3u);
  EXPECT_EQ(decoder.at(0).codepoint, 0x20ACu);
  try {
    decoder.at(3);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "StringDecoder index out of bounds");
  }
  EXPECT_THROW(decoder.nextIndex(7), std::runtime_error);
  auto it = decoder.begin();
  it.next();
  EXPECT_FALSE(it.hasNext());
  try {
    it.current();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "StringDecoder iterator index out of bounds");
  }
  EXPECT_THROW(it.next(), std::runtime_error);
}

TEST(CodepointSetTest, RangesAndValidity) {
  EXPECT_TRUE(Codepoint_isValid(0x10FFFF));
  EXPECT_FALSE(Codepoint_isValid(0x110000));
  EXPECT_FALSE(Codepoint_isValid(0xD800));
  EXPECT_FALSE(Codepoint_isValid(0xDFFF));

  CodepointSet reversed;
  reversed.addRange(20, 10);
  EXPECT_EQ(Count(reversed), 11u);
  EXPECT_TRUE(reversed.contains(10) && reversed.contains(20));

  CodepointSet surrogates;
  surrogates.addRange(0xD7FF, 0xE000);
  EXPECT_EQ(Count(surrogates), 2u);

  CodepointSet tooHigh;
  tooHigh.addRange(0x10FFF0, 0x110000);
  EXPECT_EQ(Count(tooHigh), 0u);

  CodepointSet single;
  single.add(0xD900);
  single.add(65);
  single.add(65);
  EXPECT_EQ(Count(single), 1u);
}

TEST(CodepointSetTest, PreloadSets) {
  EXPECT_EQ(Count(FontAtlas_asciiCodepoints()), 128u);
  const CodepointSet& latin = FontAtlas_latinCodepoints();
  EXPECT_EQ(Count(latin), 218u);
  for (uint32_t c : {0x20u, 0x7Eu, 0xA0u, 0xFFu, 0x2026u, 0x20ACu, 0x0178u}) EXPECT_TRUE(latin.contains(c)) << c;
  for (uint32_t c : {0x1Fu, 0x7Fu, 0x80u, 0x9Fu, 0xFFFDu}) EXPECT_FALSE(latin.contains(c)) << c;
  // Every defined CP1252 byte maps into the set.
  for (int b = 0x80; b <= 0x9F; ++b) {
    uint32_t c = StringDecoder::cp1252(uint8_t(b));
    if (c != CODEPOINT_REPLACEMENT) {
      EXPECT_TRUE(latin.contains(c)) << b;
    }
  }
}

// Runs after the preload checks above: it changes the shared set.
TEST(CodepointSetTest, AddingToTheSharedLatinSet) {
  size_t before = Count(FontAtlas_latinCodepoints());
  FontAtlas_addLatinCodepoints({0x0416, 0xD800, 0x110000, 0x41});
  EXPECT_EQ(Count(FontAtlas_latinCodepoints()), before + 1);
  EXPECT_TRUE(FontAtlas_latinCodepoints().contains(0x0416));
}

}  // namespace
