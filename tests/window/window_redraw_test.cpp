// The redraw pass with an injectable clock: rectangle lists, invalidation,
// partial and full redraw by paint counts and presented rectangles,
// background fills that leave out covered windows, windows drawn through a
// cached bitmap and the statistics overlay. Drawing is observed through a
// recording render back end (window_helper.h). Timers, the caret and hints:
// window_timer_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "graphics/render.h"
#include "platform/host/clock.h"
#include "platform/host/host_testing.h"
#include "window/window.h"
#include "window/window_helper.h"
#include "window/window_testing.h"

using namespace wintest;

namespace {

// The helper's comparison and text of rectangles, found beside any of this
// namespace's own overloads.
using wintest::operator==;
using wintest::Str;

std::vector<WindowRect> Sorted(std::vector<WindowRect> v) {
  std::sort(v.begin(), v.end(), [](const WindowRect& a, const WindowRect& b) {
    return std::tie(a.y, a.x, a.height, a.width) < std::tie(b.y, b.x, b.height, b.width);
  });
  return v;
}

std::string Str(const std::vector<WindowRect>& v) {
  std::string s;
  for (const WindowRect& r : v) s += Str(r);
  return s;
}

int64_t Area(const std::vector<WindowRect>& v) {
  int64_t a = 0;
  for (const WindowRect& r : v) a += int64_t(r.width) * r.height;
  return a;
}

bool Intersects(const WindowRect& a, const WindowRect& b) {
  WindowRect r = a;
  return Rect_Intersect(&r, &b) != 0;
}

int32_t Count(const std::vector<std::string>& v, const std::string& item) {
  return int32_t(std::count(v.begin(), v.end(), item));
}

// ---------------------------------------------------------------------------
// Rectangle arithmetic.

TEST(RectArithmetic, IntersectClipsInPlace) {
  struct Case {
    WindowRect r, clip, expected;
    int32_t result;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, 1},
      {{2, 3, 4, 5}, {0, 0, 100, 100}, {2, 3, 4, 5}, 1},
      {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}, 0},  // touching edges do not overlap
      {{0, 0, 10, 10}, {20, 20, 5, 5}, {20, 20, 0, 0}, 0},
      {{-5, -5, 10, 10}, {0, 0, 3, 3}, {0, 0, 3, 3}, 1},
      {{2147483600, 0, 100, 10}, {2147483640, 0, 7, 10}, {2147483640, 0, 7, 10}, 1},
  };
  for (const Case& c : cases) {
    WindowRect r = c.r;
    EXPECT_EQ(c.result, Rect_Intersect(&r, &c.clip)) << Str(c.r) << " & " << Str(c.clip);
    EXPECT_TRUE(r == c.expected) << Str(r);
  }
}

TEST(RectArithmetic, SubtractReplacesOverlappedEntriesByPiecesOutside) {
  struct Case {
    const char* name;
    std::vector<WindowRect> list;
    int32_t capacity;
    WindowRect cut;
    std::vector<WindowRect> expected;
  } cases[] = {
      {"disjoint", {{0, 0, 10, 10}}, 8, {20, 20, 5, 5}, {{0, 0, 10, 10}}},
      {"covered", {{0, 0, 10, 10}}, 8, {-1, -1, 20, 20}, {}},
      {"centre",
       {{0, 0, 10, 10}},
       8,
       {3, 3, 4, 4},
       {{0, 0, 10, 3}, {0, 3, 3, 4}, {7, 3, 3, 4}, {0, 7, 10, 3}}},
      {"left edge", {{0, 0, 10, 10}}, 8, {-5, 2, 8, 3}, {{0, 0, 10, 2}, {3, 2, 7, 3}, {0, 5, 10, 5}}},
      {"two entries",
       {{0, 0, 10, 10}, {20, 0, 10, 10}},
       4,
       {5, 0, 20, 10},
       {{0, 0, 5, 10}, {25, 0, 5, 10}}},
      {"removed entry makes room",
       {{0, 0, 10, 10}, {40, 0, 10, 10}, {100, 0, 5, 5}},
       3,
       {0, 0, 47, 10},
       {{47, 0, 3, 10}, {100, 0, 5, 5}}},
      // Full: the pieces of an entry that do not fit leave it whole, so its
      // area still counts as unpainted.
      {"full list keeps the entry", {{0, 0, 10, 10}}, 3, {3, 3, 4, 4}, {{0, 0, 10, 10}}},
      {"full for the second entry only",
       {{0, 0, 10, 10}, {20, 0, 10, 10}},
       5,
       {5, 5, 20, 2},
       {{0, 0, 10, 10}, {20, 0, 10, 5}, {25, 5, 5, 2}, {20, 7, 10, 3}}},
  };
  for (const Case& c : cases) {
    std::vector<WindowRect> list = c.list;
    list.resize(size_t(c.capacity));
    int32_t n = RectList_Subtract(list.data(), int32_t(c.list.size()), c.capacity, &c.cut);
    list.resize(size_t(n));
    EXPECT_EQ(Str(Sorted(c.expected)), Str(Sorted(list))) << c.name;
  }
}

