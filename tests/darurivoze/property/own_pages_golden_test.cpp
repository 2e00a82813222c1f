// Golden pictures of the Gesture Behavior page, the Leds Properties page
// with an image the project does not hold ("(not found)") and the
// OrvexMenu Properties page with its items editor, drawn through
// SoftDevice with the built-in fonts. ORVEX_UPDATE_GOLDEN=1 rewrites them
// (look at each rewrite before committing it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/golden.h"
#include "controls/button.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "darurivoze/property/property_helper.h"
#include "graphics/render.h"
#include "graphics/scratch_target.h"
#include "graphics/resources.h"
#include "runtime/project_resources.h"

using namespace proptest;

namespace {

class OwnPagesGoldenTest : public PropertyTest {
 protected:
  void SetUp() override {
    PropertyTest::SetUp();
    ASSERT_EQ(1, ScratchTarget_Install());
  }
  void TearDown() override {
    if (Render_GetBackend()) Render_Uninstall();
    PropertyTest::TearDown();
  }

  // The page and its controls drawn into a w x h target over dark grey.
  std::vector<uint32_t> Draw(WINDOW* page, int32_t w, int32_t h) {
    return ScratchTarget_Draw(w, h, ScratchTargetOptions{}, [&] {
      Rect r;
      Window_GetScreenRect(page, &r);
      WindowRect list[64] = {{0, 0, w, h}};
      const WindowRect clip{0, 0, w, h};
      const WindowDrawTarget where{float(r.x), float(r.y), 1.0f, nullptr};
      Window_DrawTree(page, list, 1, 64, &clip, 1, &where);
    });
  }
};

TEST_F(OwnPagesGoldenTest, GestureBehaviorPage) {
  WINDOW* g = Make("Gesture", "g", "constrained=\"1\" boundaries=\"-1,1,0.25,0.75\" acceleration=\"0.4\" axis=\"1\"");
  Select({g});
  WINDOW* page = Page(g, kBehavior);
  ASSERT_NE(nullptr, page);
  // The whole page, as wide as the inspector's panel and as high as its
  // controls reach.
  const int32_t w = page->rect.width, h = page->rect.height;
  Golden_Expect("gesture_behavior", Draw(page, w, h), w, h);
}

TEST_F(OwnPagesGoldenTest, LedsPropertiesPageWithAnImageNotFound) {
  const uint32_t rgbw[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  const std::vector<uint8_t> png = Golden_EncodePng(rgbw, 2, 2, 1);
  ASSERT_NE(nullptr, ProjectResources_Source(runtime_.get())->add("red", 0, 0, png.data(), int64_t(png.size())));
  WINDOW* l = Make("Leds", "l", "style=\"2\" bitmap_off=\"gone\" bitmap_on=\"red\" column=\"4\" row=\"2\" label=\"1\"");
  Select({l});
  WINDOW* page = Page(l, kProperties);
  ASSERT_NE(nullptr, page);
  Golden_Expect("leds_properties_not_found", Draw(page, 300, 440), 300, 440);
}

TEST_F(OwnPagesGoldenTest, MenuPropertiesPage) {
  WINDOW* m = Make("OrvexMenu", "m", "content=\"Low,Mid,\\\"High, very\\\"\" color=\"3355443\" scale=\"1\"");
  Select({m});
  WINDOW* page = Page(m, kProperties);
  ASSERT_NE(nullptr, page);
  // The picture ends above the button row: the buttons show the plug-in's
  // images, registered by the plug-in; their names are checked instead.
  WINDOW* dele = Control(m, kProperties, PropertyId("dele"));
  ASSERT_NE(nullptr, dele);
  Rect pageRect, buttonRect;
  Window_GetScreenRect(page, &pageRect);
  Window_GetScreenRect(dele, &buttonRect);
  const int32_t height = buttonRect.y - pageRect.y;
  ASSERT_GT(height, 300);
  Golden_Expect("menu_properties", Draw(page, 300, height), 300, height);
  struct Image {
    const char* id;
    const char* name;
  };
  for (const Image& i : {Image{"dele", "orvexplugin/icon_button_minimize"}, Image{"add ", "orvexplugin/icon_button_maximize"},
                         Image{"mvup", "orvexplugin/icon_button_up"}, Image{"mvdn", "orvexplugin/icon_button_down"}}) {
    uint32_t id = 0;
    for (int32_t k = 0; k < 4; ++k) id = (id << 8) | uint8_t(i.id[k]);
    auto* button = static_cast<BUTTONWINDOW*>(Control(m, kProperties, id));
    ASSERT_NE(nullptr, button) << i.id;
    if (button->images[0]) {
      EXPECT_STREQ(i.name, button->images[0]->name.c_str());
    }
  }
}

}  // namespace
