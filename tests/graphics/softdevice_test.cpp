// SoftDevice pixel pipeline: golden pixels read back from small fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <random>
#include <vector>

#include "graphics/softdevice/softdevice.h"
#include "graphics/softdevice/softdevice_testing.h"
#include "softdevice_fixture.h"

namespace softdevice_test {
namespace {

class SoftDevicePixels : public SoftDeviceFixture {};

// ---------------------------------------------------------------------------
// Blending.

struct BlendCase {
  const char* name;
  bool enable;
  uint32_t src, dst, op;
  bool separate;
  uint32_t srcAlpha, dstAlpha;
  uint32_t source;
  uint32_t expected;
};

constexpr uint32_t kBackground = 0x80204060u;
constexpr uint32_t kSource = 0x80C08040u;

const BlendCase kBlendCases[] = {
    {"off", false, SD_BLEND_SRCALPHA, SD_BLEND_INVSRCALPHA, SD_BLENDOP_ADD, false, 0, 0, kSource, kSource},
    {"alpha", true, SD_BLEND_SRCALPHA, SD_BLEND_INVSRCALPHA, SD_BLENDOP_ADD, false, 0, 0, kSource, 0x80706050u},
    {"additive", true, SD_BLEND_SRCALPHA, SD_BLEND_ONE, SD_BLENDOP_ADD, false, 0, 0, kSource, 0xC0808080u},
    {"multiply", true, SD_BLEND_DESTCOLOR, SD_BLEND_ZERO, SD_BLENDOP_ADD, false, 0, 0, kSource, 0x40182018u},
    {"invert", true, SD_BLEND_INVDESTCOLOR, SD_BLEND_ZERO, SD_BLENDOP_ADD, false, 0, 0, 0xFFFFFFFFu, 0x7FDFBF9Fu},
    {"one-one saturates", true, SD_BLEND_ONE, SD_BLEND_ONE, SD_BLENDOP_ADD, false, 0, 0, kSource, 0xFFE0C0A0u},
    {"zero-srccolour", true, SD_BLEND_ZERO, SD_BLEND_SRCCOLOR, SD_BLENDOP_ADD, false, 0, 0, kSource, 0x40182018u},
    {"separate alpha", true, SD_BLEND_SRCALPHA, SD_BLEND_INVSRCALPHA, SD_BLENDOP_ADD, true, SD_BLEND_ONE,
     SD_BLEND_INVSRCALPHA, kSource, 0xC0706050u},
    {"subtract clamps", true, SD_BLEND_ONE, SD_BLEND_ONE, SD_BLENDOP_SUBTRACT, false, 0, 0, kSource, 0x00A04000u},
    {"reverse subtract", true, SD_BLEND_ONE, SD_BLEND_ONE, SD_BLENDOP_REVSUBTRACT, false, 0, 0, kSource,
     0x00000020u},
    {"dest alpha", true, SD_BLEND_DESTALPHA, SD_BLEND_INVDESTALPHA, SD_BLENDOP_ADD, false, 0, 0, kSource,
     0x80706050u},
};

// Each case is drawn three ways: a flat rectangle (constant-source loops), a
// texture of the source colour (per-pixel source loops) and a flat rectangle
// with an always-passing alpha test (the general per-pixel path). All three
// must give the golden value.
TEST_F(SoftDevicePixels, BlendFactorsOverKnownBackground) {
  Open(12, 4);
  for (const BlendCase& c : kBlendCases) {
    SCOPED_TRACE(c.name);
    Background(kBackground);
    SoftDevice_SetRenderState(device_, SD_RS_ALPHABLENDENABLE, c.enable ? 1 : 0);
    SoftDevice_SetRenderState(device_, SD_RS_SRCBLEND, c.src);
    SoftDevice_SetRenderState(device_, SD_RS_DESTBLEND, c.dst);
    SoftDevice_SetRenderState(device_, SD_RS_BLENDOP, c.op);
    SoftDevice_SetRenderState(device_, SD_RS_SEPARATEALPHABLENDENABLE, c.separate ? 1 : 0);
    if (c.separate) {
      SoftDevice_SetRenderState(device_, SD_RS_SRCBLENDALPHA, c.srcAlpha);
      SoftDevice_SetRenderState(device_, SD_RS_DESTBLENDALPHA, c.dstAlpha);
    }
    ASSERT_EQ(FillRect(0, 0, 4, 4, c.source), SD_OK);
    SOFTTEXTURE* texture = MakeTexture(1, 1, {c.source});
    ASSERT_EQ(TexRect(texture, 4, 0, 8, 4, 0, 0, 1, 1), SD_OK);
    SoftDevice_SetRenderState(device_, SD_RS_ALPHATESTENABLE, 1);
    SoftDevice_SetRenderState(device_, SD_RS_ALPHAFUNC, SD_CMP_ALWAYS);
    ASSERT_EQ(FillRect(8, 0, 12, 4, c.source), SD_OK);
    SoftDevice_SetRenderState(device_, SD_RS_ALPHATESTENABLE, 0);
    SoftDevice_ReleaseTexture(texture);

    std::vector<uint32_t> pixels = ReadAll();
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 12; ++x) {
        ASSERT_EQ(pixels[y * 12 + x], c.expected) << "pixel " << x << "," << y;
      }
    }
  }
}

// The specialised loops (one colour, a texture, and the per-pixel path of an
// alpha-tested draw) must agree with the blend formula on any colours.
TEST_F(SoftDevicePixels, FastBlendLoopsMatchTheGeneralPath) {
  Open(4, 1);
  const uint32_t pairs[][2] = {{SD_BLEND_SRCALPHA, SD_BLEND_INVSRCALPHA},
                               {SD_BLEND_SRCALPHA, SD_BLEND_ONE},
                               {SD_BLEND_DESTCOLOR, SD_BLEND_ZERO},
                               {SD_BLEND_INVDESTCOLOR, SD_BLEND_ZERO}};
  std::mt19937 random(7);
  for (const auto& pair : pairs) {
    SetBlend(true, pair[0], pair[1]);
    for (int round = 0; round < 300; ++round) {
      uint32_t background = random(), source = random();
      if (round % 10 == 0) source |= 0xFF000000u;
      if (round % 10 == 1) source &= 0x00FFFFFFu;
      Background(background);
      SOFTTEXTURE* texture = MakeTexture(1, 1, {source});
      ASSERT_EQ(FillRect(0, 0, 1, 1, source), SD_OK);
      ASSERT_EQ(TexRect(texture, 1, 0, 2, 1, 0, 0, 1, 1), SD_OK);
      SoftDevice_SetRenderState(device_, SD_RS_ALPHATESTENABLE, 1);
      ASSERT_EQ(FillRect(2, 0, 3, 1, source), SD_OK);
      SoftDevice_SetRenderState(device_, SD_RS_ALPHATESTENABLE, 0);
      SoftDevice_ReleaseTexture(texture);
      // Reference: round((s * f + d * g) / 255) per channel, saturated.
      uint32_t expected = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sc = (source >> shift) & 255, dc = (background >> shift) & 255, sa = source >> 24;
        uint32_t f = 0, g = 0;
        if (pair[0] == SD_BLEND_SRCALPHA) f = sa;
        if (pair[0] == SD_BLEND_DESTCOLOR) f = dc;
        if (pair[0] == SD_BLEND_INVDESTCOLOR) f = 255 - dc;
        if (pair[1] == SD_BLEND_INVSRCALPHA) g = 255 - sa;
        if (pair[1] == SD_BLEND_ONE) g = 255;
        expected |= std::min<uint32_t>(255, (sc * f + dc * g + 127) / 255) << shift;
      }
      ASSERT_EQ(Pixel(0, 0), expected) << std::hex << source << " over " << background;
      ASSERT_EQ(Pixel(1, 0), expected) << std::hex << source << " over " << background;
      ASSERT_EQ(Pixel(2, 0), expected) << std::hex << source << " over " << background;
    }
  }
}

