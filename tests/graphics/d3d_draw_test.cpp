// Pixels drawn by the Direct3D back end through SoftDevice, read back from
// small render targets: blend modes, tints, mirroring, repeat and clamp,
// quadrant images, rounded rectangles, clip masks and clears.
#include <cmath>
#include <limits>

#include "graphics/colour.h"
#include "d3d_fixture.h"

namespace {

constexpr uint32_t kA = 0xFFFF0000u, kB = 0xFF00FF00u, kC = 0xFF0000FFu, kD = 0xFFFFFF00u;

// The background every blend case draws over: red 0, green 64, blue 127,
// alpha 32 in mode 0: device colour (254, 0, 128, 254).
const ColourWord kBackground = ColourWord_Make(0, 64, 127, 32, 0);
const uint32_t kBackgroundArgb = 0xFE0080FEu;

// The blend equation on 0..255 channels: src * f + dst * g, saturated.
enum Factor { ZERO, ONE, SRCALPHA, INVSRCALPHA, DESTCOLOR };
uint32_t Blend(uint32_t src, uint32_t dst, Factor f, Factor g) {
  Argb s = ArgbOf(src), d = ArgbOf(dst);
  auto factor = [&](Factor k, int channelSrc, int channelDst) -> double {
    (void)channelSrc;
    switch (k) {
      case ZERO: return 0.0;
      case ONE: return 1.0;
      case SRCALPHA: return s.a / 255.0;
      case INVSRCALPHA: return 1.0 - s.a / 255.0;
      case DESTCOLOR: return channelDst / 255.0;
    }
    return 0.0;
  };
  auto mix = [&](int cs, int cd) {
    double v = cs * factor(f, cs, cd) + cd * factor(g, cs, cd);
    return int(std::lround(v > 255.0 ? 255.0 : v));
  };
  return Pack({mix(s.a, d.a), mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b)});
}

class D3DDrawTest : public D3DFixture {
 protected:
  // A 4 x 4 target filled with the background, `draw` run over it, pixel
  // (1, 1) read back.
  template <class Draw>
  uint32_t DrawOverBackground(Draw draw) {
    Bitmap* target = BeginTarget(4, 4);
    Render_Driver()->fillRect(0, 0, 4, 4, kBackground);
    draw();
    return EndAndRead(target)[5];
  }

  void ExpectImage(const std::vector<uint32_t>& actual, const std::vector<uint32_t>& expected, int32_t width) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
      EXPECT_TRUE(Near(actual[i], expected[i], 0)) << "pixel " << i % width << "," << i / width;
  }
};

TEST_F(D3DDrawTest, BackgroundFillIsTheDoubledColour) {
  EXPECT_TRUE(Near(DrawOverBackground([] {}), kBackgroundArgb, 0));
}

TEST_F(D3DDrawTest, EveryBlendModeOfSolidDrawsOverAKnownBackground) {
  // Red 127, green 32, blue 0, alpha 16: device (128, 254, 64, 0).
  const uint32_t src = 0x80FE4000u;
  struct Case {
    const char* slot;
    uint32_t mode;
    uint32_t expected;
  } cases[] = {
      {"fillRect", 0, src},
      {"fillRect", 1, Blend(src, kBackgroundArgb, SRCALPHA, INVSRCALPHA)},
      {"fillRect", 2, Blend(src, kBackgroundArgb, SRCALPHA, ONE)},
      {"fillRect", 3, Blend(src, kBackgroundArgb, DESTCOLOR, ZERO)},  // multiply
      {"fillRoundRect", 0, src},
      {"fillRoundRect", 1, Blend(src, kBackgroundArgb, SRCALPHA, INVSRCALPHA)},
      {"fillRoundRect", 2, Blend(src, kBackgroundArgb, SRCALPHA, ONE)},
      {"fillRoundRect", 3, Blend(src, kBackgroundArgb, SRCALPHA, INVSRCALPHA)},  // as mode 1
      {"polygon", 3, Blend(src, kBackgroundArgb, SRCALPHA, INVSRCALPHA)},
      {"setPixel", 3, Blend(src, kBackgroundArgb, DESTCOLOR, ZERO)},
      {"drawLine", 2, Blend(src, kBackgroundArgb, SRCALPHA, ONE)},
  };
  for (const Case& c : cases) {
    ColourWord colour = ColourWord_Make(127, 32, 0, 16, c.mode);
    uint32_t got = DrawOverBackground([&] {
      RenderDriver* d = Render_Driver();
      std::string slot = c.slot;
      if (slot == "fillRect") d->fillRect(0, 0, 4, 4, colour);
      if (slot == "fillRoundRect") d->fillRoundRect(0, 0, 4, 4, 1, colour);
      if (slot == "setPixel") d->setPixel(1, 1, colour);
      if (slot == "drawLine") d->drawLine(0, 1, 4, 1, colour);
      if (slot == "polygon") {
        const float points[] = {0, 0, 4, 0, 4, 4, 0, 4};
        EXPECT_EQ(Render_FillPolygon(4, points, colour), 1);
      }
    });
    EXPECT_TRUE(Near(got, c.expected, 1)) << c.slot << " mode " << c.mode;
  }
}

