// A Direct3D back end over SoftDevice on a small test desktop, fake native
// windows with in-memory surfaces, and helpers to draw into render targets
// and read their pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/d3d_backend.h"
#include "graphics/d3d_inspect_testing.h"
#include "graphics/render.h"
#include "graphics/softdevice/softdevice.h"
#include "graphics/softdevice/softdevice_testing.h"
#include "platform/display.h"
#include "platform/display_testing.h"

// A native window of the fake host: a logical size and a pixel surface.
struct FakeWindow {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // width x height, 0xAARRGGBB
  int32_t presents = 0;
  int32_t lastX = 0, lastY = 0, lastW = 0, lastH = 0;
  // False: the surface lends no pixels (a frame then draws into the back
  // buffer).
  bool lendsPixels = true;

  FakeWindow(int32_t w, int32_t h, uint32_t fill = 0x11223344u) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  OSWINDOW* handle() { return reinterpret_cast<OSWINDOW*>(this); }
  uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * width + x]; }
};

inline int32_t FakeGetSize(void*, OSWINDOW* window, int32_t* w, int32_t* h) {
  FakeWindow* f = reinterpret_cast<FakeWindow*>(window);
  *w = f->width;
  *h = f->height;
  return 1;
}

inline int32_t FakeLock(void*, OSWINDOW* window, RenderSurface* surface) {
  FakeWindow* f = reinterpret_cast<FakeWindow*>(window);
  if (!f->lendsPixels) return 0;
  surface->pixels = f->pixels.data();
  surface->pitch = f->width * 4;
  surface->width = f->width;
  surface->height = f->height;
  return 1;
}

inline void FakeUnlock(void*, OSWINDOW* window, int32_t x, int32_t y, int32_t w, int32_t h) {
  FakeWindow* f = reinterpret_cast<FakeWindow*>(window);
  ++f->presents;
  f->lastX = x, f->lastY = y, f->lastW = w, f->lastH = h;
}

// Device colour channels of a colour word as the back end makes them.
struct Argb {
  int a, r, g, b;
};

inline Argb ArgbOf(uint32_t p) { return {int(p >> 24), int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)}; }
inline uint32_t Pack(const Argb& c) {
  return (uint32_t(c.a) << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b);
}

