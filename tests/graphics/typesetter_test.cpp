// The type setter and its hit tests over an atlas with fixed metrics (line
// height 20, ascender 15, glyphs 10 wide, space 5, tab stops every 20).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/text_fake_atlas.h"
#include "graphics/typesetter.h"

namespace {

constexpr float kInf = __builtin_inff();

struct Box {
  float x, y, w, h;
};

void ExpectBox(const RectF& r, Box b, const std::string& what) {
  EXPECT_FLOAT_EQ(r.x, b.x) << what;
  EXPECT_FLOAT_EQ(r.y, b.y) << what;
  EXPECT_FLOAT_EQ(r.width, b.w) << what;
  EXPECT_FLOAT_EQ(r.height, b.h) << what;
}

class TypeSetterTest : public ::testing::Test {
 protected:
  FakeFontHook hook;
  sv::TypeSetter setter;

  TextLayout Lay(const std::string& text, RectF box = {0, 0, kInf, kInf}, int32_t wrap = 1, int32_t trunc = 1,
                 int32_t h = 0, int32_t v = 0) {
    setter.setBounds(box);
    setter.setWrapMode(wrap);
    setter.setTruncationMode(trunc);
    setter.setHorizontalAlignment(h);
    setter.setVerticalAlignment(v);
    return setter.layout(text);
  }
};

TEST_F(TypeSetterTest, DefaultsAndDeepCopies) {
  EXPECT_EQ(setter.font(), (FontDescriptor{"Tahoma", 0, 400, 0}));
  EXPECT_EQ(setter.bounds().width, kInf);
  EXPECT_EQ(setter.wrapMode(), 1);
  EXPECT_EQ(setter.truncationMode(), 1);
  EXPECT_EQ(setter.horizontalAlignment(), 0);
  sv::TypeSetter copy = setter;
  copy.setWrapMode(0);
  copy.setFont(FontPreset_bold(12));
  EXPECT_EQ(setter.wrapMode(), 1);
  EXPECT_EQ(setter.font().family, "Tahoma");
  sv::TypeSetter second = copy;
  EXPECT_EQ(second.wrapMode(), 0);
  second.setWrapMode(2);
  EXPECT_EQ(copy.wrapMode(), 0);
}

TEST_F(TypeSetterTest, AtlasIsFetchedOnlyWhenTheFontChanges) {
  setter.layout("a");
  setter.layout("b");
  EXPECT_FLOAT_EQ(setter.fontMetrics().lineHeight, 20.0f);
  EXPECT_EQ(FakeAtlas::created, 1);
  setter.setFont(FontDescriptor{"Tahoma", 0, 400, 1});
  setter.layout("a");
  EXPECT_EQ(FakeAtlas::created, 2);
  setter.setFont(FontDescriptor{"Tahoma", 3, 400, 1});
  setter.layout("a");
  EXPECT_EQ(FakeAtlas::created, 3);
}

TEST_F(TypeSetterTest, EmptyTextAndFinalLineFeed) {
  TextLayout empty = Lay("", {5, 7, kInf, kInf});
  EXPECT_TRUE(empty.glyphs.empty());
  ASSERT_EQ(empty.lines.size(), 1u);
  EXPECT_EQ(empty.lines[0].first, 0u);
  EXPECT_EQ(empty.lines[0].end, 0u);
  ExpectBox(empty.lines[0].box, {5, 7, 0, 20}, "empty line");
  ExpectBox(empty.bounds, {5, 7, 0, 20}, "empty bounds");

  TextLayout t = Lay("a\n");
  ASSERT_EQ(t.glyphs.size(), 2u);
  ASSERT_EQ(t.lines.size(), 2u);
  ExpectBox(t.glyphs[1].box, {10, 0, 0, 20}, "line feed");
  EXPECT_EQ(t.glyphs[1].visible, 0);
  EXPECT_EQ(t.lines[1].first, 2u);
  EXPECT_EQ(t.lines[1].end, 2u);
  ExpectBox(t.lines[1].box, {0, 20, 0, 20}, "line after the line feed");
  ExpectBox(t.bounds, {0, 0, 10, 40}, "bounds");
  EXPECT_FLOAT_EQ(t.glyphs[0].originY, 15.0f);
}

TEST_F(TypeSetterTest, GlyphBoxesTabsKerningAndControls) {
  struct Case {
    const char* text;
    std::vector<Box> boxes;
  };
  const Case cases[] = {
      {"AV", {{0, 0, 8, 20}, {8, 0, 10, 20}}},
      {"\tx", {{0, 0, 20, 20}, {20, 0, 10, 20}}},
      {"ab\tx", {{0, 0, 10, 20}, {10, 0, 10, 20}, {20, 0, 20, 20}, {40, 0, 10, 20}}},
      {"a\x01" "b", {{0, 0, 10, 20}, {0, 0, 0, 0}, {10, 0, 10, 20}}},
      {"i i", {{0, 0, 4, 20}, {4, 0, 5, 20}, {9, 0, 4, 20}}},
  };
  for (const Case& c : cases) {
    TextLayout t = Lay(c.text);
    ASSERT_EQ(t.glyphs.size(), c.boxes.size()) << c.text;
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      ExpectBox(t.glyphs[i].box, c.boxes[i], std::string(c.text) + " #" + std::to_string(i));
      EXPECT_EQ(t.glyphs[i].index, i);
    }
  }
  TextLayout t = Lay("a\x01\t\x85");
  EXPECT_EQ(t.glyphs[1].visible, 0);
  EXPECT_EQ(t.glyphs[2].visible, 0);
  EXPECT_EQ(t.glyphs[3].codepoint, 0x2026u);  // CP1252
  EXPECT_EQ(t.glyphs[3].visible, 1);
}

