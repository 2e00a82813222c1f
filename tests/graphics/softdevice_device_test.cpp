// SoftDevice device model: formats and locks, capabilities, device loss and
// reset, presentation, scenes, handle checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/softdevice/softdevice.h"
#include "graphics/softdevice/softdevice_testing.h"
#include "platform/memory.h"
#include "softdevice_fixture.h"

namespace softdevice_test {
namespace {

class SoftDeviceModel : public SoftDeviceFixture {};

std::vector<uint8_t> LockCopy(SOFTTEXTURE* texture, int32_t rowBytes, int32_t rows) {
  SoftLockedRect locked;
  std::vector<uint8_t> bytes;
  EXPECT_EQ(SoftDevice_LockTexture(texture, 0, &locked, nullptr, SD_LOCK_READONLY), SD_OK);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + y * locked.pitch;
    bytes.insert(bytes.end(), row, row + rowBytes);
  }
  EXPECT_EQ(SoftDevice_UnlockTexture(texture, 0), SD_OK);
  return bytes;
}

// ---------------------------------------------------------------------------
// Formats.

TEST_F(SoftDeviceModel, EveryTextureFormatSurvivesLockUnlockAndDrawsItsColours) {
  Open(4, 1);
  struct {
    uint32_t format;
    uint32_t texels[4];    // in the format's own bits
    uint32_t expected[4];  // drawn, as 0xAARRGGBB
  } cases[] = {
      {SD_FMT_A8R8G8B8, {0x80FF0000u, 0x00000000u, 0xFF123456u, 0x01020304u},
       {0x80FF0000u, 0x00000000u, 0xFF123456u, 0x01020304u}},
      {SD_FMT_A4R4G4B4, {0xF8C4u, 0x0000u, 0x7FFFu, 0x1234u}, {0xFF88CC44u, 0x00000000u, 0x77FFFFFFu, 0x11223344u}},
      {SD_FMT_R5G6B5, {0xF800u, 0x07E0u, 0x001Fu, 0x8410u}, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF848284u}},
      {SD_FMT_A8L8, {0x80FFu, 0xFF40u, 0x0000u, 0x7F01u}, {0x80FFFFFFu, 0xFF404040u, 0x00000000u, 0x7F010101u}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const int32_t bytes = SoftDevice_FormatBytes(c.format);
    SOFTTEXTURE* texture = nullptr;
    ASSERT_EQ(SoftDevice_CreateTexture(device_, 4, 2, 1, 0, c.format, SD_POOL_MANAGED, &texture), SD_OK);
    // Row 0 holds the texels, row 1 a second pattern.
    SoftLockedRect locked;
    ASSERT_EQ(SoftDevice_LockTexture(texture, 0, &locked, nullptr, 0), SD_OK);
    ASSERT_GE(locked.pitch, 4 * bytes);
    for (int x = 0; x < 4; ++x) {
      uint32_t second = c.texels[3 - x];
      std::memcpy(static_cast<uint8_t*>(locked.bits) + x * bytes, &c.texels[x], size_t(bytes));
      std::memcpy(static_cast<uint8_t*>(locked.bits) + locked.pitch + x * bytes, &second, size_t(bytes));
    }
    ASSERT_EQ(SoftDevice_UnlockTexture(texture, 0), SD_OK);
    std::vector<uint8_t> first = LockCopy(texture, 4 * bytes, 2);
    for (int x = 0; x < 4; ++x) {
      uint32_t value = 0, second = 0;
      std::memcpy(&value, &first[size_t(x * bytes)], size_t(bytes));
      std::memcpy(&second, &first[size_t(4 * bytes + x * bytes)], size_t(bytes));
      EXPECT_EQ(value, c.texels[x]) << "texel " << x;
      EXPECT_EQ(second, c.texels[3 - x]) << "second row texel " << x;
    }
    // A locked rectangle changes only its own texels.
    SoftRect part{1, 1, 3, 2};
    ASSERT_EQ(SoftDevice_LockTexture(texture, 0, &locked, &part, 0), SD_OK);
    std::memset(locked.bits, 0, size_t(2 * bytes));
    ASSERT_EQ(SoftDevice_UnlockTexture(texture, 0), SD_OK);
    std::vector<uint8_t> after = LockCopy(texture, 4 * bytes, 2);
    for (int i = 0; i < 4 * bytes * 2; ++i) {
      bool cleared = i >= 4 * bytes + bytes && i < 4 * bytes + 3 * bytes;
      EXPECT_EQ(after[size_t(i)], cleared ? 0 : first[size_t(i)]) << "byte " << i;
    }
    // Drawn at natural scale without blending: the widened colours.
    ASSERT_EQ(TexRect(texture, 0, 0, 4, 1, 0, 0, 1, 0.5f), SD_OK);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(x, 0), c.expected[x]) << "pixel " << x;
    SoftDevice_ReleaseTexture(texture);
  }
}