TEST(RectArithmetic, SubtractedListNeverLosesUnpaintedArea) {
  // Many cuts into a small list: whatever fits, the list still covers every
  // point of the start that no cut covered.
  WindowRect list[6] = {{0, 0, 64, 64}};
  int32_t n = 1;
  std::vector<WindowRect> cuts;
  for (int32_t i = 0; i < 12; ++i) cuts.push_back(WindowRect{(i * 13) % 60, (i * 29) % 60, 5, 4});
  for (const WindowRect& cut : cuts) n = RectList_Subtract(list, n, 6, &cut);
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      WindowRect p{x, y, 1, 1};
      bool cutAway = std::any_of(cuts.begin(), cuts.end(), [&](const WindowRect& c) { return Intersects(p, c); });
      bool listed = std::any_of(list, list + n, [&](const WindowRect& r) { return Intersects(p, r); });
      if (!cutAway) {
        ASSERT_TRUE(listed) << x << "," << y;
      }
    }
  }
}

TEST_F(RedrawTest, RectanglesMapBetweenDrawingSpaceDesktopAndTarget) {
  WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(100, 50, 400, 300));
  WINDOW* zoomed = Make("zoomed", top, 0, WindowLayout_Of(10, 10, 200, 200));
  WINDOW* inner = Make("inner", zoomed, 0, WindowLayout_Of(20, 30, 40, 60));
  Window_SetZoom(zoomed, 0.5f);
  WindowRect screen;
  Window_GetScreenRect(inner, &screen);
  EXPECT_TRUE(screen == (WindowRect{100 + 10 + 10, 50 + 10 + 15, 20, 30})) << Str(screen);

  struct Case {
    WindowDrawTarget target;
    WindowRect expected;
  } cases[] = {
      {{100.0f, 50.0f, 1.0f, nullptr}, {20, 25, 20, 30}},  // the top-level window's target
      {{0.0f, 0.0f, 1.0f, nullptr}, {120, 75, 20, 30}},    // the desktop
      {{110.0f, 60.0f, 0.5f, nullptr}, {20, 30, 40, 60}},  // the zoomed window's content
      {{0.0f, 0.0f, 3.0f, nullptr}, {40, 25, 7, 10}},      // floor of the start, ceiling of the end
  };
  for (const Case& c : cases) {
    WindowRect r;
    Window_RectToTarget(&r, inner, inner->originX, inner->originY, inner->rect.width,
                        inner->rect.height, &c.target);
    EXPECT_TRUE(r == c.expected) << Str(r);
  }
  WindowRect local;
  Window_RectFromDesktop(&local, inner, &screen);
  EXPECT_TRUE(local == (WindowRect{0, 0, 40, 60})) << Str(local);
  Window_Destroy(top);
}

// ---------------------------------------------------------------------------
// Invalidation.

TEST_F(RedrawTest, HiddenWindowOnlyMarksCachesAbove) {
  WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(0, 0, 200, 100));
  WINDOW* cached = Make("cached", top, 0, WindowLayout_Of(0, 0, 100, 100));
  WINDOW* hidden = Make("hidden", cached, 0, WindowLayout_Of(5, 5, 10, 10));
  Window_Show(hidden, 0, 0);
  Window_SetCache(cached, 1, 50, 50);
  Frame();
  cached->cacheStale = 0;
  ASSERT_EQ(0, top->dirty);
  Window_TakeRedrawRequest();
  hidden->flags &= ~WF_REDRAW_PENDING;  // left from its creation: never drawn

  Window_Invalidate(hidden, 1);
  EXPECT_EQ(0, Window_IsRedrawRequested());
  EXPECT_EQ(0, top->dirty);
  EXPECT_EQ(0u, hidden->flags & WF_REDRAW_PENDING);
  EXPECT_EQ(1, cached->cacheStale);
  // Hiding a visible window invalidates its parent instead.
  WINDOW* shown = Make("shown", top, 0, WindowLayout_Of(150, 10, 10, 10));
  Frame();
  Window_Show(shown, 0, 0);
  EXPECT_EQ(1, Window_IsRedrawRequested());
  EXPECT_NE(0u, top->flags & WF_REDRAW_PENDING);
  Window_Destroy(top);
}

