// The knob and the ring area through a real runtime: sizes, polar, linear
// and endless turning, the shared graphics per size and the skin style,
// the ring area's circle, attractors and non-finite inputs.
#include <cmath>
#include <limits>

#include "widgets/knob.h"
#include "widgets/ringarea.h"
#include "widgets_helper.h"

namespace {

using wtest::WidgetTest;

class KnobTest : public WidgetTest {
 protected:
  KNOB* MakeKnob(const char* name, int32_t size, int32_t mode, int32_t type) {
    KNOB* k = static_cast<KNOB*>(Make("Knob", name, 100, 100, size, size));
    EXPECT_NE(nullptr, k);
    SetInt(k, "physic", 0);
    SetInt(k, "mode", mode);
    SetInt(k, "type", type);
    return k;
  }
  // Desktop point at a clock position (0: 12 o'clock, 3, 6, 9) on the knob.
  static void Clock(KNOB* k, int32_t hour, int32_t* x, int32_t* y) {
    Rect r;
    Window_GetScreenRect(k, &r);
    const int32_t d = k->rect.width, c = d / 2;
    const int32_t dx[] = {0, 0, 0, c, 0, 0, 0, 0, 0, -c, 0, 0};
    const int32_t dy[] = {-c, 0, 0, 0, 0, 0, c, 0, 0, 0, 0, 0};
    *x = r.x + c + dx[hour % 12];
    *y = r.y + c + dy[hour % 12];
  }
  void MoveTo(PointerRecord* p, KNOB* k, int32_t hour) {
    int32_t x, y;
    Clock(k, hour, &x, &y);
    Move(p, x, y);
    Frames(1);
  }
  PointerRecord* DownAt(KNOB* k, int32_t hour) {
    int32_t x, y;
    Clock(k, hour, &x, &y);
    PointerRecord* p = Down(x, y);
    Frames(1);
    return p;
  }
};

TEST_F(KnobTest, SizeIsASquareOfAtLeast48) {
  ASSERT_TRUE(Knob_IsRegistered());
  WINDOW* k = Make("Knob", "k", 0, 0, 40, 40);
  ASSERT_NE(nullptr, k);
  EXPECT_EQ(48, k->rect.width);
  EXPECT_EQ(48, k->rect.height);
  EXPECT_FLOAT_EQ(0.7f, Value(k, "x"));
}

TEST_F(KnobTest, PolarJumpsToTheFingerAndHoldsPastTheEnd) {
  KNOB* k = MakeKnob("k", 100, 1, KNOB_STANDARD);
  PointerRecord* p = DownAt(k, 9);
  const float g = Knob_GapAngle(), S = Knob_Sweep();
  EXPECT_NEAR((1.5707963f - g) / S, Value(k, "x"), 0.01f);
  EXPECT_NEAR(0.206f, Value(k, "x"), 0.002f);
  for (int turn = 0; turn < 2; turn++) {
    for (int hour : {0, 3, 6, 9}) MoveTo(p, k, hour);
  }
  MoveTo(p, k, 0);
  MoveTo(p, k, 3);
  MoveTo(p, k, 6);
  EXPECT_FLOAT_EQ(1.0f, Value(k, "x"));
  MoveTo(p, k, 3);  // back to the arc: the knob follows again
  EXPECT_NEAR((4.712389f - g) / S, Value(k, "x"), 0.01f);
  Up(p);
  Frames(1);
  EXPECT_FLOAT_EQ(0.0f, Value(k, "z"));
}

TEST_F(KnobTest, EndlessAddsOnePerTurnAndLinearAddsAThirdPerDiameter) {
  KNOB* k = MakeKnob("e", 100, 1, KNOB_ENDLESS);
  PointerRecord* p = DownAt(k, 9);
  for (int turn = 0; turn < 2; turn++) {
    for (int hour : {0, 3, 6, 9}) MoveTo(p, k, hour);
  }
  EXPECT_NEAR(2.7f, Value(k, "x"), 0.01f);
  Up(p);
  Frames(1);

  KNOB* l = MakeKnob("l", 100, 0, KNOB_STANDARD);
  l->rect.x = 300;
  Window_SetRect(l, 300, 100, 100, 100, 0);
  SetInt(l, "physic", PHYSIC_INTERPOLATE);  // counts as none in linear mode
  Rect r;
  Window_GetScreenRect(l, &r);
  PointerRecord* q = Down(r.x + 50, r.y + 60);
  Frames(1);
  Move(q, r.x + 50, r.y + 10);
  Frames(1);
  EXPECT_NEAR(0.7f + 0.165f, Value(l, "x"), 0.005f);
  Up(q);
}

TEST_F(KnobTest, GraphicsAreSharedPerDiameterBoundedAndRebuiltOnStyle) {
  WidgetGraphicsCache* cache = Knob_Cache();
  int32_t before = WidgetCache_Count(cache);
  KNOB* a = MakeKnob("a", 64, 1, 0);
  KNOB* b = MakeKnob("b", 64, 1, 0);
  ASSERT_NE(nullptr, a->graphics);
  EXPECT_EQ(a->graphics, b->graphics);
  EXPECT_EQ(before + 1, WidgetCache_Count(cache));
  Window_Destroy(b);
  EXPECT_EQ(before + 1, WidgetCache_Count(cache));
  EXPECT_EQ(1, a->graphics->refs);

  Bitmap* ring = a->graphics->bitmaps[0];
  ASSERT_NE(nullptr, ring);
  int32_t old = cache->style;
  WidgetCache_SetStyle(cache, old == 0 ? 2 : 0);  // Classic or Flat adds the outline rings
  EXPECT_NE(nullptr, a->graphics->bitmaps[1]);
  WidgetCache_SetStyle(cache, old);

  KNOB* huge = MakeKnob("huge", 20000, 1, 0);
  ASSERT_NE(nullptr, huge);
  EXPECT_EQ(nullptr, huge->graphics);  // past the bound: nothing made
  Frames(1);
  Window_Destroy(a);
  Window_Destroy(huge);
  EXPECT_EQ(before, WidgetCache_Count(cache));
}

TEST_F(KnobTest, SkinDescriptionPicksTheStyle) {
  struct {
    const char* text;
    int32_t style;
  } cases[] = {{nullptr, 1},
               {"<skin><style name=\"Flat\"/></skin>", 2},
               {"<style name=\"Classic\"/><style name=\"Shaded\"/>", 3},
               {"<style name=\"flat\"/>", 1},
               {"<style name=\"Classic\"/><style name=\"Other\"/>", 0},
               {"<broken", 1}};
  for (const auto& c : cases) EXPECT_EQ(c.style, WidgetSkin_ReadStyle(c.text)) << (c.text ? c.text : "null");
}

class RingAreaTest : public WidgetTest {};

TEST_F(RingAreaTest, SquareOf128AndTheBallStaysInTheCircle) {
  ASSERT_TRUE(RingArea_IsRegistered());
  RINGAREA* w = static_cast<RINGAREA*>(Make("RingArea", "r", 100, 100, 100, 60));
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(128, w->rect.width);
  EXPECT_EQ(128, w->rect.height);
  Rect r;
  Window_GetScreenRect(w, &r);
  PointerRecord* p = Down(r.x + 2, r.y + 2);  // the corner, outside the circle
  Frames(1);
  EXPECT_FLOAT_EQ(1.0f, Value(w, "z"));
  for (int i = 0; i < 200; i++) {
    Frames(1);
    float dx = Value(w, "x") - 0.5f, dy = Value(w, "y") - 0.5f;
    ASSERT_LE(dx * dx + dy * dy, 0.25f + 1e-4f) << i;
  }
  EXPECT_LT(Value(w, "x"), 0.3f);
  EXPECT_GT(Value(w, "y"), 0.7f);
  Up(p);
  Frames(1);
  EXPECT_FLOAT_EQ(0.0f, Value(w, "z"));
}

TEST_F(RingAreaTest, AttractorsPullAndNonFiniteInputsStayFinite) {
  RINGAREA* w = static_cast<RINGAREA*>(Make("RingArea", "r", 100, 100, 128, 128));
  ASSERT_NE(nullptr, w);
  Assign(w, "x", 0.9f);
  Frames(400);
  EXPECT_NEAR(0.5f, Value(w, "x"), 0.02f);
  EXPECT_NEAR(0.5f, Value(w, "y"), 0.02f);
  ASSERT_EQ(1, RuntimeExpression::setExpression(Var(w, "attraction_x"), "{0, 1}"));
  ASSERT_EQ(1, RuntimeExpression::setExpression(Var(w, "attraction_y"), "{0.5, 0.5}"));
  Assign(w, "x", 0.2f);
  Frames(400);
  EXPECT_NEAR(0.5f, Value(w, "x"), 0.02f);
  EXPECT_EQ(2, w->markCount);

  // An attractor at 3 pulls as one at 2; its mark stays inside the window.
  ASSERT_EQ(1, RuntimeExpression::setExpression(Var(w, "attraction_x"), "3"));
  ASSERT_EQ(1, RuntimeExpression::setExpression(Var(w, "attraction_y"), "0.5"));
  Frames(300);
  EXPECT_NEAR(1.0f, Value(w, "x"), 0.02f);  // the circle's right edge
  EXPECT_EQ(1, w->markCount);
  EXPECT_EQ(w->rect.width, w->marks[0][0]);

  const float bad = std::numeric_limits<float>::quiet_NaN();
  Var(w, "attraction_x")->outputFloats()[0] = bad;
  Var(w, "friction")->outputFloats()[0] = std::numeric_limits<float>::infinity();
  Assign(w, "y", bad);
  Frames(5);
  EXPECT_TRUE(std::isfinite(Value(w, "x")));
  EXPECT_TRUE(std::isfinite(Value(w, "y")));
}

}  // namespace