TEST_F(TypeSetterTest, Wrapping) {
  struct Case {
    const char* name;
    const char* text;
    float width;
    int32_t wrap;
    std::vector<uint32_t> lineEnds;
    std::vector<Box> boxes;
  };
  const Case cases[] = {
      {"second word on the next line", "ab cd", 25, 1, {3, 5},
       {{0, 0, 10, 20}, {10, 0, 10, 20}, {20, 0, 5, 20}, {0, 20, 10, 20}, {10, 20, 10, 20}}},
      {"a started word moves down", "ab cde", 35, 1, {3, 6},
       {{0, 0, 10, 20}, {10, 0, 10, 20}, {20, 0, 5, 20}, {0, 20, 10, 20}, {10, 20, 10, 20}, {20, 20, 10, 20}}},
      {"a long word breaks where it overflows", "abcd", 25, 1, {2, 4},
       {{0, 0, 10, 20}, {10, 0, 10, 20}, {0, 20, 10, 20}, {10, 20, 10, 20}}},
      {"any character", "ab cde", 35, 2, {4, 6},
       {{0, 0, 10, 20}, {10, 0, 10, 20}, {20, 0, 5, 20}, {25, 0, 10, 20}, {0, 20, 10, 20}, {10, 20, 10, 20}}},
      {"no wrapping", "ab cde", 35, 0, {6},
       {{0, 0, 10, 20}, {10, 0, 10, 20}, {20, 0, 5, 20}, {25, 0, 10, 20}, {35, 0, 10, 20}, {45, 0, 10, 20}}},
      {"a tab past the edge starts a line", "abc\tx", 35, 1, {3, 5},
       {{0, 0, 10, 20}, {10, 0, 10, 20}, {20, 0, 10, 20}, {0, 20, 20, 20}, {20, 20, 10, 20}}},
  };
  for (const Case& c : cases) {
    TextLayout t = Lay(c.text, {0, 0, c.width, kInf}, c.wrap, c.wrap == 0 ? 0 : 1);
    ASSERT_EQ(t.lines.size(), c.lineEnds.size()) << c.name;
    for (size_t i = 0; i < c.lineEnds.size(); ++i) {
      EXPECT_EQ(t.lines[i].end, c.lineEnds[i]) << c.name;
      for (uint32_t g = t.lines[i].first; g < t.lines[i].end; ++g) EXPECT_EQ(t.glyphs[g].line, i) << c.name;
    }
    ASSERT_EQ(t.glyphs.size(), c.boxes.size()) << c.name;
    for (size_t i = 0; i < c.boxes.size(); ++i)
      ExpectBox(t.glyphs[i].box, c.boxes[i], std::string(c.name) + " #" + std::to_string(i));
  }
  // A moved word's origins move with its boxes.
  TextLayout t = Lay("ab cde", {0, 0, 35, kInf});
  EXPECT_FLOAT_EQ(t.glyphs[3].originX, 0.0f);
  EXPECT_FLOAT_EQ(t.glyphs[3].originY, 35.0f);
}