TEST_F(SoftDeviceModel, LockRules) {
  Open(2, 2);
  SOFTTEXTURE* texture = nullptr;
  ASSERT_EQ(SoftDevice_CreateTexture(device_, 4, 4, 1, 0, SD_FMT_A4R4G4B4, SD_POOL_MANAGED, &texture), SD_OK);
  SoftLockedRect locked;
  SoftRect outside{2, 2, 5, 3};
  SoftRect backwards{3, 0, 2, 1};
  EXPECT_EQ(SoftDevice_LockTexture(texture, 0, &locked, &outside, 0), SD_ERR_INVALIDCALL);
  EXPECT_EQ(SoftDevice_LockTexture(texture, 0, &locked, &backwards, 0), SD_ERR_INVALIDCALL);
  EXPECT_EQ(SoftDevice_LockTexture(texture, 1, &locked, nullptr, 0), SD_ERR_INVALIDCALL);
  EXPECT_EQ(SoftDevice_UnlockTexture(texture, 0), SD_ERR_INVALIDCALL);
  ASSERT_EQ(SoftDevice_LockTexture(texture, 0, &locked, nullptr, SD_LOCK_DISCARD), SD_OK);
  EXPECT_EQ(locked.pitch, 8);
  EXPECT_EQ(SoftDevice_LockTexture(texture, 0, &locked, nullptr, 0), SD_ERR_INVALIDCALL);
  std::memset(locked.bits, 0xFF, 32);
  ASSERT_EQ(SoftDevice_UnlockTexture(texture, 0), SD_OK);
  // A read-only lock does not write back.
  ASSERT_EQ(SoftDevice_LockTexture(texture, 0, &locked, nullptr, SD_LOCK_READONLY), SD_OK);
  std::memset(locked.bits, 0, 32);
  ASSERT_EQ(SoftDevice_UnlockTexture(texture, 0), SD_OK);
  std::vector<uint8_t> bytes = LockCopy(texture, 8, 4);
  for (uint8_t b : bytes) ASSERT_EQ(b, 0xFF);
  // Releasing a locked texture frees its lock too (ASan would see a leak).
  ASSERT_EQ(SoftDevice_LockTexture(texture, 0, &locked, nullptr, 0), SD_OK);
  SoftDevice_ReleaseTexture(texture);
}

TEST_F(SoftDeviceModel, ReadSurfaceConvertsFormats) {
  Open(2, 1, SD_FMT_X8R8G8B8);
  Background(0x00336699u);
  // X8 back buffer: alpha reads 255.
  EXPECT_EQ(Pixel(0, 0), 0xFF336699u);
  uint8_t rgba[8];
  ASSERT_EQ(SoftDevice_ReadSurface(SoftDevice_GetBackBuffer(device_), nullptr, rgba, 8, SD_FMT_A8B8G8R8), SD_OK);
  const uint8_t expected[4] = {0x33, 0x66, 0x99, 0xFF};
  EXPECT_EQ(std::memcmp(rgba, expected, 4), 0);
  uint16_t rgb565[2];
  ASSERT_EQ(SoftDevice_ReadSurface(SoftDevice_GetBackBuffer(device_), nullptr, rgb565, 4, SD_FMT_R5G6B5), SD_OK);
  EXPECT_EQ(rgb565[0], uint16_t((6 << 11) | (25 << 5) | 19));
  SoftRect outside{1, 0, 3, 1};
  EXPECT_EQ(SoftDevice_ReadSurface(SoftDevice_GetBackBuffer(device_), &outside, rgba, 8, SD_FMT_A8R8G8B8),
            SD_ERR_INVALIDCALL);
  EXPECT_EQ(SoftDevice_ReadSurface(SoftDevice_GetBackBuffer(device_), nullptr, rgba, 4, SD_FMT_A8R8G8B8),
            SD_ERR_INVALIDCALL);
}

// ---------------------------------------------------------------------------
// Capabilities.

TEST_F(SoftDeviceModel, PowerOfTwoSwitchRefusesOtherSizes) {
  Open(2, 2);
  struct {
    int32_t width, height;
    uint32_t usage, pool;
    SoftResult plain, pow2Only;
  } cases[] = {
      {300, 200, 0, SD_POOL_MANAGED, SD_OK, SD_ERR_INVALIDCALL},
      {512, 256, 0, SD_POOL_MANAGED, SD_OK, SD_OK},
      {1, 1, 0, SD_POOL_MANAGED, SD_OK, SD_OK},
      {64, 48, SD_USAGE_RENDERTARGET, SD_POOL_DEFAULT, SD_OK, SD_ERR_INVALIDCALL},
      {64, 64, SD_USAGE_RENDERTARGET, SD_POOL_DEFAULT, SD_OK, SD_OK},
      {8192, 1, 0, SD_POOL_MANAGED, SD_OK, SD_OK},
      {8193, 1, 0, SD_POOL_MANAGED, SD_ERR_INVALIDCALL, SD_ERR_INVALIDCALL},
      {0, 4, 0, SD_POOL_MANAGED, SD_ERR_INVALIDCALL, SD_ERR_INVALIDCALL},
  };
  for (int pow2 = 0; pow2 < 2; ++pow2) {
    SoftCaps caps;
    SoftDevice_GetCaps(device_, &caps);
    caps.flags = pow2 ? SD_CAPS_POW2_ONLY : 0;
    SoftDevice_SetCaps(device_, &caps);
    for (const auto& c : cases) {
      SOFTTEXTURE* texture = nullptr;
      SoftResult result =
          SoftDevice_CreateTexture(device_, c.width, c.height, 1, c.usage, SD_FMT_A8R8G8B8, c.pool, &texture);
      EXPECT_EQ(result, pow2 ? c.pow2Only : c.plain) << c.width << "x" << c.height << " pow2 " << pow2;
      EXPECT_EQ(texture != nullptr, result == SD_OK);
      SoftDevice_ReleaseTexture(texture);
    }
  }
}

