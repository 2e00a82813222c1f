// The Direct3D back end's device model: install, device loss, the
// power-of-two fallback, presentation into windows, the back buffer's
// size, read-back and pixel updates, and glyph textures.
#include <limits>
#include <string>

#include "graphics/bitmapfont.h"
#include "graphics/colour.h"
#include "graphics/d3d_internal.h"
#include "d3d_fixture.h"
#include "graphics/softdevice/softdevice_testing.h"

namespace {

const ColourWord kRed = ColourWord_Make(127, 0, 0, 32, 0);

class D3DDeviceTest : public D3DFixture {};

TEST_F(D3DDeviceTest, BitmapsLookTheSameAfterDeviceLossAndTargetsComeBackEmpty) {
  Bitmap* b = MakeBitmap(2, 2, {0xFF102030u, 0xFF405060u, 0x80708090u, 0xFFA0B0C0u});
  Bitmap* keep = BeginTarget(2, 2);
  Render_Driver()->drawBitmap(0, 0, b, 0, 0);
  std::vector<uint32_t> before = EndAndRead(keep);
  EXPECT_EQ(before[0], 0xFF102030u);
  EXPECT_NE(b->texture, nullptr);
  SOFTDEVICE* old = D3DInspect_GetDevice();
  Render_EndFrame();

  SoftDevice_SetLost(old, 1);
  FakeWindow window(8, 8);
  ASSERT_EQ(BeginWindow(&window), 1);  // the loss is found and the device made again
  EXPECT_EQ(b->texture, nullptr);      // textures were dropped with the old device
  EXPECT_EQ(keep->texture, nullptr);
  Bitmap* again = BeginTarget(2, 2);
  Render_Driver()->drawBitmap(0, 0, b, 0, 0);
  EXPECT_EQ(EndAndRead(again), before);

  Render_Driver()->beginRenderTarget(keep);
  for (uint32_t p : EndAndRead(keep)) EXPECT_EQ(p, 0u);
}

TEST_F(D3DDeviceTest, DeviceLostBeforeADrawIsReplacedAndTheDrawGoesOn) {
  FakeWindow window(4, 4);
  ASSERT_EQ(BeginWindow(&window), 1);
  SoftDevice_SetLost(D3DInspect_GetDevice(), 1);
  Render_Driver()->fillRect(0, 0, 4, 4, kRed);
  Render_EndFrame();
  Render_Present(window.handle(), 0, 0, 4, 4);
  EXPECT_EQ(window.at(3, 3), 0xFFFE0000u);
}

TEST_F(D3DDeviceTest, PowerOfTwoDevicesRoundTexturesUp) {
  SoftCaps caps;
  SoftDevice_GetAdapterCaps(&caps);
  caps.flags |= SD_CAPS_POW2_ONLY;
  SoftDevice_SetAdapterCaps(&caps);
  Render_ReleaseAll();
  ASSERT_EQ(Render_Install(D3D_GetBackend(), 1.0f), 1);

  Bitmap* b = Bitmap_Create(BITMAP_FORMAT_8888, 300, 200, 0);
  ASSERT_NE(b, nullptr);
  owned_.push_back(b);
  uint32_t* p = reinterpret_cast<uint32_t*>(Bitmap_GetPixels(b));
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) p[y * 300 + x] = 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(x >> 8) << 8 | uint32_t(y);
  Bitmap* target = BeginTarget(300, 200);
  Render_Driver()->drawBitmap(0, 0, b, 0, 0);
  std::vector<uint32_t> image = EndAndRead(target);
  int32_t tw = 0, th = 0;
  EXPECT_EQ(D3DInspect_GetTextureSize(b, &tw, &th), 1);
  EXPECT_EQ(tw, 512);
  EXPECT_EQ(th, 256);
  EXPECT_EQ(D3DInspect_GetTextureSize(target, &tw, &th), 1);
  EXPECT_EQ(tw, 512);
  EXPECT_EQ(th, 256);
  int wrong = 0;
  for (int i = 0; i < 300 * 200; ++i) wrong += image[i] != p[i];
  EXPECT_EQ(wrong, 0);
  // Stretched with edge clamping stops half a texel before the bitmap's edge.
  target = BeginTarget(4, 1);
  Bitmap* row = MakeBitmap(3, 1, {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u});
  EXPECT_EQ(Render_Driver()->drawBitmapStretched(0, 0, row, 4, 1, 0, RENDER_CLAMP_X | RENDER_CLAMP_Y), 1);
  std::vector<uint32_t> stretched = EndAndRead(target);
  EXPECT_EQ(stretched[3], 0xFFFF0000u);  // the last column, not the texture's empty margin
}

