// Golden pictures of widget pages drawn through SoftDevice: the Multiball's
// Behavior page with `ephemere` 0 and 1, the Pads' Properties page with the
// "Colored Bitmap" style, the StepNote's and the Text widget's Properties
// pages. ORVEX_UPDATE_GOLDEN=1 rewrites them (look at each by eye).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/golden.h"
#include "darurivoze/property/widget_pages_helper.h"
#include "graphics/bitmap.h"
#include "graphics/d3d_backend.h"
#include "graphics/render.h"
#include "graphics/resources.h"

using namespace widgetpages;
using proptest::kBehavior;
using proptest::kProperties;

namespace {

constexpr int32_t kWidth = 200;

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

class WidgetGoldenTest : public WidgetPagesTest {
 protected:
  void SetUp() override {
    WidgetPagesTest::SetUp();
    RenderWindowDriver driver;
    driver.getSize = GetSize;
    driver.lockSurface = Lock;
    driver.unlockSurface = Unlock;
    Render_SetWindowDriver(&driver);
    ASSERT_EQ(1, Render_Install(D3D_GetBackend(), 1.0f));
    Gfx_InitTables();
    for (WINDOW* panel : panels_) Window_Resize(panel, kWidth, 900, 1);
  }
  void TearDown() override {
    WidgetPagesTest::TearDown();
    if (Render_GetBackend()) Render_Uninstall();
  }

  // The page and everything in it, drawn over the panel's grey.
  std::vector<uint32_t> PaintPage(WINDOW* page, int32_t w, int32_t h) {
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
    WindowRect screen;
    Window_GetScreenRect(page, &screen);
    WindowDrawTarget where{float(screen.x), float(screen.y), 1.0f, nullptr};
    WindowRect list[WINDOW_RECTLIST_CAPACITY] = {{0, 0, w, h}};
    WindowRect clip{0, 0, w, h};
    Window_DrawTree(page, list, 1, WINDOW_RECTLIST_CAPACITY, &clip, 1, &where);
    Render_Driver()->endRenderTarget(target);
    std::vector<uint8_t> bytes(words.size() * 4);
    EXPECT_EQ(1, Render_Driver()->readPixels(target, bytes.data(), 0, RENDER_READ_ARGB));
    for (size_t i = 0; i < words.size(); ++i) {
      // The target's alpha follows each draw's colour-word alpha field (0
      // for opaque fills): the pictures are kept opaque, as they show.
      words[i] = 0xFF000000u | (uint32_t(bytes[i * 4 + 1]) << 16) | (uint32_t(bytes[i * 4 + 2]) << 8) |
                 bytes[i * 4 + 3];
    }
    Render_EndFrame();
    Bitmap_Free(target);
    return words;
  }

  void ExpectPage(const std::string& name, WINDOW* widget, int32_t panel) {
    WINDOW* page = Page(widget, panel);
    ASSERT_NE(nullptr, page);
    const int32_t w = Window_GetWidth(page);
    const int32_t h = page->contentHeight;
    ASSERT_GT(w, 16);
    ASSERT_GT(h, 16);
    Golden_Expect(name.c_str(), PaintPage(page, w, h), w, h);
  }
};

TEST_F(WidgetGoldenTest, MultiballBehaviorLastingAndEphemeralBalls) {
  WINDOW* lasting = Make("Multiball", "lasting", "ephemere=\"0\" cursor=\"1\" grid_steps=\"4,8\"");
  Select({lasting});
  ExpectPage("multiball_behavior_lasting", lasting, kBehavior);
  WINDOW* ephemeral = Make("Multiball", "ephemeral", "ephemere=\"1\" polyphony=\"2\" grid=\"1\"", 100, 10);
  Select({ephemeral});
  ExpectPage("multiball_behavior_ephemeral", ephemeral, kBehavior);
}

TEST_F(WidgetGoldenTest, PadsPropertiesColoredBitmap) {
  AddImage("pad_off");
  WINDOW* p = Make("Pads", "p", "style=\"2\" bitmap_off=\"pad_off\" bitmap_on=\"\" label=\"2\" column=\"4\"");
  Select({p});
  ExpectPage("pads_properties_colored_bitmap", p, kProperties);
}

TEST_F(WidgetGoldenTest, StepNoteProperties) {
  WINDOW* n = Make("StepNote", "n", "target=\"3\" clock=\"2\" div=\"12\" color=\"255,65280\"");
  Select({n});
  ExpectPage("stepnote_properties", n, kProperties);
}

TEST_F(WidgetGoldenTest, TextProperties) {
  WINDOW* t = Make("Text", "t", "content=\"Some text\"");
  Select({t});
  ExpectPage("text_properties", t, kProperties);
}

}  // namespace
