// The knob and the ring area through a real runtime: sizes, polar, linear
// and endless turning, the shared graphics per size and the skin style,
// the ring area's circle, attractors and non-finite inputs.
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "graphics/bitmap.h"
#include "widgets/knob.h"
#include "widgets/ringarea.h"
#include "widgets/widget_testing.h"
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

// The cache's bookkeeping with a generator that makes one size x size
// bitmap (4 bytes a pixel) per entry.
TEST(WidgetGraphicsCacheTest, DropsTheLeastRecentlyUsedBitmapsPastItsBudget) {
  WidgetGraphicsCache cache;
  static int32_t s_made = 0;
  s_made = 0;
  cache.generate = [](WidgetGraphics* e, int32_t) {
    s_made++;
    e->bitmaps[0] = Bitmap_Create(BITMAP_FORMAT_8888, e->size, e->size, 0);
  };
  auto bytes = [](int32_t size) { return uint64_t(size) * uint64_t(size) * 4; };
  cache.budget = bytes(101) + bytes(102) + bytes(103) + 100;  // any three entries
  WidgetGraphics* a = WidgetCache_Acquire(&cache, 100);
  WidgetGraphics* b = WidgetCache_Acquire(&cache, 101);
  WidgetGraphics* c = WidgetCache_Acquire(&cache, 102);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(3, s_made) << "a new entry is made at once";
  EXPECT_EQ(bytes(100) + bytes(101) + bytes(102), WidgetCache_Bytes(&cache));
  EXPECT_EQ(a, WidgetCache_Acquire(&cache, 100)) << "one entry per size";
  EXPECT_EQ(2, a->refs);

  // A fourth size passes the budget: the least recently used (a) is dropped.
  WidgetGraphics* d = WidgetCache_Acquire(&cache, 103);
  ASSERT_NE(nullptr, d);
  EXPECT_FALSE(a->made);
  EXPECT_EQ(nullptr, a->bitmaps[0]);
  EXPECT_EQ(2, a->refs) << "the entry and its references stay";
  EXPECT_TRUE(b->made && c->made && d->made);
  EXPECT_EQ(bytes(101) + bytes(102) + bytes(103), WidgetCache_Bytes(&cache));

  // Drawing a makes it again and drops b, now the oldest; using c keeps it.
  EXPECT_EQ(c, WidgetCache_Use(&cache, c));
  EXPECT_EQ(a, WidgetCache_Use(&cache, a));
  ASSERT_NE(nullptr, a->bitmaps[0]);
  EXPECT_EQ(100, a->bitmaps[0]->width);
  EXPECT_FALSE(b->made);
  EXPECT_TRUE(c->made && d->made);
  EXPECT_EQ(5, s_made);
  EXPECT_LE(WidgetCache_Bytes(&cache), cache.budget);

  // A style change makes again only what is made.
  WidgetCache_SetStyle(&cache, 2);
  EXPECT_EQ(8, s_made);
  EXPECT_FALSE(b->made);
  EXPECT_EQ(4, WidgetCache_Count(&cache));

  // One entry larger than the whole budget is still made for its drawing.
  cache.budget = 10;
  EXPECT_EQ(b, WidgetCache_Use(&cache, b));
  EXPECT_TRUE(b->made);
  EXPECT_FALSE(a->made || c->made || d->made);
  EXPECT_EQ(bytes(101), WidgetCache_Bytes(&cache));

  for (WidgetGraphics* e : {a, a, b, c, d}) {
    WidgetGraphics* slot = e;
    WidgetCache_Release(&cache, &slot);
  }
  EXPECT_EQ(0, WidgetCache_Count(&cache));
  EXPECT_EQ(0u, WidgetCache_Bytes(&cache));
}

// A project of 400 knobs of distinct widths (about 19 KB of text) loads and
// draws with the class's graphics inside their budget; a knob whose images
// were dropped draws the same picture once they are made again.
TEST_F(KnobTest, ManyDistinctWidthsDrawWithinTheBudget) {
  WidgetGraphicsCache* cache = Knob_Cache();
  std::string project = "<WINDOW class=\"QUIBINTERFACE\" text=\"Many\">\n";
  for (int i = 0; i < 400; i++) {
    project += "<WINDOW class=\"Knob\" text=\"k" + std::to_string(i) + "\" width=\"" + std::to_string(48 + 2 * i) +
               "\" height=\"100\"/>\n";
  }
  project += "</WINDOW>\n";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(LoadProject(project));
  EXPECT_LE(WidgetCache_Bytes(cache), cache->budget);
  std::vector<uint32_t> first;
  for (int i = 0; i < 400; i++) {
    WINDOW* k = Find(("k" + std::to_string(i)).c_str());
    ASSERT_NE(nullptr, k);
    ASSERT_EQ(48 + 2 * i, k->rect.width);
    const std::vector<uint32_t> px = Paint(k, 48, 48);
    if (i == 0) first = px;
    ASSERT_LE(WidgetCache_Bytes(cache), cache->budget) << i;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 60.0) << "loading and drawing took " << seconds << " s";
  KNOB* k0 = static_cast<KNOB*>(Find("k0"));
  ASSERT_NE(nullptr, k0->graphics);
  EXPECT_FALSE(k0->graphics->made) << "the first drawn was dropped";
  EXPECT_EQ(first, Paint(k0, 48, 48)) << "made again, it draws the same";
  EXPECT_TRUE(k0->graphics->made);
  EXPECT_LE(WidgetCache_Bytes(cache), cache->budget);

  // Past the largest size nothing is made, whatever the file asks for.
  ASSERT_TRUE(LoadProject("<WINDOW class=\"QUIBINTERFACE\" text=\"Many\"><WINDOW class=\"Knob\" text=\"big\" "
                          "width=\"" + std::to_string(WIDGET_GRAPHICS_MAX_SIZE + 1) + "\"/></WINDOW>"));
  KNOB* big = static_cast<KNOB*>(Find("big"));
  ASSERT_NE(nullptr, big);
  EXPECT_EQ(nullptr, big->graphics);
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

TEST_F(RingAreaTest, ManyDistinctSizesDrawWithinTheBudget) {
  WidgetGraphicsCache* cache = RingArea_Cache();
  std::string project = "<WINDOW class=\"QUIBINTERFACE\" text=\"Rings\">\n";
  for (int i = 0; i < 150; i++) {
    project += "<WINDOW class=\"RingArea\" text=\"r" + std::to_string(i) + "\" width=\"" +
               std::to_string(128 + 6 * i) + "\" height=\"" + std::to_string(128 + 6 * i) + "\"/>\n";
  }
  project += "</WINDOW>\n";
  ASSERT_TRUE(LoadProject(project));
  std::vector<uint32_t> first;
  for (int i = 0; i < 150; i++) {
    WINDOW* r = Find(("r" + std::to_string(i)).c_str());
    ASSERT_NE(nullptr, r);
    const std::vector<uint32_t> px = Paint(r, 64, 64);
    if (i == 0) first = px;
    ASSERT_LE(WidgetCache_Bytes(cache), cache->budget) << i;
  }
  RINGAREA* r0 = static_cast<RINGAREA*>(Find("r0"));
  ASSERT_NE(nullptr, r0->graphics);
  EXPECT_FALSE(r0->graphics->made) << "the first drawn was dropped";
  EXPECT_EQ(first, Paint(r0, 64, 64)) << "made again, it draws the same";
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