TEST_F(RedrawTest, MarksStopAtTheFirstOpaqueWindowInPartialMode) {
  struct Case {
    int32_t partial;
    bool middleTransparent;
    bool leafTransparent;
    std::vector<bool> expected;  // top, middle, leaf marked
  } cases[] = {
      {1, false, false, {false, false, true}},
      {1, true, false, {false, false, true}},  // an opaque leaf covers its area
      {1, false, true, {false, true, true}},   // the transparent leaf's parent too
      {1, true, true, {true, true, true}},     // up to the first opaque window
      {0, false, false, {true, true, true}},   // full mode: up to the root
  };
  for (const Case& c : cases) {
    Window_SetPartialRedraw(c.partial);
    WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(0, 0, 200, 100));
    WINDOW* middle = Make("middle", top, 0, WindowLayout_Of(10, 10, 100, 50));
    WINDOW* leaf = Make("leaf", middle, 0, WindowLayout_Of(5, 5, 20, 20));
    Window_SetTransparent(middle, c.middleTransparent ? 1 : 0);
    Window_SetTransparent(leaf, c.leafTransparent ? 1 : 0);
    Window_RedrawAll(1);
    for (WINDOW* w : {top, middle, leaf}) ASSERT_EQ(0u, w->flags & WF_REDRAW_PENDING);
    Window_Redraw(leaf);
    std::vector<bool> marked;
    for (WINDOW* w : {top, middle, leaf}) marked.push_back((w->flags & WF_REDRAW_PENDING) != 0);
    EXPECT_EQ(c.expected, marked) << c.partial << c.middleTransparent << c.leafTransparent;
    // The dirty rectangle is the leaf's area in the top-level window.
    EXPECT_TRUE(top->dirtyRect == (WindowRect{15, 15, 20, 20})) << Str(top->dirtyRect);
    Window_Destroy(top);
  }
}

TEST_F(RedrawTest, ChangedPartsStayDisjointAndCoverEveryInvalidatedWindow) {
  // More changed windows than the top-level window keeps parts for: parts
  // that overlap are joined, and past the last slot a rectangle joins the
  // part that grows least. Whatever was invalidated stays covered.
  WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(0, 0, 800, 600));
  std::vector<WINDOW*> leaves;
  for (int32_t i = 0; i < 40; ++i) {
    leaves.push_back(Make("leaf", top, 0, WindowLayout_Of(17 * i % 760, 13 * i % 560, 12 + i % 5, 9 + i % 7)));
  }
  Window_RedrawAll(1);
  ASSERT_EQ(0, top->dirty);
  for (WINDOW* leaf : leaves) Window_Redraw(leaf);
  ASSERT_EQ(1, top->dirty);
  ASSERT_GT(top->dirtyPartCount, 0);
  ASSERT_LE(top->dirtyPartCount, WINDOW_DIRTY_PARTS);
  std::vector<WindowRect> parts(top->dirtyParts, top->dirtyParts + top->dirtyPartCount);
  for (size_t i = 0; i < parts.size(); ++i) {
    for (size_t k = i + 1; k < parts.size(); ++k) {
      WindowRect both = parts[i];
      EXPECT_EQ(0, Rect_Intersect(&both, &parts[k])) << Str(parts[i]) << " and " << Str(parts[k]);
    }
    WindowRect inside = parts[i];
    ASSERT_EQ(1, Rect_Intersect(&inside, &top->dirtyRect));
    EXPECT_TRUE(inside == parts[i]) << "within the dirty rectangle: " << Str(parts[i]);
  }
  for (WINDOW* leaf : leaves) {
    // Every pixel of the leaf lies in a part: the parts take it away whole.
    WindowRect list[WINDOW_RECTLIST_CAPACITY] = {leaf->rect};
    int32_t n = 1;
    for (const WindowRect& p : parts) n = RectList_Subtract(list, n, WINDOW_RECTLIST_CAPACITY, &p);
    EXPECT_EQ(0, n) << Str(leaf->rect);
  }
  // A pass clears them with the dirty rectangle.
  Window_RedrawAll(0);
  EXPECT_EQ(0, top->dirty);
  EXPECT_EQ(0, top->dirtyPartCount);
  Window_Destroy(top);
}

// ---------------------------------------------------------------------------
// The pass: partial and full redraw.

class PassTest : public RedrawTest {
 protected:
  void SetUp() override {
    RedrawTest::SetUp();
    top = Painted("T", nullptr, {0, 0, 200, 100});
    a = Painted("A", top, {10, 10, 50, 30});
    b = Painted("B", top, {100, 10, 50, 30});
    over = Painted("O", top, {40, 50, 40, 40});  // drawn after A and B, overlaps neither
    Frame();
  }
  void TearDown() override {
    Window_Destroy(top);
    RedrawTest::TearDown();
  }

 public:
  WINDOW* top = nullptr;
  WINDOW* a = nullptr;
  WINDOW* b = nullptr;
  WINDOW* over = nullptr;
  WINDOW* AddPainted(const char* text, WINDOW* parent, WindowRect r) { return Painted(text, parent, r); }
};