TEST_F(D3DDrawTest, EveryBlendModeOfBitmapDraws) {
  // One pixel of alpha 128, red 255, green 128, blue 0. Tints that carry
  // only a mode draw untinted.
  const uint32_t texel = 0x80FF8000u;
  struct Case {
    const char* slot;
    uint32_t mode;
    uint32_t expected;
  } cases[] = {
      {"drawBitmap", 0, Blend(texel, kBackgroundArgb, SRCALPHA, INVSRCALPHA)},  // alpha formats blend
      {"drawBitmap", 1, Blend(texel, kBackgroundArgb, SRCALPHA, INVSRCALPHA)},
      {"drawBitmap", 2, Blend(texel, kBackgroundArgb, SRCALPHA, ONE)},
      {"drawBitmap", 3, Blend(texel, kBackgroundArgb, DESTCOLOR, ZERO)},
      {"drawBitmapPart", 3, Blend(texel, kBackgroundArgb, SRCALPHA, INVSRCALPHA)},
      {"drawBitmapStretched", 3, Blend(texel, kBackgroundArgb, SRCALPHA, INVSRCALPHA)},
      {"drawQuadrantBitmap", 2, Blend(texel, kBackgroundArgb, SRCALPHA, ONE)},
      {"texturedPolygon", 3, Blend(texel, kBackgroundArgb, DESTCOLOR, ZERO)},
  };
  for (const Case& c : cases) {
    Bitmap* b = MakeBitmap(1, 1, {texel});
    ColourWord tint = c.mode << 30;
    uint32_t got = DrawOverBackground([&] {
      RenderDriver* d = Render_Driver();
      std::string slot = c.slot;
      if (slot == "drawBitmap") d->drawBitmap(1, 1, b, tint, 0);
      if (slot == "drawBitmapPart") d->drawBitmapPart(0, 0, b, 4, 4, tint, 0);
      if (slot == "drawBitmapStretched") {
        EXPECT_EQ(d->drawBitmapStretched(0, 0, b, 4, 4, tint, 0), 1);
      }
      if (slot == "drawQuadrantBitmap") {
        EXPECT_EQ(d->drawQuadrantBitmap(0, 0, b, 4, 4, tint, 3), 1);
      }
      if (slot == "texturedPolygon") {
        const float points[] = {0, 0, 4, 0, 4, 4, 0, 4};
        const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
        EXPECT_EQ(Render_FillTexturedPolygon(4, points, b, uv, tint), 1);
      }
    });
    EXPECT_TRUE(Near(got, c.expected, 1)) << c.slot << " mode " << c.mode;
  }
}

TEST_F(D3DDrawTest, BitmapWithoutAlphaReplacesInModeZero) {
  Bitmap* b = Bitmap_Create(BITMAP_FORMAT_565, 1, 1, 0);
  ASSERT_NE(b, nullptr);
  owned_.push_back(b);
  *reinterpret_cast<uint16_t*>(Bitmap_GetPixels(b)) = 0xF800;  // pure red
  EXPECT_TRUE(Near(DrawOverBackground([&] { Render_Driver()->drawBitmap(1, 1, b, 0, 0); }), 0xFFFF0000u, 0));
}

