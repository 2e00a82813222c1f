// Containers and tabs: the tab bar's presses, naming and natural order,
// deleting tabs (the selection never dangles), the "meta" switch through
// project text, the layout and golden pictures with one and three tabs.
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/golden.h"
#include "platform/error.h"
#include "widgets/container.h"
#include "element_probe.h"

namespace {

using wtest::WidgetTest;

class ContainerTest : public WidgetTest {
 protected:
  // A tabbed container from project text; h is its whole height (the bar
  // included), as files store it.
  CONTAINER* MakeTabbed(int32_t w, int32_t h, const char* name = "c") {
    std::string e = "<WINDOW class=\"Container\" text=\"" + std::string(name) + "\" x=\"20\" y=\"20\" width=\"" +
                    std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" meta=\"1\"/>";
    WINDOW* c = probe::LoadElement(page_, e);
    EXPECT_NE(nullptr, c);
    return static_cast<CONTAINER*>(c);
  }
  TAB* AddTab(CONTAINER* c, const char* name) {
    return static_cast<TAB*>(Window_Create("Tab", name, WindowLayout_Of(0, 0, 0, 0), c, 0, WindowCreatedCallback()));
  }
  void Press(int32_t x, int32_t y) { Up(Down(x, y)); }
  static std::string Names(CONTAINER* c) {
    std::string s;
    for (int32_t i = 0; i < Container_TabCount(c); i++) {
      if (i) s += ",";
      s += Container_TabAt(c, i)->text.c_str();
    }
    return s;
  }
};

TEST_F(ContainerTest, TheTabBarSelectsByPositionAndLeavesPressesBelowIt) {
  CONTAINER* c = MakeTabbed(300, 240);
  ASSERT_TRUE(Runtime_IsTabbedObject(c));
  EXPECT_EQ(240, c->rect.height);
  EXPECT_EQ(200, c->plainHeight);
  Rect client;
  Window_GetClientRect(c, &client);
  EXPECT_EQ(40, client.y);
  TAB* t1 = AddTab(c, "One");
  TAB* t2 = AddTab(c, "Two");
  TAB* t3 = AddTab(c, "Three");
  ASSERT_TRUE(t1 && t2 && t3);
  EXPECT_EQ(t1, c->selected) << "the first tab is selected, the others hidden";
  EXPECT_FALSE(Window_IsVisible(t2));
  Rect r;
  Window_GetScreenRect(c, &r);
  Press(r.x + 250, r.y + 20);
  EXPECT_EQ(t3, c->selected);
  EXPECT_TRUE(Window_IsVisible(t3));
  EXPECT_FALSE(Window_IsVisible(t1));
  Press(r.x + 150, r.y + 41);
  EXPECT_EQ(t3, c->selected) << "a press below the bar selects nothing";
  Press(r.x + 150, r.y + 5);
  EXPECT_EQ(t2, c->selected);
  // New widgets go into the selected tab.
  WINDOW* f = Window_Create("Container", "inner", WindowLayout_Of(0, 0, 50, 50), c, 0, WindowCreatedCallback());
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(t2, Window_GetParent(f));
}

TEST_F(ContainerTest, APressOnABarWithoutTabsSelectsNothing) {
  CONTAINER* c = MakeTabbed(300, 240);
  Rect r;
  Window_GetScreenRect(c, &r);
  Press(r.x + 10, r.y + 10);
  EXPECT_EQ(nullptr, c->selected);
  EXPECT_EQ(0, Container_TabCount(c));
}

TEST_F(ContainerTest, TabsAreNamedUniquelyAndKeptInNaturalOrder) {
  CONTAINER* c = MakeTabbed(300, 240);
  TAB* a = AddTab(c, "  ,Page  ");
  TAB* b = AddTab(c, "Page");
  ASSERT_TRUE(a && b);
  EXPECT_STREQ("Page", a->text.c_str()) << "blanks and commas in front, spaces behind are cut";
  EXPECT_STREQ("Page2", b->text.c_str());
  TAB* d = AddTab(c, "x");
  Window_SetText(a, "Tab10");
  Window_SetText(b, "Tab2");
  Window_SetText(d, "tab1");
  EXPECT_EQ("tab1,Tab2,Tab10", Names(c));
  Window_SetText(d, "   ");
  EXPECT_STREQ("tab1", d->text.c_str()) << "an empty name is refused";
  Window_SetText(d, "Tab2");
  EXPECT_STREQ("Tab3", d->text.c_str()) << "a clash counts up";
  EXPECT_EQ("Tab2,Tab3,Tab10", Names(c));
  string* got = Window_GetText(b, nullptr);
  ASSERT_NE(nullptr, got);
  EXPECT_STREQ("Tab2", got->c_str());
}

TEST_F(ContainerTest, ATabOutsideATabbedContainerIsRefused) {
  WINDOW* plain = Make("Container", "plain", 0, 0, 100, 100);
  ASSERT_NE(nullptr, plain);
  EXPECT_EQ(nullptr, Window_Create("Tab", "t", WindowLayout_Of(0, 0, 0, 0), plain, 0, WindowCreatedCallback()));
}

TEST_F(ContainerTest, DeletingTabsSelectsANeighbourAndNeverLeavesADanglingSelection) {
  CONTAINER* c = MakeTabbed(300, 240);
  TAB* t1 = AddTab(c, "A");
  TAB* t2 = AddTab(c, "B");
  TAB* t3 = AddTab(c, "C");
  Window_SendMessage(c, MSG_ITEM_SELECTED, reinterpret_cast<intptr_t>(t3), 0, 0);
  ASSERT_EQ(t3, c->selected);
  Window_Destroy(t3);
  EXPECT_EQ(t2, c->selected) << "the selected last tab gives way to the one before";
  Window_Destroy(t1);
  EXPECT_EQ(t2, c->selected);
  Window_Destroy(t2);
  EXPECT_EQ(nullptr, c->selected) << "the last tab gone, nothing is selected";
  // Drawing and pressing afterwards touch no freed tab.
  std::vector<uint32_t> px = Paint(c, 300, 240);
  EXPECT_GT(probe::Inked(px), 0);
  Rect r;
  Window_GetScreenRect(c, &r);
  Press(r.x + 10, r.y + 10);
  // Destroying a tabbed container with its tabs.
  CONTAINER* d = MakeTabbed(200, 140, "d");
  AddTab(d, "A");
  AddTab(d, "B");
  EXPECT_NE(0, Window_Destroy(d));
}

TEST_F(ContainerTest, MetaAndTabbarThroughProjectText) {
  CONTAINER* c = MakeTabbed(300, 240);
  std::string text = probe::WriteElement(c);
  EXPECT_NE(std::string::npos, text.find(" meta=\"1\"")) << text;
  EXPECT_NE(std::string::npos, text.find(" tabbar=\"1\"")) << text;
  SetInt(c, "tabbar", 0);
  EXPECT_EQ(200, c->rect.height) << "hiding the bar shrinks the container by 40";
  Rect client;
  Window_GetClientRect(c, &client);
  EXPECT_EQ(8, client.y);
  SetInt(c, "tabbar", 1);
  EXPECT_EQ(240, c->rect.height);
  WINDOW* plain = probe::LoadElement(page_, "<WINDOW class=\"Container\" text=\"p\" width=\"100\" height=\"100\"/>");
  ASSERT_NE(nullptr, plain);
  EXPECT_NE(std::string::npos, probe::WriteElement(plain).find(" meta=\"0\""));
  EXPECT_FALSE(Runtime_IsTabbedObject(plain));
  EXPECT_NE(-1, Window_SendMessage(plain, MSG_MOUSE_HIT, 0, 0, 0)) << "an opaque container takes touches";
  Window_SetTransparent(plain, 1);
  EXPECT_EQ(-1, Window_SendMessage(plain, MSG_MOUSE_HIT, 0, 0, 0)) << "a transparent one lets them through";
}

TEST_F(ContainerTest, GoldenOneAndThreeTabs) {
  CONTAINER* one = MakeTabbed(120, 80, "one");
  AddTab(one, "Main");
  std::vector<uint32_t> px = Paint(one, one->rect.width, one->rect.height);
  Golden_Expect("container_one_tab", px, one->rect.width, one->rect.height);
  CONTAINER* three = MakeTabbed(180, 80, "three");
  AddTab(three, "A");
  TAB* b = AddTab(three, "B");
  AddTab(three, "C");
  Window_SendMessage(three, MSG_ITEM_SELECTED, reinterpret_cast<intptr_t>(b), 0, 0);
  px = Paint(three, three->rect.width, three->rect.height);
  Golden_Expect("container_three_tabs", px, three->rect.width, three->rect.height);
  // The frame's top edge runs unbroken over every tab, as its rim at the
  // first tab's corner shows it.
  const int32_t w = three->rect.width;
  auto near = [](uint32_t a, uint32_t b) {
    for (int32_t shift = 0; shift < 24; shift += 8) {
      if (std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)) > 24) return false;
    }
    return true;
  };
  const uint32_t rim = px[8];
  for (int32_t x = 8; x < w - 8; ++x) EXPECT_TRUE(near(rim, px[size_t(x)])) << "top edge at x " << x;
  // Under a tab that is not selected the bar ends in one line, not two.
  int32_t lines = 0;
  for (int32_t y = 20; y < CONTAINER_TABBAR_HEIGHT; ++y) {
    const bool on = near(rim, px[size_t(y * w + 20)]), above = near(rim, px[size_t((y - 1) * w + 20)]);
    lines += on && !above;
  }
  EXPECT_EQ(1, lines);
}

}  // namespace
