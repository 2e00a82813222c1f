// The multi-slider through a real runtime: sizes, direct sweeps (a fast
// swipe and a later tap), grid steps, the string model, lights, colours, a
// refused resize and golden pictures.
#include <cmath>
#include <vector>

#include "common/golden.h"
#include "grid_helper.h"
#include "widgets/multislider.h"
#include "widgets/widget_testing.h"
#include "widgets_helper.h"

namespace {

using gridtest::Element;
using gridtest::Elements;
using wtest::WidgetTest;

class MultiSliderTest : public WidgetTest {
 protected:
  MULTISLIDER* MakeSlider(int32_t nbr, int32_t w = 160, int32_t h = 150, int32_t horizontal = 0) {
    WINDOW* win = Make("MultiSlider", "m", 100, 100, w, h);
    EXPECT_NE(nullptr, win);
    MULTISLIDER* m = static_cast<MULTISLIDER*>(win);
    if (horizontal) SetInt(m, "horizontal", 1);
    SetInt(m, "nbr", nbr);
    MultiSlider_GetLayout(m, m->rect.width, m->rect.height, &layout_);
    return m;
  }
  // Desktop point of bar k (vertical bars) at value v.
  void Point(MULTISLIDER* m, int32_t k, float v, int32_t* x, int32_t* y) {
    Rect s;
    Window_GetScreenRect(m, &s);
    int32_t n = m->nbr, L = layout_.across;
    *x = s.x + layout_.mx + (k * L / n + (k + 1) * L / n) / 2;
    *y = s.y + layout_.my + layout_.height - int32_t(std::lround(v * float(layout_.height)));
  }
  MultiSliderLayout layout_;
};

TEST_F(MultiSliderTest, MinimumSizesFollowTheBarCount) {
  ASSERT_TRUE(MultiSlider_IsRegistered());
  struct Case {
    int32_t nbr, horizontal, w, h, wantW, wantH;
  } cases[] = {{16, 0, 100, 150, 128, 150}, {1, 0, 10, 10, 20, 120}, {16, 1, 150, 100, 150, 128},
               {64, 0, 100, 300, 512, 300}, {1, 1, 10, 10, 120, 120}};
  for (const Case& k : cases) {
    MULTISLIDER* m = MakeSlider(k.nbr, k.w, k.h, k.horizontal);
    EXPECT_EQ(k.wantW, m->rect.width) << k.nbr;
    EXPECT_EQ(k.wantH, m->rect.height) << k.nbr;
    EXPECT_EQ(k.nbr, Var(m, "x")->capacity());
    Window_Destroy(m);
  }
}

TEST_F(MultiSliderTest, AFastSwipeSetsEveryCrossedBarAndALaterTapOneBar) {
  MULTISLIDER* m = MakeSlider(16, 160, 150);
  int32_t x0, y0, x1, y1;
  Point(m, 0, 0.2f, &x0, &y0);
  Point(m, 15, 0.8f, &x1, &y1);
  PointerRecord* f = Down(x0, y0);
  Frames(1);
  Move(f, x1, y1);  // one move across the whole widget within one frame
  Frames(1);
  std::vector<float> x = Elements(Var(m, "x"));
  ASSERT_EQ(16u, x.size());
  for (int32_t k = 0; k < 16; k++) {
    EXPECT_NEAR(0.2f + 0.6f * float(k) / 15.0f, x[size_t(k)], 0.03f) << k;
  }
  EXPECT_FLOAT_EQ(1.0f, Element(Var(m, "z"), 15));
  EXPECT_FLOAT_EQ(0.0f, Element(Var(m, "z"), 0));
  Up(f);
  Frames(1);
  EXPECT_FLOAT_EQ(0.0f, Element(Var(m, "z"), 15));
  // A tap joins nothing: the mouse's position from before the press is no
  // sweep.
  std::vector<float> before = Elements(Var(m, "x"));
  int32_t tx, ty, ox, oy;
  Point(m, 8, 0.5f, &tx, &ty);
  Point(m, 2, 0.9f, &ox, &oy);
  PointerRecord* mouse = Pointer_GetMouse();
  ASSERT_NE(nullptr, mouse);
  Pointer_MoveTo(mouse, ox, oy);
  Pointer_MoveTo(mouse, tx, ty);
  Pointer_SetButtons(mouse, PF_LEFT);
  Frames(1);
  std::vector<float> after = Elements(Var(m, "x"));
  for (int32_t k = 0; k < 16; k++) {
    if (k == 8) EXPECT_NEAR(0.5f, after[size_t(k)], 0.02f);
    else EXPECT_FLOAT_EQ(before[size_t(k)], after[size_t(k)]) << k;
  }
  Pointer_SetButtons(mouse, 0);
  Frames(1);
}

TEST_F(MultiSliderTest, GridStepsRoundBelowTheFirstStepAndRoundUpAbove) {
  MULTISLIDER* m = MakeSlider(4, 80, 150);
  SetInt(m, "grid", 1);
  SetInt(m, "grid_steps", 5);
  struct Case {
    float touch, want;
  } cases[] = {{0.1f, 0.0f}, {0.3f, 0.5f}, {0.2f, 0.25f}, {0.76f, 1.0f}, {1.0f, 1.0f}};
  for (const Case& k : cases) {
    int32_t x, y;
    Point(m, 1, k.touch, &x, &y);
    PointerRecord* f = Down(x, y);
    Frames(1);
    EXPECT_FLOAT_EQ(k.want, Element(Var(m, "x"), 1)) << k.touch;
    Up(f);
  }
}

TEST_F(MultiSliderTest, TheStringRestsAtHeightAndFollowsAFinger) {
  MULTISLIDER* m = MakeSlider(10, 100, 150);
  SetInt(m, "physic", 1);
  RuntimeExpression::setExpression(Var(m, "height"), "0.3");
  Frames(600);
  for (float v : Elements(Var(m, "x"))) EXPECT_NEAR(0.3f, v, 0.02f);
  int32_t x, y;
  Point(m, 5, 0.9f, &x, &y);
  PointerRecord* f = Down(x, y);
  Frames(600);
  std::vector<float> xs = Elements(Var(m, "x"));
  float finger = xs[5];
  EXPECT_NEAR(0.9f, finger, 0.05f);
  // Bars 0..5 aim along a line from the rest height to the finger, 5..9 back.
  for (int32_t k = 0; k <= 5; k++) EXPECT_NEAR(0.3f + (finger - 0.3f) * float(k) / 5.0f, xs[size_t(k)], 0.05f) << k;
  for (int32_t k = 5; k < 10; k++) {
    EXPECT_NEAR(finger + (0.3f - finger) * float(k - 5) / 4.0f, xs[size_t(k)], 0.05f) << k;
  }
  EXPECT_FLOAT_EQ(1.0f, Element(Var(m, "z"), 5));
  Up(f);
}

TEST_F(MultiSliderTest, LightsRepeatAndColoursSurviveAnotherBarCount) {
  MULTISLIDER* m = MakeSlider(4, 80, 150);
  RuntimeExpression* light = Var(m, "light");
  RuntimeExpression::setExpression(light, "");
  light->outputFloats()[0] = 1.0f;
  light->outputFloats()[1] = -1.0f;
  RuntimeExpression::setCount(light, 2);
  Frames(1);
  EXPECT_EQ((std::vector<int32_t>{64, -64, 64, -64}),
            (std::vector<int32_t>{m->lightByte[0], m->lightByte[1], m->lightByte[2], m->lightByte[3]}));
  std::vector<int32_t> got;
  EXPECT_EQ(0, gridtest::SetInts(m, "colors", {1}));  // multicolor off
  SetInt(m, "multicolor", 1);
  EXPECT_FALSE(gridtest::GetInts(m, "colors", 4, &got));  // none held yet
  EXPECT_EQ(1, gridtest::SetInts(m, "colors", {0x10, 0x20, 0x30}));
  SetInt(m, "nbr", 2);
  EXPECT_TRUE(gridtest::GetInts(m, "colors", 8, &got));
  EXPECT_EQ((std::vector<int32_t>{0x10, 0x20}), got);
}

TEST_F(MultiSliderTest, ARefusedResizeKeepsSweepsInsideTheArrays) {
  MULTISLIDER* m = MakeSlider(2, 40, 150);
  runtime_->budget.limit = uint64_t(runtime_->budget.used);
  SetInt(m, "nbr", 64);
  ASSERT_EQ(2, Var(m, "x")->capacity());
  MultiSlider_GetLayout(m, m->rect.width, m->rect.height, &layout_);
  int32_t x0, y0, x1, y1;
  Point(m, 0, 0.1f, &x0, &y0);
  Point(m, 63, 0.9f, &x1, &y1);
  PointerRecord* f = Down(x0, y0);
  Frames(1);
  Move(f, x1, y1);
  Frames(1);
  Up(f);
  std::vector<uint32_t> pixels = Paint(m, m->rect.width, m->rect.height);
  EXPECT_EQ(size_t(m->rect.width * m->rect.height), pixels.size());
}

TEST_F(MultiSliderTest, GoldenPictures) {
  struct Case {
    const char* name;
    int32_t horizontal, bipolar, grid;
  } cases[] = {{"multislider_vertical", 0, 0, 1}, {"multislider_horizontal", 1, 0, 0},
               {"multislider_bipolar", 0, 1, 0}};
  for (const Case& k : cases) {
    MULTISLIDER* m = MakeSlider(6, k.horizontal ? 60 : 56, k.horizontal ? 56 : 60, k.horizontal);
    SetInt(m, "bipolar", k.bipolar);
    SetInt(m, "grid", k.grid);
    SetInt(m, "grid_steps", 4);
    RuntimeExpression* x = Var(m, "x");
    const float values[6] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    Object_From(m)->objectFlags |= OBJECT_ASSIGNED;
    for (int32_t i = 0; i < 6; i++) x->outputFloats()[i] = x->scriptFloats()[i] = values[i];
    RuntimeExpression::setExpression(Var(m, "light"), "0.5");
    Frames(1);
    Golden_Expect(k.name, Paint(m, m->rect.width, m->rect.height), m->rect.width, m->rect.height);
    Window_Destroy(m);
  }
}

}  // namespace