TEST_F(D3DDrawTest, TintsModulateAndAZeroWordDrawsUntinted) {
  Bitmap* white = MakeBitmap(1, 1, {0xFFFFFFFFu});
  Bitmap* half = MakeBitmap(1, 1, {0x80FF8000u});
  struct Case {
    const char* name;
    Bitmap* bitmap;
    ColourWord tint;
    uint32_t expected;
  } cases[] = {
      {"untinted", white, 0, 0xFFFFFFFFu},
      // Red 127, green 64, blue 0, alpha 32, mode 1: device (254, 254, 128, 0).
      {"tinted", white, ColourWord_Make(127, 64, 0, 32, 1), Blend(0xFEFE8000u, kBackgroundArgb, SRCALPHA, INVSRCALPHA)},
      // Opaque mode, zero alpha on an alpha bitmap: full alpha, so the
      // bitmap blends by its own alpha: (128, 254, 0, 0) after modulation.
      {"opaque zero alpha", half, ColourWord_Make(127, 0, 0, 0, 0),
       Blend(0x80FE0000u, kBackgroundArgb, SRCALPHA, INVSRCALPHA)},
      // Half alpha tint (field 16: device alpha 128) halves the bitmap's alpha.
      {"half alpha", white, ColourWord_Make(127, 127, 127, 16, 1),
       Blend(0x80FEFEFEu, kBackgroundArgb, SRCALPHA, INVSRCALPHA)},
  };
  for (const Case& c : cases) {
    uint32_t got = DrawOverBackground([&] { Render_Driver()->drawBitmap(1, 1, c.bitmap, c.tint, 0); });
    EXPECT_TRUE(Near(got, c.expected, 1)) << c.name;
  }
  // A zero colour word in fillRect is black (and, written without blending,
  // carries alpha 0).
  EXPECT_TRUE(Near(DrawOverBackground([] { Render_Driver()->fillRect(0, 0, 4, 4, 0); }), 0x00000000u, 0));
}

TEST_F(D3DDrawTest, MirroringSwapsColumnsAndRowsExactly) {
  const uint32_t e = 0xFF808080u, f = 0xFF404040u, g = 0xFF202020u, h = 0xFF101010u;
  Bitmap* b = MakeBitmap(4, 2, {kA, kB, kC, kD, e, f, g, h});
  struct Case {
    uint32_t flags;
    std::vector<uint32_t> expected;
  } cases[] = {
      {0, {kA, kB, kC, kD, e, f, g, h}},
      {RENDER_MIRROR_X, {kD, kC, kB, kA, h, g, f, e}},
      {RENDER_MIRROR_Y, {e, f, g, h, kA, kB, kC, kD}},
      {RENDER_MIRROR_X | RENDER_MIRROR_Y, {h, g, f, e, kD, kC, kB, kA}},
  };
  for (const Case& c : cases) {
    Bitmap* target = BeginTarget(4, 2);
    Render_Driver()->drawBitmap(0, 0, b, 0, c.flags);
    ExpectImage(EndAndRead(target), c.expected, 4);
    target = BeginTarget(4, 2);
    EXPECT_EQ(Render_Driver()->drawBitmapStretched(0, 0, b, 4, 2, 0, c.flags), 1);
    ExpectImage(EndAndRead(target), c.expected, 4);
  }
}

