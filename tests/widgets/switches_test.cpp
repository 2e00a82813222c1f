// Switches through a real runtime: toggling, radio and paint gestures,
// the title strip, a refused resize, the lists and golden pictures.
#include <string>
#include <vector>

#include "common/golden.h"
#include "grid_helper.h"
#include "widgets/switches.h"
#include "widgets/widget_testing.h"
#include "widgets_helper.h"

namespace {

using gridtest::Elements;
using wtest::WidgetTest;

class SwitchesTest : public WidgetTest {
 protected:
  SWITCHES* MakeSwitches(int32_t columns, int32_t rows, int32_t w = 160, int32_t h = 40) {
    WINDOW* win = Make("Switches", "s", 100, 100, w, h);
    EXPECT_NE(nullptr, win);
    SWITCHES* s = static_cast<SWITCHES*>(win);
    SetInt(s, "column", columns);
    SetInt(s, "row", rows);
    return s;
  }
  void Centre(SWITCHES* s, int32_t i, int32_t* x, int32_t* y) {
    int32_t top = (s->label & 1) ? Widget_TitleStripHeight(s) : 0;
    gridtest::CellCentre(s, top, s->row, s->column, i / s->column, i % s->column, x, y);
  }
  void Tap(SWITCHES* s, int32_t i) {
    int32_t x, y;
    Centre(s, i, &x, &y);
    Up(Down(x, y));
  }
  std::vector<float> X(SWITCHES* s) { return Elements(Var(s, "x")); }
};

TEST_F(SwitchesTest, TapsToggleAndRadioKeepsExactlyOneOn) {
  ASSERT_TRUE(Switches_IsRegistered());
  SWITCHES* s = MakeSwitches(4, 1);
  struct Step {
    int32_t radio, tap;
    std::vector<float> want;
  } steps[] = {
      {0, 1, {0, 1, 0, 0}}, {0, 2, {0, 1, 1, 0}}, {0, 1, {0, 0, 1, 0}},
      {1, 3, {0, 0, 0, 1}}, {1, 3, {0, 0, 0, 1}}, {1, 0, {1, 0, 0, 0}},
  };
  for (const Step& k : steps) {
    SCOPED_TRACE(testing::Message() << "radio " << k.radio << " tap " << k.tap);
    if (s->radio != k.radio) SetInt(s, "radio", k.radio);
    Tap(s, k.tap);
    Frames(1);
    EXPECT_EQ(k.want, X(s));
  }
}

TEST_F(SwitchesTest, PaintWritesTheFirstSwitchsNewValueOverEveryCrossedSwitch) {
  SWITCHES* s = MakeSwitches(4, 1);
  SetInt(s, "paint", 1);
  int32_t x[4], y[4];
  for (int32_t i = 0; i < 4; i++) Centre(s, i, &x[i], &y[i]);
  PointerRecord* f = Down(x[0], y[0]);
  for (int32_t i = 1; i < 3; i++) Move(f, x[i], y[i]);
  Frames(1);
  EXPECT_EQ((std::vector<float>{1, 1, 1, 0}), X(s));
  // A second finger pressing meanwhile paints instead of toggling.
  Up(Down(x[3], y[3]));
  EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), X(s));
  Up(f);
  // Starting on an on switch clears what the finger crosses.
  f = Down(x[1], y[1]);
  Move(f, x[2], y[2]);
  Move(f, x[3], y[3]);
  Up(f);
  Frames(1);
  EXPECT_EQ((std::vector<float>{1, 0, 0, 0}), X(s));
}