// Wide rows go through the vector loops (4 and 8 pixels at a time) and the
// scalar tails: every pixel must match the reference formula.
TEST_F(SoftDevicePixels, WideRowsBlendExactly) {
  const int32_t width = 37, height = 3;
  Open(width, height);
  std::mt19937 random(11);
  std::vector<uint32_t> background(size_t(width) * height), source(size_t(width) * height);
  for (size_t i = 0; i < background.size(); ++i) {
    background[i] = random();
    uint32_t s = random();
    // Runs of opaque and of transparent pixels, and mixed ones.
    if ((i / 8) % 3 == 0) s |= 0xFF000000u;
    if ((i / 8) % 3 == 1 && i % 2) s &= 0x00FFFFFFu;
    source[i] = s;
  }
  auto blend = [](uint32_t s, uint32_t d, uint32_t a) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      uint32_t sc = (s >> shift) & 255, dc = (d >> shift) & 255;
      out |= ((sc * a + dc * (255 - a) + 127) / 255) << shift;
    }
    return out;
  };
  SOFTTEXTURE* under = MakeTexture(width, height, background);
  SOFTTEXTURE* over = MakeTexture(width, height, source);
  ASSERT_EQ(TexRect(under, 0, 0, float(width), float(height), 0, 0, 1, 1), SD_OK);
  SetBlend(true);
  ASSERT_EQ(TexRect(over, 0, 0, float(width), float(height), 0, 0, 1, 1), SD_OK);
  std::vector<uint32_t> pixels = ReadAll();
  for (size_t i = 0; i < pixels.size(); ++i) {
    ASSERT_EQ(pixels[i], blend(source[i], background[i], source[i] >> 24)) << "pixel " << i;
  }
  // One colour over the same background.
  SetBlend(false);
  ASSERT_EQ(TexRect(under, 0, 0, float(width), float(height), 0, 0, 1, 1), SD_OK);
  SetBlend(true);
  ASSERT_EQ(FillRect(0, 0, float(width), float(height), 0x9C3366CCu), SD_OK);
  pixels = ReadAll();
  for (size_t i = 0; i < pixels.size(); ++i) {
    ASSERT_EQ(pixels[i], blend(0x9C3366CCu, background[i], 0x9C)) << "pixel " << i;
  }
  SoftDevice_ReleaseTexture(under);
  SoftDevice_ReleaseTexture(over);
}

// ---------------------------------------------------------------------------
// Texture stage.

TEST_F(SoftDevicePixels, TextureStageModulatesAndSelects) {
  Open(2, 1);
  SOFTTEXTURE* texture = MakeTexture(2, 1, {0xFF80FF40u, 0x80FFFFFFu});
  const uint32_t tint = 0x80FF8000u;
  struct {
    uint32_t colourOp, alphaOp;
    uint32_t expected0, expected1;
  } cases[] = {
      {SD_TOP_MODULATE, SD_TOP_MODULATE, 0x80808000u, 0x40FF8000u},
      {SD_TOP_SELECTARG1, SD_TOP_SELECTARG1, 0xFF80FF40u, 0x80FFFFFFu},
      {SD_TOP_SELECTARG2, SD_TOP_SELECTARG2, tint, tint},
      {SD_TOP_MODULATE, SD_TOP_SELECTARG1, 0xFF808000u, 0x80FF8000u},
  };
  for (const auto& c : cases) {
    SoftDevice_SetTextureStageState(device_, 0, SD_TSS_COLOROP, c.colourOp);
    SoftDevice_SetTextureStageState(device_, 0, SD_TSS_ALPHAOP, c.alphaOp);
    ASSERT_EQ(TexRect(texture, 0, 0, 2, 1, 0, 0, 1, 1, tint), SD_OK);
    EXPECT_EQ(Pixel(0, 0), c.expected0) << c.colourOp << "/" << c.alphaOp;
    EXPECT_EQ(Pixel(1, 0), c.expected1) << c.colourOp << "/" << c.alphaOp;
  }
  // Untextured draws take the diffuse colour through a modulating stage.
  SoftDevice_SetTextureStageState(device_, 0, SD_TSS_COLOROP, SD_TOP_MODULATE);
  SoftDevice_SetTextureStageState(device_, 0, SD_TSS_ALPHAOP, SD_TOP_MODULATE);
  ASSERT_EQ(FillRect(0, 0, 2, 1, 0x12345678u), SD_OK);
  EXPECT_EQ(Pixel(1, 0), 0x12345678u);
  SoftDevice_ReleaseTexture(texture);
}

TEST_F(SoftDevicePixels, GouraudColoursInterpolateAtPixelCentres) {
  Open(4, 1);
  // Red runs 0 -> 255 from x = 0 to x = 4; pixel centres sit at 0, 1, 2, 3.
  ColourVertex v[4] = {{0, 0, 1, 0xFF000000u}, {4, 0, 1, 0xFFFF0000u}, {4, 1, 1, 0xFFFF0000u}, {0, 1, 1, 0xFF000000u}};
  SoftDevice_SetFVF(device_, SD_FVF_XYZ | SD_FVF_DIFFUSE);
  ASSERT_EQ(SoftDevice_DrawPrimitiveUP(device_, SD_PT_TRIANGLEFAN, 2, v, sizeof(ColourVertex)), SD_OK);
  const uint32_t expected[4] = {0xFF000000u, 0xFF3F0000u, 0xFF7F0000u, 0xFFBF0000u};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(x, 0), expected[x]) << x;
}

// ---------------------------------------------------------------------------
// Sampling and addressing.

TEST_F(SoftDevicePixels, PointAndBilinearSampling) {
  Open(4, 1);
  SOFTTEXTURE* texture = MakeTexture(2, 1, {0xFF000000u, 0xFFFFFFFFu});
  struct {
    uint32_t filter, address;
    uint32_t expected[4];
  } cases[] = {
      {SD_FILTER_POINT, SD_ADDRESS_CLAMP, {0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu}},
      // Texel centres at u * 2 - 0.5: -0.5, 0, 0.5, 1.
      {SD_FILTER_LINEAR, SD_ADDRESS_CLAMP, {0xFF000000u, 0xFF000000u, 0xFF7F7F7Fu, 0xFFFFFFFFu}},
      {SD_FILTER_LINEAR, SD_ADDRESS_WRAP, {0xFF7F7F7Fu, 0xFF000000u, 0xFF7F7F7Fu, 0xFFFFFFFFu}},
  };
  for (const auto& c : cases) {
    SoftDevice_SetSamplerState(device_, 0, SD_SAMP_MAGFILTER, c.filter);
    SoftDevice_SetSamplerState(device_, 0, SD_SAMP_ADDRESSU, c.address);
    ASSERT_EQ(TexRect(texture, 0, 0, 4, 1, 0, 0, 1, 1), SD_OK);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(x, 0), c.expected[x]) << "filter " << c.filter << " x " << x;
  }
  SoftDevice_ReleaseTexture(texture);
}

