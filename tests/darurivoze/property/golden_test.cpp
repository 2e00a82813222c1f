// Golden pictures of pages drawn through SoftDevice: the Fader's Behavior
// page and the CustomButton's Properties page, with the built-in fonts.
// ORVEX_UPDATE_GOLDEN=1 rewrites them (look at each rewrite before
// committing it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/golden.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "darurivoze/property/property_helper.h"
#include "graphics/bitmap.h"
#include "graphics/d3d_backend.h"
#include "graphics/render.h"

using namespace proptest;

namespace {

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

class GoldenTest : public PropertyTest {
 protected:
  void SetUp() override {
    PropertyTest::SetUp();
    RenderWindowDriver driver;
    driver.getSize = GetSize;
    driver.lockSurface = Lock;
    driver.unlockSurface = Unlock;
    Render_SetWindowDriver(&driver);
    ASSERT_EQ(1, Render_Install(D3D_GetBackend(), 1.0f));
    Gfx_InitTables();
  }
  void TearDown() override {
    if (Render_GetBackend()) Render_Uninstall();
    PropertyTest::TearDown();
  }

  // Every shown window of the tree, parents before children, each clipped
  // to its rectangle.
  static void PaintTree(WINDOW* window, const WindowDrawTarget& where, int32_t w, int32_t h) {
    if (!Window_IsVisible(window)) return;
    Rect r;
    Window_GetScreenRect(window, &r);
    WindowRect clip{r.x - int32_t(where.x), r.y - int32_t(where.y), r.width, r.height};
    const WindowRect bounds{0, 0, w, h};
    if (Rect_Intersect(&clip, &bounds)) {
      Window_SetDrawContext(window, &clip, &where);
      if (window->paintProc) window->paintProc(window, window->rect.width, window->rect.height);
      else Window_CallClassPaint(window, window->rect.width, window->rect.height);
    }
    for (WINDOW* c = window->first; c; c = c->next) PaintTree(c, where, w, h);
  }

  // The page and its controls drawn into a w x h target over dark grey.
  std::vector<uint32_t> Draw(WINDOW* page, int32_t w, int32_t h) {
    *Render_Context() = DrawContext();
    Render_BeginFrame(reinterpret_cast<OSWINDOW*>(&g_scratch), 16, 16);
    Bitmap* target = Bitmap_Create(BITMAP_FORMAT_8888, w, h, 0);
    std::vector<uint32_t> words(size_t(w) * size_t(h), 0xDEADBEEFu);
    if (!target) return words;
    Render_Driver()->createRenderTarget(target);
    Render_Driver()->beginRenderTarget(target);
    DrawContext* dc = Render_Context();
    dc->setOrigin(0, 0);
    dc->viewWidth = dc->targetWidth = w;
    dc->viewHeight = dc->targetHeight = h;
    dc->clipBounds = {0, 0, w, h};
    dc->clipToRect(0, 0, w, h);
    Render_Driver()->fillRect(0, 0, w, h, 0x303030);
    Rect r;
    Window_GetScreenRect(page, &r);
    const WindowDrawTarget where{float(r.x), float(r.y), 1.0f, nullptr};
    PaintTree(page, where, w, h);
    Render_Driver()->endRenderTarget(target);
    std::vector<uint8_t> bytes(words.size() * 4);
    EXPECT_EQ(1, Render_Driver()->readPixels(target, bytes.data(), 0, RENDER_READ_ARGB));
    for (size_t i = 0; i < words.size(); ++i) {
      // Opaque: the page is compared (and looked at) as it shows.
      words[i] = 0xFF000000u | (uint32_t(bytes[i * 4 + 1]) << 16) | (uint32_t(bytes[i * 4 + 2]) << 8) |
                 bytes[i * 4 + 3];
    }
    Render_EndFrame();
    Bitmap_Free(target);
    return words;
  }
};

TEST_F(GoldenTest, FaderBehaviorPage) {
  WINDOW* f = Make("Fader", "f", "grid=\"1\" grid_steps=\"8\" capture=\"1\" cursor=\"1\" physic=\"2\"");
  Select({f});
  WINDOW* page = Page(f, kBehavior);
  ASSERT_NE(nullptr, page);
  Golden_Expect("fader_behavior", Draw(page, 300, 240), 300, 240);
}

TEST_F(GoldenTest, CustomButtonPropertiesPage) {
  WINDOW* b = Make("CustomButton", "b", "font=\"tahoma,12,0\" outline=\"1\" bitmap=\"0,5\" label_off=\"Off\" "
                                       "label_on=\"On\" color=\"2000000,4000000\"");
  Select({b});
  WINDOW* page = Page(b, kProperties);
  ASSERT_NE(nullptr, page);
  Golden_Expect("custombutton_properties", Draw(page, 300, 280), 300, 280);
}

}  // namespace
