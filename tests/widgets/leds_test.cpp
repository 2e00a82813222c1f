// Leds through a real runtime: levels, bar graph, cyclic values, lights,
// touches passing through, non-finite values and golden pictures.
#include <cmath>
#include <limits>
#include <vector>

#include "common/golden.h"
#include "grid_helper.h"
#include "widgets/leds.h"
#include "widgets/widget_testing.h"
#include "widgets_helper.h"

namespace {

using wtest::WidgetTest;

class LedsTest : public WidgetTest {
 protected:
  LEDS* MakeLeds(int32_t columns, int32_t rows, int32_t w = 120, int32_t h = 40) {
    WINDOW* win = Make("Leds", "l", 100, 100, w, h);
    EXPECT_NE(nullptr, win);
    LEDS* l = static_cast<LEDS*>(win);
    SetInt(l, "column", columns);
    SetInt(l, "row", rows);
    return l;
  }
  std::vector<int32_t> Levels(LEDS* l) {
    return std::vector<int32_t>(l->level, l->level + l->row * l->column);
  }
  // Sets the variable's values as a script assignment leaves them.
  void SetValues(LEDS* l, const char* name, const std::vector<float>& values) {
    RuntimeExpression* v = Var(l, name);
    RuntimeExpression::setExpression(v, "");
    ASSERT_LE(int32_t(values.size()), v->capacity());
    for (size_t i = 0; i < values.size(); i++) v->outputFloats()[i] = v->scriptFloats()[i] = values[i];
    RuntimeExpression::setCount(v, int32_t(values.size()));
  }
};

TEST_F(LedsTest, BarGraphLightsTruncOfValueTimesLampsPlusOne) {
  ASSERT_TRUE(Leds_IsRegistered());
  LEDS* l = MakeLeds(10, 1, 50, 30);
  EXPECT_EQ(8 * 10 + 16, l->rect.width);
  SetInt(l, "bargraph", 1);
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    int32_t lit;
  } cases[] = {{0.5f, 5}, {1.0f, 10}, {0.09f, 0}, {0.1f, 1}, {-3.0f, 0}, {7.0f, 10}, {inf, 0}, {-inf, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    SetValues(l, "value", {k.value});
    Frames(1);
    std::vector<int32_t> want(10, 0);
    for (int32_t i = 0; i < k.lit; i++) want[size_t(i)] = 255;
    EXPECT_EQ(want, Levels(l));
  }
}

TEST_F(LedsTest, LevelsRepeatCyclicallyAndLightDarkens) {
  LEDS* l = MakeLeds(6, 1);
  SetValues(l, "value", {0.0f, 0.5f, 1.0f});
  Frames(1);
  EXPECT_EQ((std::vector<int32_t>{0, 127, 255, 0, 127, 255}), Levels(l));
  SetValues(l, "light", {-1.0f});
  SetValues(l, "value", {std::numeric_limits<float>::quiet_NaN(), 2.0f, -1.0f});
  Frames(1);
  EXPECT_EQ((std::vector<int32_t>{0, 255, 0, 0, 255, 0}), Levels(l));
  for (int32_t i = 0; i < 6; i++) EXPECT_EQ(-64, l->lightByte[i]);
  // -64 doubled darkens by 128 per channel, clamped at 1.
  EXPECT_EQ(0x010101u, Colour_Brighten(0x0D343F, 2 * l->lightByte[0]) & 0xFFFFFF);
}

TEST_F(LedsTest, TouchesPassThroughToTheWidgetBelow) {
  WINDOW* below = Make("Pads", "under", 100, 100, 120, 48);
  ASSERT_NE(nullptr, below);
  LEDS* l = MakeLeds(4, 1, 120, 48);
  EXPECT_EQ(-1, Window_SendMessage(l, MSG_MOUSE_HIT, 0, 0, 0));
  PointerRecord* f = Down(110, 110);
  Frames(1);
  EXPECT_FLOAT_EQ(1.0f, Value(below, "x"));
  Up(f);
}

TEST_F(LedsTest, ARefusedResizeStillDrawsEveryLamp) {
  LEDS* l = MakeLeds(2, 1);
  runtime_->budget.limit = uint64_t(runtime_->budget.used);
  SetInt(l, "row", 16);
  SetInt(l, "column", 16);
  EXPECT_EQ(2, Var(l, "value")->capacity());
  RuntimeExpression::setExpression(Var(l, "value"), "1");
  Frames(1);
  EXPECT_EQ(255, l->level[255]);
  std::vector<uint32_t> pixels = Paint(l, l->rect.width, l->rect.height);
  EXPECT_EQ(size_t(l->rect.width * l->rect.height), pixels.size());
}

TEST_F(LedsTest, GoldenPictures) {
  LEDS* l = MakeLeds(4, 2, 48, 32);
  SetInt(l, "label", 1);
  SetValues(l, "value", {0.0f, 0.25f, 0.5f, 1.0f, 1.0f});
  Frames(1);
  Golden_Expect("leds_levels", Paint(l, l->rect.width, l->rect.height), l->rect.width, l->rect.height);
  LEDS* bar = MakeLeds(6, 1, 64, 24);
  SetInt(bar, "bargraph", 1);
  SetInt(bar, "multicolor", 1);
  gridtest::SetInts(bar, "colors", {0x007F00, 0x007F00, 0x7F7F00, 0x7F0000});
  SetValues(bar, "value", {0.5f});
  Frames(1);
  Golden_Expect("leds_bargraph", Paint(bar, bar->rect.width, bar->rect.height), bar->rect.width,
                bar->rect.height);
}

}  // namespace