// Bilinear samples whose neighbours all lie inside the texture (no address
// mode needed) against a reference of the same arithmetic.
TEST_F(SoftDevicePixels, BilinearMinificationInsideTheTexture) {
  Open(3, 3);
  std::mt19937 random(3);
  std::vector<uint32_t> texels(64);
  for (uint32_t& t : texels) t = random();
  SOFTTEXTURE* texture = MakeTexture(8, 8, texels);
  SoftDevice_SetSamplerState(device_, 0, SD_SAMP_MINFILTER, SD_FILTER_LINEAR);
  SoftDevice_SetSamplerState(device_, 0, SD_SAMP_ADDRESSU, SD_ADDRESS_CLAMP);
  SoftDevice_SetSamplerState(device_, 0, SD_SAMP_ADDRESSV, SD_ADDRESS_CLAMP);
  // Six texels over three pixels from texel 1: pixel i samples at 2i + 0.5.
  ASSERT_EQ(TexRect(texture, 0, 0, 3, 3, 1.0f / 8, 1.0f / 8, 7.0f / 8, 7.0f / 8), SD_OK);
  auto lerp = [](uint32_t a, uint32_t b, uint32_t f) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      uint32_t x = (a >> shift) & 255, y = (b >> shift) & 255;
      out |= ((x * (256 - f) + y * f) >> 8) << shift;
    }
    return out;
  };
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      const uint32_t* t = &texels[size_t((2 * y) * 8 + 2 * x)];
      uint32_t expected = lerp(lerp(t[0], t[1], 128), lerp(t[8], t[9], 128), 128);
      EXPECT_EQ(Pixel(x, y), expected) << x << "," << y;
    }
  }
  SoftDevice_ReleaseTexture(texture);
}

// A double-density bitmap drawn at its logical size: every bilinear weight
// is one half (pixel x samples at texel 2x - 0.5). The averaging loops must
// equal the bilinear reference, edges clamped.
TEST_F(SoftDevicePixels, HalvingAveragesFourTexels) {
  const int32_t tw = 22, th = 6;
  Open(tw / 2, th / 2);
  std::mt19937 random(17);
  std::vector<uint32_t> texels(size_t(tw) * th);
  for (uint32_t& t : texels) t = random();
  SOFTTEXTURE* texture = MakeTexture(tw, th, texels);
  SoftDevice_SetSamplerState(device_, 0, SD_SAMP_MINFILTER, SD_FILTER_LINEAR);
  SoftDevice_SetSamplerState(device_, 0, SD_SAMP_ADDRESSU, SD_ADDRESS_CLAMP);
  SoftDevice_SetSamplerState(device_, 0, SD_SAMP_ADDRESSV, SD_ADDRESS_CLAMP);
  ASSERT_EQ(TexRect(texture, 0, 0, float(tw / 2), float(th / 2), 0, 0, 1, 1), SD_OK);
  auto texel = [&](int x, int y) {
    x = std::clamp(x, 0, tw - 1);
    y = std::clamp(y, 0, th - 1);
    return texels[size_t(y) * tw + x];
  };
  auto half = [](uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      out |= ((((a >> shift) & 255) * 128 + ((b >> shift) & 255) * 128) >> 8) << shift;
    }
    return out;
  };
  for (int y = 0; y < th / 2; ++y) {
    for (int x = 0; x < tw / 2; ++x) {
      uint32_t expected = half(half(texel(2 * x - 1, 2 * y - 1), texel(2 * x, 2 * y - 1)),
                               half(texel(2 * x - 1, 2 * y), texel(2 * x, 2 * y)));
      EXPECT_EQ(Pixel(x, y), expected) << x << "," << y;
    }
  }
  SoftDevice_ReleaseTexture(texture);
}

TEST_F(SoftDevicePixels, NaturalScaleRepeatsCopyWholeStretches) {
  Open(10, 1);
  const uint32_t A = 0xFF0000AAu, B = 0xFF00BB00u, C = 0xFFCC0000u;
  SOFTTEXTURE* texture = MakeTexture(3, 1, {A, B, C});
  struct {
    uint32_t address;
    uint32_t expected[10];
  } cases[] = {
      {SD_ADDRESS_WRAP, {A, B, C, A, B, C, A, B, C, A}},
      {SD_ADDRESS_CLAMP, {A, B, C, C, C, C, C, C, C, C}},
      {SD_ADDRESS_MIRROR, {A, B, C, C, B, A, A, B, C, C}},
  };
  for (const auto& c : cases) {
    SoftDevice_SetSamplerState(device_, 0, SD_SAMP_ADDRESSU, c.address);
    ASSERT_EQ(TexRect(texture, 0, 0, 10, 1, 0, 0, 10.0f / 3, 1), SD_OK);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(Pixel(x, 0), c.expected[x]) << "mode " << c.address << " x " << x;
    // Starting left of the texture.
    ASSERT_EQ(TexRect(texture, 0, 0, 10, 1, -1.0f, 0, 7.0f / 3, 1), SD_OK);
    if (c.address == SD_ADDRESS_WRAP) {
      for (int x = 0; x < 10; ++x) EXPECT_EQ(Pixel(x, 0), c.expected[x]) << "shifted x " << x;
    } else if (c.address == SD_ADDRESS_CLAMP) {
      EXPECT_EQ(Pixel(2, 0), A);
      EXPECT_EQ(Pixel(3, 0), A);
      EXPECT_EQ(Pixel(4, 0), B);
      EXPECT_EQ(Pixel(9, 0), C);
    }
  }
  SoftDevice_ReleaseTexture(texture);
}

TEST_F(SoftDevicePixels, MinificationUsesTheMinFilter) {
  Open(2, 1);
  // Four texels over two pixels: two texels a pixel.
  SOFTTEXTURE* texture = MakeTexture(4, 1, {0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu});
  SoftDevice_SetSamplerState(device_, 0, SD_SAMP_MAGFILTER, SD_FILTER_POINT);
  SoftDevice_SetSamplerState(device_, 0, SD_SAMP_MINFILTER, SD_FILTER_LINEAR);
  SoftDevice_SetSamplerState(device_, 0, SD_SAMP_ADDRESSU, SD_ADDRESS_CLAMP);
  ASSERT_EQ(TexRect(texture, 0, 0, 2, 1, 0, 0, 1, 1), SD_OK);
  // Pixel 0 samples at texel position -0.5 (clamped black), pixel 1 at 1.5.
  EXPECT_EQ(Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(Pixel(1, 0), 0xFF7F7F7Fu);
  SoftDevice_ReleaseTexture(texture);
}

TEST_F(SoftDevicePixels, AddressModesPerAxis) {
  Open(8, 8);
  const uint32_t B = 0xFF000000u, W = 0xFFFFFFFFu;
  SOFTTEXTURE* texture = MakeTexture(2, 2, {B, W, W, B});
  struct {
    uint32_t u, v;
    uint32_t row0[8];
    uint32_t column0[8];
  } cases[] = {
      {SD_ADDRESS_WRAP, SD_ADDRESS_WRAP, {B, W, B, W, B, W, B, W}, {B, W, B, W, B, W, B, W}},
      {SD_ADDRESS_CLAMP, SD_ADDRESS_WRAP, {B, W, W, W, W, W, W, W}, {B, W, B, W, B, W, B, W}},
      {SD_ADDRESS_WRAP, SD_ADDRESS_CLAMP, {B, W, B, W, B, W, B, W}, {B, W, W, W, W, W, W, W}},
      {SD_ADDRESS_MIRROR, SD_ADDRESS_MIRROR, {B, W, W, B, B, W, W, B}, {B, W, W, B, B, W, W, B}},
  };
  for (const auto& c : cases) {
    SoftDevice_SetSamplerState(device_, 0, SD_SAMP_ADDRESSU, c.u);
    SoftDevice_SetSamplerState(device_, 0, SD_SAMP_ADDRESSV, c.v);
    // u and v run 0..4: four repeats over eight pixels, one texel a pixel.
    ASSERT_EQ(TexRect(texture, 0, 0, 8, 8, 0, 0, 4, 4), SD_OK);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(Pixel(i, 0), c.row0[i]) << "u mode " << c.u << " x " << i;
      EXPECT_EQ(Pixel(0, i), c.column0[i]) << "v mode " << c.v << " y " << i;
    }
  }
  SoftDevice_ReleaseTexture(texture);
}