TEST_F(TypeSetterTest, Truncation) {
  // Without wrapping, a character that would reach the right edge stops it.
  TextLayout t = Lay("abcd", {0, 0, 30, kInf}, 0, 1);
  ASSERT_EQ(t.glyphs.size(), 2u);
  EXPECT_TRUE(t.ellipsis.empty());
  ExpectBox(t.lines[0].box, {0, 0, 20, 20}, "cut line");

  // With the ellipsis: the last glyph gives way to it.
  t = Lay("abcd", {0, 0, 30, kInf}, 0, 2);
  ASSERT_EQ(t.glyphs.size(), 1u);
  ASSERT_EQ(t.ellipsis.size(), 1u);
  EXPECT_EQ(t.ellipsis[0].codepoint, 0x2026u);
  EXPECT_EQ(t.ellipsis[0].line, 0u);
  ExpectBox(t.ellipsis[0].box, {10, 0, 10, 20}, "ellipsis");
  EXPECT_EQ(t.lines[0].end, 1u);
  ExpectBox(t.lines[0].box, {0, 0, 20, 20}, "line with ellipsis");
  ExpectBox(t.bounds, {0, 0, 20, 20}, "bounds");

  // Three full stops when the font lacks the character.
  FakeAtlas::hasEllipsis = false;
  setter.setFont(FontDescriptor{"Other", 0, 400, 0});
  t = Lay("abcd", {0, 0, 30, kInf}, 0, 2);
  EXPECT_TRUE(t.glyphs.empty());
  ASSERT_EQ(t.ellipsis.size(), 3u);
  EXPECT_EQ(t.ellipsis[2].codepoint, uint32_t('.'));
  EXPECT_EQ(t.ellipsis[2].index, 2u);
  ExpectBox(t.ellipsis[2].box, {20, 0, 10, 20}, "third stop");

  // An ellipsis wider than the box is not appended.
  t = Lay("abcd", {0, 0, 25, kInf}, 0, 2);
  EXPECT_EQ(t.glyphs.size(), 2u);
  EXPECT_TRUE(t.ellipsis.empty());
  FakeAtlas::hasEllipsis = true;

  // The bottom: the next baseline below the box stops; the ellipsis goes on
  // the line where the text was cut, not on the empty line below the box.
  t = Lay("a\nb", {0, 0, 100, 30}, 1, 1);
  EXPECT_EQ(t.glyphs.size(), 2u);
  EXPECT_EQ(t.lines.size(), 2u);
  t = Lay("a\nb", {0, 0, 100, 30}, 1, 2);
  ASSERT_EQ(t.lines.size(), 1u);
  ASSERT_EQ(t.glyphs.size(), 1u);
  ASSERT_EQ(t.ellipsis.size(), 1u);
  ExpectBox(t.ellipsis[0].box, {10, 0, 10, 20}, "ellipsis after a line feed");
  ExpectBox(t.bounds, {0, 0, 20, 20}, "bounds after a line feed");

  // A wrapped text that runs out of height.
  t = Lay("ab cd ef", {0, 0, 25, 40}, 1, 1);
  EXPECT_EQ(t.lines.size(), 2u);
  EXPECT_EQ(t.glyphs.size(), 6u);
}

TEST_F(TypeSetterTest, Alignment) {
  TextLayout t = Lay("ab", {0, 0, 100, 100}, 1, 1, 1, 1);
  ExpectBox(t.glyphs[0].box, {40, 40, 10, 20}, "centred");
  EXPECT_FLOAT_EQ(t.glyphs[0].originX, 40.0f);
  EXPECT_FLOAT_EQ(t.glyphs[0].originY, 55.0f);
  ExpectBox(t.bounds, {40, 40, 20, 20}, "centred bounds");

  t = Lay("ab\nabc", {10, 0, 100, 100}, 1, 1, 2, 2);
  ExpectBox(t.lines[0].box, {90, 60, 20, 20}, "right bottom line 0");
  ExpectBox(t.lines[1].box, {80, 80, 30, 20}, "right bottom line 1");
  ExpectBox(t.glyphs[3].box, {80, 80, 10, 20}, "right bottom glyph");

  // Right alignment: the space leads the next word, so wrapped lines end
  // flush with the box.
  t = Lay("ab cd", {0, 0, 25, 100}, 1, 1, 2, 0);
  ASSERT_EQ(t.lines.size(), 2u);
  EXPECT_EQ(t.lines[0].end, 2u);
  ExpectBox(t.lines[0].box, {5, 0, 20, 20}, "first line flush right");
  ExpectBox(t.glyphs[2].box, {0, 20, 5, 20}, "space starts the next line");
  ExpectBox(t.lines[1].box, {0, 20, 25, 20}, "second line");

  // The ellipsis moves with its line.
  t = Lay("abcd", {0, 0, 30, 100}, 0, 2, 2, 0);
  ExpectBox(t.ellipsis[0].box, {20, 0, 10, 20}, "aligned ellipsis");
}