TEST_F(PassTest, PartialRedrawPaintsAndPresentsOnlyWhatChanged) {
  struct Case {
    const char* name;
    int32_t partial;
    int32_t full;
    std::function<void(PassTest*)> change;
    std::vector<std::string> paints;
    std::vector<WindowRect> unpainted;
    int32_t presents;
  };
  Case cases[] = {
      {"nothing changed", 1, 0, [](PassTest*) {}, {}, {}, 0},
      {"one child",
       1,
       0,
       [](PassTest* t) { Window_Redraw(t->a); },
       {"A"},
       {{0, 0, 200, 10}, {0, 10, 10, 30}, {60, 10, 140, 30}, {0, 40, 200, 60}},
       1},
      {"a child below an overlapping sibling",
       1,
       0,
       [](PassTest* t) {
         Window_Move(t->b, 30, 40, 1);
         Window_RedrawAll(0);
         Window_Redraw(t->b);
       },
       // O is drawn above B and overlaps it: painted again, clipped to the
       // dirty rectangle, which is B's.
       {"B", "O"},
       {{0, 0, 200, 40}, {0, 40, 30, 30}, {80, 40, 120, 30}, {0, 70, 200, 30}},
       1},
      {"a container repainted alone with its children",
       1,
       0,
       [](PassTest* t) {
         // A holds a child; O moves over A (and over the child): repainting
         // A repaints the child with it and O above them, each once.
         t->AddPainted("C", t->a, {5, 5, 20, 20});
         Window_Move(t->over, 20, 20, 1);
         Window_RedrawAll(0);
         Window_Redraw(t->a);
       },
       {"A", "C", "O"},
       {{0, 0, 200, 10}, {0, 10, 10, 30}, {60, 10, 140, 30}, {0, 40, 200, 60}},
       1},
      {"after a full pass nothing is left marked", 1, 0, [](PassTest*) { Window_RedrawAll(1); }, {}, {}, 0},
      {"full mode repaints the top-level window", 0, 0,
       [](PassTest* t) { Window_Redraw(t->a); }, {"T", "A", "C", "B", "O"}, {}, 1},
      {"a full pass", 1, 1, [](PassTest*) {}, {"T", "A", "C", "B", "O"}, {}, 1},
  };
  for (Case& c : cases) {
    Window_SetPartialRedraw(c.partial);
    c.change(this);
    g_paints.clear();
    g_presents.clear();
    g_now += 16000;
    Window_RedrawAll(c.full);
    EXPECT_EQ(c.paints, g_paints) << c.name;
    ASSERT_EQ(size_t(c.presents), g_presents.size()) << c.name;
    if (c.presents) {
      EXPECT_EQ(top->nativeWindow, g_presents[0].record);
      EXPECT_EQ(Str(Sorted(c.unpainted)), Str(Sorted(g_presents[0].unpainted))) << c.name;
    }
    EXPECT_EQ(0, top->dirty) << c.name;
  }
}

// A change that touches a part of a window draws that part alone, with
// what lies in it: a closed child the area it leaves, a part marked, the
// new text of a window with children whose class tells the part that shows
// it, and, when a modal loop ends, a window that was drawn as it looks
// while the loop ran (as a frame's dimmed title).
TEST_F(PassTest, AChangeOfAPartDrawsThatPartAlone) {
  const WindowRect strip{0, 0, 200, 10};
  SetBehaviour(top, [strip](WINDOW*, uint32_t m, intptr_t a, intptr_t, intptr_t) -> intptr_t {
    if (m != MSG_GET_TEXT_AREA) return 0;
    *reinterpret_cast<WindowRect*>(a) = strip;
    return 1;
  });
  // A dialog of the window, outside its area.
  WINDOW* dialog = AddPainted("D", top, {300, 0, 50, 50});
  struct Case {
    const char* name;
    std::function<void(PassTest*)> change;
    std::vector<std::string> paints;
    WindowRect painted;
  };
  const Case cases[] = {
      {"a part marked", [strip](PassTest* t) { Window_InvalidateArea(t->top, &strip); }, {"T"}, strip},
      {"a new text", [](PassTest* t) { Window_SetText(t->top, "T"); }, {"T"}, strip},
      {"a modal loop ended",
       [dialog](PassTest* t) {
         SetFrameActions({[] { return 1; }});
         Window_RunModal(dialog, 0, [](WINDOW*, void* top) -> int32_t {
           Window_NoteModalLook(static_cast<WINDOW*>(top));
           return 0;
         }, t->top);
       },
       {"T"},
       strip},
      // Last: O goes.
      {"a closed child", [](PassTest* t) { Window_Destroy(t->over); }, {"T"}, {40, 50, 40, 40}},
  };
  for (const Case& c : cases) {
    Frame();
    c.change(this);
    g_paints.clear();
    g_presents.clear();
    Frame();
    EXPECT_EQ(c.paints, g_paints) << c.name;
    ASSERT_EQ(1u, g_presents.size()) << c.name;
    std::vector<WindowRect> unpainted{{0, 0, 200, 100}};
    unpainted.resize(WINDOW_RECTLIST_CAPACITY);
    unpainted.resize(size_t(RectList_Subtract(unpainted.data(), 1, WINDOW_RECTLIST_CAPACITY, &c.painted)));
    EXPECT_EQ(Str(Sorted(unpainted)), Str(Sorted(g_presents[0].unpainted))) << c.name;
  }
  over = nullptr;
}