// Magnified rows are merged run by run (one texel a run), and rows that
// share a texel row reuse their runs. The result must equal the general
// per-pixel path (forced here by an always-passing alpha test).
TEST_F(SoftDevicePixels, MagnifiedTexturesMatchTheGeneralPath) {
  Open(48, 24);
  std::mt19937 random(5);
  std::vector<uint32_t> texels(5 * 3);
  for (uint32_t& t : texels) t = random();
  texels[1] = texels[2] = texels[0];  // a run across texels
  texels[4] |= 0xFF000000u;
  texels[7] &= 0x00FFFFFFu;
  SOFTTEXTURE* texture = MakeTexture(5, 3, texels);
  std::vector<uint32_t> background(48 * 24);
  for (uint32_t& b : background) b = random();
  SOFTTEXTURE* under = MakeTexture(48, 24, background);
  struct {
    float x0, y0, x1, y1, u0, v0, u1, v1;
    uint32_t address;
  } cases[] = {
      {0, 0, 37, 11, 0, 0, 1, 1, SD_ADDRESS_CLAMP},
      {1.5f, 2.25f, 40.75f, 23.5f, 0, 0, 1, 1, SD_ADDRESS_CLAMP},
      {3, 1, 45, 20, -0.3f, -0.5f, 2.2f, 1.7f, SD_ADDRESS_WRAP},
      {0, 0, 48, 24, -1, 0, 2, 3, SD_ADDRESS_MIRROR},
      {2, 3, 30, 9, 0.1f, 0.2f, 0.9f, 0.7f, SD_ADDRESS_CLAMP},
  };
  for (const auto& c : cases) {
    SoftDevice_SetSamplerState(device_, 0, SD_SAMP_ADDRESSU, c.address);
    SoftDevice_SetSamplerState(device_, 0, SD_SAMP_ADDRESSV, c.address);
    std::vector<uint32_t> results[2];
    for (int general = 0; general < 2; ++general) {
      SetBlend(false);
      ASSERT_EQ(TexRect(under, 0, 0, 48, 24, 0, 0, 1, 1), SD_OK);
      SetBlend(true);
      SoftDevice_SetRenderState(device_, SD_RS_ALPHATESTENABLE, general);
      ASSERT_EQ(TexRect(texture, c.x0, c.y0, c.x1, c.y1, c.u0, c.v0, c.u1, c.v1), SD_OK);
      SoftDevice_SetRenderState(device_, SD_RS_ALPHATESTENABLE, 0);
      results[general] = ReadAll();
    }
    EXPECT_EQ(results[0], results[1]) << c.x0 << "," << c.y0 << " u " << c.u0 << ".." << c.u1;
    EXPECT_NE(results[0], background);
  }
  SoftDevice_ReleaseTexture(texture);
  SoftDevice_ReleaseTexture(under);
}

TEST_F(SoftDevicePixels, NaturalScaleBitmapCopiesTexelsExactly) {
  Open(16, 16);
  std::vector<uint32_t> texels(7 * 5);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | uint32_t(i * 0x010305u);
  SOFTTEXTURE* texture = MakeTexture(8, 8, std::vector<uint32_t>(64, 0xFFFF00FFu));
  SoftLockedRect locked;
  SoftRect part{0, 0, 7, 5};
  ASSERT_EQ(SoftDevice_LockTexture(texture, 0, &locked, &part, 0), SD_OK);
  for (int y = 0; y < 5; ++y) {
    std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, &texels[y * 7], 7 * 4);
  }
  ASSERT_EQ(SoftDevice_UnlockTexture(texture, 0), SD_OK);
  // A 7 x 5 bitmap on an 8 x 8 texture at (3, 2), mirrored horizontally.
  ASSERT_EQ(TexRect(texture, 3, 2, 10, 7, 7.0f / 8, 0, 0, 5.0f / 8), SD_OK);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) ASSERT_EQ(Pixel(3 + x, 2 + y), texels[y * 7 + (6 - x)]) << x << "," << y;
  }
  EXPECT_EQ(Pixel(2, 2), 0u);
  EXPECT_EQ(Pixel(10, 2), 0u);
  SoftDevice_ReleaseTexture(texture);
}

// ---------------------------------------------------------------------------
// Coverage: fill rule and the quad path.

TEST_F(SoftDevicePixels, AdjacentTrianglesNeitherOverlapNorLeaveGaps) {
  Open(24, 24);
  Background(0);
  SetBlend(true, SD_BLEND_ONE, SD_BLEND_ONE);
  // A 5 x 5 grid of corners over the rectangle (0.5, 0.25)-(20.5, 20.75);
  // inner corners jittered, some onto pixel centres, some by a third.
  const float left = 0.5f, top = 0.25f, right = 20.5f, bottom = 20.75f;
  float gx[5][5], gy[5][5];
  const float jitter[] = {0.0f, 0.5f, -0.3333333f, 0.25f, 0.7f, -0.5f, 0.125f};
  int j = 0;
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 5; ++c) {
      gx[r][c] = left + (right - left) * c / 4;
      gy[r][c] = top + (bottom - top) * r / 4;
      if (r > 0 && r < 4 && c > 0 && c < 4) {
        gx[r][c] = std::round(gx[r][c]) + jitter[j++ % 7];
        gy[r][c] = std::round(gy[r][c]) + jitter[j++ % 7];
      }
    }
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // Alternate the diagonal so that edges of every slope occur.
      if ((r + c) % 2) {
        ASSERT_EQ(FillTriangle(gx[r][c], gy[r][c], gx[r][c + 1], gy[r][c + 1], gx[r + 1][c + 1], gy[r + 1][c + 1],
                               0xFF010000u),
                  SD_OK);
        ASSERT_EQ(FillTriangle(gx[r][c], gy[r][c], gx[r + 1][c + 1], gy[r + 1][c + 1], gx[r + 1][c], gy[r + 1][c],
                               0xFF010000u),
                  SD_OK);
      } else {
        ASSERT_EQ(FillTriangle(gx[r][c], gy[r][c], gx[r][c + 1], gy[r][c + 1], gx[r + 1][c], gy[r + 1][c],
                               0xFF010000u),
                  SD_OK);
        ASSERT_EQ(FillTriangle(gx[r][c + 1], gy[r][c + 1], gx[r + 1][c + 1], gy[r + 1][c + 1], gx[r + 1][c],
                               gy[r + 1][c], 0xFF010000u),
                  SD_OK);
      }
    }
  }
  std::vector<uint32_t> pixels = ReadAll();
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      // Pixel centres in [left, right) x [top, bottom): columns 1..20, rows 1..20.
      uint32_t expected = (x >= 1 && x <= 20 && y >= 1 && y <= 20) ? 1 : 0;
      ASSERT_EQ((pixels[y * 24 + x] >> 16) & 255, expected) << "pixel " << x << "," << y;
    }
  }
}