TEST_F(TypeSetterTest, FacelessFontAndMissingHookLayOutAtTheCorner) {
  // A family without data: an atlas without a face; tab stops of width 0.
  TextEngineHooks saved = TextEngine_Hooks();
  TextEngine_Hooks().fontAtlasFor = TextEngine_FontAtlasFor;
  testing::internal::CaptureStderr();
  setter.setFont(FontDescriptor{"NoSuchFamily", 12, 400, 0});
  TextLayout t = Lay("a\t\tb\nc", {3, 4, 50, 50});
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(t.glyphs.size(), 6u);
  for (const LayoutGlyph& g : t.glyphs) {
    EXPECT_TRUE(std::isfinite(g.box.x) && std::isfinite(g.box.width)) << g.index;
    EXPECT_FLOAT_EQ(g.box.x, 3.0f);
    EXPECT_FLOAT_EQ(g.box.width, 0.0f);
  }
  TextEngine_Hooks().fontAtlasFor = nullptr;
  setter.setFont(FontDescriptor{"Another", 12, 400, 0});
  t = Lay("x\ty");
  EXPECT_EQ(t.glyphs.size(), 3u);
  EXPECT_EQ(t.glyphs[2].box.x, 0.0f);
  EXPECT_EQ(setter.fontMetrics().lineHeight, 0.0f);
  TextEngine_Hooks() = saved;
}

TEST_F(TypeSetterTest, RandomTextsKeepTheLayoutWhole) {
  // Any text, box and modes: one glyph per byte in order (all of them when
  // nothing stops the layout), lines that cover the glyphs in order, finite
  // geometry in a finite box, and hit tests that stay inside the layout.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  const char alphabet[] = "ab AV\t\n\x01i\x85.";
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (uint32_t i = next() % 40; i > 0; --i) text.push_back(alphabet[next() % (sizeof alphabet - 1)]);
    RectF box{float(next() % 10), float(next() % 10), float(next() % 120), float(next() % 120)};
    int32_t wrap = int32_t(next() % 3), trunc = int32_t(next() % 3);
    TextLayout t = Lay(text, box, wrap, trunc, int32_t(next() % 3), int32_t(next() % 3));
    ASSERT_LE(t.glyphs.size(), text.size());
    if (trunc == 0) {
      ASSERT_EQ(t.glyphs.size(), text.size()) << text;
    }
    ASSERT_FALSE(t.lines.empty());
    uint32_t expectedFirst = 0;
    for (uint32_t i = 0; i < t.lines.size(); ++i) {
      ASSERT_EQ(t.lines[i].first, expectedFirst) << text;
      ASSERT_GE(t.lines[i].end, t.lines[i].first);
      expectedFirst = t.lines[i].end;
      for (uint32_t g = t.lines[i].first; g < t.lines[i].end; ++g) ASSERT_EQ(t.glyphs[g].line, i) << text;
    }
    ASSERT_EQ(expectedFirst, t.glyphs.size()) << text;
    for (size_t i = 0; i < t.glyphs.size(); ++i) {
      const LayoutGlyph& g = t.glyphs[i];
      ASSERT_EQ(g.index, i);
      ASSERT_TRUE(std::isfinite(g.box.x) && std::isfinite(g.box.y) && std::isfinite(g.box.width)) << text;
    }
    for (float y : {-5.0f, 0.0f, 13.0f, 50.0f, 500.0f}) {
      CaretPosition c = TextLayout_caretAtPoint(t, float(next() % 130), y);
      if (!t.glyphs.empty()) {
        ASSERT_LT(c.index, t.glyphs.size());
      }
      RectF r = TextLayout_caretRect(t, 2.0f, c);
      ASSERT_TRUE(std::isfinite(r.x) && std::isfinite(r.y));
    }
    TextLayout_selectionsInBox(t, {0, 0, 60, 60});
  }
}