TEST_F(SoftDeviceModel, AdapterCapsReachNewDevicesAndRefuseFormats) {
  SoftCaps caps;
  SoftDevice_DefaultCaps(&caps);
  caps.textureFormats &= ~(1u << SD_FMT_A8L8);
  caps.flags = SD_CAPS_POW2_ONLY;
  SoftDevice_SetAdapterCaps(&caps);
  Open(2, 2);
  SoftDevice_SetAdapterCaps(nullptr);
  SOFTTEXTURE* texture = nullptr;
  EXPECT_EQ(SoftDevice_CreateTexture(device_, 4, 4, 1, 0, SD_FMT_A8L8, SD_POOL_MANAGED, &texture), SD_ERR_NOTAVAILABLE);
  EXPECT_EQ(SoftDevice_CreateTexture(device_, 6, 4, 1, 0, SD_FMT_A8R8G8B8, SD_POOL_MANAGED, &texture),
            SD_ERR_INVALIDCALL);
  ASSERT_EQ(SoftDevice_CreateTexture(device_, 4, 4, 1, 0, SD_FMT_A8R8G8B8, SD_POOL_MANAGED, &texture), SD_OK);
  SoftDevice_ReleaseTexture(texture);
  // Defaults: A8L8 is no render-target format; render targets live in the default pool.
  SoftDevice_GetAdapterCaps(&caps);
  EXPECT_EQ(caps.flags, 0u);
  SoftDevice_SetCaps(device_, &caps);
  EXPECT_EQ(SoftDevice_CreateTexture(device_, 4, 4, 1, SD_USAGE_RENDERTARGET, SD_FMT_A8L8, SD_POOL_DEFAULT, &texture),
            SD_ERR_NOTAVAILABLE);
  EXPECT_EQ(SoftDevice_CreateTexture(device_, 4, 4, 1, SD_USAGE_RENDERTARGET, SD_FMT_A8R8G8B8, SD_POOL_MANAGED,
                                     &texture),
            SD_ERR_INVALIDCALL);
  EXPECT_EQ(SoftDevice_CreateTexture(device_, 4, 4, 2, 0, SD_FMT_A8R8G8B8, SD_POOL_MANAGED, &texture),
            SD_ERR_INVALIDCALL);
  EXPECT_EQ(texture, nullptr);
}

TEST_F(SoftDeviceModel, SimulatedCreationFailure) {
  SoftDevice_SetCreateResult(SD_ERR_CREATEFAILED);
  SoftDeviceDesc desc{4, 4, SD_FMT_X8R8G8B8, 1};
  SOFTDEVICE* device = reinterpret_cast<SOFTDEVICE*>(1);
  EXPECT_EQ(SoftDevice_Create(&desc, &device), SD_ERR_CREATEFAILED);
  EXPECT_EQ(device, nullptr);
  SoftDevice_SetCreateResult(SD_OK);
  ASSERT_EQ(SoftDevice_Create(&desc, &device), SD_OK);
  SoftDevice_Destroy(device);
  SoftDeviceDesc bad{0, 4, SD_FMT_X8R8G8B8, 1};
  EXPECT_EQ(SoftDevice_Create(&bad, &device), SD_ERR_INVALIDCALL);
  SoftDeviceDesc badFormat{4, 4, SD_FMT_R5G6B5, 1};
  EXPECT_EQ(SoftDevice_Create(&badFormat, &device), SD_ERR_INVALIDCALL);
}

// ---------------------------------------------------------------------------
// Device loss.