TEST_F(SoftDevicePixels, FanCoversEachPixelOnce) {
  Open(32, 32);
  Background(0);
  SetBlend(true, SD_BLEND_ONE, SD_BLEND_ONE);
  // A 36-point convex polygon (like a rounded rectangle) as one fan.
  std::vector<ColourVertex> v;
  for (int k = 0; k < 36; ++k) {
    double angle = k * 2 * M_PI / 36;
    v.push_back({float(16 + 13 * std::cos(angle)), float(16 + 11 * std::sin(angle)), 1, 0xFF010000u});
  }
  SoftDevice_SetFVF(device_, SD_FVF_XYZ | SD_FVF_DIFFUSE);
  ASSERT_EQ(SoftDevice_DrawPrimitiveUP(device_, SD_PT_TRIANGLEFAN, 34, v.data(), sizeof(ColourVertex)), SD_OK);
  std::vector<uint32_t> pixels = ReadAll();
  int covered = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      uint32_t count = (pixels[y * 32 + x] >> 16) & 255;
      ASSERT_LE(count, 1u) << "pixel " << x << "," << y;
      covered += int(count);
      // Well inside the polygon: covered.
      double dx = (x - 16) / 13.0, dy = (y - 16) / 11.0;
      if (dx * dx + dy * dy < 0.8) {
        ASSERT_EQ(count, 1u) << "pixel " << x << "," << y;
      }
      if (dx * dx + dy * dy > 1.05) {
        ASSERT_EQ(count, 0u) << "pixel " << x << "," << y;
      }
    }
  }
  EXPECT_NEAR(covered, M_PI * 13 * 11, 25);
}

TEST_F(SoftDevicePixels, QuadPathCoversTheSamePixelsAsTriangles) {
  Open(16, 16);
  const float rects[][4] = {{1, 1, 5, 4}, {0.5f, 0.5f, 6.5f, 3.5f}, {2.25f, 1.75f, 9.9f, 10.01f},
                            {-3, -3, 4, 4}, {3.5f, 2, 3.6f, 8}, {10, 10, 40, 40}};
  for (const auto& r : rects) {
    Background(0);
    ASSERT_EQ(FillRect(r[0], r[1], r[2], r[3], 0xFFFFFFFFu), SD_OK);
    std::vector<uint32_t> quad = ReadAll();
    Background(0);
    ASSERT_EQ(FillTriangle(r[0], r[1], r[2], r[1], r[2], r[3], 0xFFFFFFFFu), SD_OK);
    ASSERT_EQ(FillTriangle(r[0], r[1], r[2], r[3], r[0], r[3], 0xFFFFFFFFu), SD_OK);
    std::vector<uint32_t> triangles = ReadAll();
    EXPECT_EQ(quad, triangles) << r[0] << "," << r[1] << "-" << r[2] << "," << r[3];
    // Integer corners: exactly x0..x1-1 by y0..y1-1.
    if (r[0] == std::floor(r[0]) && r[2] == std::floor(r[2]) && r[1] == std::floor(r[1])) {
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
          bool inside = x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
          ASSERT_EQ(quad[y * 16 + x], inside ? 0xFFFFFFFFu : 0u) << x << "," << y;
        }
      }
    }
  }
}

// The same textured rectangle as a fan, a strip, a list of two triangles
// (in an order other than the fan's) and without a diffuse colour: the same
// pixels each time.
TEST_F(SoftDevicePixels, PrimitiveTypesAndVertexFormatsAgree) {
  Open(12, 10);
  std::mt19937 random(23);
  std::vector<uint32_t> texels(4 * 4);
  for (uint32_t& t : texels) t = random() | 0xFF000000u;
  SOFTTEXTURE* texture = MakeTexture(4, 4, texels);
  const float x0 = 1.5f, y0 = 2, x1 = 10.25f, y1 = 9;
  TexturedVertex tl{x0, y0, 1, 0xFFFFFFFFu, 0, 0}, tr{x1, y0, 1, 0xFFFFFFFFu, 1, 0};
  TexturedVertex bl{x0, y1, 1, 0xFFFFFFFFu, 0, 1}, br{x1, y1, 1, 0xFFFFFFFFu, 1, 1};
  SoftDevice_SetTexture(device_, 0, texture);
  SoftDevice_SetFVF(device_, SD_FVF_XYZ | SD_FVF_DIFFUSE | SD_FVF_TEX1);
  std::vector<uint32_t> reference;
  {
    Background(0);
    TexturedVertex fan[4] = {tl, tr, br, bl};
    ASSERT_EQ(SoftDevice_DrawPrimitiveUP(device_, SD_PT_TRIANGLEFAN, 2, fan, sizeof(TexturedVertex)), SD_OK);
    reference = ReadAll();
  }
  {
    Background(0);
    TexturedVertex strip[4] = {tl, tr, bl, br};
    ASSERT_EQ(SoftDevice_DrawPrimitiveUP(device_, SD_PT_TRIANGLESTRIP, 2, strip, sizeof(TexturedVertex)), SD_OK);
    EXPECT_EQ(ReadAll(), reference) << "strip";
  }
  {
    Background(0);
    TexturedVertex list[6] = {bl, tl, tr, tr, br, bl};
    ASSERT_EQ(SoftDevice_DrawPrimitiveUP(device_, SD_PT_TRIANGLELIST, 2, list, sizeof(TexturedVertex)), SD_OK);
    EXPECT_EQ(ReadAll(), reference) << "list";
  }
  {
    Background(0);
    struct {
      float x, y, z, u, v;
    } bare[4] = {{x0, y0, 1, 0, 0}, {x1, y0, 1, 1, 0}, {x1, y1, 1, 1, 1}, {x0, y1, 1, 0, 1}};
    ASSERT_EQ(SoftDevice_SetFVF(device_, SD_FVF_XYZ | SD_FVF_TEX1), SD_OK);
    ASSERT_EQ(SoftDevice_DrawPrimitiveUP(device_, SD_PT_TRIANGLEFAN, 2, bare, sizeof(bare[0])), SD_OK);
    EXPECT_EQ(ReadAll(), reference) << "no diffuse";
  }
  EXPECT_NE(reference, std::vector<uint32_t>(reference.size(), 0));
  SoftDevice_SetTexture(device_, 0, nullptr);
  SoftDevice_ReleaseTexture(texture);
}

TEST_F(SoftDevicePixels, LinesLightTheStartButNotTheEnd) {
  Open(8, 8);
  struct {
    float x0, y0, x1, y1;
    std::vector<std::pair<int, int>> lit;
  } cases[] = {
      {1, 2, 6, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}},
      {6, 2, 1, 2, {{6, 2}, {5, 2}, {4, 2}, {3, 2}, {2, 2}}},
      {3, 0, 3, 3, {{3, 0}, {3, 1}, {3, 2}}},
      {0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {0, 0, 2, 6, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}}},
      {-5, 3, 20, 3, {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}}},
      {7, 20, 7, -20, {{7, 7}, {7, 6}, {7, 5}, {7, 4}, {7, 3}, {7, 2}, {7, 1}, {7, 0}}},
  };
  SoftDevice_SetFVF(device_, SD_FVF_XYZ | SD_FVF_DIFFUSE);
  for (const auto& c : cases) {
    Background(0);
    ColourVertex v[2] = {{c.x0, c.y0, 1, 0xFFFFFFFFu}, {c.x1, c.y1, 1, 0xFFFFFFFFu}};
    ASSERT_EQ(SoftDevice_DrawPrimitiveUP(device_, SD_PT_LINESTRIP, 1, v, sizeof(ColourVertex)), SD_OK);
    std::vector<uint32_t> pixels = ReadAll();
    std::vector<uint32_t> expected(64, 0);
    for (auto [x, y] : c.lit) expected[y * 8 + x] = 0xFFFFFFFFu;
    EXPECT_EQ(pixels, expected) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
  }
}