TEST_F(PassTest, DirtyRectangleClipsThePartialPass) {
  // Marked without a dirty rectangle that reaches it, a window is not
  // painted: the walk stays inside the dirty part.
  Window_Redraw(a);
  b->flags |= WF_REDRAW_PENDING;
  CleanFrame();
  EXPECT_EQ(std::vector<std::string>{"A"}, g_paints);
  EXPECT_NE(0u, b->flags & WF_REDRAW_PENDING);  // waits for a pass that reaches it
  // A full pass ignores the dirty rectangle.
  g_paints.clear();
  Window_RedrawAll(1);
  EXPECT_EQ(4u, g_paints.size());
  EXPECT_EQ(0u, b->flags & WF_REDRAW_PENDING);
}

TEST_F(PassTest, HiddenOrMinimisedTopLevelWindowIsNotDrawn) {
  Window_Show(top, 0, 0);
  Window_Redraw(a);
  CleanFrame();
  EXPECT_TRUE(g_paints.empty());
  EXPECT_TRUE(g_presents.empty());
  Window_Show(top, 1, 0);
  Window_Minimize(top);
  Window_Redraw(a);
  CleanFrame();
  EXPECT_TRUE(g_paints.empty());
  EXPECT_TRUE(g_presents.empty());
  OsWindow_Show(top->nativeWindow, 1);  // restored
  Window_Redraw(a);
  CleanFrame();
  EXPECT_EQ(Count(g_paints, "A"), 1);
}

TEST_F(PassTest, FullListCountsWhatDidNotFitAsUnpainted) {
  struct Case {
    int32_t capacity;
    std::vector<WindowRect> unpainted;
  } cases[] = {
      {4, {{0, 0, 200, 10}, {0, 10, 10, 30}, {60, 10, 140, 30}, {0, 40, 200, 60}}},
      {2, {{0, 0, 200, 100}}},  // the four pieces do not fit
  };
  for (const Case& c : cases) {
    a->flags |= WF_REDRAW_PENDING;
    WindowRect list[8] = {{0, 0, 200, 100}};
    WindowRect clip{0, 0, 200, 100};
    WindowDrawTarget target{float(top->originX), float(top->originY), 1.0f, nullptr};
    g_paints.clear();
    int32_t n = Window_DrawTree(top, list, 1, c.capacity, &clip, 0, &target);
    EXPECT_EQ(std::vector<std::string>{"A"}, g_paints);
    EXPECT_EQ(Str(Sorted(c.unpainted)), Str(Sorted(std::vector<WindowRect>(list, list + n))))
        << c.capacity;
  }
}

TEST_F(PassTest, RedrawNowDrawsMarkedWindowsAtOnce) {
  Window_Redraw(b);
  g_paints.clear();
  g_presents.clear();
  Window_RedrawNow(top);
  EXPECT_EQ(std::vector<std::string>{"B"}, g_paints);
  ASSERT_EQ(1u, g_presents.size());
  EXPECT_EQ(Area(g_presents[0].unpainted), 200 * 100 - 50 * 30);
  // Nothing marked: nothing painted, the whole window unpainted.
  g_paints.clear();
  g_presents.clear();
  Window_RedrawNow(top);
  EXPECT_TRUE(g_paints.empty());
  ASSERT_EQ(1u, g_presents.size());
  EXPECT_EQ(Str(std::vector<WindowRect>{{0, 0, 200, 100}}), Str(g_presents[0].unpainted));
}

TEST_F(PassTest, PaintThatDestroysItsWindowEndsOnlyItsPartOfTheWalk) {
  Window_SetPaintProc(a, [](WINDOW* w, int32_t, int32_t) {
    g_paints.push_back("A dies");
    Window_Destroy(w);
  });
  Window_Redraw(a);
  Window_Redraw(b);
  CleanFrame();
  EXPECT_EQ((std::vector<std::string>{"A dies", "B"}), g_paints);
  EXPECT_EQ(1u, g_presents.size());
}

// ---------------------------------------------------------------------------
// Background fills.

std::vector<std::pair<WINDOW*, WindowRect>> g_fills;