TEST_F(SoftDeviceModel, LossAndResetKeepManagedTexturesAndEmptyRenderTargets) {
  Open(4, 4);
  std::vector<uint32_t> pattern;
  for (int i = 0; i < 16; ++i) pattern.push_back(0xFF000000u | uint32_t(i * 0x111111));
  SOFTTEXTURE* managed = MakeTexture(4, 4, pattern);
  SOFTTEXTURE* target = nullptr;
  ASSERT_EQ(SoftDevice_CreateTexture(device_, 4, 4, 1, SD_USAGE_RENDERTARGET, SD_FMT_A8R8G8B8, SD_POOL_DEFAULT, &target),
            SD_OK);
  SOFTSURFACE* depth = nullptr;
  ASSERT_EQ(SoftDevice_CreateDepthStencilSurface(device_, 4, 4, &depth), SD_OK);
  SOFTSURFACE* back = SoftDevice_GetBackBuffer(device_);
  SOFTSURFACE* autoDepth = SoftDevice_GetAutoDepthStencil(device_);
  ASSERT_EQ(SoftDevice_SetRenderTarget(device_, SoftDevice_GetTextureSurface(target, 0)), SD_OK);
  ASSERT_EQ(SoftDevice_SetDepthStencilSurface(device_, depth), SD_OK);
  ASSERT_EQ(SoftDevice_Clear(device_, 0, nullptr, SD_CLEAR_TARGET | SD_CLEAR_STENCIL, 0xFFFF0000u, 1, 3), SD_OK);
  ASSERT_EQ(SoftDevice_SetRenderTarget(device_, back), SD_OK);
  ASSERT_EQ(SoftDevice_SetDepthStencilSurface(device_, autoDepth), SD_OK);
  Background(0xFF00FF00u);
  SoftDevice_SetRenderState(device_, SD_RS_ALPHABLENDENABLE, 1);
  const std::vector<uint8_t> managedBefore = LockCopy(managed, 16, 4);

  SoftDevice_SetLost(device_, 1);
  EXPECT_EQ(SoftDevice_TestCooperativeLevel(device_), SD_ERR_DEVICELOST);
  // Draws and clears are accepted and do nothing; presentation reports the loss.
  EXPECT_EQ(FillRect(0, 0, 4, 4, 0xFF0000FFu), SD_OK);
  EXPECT_EQ(SoftDevice_Clear(device_, 0, nullptr, SD_CLEAR_TARGET, 0, 1, 0), SD_OK);
  EXPECT_EQ(Pixel(1, 1), 0xFF00FF00u);
  uint32_t window[16] = {};
  SoftPresentTarget present{window, 16, 4, 4, SD_FMT_X8R8G8B8};
  EXPECT_EQ(SoftDevice_Present(device_, nullptr, nullptr, &present), SD_ERR_DEVICELOST);
  EXPECT_EQ(window[5], 0u);
  ASSERT_EQ(SoftDevice_EndScene(device_), SD_OK);
  EXPECT_EQ(SoftDevice_Reset(device_, nullptr), SD_ERR_DEVICELOST);

  SoftDevice_SetLost(device_, 0);
  EXPECT_EQ(SoftDevice_TestCooperativeLevel(device_), SD_ERR_DEVICENOTRESET);
  EXPECT_EQ(SoftDevice_Present(device_, nullptr, nullptr, &present), SD_ERR_DEVICELOST);
  ASSERT_EQ(SoftDevice_Reset(device_, nullptr), SD_OK);
  EXPECT_EQ(SoftDevice_TestCooperativeLevel(device_), SD_OK);

  // Managed pixels are as before; the render target, the stencil surfaces and
  // the back buffer come back empty; states are the defaults again.
  EXPECT_EQ(LockCopy(managed, 16, 4), managedBefore);
  std::vector<uint32_t> empty(16, 0);
  EXPECT_EQ(ReadAll(SoftDevice_GetTextureSurface(target, 0)), empty);
  EXPECT_EQ(ReadAll(back), empty);
  std::vector<uint8_t> stencil(16, 0xAA);
  ASSERT_EQ(SoftDevice_ReadSurface(depth, nullptr, stencil.data(), 4, SD_FMT_D24S8), SD_OK);
  EXPECT_EQ(stencil, std::vector<uint8_t>(16, 0));
  EXPECT_EQ(SoftDevice_GetRenderState(device_, SD_RS_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(SoftDevice_GetRenderState(device_, SD_RS_CULLMODE), uint32_t(SD_CULL_CCW));
  EXPECT_EQ(SoftDevice_GetRenderTarget(device_), back);
  EXPECT_EQ(SoftDevice_GetDepthStencilSurface(device_), autoDepth);
  SoftDeviceStats stats;
  SoftDevice_GetStats(device_, &stats);
  EXPECT_EQ(stats.resets, 1);
  EXPECT_EQ(stats.textures, 2);

  // Drawing works again.
  ASSERT_EQ(SoftDevice_BeginScene(device_), SD_OK);
  SoftDevice_SetRenderState(device_, SD_RS_CULLMODE, SD_CULL_NONE);
  UseOrtho(4, 4);
  SoftDevice_SetTextureStageState(device_, 0, SD_TSS_ALPHAOP, SD_TOP_MODULATE);
  SoftDevice_SetTextureStageState(device_, 0, SD_TSS_ALPHAARG2, SD_TA_DIFFUSE);
  ASSERT_EQ(TexRect(managed, 0, 0, 4, 4, 0, 0, 1, 1), SD_OK);
  EXPECT_EQ(ReadAll(), pattern);
  SoftDevice_ReleaseSurface(depth);
  EXPECT_EQ(SoftDevice_GetDepthStencilSurface(device_), autoDepth);
}

TEST_F(SoftDeviceModel, ResetChangesTheBackBufferAndRefusesInsideAScene) {
  Open(4, 4);
  SoftDeviceDesc bigger{6, 3, SD_FMT_X8R8G8B8, 0};
  EXPECT_EQ(SoftDevice_Reset(device_, &bigger), SD_ERR_INVALIDCALL);  // scene open
  ASSERT_EQ(SoftDevice_EndScene(device_), SD_OK);
  ASSERT_EQ(SoftDevice_Reset(device_, &bigger), SD_OK);
  SoftSurfaceDesc desc;
  ASSERT_EQ(SoftDevice_GetSurfaceDesc(SoftDevice_GetBackBuffer(device_), &desc), SD_OK);
  EXPECT_EQ(desc.width, 6);
  EXPECT_EQ(desc.height, 3);
  EXPECT_EQ(desc.format, uint32_t(SD_FMT_X8R8G8B8));
  EXPECT_EQ(SoftDevice_GetAutoDepthStencil(device_), nullptr);
  SoftViewport viewport;
  SoftDevice_GetViewport(device_, &viewport);
  EXPECT_EQ(viewport.width, 6);
  EXPECT_EQ(viewport.height, 3);
}

TEST_F(SoftDeviceModel, ResizeBackBufferKeepsStatesAndResources) {
  Open(4, 4);
  SOFTTEXTURE* texture = MakeTexture(2, 2, {1, 2, 3, 4});
  SoftDevice_SetRenderState(device_, SD_RS_ALPHABLENDENABLE, 1);
  EXPECT_EQ(SoftDevice_ResizeBackBuffer(device_, 20, 10), SD_ERR_INVALIDCALL);  // scene open
  ASSERT_EQ(SoftDevice_EndScene(device_), SD_OK);
  EXPECT_EQ(SoftDevice_ResizeBackBuffer(device_, 0, 10), SD_ERR_INVALIDCALL);
  EXPECT_EQ(SoftDevice_ResizeBackBuffer(device_, 20, 16385), SD_ERR_INVALIDCALL);
  ASSERT_EQ(SoftDevice_ResizeBackBuffer(device_, 20, 10), SD_OK);
  SoftSurfaceDesc desc;
  SoftDevice_GetSurfaceDesc(SoftDevice_GetBackBuffer(device_), &desc);
  EXPECT_EQ(desc.width, 20);
  SoftDevice_GetSurfaceDesc(SoftDevice_GetAutoDepthStencil(device_), &desc);
  EXPECT_EQ(desc.height, 10);
  SoftViewport viewport;
  SoftDevice_GetViewport(device_, &viewport);
  EXPECT_EQ(viewport.width, 20);
  EXPECT_EQ(SoftDevice_GetRenderState(device_, SD_RS_ALPHABLENDENABLE), 1u);
  // The whole new buffer can be drawn.
  ASSERT_EQ(SoftDevice_BeginScene(device_), SD_OK);
  UseOrtho(20, 10);
  SetBlend(false);
  ASSERT_EQ(FillRect(0, 0, 20, 10, 0xFF010203u), SD_OK);
  for (uint32_t p : ReadAll()) ASSERT_EQ(p, 0xFF010203u);
  EXPECT_EQ(LockCopy(texture, 8, 2).size(), 16u);
  SoftDevice_ReleaseTexture(texture);
}

TEST_F(SoftDeviceModel, ALentBackBufferDrawsIntoTheCallersPixelsWhichTheDeviceNeverFrees) {
  Open(2, 2);
  // 5 x 3 pixels in rows of 6 words.
  std::vector<uint32_t> pixels(6 * 3, 0x11223344u);
  EXPECT_EQ(SoftDevice_LendBackBuffer(device_, pixels.data(), 24, 5, 3), SD_ERR_INVALIDCALL);  // scene open
  ASSERT_EQ(SoftDevice_EndScene(device_), SD_OK);
  EXPECT_EQ(SoftDevice_LendBackBuffer(device_, pixels.data(), 18, 5, 3), SD_ERR_INVALIDCALL);  // pitch not in words
  EXPECT_EQ(SoftDevice_LendBackBuffer(device_, pixels.data(), 16, 5, 3), SD_ERR_INVALIDCALL);  // rows too short
  ASSERT_EQ(SoftDevice_LendBackBuffer(device_, pixels.data(), 24, 5, 3), SD_OK);
  SoftSurfaceDesc desc;
  SoftDevice_GetSurfaceDesc(SoftDevice_GetBackBuffer(device_), &desc);
  EXPECT_EQ(desc.width, 5);
  EXPECT_EQ(desc.height, 3);
  // The automatic depth-stencil surface grew to cover the pixels.
  SoftDevice_GetSurfaceDesc(SoftDevice_GetAutoDepthStencil(device_), &desc);
  EXPECT_EQ(desc.width, 5);
  EXPECT_EQ(desc.height, 3);
  ASSERT_EQ(SoftDevice_BeginScene(device_), SD_OK);
  UseOrtho(5, 3);
  SetBlend(false);
  ASSERT_EQ(FillRect(1, 1, 5, 3, 0xFF010203u), SD_OK);
  ASSERT_EQ(SoftDevice_EndScene(device_), SD_OK);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(pixels[size_t(y) * 6 + x], x >= 1 && x < 5 && y >= 1 ? 0xFF010203u : 0x11223344u) << x << "," << y;
    }
  }
  // A reset gives the back buffer its own storage back first: the lent
  // pixels are not cleared.
  ASSERT_EQ(SoftDevice_Reset(device_, nullptr), SD_OK);
  SoftDevice_GetSurfaceDesc(SoftDevice_GetBackBuffer(device_), &desc);
  EXPECT_EQ(desc.width, 2);
  EXPECT_EQ(pixels[7], 0xFF010203u);
  // Lent again, the device is destroyed with them (the test's vector frees
  // them: the sanitizer catches a second free).
  ASSERT_EQ(SoftDevice_LendBackBuffer(device_, pixels.data(), 24, 5, 3), SD_OK);
  SoftDevice_Destroy(device_);
  device_ = nullptr;
  EXPECT_EQ(pixels[7], 0xFF010203u);
}

