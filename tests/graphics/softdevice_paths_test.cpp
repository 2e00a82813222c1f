// The fast paths of the SoftDevice span pipeline against its plain
// per-pixel path: the same scene is drawn once each way on fresh devices and
// every byte of the colour target and of the stencil must agree. The scene
// goes through each fast path: tinted bitmaps at natural scale (blit),
// mirrored and magnified (runs), tinted and shaded texels, added light
// (additive blending) of texels and of one colour, clamped texels
// beyond the texture, clip masks written into the stencil and drawn through
// (and cleared again), thin flat triangles of two or three pixels per row,
// over a noisy background.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/softdevice/softdevice_testing.h"
#include "softdevice_fixture.h"

namespace softdevice_test {
namespace {

// Deterministic noise (no library generator: the same numbers everywhere).
struct Noise {
  uint32_t state;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state ^ (state >> 15);
  }
};

// Texels with every kind of alpha: 0, 255 and in between, in stretches (so
// runs form) and single.
std::vector<uint32_t> NoisyTexels(int32_t w, int32_t h, uint32_t seed) {
  Noise noise{seed};
  std::vector<uint32_t> texels(size_t(w) * size_t(h));
  for (size_t i = 0; i < texels.size(); ++i) {
    uint32_t v = noise.Next();
    uint32_t alpha = (v & 3) == 0 ? 0 : (v & 3) == 1 ? 255 : (v >> 24);
    uint32_t colour = (i % 3 == 0 && i > 0) ? texels[i - 1] & 0x00FFFFFFu : (v >> 4) & 0x00FFFFFFu;
    texels[i] = (alpha << 24) | colour;
  }
  return texels;
}

struct Picture {
  std::vector<uint32_t> colour;
  std::vector<uint8_t> stencil;
};

class SoftDeviceFastPaths : public SoftDeviceFixture, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void TearDown() override {
    SoftDevice_UseReferencePath(false);
    SoftDeviceFixture::TearDown();
  }

  void Tint(uint32_t op) { SoftDevice_SetTextureStageState(device_, 0, SD_TSS_COLOROP, op); }

  void Address(uint32_t mode) {
    SoftDevice_SetSamplerState(device_, 0, SD_SAMP_ADDRESSU, mode);
    SoftDevice_SetSamplerState(device_, 0, SD_SAMP_ADDRESSV, mode);
  }

  // A quad with one colour per corner (top-left, top-right, bottom-right,
  // bottom-left).
  void ShadedTexRect(SOFTTEXTURE* texture, float x0, float y0, float x1, float y1, const uint32_t colours[4]) {
    TexturedVertex v[4] = {{x0, y0, 1, colours[0], 0, 0},
                           {x1, y0, 1, colours[1], 1, 0},
                           {x1, y1, 1, colours[2], 1, 1},
                           {x0, y1, 1, colours[3], 0, 1}};
    SoftDevice_SetFVF(device_, SD_FVF_XYZ | SD_FVF_DIFFUSE | SD_FVF_TEX1);
    SoftDevice_SetTexture(device_, 0, texture);
    ASSERT_EQ(SoftDevice_DrawPrimitiveUP(device_, SD_PT_TRIANGLEFAN, 2, v, sizeof(TexturedVertex)), SD_OK);
    SoftDevice_SetTexture(device_, 0, nullptr);
  }

  // Thin bands around a centre, like the strokes of a canvas path: rows of
  // two or three pixels each.
  void Strokes(float cx, float cy, float radius, uint32_t colour, int count) {
    for (int i = 0; i < count; ++i) {
      float a = float(i) * 0.37f;
      float dx = std::cos(a), dy = std::sin(a);
      float nx = -dy * 1.6f, ny = dx * 1.6f;
      float x0 = cx + dx * 4.0f, y0 = cy + dy * 4.0f, x1 = cx + dx * radius, y1 = cy + dy * radius;
      ColourVertex v[4] = {{x0, y0, 1, colour}, {x1, y1, 1, colour}, {x1 + nx, y1 + ny, 1, colour},
                           {x0 + nx, y0 + ny, 1, colour}};
      SoftDevice_SetFVF(device_, SD_FVF_XYZ | SD_FVF_DIFFUSE);
      SoftDevice_SetTexture(device_, 0, nullptr);
      ASSERT_EQ(SoftDevice_DrawPrimitiveUP(device_, SD_PT_TRIANGLEFAN, 2, v, sizeof(ColourVertex)), SD_OK);
    }
  }