TEST_F(D3DDeviceTest, AFrameDrawsInPlaceAndPresentShowsTheDirtyRectangleOpaque) {
  // The frame draws straight into the window's pixels; the present shows
  // the dirty rectangle, made opaque as a copy out of a back buffer would
  // make it, and leaves the rest as it is.
  FakeWindow window(16, 12);
  ASSERT_EQ(BeginWindow(&window), 1);
  Render_Driver()->fillRect(0, 0, 8, 6, kRed);
  Render_EndFrame();
  Render_Present(window.handle(), 4, 4, 8, 6);
  EXPECT_EQ(window.presents, 1);
  EXPECT_EQ(window.lastX, 4);
  EXPECT_EQ(window.lastY, 4);
  EXPECT_EQ(window.lastW, 8);
  EXPECT_EQ(window.lastH, 6);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool drawn = x < 8 && y < 6;
      const bool shown = x >= 4 && x < 12 && y >= 4 && y < 10;
      // (The fill leaves its own alpha, 0xFE, where it is not shown.)
      const uint32_t expected = drawn ? (shown ? 0xFFFE0000u : 0xFEFE0000u) : shown ? 0xFF223344u : 0x11223344u;
      EXPECT_EQ(window.at(x, y), expected) << x << "," << y;
    }
  // No picture of the window was kept beside it: the back buffer's own
  // storage is still the one pixel it starts with.
  int32_t w = 0, h = 0;
  D3DInspect_GetBackBufferSize(&w, &h);
  EXPECT_EQ(w * h, 1);
  // Drawing outside a frame does nothing: present left no current device.
  EXPECT_EQ(Render_Driver()->readPixels(nullptr, nullptr, 0, RENDER_READ_ARGB), 0);

  // A rectangle reaching outside the window is clamped to it.
  FakeWindow second(6, 6);
  ASSERT_EQ(BeginWindow(&second), 1);
  Render_Driver()->fillRect(0, 0, 6, 6, kRed);
  Render_EndFrame();
  Render_Present(second.handle(), -2, 4, 20, 20);
  EXPECT_EQ(second.lastX, 0);
  EXPECT_EQ(second.lastY, 4);
  EXPECT_EQ(second.lastW, 6);
  EXPECT_EQ(second.lastH, 2);
  EXPECT_EQ(second.at(5, 5), 0xFFFE0000u);
  // Nothing is left after clamping: no present.
  Render_Present(second.handle(), 6, 0, 5, 5);
  EXPECT_EQ(second.presents, 1);
}

