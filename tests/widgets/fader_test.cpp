// The fader through a real runtime: sizes, touches in every cursor mode,
// grid, physics, values from outside and non-finite parameters.
#include <cmath>
#include <limits>

#include "widgets/fader.h"
#include "widgets/widget_testing.h"
#include "widgets_helper.h"

namespace {

using wtest::WidgetTest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class FaderTest : public WidgetTest {
 protected:
  // A vertical 60 x 250 fader at (100, 100) with physics off.
  FADER* MakeFader(const char* name = "f", int32_t x = 100) {
    WINDOW* w = Make("Fader", name, x, 100, 60, 250);
    EXPECT_NE(nullptr, w);
    FADER* f = static_cast<FADER*>(w);
    SetInt(f, "physic", 0);
    Fader_GetLayout(f, f->rect.width, f->rect.height, &layout_);
    return f;
  }
  // Desktop y of a value on the fader's travel.
  int32_t YAt(FADER* f, float v) const {
    Rect r;
    Window_GetScreenRect(f, &r);
    return r.y + layout_.top + layout_.travel - int32_t(std::lround(v * layout_.travel));
  }
  int32_t XMid(FADER* f) const {
    Rect r;
    Window_GetScreenRect(f, &r);
    return r.x + r.width / 2;
  }
  FaderLayout layout_;
};

TEST_F(FaderTest, RegistersAndAppliesItsMinimumSize) {
  ASSERT_TRUE(Fader_IsRegistered());
  WINDOW* v = Make("Fader", "v", 0, 0, 60, 120);
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(60, v->rect.width);
  EXPECT_EQ(200, v->rect.height);
  WINDOW* h = Make("Fader", "h", 0, 300, 300, 10);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(300, h->rect.width);
  EXPECT_EQ(24, h->rect.height);  // twice the horizontal track's height
  EXPECT_FLOAT_EQ(0.0f, Value(v, "x"));
  EXPECT_FLOAT_EQ(1.0f, Value(v, "attraction"));
}

TEST_F(FaderTest, LimitedKeepsTheFirstFingerAndCaptureDecidesSlideIn) {
  FADER* f = MakeFader();
  PointerRecord* a = Down(XMid(f), YAt(f, 0.25f));
  Frames(1);
  EXPECT_NEAR(0.25f, Value(f, "x"), 0.01f);
  EXPECT_FLOAT_EQ(1.0f, Value(f, "z"));
  PointerRecord* b = Down(XMid(f), YAt(f, 0.75f));  // refused: Limited
  Frames(1);
  EXPECT_NEAR(0.25f, Value(f, "x"), 0.01f);
  Up(a);  // raising the owner does not hand control to the second finger
  Frames(1);
  EXPECT_FLOAT_EQ(0.0f, Value(f, "z"));
  EXPECT_EQ(0u, f->objectFlags & OBJECT_TOUCHED);
  Up(b);

  // Capture on: a finger that slides in does not take the fader.
  PointerRecord* c = Down(20, YAt(f, 0.5f));
  Move(c, XMid(f), YAt(f, 0.5f));
  Frames(1);
  EXPECT_NEAR(0.25f, Value(f, "x"), 0.01f);
  Up(c);
  // Capture off: it does, and sliding out lets go.
  SetInt(f, "capture", 0);
  c = Down(20, YAt(f, 0.5f));
  Move(c, XMid(f), YAt(f, 0.5f));
  Frames(1);
  EXPECT_NEAR(0.5f, Value(f, "x"), 0.01f);
  Move(c, 20, YAt(f, 0.5f));
  Frames(1);
  EXPECT_FLOAT_EQ(0.0f, Value(f, "z"));
  Up(c);
}

TEST_F(FaderTest, BarycentricAveragesAndGetNewerTakesOver) {
  FADER* f = MakeFader();
  SetInt(f, "cursor", CURSOR_BARYCENTRIC);
  PointerRecord* a = Down(XMid(f), YAt(f, 0.2f));
  PointerRecord* b = Down(XMid(f), YAt(f, 0.8f));
  Frames(1);
  EXPECT_NEAR(0.5f, Value(f, "x"), 0.01f);
  Up(a);
  Up(b);
  Frames(1);
  EXPECT_EQ(0, f->touch.count);

  SetInt(f, "cursor", CURSOR_GET_NEWER);
  a = Down(XMid(f), YAt(f, 0.2f));
  Frames(1);
  b = Down(XMid(f), YAt(f, 0.9f));
  Frames(1);
  EXPECT_NEAR(0.9f, Value(f, "x"), 0.01f);
  EXPECT_EQ(1, f->touch.count);
  Up(a);
  Up(b);
  Frames(1);
  // Both raised: the widget is free and takes values from outside again.
  EXPECT_EQ(0u, f->objectFlags & OBJECT_TOUCHED);
  EXPECT_FLOAT_EQ(0.0f, Value(f, "z"));
  Assign(f, "x", 0.3f);
  Frames(3);
  EXPECT_FLOAT_EQ(0.3f, Value(f, "x"));
}

TEST_F(FaderTest, RefusedFingerPressesTheNeighbour) {
  FADER* f = MakeFader("f", 100);
  FADER* g = MakeFader("g", 200);
  SetInt(g, "capture", 0);
  PointerRecord* a = Down(XMid(f), YAt(f, 0.4f));
  PointerRecord* b = Down(XMid(f), YAt(f, 0.9f));  // refused by f
  Frames(1);
  Move(b, XMid(g), YAt(g, 0.6f));  // slides onto g, which takes slide-ins
  Frames(1);
  EXPECT_NEAR(0.4f, Value(f, "x"), 0.01f);
  EXPECT_NEAR(0.6f, Value(g, "x"), 0.01f);
  Up(a);
  Up(b);
}

TEST_F(FaderTest, CapOnlyNeedsTheCapAndMovesRelatively) {
  FADER* f = MakeFader();
  SetInt(f, "cursor", CURSOR_CAP_ONLY);
  Assign(f, "x", 0.5f);
  Frames(1);
  PointerRecord* far = Down(XMid(f), YAt(f, 0.5f) - 40);  // beyond cap + 10
  Frames(1);
  EXPECT_EQ(0, f->touch.count);
  Up(far);
  PointerRecord* on = Down(XMid(f), YAt(f, 0.5f) - 5);  // on the cap, off centre
  Frames(1);
  EXPECT_NEAR(0.5f, Value(f, "x"), 0.01f);  // no jump to the finger
  Move(on, XMid(f), YAt(f, 0.5f) - 5 - layout_.travel / 10);
  Frames(1);
  EXPECT_NEAR(0.6f, Value(f, "x"), 0.01f);
  Up(on);
}

TEST_F(FaderTest, RelativeTakesATouchAnywhereAndMovesByTheDisplacement) {
  FADER* f = MakeFader();
  SetInt(f, "cursor", CURSOR_RELATIVE);
  Assign(f, "x", 0.5f);
  Frames(1);
  PointerRecord* a = Down(XMid(f), YAt(f, 0.2f));  // far from the cap
  Frames(1);
  EXPECT_NEAR(0.5f, Value(f, "x"), 0.01f);
  PointerRecord* b = Down(XMid(f), YAt(f, 0.9f));  // a second finger is refused
  Move(a, XMid(f), YAt(f, 0.3f));
  Frames(1);
  EXPECT_NEAR(0.6f, Value(f, "x"), 0.01f);
  EXPECT_EQ(1, f->touch.count);
  Up(b);
  Up(a);
}

TEST_F(FaderTest, GridQuantisesAndBypassesPhysics) {
  FADER* f = MakeFader();
  SetInt(f, "physic", PHYSIC_MASS_SPRING);
  SetInt(f, "grid", 1);
  SetInt(f, "grid_steps", 5);
  PointerRecord* a = Down(XMid(f), YAt(f, 0.4f));
  Frames(1);
  EXPECT_FLOAT_EQ(0.5f, Value(f, "x"));
  Move(a, XMid(f), YAt(f, 0.1f));
  Frames(1);
  EXPECT_FLOAT_EQ(0.0f, Value(f, "x"));
  SetInt(f, "grid_steps", 1);  // one step: continuous
  Frames(1);
  Move(a, XMid(f), YAt(f, 0.33f));
  SetInt(f, "physic", 0);
  Frames(1);
  EXPECT_NEAR(0.33f, Value(f, "x"), 0.01f);
  Up(a);
}

TEST_F(FaderTest, InterpolationWithoutAttractionStaysAndOutsideValuesHold) {
  FADER* f = MakeFader();
  SetInt(f, "physic", PHYSIC_INTERPOLATE);
  ASSERT_EQ(1, RuntimeExpression::setExpression(Var(f, "attraction"), "0"));
  Frames(1);
  PointerRecord* a = Down(XMid(f), YAt(f, 0.8f));
  Frames(5);
  EXPECT_FLOAT_EQ(0.0f, Value(f, "x"));
  Assign(f, "x", 0.7f);  // ignored while touched
  Frames(1);
  EXPECT_FLOAT_EQ(0.0f, Value(f, "x"));
  Up(a);
  Assign(f, "x", 0.7f);  // applied and kept: no spring back
  Frames(10);
  EXPECT_FLOAT_EQ(0.7f, Value(f, "x"));
}

TEST_F(FaderTest, NonFiniteValuesLeaveFiniteOutputs) {
  FADER* f = MakeFader();
  SetInt(f, "physic", PHYSIC_MASS_SPRING);
  Assign(f, "x", kNaN);
  Frames(2);
  EXPECT_TRUE(std::isfinite(Value(f, "x")));
  Assign(f, "x", std::numeric_limits<float>::infinity());
  Var(f, "friction")->outputFloats()[0] = kNaN;
  Var(f, "speed")->outputFloats()[0] = kNaN;
  PointerRecord* a = Down(XMid(f), YAt(f, 0.5f));
  Frames(3);
  float x = Value(f, "x");
  EXPECT_TRUE(std::isfinite(x) && x >= 0.0f && x <= 1.0f) << x;
  Up(a);
}

TEST_F(FaderTest, ZoomStartsFromTheWholeRange) {
  FADER* f = MakeFader();
  SetFloat(f, "zoom", 4.0f);
  Frames(2);
  EXPECT_TRUE(std::isfinite(f->viewLow) && std::isfinite(f->viewHigh));
  EXPECT_NEAR(0.25f, f->viewHigh - f->viewLow, 1e-5);
  EXPECT_FLOAT_EQ(0.0f, f->viewLow);
}

}  // namespace