// ---------------------------------------------------------------------------
// Presentation.

TEST_F(SoftDeviceModel, PresentCopiesOnlyTheRectangle) {
  Open(8, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      SoftRect r{x, y, x + 1, y + 1};
      SoftDevice_Clear(device_, 1, &r, SD_CLEAR_TARGET, 0x00010000u * uint32_t(x) + 0x100u * uint32_t(y), 1, 0);
    }
  }
  auto backPixel = [](int x, int y) { return 0xFF000000u | (0x00010000u * uint32_t(x) + 0x100u * uint32_t(y)); };
  const uint32_t sentinel = 0x12345678u;
  struct {
    SoftRect source;
    bool hasDest;
    SoftRect dest;
  } cases[] = {
      {{2, 3, 5, 6}, false, {}},
      {{2, 3, 5, 6}, true, {6, 0, 9, 3}},
      {{6, 6, 10, 10}, true, {-1, -1, 3, 3}},  // both sides clipped
      {{0, 0, 0, 0}, false, {}},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> window(10 * 10, sentinel);
    SoftPresentTarget target{window.data(), 10 * 4, 10, 10, SD_FMT_X8R8G8B8};
    ASSERT_EQ(SoftDevice_Present(device_, &c.source, c.hasDest ? &c.dest : nullptr, &target), SD_OK);
    const SoftRect& d = c.hasDest ? c.dest : c.source;
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        int sx = x - d.left + c.source.left, sy = y - d.top + c.source.top;
        bool copied = x >= d.left && x < d.right && y >= d.top && y < d.bottom && sx >= 0 && sx < 8 && sy >= 0 &&
                      sy < 8;
        ASSERT_EQ(window[size_t(y * 10 + x)], copied ? backPixel(sx, sy) : sentinel)
            << "window " << x << "," << y << " source " << c.source.left << "," << c.source.top;
      }
    }
  }
  // Other formats, and rows wider than the target (pitch).
  uint8_t rgba[3 * 16];
  std::memset(rgba, 0xEE, sizeof(rgba));
  SoftPresentTarget bytes{rgba, 16, 2, 3, SD_FMT_A8B8G8R8};
  SoftRect one{3, 4, 4, 5};
  SoftRect at{1, 2, 2, 3};
  ASSERT_EQ(SoftDevice_Present(device_, &one, &at, &bytes), SD_OK);
  const uint8_t expected[4] = {0x03, 0x04, 0x00, 0xFF};
  EXPECT_EQ(std::memcmp(rgba + 2 * 16 + 4, expected, 4), 0);
  EXPECT_EQ(rgba[2 * 16 + 8], 0xEE);
  EXPECT_EQ(rgba[2 * 16 + 3], 0xEE);
  uint16_t rgb565[4] = {};
  SoftPresentTarget wide{rgb565, 4, 2, 2, SD_FMT_R5G6B5};
  SoftRect corner{7, 7, 8, 8};
  SoftRect origin{0, 0, 1, 1};
  ASSERT_EQ(SoftDevice_Present(device_, &corner, &origin, &wide), SD_OK);
  EXPECT_EQ(rgb565[0], uint16_t(((7 * 31 + 127) / 255) << 11 | ((7 * 63 + 127) / 255) << 5));
  EXPECT_EQ(rgb565[1], 0);
  // Refusals.
  SoftRect small{0, 0, 1, 1};
  SoftRect large{0, 0, 2, 2};
  EXPECT_EQ(SoftDevice_Present(device_, &small, &large, &wide), SD_ERR_INVALIDCALL);
  SoftPresentTarget narrowPitch{rgb565, 2, 2, 2, SD_FMT_R5G6B5};
  EXPECT_EQ(SoftDevice_Present(device_, nullptr, nullptr, &narrowPitch), SD_ERR_INVALIDCALL);
  SoftPresentTarget badFormat{rgb565, 8, 2, 2, SD_FMT_A8L8};
  EXPECT_EQ(SoftDevice_Present(device_, nullptr, nullptr, &badFormat), SD_ERR_INVALIDCALL);
  SoftDeviceStats stats;
  SoftDevice_GetStats(device_, &stats);
  EXPECT_EQ(stats.presents, 6);
}

