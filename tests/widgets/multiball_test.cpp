// The multiball through a real runtime: cursor and polyphony modes with
// their takeovers, envelopes on the injected clock, disabled balls, zoom,
// grid, the accessors and golden pictures.
#include <cmath>
#include <string>
#include <vector>

#include "common/golden.h"
#include "grid_helper.h"
#include "widgets/multiball.h"
#include "widgets/widget_testing.h"
#include "widgets_helper.h"

namespace {

using gridtest::Element;
using gridtest::Elements;
using wtest::WidgetTest;

class MultiballTest : public WidgetTest {
 protected:
  MULTIBALL* MakeBalls(int32_t nbr, int32_t w = 232, int32_t h = 232) {
    WINDOW* win = Make("Multiball", "m", 100, 100, w, h);
    EXPECT_NE(nullptr, win);
    MULTIBALL* m = static_cast<MULTIBALL*>(win);
    SetInt(m, "nbr", nbr);
    SetInt(m, "physic", 0);
    return m;
  }
  // Desktop point of (u, v) in the full view.
  void At(MULTIBALL* m, float u, float v, int32_t* x, int32_t* y) {
    int32_t bw, bh;
    Multiball_ButtonSize(&bw, &bh);
    Rect s;
    Window_GetScreenRect(m, &s);
    int32_t uw = s.width - bw - 4, uh = s.height - bh - 4;
    *x = s.x + bw / 2 + 2 + int32_t(std::lround(u * float(uw)));
    *y = s.y + uh + bh / 2 + 2 - int32_t(std::lround(v * float(uh)));
  }
  PointerRecord* DownAt(MULTIBALL* m, float u, float v) {
    int32_t x, y;
    At(m, u, v, &x, &y);
    return Down(x, y);
  }
  void Place(MULTIBALL* m, int32_t k, float u, float v) {
    RuntimeExpression* x = Var(m, "x");
    RuntimeExpression* y = Var(m, "y");
    x->outputFloats()[k] = x->scriptFloats()[k] = u;
    y->outputFloats()[k] = y->scriptFloats()[k] = v;
    m->balls[k].rest = {u, v};
  }
};

TEST_F(MultiballTest, LimitedIgnoresASecondTouchAndGetNewerTakesOverWithoutLeakingTheCount) {
  ASSERT_TRUE(Multiball_IsRegistered());
  MULTIBALL* m = MakeBalls(1, 50, 50);
  EXPECT_EQ(128, m->rect.width);
  struct Case {
    int32_t cursor;
    bool secondTakes;
  } cases[] = {{0, false}, {2, true}, {3, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cursor);
    SetInt(m, "cursor", k.cursor);
    PointerRecord* a = DownAt(m, 0.2f, 0.2f);
    Frames(1);
    EXPECT_NEAR(0.2f, Value(m, "x"), 0.01f);
    PointerRecord* b = DownAt(m, 0.8f, 0.7f);
    Frames(1);
    EXPECT_EQ(k.secondTakes ? 0u : WIDGET_CURSOR_TAG, Pointer_GetOwnerTag(a));
    EXPECT_EQ(k.secondTakes ? WIDGET_CURSOR_TAG : 0u, Pointer_GetOwnerTag(b));
    EXPECT_NEAR(k.secondTakes ? 0.8f : 0.2f, Value(m, "x"), 0.01f);
    EXPECT_EQ(1, m->total);
    Up(a);
    Up(b);
    Frames(1);
    EXPECT_EQ(0, m->total);
    EXPECT_EQ(0u, m->objectFlags & OBJECT_TOUCHED);
  }
}

TEST_F(MultiballTest, BarycentricSharesTheNearestBallAndAveragesItsTouches) {
  MULTIBALL* m = MakeBalls(2);
  Place(m, 0, 0.1f, 0.1f);
  Place(m, 1, 0.9f, 0.9f);
  PointerRecord* a = DownAt(m, 0.2f, 0.2f);
  PointerRecord* b = DownAt(m, 0.4f, 0.2f);
  Frames(1);
  EXPECT_EQ(0, Pointer_GetUserData(a));
  EXPECT_EQ(0, Pointer_GetUserData(b));
  EXPECT_NEAR(0.3f, Element(Var(m, "x"), 0), 0.01f);
  EXPECT_NEAR(0.9f, Element(Var(m, "x"), 1), 0.01f);
  Up(a);
  Up(b);
}

TEST_F(MultiballTest, EphemeralPolyphonyDecidesWhenEveryBallIsBusy) {
  struct Case {
    int32_t polyphony;
    bool taken;
  } cases[] = {{0, false}, {2, true}, {1, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.polyphony);
    MULTIBALL* m = MakeBalls(2);
    SetInt(m, "ephemere", 1);
    SetInt(m, "polyphony", k.polyphony);
    PointerRecord* a = DownAt(m, 0.1f, 0.1f);
    EXPECT_FLOAT_EQ(0.00001f, Element(Var(m, "z"), 0));  // the envelope starts above 0
    PointerRecord* b = DownAt(m, 0.9f, 0.9f);
    Frames(1);
    EXPECT_NEAR(0.1f, Element(Var(m, "x"), 0), 0.01f);  // balls appear at their touches
    EXPECT_NEAR(0.9f, Element(Var(m, "x"), 1), 0.01f);
    EXPECT_EQ((std::vector<float>{1, 1}), Elements(Var(m, "z")));
    PointerRecord* c = DownAt(m, 0.8f, 0.8f);
    Frames(1);
    EXPECT_EQ(k.taken ? WIDGET_CURSOR_TAG : 0u, Pointer_GetOwnerTag(c));
    if (k.polyphony == 2) {
      EXPECT_EQ(0u, Pointer_GetOwnerTag(b));  // the nearest busy ball changed hands
      EXPECT_NEAR(0.8f, Element(Var(m, "x"), 1), 0.01f);
    }
    EXPECT_EQ(2, m->total);
    Up(a);
    Up(b);
    Up(c);
    Frames(1);
    EXPECT_EQ(0, m->total);
    EXPECT_EQ((std::vector<float>{0, 0}), Elements(Var(m, "z")));
    Window_Destroy(m);
  }
}

TEST_F(MultiballTest, TheEnvelopeFollowsTheInjectedClock) {
  MULTIBALL* m = MakeBalls(1);
  RuntimeExpression::setExpression(Var(m, "attack"), "1");
  RuntimeExpression::setExpression(Var(m, "release"), "1");
  Frames(1);
  PointerRecord* f = DownAt(m, 0.5f, 0.5f);
  Frames(30);
  EXPECT_NEAR(0.5f, Value(m, "z"), 0.05f);
  Frames(40);
  EXPECT_FLOAT_EQ(1.0f, Value(m, "z"));
  Up(f);
  Frames(30);
  EXPECT_NEAR(0.5f, Value(m, "z"), 0.05f);
  Frames(40);
  EXPECT_FLOAT_EQ(0.0f, Value(m, "z"));
}

TEST_F(MultiballTest, ADisabledBallIsNeverTaken) {
  MULTIBALL* m = MakeBalls(2);
  SetInt(m, "cursor", 0);
  Place(m, 0, 0.1f, 0.1f);
  Place(m, 1, 0.9f, 0.9f);
  EXPECT_EQ(1, gridtest::SetInts(m, "ball_enable", {0}));
  PointerRecord* f = DownAt(m, 0.1f, 0.1f);
  EXPECT_EQ(1, Pointer_GetUserData(f));
  Up(f);
}

TEST_F(MultiballTest, ZoomFollowsTheFocusAndTheGridSnaps) {
  MULTIBALL* m = MakeBalls(1);
  Place(m, 0, 0.9f, 0.5f);
  SetFloat(m, "zoom", 2.0f);
  Frames(1);
  // The focus keeps its relative place in the view: 0.9 of the full view.
  EXPECT_FLOAT_EQ(0.45f, m->view[0]);
  EXPECT_FLOAT_EQ(0.95f, m->view[2]);
  Frames(5);
  EXPECT_FLOAT_EQ(0.45f, m->view[0]);
  SetFloat(m, "zoom", 1.0f);
  Frames(1);
  EXPECT_EQ((std::vector<float>{0, 0, 1, 1}), std::vector<float>(m->view, m->view + 4));
  SetInt(m, "grid", 1);
  gridtest::SetInts(m, "grid_steps", {5, 1});
  struct Case {
    float touch, want;
  } cases[] = {{0.1f, 0.0f}, {0.2f, 0.25f}, {0.45f, 0.5f}, {0.7f, 0.75f}, {0.95f, 1.0f}};
  for (const Case& k : cases) {
    PointerRecord* f = DownAt(m, k.touch, 0.5f);
    Frames(1);
    EXPECT_FLOAT_EQ(k.want, Value(m, "x")) << k.touch;
    Up(f);
  }
}

TEST_F(MultiballTest, AccessorTables) {
  MULTIBALL* m = MakeBalls(5);
  std::vector<int32_t> ints;
  EXPECT_FALSE(gridtest::GetInts(m, "colors", 5, &ints));  // multicolor off
  SetInt(m, "multicolor", 1);
  SetInt(m, "multilabel", 1);
  EXPECT_EQ(1, gridtest::SetInts(m, "colors", {0x10, 0x20, 0x30}));
  EXPECT_TRUE(gridtest::GetInts(m, "colors", 5, &ints));
  EXPECT_EQ((std::vector<int32_t>{0x10, 0x20, 0x30}), ints);
  EXPECT_EQ(1, gridtest::SetTexts(m, "labels", {"a", "b"}));
  std::vector<std::string> texts;
  EXPECT_TRUE(gridtest::GetTexts(m, "labels", 5, &texts));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), texts);
  struct Enable {
    std::vector<int32_t> set, get;
    uint32_t mask;  // bits past those given stay as they were
  } enables[] = {{{0, 1, 0}, {0, 1, 0, 1, 1}, 0xFFFFFFFAu},
                 {{1, 0, 1, 1, 0, 0, 0}, {1, 0, 1, 1, 0}, 0xFFFFFFEDu},
                 {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, 0xFFFFFFFFu}};
  for (const Enable& e : enables) {
    EXPECT_EQ(1, gridtest::SetInts(m, "ball_enable", e.set));
    EXPECT_TRUE(gridtest::GetInts(m, "ball_enable", 8, &ints));
    EXPECT_EQ(e.get, ints);
    EXPECT_EQ(e.mask, m->enableMask);
  }
  // Pressure: the held ball only; setting it fails.
  Place(m, 2, 0.5f, 0.5f);
  PointerRecord* f = DownAt(m, 0.5f, 0.5f);
  std::vector<Parser_Value> values(5);
  for (Parser_Value& v : values) v.init();
  int32_t count = 5;
  ASSERT_EQ(1, OBJECT::getAttributeValues(m, "pressure", values.data(), &count));
  ASSERT_EQ(5, count);
  for (int32_t i = 0; i < 5; i++) EXPECT_FLOAT_EQ(i == 2 ? 1.0f : 0.0f, values[size_t(i)].toFloat()) << i;
  EXPECT_EQ(0, OBJECT::setAttributeValues(m, "pressure", values.data(), &count));
  Up(f);
}

