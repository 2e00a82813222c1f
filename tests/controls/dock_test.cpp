// DOCK: splits and their sizes, the splitter walk, removal with dissolving
// containers, stale leaves, drop zones, tab clicks and tab drags through
// Window_DispatchInput, layout text (round trips and hostile texts), a
// random run against the tree's rules, and tab pixels.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "controls/controls_helper.h"
#include "controls/controls_testing.h"
#include "controls/dock.h"
#include "platform/keys.h"

using namespace ctltest;

namespace {

DOCKWINDOW* D(WINDOW* w) { return static_cast<DOCKWINDOW*>(w); }
bool IsContainerType(int32_t type) { return type == DOCKNODE_HORIZONTAL || type == DOCKNODE_VERTICAL; }

std::vector<std::pair<WINDOW*, uint32_t>> g_tabClicks;
intptr_t RecordingDockProc(WINDOW* w, uint32_t m, intptr_t a, intptr_t b, intptr_t c) {
  if (m == MSG_DOCK_TAB_CLICKED) g_tabClicks.push_back({reinterpret_cast<WINDOW*>(a), m});
  return Window_CallClassProc(w, m, a, b, c);
}

class DockTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    g_tabClicks.clear();
  }
  WINDOW* MakeDock(int32_t w = 400, int32_t h = 300) {
    Parent(600, 400);
    dock_ = Make("DOCK", "", 0, 0, w, h, 5);
    return dock_;
  }
  WINDOW* Panel(const char* name, int32_t w = 100, int32_t h = 100, int32_t minW = 20, int32_t minH = 20,
                uint32_t id = 0) {
    WINDOW* p = Make("CTLPARENT", name, 0, 0, w, h, id ? id : uint32_t(100 + panels_.size()), dock_);
    p->layout.minWidth = minW;
    p->layout.minHeight = minH;
    panels_.push_back(p);
    return p;
  }
  DOCKNODE* Leaf(WINDOW* w) { return Dock_GetLeaf(w); }
  DOCKNODE* Group(WINDOW* w) { return Leaf(w) ? Leaf(w)->parent : nullptr; }
  std::string Save() {
    dstring out;
    EXPECT_EQ(1, Dock_SaveLayout(dock_, &out));
    return out.c_str();
  }
  void Press(int32_t x, int32_t y) {
    Window_DispatchInput(MSG_MOUSEMOVE, x, y);
    Window_DispatchInput(MSG_LBUTTONDOWN, x, y);
  }
  void MoveTo(int32_t x, int32_t y) { Window_DispatchInput(MSG_MOUSEMOVE, x, y); }
  void Up(int32_t x, int32_t y) { Window_DispatchInput(MSG_LBUTTONUP, x, y); }
  // The middle of a leaf's tab.
  void TabPoint(DOCKNODE* leaf, int32_t* x, int32_t* y) {
    int32_t tx = leaf->parent->x;
    for (DOCKNODE* c = leaf->parent->children.first; c != leaf; c = c->next) tx += c->tabWidth;
    *x = tx + leaf->tabWidth / 2;
    *y = leaf->parent->y + 8;
  }
  // Checks the tree's rules: leaves only in groups and groups only of
  // leaves, containers of two or more, one leaf per docked window pointing
  // back, children inside their parent.
  void CheckTree() {
    std::set<WINDOW*> seen;
    DOCKNODE* top = Dock_GetTopNode(dock_);
    if (!top) return;
    ASSERT_EQ(nullptr, top->next) << "one top-level node";
    std::vector<DOCKNODE*> stack{top};
    while (!stack.empty()) {
      DOCKNODE* n = stack.back();
      stack.pop_back();
      ASSERT_TRUE(Mem_IsValid(n, DOCKNODE_TAG));
      switch (n->type) {
        case DOCKNODE_WINDOW:
          ASSERT_EQ(DOCKNODE_GROUP, n->parent->type);
          ASSERT_TRUE(seen.insert(n->window).second) << "one leaf per window";
          ASSERT_EQ(n, Dock_GetLeaf(n->window));
          ASSERT_EQ(dock_, Window_GetParent(n->window));
          break;
        case DOCKNODE_GROUP:
          ASSERT_GT(n->children.count, 0) << "no empty group";
          for (DOCKNODE* c = n->children.first; c; c = c->next) ASSERT_EQ(DOCKNODE_WINDOW, c->type);
          break;
        default:
          ASSERT_GE(n->children.count, 2) << "a split holds two or more";
          for (DOCKNODE* c = n->children.first; c; c = c->next) ASSERT_NE(DOCKNODE_WINDOW, c->type);
      }
      int32_t count = 0;
      for (DOCKNODE* c = n->children.first; c; c = c->next, ++count) {
        ASSERT_EQ(n, c->parent);
        stack.push_back(c);
      }
      ASSERT_EQ(n->children.count, count);
    }
    for (WINDOW* p : panels_) {
      if (Dock_GetLeaf(p)) {
        ASSERT_TRUE(seen.count(p)) << "a leaf outside the tree";
      }
    }
  }
  WINDOW* dock_ = nullptr;
  std::vector<WINDOW*> panels_;
};

