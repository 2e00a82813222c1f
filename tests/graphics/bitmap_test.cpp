// Bitmap headers, allocation, texture release and the quadrant generators.
#include "graphics/bitmap.h"

#include <gtest/gtest.h>

#include "platform/memory.h"

namespace {

uint32_t PixelAt(Bitmap* b, int32_t x, int32_t y) {
  return reinterpret_cast<uint32_t*>(Bitmap_GetPixels(b))[y * b->width + x];
}

TEST(BitmapTest, CreateMakesOneBlockWithClearedPixelsAfterTheHeader) {
  MemStats before;
  Mem_GetStats(&before);
  Bitmap* b = Bitmap_Create(BITMAP_FORMAT_8888, 3, 2, 1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Mem_GetSize(b, MEM_TAG_NONE), 40 + 3 * 2 * 4);
  EXPECT_EQ(b->format, BITMAP_FORMAT_8888);
  EXPECT_EQ(b->width, 3);
  EXPECT_EQ(b->height, 2);
  EXPECT_EQ(b->scaleShift, 1);
  EXPECT_EQ(b->pixels, nullptr);
  EXPECT_EQ(Bitmap_GetPixels(b), reinterpret_cast<uint8_t*>(b) + 40);
  EXPECT_EQ(Bitmap_GetLogicalWidth(b), 1);
  EXPECT_EQ(Bitmap_GetLogicalHeight(b), 1);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(Bitmap_GetPixels(b)[i], 0);
  Bitmap_Free(b);
  MemStats after;
  Mem_GetStats(&after);
  EXPECT_EQ(after.blocks, before.blocks);
}

TEST(BitmapTest, CreateRefusesBadArguments) {
  EXPECT_EQ(Bitmap_Create(0x1234, 4, 4, 0), nullptr);
  EXPECT_EQ(Bitmap_Create(BITMAP_FORMAT_8888, -1, 4, 0), nullptr);
  EXPECT_EQ(Bitmap_Create(BITMAP_FORMAT_8888, 65536, 1, 0), nullptr);
  EXPECT_EQ(Bitmap_Create(BITMAP_FORMAT_8888, 65535, 65535, 0), nullptr);  // beyond 2 GiB
  EXPECT_EQ(Bitmap_Create(BITMAP_FORMAT_565, 4, 4, 2), nullptr);
  Bitmap* b = Bitmap_Create(BITMAP_FORMAT_565, 5, 3, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Bitmap_GetPitch(b), 10);
  Bitmap_Free(b);
}

int g_releases = 0;
void* g_released = nullptr;
void CountRelease(void* texture) {
  ++g_releases;
  g_released = texture;
}

TEST(BitmapTest, FreeAndReleaseCallTheCallbackOnceWithTheTexture) {
  int token = 0;
  Bitmap* b = Bitmap_Create(BITMAP_FORMAT_8888, 1, 1, 0);
  ASSERT_NE(b, nullptr);
  g_releases = 0;
  b->texture = &token;
  b->release = CountRelease;
  Bitmap_ReleaseTexture(b);
  EXPECT_EQ(g_releases, 1);
  EXPECT_EQ(g_released, &token);
  EXPECT_EQ(b->texture, nullptr);
  EXPECT_EQ(b->release, nullptr);
  Bitmap_ReleaseTexture(b);
  EXPECT_EQ(g_releases, 1);
  b->texture = &token;
  b->release = CountRelease;
  Bitmap_Free(b);
  EXPECT_EQ(g_releases, 2);

  // A header in the program's data only loses its texture.
  uint32_t pixels[4] = {};
  Bitmap fixed;
  Bitmap_Init(&fixed, BITMAP_FORMAT_8888, 2, 2, 0, pixels);
  fixed.texture = &token;
  fixed.release = CountRelease;
  Bitmap_Free(&fixed);
  EXPECT_EQ(g_releases, 3);
  EXPECT_EQ(Bitmap_GetPixels(&fixed), reinterpret_cast<uint8_t*>(pixels));
}

TEST(QuadrantTest, SizesAndScale) {
  Bitmap* disc = Gfx_CreateDiscBitmap(40, 18.0f, 255, false, true, 1);
  ASSERT_NE(disc, nullptr);
  EXPECT_EQ(disc->width, 40);
  EXPECT_EQ(disc->height, 40);
  EXPECT_EQ(disc->scaleShift, 1);
  EXPECT_EQ(disc->format, BITMAP_FORMAT_8888);
  EXPECT_EQ(Bitmap_GetLogicalWidth(disc), 20);
  EXPECT_EQ(Mem_GetSize(disc, MEM_TAG_NONE), 40 + 40 * 40 * 4);
  Bitmap_Free(disc);
  for (int32_t size : {0, 1, -7}) {
    Bitmap* b = Gfx_CreateRingBitmap(size, 3.0f, 1.0f, false, false, true, 0);
    ASSERT_NE(b, nullptr) << size;
    EXPECT_EQ(b->width, 0);
    EXPECT_EQ(b->height, 0);
    Bitmap_Free(b);
  }
  Bitmap* odd = Gfx_CreateGlowRingBitmap(7, 3.0f, false, false, 0);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->width, 3);
  Bitmap_Free(odd);
  EXPECT_EQ(Gfx_CreateDiscBitmap(10, 3.0f, 255, false, false, 2), nullptr);
}