// ---------------------------------------------------------------------------
// Scenes, states and handles.

TEST_F(SoftDeviceModel, DrawsNeedAScene) {
  Open(2, 2);
  Background(0);
  ASSERT_EQ(SoftDevice_BeginScene(device_), SD_OK);  // nested
  EXPECT_EQ(SoftDevice_SceneDepth(device_), 2);
  ASSERT_EQ(SoftDevice_EndScene(device_), SD_OK);
  ASSERT_EQ(SoftDevice_EndScene(device_), SD_OK);
  EXPECT_EQ(SoftDevice_EndScene(device_), SD_ERR_INVALIDCALL);
  EXPECT_EQ(FillRect(0, 0, 2, 2, 0xFFFFFFFFu), SD_ERR_INVALIDCALL);
  EXPECT_EQ(Pixel(0, 0), 0u);
  // Clears work outside scenes.
  EXPECT_EQ(SoftDevice_Clear(device_, 0, nullptr, SD_CLEAR_TARGET, 0xFF0000FFu, 1, 0), SD_OK);
  EXPECT_EQ(Pixel(0, 0), 0xFF0000FFu);
}

TEST_F(SoftDeviceModel, StatesRefuseValuesOutsideTheirRange) {
  Open(2, 2);
  struct {
    uint32_t state, bad;
  } cases[] = {
      {SD_RS_SRCBLEND, 0}, {SD_RS_DESTBLEND, 12}, {SD_RS_CULLMODE, 4}, {SD_RS_ALPHAFUNC, 9},
      {SD_RS_STENCILPASS, 9}, {SD_RS_ALPHAREF, 256}, {SD_RS_COLORWRITEENABLE, 16}, {SD_RS_BLENDOP, 6},
  };
  for (const auto& c : cases) {
    uint32_t before = SoftDevice_GetRenderState(device_, c.state);
    EXPECT_EQ(SoftDevice_SetRenderState(device_, c.state, c.bad), SD_ERR_INVALIDCALL) << c.state;
    EXPECT_EQ(SoftDevice_GetRenderState(device_, c.state), before) << c.state;
  }
  EXPECT_EQ(SoftDevice_SetRenderState(device_, SD_RS_COUNT, 0), SD_ERR_INVALIDCALL);
  EXPECT_EQ(SoftDevice_SetTextureStageState(device_, 1, SD_TSS_COLOROP, SD_TOP_MODULATE), SD_ERR_INVALIDCALL);
  EXPECT_EQ(SoftDevice_SetTextureStageState(device_, 0, SD_TSS_COLORARG1, 9), SD_ERR_INVALIDCALL);
  EXPECT_EQ(SoftDevice_SetSamplerState(device_, 0, SD_SAMP_ADDRESSU, 4), SD_ERR_INVALIDCALL);
  EXPECT_EQ(SoftDevice_SetSamplerState(device_, 0, SD_SAMP_MAGFILTER, SD_FILTER_NONE), SD_ERR_INVALIDCALL);
  EXPECT_EQ(SoftDevice_SetFVF(device_, SD_FVF_XYZ | SD_FVF_XYZRHW), SD_ERR_INVALIDCALL);
  EXPECT_EQ(SoftDevice_SetFVF(device_, SD_FVF_DIFFUSE), SD_ERR_INVALIDCALL);
  EXPECT_EQ(SoftDevice_FVFSize(SD_FVF_XYZ | SD_FVF_DIFFUSE), 16);
  EXPECT_EQ(SoftDevice_FVFSize(SD_FVF_XYZ | SD_FVF_DIFFUSE | SD_FVF_TEX1), 24);
  EXPECT_EQ(SoftDevice_FVFSize(SD_FVF_XYZRHW | SD_FVF_TEX1), 24);
  float m[16] = {};
  EXPECT_EQ(SoftDevice_SetTransform(device_, 7, m), SD_ERR_INVALIDCALL);
  // A stride below the vertex size, an unknown primitive type.
  ColourVertex v[4] = {};
  EXPECT_EQ(SoftDevice_DrawPrimitiveUP(device_, SD_PT_TRIANGLEFAN, 2, v, 12), SD_ERR_INVALIDCALL);
  EXPECT_EQ(SoftDevice_DrawPrimitiveUP(device_, 7, 2, v, 16), SD_ERR_INVALIDCALL);
  EXPECT_EQ(SoftDevice_DrawPrimitiveUP(device_, SD_PT_TRIANGLEFAN, 2, nullptr, 16), SD_ERR_INVALIDCALL);
}