TEST_F(DockTest, RegistersAndStartsEmpty) {
  WINDOW* prototype = Window_FindClass("DOCK");
  ASSERT_NE(nullptr, prototype);
  EXPECT_EQ(DOCK_TAG, prototype->flags);
  MakeDock();
  EXPECT_EQ(0, D(dock_)->floating);
  EXPECT_EQ(0x808080u, Window_GetColor(dock_));
  EXPECT_EQ(9, Window_FontSize(Window_GetFont(dock_)));
  EXPECT_EQ(nullptr, Dock_GetTopNode(dock_));
  EXPECT_EQ("", Save());
  EXPECT_EQ(0, Dock_LoadLayout(dock_, ""));
  EXPECT_EQ(0, Dock_LoadLayout(parent_, "<GROUP/>")) << "a foreign window";
  EXPECT_EQ(0, Dock_AddWindow(parent_, Panel("x"), 2, -1, 0));
  // A floating dock has its strip and border as client layout.
  WINDOW* floating = Window_Create("DOCK", "", WindowLayout_Of(50, 50, 200, 150), nullptr, 0, WindowCreatedCallback());
  ASSERT_NE(nullptr, floating);
  EXPECT_EQ(1, D(floating)->floating);
  Rect client;
  Window_GetClientRect(floating, &client);
  EXPECT_EQ(4, client.x);
  EXPECT_EQ(16 + 4, client.y);
  EXPECT_EQ(200 - 8, client.width);
  Window_Destroy(floating);
}

TEST_F(DockTest, SplitsGiveOwnSizeOrHalvesBeyondEightyPercent) {
  struct Case {
    const char* name;
    int32_t zone, panelW, panelH;
    int32_t newX, newY, newW, newH;  // the new group
    int32_t oldX, oldY, oldW, oldH;  // the first group
  };
  // The dock is 350 x 300.
  const Case cases[] = {
      {"left, 300 > 80 % of 350: halves", 4, 300, 50, 0, 0, 173, 300, 177, 0, 173, 300},
      {"left, own width", 4, 100, 50, 0, 0, 100, 300, 104, 0, 246, 300},
      {"right, own width", 5, 100, 50, 250, 0, 100, 300, 0, 0, 246, 300},
      {"top, own height + 4", 6, 50, 100, 0, 0, 350, 104, 0, 108, 350, 192},
      {"bottom, 240 is 80 % of 300: halves", 7, 50, 240, 0, 152, 350, 148, 0, 0, 350, 148},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MakeDock(350, 300);
    WINDOW* a = Panel("A");
    WINDOW* b = Panel("B", k.panelW, k.panelH);
    ASSERT_EQ(1, Dock_AddWindow(dock_, a, DOCK_ZONE_JOIN, -1, 0));
    ASSERT_EQ(1, Dock_AddWindow(dock_, b, k.zone, -1, 0));
    DOCKNODE* ng = Group(b);
    DOCKNODE* og = Group(a);
    ASSERT_NE(ng, og);
    EXPECT_EQ(k.zone <= 5 ? DOCKNODE_HORIZONTAL : DOCKNODE_VERTICAL, ng->parent->type);
    EXPECT_EQ((std::vector<int32_t>{k.newX, k.newY, k.newW, k.newH}),
              (std::vector<int32_t>{ng->x, ng->y, ng->width, ng->height}));
    EXPECT_EQ((std::vector<int32_t>{k.oldX, k.oldY, k.oldW, k.oldH}),
              (std::vector<int32_t>{og->x, og->y, og->width, og->height}));
    // The window sits below the group's tab strip.
    EXPECT_EQ(ng->x, b->rect.x);
    EXPECT_EQ(ng->y + 16, b->rect.y);
    EXPECT_EQ(ng->width, b->rect.width);
    EXPECT_EQ(ng->height - 16, b->rect.height);
    EXPECT_EQ(dock_, Window_GetParent(b));
    ASSERT_NO_FATAL_FAILURE(CheckTree());
    Window_Destroy(parent_);
    panels_.clear();
  }
}

const char* const kThreeColumns =
    "<HORIZONTAL x=\"0\" y=\"0\" width=\"400\" height=\"300\">\n"
    "<GROUP x=\"0\" y=\"0\" width=\"130\" height=\"300\">\n"
    "<WINDOW class=\"CTLPARENT\" text=\"A\" id=\"1\" flags=\"0\" visible=\"1\" group=\"0\"/>\n"
    "</GROUP>\n"
    "<GROUP x=\"134\" y=\"0\" width=\"130\" height=\"300\">\n"
    "<WINDOW class=\"CTLPARENT\" text=\"B\" id=\"2\" flags=\"0\" visible=\"1\" group=\"0\"/>\n"
    "</GROUP>\n"
    "<GROUP x=\"268\" y=\"0\" width=\"132\" height=\"300\">\n"
    "<WINDOW class=\"CTLPARENT\" text=\"S\" id=\"3\" flags=\"0\" visible=\"1\" group=\"0\"/>\n"
    "</GROUP>\n"
    "</HORIZONTAL>\n";