TEST_F(D3DDeviceTest, WindowsAcrossMonitorsDrawWholeAndOnlyAWindowWithoutPixelsGrowsTheBackBuffer) {
  SetMonitors({{0, 0, 32, 32}, {32, 0, 64, 40}});
  Render_ReleaseAll();
  ASSERT_EQ(Render_Install(D3D_GetBackend(), 1.0f), 1);

  // Wider and taller than every monitor: drawn whole into their pixels,
  // and the back buffer's own storage never grows for them.
  for (FakeWindow* window : {new FakeWindow(90, 30), new FakeWindow(128, 64)}) {
    ASSERT_EQ(BeginWindow(window), 1);
    int32_t w = 0, h = 0;
    D3DInspect_GetBackBufferSize(&w, &h);  // the window's pixels, while its frame lasts
    EXPECT_EQ(w, window->width);
    EXPECT_EQ(h, window->height);
    Render_Driver()->fillRect(0, 0, window->width, window->height, kRed);
    Render_EndFrame();
    Render_Present(window->handle(), 0, 0, window->width, window->height);
    EXPECT_EQ(window->at(0, 0), 0xFFFE0000u);
    EXPECT_EQ(window->at(window->width - 1, window->height - 1), 0xFFFE0000u);
    D3DInspect_GetBackBufferSize(&w, &h);
    EXPECT_EQ(w * h, 1);
    delete window;
  }

  // A window whose surface lends no pixels at the frame's start is drawn
  // into the back buffer, which grows to it.
  FakeWindow bare(100, 50);
  bare.lendsPixels = false;
  ASSERT_EQ(BeginWindow(&bare), 1);
  int32_t w = 0, h = 0;
  D3DInspect_GetBackBufferSize(&w, &h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
  Render_EndFrame();
}

TEST_F(D3DDeviceTest, DisplayScaleMapsLogicalUnitsToPixels) {
  Render_SetDpiScale(2.0f);
  Render_SetDpiScale(-1.0f);  // ignored
  EXPECT_EQ(D3D_GetDpiScale(), 2.0f);
  FakeWindow window(4, 4);  // 4 x 4 logical, 8 x 8 pixels
  window.pixels.assign(64, 0x11223344u);
  window.width = 8;         // the surface is physical
  window.height = 8;
  ASSERT_EQ(Render_BeginFrame(window.handle(), 4, 4), 1);
  DrawContext* dc = Render_Context();
  dc->viewWidth = dc->targetWidth = 4;
  dc->viewHeight = dc->targetHeight = 4;
  dc->clipBounds = {0, 0, 4, 4};
  dc->clipToRect(0, 0, 4, 4);
  Render_Driver()->fillRect(1, 1, 1, 1, kRed);
  Render_EndFrame();
  Render_Present(window.handle(), 0, 0, 8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(window.at(x, y) == 0xFFFE0000u, x >= 2 && x < 4 && y >= 2 && y < 4) << x << "," << y;
}

std::vector<std::string> g_messages;
void RecordMessage(void*, const char* caption, const char* text) {
  g_messages.push_back(std::string(caption) + "|" + text);
}

TEST_F(D3DDeviceTest, OnlyTheFirstInstallShowsItsFailure) {
  D3DMessageHook hook;
  hook.showError = RecordMessage;
  D3D_SetMessageHook(&hook);
  g_messages.clear();
  Render_ReleaseAll();
  D3DInspect_SetFirstInstall(1);
  SoftDevice_SetCreateResult(SD_ERR_CREATEFAILED);
  EXPECT_EQ(Render_Install(D3D_GetBackend(), 1.0f), 0);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0],
            "Direct3D Error|Unable to use Direct3D, please install DirectX (error 0x88760006, backbuffer 64x48:2, "
            "window 0x00000000)");

  SoftDevice_SetCreateResult(SD_OK);
  ASSERT_EQ(Render_Install(D3D_GetBackend(), 1.0f), 1);
  // A loss whose re-install fails: no message, nothing drawn, the next frame
  // tries again.
  SoftDevice_SetLost(D3DInspect_GetDevice(), 1);
  SoftDevice_SetCreateResult(SD_ERR_CREATEFAILED);
  FakeWindow window(4, 4);
  EXPECT_EQ(Render_BeginFrame(window.handle(), 4, 4), 0);
  Render_Driver()->fillRect(0, 0, 4, 4, kRed);
  EXPECT_EQ(g_messages.size(), 1u);
  SoftDevice_SetCreateResult(SD_OK);
  EXPECT_EQ(BeginWindow(&window), 1);
  D3D_SetMessageHook(nullptr);
}

