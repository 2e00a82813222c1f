// A class whose built-in image is missing is not registered and its widgets
// cannot be made; the classes beside it are unaffected. Runs in its own
// process: classes keep their images for the program's life.
#include <cstring>

#include "graphics/builtin_images.h"
#include "widgets/leds.h"
#include "widgets/pads.h"
#include "widgets/switches.h"
#include "widgets/widget_testing.h"
#include "widgets_helper.h"

namespace {

using wtest::WidgetTest;

Bitmap* WithoutLamp(void*, const char* name) {
  if (std::strncmp(name, "object/led", 10) == 0) return nullptr;
  return BuiltinImage_Find(name);
}

class GridMissingImageTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetImageSeam seam;
    seam.find = WithoutLamp;
    Widget_SetImageSeam(&seam);
    WidgetTest::SetUp();
  }
  void TearDown() override {
    WidgetTest::TearDown();
    Widget_SetImageSeam(nullptr);
  }
};

TEST_F(GridMissingImageTest, OnlyTheClassWithoutItsImageIsMissing) {
  EXPECT_FALSE(Leds_IsRegistered());
  EXPECT_EQ(nullptr, Make("Leds", "l", 0, 0, 64, 32));
  EXPECT_TRUE(Pads_IsRegistered());
  EXPECT_TRUE(Switches_IsRegistered());
  EXPECT_NE(nullptr, Make("Pads", "p", 100, 0, 48, 48));
  EXPECT_NE(nullptr, Make("Switches", "s", 200, 0, 48, 48));
}

}  // namespace