  // Fans of one colour round a centre: regular polygons of 3 to 40
  // corners (a convex fan is drawn as one polygon), turned either way, some
  // cut by the target's edges, and stars (not convex: their triangles).
  void Polygons(uint32_t colour) {
    SoftDevice_SetFVF(device_, SD_FVF_XYZ | SD_FVF_DIFFUSE);
    SoftDevice_SetTexture(device_, 0, nullptr);
    const struct {
      float cx, cy, radius;
      int corners;
      bool star, clockwise;
    } shapes[] = {{30, 150, 12, 3, false, true},  {60, 150, 14, 5, false, false}, {95, 150, 16, 8, false, true},
                  {130, 150, 15.3f, 40, false, true}, {165, 150, 15, 6, true, true},  {200, 150, 15, 12, true, false},
                  {-3, 120, 20, 9, false, true}, {kWidth - 6.5f, 30, 25, 7, false, false},
                  {320, kHeight + 2.0f, 12, 10, false, true}};
    for (const auto& s : shapes) {
      ColourVertex v[80];
      const int n = s.star ? 2 * s.corners : s.corners;
      for (int i = 0; i < n; ++i) {
        const float a = (s.clockwise ? 1.0f : -1.0f) * 6.2831853f * float(i) / float(n) + 0.21f;
        const float r = s.star && i % 2 ? s.radius * 0.4f : s.radius;
        v[i] = {s.cx + r * std::cos(a), s.cy + r * std::sin(a), 1, colour};
      }
      ASSERT_EQ(SoftDevice_DrawPrimitiveUP(device_, SD_PT_TRIANGLEFAN, uint32_t(n - 2), v, sizeof(ColourVertex)),
                SD_OK);
    }
  }

  void MaskStates(uint32_t func, uint32_t pass, uint32_t ref, uint32_t mask) {
    SoftDevice_SetRenderState(device_, SD_RS_STENCILENABLE, 1);
    SoftDevice_SetRenderState(device_, SD_RS_STENCILFUNC, func);
    SoftDevice_SetRenderState(device_, SD_RS_STENCILREF, ref);
    SoftDevice_SetRenderState(device_, SD_RS_STENCILMASK, mask);
    SoftDevice_SetRenderState(device_, SD_RS_STENCILWRITEMASK, mask);
    SoftDevice_SetRenderState(device_, SD_RS_STENCILPASS, pass);
    SoftDevice_SetRenderState(device_, SD_RS_STENCILFAIL, SD_STENCILOP_KEEP);
  }

  // Writes a clip mask from the texture's alpha (or, flat, from a rectangle)
  // with colour writes off, as the back end records one.
  void WriteMask(SOFTTEXTURE* mask, float x0, float y0, float x1, float y1, uint32_t ref, uint32_t bits,
                 uint32_t alphaFunc) {
    MaskStates(SD_CMP_ALWAYS, SD_STENCILOP_REPLACE, ref, bits);
    SoftDevice_SetRenderState(device_, SD_RS_ALPHATESTENABLE, 1);
    SoftDevice_SetRenderState(device_, SD_RS_ALPHAREF, alphaFunc == SD_CMP_NOTEQUAL ? 0 : 0x80);
    SoftDevice_SetRenderState(device_, SD_RS_ALPHAFUNC, alphaFunc);
    SoftDevice_SetRenderState(device_, SD_RS_COLORWRITEENABLE, 0);
    if (mask) ASSERT_EQ(TexRect(mask, x0, y0, x1, y1, 0, 0, 1, 1), SD_OK);
    else ASSERT_EQ(FillRect(x0, y0, x1, y1, 0x40FFFFFFu), SD_OK);
    SoftDevice_SetRenderState(device_, SD_RS_ALPHATESTENABLE, 0);
    SoftDevice_SetRenderState(device_, SD_RS_COLORWRITEENABLE, SD_COLORWRITE_ALL);
  }

  using Scene = std::function<void()>;