TEST_F(D3DDeviceTest, UpdateBitmapPixelsCopiesNoMoreThanTheCallerGave) {
  FakeWindow window(4, 4);
  ASSERT_EQ(BeginWindow(&window), 1);
  Bitmap* b = MakeBitmap(4, 4, {});
  uint32_t* p = reinterpret_cast<uint32_t*>(Bitmap_GetPixels(b));
  for (int i = 0; i < 16; ++i) p[i] = 0xFF000000u;
  // Exactly 2 x 2 RGBA pixels on the heap: reading past them is a fault.
  std::vector<uint8_t> rgba = {0x10, 0x20, 0x30, 0x40, 0x11, 0x21, 0x31, 0x41,
                               0x12, 0x22, 0x32, 0x42, 0x13, 0x23, 0x33, 0x43};
  rgba.shrink_to_fit();
  Render_Driver()->updateBitmapPixels(b, rgba.data(), 2, 2);
  std::vector<uint32_t> image = Read(b);
  EXPECT_EQ(image[0], 0x40102030u);
  EXPECT_EQ(image[1], 0x41112131u);
  EXPECT_EQ(image[4], 0x42122232u);
  EXPECT_EQ(image[5], 0x43132333u);
  EXPECT_EQ(image[2], 0xFF000000u);
  EXPECT_EQ(image[8], 0xFF000000u);
  // Wider than the bitmap: one row of 8 pixels fills the 4 of row 0.
  std::vector<uint8_t> wide(8 * 4, 0x77);
  wide.shrink_to_fit();
  Render_Driver()->updateBitmapPixels(b, wide.data(), 8, 1);
  image = Read(b);
  EXPECT_EQ(image[3], 0x77777777u);
  EXPECT_EQ(image[5], 0x43132333u);
}

TEST_F(D3DDeviceTest, ReadPixelsFormatsAndTextureConversions) {
  FakeWindow window(4, 4);
  ASSERT_EQ(BeginWindow(&window), 1);
  Bitmap* b565 = Bitmap_Create(BITMAP_FORMAT_565, 1, 1, 0);
  Bitmap* b888 = Bitmap_Create(BITMAP_FORMAT_888, 2, 1, 0);
  Bitmap* b3454 = Bitmap_Create(BITMAP_FORMAT_3454, 1, 1, 0);
  ASSERT_TRUE(b565 && b888 && b3454);
  owned_.insert(owned_.end(), {b565, b888, b3454});
  *reinterpret_cast<uint16_t*>(Bitmap_GetPixels(b565)) = 0xF81F;  // red and blue full
  const uint8_t rgb[6] = {0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF};
  std::memcpy(Bitmap_GetPixels(b888), rgb, 6);
  // Alpha 4 of 7, red 8 of 15, green 16 of 31, blue 4 of 15.
  *reinterpret_cast<uint16_t*>(Bitmap_GetPixels(b3454)) = uint16_t(4 << 13 | 8 << 9 | 16 << 4 | 4);
  RenderDriver* d = Render_Driver();
  d->prepareBitmap(b565);
  uint8_t out[8] = {};
  EXPECT_EQ(d->readPixels(b565, out, 0, RENDER_READ_RGB), 1);
  EXPECT_EQ(out[0], 0xF8);
  EXPECT_EQ(out[1], 0x00);
  EXPECT_EQ(out[2], 0xF8);
  EXPECT_EQ(d->readPixels(b565, out, 0, RENDER_READ_ARGB), 1);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xF8);
  // 24-bit rows are widened to opaque 32-bit texels.
  d->prepareBitmap(b888);
  EXPECT_EQ(Read(b888), (std::vector<uint32_t>{0xFF123456u, 0xFFABCDEFu}));
  // A4R4G4B4 textures cannot be read back ...
  d->prepareBitmap(b3454);
  EXPECT_EQ(d->readPixels(b3454, out, 0, RENDER_READ_ARGB), 0);
  // ... but draw with alpha 9/15, red 8/15, green 8/15, blue 4/15.
  Bitmap* target = BeginTarget(1, 1);
  d->drawBitmap(0, 0, b3454, 0, 0);
  EXPECT_TRUE(Near(EndAndRead(target)[0], 0x5C525229u, 2));
  EXPECT_EQ(d->readPixels(b565, out, 0, 0x1234), 0);
}