TEST_F(D3DDrawTest, BitmapPartRepeatsOrClampsAndStretchedScales) {
  Bitmap* b = MakeBitmap(2, 2, {kA, kB, kC, kD});
  struct Case {
    uint32_t flags;
    std::vector<uint32_t> expected;  // 5 x 3
  } cases[] = {
      {0, {kA, kB, kA, kB, kA, kC, kD, kC, kD, kC, kA, kB, kA, kB, kA}},
      {RENDER_CLAMP_X, {kA, kB, kB, kB, kB, kC, kD, kD, kD, kD, kA, kB, kB, kB, kB}},
      {RENDER_CLAMP_Y, {kA, kB, kA, kB, kA, kC, kD, kC, kD, kC, kC, kD, kC, kD, kC}},
      {RENDER_CLAMP_X | RENDER_CLAMP_Y, {kA, kB, kB, kB, kB, kC, kD, kD, kD, kD, kC, kD, kD, kD, kD}},
  };
  for (const Case& c : cases) {
    Bitmap* target = BeginTarget(5, 3);
    Render_Driver()->drawBitmapPart(0, 0, b, 5, 3, 0, c.flags);
    ExpectImage(EndAndRead(target), c.expected, 5);
  }
  // Stretched twice as wide, point-sampled.
  Bitmap* row = MakeBitmap(2, 1, {kA, kB});
  Bitmap* target = BeginTarget(4, 1);
  EXPECT_EQ(Render_Driver()->drawBitmapStretched(0, 0, row, 4, 1, 0, 0), 1);
  ExpectImage(EndAndRead(target), {kA, kA, kB, kB}, 4);
}

TEST_F(D3DDrawTest, StretchedWithoutBlendingDrawsNothingBeforeTheFirstTexture) {
  Bitmap* b = MakeBitmap(1, 1, {kA});
  Bitmap* target = BeginTarget(2, 1);
  EXPECT_EQ(Render_Driver()->drawBitmapStretched(0, 0, b, 2, 1, 0, RENDER_NO_BLEND), 0);
  EXPECT_EQ(b->texture, nullptr);
  ExpectImage(EndAndRead(target), {0u, 0u}, 2);
  // Once it has a texture it draws, replacing without blending.
  Bitmap* see = MakeBitmap(1, 1, {0x00FF0000u});
  Render_Driver()->prepareBitmap(see);
  target = BeginTarget(2, 1);
  Render_Driver()->fillRect(0, 0, 2, 1, kBackground);
  EXPECT_EQ(Render_Driver()->drawBitmapStretched(0, 0, see, 2, 1, 0, RENDER_NO_BLEND), 1);
  ExpectImage(EndAndRead(target), {0x00FF0000u, 0x00FF0000u}, 2);
}

TEST_F(D3DDrawTest, QuadrantImagesMirrorTheirQuarter) {
  Bitmap* q = MakeBitmap(2, 2, {kA, kB, kC, kD});
  struct Case {
    uint32_t flags;
    int32_t w, h;
    std::vector<uint32_t> expected;
  } cases[] = {
      {3, 4, 4, {kA, kB, kB, kA, kC, kD, kD, kC, kC, kD, kD, kC, kA, kB, kB, kA}},
      // Wider than twice the quarter: the top-left part clamps its edge column.
      {3, 5, 4, {kA, kB, kB, kB, kA, kC, kD, kD, kD, kC, kC, kD, kD, kD, kC, kA, kB, kB, kB, kA}},
      // Horizontal mirror only: full height, repeating vertically.
      {1, 4, 3, {kA, kB, kB, kA, kC, kD, kD, kC, kA, kB, kB, kA}},
      // ... clamping vertically with flag 8.
      {1 | 8, 4, 3, {kA, kB, kB, kA, kC, kD, kD, kC, kC, kD, kD, kC}},
      // Vertical mirror only: full width, edge column clamped.
      {2, 3, 4, {kA, kB, kB, kC, kD, kD, kC, kD, kD, kA, kB, kB}},
      // No mirror: edge column clamped, repeating vertically.
      {0, 3, 4, {kA, kB, kB, kC, kD, kD, kA, kB, kB, kC, kD, kD}},
  };
  for (const Case& c : cases) {
    Bitmap* target = BeginTarget(c.w, c.h);
    EXPECT_EQ(Render_Driver()->drawQuadrantBitmap(0, 0, q, c.w, c.h, 0, c.flags), 1);
    ExpectImage(EndAndRead(target), c.expected, c.w);
  }
}