TEST_F(SoftDevicePixels, ShadedLinesInterpolateTheirColour) {
  Open(8, 1);
  Background(0);
  ColourVertex v[2] = {{0, 0, 1, 0xFF000000u}, {4, 0, 1, 0xFFFF0000u}};
  SoftDevice_SetFVF(device_, SD_FVF_XYZ | SD_FVF_DIFFUSE);
  ASSERT_EQ(SoftDevice_DrawPrimitiveUP(device_, SD_PT_LINELIST, 1, v, sizeof(ColourVertex)), SD_OK);
  const uint32_t expected[5] = {0xFF000000u, 0xFF400000u, 0xFF800000u, 0xFFBF0000u, 0};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(Pixel(x, 0), expected[x]) << x;
}

TEST_F(SoftDevicePixels, FarAndBrokenGeometry) {
  Open(8, 8);
  Background(0);
  // A triangle reaching millions of pixels out still covers the target.
  ASSERT_EQ(FillTriangle(-1e7f, -1e7f, 1e7f, -1e7f, 0, 1e7f, 0xFF00FF00u), SD_OK);
  for (uint32_t p : ReadAll()) ASSERT_EQ(p, 0xFF00FF00u);
  // NaN and infinite corners draw nothing and do not crash.
  Background(0);
  const float nan = std::nanf("");
  ASSERT_EQ(FillTriangle(nan, 0, 8, 0, 0, 8, 0xFFFFFFFFu), SD_OK);
  ASSERT_EQ(FillTriangle(0, 0, INFINITY, 0, 0, 8, 0xFFFFFFFFu), SD_OK);
  ASSERT_EQ(FillRect(0, 0, nan, 8, 0xFFFFFFFFu), SD_OK);
  for (uint32_t p : ReadAll()) ASSERT_EQ(p, 0u);
  // Lines and points far out: nothing drawn, no overflow.
  ColourVertex far[4] = {{-1e29f, 3, 1, 0xFFFFFFFFu}, {1e29f, 5e28f, 1, 0xFFFFFFFFu}, {4e29f, -3e29f, 1, 0xFFFFFFFFu},
                         {1e29f, 1e29f, 1, 0xFF00FF00u}};
  SoftDevice_SetFVF(device_, SD_FVF_XYZ | SD_FVF_DIFFUSE);
  ASSERT_EQ(SoftDevice_DrawPrimitiveUP(device_, SD_PT_LINESTRIP, 3, far, sizeof(ColourVertex)), SD_OK);
  ASSERT_EQ(SoftDevice_DrawPrimitiveUP(device_, SD_PT_POINTLIST, 4, far, sizeof(ColourVertex)), SD_OK);
  // A line crossing the target from far away still lights its pixels.
  ColourVertex across[2] = {{-1e9f, 2, 1, 0xFFFFFFFFu}, {1e9f, 2, 1, 0xFFFFFFFFu}};
  ASSERT_EQ(SoftDevice_DrawPrimitiveUP(device_, SD_PT_LINELIST, 1, across, sizeof(ColourVertex)), SD_OK);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(x, 2), 0xFFFFFFFFu) << x;
  EXPECT_EQ(Pixel(0, 1), 0u);
  // Texture coordinates of any size.
  SOFTTEXTURE* texture = MakeTexture(2, 2, {1, 2, 3, 4});
  ASSERT_EQ(TexRect(texture, 0, 0, 8, 8, -1e30f, -1e30f, 1e30f, nan), SD_OK);
  SoftDevice_ReleaseTexture(texture);
}

TEST_F(SoftDevicePixels, CullingFollowsWinding) {
  Open(4, 4);
  // Clockwise on screen: (0,0) -> (4,0) -> (0,4).
  struct {
    uint32_t mode;
    bool clockwiseDrawn, counterDrawn;
  } cases[] = {{SD_CULL_NONE, true, true}, {SD_CULL_CCW, true, false}, {SD_CULL_CW, false, true}};
  for (const auto& c : cases) {
    SoftDevice_SetRenderState(device_, SD_RS_CULLMODE, c.mode);
    Background(0);
    FillTriangle(0, 0, 4, 0, 0, 4, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(0, 0) != 0, c.clockwiseDrawn) << c.mode;
    Background(0);
    FillTriangle(0, 0, 0, 4, 4, 0, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(0, 0) != 0, c.counterDrawn) << c.mode;
    Background(0);
    FillRect(0, 0, 4, 4, 0xFFFFFFFFu);  // clockwise quad
    EXPECT_EQ(Pixel(1, 1) != 0, c.clockwiseDrawn) << c.mode;
  }
}

// ---------------------------------------------------------------------------
// Clipping, stencil, write mask, clears.

TEST_F(SoftDevicePixels, ViewportAndScissorClip) {
  Open(10, 10);
  Background(0);
  // The viewport (2, 3, 5, 4) with a projection over its own 5 x 4 units.
  SoftViewport viewport{2, 3, 5, 4, 0, 1};
  ASSERT_EQ(SoftDevice_SetViewport(device_, &viewport), SD_OK);
  UseOrtho(5, 4);
  ASSERT_EQ(FillRect(-100, -100, 100, 100, 0xFFFFFFFFu), SD_OK);
  // A viewport outside the target is refused.
  SoftViewport outside{8, 8, 5, 5, 0, 1};
  EXPECT_EQ(SoftDevice_SetViewport(device_, &outside), SD_ERR_INVALIDCALL);
  std::vector<uint32_t> pixels = ReadAll();
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      bool inside = x >= 2 && x < 7 && y >= 3 && y < 7;
      ASSERT_EQ(pixels[y * 10 + x], inside ? 0xFFFFFFFFu : 0u) << x << "," << y;
    }
  }
  // Scissor on top of a full viewport.
  SoftViewport full{0, 0, 10, 10, 0, 1};
  SoftDevice_SetViewport(device_, &full);
  UseOrtho(10, 10);
  Background(0);
  SoftRect scissor{1, 1, 3, 4};
  SoftDevice_SetScissorRect(device_, &scissor);
  SoftDevice_SetRenderState(device_, SD_RS_SCISSORTESTENABLE, 1);
  ASSERT_EQ(FillRect(0, 0, 10, 10, 0xFFFFFFFFu), SD_OK);
  pixels = ReadAll();
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      bool inside = x >= 1 && x < 3 && y >= 1 && y < 4;
      ASSERT_EQ(pixels[y * 10 + x], inside ? 0xFFFFFFFFu : 0u) << x << "," << y;
    }
  }
}