TEST_F(DockTest, SplitterFiftyPixelsLeftTakesTwentyThenThirty) {
  MakeDock(400, 300);
  WINDOW* a = Panel("A", 100, 100, 50, 20, 1);
  WINDOW* b = Panel("B", 100, 100, 110, 20, 2);
  WINDOW* s = Panel("S", 100, 100, 50, 20, 3);
  ASSERT_EQ(1, Dock_LoadLayout(dock_, kThreeColumns));
  EXPECT_EQ(kThreeColumns, Save()) << "the text round-trips";
  Press(266, 100);  // the gap before S
  EXPECT_EQ(2, Pointer_GetShape(Pointer_GetMouse()));
  MoveTo(216, 100);
  auto widths = [&] {
    return std::vector<int32_t>{Group(a)->x, Group(a)->width, Group(b)->x, Group(b)->width, Group(s)->x,
                                Group(s)->width};
  };
  EXPECT_EQ((std::vector<int32_t>{0, 100, 104, 110, 218, 182}), widths());
  EXPECT_EQ(104, b->rect.x);
  EXPECT_EQ(110, b->rect.width);
  // Further left stops at the neighbours' minimums.
  MoveTo(0, 100);
  EXPECT_EQ((std::vector<int32_t>{0, 50, 54, 110, 168, 232}), widths());
  // Right: A widens, S gives up what it can above its minimum.
  MoveTo(390, 100);
  EXPECT_EQ((std::vector<int32_t>{0, 50, 54, 292, 350, 50}), widths()) << "S stops at its minimum";
  Up(390, 100);
  EXPECT_FALSE(Pointer_IsCaptured(Pointer_GetMouse()));
  // The proportions follow the lengths: a resize keeps the shares.
  Window_Resize(dock_, 800, 300, 1);
  EXPECT_NEAR(Group(b)->width, (800 - 8) * 292 / 392, 2);
  ASSERT_NO_FATAL_FAILURE(CheckTree());
}

TEST_F(DockTest, SharesAreSixtyFourBitAndZeroLengthsDoNotDivide) {
  MakeDock(5000, 300);
  WINDOW* a = Panel("A", 100, 100, 0, 0, 1);
  WINDOW* b = Panel("B", 100, 100, 0, 0, 2);
  ASSERT_EQ(1, Dock_AddWindow(dock_, a, DOCK_ZONE_JOIN, -1, 0));
  ASSERT_EQ(1, Dock_AddWindow(dock_, b, DOCK_ZONE_RIGHT, -1, 0));
  Window_Resize(dock_, 5000, 300, 1);
  EXPECT_EQ(4896, Group(a)->width) << "1 000 000 x 4896 passes 2^31";
  EXPECT_EQ(100, Group(b)->width);
  Window_Resize(dock_, 10000, 300, 1);
  EXPECT_NEAR(Group(a)->width, (10000 - 4) * 4896 / 4996, 2);
  EXPECT_EQ(10000 - 4, Group(a)->width + Group(b)->width);
  // Zero-sized children and a zero-sized dock.
  Window_Resize(dock_, 0, 0, 1);
  const char* zero =
      "<HORIZONTAL x=\"0\" y=\"0\" width=\"0\" height=\"0\">\n<GROUP x=\"0\" y=\"0\" width=\"0\" height=\"0\">\n"
      "<WINDOW class=\"CTLPARENT\" text=\"A\" id=\"1\" flags=\"0\" visible=\"1\" group=\"0\"/>\n</GROUP>\n"
      "<GROUP x=\"0\" y=\"0\" width=\"0\" height=\"0\">\n"
      "<WINDOW class=\"CTLPARENT\" text=\"B\" id=\"2\" flags=\"0\" visible=\"1\" group=\"0\"/>\n</GROUP>\n"
      "</HORIZONTAL>\n";
  ASSERT_EQ(1, Dock_LoadLayout(dock_, zero));
  Window_Resize(dock_, 300, 100, 1);
  EXPECT_EQ(300 - 4, Group(a)->width + Group(b)->width);
}

TEST_F(DockTest, RemovingDissolvesSplitsAndTheOtherNodeGainsTheSpace) {
  MakeDock(400, 300);
  WINDOW* a = Panel("A", 100, 100);
  WINDOW* b = Panel("B", 100, 100);
  WINDOW* c = Panel("C", 100, 100);
  ASSERT_EQ(1, Dock_AddWindow(dock_, a, DOCK_ZONE_JOIN, -1, 0));
  ASSERT_EQ(1, Dock_AddWindow(dock_, b, DOCK_ZONE_LEFT, -1, 0));
  ASSERT_EQ(1, Dock_AddWindow(a, c, DOCK_ZONE_TAB, -1, 0));
  EXPECT_EQ(Group(a), Group(c)) << "joined as a tab before A";
  EXPECT_EQ(c, Group(a)->children.first->window);
  EXPECT_TRUE(Window_IsVisible(c));
  EXPECT_FALSE(Window_IsVisible(a)) << "one window shown per group";
  DOCKNODE* split = Group(a)->parent;
  ASSERT_EQ(DOCKNODE_HORIZONTAL, split->type);
  // Removing one of two leaves keeps the group and shows its first leaf.
  ASSERT_EQ(1, Dock_RemoveWindow(c));
  EXPECT_EQ(nullptr, Dock_GetLeaf(c));
  EXPECT_TRUE(Window_IsVisible(a));
  // Removing B (alone in its group): the group goes, the split dissolves,
  // A's group takes the split's place and its width.
  const int32_t gained = Group(b)->width + 4;
  const int32_t before = Group(a)->width;
  ASSERT_EQ(1, Dock_RemoveWindow(b));
  EXPECT_EQ(Group(a), Dock_GetTopNode(dock_));
  EXPECT_EQ(before + gained, Group(a)->width);
  EXPECT_EQ(0, Group(a)->x);
  EXPECT_EQ(0, Dock_RemoveWindow(b)) << "not docked any more";
  ASSERT_EQ(1, Dock_RemoveWindow(a));
  EXPECT_EQ(nullptr, Dock_GetTopNode(dock_));
}

