// A combo box deep in a window tree that is drawn into one target, as the
// draw walk does: a top-level window away from the desktop's corner, a
// scrolled (and zoomed) child and the box inside it. The box clips its text
// to its own body; read back through SoftDevice, its text must show as it
// does when the box is drawn on its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "controls/combo.h"
#include "controls/controls_helper.h"
#include "graphics/bitmap.h"
#include "graphics/render.h"

using namespace ctltest;

namespace {

constexpr int32_t kTopW = 400, kTopH = 300;
constexpr int32_t kBoxW = 120, kBoxH = 20;

class ComboClipTest : public ControlTest {
 protected:
  // Every shown window of the tree, parents before children, each clipped
  // to its rectangle in the target, as the draw walk prepares them.
  static void PaintTree(WINDOW* window, const WindowDrawTarget& where) {
    if (!Window_IsVisible(window)) return;
    Rect r;
    Window_GetScreenRect(window, &r);
    WindowRect clip{r.x - int32_t(where.x), r.y - int32_t(where.y), r.width, r.height};
    const WindowRect bounds{0, 0, kTopW, kTopH};
    if (Rect_Intersect(&clip, &bounds)) {
      Window_SetDrawContext(window, &clip, &where);
      if (window->paintProc) window->paintProc(window, window->rect.width, window->rect.height);
      else Window_CallClassPaint(window, window->rect.width, window->rect.height);
    }
    for (WINDOW* c = window->first; c; c = c->next) PaintTree(c, where);
  }

  // The top-level window and all below it in a target of its size.
  std::vector<uint32_t> DrawTop(WINDOW* top) {
    *Render_Context() = DrawContext();
    int32_t key = 0;
    Render_BeginFrame(reinterpret_cast<OSWINDOW*>(&key), 16, 16);
    Bitmap* target = Bitmap_Create(BITMAP_FORMAT_8888, kTopW, kTopH, 0);
    std::vector<uint32_t> words(size_t(kTopW) * kTopH, 0xDEADBEEFu);
    if (!target) return words;
    Render_Driver()->createRenderTarget(target);
    Render_Driver()->beginRenderTarget(target);
    DrawContext* dc = Render_Context();
    dc->setOrigin(0, 0);
    dc->viewWidth = dc->targetWidth = kTopW;
    dc->viewHeight = dc->targetHeight = kTopH;
    dc->clipBounds = {0, 0, kTopW, kTopH};
    dc->clipToRect(0, 0, kTopW, kTopH);
    Render_Driver()->fillRect(0, 0, kTopW, kTopH, 0xFF000000u);
    Rect r;
    Window_GetScreenRect(top, &r);
    const WindowDrawTarget where{float(r.x), float(r.y), 1.0f, nullptr};
    PaintTree(top, where);
    Render_Driver()->endRenderTarget(target);
    std::vector<uint8_t> bytes(words.size() * 4);
    EXPECT_EQ(1, Render_Driver()->readPixels(target, bytes.data(), 0, RENDER_READ_ARGB));
    for (size_t i = 0; i < words.size(); ++i) {
      words[i] = (uint32_t(bytes[i * 4 + 1]) << 16) | (uint32_t(bytes[i * 4 + 2]) << 8) | bytes[i * 4 + 3];
    }
    Render_EndFrame();
    Bitmap_Free(target);
    return words;
  }
};

bool Dark(uint32_t rgb) { return (rgb & 0xFF) < 0x80 && ((rgb >> 8) & 0xFF) < 0x80; }

TEST_F(ComboClipTest, TextShowsInAnOffsetScrolledAndZoomedChild) {
  // Alone, at the target's corner: the reference picture of the box.
  WINDOW* alone = Make("COMBO", "", 0, 0, kBoxW, kBoxH, 7);
  Combo_AddItem(alone, "Clock 4", nullptr, nullptr, 0);
  ComboItem_Select(Combo_GetFirstItem(alone));
  std::vector<uint32_t> reference = Paint(alone, kBoxW, kBoxH);
  int32_t referenceDark = 0;
  for (int32_t y = 3; y < 17; ++y) {
    for (int32_t x = 4; x < 100; ++x) referenceDark += Dark(reference[size_t(y) * kBoxW + size_t(x)]) ? 1 : 0;
  }
  ASSERT_GT(referenceDark, 10) << "the box alone shows its text";

  struct Case {
    const char* what;
    int32_t topX, topY;  // the top-level window on the desktop
    int32_t scrollY;     // of the child holding the box
    float zoom;          // of the child's content
  } cases[] = {
      {"at the corner", 0, 0, 0, 1.0f},
      {"top-level off the corner", 821, 131, 0, 1.0f},
      {"and the child scrolled", 821, 131, 50, 1.0f},
      {"and the child zoomed", 821, 131, 30, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WINDOW* top = Window_Create("FRAME", "", WindowLayout_Of(c.topX, c.topY, kTopW, kTopH), nullptr, 0,
                                WindowCreatedCallback());
    ASSERT_NE(nullptr, top);
    WINDOW* child = Make("FRAME", "", 60, 40, 300, 240, 9, top);
    Window_SetContentSize(child, 300, 800);
    Window_SetZoom(child, c.zoom);
    Window_ScrollTo(child, 0, c.scrollY);
    WINDOW* box = Make("COMBO", "", 20, 80, kBoxW, kBoxH, 7, child);
    Combo_AddItem(box, "Clock 4", nullptr, nullptr, 0);
    ComboItem_Select(Combo_GetFirstItem(box));
    Window_UpdateOrigins(top);

    Rect at;
    Window_GetScreenRect(box, &at);
    const int32_t bx = at.x - c.topX, by = at.y - c.topY;
    ASSERT_EQ(int32_t(kBoxW * c.zoom), at.width);
    ASSERT_GE(bx, 0);
    ASSERT_GE(by, 0);
    ASSERT_LE(bx + at.width, kTopW);
    ASSERT_LE(by + at.height, kTopH);
    std::vector<uint32_t> px = DrawTop(top);
    auto pixel = [&](int32_t x, int32_t y) { return px[size_t(by + y) * kTopW + size_t(bx + x)]; };

    if (c.zoom == 1.0f) {
      // Unzoomed, the body of the box inside the tree is the box alone,
      // pixel for pixel (its margin and translucent edge show what lies
      // under it).
      int32_t differ = 0;
      for (int32_t y = 2; y < kBoxH - 2; ++y) {
        for (int32_t x = 2; x < kBoxW - 2; ++x) {
          const uint32_t p = pixel(x, y), q = reference[size_t(y) * kBoxW + size_t(x)] & 0xFFFFFFu;
          for (int s = 0; s < 24; s += 8) {
            if (std::abs(int32_t((p >> s) & 0xFF) - int32_t((q >> s) & 0xFF)) > 8) {
              ++differ;
              break;
            }
          }
        }
      }
      EXPECT_EQ(0, differ);
    }
    // The text: dark pixels in the body left of the arrow column.
    int32_t dark = 0;
    const int32_t z = int32_t(c.zoom);
    for (int32_t y = 3 * z; y < 17 * z; ++y) {
      for (int32_t x = 4 * z; x < 100 * z; ++x) dark += Dark(pixel(x, y)) ? 1 : 0;
    }
    EXPECT_GT(dark, 10 * z * z) << "the box's text inside the tree";
    Window_Destroy(top);
  }
}

}  // namespace
