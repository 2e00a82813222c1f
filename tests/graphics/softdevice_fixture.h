// A small SoftDevice fixture for the pixel tests: a device with an
// orthographic projection over its back buffer (x right, y down, one unit a
// pixel), and helpers that draw rectangles and read pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/softdevice/softdevice.h"
#include "graphics/softdevice/softdevice_testing.h"

namespace softdevice_test {

struct ColourVertex {
  float x, y, z;
  uint32_t colour;
};

struct TexturedVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// The orthographic box (row vectors) of the back end: left l, right r,
// bottom b, top t, near -1, far 1.
inline void OrthoBox(float m[16], float l, float r, float b, float t) {
  const float n = -1.0f, f = 1.0f;
  for (int i = 0; i < 16; ++i) m[i] = 0.0f;
  m[0] = 2.0f / (r - l);
  m[5] = 2.0f / (t - b);
  m[10] = 1.0f / (f - n);
  m[12] = (l + r) / (l - r);
  m[13] = (t + b) / (b - t);
  m[14] = n / (n - f);
  m[15] = 1.0f;
}

class SoftDeviceFixture : public ::testing::Test {
 protected:
  void Open(int32_t width, int32_t height, uint32_t format = SD_FMT_A8R8G8B8) {
    width_ = width;
    height_ = height;
    SoftDeviceDesc desc{width, height, format, 1};
    ASSERT_EQ(SoftDevice_Create(&desc, &device_), SD_OK);
    UseOrtho(float(width), float(height));
    SoftDevice_SetRenderState(device_, SD_RS_CULLMODE, SD_CULL_NONE);
    SoftDevice_SetTextureStageState(device_, 0, SD_TSS_ALPHAOP, SD_TOP_MODULATE);
    SoftDevice_SetTextureStageState(device_, 0, SD_TSS_ALPHAARG2, SD_TA_DIFFUSE);
    SoftDevice_SetTextureStageState(device_, 0, SD_TSS_COLORARG2, SD_TA_DIFFUSE);
    ASSERT_EQ(SoftDevice_BeginScene(device_), SD_OK);
  }

  void TearDown() override {
    if (device_) SoftDevice_Destroy(device_);
    device_ = nullptr;
  }

  void UseOrtho(float width, float height) {
    float m[16];
    OrthoBox(m, 0, width, height, 0);
    SoftDevice_SetTransform(device_, SD_TS_PROJECTION, m);
  }

  void Background(uint32_t colour) {
    ASSERT_EQ(SoftDevice_Clear(device_, 0, nullptr, SD_CLEAR_TARGET, colour, 1.0f, 0), SD_OK);
  }

  void SetBlend(bool on, uint32_t src = SD_BLEND_SRCALPHA, uint32_t dst = SD_BLEND_INVSRCALPHA) {
    SoftDevice_SetRenderState(device_, SD_RS_ALPHABLENDENABLE, on ? 1 : 0);
    SoftDevice_SetRenderState(device_, SD_RS_SRCBLEND, src);
    SoftDevice_SetRenderState(device_, SD_RS_DESTBLEND, dst);
  }

  // A rectangle as a fan of two triangles (the back end's quad).
  SoftResult FillRect(float x0, float y0, float x1, float y1, uint32_t colour) {
    ColourVertex v[4] = {{x0, y0, 1, colour}, {x1, y0, 1, colour}, {x1, y1, 1, colour}, {x0, y1, 1, colour}};
    SoftDevice_SetFVF(device_, SD_FVF_XYZ | SD_FVF_DIFFUSE);
    SoftDevice_SetTexture(device_, 0, nullptr);
    return SoftDevice_DrawPrimitiveUP(device_, SD_PT_TRIANGLEFAN, 2, v, sizeof(ColourVertex));
  }

  // One triangle (never takes the quad path).
  SoftResult FillTriangle(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour) {
    ColourVertex v[3] = {{x0, y0, 1, colour}, {x1, y1, 1, colour}, {x2, y2, 1, colour}};
    SoftDevice_SetFVF(device_, SD_FVF_XYZ | SD_FVF_DIFFUSE);
    SoftDevice_SetTexture(device_, 0, nullptr);
    return SoftDevice_DrawPrimitiveUP(device_, SD_PT_TRIANGLELIST, 1, v, sizeof(ColourVertex));
  }

  // A textured rectangle with texture coordinates u0..u1, v0..v1.
  SoftResult TexRect(SOFTTEXTURE* texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                     float v1, uint32_t tint = 0xFFFFFFFFu) {
    TexturedVertex v[4] = {{x0, y0, 1, tint, u0, v0},
                           {x1, y0, 1, tint, u1, v0},
                           {x1, y1, 1, tint, u1, v1},
                           {x0, y1, 1, tint, u0, v1}};
    SoftDevice_SetFVF(device_, SD_FVF_XYZ | SD_FVF_DIFFUSE | SD_FVF_TEX1);
    SoftDevice_SetTexture(device_, 0, texture);
    SoftResult result = SoftDevice_DrawPrimitiveUP(device_, SD_PT_TRIANGLEFAN, 2, v, sizeof(TexturedVertex));
    SoftDevice_SetTexture(device_, 0, nullptr);
    return result;
  }

  // Makes a managed texture and fills it with A8R8G8B8 texels (row-major).
  SOFTTEXTURE* MakeTexture(int32_t width, int32_t height, const std::vector<uint32_t>& texels,
                           uint32_t pool = SD_POOL_MANAGED) {
    SOFTTEXTURE* texture = nullptr;
    EXPECT_EQ(SoftDevice_CreateTexture(device_, width, height, 1, 0, SD_FMT_A8R8G8B8, pool, &texture), SD_OK);
    if (!texture) return nullptr;
    SoftLockedRect locked;
    EXPECT_EQ(SoftDevice_LockTexture(texture, 0, &locked, nullptr, 0), SD_OK);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        static_cast<uint32_t*>(static_cast<void*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch))[x] =
            texels[size_t(y) * width + x];
      }
    }
    EXPECT_EQ(SoftDevice_UnlockTexture(texture, 0), SD_OK);
    return texture;
  }

  // Every pixel of a colour surface as 0xAARRGGBB.
  std::vector<uint32_t> ReadAll(SOFTSURFACE* surface = nullptr) {
    if (!surface) surface = SoftDevice_GetBackBuffer(device_);
    SoftSurfaceDesc desc{};
    SoftDevice_GetSurfaceDesc(surface, &desc);
    std::vector<uint32_t> pixels(size_t(desc.width) * desc.height);
    EXPECT_EQ(SoftDevice_ReadSurface(surface, nullptr, pixels.data(), desc.width * 4, SD_FMT_A8R8G8B8), SD_OK);
    return pixels;
  }

  uint32_t Pixel(int32_t x, int32_t y, SOFTSURFACE* surface = nullptr) {
    if (!surface) surface = SoftDevice_GetBackBuffer(device_);
    uint32_t value = 0;
    SoftRect r{x, y, x + 1, y + 1};
    EXPECT_EQ(SoftDevice_ReadSurface(surface, &r, &value, 4, SD_FMT_A8R8G8B8), SD_OK);
    return value;
  }

  SOFTDEVICE* device_ = nullptr;
  int32_t width_ = 0, height_ = 0;
};

// round(x * y / 255) per channel, the device's rounding.
inline uint32_t Mul255(uint32_t x, uint32_t y) { return (x * y + 127) / 255; }

}  // namespace softdevice_test