TEST_F(D3DDrawTest, GeneratedDiscIsSymmetricWhenDrawnWhole) {
  Bitmap* disc = Gfx_CreateDiscBitmap(8, 3.5f, 255, false, true, 0);
  ASSERT_NE(disc, nullptr);
  owned_.push_back(disc);
  Bitmap* target = BeginTarget(8, 8);
  EXPECT_EQ(Render_Driver()->drawQuadrantBitmap(0, 0, disc, 8, 8, 0, 3), 1);
  std::vector<uint32_t> image = EndAndRead(target);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(image[y * 8 + x], image[y * 8 + (7 - x)]) << x << "," << y;
      EXPECT_EQ(image[y * 8 + x], image[(7 - y) * 8 + x]) << x << "," << y;
    }
  EXPECT_EQ(image[3 * 8 + 3], 0xFFFFFFFFu);  // the middle is opaque white
  EXPECT_EQ(image[0], 0u);                   // the corner is clear
}

TEST_F(D3DDrawTest, RoundedRectangleRadiusIsClampedToHalfTheSmallerSide) {
  const ColourWord red = ColourWord_Make(127, 0, 0, 32, 0);
  auto draw = [&](int32_t radius) {
    Bitmap* target = BeginTarget(8, 4);
    Render_Driver()->fillRoundRect(0, 0, 8, 4, radius, red);
    return EndAndRead(target);
  };
  std::vector<uint32_t> huge = draw(100), two = draw(2), zero = draw(0);
  EXPECT_EQ(huge, two);
  // Pixel centres sit on integer points, so the corner pixels at (0, 0),
  // (7, 0) and (0, 3) lie outside their arcs; (7, 3) is 1.41 from its arc's
  // centre (6, 2) and inside.
  for (int corner : {0, 7, 24}) EXPECT_EQ(two[corner], 0u) << corner;
  EXPECT_EQ(two[31], 0xFEFE0000u);
  EXPECT_EQ(two[1 * 8 + 1], 0xFEFE0000u);
  EXPECT_EQ(two[2 * 8 + 4], 0xFEFE0000u);
  Bitmap* target = BeginTarget(8, 4);
  Render_Driver()->fillRect(0, 0, 8, 4, red);
  EXPECT_EQ(zero, EndAndRead(target));
  for (uint32_t p : zero) EXPECT_EQ(p, 0xFEFE0000u);
}

TEST_F(D3DDrawTest, StencilClipMaskRestrictsLaterDraws) {
  const ColourWord red = ColourWord_Make(127, 0, 0, 32, 0);
  Bitmap* target = BeginTarget(4, 2, BITMAP_FLAG_STENCIL);
  int32_t stencil = 0;
  EXPECT_EQ(D3DInspect_IsRenderTarget(target, &stencil), 1);
  EXPECT_EQ(stencil, 1);
  RenderDriver* d = Render_Driver();
  d->fillRect(0, 0, 4, 2, kBackground);
  d->beginClipMask();
  d->fillRect(0, 0, 1, 2, red);  // left column
  // A bitmap masks only where its alpha is above 0: the second pixel.
  Bitmap* shape = MakeBitmap(2, 1, {0x00FFFFFFu, 0xFFFFFFFFu});
  d->drawBitmap(2, 0, shape, 0, 0);
  d->endClipMask();
  d->applyClipMask();
  d->fillRect(0, 0, 4, 2, red);
  d->disableClipMask();
  d->fillRect(2, 1, 1, 1, ColourWord_Make(0, 0, 127, 32, 0));  // no mask any more
  const uint32_t r = 0xFEFE0000u, k = kBackgroundArgb;
  ExpectImage(EndAndRead(target), {r, k, k, r, r, k, 0xFE0000FEu, k}, 4);
}

TEST_F(D3DDrawTest, ClearRectClearsTheWholeClip) {
  Bitmap* target = BeginTarget(8, 8);
  Render_Driver()->fillRect(0, 0, 8, 8, kBackground);
  Render_Context()->clipToRect(2, 2, 4, 4);
  Render_Driver()->clearRect(0, 0, 1, 1, 0);
  std::vector<uint32_t> image = EndAndRead(target);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
      EXPECT_EQ(image[y * 8 + x], inside ? 0u : kBackgroundArgb) << x << "," << y;
    }
}

