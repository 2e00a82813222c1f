// Pads through a real runtime: which pad a touch presses, envelopes,
// notifications (and a subscriber that resizes the grid while it is
// notified), a refused resize, values from outside, the lists and goldens.
#include <limits>
#include <string>
#include <vector>

#include "common/golden.h"
#include "grid_helper.h"
#include "widgets/pads.h"
#include "widgets/widget_testing.h"
#include "widgets_helper.h"

namespace {

using gridtest::Element;
using gridtest::Elements;
using wtest::WidgetTest;

class PadsTest : public WidgetTest {
 protected:
  PADS* MakePads(int32_t columns, int32_t rows, int32_t w = 160, int32_t h = 80) {
    WINDOW* win = Make("Pads", "p", 100, 100, w, h);
    EXPECT_NE(nullptr, win);
    PADS* p = static_cast<PADS*>(win);
    SetInt(p, "column", columns);
    SetInt(p, "row", rows);
    return p;
  }
  PointerRecord* DownOn(PADS* p, int32_t index, int32_t top = 0) {
    int32_t x, y;
    gridtest::CellCentre(p, top, p->row, p->column, index / p->column, index % p->column, &x, &y);
    return Down(x, y);
  }
  std::vector<std::string> log_;
  gridtest::Recorder pressed_{&log_, "pressed"};
  gridtest::Recorder released_{&log_, "released"};
};

TEST_F(PadsTest, RegistersWithItsDefaultsAndGrowsToItsMinimumSize) {
  ASSERT_TRUE(Pads_IsRegistered());
  PADS* p = MakePads(1, 1, 10, 10);
  EXPECT_EQ(24, p->rect.width);
  EXPECT_EQ(24, p->rect.height);
  EXPECT_EQ(0x0D343F, p->color[0]);
  EXPECT_EQ(0x185A6D, p->color[1]);
  EXPECT_FLOAT_EQ(1.0f, Value(p, "sustain"));
  SetInt(p, "column", 8);
  SetInt(p, "row", 3);
  EXPECT_EQ(192, p->rect.width);
  EXPECT_EQ(72, p->rect.height);
  EXPECT_EQ(24, Var(p, "x")->capacity());
  EXPECT_EQ(24, Var(p, "light")->capacity());
  EXPECT_NE(nullptr, OBJECT::findNotification(p, "onPressed"));
  EXPECT_NE(nullptr, OBJECT::findNotification(p, "onReleased"));
}

TEST_F(PadsTest, ATouchPressesThePadUnderItAndFiresWithItsIndex) {
  struct Case {
    int32_t columns, rows, pad;
  } cases[] = {{1, 1, 0}, {4, 2, 0}, {4, 2, 3}, {4, 2, 5}, {4, 2, 7}, {16, 16, 255}, {16, 16, 17}};
  int32_t n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.columns << "x" << k.rows << " pad " << k.pad);
    PADS* p = MakePads(k.columns, k.rows, 300, 300);
    ASSERT_TRUE(gridtest::Subscribe(p, "onPressed", &pressed_));
    ASSERT_TRUE(gridtest::Subscribe(p, "onReleased", &released_));
    log_.clear();
    PointerRecord* f = DownOn(p, k.pad);
    Frames(1);
    EXPECT_FLOAT_EQ(1.0f, Element(Var(p, "x"), k.pad));
    EXPECT_EQ(k.columns * k.rows, Var(p, "x")->count());
    Up(f);
    Frames(1);
    EXPECT_FLOAT_EQ(0.0f, Element(Var(p, "x"), k.pad));
    std::vector<std::string> want = {"pressed " + std::to_string(k.pad), "released " + std::to_string(k.pad)};
    EXPECT_EQ(want, log_);
    pressed_.unlink();
    released_.unlink();
    Window_Destroy(p);
    n++;
  }
  EXPECT_EQ(7, n);
}