TEST_F(DockTest, StaleLeavesAreRemoved) {
  MakeDock(400, 300);
  WINDOW* a = Panel("A");
  WINDOW* b = Panel("B");
  WINDOW* c = Panel("C");
  Dock_AddWindow(dock_, a, DOCK_ZONE_JOIN, -1, 0);
  Dock_AddWindow(dock_, b, DOCK_ZONE_RIGHT, -1, 0);
  Dock_AddWindow(dock_, c, DOCK_ZONE_BOTTOM, -1, 0);
  Window_Destroy(b);  // gone
  cstring<16> key;
  key.set("DOCK");
  Window_SetProperty(c, key, nullptr);  // no longer points back
  const std::string text = Save();
  EXPECT_EQ(std::string::npos, text.find("\"B\""));
  EXPECT_EQ(std::string::npos, text.find("\"C\""));
  EXPECT_EQ(Group(a), Dock_GetTopNode(dock_)) << "both splits dissolved";
  EXPECT_EQ(400, Group(a)->width);
  panels_ = {a, c};
  ASSERT_NO_FATAL_FAILURE(CheckTree());
}

TEST_F(DockTest, DropZonesOfGroupsAndSplits) {
  MakeDock(400, 300);
  WINDOW* a = Panel("A", 100, 100, 20, 20, 1);
  WINDOW* b = Panel("B", 100, 100, 110, 20, 2);
  Panel("S", 100, 100, 50, 20, 3);
  ASSERT_EQ(1, Dock_LoadLayout(dock_, kThreeColumns));
  const int32_t tabMid = Leaf(a)->tabWidth / 2;
  struct Case {
    const char* name;
    int32_t x, y, dw, dh;
    int32_t zone;
    int32_t px, py, pw, ph;  // preview
  };
  const Case cases[] = {
      {"a tab", tabMid, 8, 50, 50, DOCK_ZONE_TAB, 0, 0, Leaf(a)->tabWidth, 16},
      {"the collapse button", 125, 8, 50, 50, DOCK_ZONE_COLLAPSE, 110, 0, 20, 16},
      {"right of the tabs: top edge", 90, 8, 50, 50, DOCK_ZONE_TOP, 0, 0, 130, 54},
      {"just below the strip", 60, 20, 50, 50, DOCK_ZONE_TOP, 0, 0, 130, 54},
      {"left edge", 3, 150, 50, 50, DOCK_ZONE_LEFT, 0, 0, 50, 300},
      {"right edge, 120 > 80 % of 130", 127, 150, 120, 50, DOCK_ZONE_RIGHT, 65, 0, 65, 300},
      {"middle: join", 60, 150, 50, 50, DOCK_ZONE_JOIN, 0, 0, 130, 300},
      {"bottom, 250 + 4 > 80 % of 300", 60, 295, 50, 250, DOCK_ZONE_BOTTOM, 0, 150, 130, 150},
      {"a splitter: left of the next child", 132, 150, 50, 50, DOCK_ZONE_LEFT, 134, 0, 50, 300},
      {"a splitter, child narrower than dw", 266, 150, 200, 50, DOCK_ZONE_LEFT, 268, 0, 66, 300},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    DOCKNODE* target = nullptr;
    Rect r;
    EXPECT_EQ(k.zone, Dock_FindZone(dock_, k.x, k.y, k.dw, k.dh, &target, &r));
    EXPECT_EQ((std::vector<int32_t>{k.px, k.py, k.pw, k.ph}), (std::vector<int32_t>{r.x, r.y, r.width, r.height}));
  }
  (void)b;
  // Joining a split is no zone: a point in a split below its last child.
  const char* stacked =
      "<VERTICAL x=\"0\" y=\"0\" width=\"400\" height=\"300\">\n<GROUP x=\"0\" y=\"0\" width=\"400\" height=\"100\">\n"
      "<WINDOW class=\"CTLPARENT\" text=\"A\" id=\"1\" flags=\"0\" visible=\"1\" group=\"0\"/>\n</GROUP>\n"
      "<GROUP x=\"0\" y=\"104\" width=\"400\" height=\"100\">\n"
      "<WINDOW class=\"CTLPARENT\" text=\"B\" id=\"2\" flags=\"0\" visible=\"1\" group=\"0\"/>\n</GROUP>\n"
      "</VERTICAL>\n";
  ASSERT_EQ(1, Dock_LoadLayout(dock_, stacked));
  DOCKNODE* t = nullptr;
  Rect r;
  DOCKNODE* last = Group(b);
  ASSERT_EQ(300, last->y + last->height);
  last->height -= 50;  // room in the split below its last child
  EXPECT_EQ(DOCK_ZONE_NONE, Dock_FindZone(dock_, 200, 280, 10, 10, &t, &r))
      << "no child below: no zone (the leaf never lands in the split)";
  // The same through Dock_AddWindowAt there: nothing is docked.
  WINDOW* c = Panel("C");
  EXPECT_EQ(0, Dock_AddWindowAt(dock_, c, 200, 280, 0));
  EXPECT_EQ(nullptr, Dock_GetLeaf(c));
  ASSERT_NO_FATAL_FAILURE(CheckTree());
}