  // Draws a scene on a fresh device, through the fast paths or through the
  // per-pixel path alone, and reads back the colour target and the stencil.
  Picture Draw(bool reference, const Scene& scene) {
    SoftDevice_UseReferencePath(reference);
    Open(kWidth, kHeight);
    Picture picture;
    if (HasFatalFailure()) return picture;
    // 16-bit formats: a render-target texture the size of the back buffer.
    SOFTTEXTURE* target = nullptr;
    SOFTSURFACE* surface = SoftDevice_GetBackBuffer(device_);
    if (GetParam() != SD_FMT_A8R8G8B8) {
      EXPECT_EQ(SoftDevice_CreateTexture(device_, kWidth, kHeight, 1, SD_USAGE_RENDERTARGET, GetParam(),
                                         SD_POOL_DEFAULT, &target),
                SD_OK);
      if (!target) return picture;
      surface = SoftDevice_GetTextureSurface(target, 0);
      EXPECT_EQ(SoftDevice_SetRenderTarget(device_, surface), SD_OK);
      UseOrtho(float(kWidth), float(kHeight));
    }
    noise_ = MakeTexture(kWidth, kHeight, NoisyTexels(kWidth, kHeight, 7));
    bitmap_ = MakeTexture(37, 23, NoisyTexels(37, 23, 11));
    small_ = MakeTexture(9, 5, NoisyTexels(9, 5, 13));
    wide_ = MakeTexture(600, 4, NoisyTexels(600, 4, 17));
    tiny_ = MakeTexture(2, 3, NoisyTexels(2, 3, 19));
    Tint(SD_TOP_MODULATE);
    SoftDevice_SetTextureStageState(device_, 0, SD_TSS_COLORARG1, SD_TA_TEXTURE);
    SoftDevice_SetTextureStageState(device_, 0, SD_TSS_ALPHAARG1, SD_TA_TEXTURE);
    Address(SD_ADDRESS_CLAMP);

    // A noisy background, copied at natural scale.
    SetBlend(false);
    EXPECT_EQ(TexRect(noise_, 0, 0, kWidth, kHeight, 0, 0, 1, 1), SD_OK);
    SetBlend(true);
    scene();

    picture.colour = ReadAll(surface);
    picture.stencil.resize(size_t(kWidth) * kHeight);
    EXPECT_EQ(SoftDevice_ReadSurface(SoftDevice_GetAutoDepthStencil(device_), nullptr, picture.stencil.data(), kWidth,
                                     SD_FMT_D24S8),
              SD_OK);
    for (SOFTTEXTURE* t : {noise_, bitmap_, small_, wide_, tiny_}) SoftDevice_ReleaseTexture(t);
    if (target) SoftDevice_ReleaseTexture(target);
    SoftDevice_Destroy(device_);
    device_ = nullptr;
    SoftDevice_UseReferencePath(false);
    return picture;
  }