TEST_F(SoftDeviceModel, PreTransformedVerticesSkipTheTransforms) {
  Open(4, 4);
  Background(0);
  struct {
    float x, y, z, rhw;
    uint32_t colour;
  } v[4] = {{1, 1, 0, 1, 0xFFFFFFFFu}, {3, 1, 0, 1, 0xFFFFFFFFu}, {3, 2, 0, 1, 0xFFFFFFFFu}, {1, 2, 0, 1, 0xFFFFFFFFu}};
  ASSERT_EQ(SoftDevice_SetFVF(device_, SD_FVF_XYZRHW | SD_FVF_DIFFUSE), SD_OK);
  ASSERT_EQ(SoftDevice_DrawPrimitiveUP(device_, SD_PT_TRIANGLEFAN, 2, v, sizeof(v[0])), SD_OK);
  std::vector<uint32_t> pixels = ReadAll();
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(pixels[size_t(y * 4 + x)], (x >= 1 && x < 3 && y == 1) ? 0xFFFFFFFFu : 0u) << x << "," << y;
    }
  }
}

TEST_F(SoftDeviceModel, ViewAndWorldTransformsApply) {
  Open(8, 8);
  Background(0);
  // The 2D view transform of the back end: scale by 2, move by (1, 2).
  float view[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 1, 2, 0, 1};
  ASSERT_EQ(SoftDevice_SetTransform(device_, SD_TS_VIEW, view), SD_OK);
  ASSERT_EQ(FillRect(0, 0, 1, 1, 0xFFFFFFFFu), SD_OK);
  std::vector<uint32_t> pixels = ReadAll();
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool inside = x >= 1 && x < 3 && y >= 2 && y < 4;
      EXPECT_EQ(pixels[size_t(y * 8 + x)], inside ? 0xFFFFFFFFu : 0u) << x << "," << y;
    }
  }
  float back[16];
  ASSERT_EQ(SoftDevice_GetTransform(device_, SD_TS_VIEW, back), SD_OK);
  EXPECT_EQ(std::memcmp(back, view, sizeof(view)), 0);
}