TEST_F(PadsTest, ASlideReleasesThenPressesInOneFrameAndCaptureDecidesTheBorder) {
  PADS* p = MakePads(4, 1, 160, 40);
  ASSERT_TRUE(gridtest::Subscribe(p, "onPressed", &pressed_));
  ASSERT_TRUE(gridtest::Subscribe(p, "onReleased", &released_));
  int32_t x, y;
  gridtest::CellCentre(p, 0, 1, 4, 0, 0, &x, &y);
  PointerRecord* f = Down(x, y);
  Frames(1);
  Move(f, x + 40, y);
  Frames(1);
  EXPECT_EQ((std::vector<std::string>{"pressed 0", "released 0", "pressed 1"}), log_);
  EXPECT_EQ((std::vector<float>{0, 1, 0, 0}), Elements(Var(p, "x")));
  // Capture on: leaving the grid keeps the nearest border pad pressed.
  Move(f, x + 400, y + 200);
  Frames(1);
  EXPECT_EQ((std::vector<float>{0, 0, 0, 1}), Elements(Var(p, "x")));
  Up(f);
  Frames(1);
  // Capture off: leaving the grid releases the pad.
  SetInt(p, "capture", 0);
  f = Down(x, y);
  Frames(1);
  EXPECT_FLOAT_EQ(1.0f, Element(Var(p, "x"), 0));
  Move(f, x, y + 300);
  Frames(1);
  EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), Elements(Var(p, "x")));
  Up(f);
}

TEST_F(PadsTest, TheTitleStripPressesNothingAndTheEnvelopeShapesTheLevel) {
  PADS* p = MakePads(2, 1, 100, 60);
  SetInt(p, "label", 1);
  Rect s;
  Window_GetScreenRect(p, &s);
  PointerRecord* f = Down(s.x + 10, s.y + 2);
  Frames(2);
  EXPECT_EQ((std::vector<float>{0, 0}), Elements(Var(p, "x")));
  Up(f);
  // Attack 1 s: the level climbs over the frames.
  RuntimeExpression::setExpression(Var(p, "attack"), "1");
  Frames(1);
  f = Down(s.x + 10, s.y + s.height - 5);
  Frames(30);
  float half = Element(Var(p, "x"), 0);
  EXPECT_GT(half, 0.3f);
  EXPECT_LT(half, 0.7f);
  Frames(40);
  EXPECT_FLOAT_EQ(1.0f, Element(Var(p, "x"), 0));
  Up(f);
}

// A subscriber that changes the grid while it is notified.
class Resizer : public NotificationSubscriber {
 public:
  explicit Resizer(WINDOW* w) : widget(w) {}
  void notify(const Parser_Value*, const int32_t*, int32_t) override {
    Parser_Value v = Parser_MakeInt(rows);
    int32_t count = 1;
    OBJECT::setAttributeValues(widget, attribute, &v, &count);
    rows = rows == 16 ? 1 : 16;
    calls++;
  }
  WINDOW* widget;
  const char* attribute = "row";
  int32_t rows = 16;
  int32_t calls = 0;
};

TEST_F(PadsTest, ASubscriberThatResizesTheGridFromItsNotificationIsSafe) {
  PADS* p = MakePads(4, 4, 200, 200);
  Resizer resizer(p);
  Notification* n = OBJECT::findNotification(p, "onPressed");
  ASSERT_NE(nullptr, n);
  n->subscribers.append(&resizer);
  // A second one changes the columns the way setattribute does.
  Resizer columns(p);
  columns.attribute = "column";
  n->subscribers.append(&columns);
  std::vector<PointerRecord*> fingers;
  for (int32_t i = 0; i < 4; i++) fingers.push_back(DownOn(p, i * 5));
  Frames(3);
  EXPECT_GE(resizer.calls, 1);
  EXPECT_GE(columns.calls, 1);
  for (PointerRecord* f : fingers) Up(f);
  Frames(2);
  EXPECT_EQ(p->row * p->column, Var(p, "x")->capacity());
}

TEST_F(PadsTest, ARefusedResizeKeepsTheSmallArraysAndTheFrameStaysInThem) {
  PADS* p = MakePads(2, 1, 100, 50);
  runtime_->budget.limit = uint64_t(runtime_->budget.used);
  SetInt(p, "row", 16);
  SetInt(p, "column", 16);
  EXPECT_EQ(2, Var(p, "x")->capacity());  // the budget refused the new arrays
  PointerRecord* f = Down(p->rect.x + p->rect.width - 2, p->rect.y + p->rect.height - 2);
  Frames(2);
  Up(f);
  Frames(1);
  std::vector<uint32_t> pixels = Paint(p, p->rect.width, p->rect.height);
  EXPECT_EQ(size_t(p->rect.width * p->rect.height), pixels.size());
}

