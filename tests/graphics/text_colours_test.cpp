// The text colour table: the colour each selection byte gives a text's
// characters, as floats for laid-out text and as tint words for bitmap-font
// labels, and the walk over a layout's glyphs that the back ends draw with
// (selection bytes, the text editor's spans, the ellipsis at the end).
#include <gtest/gtest.h>

#include <iterator>

#include "graphics/text_colours.h"

namespace {

constexpr float kRedRgb[3] = {105.0f / 127, 16.0f / 127, 16.0f / 127};

::testing::AssertionResult SameStyle(const TextStyle& a, const TextStyle& b) {
  const float eps = 1e-5f;
  auto close = [eps](float x, float y) { return x - y < eps && y - x < eps; };
  if (close(a.red, b.red) && close(a.green, b.green) && close(a.blue, b.blue) && close(a.alpha, b.alpha))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.red << ", " << a.green << ", " << a.blue << ", " << a.alpha
                                       << ") against (" << b.red << ", " << b.green << ", " << b.blue << ", "
                                       << b.alpha << ")";
}

TEST(TextColourTable, EntriesFollowOrFixTheTextsOwnColour) {
  const TextStyle own{0.2f, 0.4f, 0.6f, 0.8f, 7};
  struct Case {
    int32_t entry;
    TextStyle expected;
  };
  const Case cases[] = {
      {0, own},                                            // not a selection byte
      {9, own},                                            // past the table
      {-1, own},
      {TEXT_COLOUR_BODY, own},                             // back to the body
      {TEXT_COLOUR_DIM, {0.2f, 0.4f, 0.6f, 0.8f * TEXT_COLOUR_FADE, 7}},
      {TEXT_COLOUR_RED, {kRedRgb[0], kRedRgb[1], kRedRgb[2], 0.8f, 7}},  // fixed colour, own alpha
      {TEXT_COLOUR_WHITE, {1, 1, 1, 0.8f, 7}},
      {TEXT_COLOUR_BLACK, {0, 0, 0, 0.8f, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_TRUE(SameStyle(c.expected, TextColour_Style(c.entry, own)));
  }
  // Every entry of the table exists and the fixed ones differ from each other.
  for (int32_t n = 1; n <= TEXT_COLOUR_ENTRIES; ++n) {
    ASSERT_NE(nullptr, TextColour_Entry(n)) << n;
    for (int32_t m = 1; m < n; ++m) {
      const TextColourEntry *a = TextColour_Entry(n), *b = TextColour_Entry(m);
      if (a->kind == TEXT_COLOUR_FIXED && b->kind == TEXT_COLOUR_FIXED) {
        EXPECT_NE(a->colour, b->colour) << n << m;
      }
    }
  }
  EXPECT_EQ(nullptr, TextColour_Entry(0));
  EXPECT_EQ(nullptr, TextColour_Entry(TEXT_COLOUR_ENTRIES + 1));
}

TEST(TextColourTable, TintWordsForBitmapFontLabels) {
  struct Case {
    int32_t entry;
    ColourWord own;
    ColourWord expected;
  };
  const Case cases[] = {
      // A plain opaque word counts as fully opaque and says so.
      {TEXT_COLOUR_BODY, 0x000000, 0x20000000u},
      {TEXT_COLOUR_BODY, 0x123456, 0x20123456u},
      {TEXT_COLOUR_RED, 0x000000, 0x20691010u},
      // Dimmed: 55 % of the alpha, and an opaque text blends to show it.
      {TEXT_COLOUR_DIM, 0x000000, 0x40000000u | (18u << 24)},
      // A half-transparent text stays so in a fixed colour, in its mode.
      {TEXT_COLOUR_RED, 0x50000000u, 0x50691010u},
      {TEXT_COLOUR_DIM, 0x50123456u, 0x40123456u | (9u << 24)},
      // An additive text keeps its mode.
      {TEXT_COLOUR_BLUE, 0xA0000000u, 0xA0122E6Eu},
      // Not an entry: the own colour with its alpha made explicit.
      {0, 0x00445566u, 0x20445566u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "entry " << c.entry << " own " << std::hex << c.own);
    EXPECT_EQ(c.expected, TextColour_Word(c.entry, c.own));
  }
}

TEST(TextColourRun, SelectionBytesSpansAndTheEllipsis) {
  DecoratedLayout layout;
  layout.defaultStyle = {0.1f, 0.1f, 0.1f, 1.0f, 0};
  const TextStyle span{0, 1, 0, 1, 0};
  // Glyph 3 has a span of its own, glyph 4 a span that is not set.
  layout.spansFront.resize(6);
  layout.spansFront[3] = StyleSpan{span, true};
  layout.spansFront[4] = StyleSpan{{1, 1, 1, 1, 0}, false};
  const uint32_t codes[] = {'a', TEXT_COLOUR_RED, 'b', 'c', 'd', TEXT_COLOUR_BODY, 'e'};
  const TextStyle red = TextColour_Style(TEXT_COLOUR_RED, layout.defaultStyle);
  const TextStyle expected[] = {layout.defaultStyle, red, red, span, red, layout.defaultStyle,
                                layout.defaultStyle};
  TextColourRun run(layout);
  for (size_t i = 0; i < std::size(codes); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(SameStyle(expected[i], run.next(i, codes[i], true)));
  }
  // A byte before the cut colours the ellipsis that ends the text; the
  // ellipsis reads no spans.
  TextColourRun cut(layout);
  cut.next(0, 'a', true);
  cut.next(1, TEXT_COLOUR_BLUE, true);
  EXPECT_TRUE(SameStyle(TextColour_Style(TEXT_COLOUR_BLUE, layout.defaultStyle), cut.next(0, 0x2026, false)));
  EXPECT_TRUE(SameStyle(TextColour_Style(TEXT_COLOUR_BLUE, layout.defaultStyle), cut.next(3, 0x2026, false)));
}

}  // namespace
