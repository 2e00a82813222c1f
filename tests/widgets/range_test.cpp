// The range through a real runtime: end taking, the refused third finger,
// the swap, drag mode, springs, grid steps and golden pictures.
#include <cmath>
#include <vector>

#include "common/golden.h"
#include "grid_helper.h"
#include "widgets/range.h"
#include "widgets/widget_testing.h"
#include "widgets_helper.h"

namespace {

using gridtest::Element;
using gridtest::Elements;
using wtest::WidgetTest;

class RangeTest : public WidgetTest {
 protected:
  // A vertical 40 x 212 range: travel 188 pixels from y 12.
  RANGE* MakeRange(int32_t w = 40, int32_t h = 212) {
    WINDOW* win = Make("Range", "r", 100, 100, w, h);
    EXPECT_NE(nullptr, win);
    return static_cast<RANGE*>(win);
  }
  int32_t YAt(RANGE* r, float v) {
    Rect s;
    Window_GetScreenRect(r, &s);
    int32_t travel = s.height - 24;
    return s.y + 12 + travel - int32_t(std::lround(v * float(travel)));
  }
  int32_t XMid(RANGE* r) {
    Rect s;
    Window_GetScreenRect(r, &s);
    return s.x + s.width / 2;
  }
  void SetX(RANGE* r, float low, float high) {
    RuntimeExpression* x = Var(r, "x");
    x->outputFloats()[0] = x->scriptFloats()[0] = low;
    x->outputFloats()[1] = x->scriptFloats()[1] = high;
  }
};

TEST_F(RangeTest, FingersTakeTheNearerEndsAndAThirdIsLeftFree) {
  ASSERT_TRUE(Range_IsRegistered());
  RANGE* r = MakeRange();
  EXPECT_EQ((std::vector<float>{0.25f, 0.75f}), Elements(Var(r, "x")));
  PointerRecord* a = Down(XMid(r), YAt(r, 0.4f));  // nearer the low end
  PointerRecord* b = Down(XMid(r), YAt(r, 0.6f));  // the high end
  Frames(1);
  EXPECT_NEAR(0.4f, Element(Var(r, "x"), 0), 0.01f);
  EXPECT_NEAR(0.6f, Element(Var(r, "x"), 1), 0.01f);
  EXPECT_EQ((std::vector<float>{1, 1}), Elements(Var(r, "z")));
  PointerRecord* c = Down(XMid(r), YAt(r, 0.5f));
  EXPECT_EQ(0u, Pointer_GetOwnerTag(c));
  EXPECT_EQ(0, Pointer_IsCaptured(c));
  EXPECT_EQ(2, r->touch.count);
  Up(c);
  // Dragging the low end above the high end swaps them: the finger now
  // holds the high end.
  Move(a, XMid(r), YAt(r, 0.9f));
  Frames(1);
  EXPECT_NEAR(0.6f, Element(Var(r, "x"), 0), 0.01f);
  EXPECT_NEAR(0.9f, Element(Var(r, "x"), 1), 0.01f);
  EXPECT_EQ(a, r->highPointer);
  Move(a, XMid(r), YAt(r, 0.8f));
  Frames(1);
  EXPECT_NEAR(0.8f, Element(Var(r, "x"), 1), 0.01f);
  Up(a);
  Up(b);
  Frames(1);
  EXPECT_EQ((std::vector<float>{0, 0}), Elements(Var(r, "z")));
}

TEST_F(RangeTest, DragModeKeepsTheWidthAndStopsAtTheEdge) {
  RANGE* r = MakeRange();
  RuntimeExpression::setExpression(Var(r, "drag"), "1");
  Frames(1);
  PointerRecord* f = Down(XMid(r), YAt(r, 0.1f));
  Frames(1);
  Move(f, XMid(r), YAt(r, 0.6f));
  Frames(1);
  EXPECT_NEAR(0.5f, Element(Var(r, "x"), 0), 0.01f);
  EXPECT_NEAR(1.0f, Element(Var(r, "x"), 1), 0.01f);
  Move(f, XMid(r), YAt(r, 0.8f));
  Frames(1);
  EXPECT_NEAR(0.5f, Element(Var(r, "x"), 0), 0.01f);
  EXPECT_NEAR(1.0f, Element(Var(r, "x"), 1), 0.01f);
  EXPECT_EQ((std::vector<float>{1, 1}), Elements(Var(r, "z")));
  // A second finger is counted but moves nothing.
  PointerRecord* g = Down(XMid(r), YAt(r, 0.2f));
  Frames(1);
  EXPECT_EQ(2, r->touch.count);
  EXPECT_NEAR(0.5f, Element(Var(r, "x"), 0), 0.01f);
  Up(g);
  Up(f);
}

TEST_F(RangeTest, FreeEndsSpringToTheirRests) {
  struct Case {
    const char *low, *high;
  } cases[] = {{"0.1", "0.9"}, {"0.9", "0.1"}};
  for (const Case& k : cases) {
    RANGE* r = MakeRange();
    SetInt(r, "physic", 1);
    RuntimeExpression::setExpression(Var(r, "min_height"), k.low);
    RuntimeExpression::setExpression(Var(r, "max_height"), k.high);
    SetX(r, 0.5f, 0.5f);
    float farthest = 0.0f;
    for (int32_t i = 0; i < 600; i++) {
      Frames(1);
      farthest = std::fmax(farthest, Element(Var(r, "x"), 1));
    }
    EXPECT_NEAR(0.1f, Element(Var(r, "x"), 0), 0.02f) << k.low;
    EXPECT_NEAR(0.9f, Element(Var(r, "x"), 1), 0.02f) << k.low;
    EXPECT_GT(farthest, 0.9f);  // it overshoots before it settles
    Window_Destroy(r);
  }
}

TEST_F(RangeTest, GridStepsFloorTheLowEndAndCeilTheHighEnd) {
  RANGE* r = MakeRange();
  SetInt(r, "grid", 1);
  SetInt(r, "grid_steps", 5);
  struct Case {
    float low, high, touch;
    int32_t end;
    float want;
  } cases[] = {{0.25f, 0.75f, 0.3f, 0, 0.25f}, {0.0f, 0.5f, 0.3f, 1, 0.5f}, {0.0f, 1.0f, 0.95f, 1, 1.0f}};
  for (const Case& k : cases) {
    SetX(r, k.low, k.high);
    Frames(1);
    PointerRecord* f = Down(XMid(r), YAt(r, k.touch));
    Frames(1);
    EXPECT_FLOAT_EQ(k.want, Element(Var(r, "x"), k.end)) << k.touch;
    Up(f);
    Frames(1);
  }
}

TEST_F(RangeTest, NonFiniteValuesFromOutsideDrawAndStayInRange) {
  RANGE* r = MakeRange();
  Assign(r, "x", std::nanf(""));
  Frames(1);
  EXPECT_FLOAT_EQ(0.0f, Element(Var(r, "x"), 0));
  std::vector<uint32_t> pixels = Paint(r, r->rect.width, r->rect.height);
  EXPECT_EQ(size_t(r->rect.width * r->rect.height), pixels.size());
}

TEST_F(RangeTest, GoldenPictures) {
  RANGE* v = MakeRange(24, 96);
  EXPECT_EQ(120, v->rect.height);
  SetInt(v, "grid", 1);
  SetInt(v, "grid_steps", 5);
  SetX(v, 0.25f, 0.6f);
  Frames(1);
  Golden_Expect("range_vertical", Paint(v, v->rect.width, v->rect.height), v->rect.width,
                v->rect.height);
  WINDOW* win = Make("Range", "h", 200, 100, 120, 24);
  ASSERT_NE(nullptr, win);
  RANGE* h = static_cast<RANGE*>(win);
  SetInt(h, "horizontal", 1);
  SetX(h, 0.1f, 0.5f);
  RuntimeExpression::setExpression(Var(h, "light"), "0.5");
  Frames(1);
  Golden_Expect("range_horizontal", Paint(h, h->rect.width, h->rect.height), h->rect.width,
                h->rect.height);
}

}  // namespace