TEST_F(MultiballTest, ARefusedResizeAndStaleBallNumbersStayInTheArrays) {
  MULTIBALL* m = MakeBalls(3);
  Place(m, 2, 0.9f, 0.9f);
  SetInt(m, "cursor", 0);
  PointerRecord* f = DownAt(m, 0.9f, 0.9f);
  EXPECT_EQ(2, Pointer_GetUserData(f));
  SetInt(m, "nbr", 1);  // the finger's ball is gone
  Frames(2);
  runtime_->budget.limit = uint64_t(runtime_->budget.used);
  SetInt(m, "nbr", 10);
  EXPECT_EQ(1, Var(m, "x")->capacity());
  Frames(2);
  Up(f);
  Frames(1);
  EXPECT_EQ(0, m->total);
  std::vector<uint32_t> pixels = Paint(m, m->rect.width, m->rect.height);
  EXPECT_EQ(size_t(m->rect.width * m->rect.height), pixels.size());
}

TEST_F(MultiballTest, GoldenPictures) {
  MULTIBALL* m = MakeBalls(3, 128, 128);
  SetInt(m, "label", 2);
  SetInt(m, "grid", 1);
  gridtest::SetInts(m, "grid_steps", {3, 3});
  Place(m, 0, 0.2f, 0.3f);
  Place(m, 1, 0.6f, 0.8f);
  Place(m, 2, 0.9f, 0.1f);
  Frames(1);
  Golden_Expect("multiball_grid", Paint(m, 128, 128), 128, 128);
  SetFloat(m, "zoom", 3.0f);
  RuntimeExpression::setExpression(Var(m, "holdX"), "1");
  Frames(1);
  Golden_Expect("multiball_zoom_arrows", Paint(m, 128, 128), 128, 128);
}

}  // namespace
