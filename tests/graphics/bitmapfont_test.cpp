// Bitmap-font metrics (measure, wrap, caret index) on a tiny hand-made font,
// font validation, and the generated built-in set.
#include "graphics/bitmapfont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/resources.h"
#include "graphics/resources_testing.h"
#include "platform/strings.h"

namespace {

// Every printable code advances 3, the space 2 (tab width 8), the line is 5
// high and 'g' reaches 6 below the line top.
struct TinyFont {
  std::vector<uint64_t> storage;  // 8-byte aligned bytes
  BitmapFont* font;

  explicit TinyFont(int space = 2, int shift = 0) : storage(BITMAPFONT_IMAGES_OFFSET / 8 + 8, 0) {
    font = reinterpret_cast<BitmapFont*>(storage.data());
    font->cellWidth = 3;
    font->lineHeight = uint16_t(5 << shift);
    font->pixelFormat = BITMAPFONT_FORMAT_LA88;
    font->scaleShift = uint16_t(shift);
    for (int c = 33; c < 256; ++c) font->glyphs[c - 32].advance = uint8_t(3 << shift);
    font->glyphs[0].advance = uint8_t(space << shift);
    BitmapFontGlyph& g = font->glyphs['g' - 32];
    g.yOffset = int8_t(1 << shift);
    g.height = uint8_t(5 << shift);
  }
};

TEST(BitmapFontMetrics, CharWidthAndLineHeight) {
  TinyFont tiny;
  EXPECT_EQ(BitmapFont_CharWidth(tiny.font, 'a'), 3);
  EXPECT_EQ(BitmapFont_CharWidth(tiny.font, ' '), 2);
  EXPECT_EQ(BitmapFont_CharWidth(tiny.font, 0xE9), 3);
  EXPECT_EQ(BitmapFont_CharWidth(tiny.font, '\n'), 0);
  EXPECT_EQ(BitmapFont_CharWidth(tiny.font, 256), 0);
  EXPECT_EQ(BitmapFont_CharWidth(nullptr, 'a'), 0);
  EXPECT_EQ(BitmapFont_LineHeight(tiny.font), 6);  // 'g' reaches below the line
  EXPECT_EQ(BitmapFont_LineHeight(nullptr), 0);
  TinyFont dense(2, 1);
  EXPECT_EQ(BitmapFont_CharWidth(dense.font, 'a'), 3);
  EXPECT_EQ(BitmapFont_LineHeight(dense.font), 6);
}

TEST(BitmapFontMetrics, MeasureTable) {
  TinyFont tiny;
  struct Case {
    const char* text;
    int32_t length;
    int32_t flags;
    int32_t width;
    int32_t height;
  };
  const Case cases[] = {
      {"", -1, 0, 0, 6},
      {"ab", -1, 0, 6, 6},
      {"ab\ncd", -1, 0, 6, 12},
      {"abc\nd", -1, 0, 9, 12},
      {"a b", -1, 0, 8, 6},
      {"&File", -1, BITMAPFONT_SKIP_MNEMONIC, 12, 6},
      {"&File", -1, 0, 15, 6},
      {"&File", 1, BITMAPFONT_SKIP_MNEMONIC, 0, 6},
      {"abcdef", 2, 0, 6, 6},
      {"\tx", -1, 0, 11, 6},
      {"a\tx", -1, 0, 11, 6},
      {"abc\t", -1, 0, 16, 6},
      {"a\x01\x1f" "b", -1, 0, 6, 6},
      {"ab\0cd", 5, 0, 6, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RenderRect r{7, 9, 0, 0};
    EXPECT_EQ(BitmapFont_MeasureText(tiny.font, &r, c.text, c.length, c.flags), c.width);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(r.x, 7);
    EXPECT_EQ(r.y, 9);
  }
  EXPECT_EQ(BitmapFont_MeasureText(tiny.font, nullptr, "abc", -1, 0), 9);
  RenderRect r{0, 0, 5, 5};
  EXPECT_EQ(BitmapFont_MeasureText(nullptr, &r, "abc", -1, 0), 0);
  EXPECT_EQ(r.width, 0);
  EXPECT_EQ(BitmapFont_MeasureText(tiny.font, nullptr, nullptr, -1, 0), 0);
}

TEST(BitmapFontMetrics, DoubleDensityMeasuresLogicalPixels) {
  TinyFont dense(2, 1);
  RenderRect r{};
  EXPECT_EQ(BitmapFont_MeasureText(dense.font, &r, "ab\tc\nd", -1, 0), 11);
  EXPECT_EQ(r.height, 12);
}

// A space advance of 0 or 64 and more leaves no tab width: tabs move by one
// space and nothing divides by zero.
TEST(BitmapFontMetrics, FontWithoutTabWidthNeverDivides) {
  for (int space : {0, 64, 100}) {
    SCOPED_TRACE(space);
    TinyFont tiny(space);
    EXPECT_EQ(BitmapFont_TabWidth(tiny.font), (space * 4) & 0xFF);
    if (BitmapFont_TabWidth(tiny.font) == 0) {
      EXPECT_EQ(BitmapFont_MeasureText(tiny.font, nullptr, "a\tb", -1, 0), 6 + space);
      cstring<64> text("a\tb a\tb");
      BitmapFont_WrapText(tiny.font, &text, 1000, 100);
      EXPECT_STREQ(text.c_str(), "a\tb a\tb");
      EXPECT_EQ(BitmapFont_IndexAtPoint(1000, 1, tiny.font, "a\tb", -1), 3);
    }
  }
}

TEST(BitmapFontMetrics, WrapTable) {
  TinyFont tiny;  // lines are 6 high, letters 3 wide, the ellipsis 3 wide
  struct Case {
    const char* name;
    const char* text;
    int32_t boxWidth, boxHeight;
    std::string expected;
    int32_t widest;
  };
  const Case cases[] = {
      {"fits", "abcd", 100, 100, "abcd", 12},
      {"space becomes a line break", "abcd efgh", 12, 12, "abcd\nefgh", 12},
      {"tab becomes a line break", "abcd\tefgh", 12, 12, "abcd\nefgh", 12},
      {"breaks at the last space", "ab cd efgh", 18, 12, "ab cd\nefgh", 14},
      {"long word cut with an ellipsis", "abcdefgh", 12, 6, "abc\x85\x1f\x1f\x1f\x1f", 12},
      {"no room for a second line", "abcd efgh", 12, 6, "abc\x85", 12},
      {"third line cut away", "abcd efgh ijkl", 12, 12, "abcd\nefg\x85", 12},
      {"line breaks in the text count", "ab\ncd\nef", 100, 12, "ab\ncd", 6},
      {"box lower than a line", "ab", 100, 5, "", 0},
      {"cut word then next line", "abcdefgh ij", 12, 12, "abc\x85\x1f\x1f\x1f\x1f\nij", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cstring<64> text(c.text);
    EXPECT_EQ(BitmapFont_WrapText(tiny.font, &text, c.boxWidth, c.boxHeight), c.widest);
    EXPECT_EQ(std::string(text.c_str()), c.expected);
    EXPECT_EQ(text.length, int(c.expected.size()));
  }
}

TEST(BitmapFontMetrics, WrapOnDoubleDensityUsesLogicalBox) {
  TinyFont dense(2, 1);
  cstring<64> text("abcd efgh");
  EXPECT_EQ(BitmapFont_WrapText(dense.font, &text, 12, 12), 24);  // physical
  EXPECT_STREQ(text.c_str(), "abcd\nefgh");
}

TEST(BitmapFontMetrics, CaretIndexTable) {
  TinyFont tiny;  // caret lines are 5 high
  struct Case {
    int32_t x, y;
    const char* text;
    int32_t length;
    int32_t index;
  };
  const Case cases[] = {
      {5, 0, "ab\ncd", -1, 0},     // at the top edge
      {5, -3, "ab\ncd", -1, 0},    // above
      {0, 3, "ab\ncd", -1, 0},     // left edge of the first line
      {1, 3, "ab\ncd", -1, 0},     // left half of 'a'
      {2, 3, "ab\ncd", -1, 1},     // right half of 'a'
      {4, 3, "ab\ncd", -1, 1},
      {5, 3, "ab\ncd", -1, 2},     // right half of 'b': the line's end
      {100, 3, "ab\ncd", -1, 2},   // right of the line: its end
      {-4, 7, "ab\ncd", -1, 3},    // second line, left
      {4, 7, "ab\ncd", -1, 4},
      {100, 7, "ab\ncd", -1, 5},
      {1, 20, "ab\ncd", -1, 5},    // below the text: its end
      {1, 7, "ab\ncd", 3, 0},      // the length runs out before the line
      {1, 3, "ab\ncd", 0, 0},      // length 0 reads nothing
      {3, 3, "\tx", -1, 0},        // left half of the tab
      {5, 3, "\tx", -1, 1},        // past its middle: before 'x'
      {100, 3, "\tx", -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.text);
    EXPECT_EQ(BitmapFont_IndexAtPoint(c.x, c.y, tiny.font, c.text, c.length), c.index);
  }
  EXPECT_EQ(BitmapFont_IndexAtPoint(5, 3, nullptr, "ab", -1), 0);
  EXPECT_EQ(BitmapFont_IndexAtPoint(5, 3, tiny.font, nullptr, -1), 0);
}

// Fonts read from outside are checked: sizes, pixel formats and every
// image's rows must lie inside the bytes.
TEST(BitmapFontValidate, RefusesWhatWouldBeReadOutOfBounds) {
  std::vector<uint8_t> bytes(BITMAPFONT_IMAGES_OFFSET + 2 * 3, 0);
  BitmapFont* f = reinterpret_cast<BitmapFont*>(bytes.data());
  f->pixelFormat = BITMAPFONT_FORMAT_LA88;
  f->lineHeight = 5;
  BitmapFontGlyph& a = f->glyphs['a' - 32];
  a.width = 2;
  a.height = 1;
  a.advance = 3;
  // one row: skip 0, two pixels
  bytes[BITMAPFONT_IMAGES_OFFSET + 0] = 0;
  bytes[BITMAPFONT_IMAGES_OFFSET + 1] = 2;
  EXPECT_TRUE(BitmapFont_Validate(bytes.data(), int64_t(bytes.size())));
  EXPECT_FALSE(BitmapFont_Validate(bytes.data(), BITMAPFONT_IMAGES_OFFSET - 1));
  EXPECT_FALSE(BitmapFont_Validate(bytes.data(), int64_t(bytes.size()) - 1));  // last pixel cut
  EXPECT_FALSE(BitmapFont_Validate(nullptr, 5000));

  std::vector<uint8_t> moved = bytes;
  reinterpret_cast<BitmapFont*>(moved.data())->glyphs['a' - 32].offset[2] = 0x40;  // far outside
  EXPECT_FALSE(BitmapFont_Validate(moved.data(), int64_t(moved.size())));
  std::vector<uint8_t> wide = bytes;
  wide[BITMAPFONT_IMAGES_OFFSET + 1] = 3;  // more pixels than the image is wide
  EXPECT_FALSE(BitmapFont_Validate(wide.data(), int64_t(wide.size())));
  std::vector<uint8_t> format = bytes;
  reinterpret_cast<BitmapFont*>(format.data())->pixelFormat = 0x1234;
  EXPECT_FALSE(BitmapFont_Validate(format.data(), int64_t(format.size())));
  std::vector<uint8_t> shift = bytes;
  reinterpret_cast<BitmapFont*>(shift.data())->scaleShift = 3;
  EXPECT_FALSE(BitmapFont_Validate(shift.data(), int64_t(shift.size())));
}

// ---------------------------------------------------------------------------
// The generated set.

TEST(BitmapFontBuiltins, FixedMetricRows) {
  struct Row {
    int size, style, cell, line, space;
  };
  const Row rows[] = {{8, 0, 9, 9, 4}, {12, 0, 13, 13, 4}, {16, 0, 16, 17, 5}, {24, 0, 23, 26, 8}, {12, 1, 14, 13, 4}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.size << "/" << r.style);
    const BitmapFont* normal = BitmapFont_FindBuiltin("tahoma", r.size, r.style);
    const BitmapFont* dense = BitmapFont_FindBuiltin("tahoma@2x", r.size, r.style);
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(dense, nullptr);
    EXPECT_EQ(normal->cellWidth, r.cell);
    EXPECT_EQ(normal->lineHeight, r.line);
    EXPECT_EQ(normal->glyphs[0].advance, r.space);
    EXPECT_EQ(normal->scaleShift, 0);
    EXPECT_EQ(dense->cellWidth, 2 * r.cell);
    EXPECT_EQ(dense->lineHeight, 2 * r.line);
    EXPECT_EQ(dense->glyphs[0].advance, 2 * r.space);
    EXPECT_EQ(dense->scaleShift, 1);
    EXPECT_EQ(BitmapFont_CharWidth(dense, ' '), r.space);
  }
}

TEST(BitmapFontBuiltins, EveryRecordIsWholeAndUsable) {
  for (const char* family : {"tahoma", "tahoma@2x"}) {
    for (int style = 0; style < 2; ++style) {
      int previousLine = 0;
      for (int size = 8; size <= 24; ++size) {
        SCOPED_TRACE(testing::Message() << family << " " << size << "/" << style);
        int64_t bytes = 0;
        const BitmapFont* f = BitmapFont_FindBuiltin(family, size, style, &bytes);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(BitmapFont_Validate(f, bytes));
        EXPECT_EQ(f->pixelFormat, BITMAPFONT_FORMAT_LA88);
        EXPECT_EQ(f->release, nullptr);
        EXPECT_EQ(f->texture, nullptr);
        EXPECT_GE(f->lineHeight, previousLine);
        previousLine = f->lineHeight;
        for (int code : {int('A'), int('g'), int('W'), 0xE9, 0x80, 0x85}) {
          const BitmapFontGlyph* g = BitmapFont_Glyph(f, code);
          EXPECT_GT(g->width, 0) << code;
          EXPECT_GT(g->advance, 0) << code;
        }
        for (int code = 32; code < 256; ++code) EXPECT_LE(BitmapFont_Glyph(f, code)->width, f->cellWidth) << code;
        // 'é' measures as the advance in its entry
        EXPECT_EQ(BitmapFont_CharWidth(f, 0xE9), f->glyphs[0xE9 - 32].advance >> f->scaleShift);
        EXPECT_GE(BitmapFont_LineHeight(f), f->lineHeight >> f->scaleShift);
        // bold is wider than regular
        if (style == 1) {
          EXPECT_GE(BitmapFont_MeasureText(f, nullptr, "Wrapping words", -1, 0),
                    BitmapFont_MeasureText(BitmapFont_FindBuiltin(family, size, 0), nullptr, "Wrapping words", -1, 0));
        }
      }
    }
  }
  EXPECT_EQ(BitmapFont_FindBuiltin("tahoma", 7, 0), nullptr);
  EXPECT_EQ(BitmapFont_FindBuiltin("tahoma", 12, 2), nullptr);
  EXPECT_EQ(BitmapFont_FindBuiltin("arial", 12, 0), nullptr);
  EXPECT_EQ(BitmapFont_FindBuiltin(nullptr, 12, 0), nullptr);
}

TEST(BitmapFontBuiltins, RegisteredFontsAreFoundAtTheCurrentScale) {
  Resources_ResetManager();
  EXPECT_EQ(BitmapFont_RegisterBuiltins(), 68);
  Resources_SetDefaultFontName("tahoma");
  Resources_SetOption(RESOURCE_OPTION_SCALE, 1);
  Resource* dense = Resources_GetFont(nullptr, 12, 0);
  ASSERT_NE(dense, nullptr);
  EXPECT_EQ(dense->font(), BitmapFont_FindBuiltin("tahoma@2x", 12, 0));
  Resource* bold = Resources_GetFont("tahoma", 12, 1);
  EXPECT_EQ(bold->font(), BitmapFont_FindBuiltin("tahoma@2x", 12, 1));
  Resources_SetOption(RESOURCE_OPTION_SCALE, 0);
  Resources_ReloadAll();
  EXPECT_EQ(dense->font(), BitmapFont_FindBuiltin("tahoma", 12, 0));
  Resource* missing = Resources_GetFont("tahoma", 25, 0);
  EXPECT_EQ(missing->font(), nullptr);
  for (Resource* r : {dense, bold, missing}) Resources_Release(r);
  Resources_ResetManager();
}

}  // namespace