TEST_F(D3DDeviceTest, RenderTargetsCanBeMadeAheadAndFailCleanly) {
  FakeWindow window(4, 4);
  ASSERT_EQ(BeginWindow(&window), 1);
  Bitmap* b = MakeBitmap(3, 3, {});
  b->flags = BITMAP_FLAG_STENCIL;
  Render_Driver()->createRenderTarget(b);
  int32_t stencil = 0;
  EXPECT_EQ(D3DInspect_IsRenderTarget(b, &stencil), 1);
  EXPECT_EQ(stencil, 1);
  int32_t before = D3DInspect_GetTextureCount();
  Render_Driver()->createRenderTarget(b);  // has one already
  EXPECT_EQ(D3DInspect_GetTextureCount(), before);
  // A bitmap that already has a plain texture cannot be bound: it is freed.
  Bitmap* plain = MakeBitmap(2, 2, {});
  Render_Driver()->prepareBitmap(plain);
  Render_Driver()->beginRenderTarget(plain);
  EXPECT_EQ(plain->texture, nullptr);
  EXPECT_EQ(Render_Driver()->endRenderTarget(plain), nullptr);
  // Sizes of 0 make nothing.
  Bitmap* empty = MakeBitmap(0, 0, {});
  Render_Driver()->createRenderTarget(empty);
  EXPECT_EQ(empty->texture, nullptr);
  // Freeing a bitmap frees its record.
  Bitmap* gone = Bitmap_Create(BITMAP_FORMAT_8888, 2, 2, 0);
  Render_Driver()->createRenderTarget(gone);
  EXPECT_EQ(D3DInspect_GetTextureCount(), before + 1);
  Bitmap_Free(gone);
  EXPECT_EQ(D3DInspect_GetTextureCount(), before);
  EXPECT_EQ(Render_Driver()->multisampleCount(), 0);
  EXPECT_EQ(Render_Driver()->createProgram("v", "f"), nullptr);
  EXPECT_EQ(Render_Driver()->uniformLocation(nullptr, "u"), -1);
}

TEST_F(D3DDeviceTest, GlyphTexturesGetFreshHandlesAndFallBackToArgb) {
  const uint8_t coverage[16] = {0, 64, 128, 192, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  uint32_t first[2] = {0, 0}, second[2] = {0, 0}, third[2] = {0, 0};
  ASSERT_EQ(D3D_UploadGlyphTexture(first, 3, 3, coverage), 1);
  ASSERT_EQ(D3D_UploadGlyphTexture(second, 3, 3, coverage), 1);
  EXPECT_NE(uint64_t(first[0]) << 32 | first[1], 0u);
  EXPECT_NE(uint64_t(second[0]) << 32 | second[1], uint64_t(first[0]) << 32 | first[1]);
  int32_t w = 0, h = 0;
  uint32_t format = 0;
  EXPECT_EQ(D3DInspect_GetGlyphTexture(first, &w, &h, &format), 1);
  EXPECT_EQ(format, uint32_t(SD_FMT_A8L8));
  EXPECT_EQ(w, 3);
  D3D_ReleaseGlyphTexture(first);
  EXPECT_EQ(D3DInspect_GetGlyphTextureCount(), 1);

  // Without A8L8 and with power-of-two sizes only.
  SoftCaps caps;
  SoftDevice_GetAdapterCaps(&caps);
  caps.flags |= SD_CAPS_POW2_ONLY;
  caps.textureFormats &= ~(1u << SD_FMT_A8L8);
  SoftDevice_SetAdapterCaps(&caps);
  Render_ReleaseAll();
  ASSERT_EQ(Render_Install(D3D_GetBackend(), 1.0f), 1);
  EXPECT_EQ(D3DInspect_GetGlyphTextureCount(), 0);
  ASSERT_EQ(D3D_UploadGlyphTexture(third, 3, 3, coverage), 1);
  EXPECT_EQ(D3DInspect_GetGlyphTexture(third, &w, &h, &format), 1);
  EXPECT_EQ(format, uint32_t(SD_FMT_A8R8G8B8));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 4);
  uint64_t k1 = uint64_t(first[0]) << 32 | first[1], k2 = uint64_t(second[0]) << 32 | second[1];
  uint64_t k3 = uint64_t(third[0]) << 32 | third[1];
  EXPECT_NE(k3, 0u);
  EXPECT_NE(k3, k1);
  EXPECT_NE(k3, k2);
  // Re-uploading a known handle keeps it.
  ASSERT_EQ(D3D_UploadGlyphTexture(third, 5, 2, coverage), 1);
  EXPECT_EQ(uint64_t(third[0]) << 32 | third[1], k3);
  EXPECT_EQ(D3DInspect_GetGlyphTexture(third, &w, &h, &format), 1);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 2);
}

}  // namespace

