// Glyph atlases over the embedded faces: packing, variants, quads, kerning,
// on-demand code points and the texture hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "graphics/font_atlas.h"
#include "graphics/font_atlas_testing.h"
#include "graphics/text_hooks.h"

using svinternal::FreeTypeFontAtlas;

namespace {

std::shared_ptr<const uint8_t> Face(const char* family, size_t* size) {
  const uint8_t* data = nullptr;
  TextEngine_EmbeddedFace(family, &data, size);
  return std::shared_ptr<const uint8_t>(data, [](const uint8_t*) {});
}

FontAtlasConfig Config(float size, float ratio, CodepointSet preload = FontAtlas_latinCodepoints()) {
  FontAtlasConfig config;
  config.description.family = "Tahoma";
  config.description.size = size;
  config.preload = std::move(preload);
  config.baseDpi = 96.0f;
  config.deviceDpi = 96.0f * ratio;
  return config;
}

// A preload set of the letter a alone.
CodepointSet OnlyA() {
  CodepointSet set;
  set.add('a');
  return set;
}

std::unique_ptr<FreeTypeFontAtlas> Make(float size, float ratio = 1.0f,
                                        CodepointSet preload = FontAtlas_latinCodepoints()) {
  size_t bytes = 0;
  auto data = Face("Tahoma", &bytes);
  return std::make_unique<FreeTypeFontAtlas>(data, bytes, Config(size, ratio, std::move(preload)));
}

// Records the texture hooks' calls.
struct HookLog {
  int uploads = 0;
  int releases = 0;
  int32_t width = 0, height = 0;
  TextureHandle released;
};
HookLog g_log;

class AtlasHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = TextEngine_Hooks();
    g_log = HookLog();
    TextEngine_Hooks().uploadTexture = nullptr;
    TextEngine_Hooks().releaseTexture = [](TextureHandle* h) {
      ++g_log.releases;
      g_log.released = *h;
    };
  }
  void TearDown() override { TextEngine_Hooks() = saved_; }
  void InstallUpload() {
    TextEngine_Hooks().uploadTexture = [](TextureHandle* h, int32_t w, int32_t hh, const uint8_t* pixels) {
      ++g_log.uploads;
      g_log.width = w;
      g_log.height = hh;
      if (h->empty()) h->words[1] = 77;
      ASSERT_NE(pixels, nullptr);
    };
  }
  TextEngineHooks saved_;
};

TEST(FontAtlas, DerivedOptions) {
  FontAtlasOptions low = FontAtlasOptions_Derive(Config(12, 1.0f));
  EXPECT_FLOAT_EQ(low.emboldenX, 0.1f);
  EXPECT_FLOAT_EQ(low.emboldenY, 0.05f);
  EXPECT_EQ(low.hinting, 2);
  EXPECT_EQ(low.subpixelVariants, 4);
  FontAtlasOptions high = FontAtlasOptions_Derive(Config(12, 2.0f));
  EXPECT_FLOAT_EQ(high.emboldenX, 0.01f);
  EXPECT_FLOAT_EQ(high.emboldenY, 0.01f);
}