class HitTest : public TypeSetterTest {
 protected:
  void SetUp() override { t = Lay("ab\ncd"); }
  TextLayout t;
};

TEST_F(HitTest, LinesAndCaretsFromPoints) {
  struct LineCase {
    float y;
    uint32_t line;
  };
  for (LineCase c : {LineCase{-5, 0}, {20, 0}, {20.5f, 1}, {40, 1}, {100, 2}})
    EXPECT_EQ(TextLayout_lineAtY(t, c.y), c.line) << c.y;

  struct XCase {
    float x;
    uint32_t line;
    CaretPosition caret;
  };
  const XCase xs[] = {{-1, 0, {0, 0}}, {4, 0, {0, 0}}, {6, 0, {0, 1}}, {16, 0, {1, 1}},
                      {25, 0, {2, 0}}, {12, 1, {3, 1}}, {50, 1, {4, 1}}, {0, 1, {3, 0}}};
  for (const XCase& c : xs) {
    CaretPosition p = TextLayout_caretAtX(t, c.x, c.line);
    EXPECT_EQ(p.index, c.caret.index) << c.x << " line " << c.line;
    EXPECT_EQ(p.trailing, c.caret.trailing) << c.x << " line " << c.line;
  }
  TextLayout withEmpty = Lay("ab\n");
  EXPECT_EQ(TextLayout_caretAtX(withEmpty, 5, 1), (CaretPosition{2, 1}));
  TextLayout empty = Lay("");
  EXPECT_EQ(TextLayout_caretAtX(empty, 5, 0), (CaretPosition{0, 0}));

  EXPECT_EQ(TextLayout_caretAtPoint(t, 5, -1), (CaretPosition{0, 0}));
  EXPECT_EQ(TextLayout_caretAtPoint(t, 5, 100), (CaretPosition{4, 1}));
  EXPECT_EQ(TextLayout_caretAtPoint(t, 12, 30), (CaretPosition{3, 1}));
  EXPECT_EQ(TextLayout_caretAtPoint(empty, 12, 30), (CaretPosition{0, 0}));
}

TEST_F(HitTest, CaretAndGlyphRectangles) {
  struct Case {
    CaretPosition caret;
    Box rect;
  };
  const Case cases[] = {{{0, 0}, {-1, 0, 2, 20}},
                        {{1, 1}, {19, 0, 2, 20}},
                        {{2, 1}, {-1, 20, 2, 20}},
                        {{2, 0}, {19, 0, 2, 20}},
                        {{9, 0}, {19, 20, 2, 20}}};
  for (const Case& c : cases)
    ExpectBox(TextLayout_caretRect(t, 2.0f, c.caret), c.rect, std::to_string(c.caret.index));
  ExpectBox(TextLayout_caretRect(Lay("", {3, 4, 50, 50}), 2.0f, {0, 0}), {2, 4, 2, 20}, "empty text");

  ExpectBox(TextLayout_glyphRect(t, t.glyphs[0]), {0, 0, 10, 20}, "letter");
  ExpectBox(TextLayout_glyphRect(t, t.glyphs[2]), {0, 0, 0, 0}, "line feed inside the text");
  TextLayout last = Lay("ab\n");
  ExpectBox(TextLayout_glyphRect(last, last.glyphs[2]), {0, 20, 4, 20}, "final line feed");
  TextLayout alone = Lay("\nx");
  ExpectBox(TextLayout_glyphRect(alone, alone.glyphs[0]), {0, 0, 4, 20}, "line feed alone");
  LayoutGlyph stray = last.glyphs[2];
  stray.line = 7;
  ExpectBox(TextLayout_glyphRect(last, stray), {0, 0, 0, 0}, "line outside");

  TextLineView view = TextLayout_lineView(t, 1);
  EXPECT_EQ(view.first, 3u);
  EXPECT_EQ(view.end, 5u);
  EXPECT_EQ(view.line, 1u);
  ExpectBox(view.box, {0, 20, 20, 20}, "line view");
}

