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
#include "graphics/render.h"
#include "graphics/scratch_target.h"
#include "graphics/resources.h"

using namespace widgetpages;
using proptest::kBehavior;
using proptest::kProperties;

namespace {

constexpr int32_t kWidth = 200;

class WidgetGoldenTest : public WidgetPagesTest {
 protected:
  void SetUp() override {
    WidgetPagesTest::SetUp();
    ASSERT_EQ(1, ScratchTarget_Install());
    for (WINDOW* panel : panels_) Window_Resize(panel, kWidth, 900, 1);
  }
  void TearDown() override {
    WidgetPagesTest::TearDown();
    if (Render_GetBackend()) Render_Uninstall();
  }

  // The page and everything in it, drawn over the panel's grey.
  std::vector<uint32_t> PaintPage(WINDOW* page, int32_t w, int32_t h) {
    return ScratchTarget_Draw(w, h, ScratchTargetOptions{}, [&] {
      WindowRect screen;
      Window_GetScreenRect(page, &screen);
      WindowDrawTarget where{float(screen.x), float(screen.y), 1.0f, nullptr};
      WindowRect list[WINDOW_RECTLIST_CAPACITY] = {{0, 0, w, h}};
      WindowRect clip{0, 0, w, h};
      Window_DrawTree(page, list, 1, WINDOW_RECTLIST_CAPACITY, &clip, 1, &where);
    });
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