TEST(FontAtlas, ShelfPackingOfThePreload) {
  auto atlas = Make(13);
  ASSERT_TRUE(FontAtlas_HasFace(*atlas));
  AtlasBitmapView view = atlas->textureSize();
  EXPECT_EQ(view.width, 1024);
  EXPECT_EQ(FontAtlas_ShelfWidth(*atlas), 1024);

  // Every variant of every preloaded glyph: inside the bitmap, two pixels
  // clear of its edges, no two overlapping; the bitmap ends two rows below
  // the lowest glyph.
  struct Box {
    int32_t x, y, w, h;
  };
  std::vector<Box> boxes;
  int32_t bottom = 0;
  for (uint32_t cp : FontAtlas_latinCodepoints()) {
    uint32_t g = atlas->glyphForCodepoint(cp);
    for (uint32_t v = 0; v < 4; ++v) {
      const AtlasGlyph& glyph = FontAtlas_GlyphVariant(*atlas, g, v);
      if (glyph.glyphIndex != g || (g == 0 && cp != 0)) continue;
      Box b{glyph.atlasX, glyph.atlasY, int32_t(glyph.pixelWidth), int32_t(glyph.pixelHeight)};
      EXPECT_GE(b.x, 2);
      EXPECT_LE(b.x + b.w, view.width - 2);
      if (b.y + b.h > bottom) bottom = b.y + b.h;
      if (b.w && b.h) boxes.push_back(b);
    }
  }
  EXPECT_EQ(view.height, bottom + 2);
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      const Box &a = boxes[i], &b = boxes[j];
      bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
      ASSERT_TRUE(apart) << i << " " << j;
    }

  // The space is the first glyph placed.
  const AtlasGlyph& space = atlas->glyph(atlas->glyphForCodepoint(' '));
  EXPECT_EQ(space.atlasX, 2);
  EXPECT_EQ(space.atlasY, 0);
  EXPECT_GT(space.advance, 0.0f);

  // The letter's pixels are in the bitmap where its record says.
  const AtlasGlyph& a = atlas->glyph(atlas->glyphForCodepoint('A'));
  ASSERT_GT(a.pixelWidth, 0u);
  int sum = 0;
  for (uint32_t y = 0; y < a.pixelHeight; ++y)
    for (uint32_t x = 0; x < a.pixelWidth; ++x)
      sum += view.pixels[size_t(a.atlasY + int32_t(y)) * size_t(view.width) + size_t(a.atlasX) + x];
  EXPECT_GT(sum, 0);
  EXPECT_GT(a.bearingY, 0.0f);
  FontLineMetrics m = atlas->lineMetrics();
  EXPECT_GT(m.lineHeight, m.ascender);
  EXPECT_LT(m.descender, 0.0f);
}

TEST(FontAtlas, VariantsShiftAndDoubleDensityHalvesLogicalSizes) {
  auto atlas = Make(16);
  uint32_t g = atlas->glyphForCodepoint('l');
  // Variant k is the outline shifted by k/4 of a pixel: the coverage moves right.
  const AtlasGlyph& v0 = FontAtlas_GlyphVariant(*atlas, g, 0);
  const AtlasGlyph& v2 = FontAtlas_GlyphVariant(*atlas, g, 2);
  EXPECT_NE(v0.atlasX, v2.atlasX);
  EXPECT_EQ(FontAtlas_GlyphVariant(*atlas, g, 5).atlasX, FontAtlas_GlyphVariant(*atlas, g, 1).atlasX);

  auto doubled = Make(16, 2.0f);
  const AtlasGlyph& d = doubled->glyph(doubled->glyphForCodepoint('M'));
  EXPECT_FLOAT_EQ(d.width, float(d.pixelWidth) / 2.0f);
  EXPECT_NEAR(d.advance, atlas->glyph(atlas->glyphForCodepoint('M')).advance, 0.5f);
  EXPECT_FLOAT_EQ(doubled->lineMetrics().lineHeight, atlas->lineMetrics().lineHeight);
}

TEST(FontAtlas, GlyphQuadSnapsToVariantsAndWholeBaselines) {
  auto atlas = Make(13);
  uint32_t g = atlas->glyphForCodepoint('H');
  float asc = atlas->lineMetrics().ascender;
  struct Case {
    float penX;
    uint32_t variant;
    float whole;
  };
  const Case cases[] = {{0.0f, 0, 0}, {0.3f, 1, 0}, {10.5f, 2, 10}, {0.99f, 0, 1}, {-0.3f, 3, -1}};
  for (const Case& c : cases) {
    GlyphQuad q = atlas->glyphQuad(g, c.penX, 0.4f);
    const AtlasGlyph& r = FontAtlas_GlyphVariant(*atlas, g, c.variant);
    EXPECT_FLOAT_EQ(q.x, c.whole + r.bearingX) << c.penX;
    EXPECT_FLOAT_EQ(q.y, std::round(0.4f + asc) - r.bearingY) << c.penX;
    EXPECT_FLOAT_EQ(q.width, r.width);
    AtlasBitmapView view = atlas->textureSize();
    EXPECT_FLOAT_EQ(q.texLeft, float(r.atlasX) / float(view.width));
    EXPECT_FLOAT_EQ(q.texBottom, float(r.atlasY + int32_t(r.pixelHeight)) / float(view.height));
  }
  // Positions that are not numbers never reach the rasteriser.
  for (float bad : {NAN, INFINITY, -INFINITY}) {
    GlyphQuad q = atlas->glyphQuad(g, bad, 0.0f);
    EXPECT_EQ(q.width, 0.0f);
    EXPECT_EQ(q.x, 0.0f);
    q = atlas->glyphQuad(g, 0.0f, bad);
    EXPECT_EQ(q.height, 0.0f);
  }
}