TEST_F(RedrawTest, BackgroundFillLeavesOutCoveredAreas) {
  g_fills.clear();
  WindowFillObserver observer;
  observer.fill = [](void*, WINDOW* w, int32_t x, int32_t y, int32_t width, int32_t height,
                     uint32_t) { g_fills.push_back({w, WindowRect{x, y, width, height}}); };
  Window_SetFillObserver(&observer);
  WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(0, 0, 200, 200));
  WINDOW* panel = Make("panel", top, 0, WindowLayout_Of(0, 0, 100, 100));
  WINDOW* opaque = Make("opaque", panel, 0, WindowLayout_Of(10, 10, 20, 20));
  WINDOW* glass = Make("glass", panel, 0, WindowLayout_Of(50, 50, 20, 20));
  WINDOW* hidden = Make("hidden", panel, 0, WindowLayout_Of(70, 10, 20, 20));
  WINDOW* overhang = Make("overhang", panel, 0, WindowLayout_Of(90, 90, 40, 40));
  WINDOW* above = Make("above", top, 0, WindowLayout_Of(80, 0, 50, 30));  // a later sibling
  Window_SetTransparent(glass, 1);
  Window_Show(hidden, 0, 0);

  struct Case {
    WINDOW* window;
    WindowRect area;
    std::vector<WindowRect> covered;    // left out
    std::vector<WindowRect> uncovered;  // filled
    int64_t area_;
  } cases[] = {
      {panel, {0, 0, 100, 100}, {{10, 10, 20, 20}, {90, 90, 10, 10}, {80, 0, 20, 30}},
       {{50, 50, 20, 20}, {70, 10, 10, 10}}, 10000 - 400 - 100 - 600},
      {opaque, {0, 0, 20, 20}, {}, {{0, 0, 20, 20}}, 400},
      {overhang, {0, 0, 40, 40}, {}, {{0, 0, 40, 40}}, 1600},  // drawn after every sibling
  };
  for (const Case& c : cases) {
    g_fills.clear();
    Window_FillBackground(c.window, c.area.x, c.area.y, c.area.width, c.area.height, 0x123456);
    std::vector<WindowRect> filled;
    for (auto& f : g_fills) {
      EXPECT_EQ(c.window, f.first);
      filled.push_back(f.second);
    }
    EXPECT_EQ(c.area_, Area(filled)) << c.window->text.c_str() << Str(filled);
    for (const WindowRect& r : filled) {
      for (const WindowRect& cov : c.covered) EXPECT_FALSE(Intersects(r, cov)) << Str(r);
    }
    for (const WindowRect& u : c.uncovered) {
      EXPECT_TRUE(std::any_of(filled.begin(), filled.end(),
                              [&](const WindowRect& r) { return Intersects(r, u); }))
          << Str(u);
    }
  }
  (void)above;
  Window_Destroy(top);
}

std::vector<RenderRect> g_paintClips;

TEST_F(RedrawTest, PaintUncoveredPaintsEachUncoveredPartClippedToIt) {
  WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(30, 20, 100, 60));
  WINDOW* child = Make("child", top, 0, WindowLayout_Of(0, 0, 40, 60));  // covers the left part
  (void)child;
  WindowRect clip{0, 0, 100, 60};
  WindowDrawTarget target{30.0f, 20.0f, 1.0f, nullptr};
  Window_SetDrawContext(top, &clip, &target);
  DrawContext* context = Render_Context();
  EXPECT_EQ(30, context->originX);
  EXPECT_EQ(20, context->originY);
  EXPECT_TRUE(context->clipBounds.x == 30 && context->clipBounds.width == 100);
  g_paintClips.clear();
  Window_PaintUncovered(top, [](WINDOW*, int32_t w, int32_t h) {
    EXPECT_EQ(100, w);
    EXPECT_EQ(60, h);
    g_paintClips.push_back(Render_Context()->clip);
  });
  // One uncovered part: (40, 0, 60, 60) of the window, at its origin.
  ASSERT_EQ(1u, g_paintClips.size());
  EXPECT_EQ(70, g_paintClips[0].x);
  EXPECT_EQ(20, g_paintClips[0].y);
  EXPECT_EQ(60, g_paintClips[0].width);
  EXPECT_EQ(60, g_paintClips[0].height);
  // The clip is restored afterwards.
  EXPECT_EQ(30, context->clip.x);
  EXPECT_EQ(100, context->clip.width);
  Window_Destroy(top);
}

// ---------------------------------------------------------------------------
// Cached windows.

class CacheTest : public RedrawTest {
 protected:
  void SetUp() override {
    RedrawTest::SetUp();
    ASSERT_EQ(1, Render_Install(&kRecordingBackend, 1.0f));
    top = Painted("T", nullptr, {0, 0, 400, 300});
    zoomed = Painted("Z", top, {10, 20, 200, 200});
    inner = Painted("K", zoomed, {0, 0, 100, 100});
    side = Painted("S", top, {300, 10, 50, 50});
    Window_SetZoom(zoomed, 0.5f);
    Window_SetCache(zoomed, 1, 400, 400);
  }
  void TearDown() override {
    Window_Destroy(top);
    RedrawTest::TearDown();
  }
  WINDOW* top = nullptr;
  WINDOW* zoomed = nullptr;
  WINDOW* inner = nullptr;
  WINDOW* side = nullptr;
};