TEST_F(DockTest, TabClicksReportEvenWhenShownAndTabDragsMoveLeaves) {
  MakeDock(400, 300);
  Window_SetProc(dock_, RecordingDockProc, 0);
  WINDOW* a = Panel("Alpha");
  WINDOW* b = Panel("Beta");
  WINDOW* c = Panel("Gamma");
  Dock_AddWindow(dock_, a, DOCK_ZONE_JOIN, -1, 0);
  Dock_AddWindow(a, b, DOCK_ZONE_TAB, -1, 0);
  Dock_AddWindow(dock_, c, DOCK_ZONE_RIGHT, -1, 0);
  // Tabs of the first group: Beta, Alpha.
  int32_t x = 0, y = 0;
  TabPoint(Leaf(a), &x, &y);
  Press(x, y);
  Up(x, y);
  EXPECT_TRUE(Window_IsVisible(a));
  EXPECT_FALSE(Window_IsVisible(b));
  Press(x, y);
  Up(x, y);
  ASSERT_EQ(2u, g_tabClicks.size()) << "also when it was already shown";
  EXPECT_EQ(a, g_tabClicks[0].first);
  EXPECT_EQ(a, g_tabClicks[1].first);
  EXPECT_GT(Leaf(a)->stamp, 0u);

  // Drag Beta's tab into Gamma's group (zone 2).
  DOCKNODE* gammaGroup = Group(c);
  TabPoint(Leaf(b), &x, &y);
  Press(x, y);
  MoveTo(x + 5, y + 5);
  EXPECT_EQ(DOCK_DRAG_PRESSED, D(dock_)->dragMode) << "not past 10 pixels yet";
  MoveTo(gammaGroup->x + gammaGroup->width / 2, 150);
  EXPECT_EQ(DOCK_DRAG_TAB, D(dock_)->dragMode);
  EXPECT_EQ(DOCK_ZONE_JOIN, D(dock_)->dropZone);
  EXPECT_NE(nullptr, Window_GetOverlayProc(dock_));
  Up(gammaGroup->x + gammaGroup->width / 2, 150);
  EXPECT_EQ(Group(c), Group(b));
  EXPECT_EQ(nullptr, Window_GetOverlayProc(dock_));
  ASSERT_NO_FATAL_FAILURE(CheckTree());

  // Escape abandons a drag; an active target refuses zone 2.
  TabPoint(Leaf(b), &x, &y);
  Press(x, y);
  MoveTo(20, 150);
  EXPECT_EQ(DOCK_ZONE_JOIN, D(dock_)->dropZone);
  Window_DispatchInput(MSG_KEYDOWN, KEY_ESCAPE, 0);
  EXPECT_FALSE(Pointer_IsCaptured(Pointer_GetMouse()));
  Up(20, 150);
  EXPECT_EQ(Group(c), Group(b)) << "nothing moved";
  Dock_ActivateWindow(dock_, a);
  EXPECT_TRUE(Leaf(a)->flags & DOCKNODE_ACTIVE);
  TabPoint(Leaf(b), &x, &y);
  Press(x, y);
  MoveTo(20, 150);
  EXPECT_EQ(DOCK_ZONE_NONE, D(dock_)->dropZone) << "the group under the pointer holds the active leaf";
  Up(20, 150);
  EXPECT_EQ(Group(c), Group(b));
  // A pinned leaf starts no drag.
  DockNode_SetFlags(b, DOCKNODE_PINNED);
  Press(x, y);
  EXPECT_EQ(DOCK_DRAG_NONE, D(dock_)->dragMode);
  Up(x, y);
}

TEST_F(DockTest, CollapseButtonInAVerticalSplit) {
  MakeDock(300, 400);
  Dock_SetFlags(dock_, DOCK_LARGE);
  WINDOW* a = Panel("A");
  WINDOW* b = Panel("B");
  Dock_AddWindow(dock_, a, DOCK_ZONE_JOIN, -1, 0);
  Dock_AddWindow(dock_, b, DOCK_ZONE_BOTTOM, -1, 0);
  DOCKNODE* g = Group(b);
  ASSERT_EQ(DOCKNODE_VERTICAL, g->parent->type);
  EXPECT_EQ(3, Dock_GetTopNode(dock_)->x) << "large style insets the top-level node";
  Press(g->x + g->width - 10, g->y + 5);
  Up(g->x + g->width - 10, g->y + 5);
  EXPECT_TRUE(g->flags & DOCKNODE_COLLAPSED);
  EXPECT_FALSE(Window_IsVisible(b));
  EXPECT_EQ(16 + 6, g->height) << "T + the large inset";
  EXPECT_EQ(300 - 6, Group(a)->width);
  Dock_ShowWindow(b);
  EXPECT_FALSE(g->flags & DOCKNODE_COLLAPSED) << "showing a leaf expands its group";
  EXPECT_TRUE(Window_IsVisible(b));
}

