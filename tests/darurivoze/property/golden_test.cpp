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
#include "graphics/render.h"
#include "graphics/scratch_target.h"

using namespace proptest;

namespace {

class GoldenTest : public PropertyTest {
 protected:
  void SetUp() override {
    PropertyTest::SetUp();
    ASSERT_EQ(1, ScratchTarget_Install());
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
    return ScratchTarget_Draw(w, h, ScratchTargetOptions{}, [&] {
      Rect r;
      Window_GetScreenRect(page, &r);
      const WindowDrawTarget where{float(r.x), float(r.y), 1.0f, nullptr};
      PaintTree(page, where, w, h);
    });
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