  // Every fast path of the span pipeline once: tinted bitmaps at natural
  // scale, magnified, clamped, mirrored; added light; shaded texels; clip
  // masks; thin strokes.
  void MixedScene() {
    SOFTTEXTURE *bitmap = bitmap_, *small = small_, *wide = wide_;
    const uint32_t tints[] = {0xFFFFFFFFu, 0xC080FF40u, 0x7F10E0A0u, 0xFF00FF00u, 0x01FFFFFFu};
    for (int i = 0; i < 5; ++i) {
      float x = 3.0f + 41.0f * float(i);
      // Natural scale (the blit), then magnified by 3 and by 1.7 (runs).
      EXPECT_EQ(TexRect(bitmap, x, 2, x + 37, 25, 0, 0, 1, 1, tints[i]), SD_OK);
      EXPECT_EQ(TexRect(small, x, 28, x + 27, 43, 0, 0, 1, 1, tints[i]), SD_OK);
      EXPECT_EQ(TexRect(small, x + 1.3f, 45.6f, x + 16.6f, 54.1f, 0, 0, 1, 1, tints[i]), SD_OK);
      // Beyond the texture on both sides: clamped texels.
      EXPECT_EQ(TexRect(small, x, 56, x + 27, 61, -1, 0, 2, 1, tints[i]), SD_OK);
      EXPECT_EQ(TexRect(small, x - 5, 62, x + 31, 66, -0.6f, 0, 1.6f, 1, tints[i]), SD_OK);
      // Mirrored at natural scale, and mirrored in both directions.
      EXPECT_EQ(TexRect(bitmap, x, 78, x + 37, 101, 1, 0, 0, 1, tints[i]), SD_OK);
      EXPECT_EQ(TexRect(bitmap, x + 2, 104, x + 39, 127, 1, 1, 0, 0, tints[i]), SD_OK);
    }
    // Wider than the span chunk: a tinted blit and a tinted run row.
    EXPECT_EQ(TexRect(wide, 0, 68, 600, 72, 0, 0, 1, 1, 0xE0FFA050u), SD_OK);
    EXPECT_EQ(TexRect(small, 0, 73, 630, 76, 0, 0, 1, 1, 0xE0FFA050u), SD_OK);
    // Replacement instead of blending.
    SetBlend(false);
    EXPECT_EQ(TexRect(bitmap, 220, 2, 257, 25, 0, 0, 1, 1, 0xFF8080FFu), SD_OK);
    EXPECT_EQ(TexRect(small, 260, 2, 296, 22, 0, 0, 1, 1, 0x80FF8000u), SD_OK);
    EXPECT_EQ(TexRect(small, 300, 2, 340, 7, -1, 0, 2, 1, 0x80FF8000u), SD_OK);
    SetBlend(true);
    // Added light (source times its alpha added): texels at natural scale,
    // tinted, magnified, wider than the span chunk, and one colour.
    SetBlend(true, SD_BLEND_SRCALPHA, SD_BLEND_ONE);
    EXPECT_EQ(TexRect(bitmap, 470, 70, 507, 93, 0, 0, 1, 1), SD_OK);
    EXPECT_EQ(TexRect(bitmap, 500, 80, 537, 103, 0, 0, 1, 1, 0xC0FF8040u), SD_OK);
    EXPECT_EQ(TexRect(small, 540, 70, 583, 101, 0, 0, 1, 1, 0x90FFFFFFu), SD_OK);
    EXPECT_EQ(TexRect(wide, 20, 96, 620, 99, 0, 0, 1, 1, 0xFFFFFFFFu), SD_OK);
    EXPECT_EQ(FillRect(590, 60, 637, 90, 0x70A0FF30u), SD_OK);
    SetBlend(true);
    // Texels times shaded colours.
    const uint32_t corners[4] = {0xFFFF0000u, 0x8000FF00u, 0x200000FFu, 0xFFFFFFFFu};
    ShadedTexRect(bitmap, 350, 2, 420, 40, corners);
    // Repeated texels outside the texture stay as they were.
    Address(SD_ADDRESS_MIRROR);
    EXPECT_EQ(TexRect(small, 430, 2, 466, 7, -1, 0, 3, 1, 0xC0FFFFFFu), SD_OK);
    Address(SD_ADDRESS_WRAP);
    EXPECT_EQ(TexRect(small, 430, 9, 466, 14, -1, 0, 3, 1, 0xC0FFFFFFu), SD_OK);
    Address(SD_ADDRESS_CLAMP);

    // Clip masks: one from a bitmap's alpha (not 0, then at least one half)
    // on bit 0 and one flat on bit 1 over part of it, then drawing where
    // the stencil equals (or not) a reference.
    EXPECT_EQ(SoftDevice_Clear(device_, 0, nullptr, SD_CLEAR_STENCIL, 0, 1, 0), SD_OK);
    WriteMask(bitmap, 440, 20, 514, 66, 1, 1, SD_CMP_NOTEQUAL);
    WriteMask(small, 520, 20, 600, 66, 1, 1, SD_CMP_GREATEREQUAL);
    WriteMask(nullptr, 470, 30, 560, 50, 2, 2, SD_CMP_NOTEQUAL);
    MaskStates(SD_CMP_EQUAL, SD_STENCILOP_KEEP, 1, 1);
    EXPECT_EQ(TexRect(bitmap, 430, 18, 467, 41, 0, 0, 1, 1, 0xF0F0C080u), SD_OK);
    EXPECT_EQ(TexRect(small, 470, 18, 610, 60, 0, 0, 1, 1, 0xF0F0C080u), SD_OK);
    EXPECT_EQ(FillRect(500, 40, 620, 67, 0x9000FFFFu), SD_OK);
    MaskStates(SD_CMP_NOTEQUAL, SD_STENCILOP_KEEP, 3, 3);
    SetBlend(true, SD_BLEND_SRCALPHA, SD_BLEND_ONE);
    EXPECT_EQ(FillRect(450, 25, 590, 45, 0x60FF2000u), SD_OK);
    SetBlend(false);
    MaskStates(SD_CMP_EQUAL, SD_STENCILOP_KEEP, 2, 2);
    EXPECT_EQ(FillRect(440, 50, 630, 58, 0xFF204060u), SD_OK);
    SetBlend(true);
    SoftDevice_SetRenderState(device_, SD_RS_STENCILENABLE, 0);

    // The masks start again: a clear of the whole stencil, a mask, a clear
    // of part of it, a clear of the whole (the mask must go), a new mask, a
    // clear of part of it to another value, the mask drawn through.
    EXPECT_EQ(SoftDevice_Clear(device_, 0, nullptr, SD_CLEAR_STENCIL, 0, 1, 0), SD_OK);
    WriteMask(bitmap, 200, 80, 260, 130, 1, 1, SD_CMP_NOTEQUAL);
    SoftRect part{230, 100, 250, 120};
    EXPECT_EQ(SoftDevice_Clear(device_, 1, &part, SD_CLEAR_STENCIL, 0, 1, 0), SD_OK);
    EXPECT_EQ(SoftDevice_Clear(device_, 0, nullptr, SD_CLEAR_STENCIL, 0, 1, 0), SD_OK);
    WriteMask(small, 300, 80, 420, 130, 1, 1, SD_CMP_NOTEQUAL);
    EXPECT_EQ(SoftDevice_Clear(device_, 1, &part, SD_CLEAR_STENCIL, 0, 1, 1), SD_OK);
    MaskStates(SD_CMP_EQUAL, SD_STENCILOP_KEEP, 1, 1);
    EXPECT_EQ(FillRect(190, 78, 430, 134, 0xC0FF8040u), SD_OK);
    SoftDevice_SetRenderState(device_, SD_RS_STENCILENABLE, 0);
    // A tinted blit wider than the span chunk through a mask of texels.
    EXPECT_EQ(SoftDevice_Clear(device_, 0, nullptr, SD_CLEAR_STENCIL, 0, 1, 0), SD_OK);
    WriteMask(wide, 20, 130, 620, 134, 1, 1, SD_CMP_NOTEQUAL);
    MaskStates(SD_CMP_EQUAL, SD_STENCILOP_KEEP, 1, 1);
    EXPECT_EQ(TexRect(wide, 0, 128, 600, 136, 0, 0, 1, 1, 0xD0A0FFC0u), SD_OK);
    SoftDevice_SetRenderState(device_, SD_RS_STENCILENABLE, 0);
    // Restore the first masks for the strokes below.
    WriteMask(bitmap, 440, 20, 514, 66, 1, 1, SD_CMP_NOTEQUAL);
    WriteMask(nullptr, 470, 30, 560, 50, 2, 2, SD_CMP_NOTEQUAL);
    SoftDevice_SetRenderState(device_, SD_RS_STENCILENABLE, 0);

    // Strokes: thin flat bands, blended and replaced, some through a mask.
    Strokes(60, 100, 30, 0x80FF00FFu, 40);
    SetBlend(false);
    Strokes(140, 100, 30, 0xFF00C0C0u, 40);
    SetBlend(true);
    MaskStates(SD_CMP_EQUAL, SD_STENCILOP_KEEP, 1, 1);
    Strokes(500, 45, 25, 0xA0FFFF00u, 30);
    Polygons(0x90FF4000u);
    SoftDevice_SetRenderState(device_, SD_RS_STENCILENABLE, 0);
    Polygons(0xC02060FFu);
    SetBlend(false);
    SoftDevice_SetRenderState(device_, SD_RS_CULLMODE, SD_CULL_CCW);
    Polygons(0xFF40FF80u);
    SoftDevice_SetRenderState(device_, SD_RS_CULLMODE, SD_CULL_NONE);
    SetBlend(true);
  }