TEST_F(DockTest, HostileLayoutTextsAreCheckedAndSkipped) {
  MakeDock(400, 300);
  Panel("A", 100, 100, 20, 20, 1);
  Panel("B", 100, 100, 20, 20, 2);
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "<VERTICAL x=\"0\" y=\"0\" width=\"10\" height=\"10\">";
  deep += "<GROUP><WINDOW class=\"CTLPARENT\" text=\"A\" id=\"1\" flags=\"0\" visible=\"1\" group=\"0\"/></GROUP>";
  for (int i = 0; i < 200; ++i) deep += "</VERTICAL>";
  struct Case {
    const char* name;
    std::string text;
    int32_t result;
    int32_t leaves;
  };
  const Case cases[] = {
      {"a window outside a group", "<HORIZONTAL><WINDOW class=\"CTLPARENT\" text=\"A\" id=\"1\"/></HORIZONTAL>", 1, 0},
      {"a container in a group",
       "<GROUP><VERTICAL><GROUP><WINDOW class=\"CTLPARENT\" text=\"A\" id=\"1\"/></GROUP></VERTICAL>"
       "<WINDOW class=\"CTLPARENT\" text=\"B\" id=\"2\"/></GROUP>",
       1, 1},
      {"one window twice",
       "<GROUP><WINDOW class=\"CTLPARENT\" text=\"A\" id=\"1\"/><WINDOW class=\"CTLPARENT\" text=\"A\" id=\"1\"/>"
       "</GROUP>",
       1, 1},
      {"a window that does not exist", "<GROUP><WINDOW class=\"CTLPARENT\" text=\"Nope\" id=\"9\"/></GROUP>", 1, 0},
      {"unknown elements", "<GROUP><FOO><WINDOW class=\"CTLPARENT\" text=\"A\" id=\"1\"/></FOO></GROUP>", 1, 0},
      {"two top-level nodes", "<GROUP><WINDOW class=\"CTLPARENT\" text=\"A\" id=\"1\"/></GROUP>"
                              "<GROUP><WINDOW class=\"CTLPARENT\" text=\"B\" id=\"2\"/></GROUP>", 1, 1},
      {"huge numbers", "<GROUP x=\"99999999999\" y=\"-99999999999\" width=\"2147483647\" height=\"-5\">"
                       "<WINDOW class=\"CTLPARENT\" text=\"A\" id=\"1\" flags=\"-1\" visible=\"7\"/></GROUP>", 1, 1},
      {"deep nesting", deep, 1, 0},
      {"a stray closing element", "<GROUP></GROUP></GROUP></VERTICAL>", 0, -1},
      {"no element of the layout", "<<<", 1, 0},
      {"no element", "just text", 0, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(1, Dock_LoadLayout(dock_, "<GROUP><WINDOW class=\"CTLPARENT\" text=\"B\" id=\"2\"/></GROUP>"));
    const std::string before = Save();
    EXPECT_EQ(k.result, Dock_LoadLayout(dock_, k.text.c_str()));
    if (k.result == 0) {
      EXPECT_EQ(before, Save()) << "a text that is not read changes nothing";
      continue;
    }
    int32_t leaves = 0;
    for (WINDOW* p : panels_) leaves += Dock_GetLeaf(p) ? 1 : 0;
    EXPECT_EQ(k.leaves, leaves);
    const std::string once = Save();
    ASSERT_EQ(1, Dock_LoadLayout(dock_, once.empty() ? "<GROUP/>" : once.c_str()));
    if (!once.empty()) {
      EXPECT_EQ(once, Save());
    }
  }
}

TEST_F(DockTest, SaveWritesTheWindowElementAndLoadRestoresTabs) {
  MakeDock(400, 300);
  WINDOW* a = Panel("Quote \" and \\ back", 100, 100, 20, 20, 7);
  WINDOW* b = Panel("Plain", 100, 100, 20, 20, 0);
  b->id = 0;
  Dock_AddWindow(dock_, a, DOCK_ZONE_JOIN, -1, 0);
  Dock_AddWindow(a, b, DOCK_ZONE_TAB, -1, 0);
  DockNode_SetGroup(a, -5);
  DockNode_SetFlags(b, DOCKNODE_PINNED);
  const std::string text = Save();
  EXPECT_EQ(
      "<GROUP x=\"0\" y=\"0\" width=\"400\" height=\"300\">\n"
      "<WINDOW class=\"CTLPARENT\" text=\"Plain\" flags=\"2\" visible=\"1\" group=\"0\"/>\n"
      "<WINDOW class=\"CTLPARENT\" text=\"Quote \\\" and \\\\ back\" id=\"7\" flags=\"0\" visible=\"0\" group=\"-5\"/>\n"
      "</GROUP>\n",
      text);
  Dock_ShowWindow(a);
  ASSERT_EQ(1, Dock_LoadLayout(dock_, text.c_str()));
  EXPECT_TRUE(Window_IsVisible(b));
  EXPECT_FALSE(Window_IsVisible(a));
  EXPECT_EQ(-5, Leaf(a)->group);
  EXPECT_EQ(text, Save());
  // Titles follow DockNode_SetTitle; ShowGroup shows the latest stamped leaf
  // with the key when none is visible.
  EXPECT_EQ(1, DockNode_SetTitle(a, "Renamed"));
  EXPECT_STREQ("Renamed", Leaf(a)->title);
  DockNode_SetGroup(b, 3);
  Dock_ShowGroup(dock_, -5);
  EXPECT_TRUE(Window_IsVisible(a));
}

TEST_F(DockTest, PixelsOfTabs) {
  MakeDock(200, 100);
  {
    std::vector<uint32_t> p = Paint(dock_, 200, 100);
    EXPECT_EQ(0xA2A2A2u, p[50 * 200 + 100] & 0xFFFFFFu) << "0x515151 background";
  }
  WINDOW* a = Panel("");
  WINDOW* b = Panel("");
  Dock_AddWindow(dock_, a, DOCK_ZONE_JOIN, -1, 0);
  Dock_AddWindow(a, b, DOCK_ZONE_TAB, -1, 0);
  // Tabs with empty titles are 20 wide: b's (shown) at 0, a's at 20.
  std::vector<uint32_t> p = Paint(dock_, 200, 100);
  auto at = [&](int x, int y) { return p[size_t(y) * 200 + size_t(x)] & 0xFFFFFFu; };
  const uint32_t shown = at(10, 10), other = at(30, 10), strip = at(100, 10), body = at(100, 60);
  EXPECT_NE(shown, other) << "the shown tab differs";
  EXPECT_NE(other, strip);
  EXPECT_NE(0xA2A2A2u, p[60 * 200 + 100] & 0xFFFFFFu) << "the window's area is left to it";
  (void)body;
  Dock_ShowWindow(a);
  p = Paint(dock_, 200, 100);
  EXPECT_EQ(other, at(10, 10));
  EXPECT_EQ(shown, at(30, 10));
  Dock_SetFlags(dock_, DOCK_LARGE);
  p = Paint(dock_, 200, 100);
  EXPECT_EQ(0x222222u, at(1, 1)) << "large style: 0x111111 outside the inset group";
}

TEST_F(DockTest, FloatingDockResizesByItsEdgesAndMovesByItsStrip) {
  Parent(600, 400);
  dock_ = Window_Create("DOCK", "", WindowLayout_Of(50, 50, 200, 150), nullptr, 0, WindowCreatedCallback());
  ASSERT_NE(nullptr, dock_);
  WINDOW* a = Panel("A", 100, 100, 40, 30);
  ASSERT_EQ(1, Dock_AddWindow(dock_, a, DOCK_ZONE_JOIN, -1, 0));
  EXPECT_EQ(200 - 8, Group(a)->width) << "the first node fills the client area";
  // Right edge: hover notes it, the press drags it.
  MoveTo(248, 120);
  EXPECT_EQ(DOCK_ZONE_RIGHT, D(dock_)->edge);
  EXPECT_EQ(2, Pointer_GetShape(Pointer_GetMouse()));
  Press(248, 120);
  EXPECT_EQ(DOCK_DRAG_EDGE, D(dock_)->dragMode);
  EXPECT_EQ(40 + 8, dock_->layout.minWidth);
  EXPECT_EQ(16 + 30 + 16 + 8, dock_->layout.minHeight);
  MoveTo(278, 120);
  EXPECT_EQ(230, dock_->rect.width);
  EXPECT_EQ(230 - 8, Group(a)->width) << "laid out again";
  Up(278, 120);
  // Left edge: x moves, the width changes inversely.
  MoveTo(51, 120);
  Press(51, 120);
  MoveTo(41, 120);
  Up(41, 120);
  EXPECT_EQ(40, dock_->rect.x);
  EXPECT_EQ(240, dock_->rect.width);
  // The strip above the client area moves the dock.
  MoveTo(100, 55);
  EXPECT_EQ(DOCK_ZONE_TOP, D(dock_)->edge);
  Press(100, 55);
  MoveTo(110, 75);
  Up(110, 75);
  EXPECT_EQ(50, dock_->rect.x);
  EXPECT_EQ(70, dock_->rect.y);
  EXPECT_EQ(240, dock_->rect.width);
  // Pixels: the border and the strip.
  std::vector<uint32_t> p = Paint(dock_, 240, 150);
  EXPECT_EQ(0x485858u, p[75 * 240 + 0] & 0xFFFFFFu) << "0x242C2C border";
  Window_Destroy(dock_);
}

TEST_F(DockTest, AddWindowAtAPointJoinsOrSplits) {
  MakeDock(400, 300);
  WINDOW* a = Panel("A");
  WINDOW* b = Panel("B", 100, 100);
  WINDOW* c = Panel("C", 100, 100);
  EXPECT_EQ(1, Dock_AddWindowAt(dock_, a, 10, 10, 0)) << "an empty dock takes it anywhere";
  EXPECT_EQ(1, Dock_AddWindowAt(dock_, b, 200, 150, 0));
  EXPECT_EQ(Group(a), Group(b)) << "the middle of a group joins it";
  EXPECT_EQ(1, Dock_AddWindowAt(dock_, c, 2, 150, DOCKNODE_PINNED));
  EXPECT_NE(Group(a), Group(c)) << "its left edge splits";
  EXPECT_EQ(0, Group(c)->x);
  EXPECT_EQ(100, Group(c)->width);
  EXPECT_EQ(DOCKNODE_PINNED, Leaf(c)->flags);
  EXPECT_EQ(1, Dock_AddWindow(a, c, DOCK_ZONE_TAB, -1, 0)) << "moved into A's group";
  EXPECT_EQ(Group(a), Group(c));
  EXPECT_EQ(Group(a), Dock_GetTopNode(dock_)) << "the split it left dissolved";
  ASSERT_NO_FATAL_FAILURE(CheckTree());
}

TEST_F(DockTest, DockedWindowsThatChangeTheDockDuringALayout) {
  MakeDock(400, 300);
  WINDOW* a = Panel("A");
  WINDOW* b = Panel("B");
  WINDOW* c = Panel("C");
  Dock_AddWindow(dock_, a, DOCK_ZONE_JOIN, -1, 0);
  Dock_AddWindow(dock_, b, DOCK_ZONE_RIGHT, -1, 0);
  Dock_AddWindow(dock_, c, DOCK_ZONE_BOTTOM, -1, 0);
  // A window that undocks another while it is being sized.
  SetParentBehaviour([&](WINDOW* w, uint32_t m, intptr_t, intptr_t, intptr_t) -> intptr_t {
    if (w == a && m == MSG_SIZE && Dock_GetLeaf(c)) Dock_RemoveWindow(c);
    return 0;
  });
  Window_Resize(dock_, 500, 300, 1);
  EXPECT_EQ(nullptr, Dock_GetLeaf(c));
  ASSERT_NO_FATAL_FAILURE(CheckTree());
  // A window that destroys the dock while it is being sized.
  SetParentBehaviour([&](WINDOW* w, uint32_t m, intptr_t, intptr_t, intptr_t) -> intptr_t {
    if (w == b && m == MSG_SIZE && Window_IsValid(dock_)) Window_Destroy(dock_);
    return 0;
  });
  Window_Resize(dock_, 450, 300, 1);
  EXPECT_FALSE(Window_IsValid(dock_));
  SetParentBehaviour(nullptr);
}

// ---------------------------------------------------------------------------
// A random run: docking, removing, tab drags, collapses and splitter drags,
// with the tree's rules and a save-load-save round trip after each step.

TEST_F(DockTest, RandomOperationsKeepTheTreeSound) {
  MakeDock(500, 400);
  std::mt19937 rng(77);
  for (int i = 0; i < 8; ++i) {
    Panel(("W" + std::to_string(i)).c_str(), 40 + int32_t(rng() % 80), 40 + int32_t(rng() % 80), 20, 20,
          uint32_t(i + 1));
  }
  auto docked = [&] {
    std::vector<WINDOW*> out;
    for (WINDOW* p : panels_) {
      if (Dock_GetLeaf(p)) out.push_back(p);
    }
    return out;
  };
  auto groups = [&] {
    std::vector<DOCKNODE*> out;
    std::vector<DOCKNODE*> stack;
    if (Dock_GetTopNode(dock_)) stack.push_back(Dock_GetTopNode(dock_));
    while (!stack.empty()) {
      DOCKNODE* n = stack.back();
      stack.pop_back();
      if (n->type == DOCKNODE_GROUP) out.push_back(n);
      if (IsContainerType(n->type)) {
        for (DOCKNODE* c = n->children.first; c; c = c->next) stack.push_back(c);
      }
    }
    return out;
  };
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE(step);
    std::vector<WINDOW*> in = docked();
    const int op = in.size() < 2 ? 0 : int(rng() % 6);
    if (op <= 1) {
      WINDOW* w = panels_[rng() % panels_.size()];
      WINDOW* target = in.empty() || rng() % 3 == 0 ? dock_ : in[rng() % in.size()];
      const int32_t zone = 2 + int32_t(rng() % 6);
      const int32_t size = rng() % 2 ? -1 : 30 + int32_t(rng() % 100);
      if (target != w) {
        EXPECT_EQ(1, Dock_AddWindow(target, w, zone, size, 0));
      }
    } else if (op == 2) {
      EXPECT_EQ(1, Dock_RemoveWindow(in[rng() % in.size()]));
    } else if (op == 3) {
      DOCKNODE* leaf = Leaf(in[rng() % in.size()]);
      int32_t x = 0, y = 0;
      TabPoint(leaf, &x, &y);
      if (x < 500) {
        Press(x, y);
        MoveTo(x + 15, y);
        const int32_t tx = int32_t(rng() % 500), ty = int32_t(rng() % 400);
        MoveTo(tx, ty);
        Up(tx, ty);
      }
    } else if (op == 4 && rng() % 4 == 0) {
      // A leaf goes stale: its window forgets it; the next save drops it.
      WINDOW* w = in[rng() % in.size()];
      cstring<16> key;
      key.set("DOCK");
      Window_SetProperty(w, key, nullptr);
      Save();
      EXPECT_EQ(nullptr, Dock_GetLeaf(w));
    } else if (op == 4) {
      std::vector<DOCKNODE*> g = groups();
      DOCKNODE* pick = g[rng() % g.size()];
      const int32_t x = pick->x + pick->width - 10, y = pick->y + 5;
      if (x < 500 && y < 400) {
        Press(x, y);
        Up(x, y);
      }
    } else {
      DOCKNODE* top = Dock_GetTopNode(dock_);
      if (top && IsContainerType(top->type) && top->children.count > 1) {
        DOCKNODE* s = top->children.first->next;
        const bool h = top->type == DOCKNODE_HORIZONTAL;
        const int32_t x = h ? s->x - 2 : s->x + s->width / 2, y = h ? s->y + s->height / 2 : s->y - 2;
        if (x >= 0 && y >= 0 && x < 500 && y < 400) {
          Press(x, y);
          const int32_t d = int32_t(rng() % 200) - 100;
          MoveTo(h ? x + d : x, h ? y : y + d);
          Up(h ? x + d : x, h ? y : y + d);
        }
      }
    }
    ASSERT_FALSE(Pointer_IsCaptured(Pointer_GetMouse()));
    ASSERT_NO_FATAL_FAILURE(CheckTree());
    const std::string first = Save();
    if (!first.empty()) {
      ASSERT_EQ(1, Dock_LoadLayout(dock_, first.c_str()));
      ASSERT_EQ(first, Save()) << "save-load-save";
      ASSERT_NO_FATAL_FAILURE(CheckTree());
    }
  }
}

}  // namespace