TEST_F(SoftDevicePixels, ClearsCoverTheWholeClipAndOnlyIt) {
  Open(8, 8);
  Background(0xFF0000FFu);
  SoftViewport viewport{1, 2, 5, 4, 0, 1};
  ASSERT_EQ(SoftDevice_SetViewport(device_, &viewport), SD_OK);
  ASSERT_EQ(SoftDevice_Clear(device_, 0, nullptr, SD_CLEAR_TARGET | SD_CLEAR_STENCIL, 0, 1, 7), SD_OK);
  std::vector<uint32_t> pixels = ReadAll();
  std::vector<uint8_t> stencil(64);
  ASSERT_EQ(SoftDevice_ReadSurface(SoftDevice_GetAutoDepthStencil(device_), nullptr, stencil.data(), 8, SD_FMT_D24S8),
            SD_OK);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool inside = x >= 1 && x < 6 && y >= 2 && y < 6;
      ASSERT_EQ(pixels[y * 8 + x], inside ? 0u : 0xFF0000FFu) << x << "," << y;
      ASSERT_EQ(stencil[y * 8 + x], inside ? 7 : 0) << x << "," << y;
    }
  }
  // Rects are cut to the viewport; the stencil is left alone without its flag.
  SoftRect rects[2] = {{0, 0, 2, 3}, {5, 5, 8, 8}};
  ASSERT_EQ(SoftDevice_Clear(device_, 2, rects, SD_CLEAR_TARGET, 0xFF00FF00u, 1, 0), SD_OK);
  EXPECT_EQ(Pixel(1, 2), 0xFF00FF00u);
  EXPECT_EQ(Pixel(0, 2), 0xFF0000FFu);
  EXPECT_EQ(Pixel(1, 1), 0xFF0000FFu);
  EXPECT_EQ(Pixel(5, 5), 0xFF00FF00u);
  EXPECT_EQ(Pixel(6, 5), 0xFF0000FFu);
  EXPECT_EQ(Pixel(2, 2), 0u);
}

TEST_F(SoftDevicePixels, StencilMaskWrittenThenTested) {
  Open(8, 4);
  Background(0xFF000000u);
  // Record a mask: only where the drawn alpha is not 0, no colour written.
  SoftDevice_SetRenderState(device_, SD_RS_STENCILENABLE, 1);
  SoftDevice_SetRenderState(device_, SD_RS_STENCILFUNC, SD_CMP_ALWAYS);
  SoftDevice_SetRenderState(device_, SD_RS_STENCILREF, 1);
  SoftDevice_SetRenderState(device_, SD_RS_STENCILMASK, 1);
  SoftDevice_SetRenderState(device_, SD_RS_STENCILWRITEMASK, 1);
  SoftDevice_SetRenderState(device_, SD_RS_STENCILPASS, SD_STENCILOP_REPLACE);
  SoftDevice_SetRenderState(device_, SD_RS_STENCILFAIL, SD_STENCILOP_KEEP);
  SoftDevice_SetRenderState(device_, SD_RS_ALPHATESTENABLE, 1);
  SoftDevice_SetRenderState(device_, SD_RS_ALPHAREF, 0);
  SoftDevice_SetRenderState(device_, SD_RS_ALPHAFUNC, SD_CMP_NOTEQUAL);
  SoftDevice_SetRenderState(device_, SD_RS_COLORWRITEENABLE, 0);
  ASSERT_EQ(SoftDevice_Clear(device_, 0, nullptr, SD_CLEAR_STENCIL, 0, 1, 0), SD_OK);
  SOFTTEXTURE* mask = MakeTexture(8, 1, {0xFFFFFFFFu, 0, 0x01FFFFFFu, 0, 0x80FFFFFFu, 0, 0, 0xFF000000u});
  SetBlend(true);
  ASSERT_EQ(TexRect(mask, 0, 0, 8, 4, 0, 0, 1, 1), SD_OK);
  // End recording, then draw red where the stencil equals 1.
  SoftDevice_SetRenderState(device_, SD_RS_ALPHATESTENABLE, 0);
  SoftDevice_SetRenderState(device_, SD_RS_COLORWRITEENABLE, SD_COLORWRITE_ALL);
  for (uint32_t p : ReadAll()) ASSERT_EQ(p, 0xFF000000u) << "mask drawing wrote colour";
  SoftDevice_SetRenderState(device_, SD_RS_STENCILFUNC, SD_CMP_EQUAL);
  SoftDevice_SetRenderState(device_, SD_RS_STENCILPASS, SD_STENCILOP_KEEP);
  SetBlend(false);
  ASSERT_EQ(FillRect(0, 0, 8, 4, 0xFFFF0000u), SD_OK);
  SoftDevice_SetRenderState(device_, SD_RS_STENCILENABLE, 0);
  const bool inMask[8] = {true, false, true, false, true, false, false, true};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(Pixel(x, y), inMask[x] ? 0xFFFF0000u : 0xFF000000u) << x << "," << y;
    }
  }
  std::vector<uint8_t> stencil(32);
  SoftDevice_ReadSurface(SoftDevice_GetAutoDepthStencil(device_), nullptr, stencil.data(), 8, SD_FMT_D24S8);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(stencil[x], inMask[x] ? 1 : 0) << x;
  SoftDevice_ReleaseTexture(mask);
}

TEST_F(SoftDevicePixels, StencilOperationsAndMasks) {
  Open(1, 1);
  SOFTSURFACE* depth = SoftDevice_GetAutoDepthStencil(device_);
  auto stencilValue = [&] {
    uint8_t value = 0;
    SoftDevice_ReadSurface(depth, nullptr, &value, 1, SD_FMT_D24S8);
    return value;
  };
  struct {
    uint32_t func, ref, readMask, writeMask, passOp, failOp;
    uint8_t before, after;
    bool colourWritten;
  } cases[] = {
      {SD_CMP_ALWAYS, 5, 0xFF, 0xFF, SD_STENCILOP_REPLACE, SD_STENCILOP_KEEP, 0, 5, true},
      {SD_CMP_EQUAL, 1, 0x01, 0xFF, SD_STENCILOP_INCR, SD_STENCILOP_KEEP, 3, 4, true},
      {SD_CMP_EQUAL, 1, 0xFF, 0xFF, SD_STENCILOP_KEEP, SD_STENCILOP_ZERO, 3, 0, false},
      {SD_CMP_ALWAYS, 0xF0, 0xFF, 0x0F, SD_STENCILOP_REPLACE, SD_STENCILOP_KEEP, 0x33, 0x30, true},
      {SD_CMP_ALWAYS, 0, 0xFF, 0xFF, SD_STENCILOP_DECRSAT, SD_STENCILOP_KEEP, 0, 0, true},
      {SD_CMP_ALWAYS, 0, 0xFF, 0xFF, SD_STENCILOP_DECR, SD_STENCILOP_KEEP, 0, 255, true},
      {SD_CMP_ALWAYS, 0, 0xFF, 0xFF, SD_STENCILOP_INVERT, SD_STENCILOP_KEEP, 0x0F, 0xF0, true},
      {SD_CMP_LESS, 2, 0xFF, 0xFF, SD_STENCILOP_INCRSAT, SD_STENCILOP_KEEP, 255, 255, true},
  };
  SoftDevice_SetRenderState(device_, SD_RS_STENCILENABLE, 1);
  for (const auto& c : cases) {
    Background(0);
    SoftDevice_Clear(device_, 0, nullptr, SD_CLEAR_STENCIL, 0, 1, c.before);
    SoftDevice_SetRenderState(device_, SD_RS_STENCILFUNC, c.func);
    SoftDevice_SetRenderState(device_, SD_RS_STENCILREF, c.ref);
    SoftDevice_SetRenderState(device_, SD_RS_STENCILMASK, c.readMask);
    SoftDevice_SetRenderState(device_, SD_RS_STENCILWRITEMASK, c.writeMask);
    SoftDevice_SetRenderState(device_, SD_RS_STENCILPASS, c.passOp);
    SoftDevice_SetRenderState(device_, SD_RS_STENCILFAIL, c.failOp);
    ASSERT_EQ(FillRect(0, 0, 1, 1, 0xFFFFFFFFu), SD_OK);
    EXPECT_EQ(stencilValue(), c.after) << "op " << c.passOp << " func " << c.func;
    EXPECT_EQ(Pixel(0, 0) != 0, c.colourWritten) << "op " << c.passOp << " func " << c.func;
  }
}