TEST(QuadrantTest, DiscPixels) {
  // n = 2: (1, 1) is 1.414 from the centre, (1, 0) 2.236, (0, 0) 2.828.
  Bitmap* hard = Gfx_CreateDiscBitmap(4, 1.5f, 200, false, false, 0);
  ASSERT_NE(hard, nullptr);
  EXPECT_EQ(PixelAt(hard, 1, 1), 0xFFC8C8C8u);
  EXPECT_EQ(PixelAt(hard, 1, 0), 0u);
  EXPECT_EQ(PixelAt(hard, 0, 0), 0u);
  Bitmap_Free(hard);
  Bitmap* soft = Gfx_CreateDiscBitmap(4, 1.5f, 200, false, true, 0);
  ASSERT_NE(soft, nullptr);
  EXPECT_EQ(PixelAt(soft, 1, 0), 0x34343434u);  // 200 x (1 - 0.736) = 52
  EXPECT_EQ(PixelAt(soft, 0, 0), 0u);           // beyond the one-pixel ramp
  Bitmap_Free(soft);
  // Fade: dark in the middle, full grey at the rim. r = 10, the pixel next to
  // the centre is 1.414 away: 255 x (1 - 8.586 / 7) clamps to 0.
  Bitmap* fade = Gfx_CreateDiscBitmap(20, 10.0f, 255, true, false, 0);
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(PixelAt(fade, 9, 9), 0xFF000000u);
  EXPECT_EQ(PixelAt(fade, 0, 9), 0u);  // d = 10.05, beyond r without soft edge
  // (3, 9): d = sqrt(49 + 1) = 7.071; 255 x (1 - 2.929 / 7) = 148.3 -> 148.
  EXPECT_EQ(PixelAt(fade, 3, 9), 0xFF949494u);
  Bitmap_Free(fade);
}

TEST(QuadrantTest, GlowRingPixels) {
  // n = 5: (2, 1) is exactly 5 from the centre; (0, 0) is 7.071.
  Bitmap* glow = Gfx_CreateGlowRingBitmap(10, 5.0f, false, false, 0);
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(PixelAt(glow, 2, 1), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(glow, 0, 0), 0x1D1D1D1Du);  // 255 exp(-0.5 x 2.071^2) = 29
  Bitmap_Free(glow);
  Bitmap* outside = Gfx_CreateGlowRingBitmap(10, 5.0f, false, true, 0);
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(PixelAt(outside, 0, 0), 0xFF1D1D1Du);
  EXPECT_EQ(PixelAt(outside, 4, 4) >> 24, PixelAt(outside, 4, 4) & 0xFF);  // inside: alpha = g
  Bitmap_Free(outside);
}

TEST(QuadrantTest, RingAndFilledRingPixels) {
  // n = 10, r = 5, w = 2: inner 4, outer 6.
  struct Probe {
    int32_t x, y;
    uint32_t plain, fillInside, fillOutside, hardEdges, filled;
  } probes[] = {
      // d = 1.414: inside
      {9, 9, 0x00000000u, 0xFF000000u, 0x00000000u, 0x00000000u, 0xFF7F7F7Fu},
      // d = 5.099: on the ring
      {5, 9, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
      // d = 6.083: outer soft edge, t = 0.917 -> 233
      {4, 9, 0xE9FFFFFFu, 0xE9FFFFFFu, 0xFFE9E9E9u, 0x00000000u, 0xE9FFFFFFu},
      // d = 8.062: outside
      {2, 9, 0x00000000u, 0x00000000u, 0xFF000000u, 0x00000000u, 0x00000000u},
      // d = 3.606 (x = 7, y = 8): inner soft edge, t = 0.606 -> 154; filled 255 (0.197 + 0.606) = 204
      {7, 8, 0x9AFFFFFFu, 0xFF9A9A9Au, 0x9AFFFFFFu, 0x00000000u, 0xFFCCCCCCu},
  };
  Bitmap* plain = Gfx_CreateRingBitmap(20, 5, 2, false, false, true, 0);
  Bitmap* inside = Gfx_CreateRingBitmap(20, 5, 2, true, false, true, 0);
  Bitmap* outside = Gfx_CreateRingBitmap(20, 5, 2, false, true, true, 0);
  Bitmap* hard = Gfx_CreateRingBitmap(20, 5, 2, false, false, false, 0);
  Bitmap* filled = Gfx_CreateFilledRingBitmap(20, 5, 2, 0.5f, false, true, 0);
  ASSERT_TRUE(plain && inside && outside && hard && filled);
  for (const Probe& p : probes) {
    EXPECT_EQ(PixelAt(plain, p.x, p.y), p.plain) << p.x << "," << p.y;
    EXPECT_EQ(PixelAt(inside, p.x, p.y), p.fillInside) << p.x << "," << p.y;
    EXPECT_EQ(PixelAt(outside, p.x, p.y), p.fillOutside) << p.x << "," << p.y;
    EXPECT_EQ(PixelAt(hard, p.x, p.y), p.hardEdges) << p.x << "," << p.y;
    EXPECT_EQ(PixelAt(filled, p.x, p.y), p.filled) << p.x << "," << p.y;
  }
  for (Bitmap* b : {plain, inside, outside, hard, filled}) Bitmap_Free(b);
}

}  // namespace