TEST_F(SwitchesTest, TheTitleStripAndARefusedResizeChangeNothing) {
  SWITCHES* s = MakeSwitches(2, 1, 100, 40);
  SetInt(s, "label", 1);
  Rect r;
  Window_GetScreenRect(s, &r);
  Up(Down(r.x + 10, r.y + 1));
  Frames(1);
  EXPECT_EQ((std::vector<float>{0, 0}), X(s));
  const uint64_t limit = runtime_->budget.limit;
  runtime_->budget.limit = uint64_t(runtime_->budget.used);
  SetInt(s, "row", 16);
  SetInt(s, "column", 16);
  ASSERT_EQ(2, Var(s, "x")->capacity());
  SetInt(s, "radio", 1);
  Window_GetScreenRect(s, &r);
  Up(Down(r.x + r.width - 2, r.y + r.height - 2));  // a switch past the arrays
  Up(Down(r.x + 2, r.y + Widget_TitleStripHeight(s) + 2));
  Frames(1);
  EXPECT_EQ((std::vector<float>{1, 0}), X(s));
  // Drawn, its two switches look as the first two of the same grid with
  // room for every switch (the first on, the second off); the cells past
  // the arrays are left undrawn, all alike.
  runtime_->budget.limit = limit;
  SWITCHES* room = static_cast<SWITCHES*>(Make("Switches", "room", 300, 100, 100, 40));
  ASSERT_NE(nullptr, room);
  SetInt(room, "label", 1);
  SetInt(room, "row", 16);
  SetInt(room, "column", 16);
  SetInt(room, "radio", 1);
  ASSERT_EQ(256, Var(room, "x")->capacity());
  Window_GetScreenRect(room, &r);
  Up(Down(r.x + 2, r.y + Widget_TitleStripHeight(room) + 2));
  Frames(1);
  ASSERT_EQ(1.0f, X(room)[0]);
  const std::vector<uint32_t> full = Paint(room, room->rect.width, room->rect.height);
  const std::vector<uint32_t> refused = Paint(s, s->rect.width, s->rect.height);
  Window_GetScreenRect(s, &r);
  auto At = [&](const std::vector<uint32_t>& pixels, int32_t i) {
    int32_t x = 0, y = 0;
    Centre(s, i, &x, &y);
    return pixels[size_t(y - r.y) * size_t(s->rect.width) + size_t(x - r.x)];
  };
  EXPECT_EQ(At(full, 0), At(refused, 0)) << "the first switch on";
  EXPECT_EQ(At(full, 1), At(refused, 1)) << "the second off";
  EXPECT_NE(At(refused, 0), At(refused, 1));
  for (int32_t i = 2; i < 256; i++) {
    EXPECT_EQ(At(refused, 2), At(refused, i)) << i;
    EXPECT_NE(At(full, i), At(refused, i)) << i;
  }
}

TEST_F(SwitchesTest, ListsAreSizedToTheSwitchCount) {
  SWITCHES* s = MakeSwitches(2, 2, 80, 80);
  SetInt(s, "multicolor", 1);
  EXPECT_EQ(1, gridtest::SetInts(s, "colors", {5, 6, 7, 8, 9}));
  std::vector<int32_t> got;
  EXPECT_TRUE(gridtest::GetInts(s, "colors", 10, &got));
  EXPECT_EQ((std::vector<int32_t>{5, 6, 7, 8}), got);
  EXPECT_EQ(0, gridtest::SetTexts(s, "labels", {"a"}));  // multilabel off
  SetInt(s, "multicolor", 0);
  EXPECT_FALSE(gridtest::GetInts(s, "colors", 10, &got));
}

TEST_F(SwitchesTest, GoldenPictures) {
  // Cells 24 high (even bottom band) with numbers and a title strip.
  SWITCHES* s = MakeSwitches(4, 2, 96, 48);
  SetInt(s, "label", 3);
  Tap(s, 1);
  Tap(s, 6);
  RuntimeExpression::setExpression(Var(s, "light"), "0.5");
  Frames(1);
  Golden_Expect("switches_numbers", Paint(s, s->rect.width, s->rect.height), s->rect.width,
                s->rect.height);
  // Cells 25 high use the odd bottom band.
  SWITCHES* odd = MakeSwitches(3, 1, 72, 25);
  Tap(odd, 0);
  Frames(1);
  Golden_Expect("switches_odd", Paint(odd, odd->rect.width, odd->rect.height), odd->rect.width,
                odd->rect.height);
}

}  // namespace