TEST_F(SoftDevicePixels, ColourWriteMaskKeepsUnmaskedChannels) {
  Open(1, 1);
  struct {
    uint32_t mask, expected;
  } cases[] = {
      {SD_COLORWRITE_ALL, 0xFF112233u},
      {SD_COLORWRITE_RED | SD_COLORWRITE_ALPHA, 0xFF11BBCCu},
      {SD_COLORWRITE_GREEN | SD_COLORWRITE_BLUE, 0x00AA2233u},
      {SD_COLORWRITE_BLUE, 0x00AABB33u},
      {0, 0x00AABBCCu},
  };
  for (const auto& c : cases) {
    Background(0x00AABBCCu);
    SoftDevice_SetRenderState(device_, SD_RS_COLORWRITEENABLE, c.mask);
    ASSERT_EQ(FillRect(0, 0, 1, 1, 0xFF112233u), SD_OK);
    EXPECT_EQ(Pixel(0, 0), c.expected) << "mask " << c.mask;
  }
}

TEST_F(SoftDevicePixels, AlphaTestDiscardsFailingPixels) {
  Open(4, 1);
  Background(0);
  SOFTTEXTURE* texture = MakeTexture(4, 1, {0x00FFFFFFu, 0x7FFFFFFFu, 0x80FFFFFFu, 0xFFFFFFFFu});
  SoftDevice_SetRenderState(device_, SD_RS_ALPHATESTENABLE, 1);
  SoftDevice_SetRenderState(device_, SD_RS_ALPHAREF, 0x80);
  SoftDevice_SetRenderState(device_, SD_RS_ALPHAFUNC, SD_CMP_GREATEREQUAL);
  ASSERT_EQ(TexRect(texture, 0, 0, 4, 1, 0, 0, 1, 1), SD_OK);
  EXPECT_EQ(Pixel(0, 0), 0u);
  EXPECT_EQ(Pixel(1, 0), 0u);
  EXPECT_EQ(Pixel(2, 0), 0x80FFFFFFu);
  EXPECT_EQ(Pixel(3, 0), 0xFFFFFFFFu);
  SoftDevice_ReleaseTexture(texture);
}

// ---------------------------------------------------------------------------
// Render targets.

TEST_F(SoftDevicePixels, RenderTargetTextureIsDrawnIntoAndSampled) {
  Open(8, 8);
  SOFTTEXTURE* target = nullptr;
  ASSERT_EQ(SoftDevice_CreateTexture(device_, 4, 4, 1, SD_USAGE_RENDERTARGET, SD_FMT_A8R8G8B8, SD_POOL_DEFAULT, &target),
            SD_OK);
  SOFTSURFACE* depth = nullptr;
  ASSERT_EQ(SoftDevice_CreateDepthStencilSurface(device_, 4, 4, &depth), SD_OK);
  SOFTSURFACE* back = SoftDevice_GetBackBuffer(device_);
  SOFTSURFACE* backDepth = SoftDevice_GetDepthStencilSurface(device_);
  ASSERT_EQ(SoftDevice_SetRenderTarget(device_, SoftDevice_GetTextureSurface(target, 0)), SD_OK);
  ASSERT_EQ(SoftDevice_SetDepthStencilSurface(device_, depth), SD_OK);
  SoftViewport viewport;
  SoftDevice_GetViewport(device_, &viewport);
  EXPECT_EQ(viewport.width, 4);
  EXPECT_EQ(viewport.height, 4);
  UseOrtho(4, 4);
  ASSERT_EQ(SoftDevice_Clear(device_, 0, nullptr, SD_CLEAR_TARGET, 0, 1, 0), SD_OK);
  ASSERT_EQ(FillRect(1, 1, 3, 3, 0xFF00FF00u), SD_OK);
  // Back to the back buffer; draw the target there at twice its size.
  ASSERT_EQ(SoftDevice_SetRenderTarget(device_, back), SD_OK);
  ASSERT_EQ(SoftDevice_SetDepthStencilSurface(device_, backDepth), SD_OK);
  UseOrtho(8, 8);
  Background(0xFF0000FFu);
  SetBlend(true);
  ASSERT_EQ(TexRect(target, 0, 0, 8, 8, 0, 0, 1, 1), SD_OK);
  std::vector<uint32_t> pixels = ReadAll();
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool green = x >= 2 && x < 6 && y >= 2 && y < 6;
      ASSERT_EQ(pixels[y * 8 + x], green ? 0xFF00FF00u : 0xFF0000FFu) << x << "," << y;
    }
  }
  // Read-back through a system-memory texture.
  SOFTTEXTURE* copy = nullptr;
  ASSERT_EQ(SoftDevice_CreateTexture(device_, 4, 4, 1, 0, SD_FMT_A8R8G8B8, SD_POOL_SYSTEMMEM, &copy), SD_OK);
  EXPECT_EQ(SoftDevice_SetTexture(device_, 0, copy), SD_ERR_INVALIDCALL);
  ASSERT_EQ(SoftDevice_GetRenderTargetData(device_, SoftDevice_GetTextureSurface(target, 0), copy), SD_OK);
  SoftLockedRect locked;
  ASSERT_EQ(SoftDevice_LockTexture(copy, 0, &locked, nullptr, SD_LOCK_READONLY), SD_OK);
  const uint32_t* row1 = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(locked.bits) + locked.pitch);
  EXPECT_EQ(row1[0], 0u);
  EXPECT_EQ(row1[1], 0xFF00FF00u);
  EXPECT_EQ(row1[2], 0xFF00FF00u);
  EXPECT_EQ(row1[3], 0u);
  SoftDevice_UnlockTexture(copy, 0);
  // Releasing a bound target binds the back buffer again.
  ASSERT_EQ(SoftDevice_SetRenderTarget(device_, SoftDevice_GetTextureSurface(target, 0)), SD_OK);
  SoftDevice_ReleaseTexture(target);
  EXPECT_EQ(SoftDevice_GetRenderTarget(device_), back);
  SoftDevice_ReleaseTexture(copy);
  SoftDevice_ReleaseSurface(depth);
}

TEST_F(SoftDevicePixels, SixteenBitTargetsQuantiseWhatTheyKeep) {
  Open(4, 4);
  struct {
    uint32_t format, expected;
  } cases[] = {
      {SD_FMT_R5G6B5, 0xFF103452u},
      {SD_FMT_A4R4G4B4, 0x88113355u},
      {SD_FMT_A8R8G8B8, 0x80123456u},
  };
  for (const auto& c : cases) {
    SOFTTEXTURE* target = nullptr;
    ASSERT_EQ(SoftDevice_CreateTexture(device_, 2, 2, 1, SD_USAGE_RENDERTARGET, c.format, SD_POOL_DEFAULT, &target),
              SD_OK);
    ASSERT_EQ(SoftDevice_SetRenderTarget(device_, SoftDevice_GetTextureSurface(target, 0)), SD_OK);
    UseOrtho(2, 2);
    SetBlend(false);
    ASSERT_EQ(FillRect(0, 0, 2, 2, 0x80123456u), SD_OK);
    EXPECT_EQ(Pixel(1, 1, SoftDevice_GetTextureSurface(target, 0)), c.expected) << c.format;
    SoftDevice_ReleaseTexture(target);
  }
}

}  // namespace
}  // namespace softdevice_test