// True when every channel is within tolerance.
inline ::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance) {
  Argb a = ArgbOf(actual), e = ArgbOf(expected);
  auto close = [tolerance](int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
  if (close(a.a, e.a) && close(a.r, e.r) && close(a.g, e.g) && close(a.b, e.b))
    return ::testing::AssertionSuccess();
  char text[96];
  std::snprintf(text, sizeof text, "actual %08X, expected %08X", actual, expected);
  return ::testing::AssertionFailure() << text;
}

class D3DFixture : public ::testing::Test {
 protected:
  // Desktop: one monitor of kDesktopW x kDesktopH.
  static constexpr int32_t kDesktopW = 64;
  static constexpr int32_t kDesktopH = 48;

  void SetUp() override {
    SetMonitors({{0, 0, kDesktopW, kDesktopH}});
    SoftDevice_SetAdapterCaps(nullptr);
    SoftDevice_SetCreateResult(SD_OK);
    RenderWindowDriver driver;
    driver.getSize = FakeGetSize;
    driver.lockSurface = FakeLock;
    driver.unlockSurface = FakeUnlock;
    Render_SetWindowDriver(&driver);
    ASSERT_EQ(Render_Install(D3D_GetBackend(), 1.0f), 1);
    Gfx_InitTables();
    *Render_Context() = DrawContext();
  }

  void TearDown() override {
    Render_ReleaseAll();
    Render_Uninstall();
    Render_SetWindowDriver(nullptr);
    SoftDevice_SetAdapterCaps(nullptr);
    SoftDevice_SetCreateResult(SD_OK);
    Display_SetTestMonitors(nullptr, 0);
    Display_ResetState();
  }

  static void SetMonitors(std::initializer_list<DisplayRect> rects) {
    std::vector<DISPLAYINFO> monitors;
    for (const DisplayRect& r : rects) {
      DISPLAYINFO m{};
      std::snprintf(m.name, sizeof m.name, "Test %d", int(monitors.size()));
      m.rect = r;
      m.workRect = r;
      m.scale = 1.0f;
      m.primary = monitors.empty() ? 1 : 0;
      monitors.push_back(m);
    }
    Display_ResetState();
    Display_SetTestMonitors(monitors.data(), int32_t(monitors.size()));
    Display_Refresh();
  }

  // Begins a frame of a window and lets the context draw all of it.
  int32_t BeginWindow(FakeWindow* window) {
    int32_t ok = Render_BeginFrame(window->handle(), window->width, window->height);
    DrawContext* dc = Render_Context();
    dc->setOrigin(0, 0);
    dc->viewWidth = dc->targetWidth = window->width;
    dc->viewHeight = dc->targetHeight = window->height;
    dc->clipBounds = {0, 0, window->width, window->height};
    dc->clipToRect(0, 0, window->width, window->height);
    return ok;
  }

  // Begins a frame on a scratch window and binds a new render-target bitmap
  // of w x h pixels; the context's sizes follow the bitmap.
  Bitmap* BeginTarget(int32_t w, int32_t h, uint32_t flags = 0, int32_t shift = 0,
                      uint16_t format = BITMAP_FORMAT_8888) {
    if (!Render_Context()->targetWidth) BeginWindow(&scratch_);
    Bitmap* target = Bitmap_Create(format, w, h, shift);
    EXPECT_NE(target, nullptr);
    if (!target) return nullptr;
    target->flags = flags;
    owned_.push_back(target);
    Render_Driver()->beginRenderTarget(target);
    Bind(target);
    return target;
  }

  // The context's sizes for drawing into a bound target.
  static void Bind(Bitmap* target) {
    DrawContext* dc = Render_Context();
    dc->viewWidth = dc->targetWidth = Bitmap_GetLogicalWidth(target);
    dc->viewHeight = dc->targetHeight = Bitmap_GetLogicalHeight(target);
    dc->clipBounds = {0, 0, dc->targetWidth, dc->targetHeight};
  }

  // Ends the target and reads its pixels as 0xAARRGGBB words.
  std::vector<uint32_t> EndAndRead(Bitmap* target) {
    EXPECT_EQ(Render_Driver()->endRenderTarget(target), target);
    return Read(target);
  }

  static std::vector<uint32_t> Read(Bitmap* bitmap) {
    std::vector<uint8_t> bytes(size_t(bitmap->width) * bitmap->height * 4, 0xEE);
    std::vector<uint32_t> words(size_t(bitmap->width) * bitmap->height, 0xDEADBEEFu);
    if (!Render_Driver()->readPixels(bitmap, bytes.data(), 0, RENDER_READ_ARGB)) {
      ADD_FAILURE() << "readPixels failed";
      return words;
    }
    for (size_t i = 0; i < words.size(); ++i)
      words[i] = (uint32_t(bytes[i * 4]) << 24) | (uint32_t(bytes[i * 4 + 1]) << 16) |
                 (uint32_t(bytes[i * 4 + 2]) << 8) | bytes[i * 4 + 3];
    return words;
  }

  // A bitmap owned by the fixture (freed at tear-down) with its 0xAARRGGBB
  // pixels.
  Bitmap* MakeBitmap(int32_t w, int32_t h, std::initializer_list<uint32_t> pixels, int32_t shift = 0) {
    Bitmap* b = Bitmap_Create(BITMAP_FORMAT_8888, w, h, shift);
    EXPECT_NE(b, nullptr);
    if (!b) return nullptr;
    uint32_t* p = reinterpret_cast<uint32_t*>(Bitmap_GetPixels(b));
    size_t i = 0;
    for (uint32_t v : pixels) p[i++] = v;
    owned_.push_back(b);
    return b;
  }

  void EndFrame(FakeWindow* window = nullptr) {
    Render_EndFrame();
    if (window) Render_Present(window->handle(), 0, 0, 0, 0);
  }

  ~D3DFixture() override {
    for (Bitmap* b : owned_) Bitmap_Free(b);
  }

  FakeWindow scratch_{16, 16};
  std::vector<Bitmap*> owned_;
};