TEST_F(PadsTest, ValuesFromOutsideShowWithoutNotifications) {
  PADS* p = MakePads(2, 1, 100, 50);
  ASSERT_TRUE(gridtest::Subscribe(p, "onPressed", &pressed_));
  ASSERT_TRUE(gridtest::Subscribe(p, "onReleased", &released_));
  Assign(p, "x", 0.5f);
  Frames(1);
  EXPECT_FLOAT_EQ(0.5f, Element(Var(p, "x"), 0));
  EXPECT_EQ(127, p->level[0]);
  EXPECT_TRUE(log_.empty());
}

TEST_F(PadsTest, NonFiniteLevelsAndLightsSaturate) {
  PADS* p = MakePads(3, 1, 120, 40);
  RuntimeExpression::setExpression(Var(p, "light"), "");
  Var(p, "light")->outputFloats()[0] = std::numeric_limits<float>::infinity();
  Frames(1);
  // An infinite light is no value: the pads keep light 0.
  EXPECT_EQ(0, p->lightByte[0]);
  RuntimeExpression::setExpression(Var(p, "light"), "-1");
  Frames(1);
  EXPECT_EQ(-64, p->lightByte[2]);
}

TEST_F(PadsTest, ColourAndLabelListsFollowThePadCount) {
  PADS* p = MakePads(3, 1, 120, 40);
  EXPECT_EQ(0, gridtest::SetInts(p, "colors", {1, 2}));  // multicolor off
  SetInt(p, "multicolor", 1);
  SetInt(p, "multilabel", 1);
  struct Case {
    std::vector<int32_t> set;
    int32_t asked;
    std::vector<int32_t> get;
  } cases[] = {{{0x111111, 0x222222}, 8, {0x111111, 0x222222}},
               {{1, 2, 3, 4, 5}, 8, {1, 2, 3}},
               {{7, 8, 9}, 2, {7, 8}}};
  for (const Case& k : cases) {
    EXPECT_EQ(1, gridtest::SetInts(p, "colors", k.set));
    std::vector<int32_t> got;
    EXPECT_TRUE(gridtest::GetInts(p, "colors", k.asked, &got));
    EXPECT_EQ(k.get, got);
  }
  EXPECT_EQ(1, gridtest::SetTexts(p, "labels", {"a", "bb", "ccc", "dddd"}));
  std::vector<std::string> texts;
  EXPECT_TRUE(gridtest::GetTexts(p, "labels", 8, &texts));
  EXPECT_EQ((std::vector<std::string>{"a", "bb", "ccc"}), texts);
  // Fewer pads keep the entries that fit.
  SetInt(p, "column", 2);
  EXPECT_TRUE(gridtest::GetTexts(p, "labels", 8, &texts));
  EXPECT_EQ((std::vector<std::string>{"a", "bb"}), texts);
  std::vector<int32_t> got;
  EXPECT_TRUE(gridtest::GetInts(p, "colors", 8, &got));
  EXPECT_EQ((std::vector<int32_t>{7, 8}), got);
  SetInt(p, "multilabel", 0);
  EXPECT_FALSE(gridtest::GetTexts(p, "labels", 8, &texts));
}

TEST_F(PadsTest, GoldenPictures) {
  PADS* p = MakePads(4, 2, 96, 48);
  SetInt(p, "label", 3);
  PointerRecord* f = DownOn(p, 5, Widget_TitleStripHeight(p));
  Frames(1);
  RuntimeExpression::setExpression(Var(p, "light"), "0.5");
  Frames(1);
  Golden_Expect("pads_numbers", Paint(p, p->rect.width, p->rect.height), p->rect.width,
                p->rect.height);
  Up(f);
  PADS* q = MakePads(3, 1, 72, 24);
  SetInt(q, "multicolor", 1);
  SetInt(q, "multilabel", 1);
  gridtest::SetInts(q, "colors", {0x7F0000, 0x007F00});
  gridtest::SetTexts(q, "labels", {"A", "B", "C"});
  Frames(1);
  Golden_Expect("pads_lists", Paint(q, q->rect.width, q->rect.height), q->rect.width,
                q->rect.height);
}

}  // namespace