TEST_F(SoftDeviceModel, StaleHandlesAreRefused) {
  Open(2, 2);
  MemStats before;
  Mem_GetStats(&before);
  SOFTTEXTURE* texture = MakeTexture(2, 2, {1, 2, 3, 4});
  SoftDevice_ReleaseTexture(texture);
  SoftLockedRect locked;
  EXPECT_EQ(SoftDevice_LockTexture(texture, 0, &locked, nullptr, 0), SD_ERR_INVALIDCALL);
  EXPECT_EQ(SoftDevice_SetTexture(device_, 0, texture), SD_ERR_INVALIDCALL);
  SoftDevice_ReleaseTexture(texture);  // twice: ignored
  EXPECT_EQ(SoftDevice_GetTextureSurface(texture, 0), nullptr);
  MemStats after;
  Mem_GetStats(&after);
  EXPECT_EQ(after.blocks, before.blocks);

  // Destroying a device releases what was made from it.
  SoftDeviceDesc desc{4, 4, SD_FMT_X8R8G8B8, 1};
  SOFTDEVICE* other = nullptr;
  ASSERT_EQ(SoftDevice_Create(&desc, &other), SD_OK);
  SOFTTEXTURE* orphan = nullptr;
  ASSERT_EQ(SoftDevice_CreateTexture(other, 4, 4, 1, 0, SD_FMT_R5G6B5, SD_POOL_MANAGED, &orphan), SD_OK);
  SOFTSURFACE* depth = nullptr;
  ASSERT_EQ(SoftDevice_CreateDepthStencilSurface(other, 4, 4, &depth), SD_OK);
  // Resources of one device are refused by another.
  EXPECT_EQ(SoftDevice_SetTexture(device_, 0, orphan), SD_ERR_INVALIDCALL);
  EXPECT_EQ(SoftDevice_SetDepthStencilSurface(device_, depth), SD_ERR_INVALIDCALL);
  EXPECT_EQ(SoftDevice_SetRenderTarget(device_, SoftDevice_GetBackBuffer(other)), SD_ERR_INVALIDCALL);
  SoftDevice_Destroy(other);
  EXPECT_FALSE(SoftDevice_IsValid(other));
  EXPECT_EQ(SoftDevice_LockTexture(orphan, 0, &locked, nullptr, 0), SD_ERR_INVALIDCALL);
  EXPECT_EQ(SoftDevice_BeginScene(other), SD_ERR_INVALIDCALL);
  SoftDevice_ReleaseSurface(depth);
  SoftDevice_Destroy(other);
  Mem_GetStats(&after);
  EXPECT_EQ(after.blocks, before.blocks);
  // A non-render-target surface cannot be bound as target.
  SOFTTEXTURE* plain = MakeTexture(2, 2, {1, 2, 3, 4});
  EXPECT_EQ(SoftDevice_SetRenderTarget(device_, SoftDevice_GetTextureSurface(plain, 0)), SD_ERR_INVALIDCALL);
  EXPECT_EQ(SoftDevice_SetRenderTarget(device_, SoftDevice_GetAutoDepthStencil(device_)), SD_ERR_INVALIDCALL);
  SoftDevice_ReleaseTexture(plain);
}

}  // namespace
}  // namespace softdevice_test