TEST_F(CacheTest, ZoomedWindowIsRenderedOnceAndDrawnFromItsBitmap) {
  CleanFrame();
  ASSERT_NE(nullptr, zoomed->cacheBitmap);
  EXPECT_EQ(0, zoomed->cacheStale);
  EXPECT_EQ(0, zoomed->cacheStamp);
  // The cache is rendered before the walk: its child painted into it at
  // the content origin, then the bitmap drawn scaled into the window.
  EXPECT_EQ(Count(g_paints, "K"), 1);
  std::vector<std::string> expected = {
      "target 400x400 shift 0", "begin", "clear (0,0,400,400)", "fill (0,0,100,100) 102030@10,20", "end",
  };
  ASSERT_GE(g_draws.size(), expected.size());
  EXPECT_EQ(expected, std::vector<std::string>(g_draws.begin(), g_draws.begin() + 5));
  EXPECT_EQ(std::vector<std::string>{"stretch 0,0 400x400 flags 3C zoom 0.50 scroll 10.0,20.0"},
            DrawsStartingWith("stretch"));

  // Something outside the cached window: the bitmap is drawn again as it
  // is, nothing inside is painted.
  Window_Redraw(top);
  CleanFrame();
  EXPECT_EQ((std::vector<std::string>{"T", "Z", "S"}), g_paints);
  EXPECT_TRUE(DrawsStartingWith("begin").empty());
  EXPECT_EQ(1u, DrawsStartingWith("stretch").size());

  // The walk passes a cached window that is not forced: its pixels on the
  // target stay, even a marked child inside is not painted.
  inner->flags |= WF_REDRAW_PENDING;
  Window_Redraw(side);
  CleanFrame();
  EXPECT_EQ(std::vector<std::string>{"S"}, g_paints);
  EXPECT_TRUE(DrawsStartingWith("stretch").empty());
  inner->flags &= ~WF_REDRAW_PENDING;

  // Something inside changes: rendered again, then drawn.
  Window_Redraw(inner);
  EXPECT_EQ(1, zoomed->cacheStale);
  CleanFrame();
  EXPECT_EQ(Count(g_paints, "K"), 1);
  EXPECT_EQ(1u, DrawsStartingWith("begin").size());
  EXPECT_EQ(1u, DrawsStartingWith("stretch").size());
  EXPECT_TRUE(DrawsStartingWith("target").empty());  // the bitmap is kept
}

// A pass looks for caches to render only while some window has one: a
// cache disabled twice, a cached window closed and a cache enabled again
// leave the next cache rendered and drawn from its bitmap.
TEST_F(CacheTest, ACacheAfterOthersWentIsStillRendered) {
  CleanFrame();
  Window_SetCache(zoomed, 0, 0, 0);
  Window_SetCache(zoomed, 0, 0, 0);
  Window_SetCache(zoomed, 1, 400, 400);
  Window_SetCache(zoomed, 1, 200, 200);
  Window_Destroy(zoomed);
  CleanFrame();
  WINDOW* again = Painted("Z2", top, {10, 20, 200, 200});
  Painted("K2", again, {0, 0, 100, 100});
  Window_SetZoom(again, 0.5f);
  Window_SetCache(again, 1, 400, 400);
  CleanFrame();
  EXPECT_NE(nullptr, again->cacheBitmap);
  EXPECT_EQ(1, Count(g_paints, "K2"));
  EXPECT_EQ(1u, DrawsStartingWith("begin").size()) << "the cache rendered";
  EXPECT_EQ(1u, DrawsStartingWith("stretch").size()) << "the window drawn from its bitmap";
}

TEST_F(CacheTest, CacheIsUsedOnlyWhenZoomedAndWithinItsLimits) {
  struct Case {
    const char* name;
    float zoom;
    int32_t level;
    int32_t width, height;
    bool fromBitmap;
    const char* target;
  } cases[] = {
      {"zoom 0.5", 0.5f, 0, 400, 400, true, "target 400x400 shift 0"},
      {"zoom 1.0", 1.0f, 0, 400, 400, false, nullptr},
      {"double density", 0.5f, 1, 300, 200, true, "target 600x400 shift 1"},
      {"too wide for level 1", 0.5f, 1, 40000, 100, false, nullptr},
      {"wide at level 0", 0.5f, 0, 40000, 100, true, "target 40000x100 shift 0"},
      {"too many pixels", 0.5f, 0, 8000, 8000, false, nullptr},
      {"level above 4", 0.5f, 5, 10, 10, false, nullptr},
  };
  for (const Case& c : cases) {
    g_scaleLevel = c.level;
    Window_SetCache(zoomed, 0, 0, 0);
    Window_SetZoom(zoomed, c.zoom);
    Window_SetCache(zoomed, 1, c.width, c.height);
    CleanFrame();
    EXPECT_EQ(c.fromBitmap ? 1u : 0u, DrawsStartingWith("stretch").size()) << c.name;
    // Drawn from the bitmap, the child was painted into the cache; drawn
    // directly, into the window. Either way once.
    EXPECT_EQ(1, Count(g_paints, "K")) << c.name;
    std::vector<std::string> targets = DrawsStartingWith("target");
    EXPECT_EQ(c.target ? std::vector<std::string>{c.target} : std::vector<std::string>{}, targets)
        << c.name;
    if (!c.fromBitmap) {
      EXPECT_EQ(nullptr, zoomed->cacheBitmap) << c.name;
    }
  }
}