  // The quadrants of a bitmap as the back end draws a frame of any size
  // from one corner: four quads in one triangle list (the top left as
  // stored, the others mirrored), each stretching the corner's last texel
  // column and row beyond the texture (clamped), texel centres at pixel
  // centres. corner: the corner's size in texels inside its texture.
  void Quadrants(SOFTTEXTURE* texture, int32_t tw, int32_t th, int32_t cw, int32_t ch, float x, float y, float w,
                 float h, uint32_t tint) {
    const float U = float(cw) / float(tw), V = float(ch) / float(th);
    const float R = x + w, B = y + h, x1 = R - float(cw), y1 = B - float(ch);
    const float du = U / float(cw), dv = V / float(ch);
    struct Quad {
      float x0, y0, x1, y1, u0, v0, u1, v1;
    } quads[4] = {{x, y, x1, y1, 0, 0, (x1 - x) * du, (y1 - y) * dv},
                  {x1, y, R, y1, U, 0, 0, (y1 - y) * dv},
                  {x, y1, x1, B, 0, V, (x1 - x) * du, 0},
                  {x1, y1, R, B, U, V, 0, 0}};
    TexturedVertex v[24];
    int count = 0;
    for (Quad q : quads) {
      if (q.x1 <= q.x0 || q.y1 <= q.y0) continue;
      // Half a texel in: each pixel centre samples a texel centre.
      const float hu = 0.5f * (q.u1 - q.u0) / (q.x1 - q.x0), hv = 0.5f * (q.v1 - q.v0) / (q.y1 - q.y0);
      q.u0 += hu, q.u1 += hu, q.v0 += hv, q.v1 += hv;
      const TexturedVertex a{q.x0, q.y0, 1, tint, q.u0, q.v0}, b{q.x1, q.y0, 1, tint, q.u1, q.v0},
          c{q.x1, q.y1, 1, tint, q.u1, q.v1}, d{q.x0, q.y1, 1, tint, q.u0, q.v1};
      TexturedVertex* t = v + count * 6;
      t[0] = a, t[1] = b, t[2] = c, t[3] = a, t[4] = c, t[5] = d;
      ++count;
    }
    SoftDevice_SetFVF(device_, SD_FVF_XYZ | SD_FVF_DIFFUSE | SD_FVF_TEX1);
    SoftDevice_SetTexture(device_, 0, texture);
    EXPECT_EQ(SoftDevice_DrawPrimitiveUP(device_, SD_PT_TRIANGLELIST, uint32_t(count * 2), v, sizeof(TexturedVertex)),
              SD_OK);
    SoftDevice_SetTexture(device_, 0, nullptr);
  }