TEST_F(D3DDrawTest, ClipAndOriginPlaceDraws) {
  Bitmap* target = BeginTarget(8, 4);
  DrawContext* dc = Render_Context();
  dc->setOrigin(2, 1);
  dc->clipToRect(0, 0, 3, 2);  // target rectangle (2, 1, 3, 2)
  Render_Driver()->fillRect(-10, -10, 100, 100, kBackground);
  std::vector<uint32_t> image = EndAndRead(target);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      EXPECT_EQ(image[y * 8 + x], inside ? kBackgroundArgb : 0u) << x << "," << y;
    }
  // An empty clip discards draws until the next clip.
  target = BeginTarget(2, 2);
  dc->clipToRect(0, 0, 0, 0);
  Render_Driver()->fillRect(0, 0, 2, 2, kBackground);
  for (uint32_t p : EndAndRead(target)) EXPECT_EQ(p, 0u);
}

TEST_F(D3DDrawTest, DoubleDensityBitmapsAndTargetsUseLogicalSizes) {
  // 4 x 4 physical pixels of scale shift 1: 2 x 2 logical.
  Bitmap* b = MakeBitmap(4, 4, {kA, kA, kA, kA, kA, kA, kA, kA, kA, kA, kA, kA, kA, kA, kA, kA}, 1);
  Bitmap* target = BeginTarget(4, 4);
  Render_Driver()->drawBitmap(1, 1, b, 0, 0);
  std::vector<uint32_t> image = EndAndRead(target);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(image[y * 4 + x], (x >= 1 && x < 3 && y >= 1 && y < 3) ? kA : 0u) << x << "," << y;
  // A double-density target: one logical pixel covers 2 x 2 of its pixels.
  target = BeginTarget(4, 4, 0, 1);
  Render_Driver()->fillRect(1, 0, 1, 1, kBackground);
  image = EndAndRead(target);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(image[y * 4 + x], (x >= 2 && y < 2) ? kBackgroundArgb : 0u) << x << "," << y;
}

TEST_F(D3DDrawTest, InvertRectInvertsEveryChannel) {
  Bitmap* target = BeginTarget(2, 1);
  Render_Driver()->fillRect(0, 0, 2, 1, kBackground);
  Render_Driver()->invertRect(1, 0, 1, 1);
  ExpectImage(EndAndRead(target), {kBackgroundArgb, 0x01FF7F01u}, 2);
}

TEST_F(D3DDrawTest, TransformMovesLaterDraws) {
  Bitmap* target = BeginTarget(4, 1);
  const float shift[6] = {1, 0, 2, 0, 1, 0};
  Render_Driver()->setTransform(shift);
  Render_Driver()->fillRect(0, 0, 1, 1, kBackground);
  Render_Driver()->setTransform(nullptr);
  Render_Driver()->fillRect(0, 0, 1, 1, kBackground);
  ExpectImage(EndAndRead(target), {kBackgroundArgb, 0u, kBackgroundArgb, 0u}, 4);
}

TEST_F(D3DDrawTest, SpriteBatchDrawsEachRectangleWithItsTint) {
  Bitmap* white = MakeBitmap(1, 1, {0xFFFFFFFFu});
  RenderRect rects[2] = {{0, 0, 1, 1}, {2, 0, 1, 1}};
  ColourWord tints[2] = {ColourWord_Make(127, 0, 0, 32, 1), ColourWord_Make(0, 0, 127, 32, 1)};
  Bitmap* target = BeginTarget(3, 1);
  Render_Driver()->drawSpriteBatch(rects, 2, white, tints, 0);
  std::vector<uint32_t> image = EndAndRead(target);
  EXPECT_TRUE(Near(image[0], Blend(0xFEFE0000u, 0, SRCALPHA, INVSRCALPHA), 1));
  EXPECT_EQ(image[1], 0u);
  EXPECT_TRUE(Near(image[2], Blend(0xFE0000FEu, 0, SRCALPHA, INVSRCALPHA), 1));
}

}  // namespace