TEST_F(HitTest, SelectionsInABox) {
  std::vector<TextSelection> s = TextLayout_selectionsInBox(t, {5, 5, 10, 30});
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].anchor.offset(), 1);
  EXPECT_EQ(s[0].caret.offset(), 2);
  EXPECT_EQ(s[1].anchor.offset(), 4);
  EXPECT_EQ(s[1].caret.offset(), 5);
  EXPECT_FLOAT_EQ(s[1].preferredX, 15.0f);
  EXPECT_TRUE(TextLayout_selectionsInBox(t, {0, -50, 10, 10}).empty());
  EXPECT_TRUE(TextLayout_selectionsInBox(t, {0, 41, 10, 10}).empty());
  // A box over the first line only.
  EXPECT_EQ(TextLayout_selectionsInBox(t, {0, 0, 100, 10}).size(), 1u);
}

TEST(Selections, AddMerged) {
  auto sel = [](int32_t a, int32_t at, int32_t c, int32_t ct, float px = 0) {
    return TextSelection{{a, at}, {c, ct}, px};
  };
  std::vector<TextSelection> list;
  Selections_AddMerged(list, sel(1, 1, 1, 1, 1));  // caret at offset 2
  Selections_AddMerged(list, sel(2, 0, 2, 0, 2));  // the same offset
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].caret.offset(), 2);
  EXPECT_FLOAT_EQ(list[0].preferredX, 2.0f);  // the new one wins the tie

  // [2, 5) backward and [5, 8) touch: one forward [2, 8).
  list = {sel(5, 0, 2, 0, 7)};
  Selections_AddMerged(list, sel(5, 0, 8, 0, 9));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].anchor.offset(), 2);
  EXPECT_EQ(list[0].caret.offset(), 8);
  EXPECT_FLOAT_EQ(list[0].preferredX, 7.0f);

  // One selection swallowing two; order kept around it.
  list = {sel(0, 0, 0, 0, 1), sel(3, 0, 4, 0, 2), sel(6, 0, 7, 0, 3), sel(20, 0, 20, 0, 4)};
  Selections_AddMerged(list, sel(8, 0, 4, 0, 5));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].anchor.offset(), 3);
  EXPECT_EQ(list[1].caret.offset(), 8);
  EXPECT_FLOAT_EQ(list[1].preferredX, 2.0f);
  EXPECT_EQ(list[2].anchor.offset(), 20);

  // Inserted at its place.
  list = {sel(0, 0, 1, 0), sel(10, 0, 11, 0)};
  Selections_AddMerged(list, sel(5, 0, 6, 0));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].anchor.offset(), 5);
  Selections_AddMerged(list, sel(30, 0, 31, 0));
  EXPECT_EQ(list.back().anchor.offset(), 30);
}

TEST(DecoratedLayoutTest, DefaultsAndSpanLookup) {
  DecoratedLayout d;
  EXPECT_EQ(d.font, (FontDescriptor{"", 0, 400, 0}));
  EXPECT_TRUE(d.layout.glyphs.empty() && d.layout.lines.empty());
  EXPECT_TRUE(d.layout.bounds.empty());
  EXPECT_EQ(d.defaultStyle.alpha, 1.0f);
  EXPECT_EQ(d.defaultStyle.red, 0.0f);
  EXPECT_EQ(d.defaultStyle.extra, 0u);
  const float before[4] = {0.5f, 0.5f, 0.6f, 0.7f}, after[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.beforeColour[i], before[i]);
    EXPECT_EQ(d.afterColour[i], after[i]);
  }
  // Front [r, unset], back reversed [b, g]: glyph 2 is g, glyph 3 is b.
  StyleSpan r{{1, 0, 0, 1, 0}, true}, g{{0, 1, 0, 1, 0}, true}, b{{0, 0, 1, 1, 0}, true};
  d.spansFront = {r, StyleSpan()};
  d.spansBack = {b, g};
  EXPECT_EQ(d.styleOf(0).red, 1.0f);
  EXPECT_EQ(&d.styleOf(1), &d.defaultStyle);
  EXPECT_EQ(d.styleOf(2).green, 1.0f);
  EXPECT_EQ(d.styleOf(3).blue, 1.0f);
  EXPECT_EQ(&d.styleOf(4), &d.defaultStyle);
}

}  // namespace
