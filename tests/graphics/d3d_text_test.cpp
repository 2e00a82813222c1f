// Text drawn by the Direct3D back end through SoftDevice into render
// targets, read back: coverage where the atlas puts each glyph and nowhere
// else, span colours, the colours of the text colour table that selection
// bytes choose, decoration rectangles, code points loaded while drawing,
// and pens that are not numbers.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "graphics/d3d_fixture.h"
#include "graphics/font_atlas.h"
#include "graphics/text_hooks.h"
#include "graphics/typesetter.h"

namespace {

constexpr int32_t kW = 64, kH = 32;
constexpr ColourWord kOpaqueBlack = 0x20000000u;

struct PixelBox {
  int32_t x0, y0, x1, y1;  // inclusive-exclusive, widened by a pixel for filtering
  bool contains(int32_t x, int32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

PixelBox BoxOf(const GlyphQuad& q) {
  return {int32_t(std::floor(q.x)) - 1, int32_t(std::floor(q.y)) - 1, int32_t(std::ceil(q.x + q.width)) + 1,
          int32_t(std::ceil(q.y + q.height)) + 1};
}

class D3DTextTest : public D3DFixture {
 protected:
  void SetUp() override {
    D3DFixture::SetUp();
    saved_ = TextEngine_Hooks();
    TextEngineHooks_Install();
  }
  void TearDown() override {
    D3DFixture::TearDown();
    TextEngine_Hooks() = saved_;
  }

  // Lays the text out with the font at the box's corner.
  DecoratedLayout Layout(const FontDescriptor& font, const std::string& text) {
    sv::TypeSetter setter;
    setter.setFont(font);
    setter.setBounds({0, 0, float(kW), float(kH)});
    DecoratedLayout d;
    d.font = font;
    d.layout = setter.layout(text);
    return d;
  }

  // Draws onto an opaque black target and reads it back.
  std::vector<uint32_t> Draw(const DecoratedLayout& d, int32_t x, int32_t y) {
    Bitmap* target = BeginTarget(kW, kH);
    Render_Driver()->fillRect(0, 0, kW, kH, kOpaqueBlack);
    Render_Driver()->drawTextLayout(&d, x, y);
    return EndAndRead(target);
  }

  TextEngineHooks saved_;
};

TEST_F(D3DTextTest, CoverageOnlyWhereTheGlyphsAre) {
  FontDescriptor font = FontPreset_ui(16);
  DecoratedLayout d = Layout(font, "HI");
  d.defaultStyle = {1, 1, 1, 1, 0};
  std::vector<uint32_t> pixels = Draw(d, 10, 4);

  auto atlas = TextEngine_FontAtlasFor(font);
  std::vector<PixelBox> boxes;
  for (const LayoutGlyph& g : d.layout.glyphs)
    boxes.push_back(BoxOf(atlas->glyphQuad(atlas->glyphForCodepoint(g.codepoint), g.box.x + 10, g.box.y + 4)));
  int lit = 0;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      Argb p = ArgbOf(pixels[size_t(y) * kW + x]);
      bool inside = boxes[0].contains(x, y) || boxes[1].contains(x, y);
      if (!inside) {
        ASSERT_EQ(p.r, 0) << x << "," << y;
      } else if (p.r > 200) {
        ++lit;
      }
    }
  // The stems of H and I are solid.
  EXPECT_GT(lit, 20);
  // The texture the back end made is the atlas's, under the atlas's handle.
  EXPECT_FALSE(atlas->texture().empty());
}

TEST_F(D3DTextTest, SpansRectanglesAndTheSecondRun) {
  FontDescriptor font = FontPreset_bold(18);
  DecoratedLayout d = Layout(font, "HH");
  d.defaultStyle = {0, 1, 0, 1, 0};
  d.spansFront = {StyleSpan{{1, 0, 0, 1, 0}, true}};
  d.rectsBefore = {{0, 0, 4, 4}};
  d.beforeColour[0] = 0, d.beforeColour[1] = 0, d.beforeColour[2] = 1, d.beforeColour[3] = 1;
  d.rectsAfter = {{60, 28, 4, 4}};
  d.afterColour[0] = 1, d.afterColour[1] = 1, d.afterColour[2] = 0, d.afterColour[3] = 1;
  std::vector<uint32_t> pixels = Draw(d, 2, 2);

  // Rectangles move with the origin: (2, 2) to (6, 6), and (62, 30) on.
  EXPECT_TRUE(Near(pixels[3 * kW + 3], 0xFF0000FFu, 2));
  EXPECT_TRUE(Near(pixels[1 * kW + 1], 0xFF000000u, 2));
  EXPECT_TRUE(Near(pixels[31 * kW + 63], 0xFFFFFF00u, 2));
  // Glyph 0 takes the red span, glyph 1 the green default.
  auto atlas = TextEngine_FontAtlasFor(font);
  int red = 0, green = 0;
  for (int i = 0; i < 2; ++i) {
    const LayoutGlyph& g = d.layout.glyphs[size_t(i)];
    PixelBox b = BoxOf(atlas->glyphQuad(atlas->glyphForCodepoint(g.codepoint), g.box.x + 2, g.box.y + 2));
    for (int32_t y = std::max(b.y0, 0); y < std::min(b.y1, kH); ++y)
      for (int32_t x = std::max(b.x0, 0); x < std::min(b.x1, kW); ++x) {
        Argb p = ArgbOf(pixels[size_t(y) * kW + x]);
        if (i == 0 && p.r > 200) {
          ++red;
          EXPECT_LT(p.g, 60);
        }
        if (i == 1 && p.g > 200) {
          ++green;
          EXPECT_LT(p.r, 60);
        }
      }
  }
  EXPECT_GT(red, 10);
  EXPECT_GT(green, 10);

  // The ellipsis run draws in the default colour.
  DecoratedLayout cut = Layout(font, "");
  cut.defaultStyle = {1, 1, 1, 1, 0};
  cut.spansFront = {StyleSpan{{1, 0, 0, 1, 0}, true}};
  LayoutGlyph dot;
  dot.codepoint = 'H';
  dot.box = {20, 0, 12, 22};
  dot.visible = 1;
  cut.layout.ellipsis = {dot};
  pixels = Draw(cut, 0, 0);
  int white = 0;
  for (uint32_t p : pixels) {
    Argb c = ArgbOf(p);
    if (c.r > 200 && c.g > 200) ++white;
  }
  EXPECT_GT(white, 10);
}

TEST_F(D3DTextTest, ColourSelectionBytesDrawTheTableColours) {
  // "H" five times, the bytes between them choosing red, blue, the dimmed
  // body and the body again; the text itself is white on black.
  FontDescriptor font = FontPreset_bold(14);
  DecoratedLayout d = Layout(font, "H\x04H\x06H\x03H\x02H");
  d.defaultStyle = {1, 1, 1, 1, 0};
  std::vector<uint32_t> pixels = Draw(d, 1, 4);

  struct Expected {
    const char* what;
    bool (*matches)(const Argb& p);
  };
  const Expected expected[] = {
      {"white", [](const Argb& p) { return p.r > 230 && p.g > 230 && p.b > 230; }},
      {"red", [](const Argb& p) { return p.r > 180 && p.g < 60 && p.b < 60; }},
      {"blue", [](const Argb& p) { return p.b > 190 && p.r < 60 && p.g > 60 && p.g < 120; }},
      {"dimmed white", [](const Argb& p) { return p.r > 110 && p.r < 170 && p.r == p.g && p.g == p.b; }},
      {"white", [](const Argb& p) { return p.r > 230 && p.g > 230 && p.b > 230; }},
  };
  auto atlas = TextEngine_FontAtlasFor(font);
  size_t shown = 0;
  for (const LayoutGlyph& g : d.layout.glyphs) {
    if (!g.visible) {
      EXPECT_EQ(0.0f, g.box.width) << "a selection byte takes no room";
      continue;
    }
    ASSERT_LT(shown, std::size(expected));
    SCOPED_TRACE(::testing::Message() << "glyph " << shown << ", " << expected[shown].what);
    // The strongest pixel of the glyph's own quad (not widened: the
    // neighbours' filtering stays out of it).
    GlyphQuad q = atlas->glyphQuad(atlas->glyphForCodepoint(g.codepoint), g.box.x + 1, g.box.y + 4);
    Argb strongest{0, 0, 0, 0};
    for (int32_t y = std::max(int32_t(std::ceil(q.y)), 0); y < std::min(int32_t(q.y + q.height), kH); ++y)
      for (int32_t x = std::max(int32_t(std::ceil(q.x)), 0); x < std::min(int32_t(q.x + q.width), kW); ++x) {
        Argb p = ArgbOf(pixels[size_t(y) * kW + x]);
        if (p.r + p.g + p.b > strongest.r + strongest.g + strongest.b) strongest = p;
      }
    EXPECT_TRUE(expected[shown].matches(strongest))
        << "strongest pixel " << strongest.r << ", " << strongest.g << ", " << strongest.b;
    ++shown;
  }
  EXPECT_EQ(std::size(expected), shown);
}

TEST_F(D3DTextTest, CodePointsNewToTheAtlasAreLoadedWhileDrawing) {
  FontDescriptor font = FontPreset_ui(19);
  auto atlas = TextEngine_FontAtlasFor(font);
  int32_t before = atlas->textureSize().height;
  DecoratedLayout d = Layout(font, "");
  d.defaultStyle = {1, 1, 1, 1, 0};
  LayoutGlyph zhe;
  zhe.codepoint = 0x0416;
  zhe.box = {20, 4, 15, 22};
  zhe.visible = 1;
  d.layout.glyphs = {zhe};
  testing::internal::CaptureStdout();
  std::vector<uint32_t> pixels = Draw(d, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loaded new codepoint U+0416\n");
  EXPECT_GE(atlas->textureSize().height, before);
  EXPECT_NE(atlas->glyphForCodepoint(0x0416), 0u);
  PixelBox b = BoxOf(atlas->glyphQuad(atlas->glyphForCodepoint(0x0416), 20, 4));
  int lit = 0;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      int r = ArgbOf(pixels[size_t(y) * kW + x]).r;
      if (!b.contains(x, y)) {
        ASSERT_EQ(r, 0) << x << "," << y;
      } else if (r > 200) {
        ++lit;
      }
    }
  EXPECT_GT(lit, 10);
}

TEST_F(D3DTextTest, PensThatAreNotNumbersDrawNothing) {
  FontDescriptor font = FontPreset_ui(16);
  DecoratedLayout d = Layout(font, "HHH");
  d.defaultStyle = {1, 1, 1, 1, 0};
  d.layout.glyphs[0].box.x = NAN;
  d.layout.glyphs[1].box.x = INFINITY;
  d.layout.glyphs[2].box.y = -INFINITY;
  d.rectsBefore = {{NAN, 0, 4, 4}, {0, 0, INFINITY, 4}};
  d.beforeColour[0] = 1;
  std::vector<uint32_t> pixels = Draw(d, 0, 0);
  const uint32_t background = pixels[0];
  EXPECT_TRUE(Near(background, 0xFF000000u, 2));
  for (uint32_t p : pixels) ASSERT_EQ(p, background);

  // A family without data draws nothing either.
  testing::internal::CaptureStderr();
  DecoratedLayout none = Layout(FontDescriptor{"NoSuchFace", 16, 400, 0}, "HHH");
  testing::internal::GetCapturedStderr();
  none.defaultStyle = {1, 1, 1, 1, 0};
  pixels = Draw(none, 0, 0);
  for (uint32_t p : pixels) ASSERT_EQ(p, background);
}

TEST_F(D3DTextTest, GlyphTexturesComeBackAfterTheDeviceIsReleased) {
  FontDescriptor font = FontPreset_ui(16);
  DecoratedLayout d = Layout(font, "H");
  d.defaultStyle = {1, 1, 1, 1, 0};
  auto lit = [](const std::vector<uint32_t>& pixels) {
    int n = 0;
    for (uint32_t p : pixels) n += ArgbOf(p).r > 200;
    return n;
  };
  int first = lit(Draw(d, 4, 4));
  EXPECT_GT(first, 10);
  Render_EndFrame();
  Render_ReleaseAll();
  *Render_Context() = DrawContext();
  EXPECT_EQ(lit(Draw(d, 4, 4)), first);
}

TEST_F(D3DTextTest, InstallFillsTheBackEndHooks) {
  const TextEngineHooks& h = TextEngine_Hooks();
  EXPECT_TRUE(h.releaseTexture && h.uploadTexture && h.displayScale);
  EXPECT_EQ(h.displayScale(), 1.0f);
}

}  // namespace