namespace {

class D3DViewTest : public D3DFixture {};

TEST_F(D3DViewTest, ZoomAndScrollScaleAndMoveDraws) {
  const ColourWord red = ColourWord_Make(127, 0, 0, 32, 0);
  struct Case {
    float zoom, scrollX;
    int32_t x, w;
    int32_t first, last;  // pixels of row 0 that are red, inclusive
  } cases[] = {
      {2.0f, 0.0f, 1, 1, 2, 3},   // one logical pixel is two
      {1.0f, -2.0f, 3, 2, 1, 2},  // scrolled left by two pixels
      {2.0f, -2.0f, 2, 1, 2, 3},  // both: (-2 + 2 x 2) .. (-2 + 2 x 3)
  };
  for (const Case& c : cases) {
    Bitmap* target = BeginTarget(8, 1);
    DrawContext* dc = Render_Context();
    dc->setZoom(c.zoom, c.scrollX, 0.0f);
    dc->clipToRect(-8, 0, 16, 1);
    Render_Driver()->fillRect(c.x, 0, c.w, 1, red);
    dc->resetZoom();
    std::vector<uint32_t> image = EndAndRead(target);
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(image[x], (x >= c.first && x <= c.last) ? 0xFEFE0000u : 0u) << "zoom " << c.zoom << " x " << x;
  }
}

TEST_F(D3DViewTest, TheBackBufferHasAStencilForClipMasks) {
  FakeWindow window(4, 1);
  ASSERT_EQ(BeginWindow(&window), 1);
  RenderDriver* d = Render_Driver();
  d->fillRect(0, 0, 4, 1, ColourWord_Make(0, 0, 127, 32, 0));
  d->beginClipMask();
  d->fillRect(1, 0, 2, 1, ColourWord_Make(0, 0, 0, 32, 1));
  d->endClipMask();
  d->applyClipMask();
  d->fillRect(0, 0, 4, 1, ColourWord_Make(127, 0, 0, 32, 0));
  d->disableClipMask();
  Render_EndFrame();
  Render_Present(window.handle(), 0, 0, 4, 1);
  EXPECT_EQ(window.at(0, 0), 0xFF0000FEu);
  EXPECT_EQ(window.at(1, 0), 0xFFFE0000u);
  EXPECT_EQ(window.at(2, 0), 0xFFFE0000u);
  EXPECT_EQ(window.at(3, 0), 0xFF0000FEu);
}

}  // namespace

namespace {

class D3DEdgeTest : public D3DFixture {};

TEST_F(D3DEdgeTest, ExtremeCoordinatesAreHarmless) {
  const int32_t big = INT32_MAX, small = INT32_MIN;
  Bitmap* b = MakeBitmap(1, 1, {0xFFFFFFFFu});
  b->offsetX = 100;
  b->offsetY = -100;
  Bitmap* target = BeginTarget(4, 4);
  RenderDriver* d = Render_Driver();
  d->fillRect(big, big, big, big, kBackground);
  d->fillRect(small, small, big, big, kBackground);
  d->drawBitmap(big, small, b, 0, 0);
  d->drawBitmapPart(big, big, b, big, big, 0, 0);
  d->drawQuadrantBitmap(small, small, b, big, big, 0, 3);
  d->fillRoundRect(small, 0, big, 4, big, kBackground);
  d->drawLine(small, small, big, big, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float points[] = {nan, 0, 4, nan, 4, 4};
  Render_FillPolygon(3, points, kBackground);
  DrawContext* dc = Render_Context();
  dc->setOrigin(big, big);
  dc->clipToRect(big, big, big, big);
  d->fillRect(0, 0, 4, 4, kBackground);
  dc->setOrigin(small, small);
  dc->setZoom(1e30f, -1e30f, 1e30f);
  dc->clipToRect(small, small, big, big);
  d->fillRect(0, 0, 4, 4, kBackground);
  dc->resetZoom();
  dc->setOrigin(0, 0);
  for (uint32_t p : EndAndRead(target)) EXPECT_EQ(p, 0u);
}

}  // namespace