TEST(FontAtlas, KerningAndUniforms) {
  auto atlas = Make(13);
  uint32_t a = atlas->glyphForCodepoint('A'), v = atlas->glyphForCodepoint('V');
  EXPECT_EQ(atlas->kerning(0, v), 0.0f);
  EXPECT_EQ(atlas->kerning(a, 0), 0.0f);
  float k = atlas->kerning(a, v);
  EXPECT_LE(k, 0.0f);
  EXPECT_EQ(atlas->kerning(a, v), k);

  auto dark = atlas->shaderUniforms(0, 0, 0);
  ASSERT_EQ(dark.size(), 2u);
  EXPECT_EQ(dark[0].name, "uGamma");
  EXPECT_EQ(dark[0].value, 1.0f);
  EXPECT_EQ(dark[1].name, "uFontSmoothing");
  EXPECT_FLOAT_EQ(dark[1].value, 0.1f);
  EXPECT_FLOAT_EQ(atlas->shaderUniforms(1, 1, 1)[1].value, 0.6f);
  auto doubled = Make(13, 2.0f, OnlyA());
  EXPECT_FLOAT_EQ(doubled->shaderUniforms(0, 0, 0)[1].value, 0.88235295f);
  EXPECT_FLOAT_EQ(doubled->shaderUniforms(0, 1, 0)[1].value, 1.45f);
}

TEST_F(AtlasHooks, NewCodepointsLoadOnlyWithAnUploadHook) {
  auto atlas = Make(13);
  const uint32_t zhe = 0x0416;  // outside the Latin preload
  EXPECT_EQ(atlas->glyphForCodepoint(zhe), 0u);
  EXPECT_EQ(atlas->glyphForCodepoint(zhe), 0u);
  EXPECT_EQ(g_log.uploads, 0);

  InstallUpload();
  int32_t before = atlas->textureSize().height;
  testing::internal::CaptureStdout();
  uint32_t g = atlas->glyphForCodepoint(zhe);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(g, 0u);
  EXPECT_EQ(out, "Loaded new codepoint U+0416\n");
  EXPECT_EQ(g_log.uploads, 1);
  EXPECT_EQ(g_log.width, 1024);
  EXPECT_EQ(g_log.height, atlas->textureSize().height);
  EXPECT_GE(atlas->textureSize().height, before);
  EXPECT_EQ(atlas->texture().words[1], 77u);
  EXPECT_EQ(atlas->glyphForCodepoint(zhe), g);
  EXPECT_EQ(g_log.uploads, 1);

  // A code point the face lacks: cached as 0, nothing uploaded.
  EXPECT_EQ(atlas->glyphForCodepoint(0xE000), 0u);
  EXPECT_EQ(g_log.uploads, 1);

  // Destroying the atlas releases its texture.
  atlas.reset();
  EXPECT_EQ(g_log.releases, 1);
  EXPECT_EQ(g_log.released.words[1], 77u);
}

TEST_F(AtlasHooks, ReplaceTextureReleasesTheOldOne) {
  auto atlas = Make(10, 1.0f, OnlyA());
  TextureHandle first;
  first.words[0] = 5;
  atlas->replaceTexture(first);
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(atlas->texture().words[0], 5u);
  EXPECT_EQ(g_log.releases, 0);
  TextureHandle second;
  second.words[0] = 6;
  atlas->replaceTexture(second);
  EXPECT_EQ(g_log.releases, 1);
  EXPECT_EQ(g_log.released.words[0], 5u);
  EXPECT_EQ(atlas->texture().words[0], 6u);
}