  // Rows at natural scale split into stretches: forwards, mirrored and one
  // texel repeated beyond the texture, of every width from 1 to 20 pixels
  // and a few longer (blocks of eight and four with the overlapping last
  // block, and the pixels left over), under every merge the stretches
  // take: the alpha blend tinted and not, replacement, added light, a clip
  // mask; texel rows stepping down and up, clamped, wrapped and mirrored.
  void StretchScene() {
    SOFTTEXTURE *bitmap = bitmap_, *small = small_;
    const float bw = 37, bh = 23;
    const uint32_t tints[] = {0xFFFFFFFFu, 0xC080FF40u, 0xFF20A0F0u, 0x01FFFFFFu};
    int band = 0;
    for (uint32_t tint : tints) {
      for (int32_t w = 1; w <= 20; ++w) {
        const float x = float((w - 1) * (w + 2) / 2), y = float(2 + band * 26);
        // Forwards from texel 3 and mirrored from texel 3 + w (the half
        // texel in keeps the centres off the texel edges); below them the
        // mirrored rows stepping up the texture, then with tie-breaking
        // coordinates on the texel edges.
        const float u0 = (3.0f + 0.5f) / bw, u1 = (3.0f + float(w) + 0.5f) / bw;
        EXPECT_EQ(TexRect(bitmap, x, y, x + float(w), y + 6, u0, 2.5f / bh, u1, 8.5f / bh, tint), SD_OK);
        EXPECT_EQ(TexRect(bitmap, x, y + 6, x + float(w), y + 12, u1, 2.5f / bh, u0, 8.5f / bh, tint), SD_OK);
        EXPECT_EQ(TexRect(bitmap, x, y + 12, x + float(w), y + 18, u1, 20.5f / bh, u0, 14.5f / bh, tint), SD_OK);
        EXPECT_EQ(TexRect(bitmap, x, y + 18, x + float(w), y + 24, float(w) / bw, 1, 0, 17.0f / bh, tint), SD_OK);
      }
      ++band;
    }
    // Longer rows: a block of eight twice and once more with pixels left.
    for (int32_t i = 0; i < 3; ++i) {
      const float w = float(16 + i * 7), x = 230 + float(i) * 30;
      EXPECT_EQ(TexRect(bitmap, x, 2, x + w, 30, 0.5f / bw, 0.5f / bh, (w + 0.5f) / bw, 28.5f / bh, 0xE0FFFFFFu), SD_OK);
      EXPECT_EQ(TexRect(bitmap, x, 30, x + w, 50, (w + 0.5f) / bw, 0, 0.5f / bw, 20 / bh, 0xE0FF8040u), SD_OK);
    }
    // Quadrant frames of many sizes, the corner smaller than its texture:
    // cells of a grid, a frame narrower than two corners, wide ones.
    for (int32_t i = 0; i < 10; ++i) {
      Quadrants(bitmap, 37, 23, 7 + i % 3, 6 + i % 4, 330 + float(i % 5) * 25, 2 + float(i / 5) * 22, float(13 + i),
                float(11 + 2 * i), i % 2 ? 0xFE30B4DAu : 0xFFFFFFFFu);
    }
    Quadrants(small, 9, 5, 4, 4, 460, 2, 116, 50, 0xFE0C2C36u);
    Quadrants(small, 9, 5, 4, 4, 580, 2, 5, 40, 0xC0FFFFFFu);
    Quadrants(bitmap, 37, 23, 12, 12, 330, 50, 24, 60, 0xFEFF8080u);
    // Texel rows a hair under one texel per row apart from just past a texel
    // edge (walking one texel per row would reach the next texel row a row
    // too early: each row's must be worked out), and from a texel's middle.
    EXPECT_EQ(TexRect(bitmap, 612, 2, 624, 22, 0.5f / bw, 0.001f / bh, 12.5f / bw, 19.997f / bh, 0xE0FFFFFFu), SD_OK);
    EXPECT_EQ(TexRect(bitmap, 626, 2, 638, 22, 12.5f / bw, 0.5f / bh, 0.5f / bw, 20.496f / bh, 0xE0FFFFFFu), SD_OK);
    // Other merges: replacement, added light, and through a clip mask.
    SetBlend(false);
    Quadrants(bitmap, 37, 23, 8, 8, 360, 50, 30, 26, 0xFF80FF80u);
    Quadrants(small, 9, 5, 4, 4, 395, 50, 21, 26, 0xFFFFFFFFu);
    SetBlend(true, SD_BLEND_SRCALPHA, SD_BLEND_ONE);
    Quadrants(bitmap, 37, 23, 8, 8, 360, 80, 30, 26, 0xC0FFC080u);
    Quadrants(small, 9, 5, 4, 4, 395, 80, 21, 26, 0xFFFFFFFFu);
    SetBlend(true);
    EXPECT_EQ(SoftDevice_Clear(device_, 0, nullptr, SD_CLEAR_STENCIL, 0, 1, 0), SD_OK);
    WriteMask(bitmap, 420, 56, 640, 136, 1, 1, SD_CMP_NOTEQUAL);
    MaskStates(SD_CMP_EQUAL, SD_STENCILOP_KEEP, 1, 1);
    Quadrants(bitmap, 37, 23, 9, 7, 425, 60, 90, 70, 0xF0F0C080u);
    Quadrants(small, 9, 5, 4, 4, 520, 60, 50, 70, 0xFFFFFFFFu);
    SoftDevice_SetRenderState(device_, SD_RS_STENCILENABLE, 0);
    // Wrapped and mirrored texels at natural scale, forwards and backwards:
    // few stretches, and more than a row keeps (a narrow texture repeated).
    Address(SD_ADDRESS_WRAP);
    EXPECT_EQ(TexRect(small, 575, 60, 635, 70, -3.5f / 9, 0, 56.5f / 9, 10.0f / 5, 0xC0FFFFFFu), SD_OK);
    EXPECT_EQ(TexRect(small, 575, 70, 635, 80, 56.5f / 9, 10.0f / 5, -3.5f / 9, 0, 0xC0FFFFFFu), SD_OK);
    Address(SD_ADDRESS_MIRROR);
    EXPECT_EQ(TexRect(small, 575, 80, 635, 90, -3.5f / 9, 0, 56.5f / 9, 10.0f / 5, 0xC0FF80FFu), SD_OK);
    EXPECT_EQ(TexRect(small, 575, 90, 635, 100, 56.5f / 9, 0, -3.5f / 9, 10.0f / 5, 0xFFFFFFFFu), SD_OK);
    EXPECT_EQ(TexRect(tiny_, 500, 100, 600, 104, 0.25f, 0, 50.25f, 4.0f / 3, 0xC0FFFFFFu), SD_OK);
    Address(SD_ADDRESS_WRAP);
    EXPECT_EQ(TexRect(tiny_, 500, 104, 600, 108, 50.25f, 0, 0.25f, 4.0f / 3, 0xC0FFFFFFu), SD_OK);
    Address(SD_ADDRESS_CLAMP);
    // A wide row: longer than the span chunk, mirrored and tinted, replaced
    // and added.
    SetBlend(false);
    EXPECT_EQ(TexRect(wide_, 0, 110, 600, 113, 600.5f / 600, 0, 0.5f / 600, 1, 0x80FF8000u), SD_OK);
    SetBlend(true, SD_BLEND_SRCALPHA, SD_BLEND_ONE);
    EXPECT_EQ(TexRect(wide_, 20, 114, 620, 117, 600.5f / 600, 0, 0.5f / 600, 1, 0xC0FFFFFFu), SD_OK);
    SetBlend(true);
    EXPECT_EQ(TexRect(wide_, 30, 118, 630, 121, 600.5f / 600, 0, 0.5f / 600, 1, 0xFFFFFFFFu), SD_OK);
  }