namespace {

class D3DFontTest : public D3DFixture {};

TEST_F(D3DFontTest, GlyphQuadsDrawOneBitmapFontGlyphAndAnswerItsAdvance) {
  BitmapFont* font = BitmapFont_FindBuiltin("tahoma", 12, 0);
  ASSERT_NE(font, nullptr);
  const BitmapFontGlyph* glyph = BitmapFont_Glyph(font, 'H');
  ASSERT_NE(glyph, nullptr);
  Bitmap* target = BeginTarget(24, 24);
  int32_t advance = Render_Driver()->drawGlyphQuads(4, 2, font, 'H', 0);
  EXPECT_EQ(advance, BitmapFont_CharWidth(font, 'H'));
  std::vector<uint32_t> image = EndAndRead(target);
  int32_t inside = 0, outside = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      bool box = x >= 4 + glyph->xOffset && x < 4 + glyph->xOffset + glyph->width && y >= 2 + glyph->yOffset &&
                 y < 2 + glyph->yOffset + glyph->height;
      if (image[y * 24 + x] >> 24) (box ? inside : outside)++;
    }
  EXPECT_GT(inside, glyph->height);  // two stems at least
  EXPECT_EQ(outside, 0);
  EXPECT_NE(font->texture, nullptr);
  // The resource manager's release frees the record and clears the font.
  int32_t before = D3DInspect_GetTextureCount();
  font->release(font->texture);
  EXPECT_EQ(font->texture, nullptr);
  EXPECT_EQ(font->release, nullptr);
  EXPECT_EQ(D3DInspect_GetTextureCount(), before - 1);
  // The space has no image but advances; null fonts and codes below 32 give 0.
  EXPECT_EQ(Render_Driver()->drawGlyphQuads(0, 0, font, ' ', 0), BitmapFont_CharWidth(font, ' '));
  EXPECT_EQ(Render_Driver()->drawGlyphQuads(0, 0, nullptr, 'H', 0), 0);
  EXPECT_EQ(Render_Driver()->drawGlyphQuads(0, 0, font, 10, 0), 0);
}

TEST(D3DColourTest, FloatColoursAreClampedAndRounded) {
  struct Case {
    float r, g, b, a;
    uint32_t expected;
  } cases[] = {
      {1, 0, 0, 1, 0xFFFF0000u},
      {0.5f, 0.25f, 2.0f, -1.0f, 0x0080 << 16 | 0x40 << 8 | 0xFF},
      {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0.5f, 0x80000000u},
  };
  for (const Case& c : cases) EXPECT_EQ(D3D_FloatColour(c.r, c.g, c.b, c.a), c.expected);
  // Colour words become device colours with every channel doubled.
  EXPECT_EQ(D3D_PlainColour(ColourWord_Make(127, 64, 0xFF, 32, 1)), 0xFEFE80FEu);
  EXPECT_EQ(D3D_PlainColour(ColourWord_Make(0, 0, 0, 31, 0)), 0xF8000000u);
  EXPECT_EQ(D3D_TintColour(0x40000000u, nullptr), 0xFFFFFFFFu);
}

}  // namespace