TEST(FontAtlas, MissingDataAndBadPathsLeaveAWorkingAtlas) {
  testing::internal::CaptureStderr();
  FreeTypeFontAtlas empty(nullptr, 0, Config(12, 1.0f));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "FreeTypeFontAtlas: font data is empty\n");
  EXPECT_FALSE(FontAtlas_HasFace(empty));
  EXPECT_EQ(empty.glyphForCodepoint('A'), 0u);
  EXPECT_EQ(empty.glyph(0).advance, 0.0f);
  EXPECT_EQ(empty.textureSize().width, 1);
  EXPECT_EQ(empty.textureSize().height, 1);
  EXPECT_EQ(empty.lineMetrics().lineHeight, 0.0f);
  EXPECT_EQ(empty.kerning(1, 2), 0.0f);

  testing::internal::CaptureStderr();
  FreeTypeFontAtlas missing("/nonexistent/face.ttf", Config(12, 1.0f));
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("FreeTypeFontAtlas: FT_New_Face failed for '/nonexistent/face.ttf' with error ", 0), 0u) << err;
  EXPECT_FALSE(FontAtlas_HasFace(missing));

  uint8_t junk[64] = {1, 2, 3};
  testing::internal::CaptureStderr();
  FreeTypeFontAtlas broken(std::shared_ptr<const uint8_t>(junk, [](const uint8_t*) {}), sizeof junk,
                           Config(12, 1.0f));
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("FreeTypeFontAtlas: FT_New_Memory_Face failed with error ", 0), 0u) << err;
  EXPECT_EQ(broken.glyphQuad(0, 3, 4).width, 0.0f);
}

TEST(FontAtlas, WidthFollowsTheFacesMaximumAdvance) {
  // The expected width from FreeType directly: the smallest power of two at
  // least 32 x the maximum advance in whole device pixels, never below 1024.
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  size_t bytes = 0;
  auto data = Face("Tahoma", &bytes);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(library, data.get(), FT_Long(bytes), 0, &face), 0);
  bool saw1024 = false, sawLarger = false;
  for (float size : {12.0f, 20.0f, 40.0f, 60.0f}) {
    FT_Set_Pixel_Sizes(face, FT_UInt(size), FT_UInt(size));
    int64_t m = int64_t(face->size->metrics.max_advance / 64) * 32;
    int32_t expected = 2;
    while (expected < m) expected <<= 1;
    if (expected < 1024) expected = 1024;
    auto atlas = Make(size, 1.0f, OnlyA());
    EXPECT_EQ(FontAtlas_ShelfWidth(*atlas), expected) << size;
    EXPECT_EQ(atlas->textureSize().width, expected) << size;
    (expected == 1024 ? saw1024 : sawLarger) = true;
  }
  EXPECT_TRUE(saw1024 && sawLarger);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST(FontAtlas, HeightIsBounded) {
  // Huge glyphs fill the atlas quickly; it stops growing at its limit and
  // the glyphs that do not fit fall back.
  CodepointSet big;
  for (uint32_t c : {'W', 'M', '@', 'Q', 'O', 'G', 'B', 'D', 'H', 'K', 'N', 'R'}) big.add(c);
  auto atlas = Make(1200, 1.0f, big);
  AtlasBitmapView view = atlas->textureSize();
  EXPECT_LE(view.height, FONT_ATLAS_MAX_HEIGHT);
  EXPECT_LE(view.width, FONT_ATLAS_MAX_WIDTH);
  int missing = 0;
  for (uint32_t c : big) {
    uint32_t g = atlas->glyphForCodepoint(c);
    if (FontAtlas_GlyphVariant(*atlas, g, 3).glyphIndex != g) ++missing;
  }
  EXPECT_GT(missing, 0);
}

}  // namespace
