// The breakpoint widget through a real runtime: the starting triangle,
// ordering, adding and removing by touch (and the 65th point refused),
// sliding onto a point, renumbered fingers, holds, Super-Spring, zoom and
// pan, and golden pictures.
#include <cmath>
#include <vector>

#include "common/golden.h"
#include "grid_helper.h"
#include "widgets/breakpoint.h"
#include "widgets/widget_testing.h"
#include "widgets_helper.h"

namespace {

using gridtest::Element;
using gridtest::Elements;
using wtest::WidgetTest;

class BreakpointTest : public WidgetTest {
 protected:
  BREAKPOINT* MakeBreakpoint(int32_t w = 216, int32_t h = 216) {
    WINDOW* win = Make("Breakpoint", "b", 100, 100, w, h);
    EXPECT_NE(nullptr, win);
    BREAKPOINT* b = static_cast<BREAKPOINT*>(win);
    SetInt(b, "physic", 0);
    return b;
  }
  // Desktop point of (u, v) in the full view.
  void At(BREAKPOINT* b, float u, float v, int32_t* x, int32_t* y) {
    int32_t pw, ph;
    Breakpoint_PointSize(&pw, &ph);
    Rect s;
    Window_GetScreenRect(b, &s);
    int32_t tx = s.width - pw - 10, ty = s.height - ph - 10;
    *x = s.x + pw / 2 + 5 + int32_t(std::lround(u * float(tx)));
    *y = s.y + ph / 2 + 5 + ty - int32_t(std::lround(v * float(ty)));
  }
  PointerRecord* DownAt(BREAKPOINT* b, float u, float v, bool twice = false) {
    int32_t x, y;
    At(b, u, v, &x, &y);
    PointerRecord* p = Pointer_Create(x, y, 0, 1);
    EXPECT_NE(nullptr, p);
    if (p) Pointer_SetButtons(p, PF_LEFT | (twice ? PF_DOUBLE : 0));
    return p;
  }
  void MoveTo(BREAKPOINT* b, PointerRecord* p, float u, float v) {
    int32_t x, y;
    At(b, u, v, &x, &y);
    Move(p, x, y);
  }
};

TEST_F(BreakpointTest, StartsAsATriangleAndKeepsPointsInXOrder) {
  ASSERT_TRUE(Breakpoint_IsRegistered());
  BREAKPOINT* b = MakeBreakpoint(100, 100);
  EXPECT_EQ(128, b->rect.width);
  EXPECT_EQ((std::vector<float>{0.0f, 0.5f, 1.0f}), Elements(Var(b, "x")));
  EXPECT_EQ((std::vector<float>{0.0f, 1.0f, 0.0f}), Elements(Var(b, "y")));
  Frames(1);
  PointerRecord* f = DownAt(b, 0.0f, 0.0f);
  MoveTo(b, f, 0.8f, 0.3f);
  Frames(1);
  EXPECT_FLOAT_EQ(0.5f, Element(Var(b, "x"), 0));  // stopped at its neighbour
  EXPECT_NEAR(0.3f, Element(Var(b, "y"), 0), 0.01f);
  EXPECT_EQ((std::vector<float>{1, 0, 0}), Elements(Var(b, "z")));
  Up(f);
  Frames(1);
  EXPECT_EQ((std::vector<float>{0, 0, 0}), Elements(Var(b, "z")));
}

TEST_F(BreakpointTest, DoubleTapsAddAndRemovePointsAndTheSixtyFifthIsRefused) {
  BREAKPOINT* b = MakeBreakpoint();
  SetInt(b, "editable", 1);
  Frames(1);
  struct Step {
    float u, v;
    std::vector<float> x;
  } steps[] = {
      {0.25f, 0.5f, {0.0f, 0.25f, 0.5f, 1.0f}},  // inserted in x order
      {0.5f, 1.0f, {0.0f, 0.25f, 1.0f}},         // on a point: removed
      {0.75f, 0.2f, {0.0f, 0.25f, 0.75f, 1.0f}},
  };
  for (const Step& k : steps) {
    PointerRecord* f = DownAt(b, k.u, k.v, true);
    Up(f);
    Frames(1);
    std::vector<float> x = Elements(Var(b, "x"));
    ASSERT_EQ(k.x.size(), x.size());
    for (size_t i = 0; i < x.size(); i++) EXPECT_NEAR(k.x[i], x[i], 0.01f) << i;
  }
  EXPECT_EQ(4, b->nbr);
  // A plain tap does not edit; with edit 1 it does.
  Up(DownAt(b, 0.5f, 0.9f));
  Frames(1);
  EXPECT_EQ(4, Var(b, "x")->count());
  RuntimeExpression::setExpression(Var(b, "edit"), "1");
  Frames(1);
  Up(DownAt(b, 0.5f, 0.9f));
  Frames(1);
  EXPECT_EQ(5, Var(b, "x")->count());
  // 64 points: one more is refused.
  SetInt(b, "nbr", 64);
  Frames(1);
  EXPECT_EQ(64, Var(b, "x")->count());
  Up(DownAt(b, 0.6f, 0.6f));
  Frames(1);
  EXPECT_EQ(64, Var(b, "x")->count());
  // The last point is never removed: a tap on it adds one beside it.
  SetInt(b, "nbr", 1);
  Frames(1);
  Up(DownAt(b, Element(Var(b, "x"), 0), Element(Var(b, "y"), 0)));
  Frames(1);
  EXPECT_EQ(2, Var(b, "x")->count());
}

TEST_F(BreakpointTest, AFingerSlidesOntoAPointAndKeepsItsPointWhenAnEarlierOneGoes) {
  BREAKPOINT* b = MakeBreakpoint();
  SetInt(b, "editable", 1);
  Frames(1);
  PointerRecord* f = DownAt(b, 0.9f, 0.5f);  // far from every point
  Frames(1);
  EXPECT_EQ((std::vector<float>{0, 0, 0}), Elements(Var(b, "z")));
  MoveTo(b, f, 0.97f, 0.03f);  // near point 2 at (1, 0)
  Frames(1);
  EXPECT_EQ((std::vector<float>{0, 0, 1}), Elements(Var(b, "z")));
  // Another finger removes point 0: the first finger now holds point 1.
  Up(DownAt(b, 0.0f, 0.0f, true));
  Frames(1);
  ASSERT_EQ(2, Var(b, "x")->count());
  EXPECT_EQ(1, Pointer_GetUserData(f));
  MoveTo(b, f, 0.8f, 0.4f);
  Frames(1);
  EXPECT_NEAR(0.8f, Element(Var(b, "x"), 1), 0.01f);
  EXPECT_NEAR(0.4f, Element(Var(b, "y"), 1), 0.01f);
  // Removing the point it holds leaves the finger without one.
  Up(DownAt(b, 0.8f, 0.4f, true));
  Frames(1);
  EXPECT_EQ(1, Var(b, "x")->count());
  EXPECT_EQ(BREAKPOINT_NO_POINT, Pointer_GetUserData(f));
  Up(f);
}

TEST_F(BreakpointTest, HoldYFreezesOnlyTheMiddlePoint) {
  BREAKPOINT* b = MakeBreakpoint();
  SetInt(b, "free", 1);
  RuntimeExpression* hold = Var(b, "holdY");
  RuntimeExpression::resize(hold, 3, 0);
  RuntimeExpression::setExpression(hold, "");
  hold->outputFloats()[0] = 0.0f;
  hold->outputFloats()[1] = 1.0f;
  hold->outputFloats()[2] = 0.0f;
  RuntimeExpression::setCount(hold, 3);
  Frames(1);
  PointerRecord* a = DownAt(b, 0.5f, 1.0f);
  PointerRecord* c = DownAt(b, 1.0f, 0.0f);
  MoveTo(b, a, 0.4f, 0.2f);
  MoveTo(b, c, 0.9f, 0.6f);
  Frames(1);
  EXPECT_NEAR(0.4f, Element(Var(b, "x"), 1), 0.01f);
  EXPECT_FLOAT_EQ(1.0f, Element(Var(b, "y"), 1));
  EXPECT_NEAR(0.6f, Element(Var(b, "y"), 2), 0.01f);
  EXPECT_EQ(2u, b->heldY);
  Up(a);
  Up(c);
}

TEST_F(BreakpointTest, SuperSpringSettlesAtTheRestLength) {
  BREAKPOINT* b = MakeBreakpoint();
  SetInt(b, "physic", 3);
  SetInt(b, "free", 1);
  RuntimeExpression::setExpression(Var(b, "rest"), "0.2");
  RuntimeExpression::setExpression(Var(b, "friction"), "0.5");
  Frames(900);
  std::vector<float> x = Elements(Var(b, "x")), y = Elements(Var(b, "y"));
  for (int32_t i = 0; i < 2; i++) {
    float d = std::hypot(x[size_t(i + 1)] - x[size_t(i)], y[size_t(i + 1)] - y[size_t(i)]);
    EXPECT_NEAR(0.2f, d, 0.03f) << i;
  }
}

TEST_F(BreakpointTest, ZoomHalvesTheViewAroundTheHeldPointAndEmptySpacePans) {
  BREAKPOINT* b = MakeBreakpoint();
  SetFloat(b, "zoom", 2.0f);
  Frames(1);
  EXPECT_EQ((std::vector<float>{0, 0, 1, 1}), std::vector<float>(b->view, b->view + 4));  // no anchor yet
  PointerRecord* f = DownAt(b, 0.5f, 1.0f);
  Frames(1);
  EXPECT_FLOAT_EQ(0.25f, b->view[0]);
  EXPECT_FLOAT_EQ(0.75f, b->view[2]);
  EXPECT_FLOAT_EQ(0.5f, b->view[1]);
  EXPECT_FLOAT_EQ(1.0f, b->view[3]);
  Up(f);
  Frames(1);
  // A finger on empty space drags the view.
  int32_t x, y;
  At(b, 0.1f, 0.1f, &x, &y);
  PointerRecord* g = Down(x, y);
  Frames(1);
  EXPECT_EQ(g, b->viewDrag);
  Move(g, x + 40, y);
  Frames(1);
  EXPECT_LT(b->view[0], 0.25f);
  EXPECT_NEAR(0.5f, b->view[2] - b->view[0], 1e-5f);
  Up(g);
  // Zoom off: the full view again.
  SetFloat(b, "zoom", 1.0f);
  Frames(1);
  EXPECT_EQ((std::vector<float>{0, 0, 1, 1}), std::vector<float>(b->view, b->view + 4));
}

TEST_F(BreakpointTest, GoldenPictures) {
  BREAKPOINT* b = MakeBreakpoint(128, 128);
  Frames(1);
  Golden_Expect("breakpoint_triangle", Paint(b, 128, 128), 128, 128);
  SetInt(b, "grid", 1);
  gridtest::SetInts(b, "grid_steps", {5, 3});
  RuntimeExpression::setExpression(Var(b, "holdX"), "1");
  SetFloat(b, "zoom", 2.0f);
  b->anchor = 1;
  Frames(1);
  Golden_Expect("breakpoint_grid_zoom", Paint(b, 128, 128), 128, 128);
}

}  // namespace
