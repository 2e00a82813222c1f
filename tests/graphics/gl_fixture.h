// The OpenGL back end over Mesa on the test display: the SDL display and
// the service context are opened once per test program; each test installs
// the back end, makes the service context current and draws into
// framebuffer targets that it reads back. Tests skip (with the reason) only
// when no display or no OpenGL context can be had.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/error_text.h"
#include "graphics/gl_backend.h"
#include "graphics/gl_inspect_testing.h"
#include "graphics/render.h"
#include "platform/error.h"
#include "platform/strings.h"
#include "platform/host/gl_context.h"
#include "platform/host/oswindow.h"
#include "platform/host/oswindow_sdl.h"

// Opens the display and the service context once; "" when they are open,
// else why not.
// A colour word at full opacity (alpha field 32) with no colour.
constexpr ColourWord kOpaque = 0x20000000u;

inline const std::string& GlOpenOnce() {
  static const std::string reason = [] {
    const char* display = std::getenv("DISPLAY");
    if (!display || !display[0]) return std::string("no X display (DISPLAY is not set): no OpenGL context can be made");
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    const OsWindowDriver* driver = OsSdl_Open();
    if (!driver) return std::string("the display cannot be opened: ") + LastErrorText();
    OsWindow_SetDriver(driver);
    if (!HostGl_Open()) return std::string("no OpenGL context on this display: ") + LastErrorText();
    return std::string();
  }();
  return reason;
}

class GLFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string& reason = GlOpenOnce();
    if (!reason.empty()) GTEST_SKIP() << reason;
    ASSERT_EQ(Render_Install(GL_GetBackend(), 1.0f), 1);
    GL_SetDpiScale(1.0f);
    *Render_Context() = DrawContext();
    state_ = GL_MakeContextCurrent(HostGl_ServiceContext());
    ASSERT_NE(state_, nullptr) << "the built-in programs did not compile or link (see the log above)";
    GL_SetViewport(state_, 16, 16);
    installed_ = true;
  }

  void TearDown() override {
    for (Bitmap* b : owned_) Bitmap_Free(b);
    owned_.clear();
    if (!installed_) return;
    Render_Driver()->useProgram(nullptr);
    Render_Driver()->setTransform(nullptr);
    Render_ReleaseAll();
    Render_Uninstall();
  }

  // A new render target of w x h pixels, bound, with the context's sizes
  // following it.
  Bitmap* BeginTarget(int32_t w, int32_t h, uint32_t flags = 0, int32_t shift = 0) {
    Bitmap* target = Bitmap_Create(BITMAP_FORMAT_8888, w, h, shift);
    EXPECT_NE(target, nullptr);
    if (!target) return nullptr;
    target->flags = flags;
    owned_.push_back(target);
    Render_Driver()->createRenderTarget(target);
    Render_Driver()->beginRenderTarget(target);
    DrawContext* dc = Render_Context();
    dc->viewWidth = dc->targetWidth = Bitmap_GetLogicalWidth(target);
    dc->viewHeight = dc->targetHeight = Bitmap_GetLogicalHeight(target);
    dc->clipBounds = {0, 0, dc->targetWidth, dc->targetHeight};
    dc->setOrigin(0, 0);
    dc->clipToRect(0, 0, dc->targetWidth, dc->targetHeight);
    return target;
  }

  std::vector<uint32_t> EndAndRead(Bitmap* target) {
    EXPECT_EQ(Render_Driver()->endRenderTarget(target), target);
    return Read(target);
  }

  static std::vector<uint32_t> Read(Bitmap* target) {
    std::vector<uint32_t> pixels(size_t(target->width) * target->height, 0xDEADBEEFu);
    EXPECT_EQ(GLInspect_ReadTarget(target, pixels.data()), 1);
    return pixels;
  }

  Bitmap* MakeBitmap(int32_t w, int32_t h, uint32_t (*texel)(int32_t x, int32_t y)) {
    Bitmap* b = Bitmap_Create(BITMAP_FORMAT_8888, w, h, 0);
    EXPECT_NE(b, nullptr);
    if (!b) return nullptr;
    uint32_t* p = reinterpret_cast<uint32_t*>(Bitmap_GetPixels(b));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) p[y * w + x] = texel(x, y);
    owned_.push_back(b);
    return b;
  }

  GLContextState* state_ = nullptr;
  bool installed_ = false;
  std::vector<Bitmap*> owned_;
};