  static constexpr int32_t kWidth = 640;
  static constexpr int32_t kHeight = 136;
  SOFTTEXTURE* noise_ = nullptr;
  SOFTTEXTURE* bitmap_ = nullptr;
  SOFTTEXTURE* small_ = nullptr;
  SOFTTEXTURE* wide_ = nullptr;
  SOFTTEXTURE* tiny_ = nullptr;

  // Draws the scene both ways and compares every byte.
  void ExpectBothPathsAlike(const Scene& scene) {
    Picture fast = Draw(false, scene);
    ASSERT_FALSE(HasFailure());
    Picture reference = Draw(true, scene);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(fast.colour.size(), reference.colour.size());
    int32_t differing = 0;
    for (size_t i = 0; i < fast.colour.size(); ++i) {
      if (fast.colour[i] != reference.colour[i] && ++differing <= 10) {
        ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth << ": fast " << std::hex << fast.colour[i]
                      << " reference " << reference.colour[i];
      }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(fast.stencil == reference.stencil) << "the stencils differ";
    reference_ = std::move(reference);
  }
  Picture reference_;
};

TEST_P(SoftDeviceFastPaths, MatchThePerPixelPathByteForByte) {
  ExpectBothPathsAlike([this] { MixedScene(); });
  ASSERT_FALSE(HasFailure());
  // The scene is not trivially empty: the masks set both bits somewhere and
  // the picture has many colours.
  int32_t both = 0;
  for (uint8_t s : reference_.stencil) both += s == 3;
  EXPECT_GT(both, 50);
  std::vector<uint32_t> sorted = reference_.colour;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_GT(std::unique(sorted.begin(), sorted.end()) - sorted.begin(), 5000);
}

TEST_P(SoftDeviceFastPaths, StretchesAtNaturalScaleMatchThePerPixelPath) {
  ExpectBothPathsAlike([this] { StretchScene(); });
  ASSERT_FALSE(HasFailure());
  // The draws covered much of the background.
  Picture stretches = std::move(reference_);
  Picture background = Draw(true, [] {});
  ASSERT_EQ(background.colour.size(), stretches.colour.size());
  int64_t changed = 0;
  for (size_t i = 0; i < background.colour.size(); ++i) changed += background.colour[i] != stretches.colour[i];
  EXPECT_GT(changed, int64_t(kWidth) * kHeight / 3);
}

// Presentation of wide rows (written with streaming stores) against the
// per-pixel copy: every presented pixel is the back buffer's, opaque, at
// any alignment of the destination, and nothing around the rectangle moves.
TEST(SoftDevicePresentPaths, WideRowsMatchThePixelsAtAnyAlignment) {
  constexpr int32_t kW = 701, kH = 5;
  SoftDeviceDesc desc{kW, kH, SD_FMT_A8R8G8B8, 0};
  SOFTDEVICE* device = nullptr;
  ASSERT_EQ(SoftDevice_Create(&desc, &device), SD_OK);
  SOFTTEXTURE* noise = nullptr;
  ASSERT_EQ(SoftDevice_CreateTexture(device, kW, kH, 1, 0, SD_FMT_A8R8G8B8, SD_POOL_MANAGED, &noise), SD_OK);
  std::vector<uint32_t> texels = NoisyTexels(kW, kH, 23);
  SoftLockedRect locked;
  ASSERT_EQ(SoftDevice_LockTexture(noise, 0, &locked, nullptr, 0), SD_OK);
  for (int32_t y = 0; y < kH; ++y) {
    std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch), &texels[size_t(y) * kW], kW * 4);
  }
  ASSERT_EQ(SoftDevice_UnlockTexture(noise, 0), SD_OK);
  // The back buffer takes the texels as they are (pre-transformed corners).
  struct Vertex {
    float x, y, z, rhw;
    float u, v;
  } quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0}, {kW - 0.5f, -0.5f, 0, 1, 1, 0}, {kW - 0.5f, kH - 0.5f, 0, 1, 1, 1},
               {-0.5f, kH - 0.5f, 0, 1, 0, 1}};
  ASSERT_EQ(SoftDevice_SetFVF(device, SD_FVF_XYZRHW | SD_FVF_TEX1), SD_OK);
  ASSERT_EQ(SoftDevice_SetTexture(device, 0, noise), SD_OK);
  SoftDevice_SetTextureStageState(device, 0, SD_TSS_COLOROP, SD_TOP_SELECTARG1);
  SoftDevice_SetTextureStageState(device, 0, SD_TSS_ALPHAOP, SD_TOP_SELECTARG1);
  ASSERT_EQ(SoftDevice_BeginScene(device), SD_OK);
  ASSERT_EQ(SoftDevice_DrawPrimitiveUP(device, SD_PT_TRIANGLEFAN, 2, quad, sizeof(Vertex)), SD_OK);
  ASSERT_EQ(SoftDevice_EndScene(device), SD_OK);
  std::vector<uint32_t> back(size_t(kW) * kH);
  ASSERT_EQ(SoftDevice_ReadSurface(SoftDevice_GetBackBuffer(device), nullptr, back.data(), kW * 4, SD_FMT_A8R8G8B8),
            SD_OK);
  ASSERT_EQ(back, texels);
  for (bool reference : {false, true}) {
    for (int32_t shift = 0; shift < 4; ++shift) {
      SoftDevice_UseReferencePath(reference);
      constexpr int32_t kTargetW = kW + 8;
      std::vector<uint32_t> window(size_t(kTargetW) * (kH + 2), 0x12345678u);
      SoftPresentTarget target{window.data(), kTargetW * 4, kTargetW, kH + 2, SD_FMT_X8R8G8B8};
      SoftRect source{0, 1, kW, kH}, dest{shift, 2, shift + kW, kH + 1};
      ASSERT_EQ(SoftDevice_Present(device, &source, &dest, &target), SD_OK);
      SoftDevice_UseReferencePath(false);
      for (int32_t y = 0; y < kH + 2; ++y) {
        for (int32_t x = 0; x < kTargetW; ++x) {
          bool inside = y >= 2 && y < kH + 1 && x >= shift && x < shift + kW;
          uint32_t expected = inside ? texels[size_t(y - 1) * kW + size_t(x - shift)] | 0xFF000000u : 0x12345678u;
          ASSERT_EQ(window[size_t(y) * kTargetW + x], expected)
              << "at " << x << "," << y << " shift " << shift << (reference ? " (reference)" : "");
        }
      }
    }
  }
  SoftDevice_ReleaseTexture(noise);
  SoftDevice_Destroy(device);
}

INSTANTIATE_TEST_SUITE_P(Formats, SoftDeviceFastPaths, ::testing::Values(SD_FMT_A8R8G8B8, SD_FMT_R5G6B5, SD_FMT_A4R4G4B4),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           switch (info.param) {
                             case SD_FMT_A8R8G8B8: return std::string("A8R8G8B8");
                             case SD_FMT_R5G6B5: return std::string("R5G6B5");
                             default: return std::string("A4R4G4B4");
                           }
                         });

}  // namespace
}  // namespace softdevice_test
