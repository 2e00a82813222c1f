// Golden pictures of an empty project's canvas through SoftDevice: at 50%
// the logo on black inside the bordered device area, at 100% only the
// border around the device area. ORVEX_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/golden.h"
#include "commands_helper.h"
#include "controls/dock.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "graphics/bitmap.h"
#include "graphics/d3d_backend.h"
#include "graphics/render.h"
#include "runtime/runtime.h"

using namespace cmdtest;

namespace {

constexpr int32_t kWidth = 200;
constexpr int32_t kHeight = 140;

std::vector<uint32_t> g_scratch(16 * 16);
int32_t GetSize(void*, OSWINDOW*, int32_t* w, int32_t* h) {
  *w = 16;
  *h = 16;
  return 1;
}
int32_t Lock(void*, OSWINDOW*, RenderSurface* s) {
  s->pixels = g_scratch.data();
  s->pitch = 64;
  s->width = 16;
  s->height = 16;
  return 1;
}
void Unlock(void*, OSWINDOW*, int32_t, int32_t, int32_t, int32_t) {}

class CanvasZoomGoldenTest : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    RenderWindowDriver driver;
    driver.getSize = GetSize;
    driver.lockSurface = Lock;
    driver.unlockSurface = Unlock;
    Render_SetWindowDriver(&driver);
    ASSERT_EQ(1, Render_Install(D3D_GetBackend(), 1.0f));
    Gfx_InitTables();
    // The canvas frame paints as the plug-in installs it: the runtime's
    // painter first, then the plug-in's.
    OrvexPlugin_State().runtimePaint = doc.root->paintProc;
    Dock_RemoveWindow(doc.root);
    Window_Resize(doc.root, kWidth, kHeight, 1);
    OrvexPlugin_Runtime().deviceWidth = 160;
    OrvexPlugin_Runtime().deviceHeight = 100;
  }
  void TearDown() override {
    if (Render_GetBackend()) Render_Uninstall();
    PluginFixture::TearDown();
  }

  std::vector<uint32_t> Paint() {
    *Render_Context() = DrawContext();
    Render_BeginFrame(reinterpret_cast<OSWINDOW*>(&g_scratch), 16, 16);
    Bitmap* target = Bitmap_Create(BITMAP_FORMAT_8888, kWidth, kHeight, 0);
    std::vector<uint32_t> words(size_t(kWidth) * size_t(kHeight), 0xDEADBEEFu);
    if (!target) return words;
    Render_Driver()->createRenderTarget(target);
    Render_Driver()->beginRenderTarget(target);
    DrawContext* dc = Render_Context();
    dc->setOrigin(0, 0);
    dc->viewWidth = dc->targetWidth = kWidth;
    dc->viewHeight = dc->targetHeight = kHeight;
    dc->clipBounds = {0, 0, kWidth, kHeight};
    dc->clipToRect(0, 0, kWidth, kHeight);
    Render_Driver()->fillRect(0, 0, kWidth, kHeight, 0x303030);
    OrvexPlugin_rootPaintProc(doc.root, kWidth, kHeight);
    Render_Driver()->endRenderTarget(target);
    std::vector<uint8_t> bytes(words.size() * 4);
    EXPECT_EQ(1, Render_Driver()->readPixels(target, bytes.data(), 0, RENDER_READ_ARGB));
    for (size_t i = 0; i < words.size(); ++i) {
      words[i] = (uint32_t(bytes[i * 4]) << 24) | (uint32_t(bytes[i * 4 + 1]) << 16) |
                 (uint32_t(bytes[i * 4 + 2]) << 8) | bytes[i * 4 + 3];
    }
    Render_EndFrame();
    Bitmap_Free(target);
    return words;
  }
};

TEST_F(CanvasZoomGoldenTest, EmptyProjectAtHalfAndFullSize) {
  ASSERT_EQ(nullptr, doc.root->first) << "an empty project";
  OrvexPlugin& plugin = OrvexPlugin_Instance();
  plugin.zoomTo(50, -1, -1);
  Rect client;
  Window_GetClientRect(doc.root, &client);
  EXPECT_EQ(80, client.width);
  EXPECT_EQ(50, client.height);
  const std::vector<uint32_t> half = Paint();
  Golden_Expect("empty_50", half, kWidth, kHeight);
  // The border (colour word 0x404040) hugs the device area, two pixels wide.
  EXPECT_EQ(0x808080u, half[size_t(client.y - 1) * kWidth + size_t(client.x + 10)] & 0xFFFFFFu);
  plugin.zoomTo(100, -1, -1);
  Window_GetClientRect(doc.root, &client);
  EXPECT_EQ(160, client.width);
  const std::vector<uint32_t> full = Paint();
  Golden_Expect("empty_100", full, kWidth, kHeight);
  EXPECT_EQ(0x808080u, full[size_t(client.y - 2) * kWidth + size_t(client.x)] & 0xFFFFFFu);
  EXPECT_NE(half, full);
}

}  // namespace