TEST_F(CacheTest, LostTextureRendersTheCacheAgainNextFrame) {
  CleanFrame();
  ASSERT_NE(nullptr, zoomed->cacheBitmap);
  g_loseTextureOnDraw = true;
  Window_Redraw(top);
  CleanFrame();
  EXPECT_EQ(1u, DrawsStartingWith("stretch").size());
  EXPECT_EQ(1, zoomed->cacheStale);
  EXPECT_NE(0u, zoomed->flags & WF_REDRAW_PENDING);
  EXPECT_EQ(1, Window_IsRedrawRequested());
  g_loseTextureOnDraw = false;
  CleanFrame();
  EXPECT_EQ(1u, DrawsStartingWith("target").size());  // a new texture
  EXPECT_EQ(Count(g_paints, "K"), 1);
  EXPECT_EQ(1u, DrawsStartingWith("stretch").size());
  EXPECT_EQ(0, zoomed->cacheStale);
}

TEST_F(CacheTest, DisablingTheCacheReleasesItsBitmap) {
  CleanFrame();
  ASSERT_NE(nullptr, zoomed->cacheBitmap);
  Window_SetCache(zoomed, 0, 0, 0);
  EXPECT_EQ(nullptr, zoomed->cacheBitmap);
  EXPECT_EQ(-1, zoomed->cacheStamp);
  EXPECT_EQ(1, g_texturesReleased);
  EXPECT_EQ(0, zoomed->cacheEnabled);
  EXPECT_EQ(1, Window_IsRedrawRequested());
  // The same size again changes nothing.
  Window_SetCache(zoomed, 1, 30, 30);
  zoomed->cacheStale = 0;
  Window_SetCache(zoomed, 1, 30, 30);
  EXPECT_EQ(0, zoomed->cacheStale);
}

// ---------------------------------------------------------------------------
// The statistics overlay.

TEST_F(PassTest, StatisticsOverlayShowsTheLastSecondAndIsPresented) {
  Window_Resize(top, 600, 500, 1);
  Frame();
  Window_SetPerfOverlay(1);
  ASSERT_EQ(1, Window_GetPerfOverlay());
  auto Texts = [] {
    std::vector<std::string> shadows;
    for (size_t i = g_labelDraws.size() >= 8 ? g_labelDraws.size() - 8 : 0; i < g_labelDraws.size(); i += 2) {
      shadows.push_back(g_labelDraws[i]);
    }
    return shadows;
  };
  Window_Redraw(a);
  CleanFrame(20);  // the first call starts the period
  Window_Redraw(a);
  CleanFrame(20);  // one frame of 20 ms before the first period ends
  EXPECT_EQ((std::vector<std::string>{"50.0 fps@401,401#0", "avg 20.0 ms@401,416#0",
                                      "worst 20.0 ms@401,431#0", "slow 0@401,446#0"}),
            Texts());
  EXPECT_EQ("50.0 fps@400,400#808080", g_labelDraws[g_labelDraws.size() - 7]);
  // The four lines are presented, the last one to its bottom (y 465), and
  // nothing else of the column.
  ASSERT_EQ(1u, g_presents.size());
  for (const WindowRect& r : g_presents[0].unpainted) {
    EXPECT_FALSE(Intersects(r, WindowRect{400, 400, 95, 65})) << Str(r);
  }
  EXPECT_EQ(Area(g_presents[0].unpainted), 600 * 500 - 50 * 30 - 95 * 65);
  // The period ends with the first frame a second or more after it began:
  // 50 frames (the first of no length) in 1.005 s, one of them slow.
  for (int32_t i = 0; i < 48; ++i) {
    Window_Redraw(a);
    CleanFrame(i == 10 ? 45 : 20);
    if (i == 46) {
      // 985 ms: still the values of the second frame.
      EXPECT_EQ("50.0 fps@401,401#0", Texts()[0]);
    }
  }
  EXPECT_EQ((std::vector<std::string>{"49.8 fps@401,401#0", "avg 20.1 ms@401,416#0",
                                      "worst 45.0 ms@401,431#0", "slow 1@401,446#0"}),
            Texts());
  ASSERT_EQ(1u, g_labels.size());
  EXPECT_TRUE(g_labels[0]->box == (WindowRect{0, 0, 32767, 32767}));
  EXPECT_EQ(0x50u, g_labels[0]->alignment);
  Window_SetPerfOverlay(0);
}

}  // namespace
