// COMBO: item order, the list window's 200 and 500 ms click rules on the
// injectable clock, keys in the box and in the open list, notifications,
// deletion, the wheel in a long list, boxes and items that change or go
// while the list is open, the shared tag with CHECKBOX, and pixels of the
// box and the list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "controls/button.h"
#include "controls/combo.h"
#include "controls/control.h"
#include "controls/controls_helper.h"
#include "controls/controls_testing.h"
#include "graphics/bitmap.h"
#include "graphics/builtin_images.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/host/clock.h"
#include "platform/host/host_testing.h"
#include "platform/display_testing.h"
#include "platform/host/oswindow_headless_testing.h"
#include "platform/keys.h"
#include "window/window_testing.h"

using namespace ctltest;

namespace {

int64_t g_now = 0;  // microseconds
int64_t Now() { return g_now; }
void Advance(int64_t ms) { g_now += ms * 1000; }

class ComboTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    g_now = 1000000;
    Clock_SetTimeSource(Now);
    Parent(300, 200);
    // The box at desktop (10, 20), 120 x 20: its list opens at (10, 40).
    box = Make("COMBO", "", 10, 20, 120, 20, 7);
  }
  void TearDown() override {
    ControlTest::TearDown();
    Clock_SetTimeSource(nullptr);
  }
  std::vector<COMBOITEM*> Fill(const std::vector<const char*>& texts) {
    std::vector<COMBOITEM*> items;
    for (size_t i = 0; i < texts.size(); ++i) {
      items.push_back(Combo_AddItem(box, texts[i], nullptr, reinterpret_cast<void*>(100 + i), int32_t(i)));
    }
    return items;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (COMBOITEM* i = Combo_GetFirstItem(box); i; i = ComboItem_GetNext(i)) {
      out.push_back(ComboItem_GetText(i, nullptr));
    }
    return out;
  }
  int32_t Row() { return static_cast<COMBOWINDOW*>(box)->rowHeight; }
  // Row k of the open list, at desktop y.
  int32_t RowY(int32_t k) { return 40 + k * Row() + Row() / 2; }
  std::string Current() {
    COMBOITEM* c = Combo_GetSelectedItem(box);
    return c ? ComboItem_GetText(c, nullptr) : "";
  }
  // Presses on the box; the list runs the frame actions inside its loop.
  void OpenWith(std::vector<std::function<int32_t()>> actions) {
    SetFrameActions(std::move(actions));
    Window_DispatchInput(MSG_LBUTTONDOWN, 30, 30);
  }
  // The list window while it runs, else null.
  WINDOW* OpenList() {
    WINDOW* list = Combo_GetListWindow(box);
    return list && (Window_GetFlags(list) & WF_MODAL) ? list : nullptr;
  }
  size_t Selections() { return NotesOf(MSG_ITEM_SELECTED).size(); }

 public:
  WINDOW* box = nullptr;
};

TEST_F(ComboTest, ClassesAndImagesRegister) {
  struct Case {
    const char* name;
    uint32_t tag;
  };
  for (const Case& k : {Case{"COMBO", COMBO_TAG}, Case{"MENU", MENU_TAG}, Case{"RGBCOLOR", RGBCOLOR_TAG}}) {
    WINDOW* prototype = Window_FindClass(k.name);
    ASSERT_NE(nullptr, prototype) << k.name;
    EXPECT_EQ(k.tag, prototype->flags);
  }
  struct Image {
    const char* name;
    int32_t w, h;
  };
  const Image images[] = {{"api/edit_corner", 4, 4}, {"api/arrow_down", 6, 4}, {"api/scroll_v_center", 13, 1}};
  for (const Image& i : images) {
    SCOPED_TRACE(i.name);
    Bitmap* normal = BuiltinImage_Find(i.name);
    Bitmap* twice = BuiltinImage_Find((std::string(i.name) + "@2x").c_str());
    ASSERT_NE(nullptr, normal);
    ASSERT_NE(nullptr, twice);
    EXPECT_EQ(i.w, normal->width);
    EXPECT_EQ(i.h, normal->height);
    EXPECT_EQ(2 * i.w, twice->width);
    EXPECT_EQ(2 * i.h, twice->height);
  }
}

TEST_F(ComboTest, OrderOfItems) {
  Fill({"item10", "item9", "Item9", "same", "same"});
  EXPECT_EQ((std::vector<std::string>{"Item9", "item9", "item10", "same", "same"}), Texts()) << "natural order";
  EXPECT_EQ(reinterpret_cast<void*>(103), ComboItem_GetData(Combo_FindItemByText(box, "same")))
      << "equal items keep their insertion order";
  EXPECT_EQ("item10", Current()) << "the first item added is current";
  EXPECT_STREQ("item10", box->text.c_str());
  EXPECT_EQ(0u, Selections()) << "adding reports nothing";

  Combo_RemoveAll(box);
  ASSERT_EQ(1, Combo_SetCompare(box, nullptr));
  Fill({"item10", "item9", "b", "a"});
  EXPECT_EQ((std::vector<std::string>{"item10", "item9", "b", "a"}), Texts()) << "insertion order without compare";

  // Re-sorting follows a text change only with a compare function.
  Combo_SetCompare(box, Combo_NaturalCompare);
  COMBOITEM* a = Combo_FindItemByText(box, "a");
  ASSERT_EQ(1, ComboItem_SetText(a, "zz"));
  EXPECT_EQ("zz", Texts().back());
  EXPECT_STREQ("item10", box->text.c_str()) << "the box's text is not changed";

  std::string longText(70, 'x');
  COMBOITEM* cut = Combo_AddItem(box, longText.c_str(), nullptr, nullptr, 0);
  EXPECT_EQ(std::string(63, 'x'), ComboItem_GetText(cut, nullptr));
  EXPECT_EQ(reinterpret_cast<void*>(101), ComboItem_GetData(Combo_FindItemByData(box, reinterpret_cast<void*>(101))));
  EXPECT_EQ(1, ComboItem_GetValue(Combo_FindItemByText(box, "item9")));
}

TEST_F(ComboTest, ClickRulesOnTheClock) {
  struct Case {
    const char* name;
    int64_t afterMs;
    bool inside;
    bool stillOpen;
    const char* current;
    size_t selections;
  };
  // The release lands on row 1 ("b") or far outside the list.
  const Case cases[] = {
      {"the opening click's release inside", 150, true, true, "a", 0},
      {"at 200 ms inside still the opening click", 200, true, true, "a", 0},
      {"a later release inside chooses", 250, true, false, "b", 1},
      {"outside within 500 ms stays open", 400, false, true, "a", 0},
      {"outside after 500 ms cancels", 600, false, false, "a", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Combo_RemoveAll(box);
    Fill({"a", "b", "c"});
    ClearNotes();
    bool openAfter = false;
    OpenWith({[&]() -> int32_t {
                EXPECT_NE(nullptr, OpenList());
                Advance(k.afterMs);
                Window_DispatchInput(MSG_LBUTTONUP, k.inside ? 30 : 250, k.inside ? RowY(1) : 190);
                openAfter = OpenList() != nullptr;
                return 1;
              },
              [&]() -> int32_t {
                Window_DispatchInput(MSG_KEYDOWN, KEY_ESCAPE, 0);
                return 1;
              }});
    EXPECT_EQ(k.stillOpen, openAfter);
    EXPECT_EQ(nullptr, Combo_GetListWindow(box));
    EXPECT_EQ(k.current, Current());
    ASSERT_EQ(k.selections, Selections());
    if (k.selections) {
      Note n = NotesOf(MSG_ITEM_SELECTED)[0];
      EXPECT_EQ(7, n.a);
      EXPECT_EQ(reinterpret_cast<intptr_t>(Combo_GetSelectedItem(box)), n.b);
      EXPECT_EQ(101, n.c) << "the item's data";
    }
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Texts()) << "the list window left the items alone";
    EXPECT_EQ(box, Window_GetFocus()) << "the box has the focus back";
    EXPECT_FALSE(Pointer_IsCaptured(Pointer_GetMouse()));
  }
}

TEST_F(ComboTest, ChoosingTheCurrentItemReportsNothing) {
  Fill({"a", "b"});
  OpenWith({[&]() -> int32_t {
    Advance(300);
    Window_DispatchInput(MSG_LBUTTONUP, 30, RowY(0));
    return 1;
  }});
  EXPECT_EQ(nullptr, Combo_GetListWindow(box));
  EXPECT_EQ(0u, Selections());
  // A right press anywhere cancels.
  OpenWith({[&]() -> int32_t {
    Window_DispatchInput(MSG_MOUSEMOVE, 30, RowY(1));
    Window_DispatchInput(MSG_RBUTTONDOWN, 30, RowY(1));
    return 1;
  }});
  EXPECT_EQ(nullptr, Combo_GetListWindow(box));
  EXPECT_EQ("a", Current()) << "hovering moved the list's item only";
  EXPECT_EQ(0u, Selections());
}

TEST_F(ComboTest, KeysInTheClosedBox) {
  struct Case {
    const char* name;
    bool clearFirst;
    std::vector<int32_t> keys;
    const char* current;
    size_t selections;
  };
  const Case cases[] = {
      {"Down", false, {KEY_DOWN}, "b", 1},
      {"Right twice", false, {KEY_RIGHT, KEY_RIGHT}, "c", 2},
      {"nothing before the first", false, {KEY_UP, KEY_LEFT}, "a", 0},
      {"End then Home", false, {KEY_END, KEY_HOME}, "a", 2},
      {"nothing past the last", false, {KEY_END, KEY_DOWN}, "d", 1},
      {"Page Down moves by the visible rows", false, {KEY_NEXT}, "b", 1},
      {"Page Up stops at the first", false, {KEY_END, KEY_PRIOR, KEY_PRIOR, KEY_PRIOR, KEY_PRIOR}, "a", 4},
      {"End without current does nothing", true, {KEY_END}, "", 0},
      {"Page Down without current takes the first", true, {KEY_NEXT}, "a", 1},
      {"Down without current takes the first", true, {KEY_DOWN}, "a", 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Combo_RemoveAll(box);
    Fill({"a", "b", "c", "d"});
    if (k.clearFirst) Combo_ClearSelection(box);
    Window_SetFocus(box, 0);
    ClearNotes();
    for (int32_t key : k.keys) Window_DispatchInput(MSG_KEYDOWN, key, 0);
    EXPECT_EQ(k.current, Current());
    EXPECT_EQ(k.selections, Selections());
    if (*k.current) {
      EXPECT_STREQ(k.current, box->text.c_str());
    }
  }
  EXPECT_EQ(0, Window_SendMessage(box, MSG_KEYDOWN, KEY_ESCAPE, 0, 0)) << "Escape is not a closed box's";
  EXPECT_EQ(1, Window_SendMessage(box, MSG_KEYDOWN, KEY_RETURN, 0, 0));
  EXPECT_EQ(0, Window_SendMessage(box, MSG_KEYDOWN, 'A', 0, 0));
}

TEST_F(ComboTest, KeysInTheOpenList) {
  Fill({"a", "b", "c"});
  size_t whileOpen = 99;
  OpenWith({[&]() -> int32_t {
    Window_DispatchInput(MSG_KEYDOWN, KEY_DOWN, 0);
    Window_DispatchInput(MSG_KEYDOWN, KEY_DOWN, 0);
    whileOpen = Selections();
    Window_DispatchInput(MSG_KEYDOWN, KEY_RETURN, 0);
    return 1;
  }});
  EXPECT_EQ(0u, whileOpen) << "moving in the open list reports nothing";
  EXPECT_EQ("c", Current());
  EXPECT_EQ(1u, Selections()) << "one report once it closes";

  ClearNotes();
  OpenWith({[&]() -> int32_t {
    Window_DispatchInput(MSG_KEYDOWN, KEY_HOME, 0);
    Window_DispatchInput(MSG_KEYDOWN, KEY_ESCAPE, 0);
    return 1;
  }});
  EXPECT_EQ("c", Current()) << "Escape keeps the old item";
  EXPECT_EQ(0u, Selections());
}

TEST_F(ComboTest, DeletionAndItsReports) {
  std::vector<COMBOITEM*> items = Fill({"a", "b", "c"});
  ASSERT_EQ(1, ComboItem_Delete(items[0]));
  ASSERT_EQ(1u, Selections());
  EXPECT_EQ("b", Current()) << "the next item follows";
  EXPECT_EQ(reinterpret_cast<intptr_t>(items[1]), NotesOf(MSG_ITEM_SELECTED)[0].b);
  EXPECT_EQ(nullptr, ComboItem_GetText(items[0], nullptr)) << "a deleted item is refused";
  EXPECT_EQ(0, ComboItem_Delete(items[0]));
  ComboItem_Select(items[2]);
  EXPECT_STREQ("c", box->text.c_str());
  ASSERT_EQ(1, ComboItem_Delete(items[2]));
  EXPECT_EQ("b", Current()) << "else the previous one";
  EXPECT_EQ(2u, Selections());
  // The last item: nothing is current and nothing reported.
  ASSERT_EQ(1, ComboItem_Delete(items[1]));
  EXPECT_EQ(nullptr, Combo_GetSelectedItem(box));
  EXPECT_EQ(2u, Selections());
  EXPECT_STREQ("", box->text.c_str());

  Fill({"x", "y"});
  ClearNotes();
  ASSERT_EQ(1, Combo_RemoveAll(box));
  EXPECT_EQ(0u, Selections());
  EXPECT_EQ(nullptr, Combo_GetFirstItem(box));
  EXPECT_STREQ("", box->text.c_str());
  Window_DispatchInput(MSG_LBUTTONDOWN, 30, 30);
  EXPECT_EQ(nullptr, Combo_GetListWindow(box)) << "no list without items";
  Window_DispatchInput(MSG_LBUTTONUP, 30, 30);
}

TEST_F(ComboTest, LongListScrollsAndTheWheelMovesThreeRows) {
  std::vector<std::string> texts;
  std::vector<const char*> pointers;
  for (int i = 0; i < 30; ++i) texts.push_back("row " + std::to_string(i));
  for (const std::string& t : texts) pointers.push_back(t.c_str());
  Fill(pointers);
  ASSERT_GT(30 * Row(), COMBO_LIST_MAX_HEIGHT);
  int32_t height = 0, scrolled = -1;
  uint32_t flags = 0;
  COMBOITEM* hovered = nullptr;
  OpenWith({[&]() -> int32_t {
    WINDOW* list = OpenList();
    height = Window_GetHeight(list);
    flags = Window_GetFlags(list);
    Window_DispatchInput(MSG_VWHEELDOWN, 30, 100);
    scrolled = list->scrollY;
    // Rows are hit in content coordinates: the list's top now shows row 3.
    Window_DispatchInput(MSG_MOUSEMOVE, 30, 40 + 4);
    hovered = static_cast<COMBOWINDOW*>(list)->current;
    Window_DispatchInput(MSG_KEYDOWN, KEY_ESCAPE, 0);
    return 1;
  }});
  EXPECT_EQ(COMBO_LIST_MAX_HEIGHT, height);
  EXPECT_TRUE(flags & WF_VSCROLL);
  EXPECT_EQ(3 * Row(), scrolled);
  ASSERT_NE(nullptr, hovered);
  EXPECT_STREQ("row 3", ComboItem_GetText(hovered, nullptr));
  EXPECT_EQ("row 0", Current()) << "Escape keeps the box's item";
}

// The open list stays inside the work area of the box's monitor: below the
// box when it fits there, above it when it fits only there, else on the
// side with more room, cut to it: then it scrolls (the wheel, a scroll bar)
// and its last row can be reached with the pointer.
TEST_F(ComboTest, TheListStaysInsideTheWorkArea) {
  const int32_t r = Row();
  Window_Destroy(box);
  const int32_t rows = 6, whole = rows * r;
  struct Case {
    const char* name;
    int32_t boxY, areaHeight;
    int32_t listY, listHeight;  // expected
  };
  const Case cases[] = {
      {"fits below", 20, 200, 40, whole},
      {"fits above only", 170, 200, 170 - whole, whole},
      {"cut below, the larger side", 20, 100, 40, 60},
      {"cut above, the larger side", 80, 120, 0, 80},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    DISPLAYINFO monitor{};
    monitor.rect = Rect{0, 0, 300, 200};
    monitor.workRect = Rect{0, 0, 300, k.areaHeight};
    monitor.scale = 1.0f;
    monitor.primary = 1;
    Display_SetTestMonitors(&monitor, 1);
    box = Make("COMBO", "", 10, k.boxY, 120, 20, 7, parent_);
    Fill({"a", "b", "c", "d", "e", "f"});
    Rect at{};
    uint32_t flags = 0;
    std::string last;
    SetFrameActions({[&]() -> int32_t {
      WINDOW* list = OpenList();
      if (!list) return 1;
      Window_GetScreenRect(list, &at);
      flags = Window_GetFlags(list);
      // The wheel brings the last row into the list; the pointer takes it.
      for (int i = 0; i < 4; ++i) Window_DispatchInput(MSG_VWHEELDOWN, 30, at.y + at.height / 2);
      Window_DispatchInput(MSG_MOUSEMOVE, 30, at.y + at.height - 3);
      COMBOITEM* hovered = static_cast<COMBOWINDOW*>(list)->current;
      last = hovered ? ComboItem_GetText(hovered, nullptr) : "";
      Window_DispatchInput(MSG_KEYDOWN, KEY_ESCAPE, 0);
      return 1;
    }});
    Window_DispatchInput(MSG_LBUTTONDOWN, 30, k.boxY + 10);
    Window_DispatchInput(MSG_LBUTTONUP, 30, k.boxY + 10);
    EXPECT_EQ(10, at.x);
    EXPECT_EQ(k.listY, at.y);
    EXPECT_EQ(k.listHeight, at.height);
    EXPECT_EQ(k.listHeight < whole, (flags & WF_VSCROLL) != 0) << "a scroll bar only where the list is cut";
    EXPECT_EQ("f", last) << "the last row is reached";
    Window_Destroy(box);
    box = nullptr;
  }
}

// The open list is a top-level window of its own: a drop-down for the
// desktop (no taskbar entry, no window-manager frame), not a main window.
TEST_F(ComboTest, TheOpenListIsADropDownForTheDesktop) {
  Fill({"one", "two"});
  int32_t kind = -1;
  OpenWith({[&]() -> int32_t {
    WINDOW* list = OpenList();
    OsHeadlessWindow native;
    if (list && OsHeadless_GetWindow(list->nativeWindow, &native)) kind = native.kind;
    Window_DispatchInput(MSG_KEYDOWN, KEY_ESCAPE, 0);
    return 1;
  }});
  EXPECT_EQ(OS_WINDOW_POPUP, kind);
}

// The box's hint, shown or still waiting to show, goes when its list opens:
// none stands over the list while it is open.
TEST_F(ComboTest, OpeningTheListEndsTheBoxHint) {
  Fill({"a", "b"});
  Window_SetHint(box, "Pick one");
  Window_EnableHints(1);
  struct Case {
    const char* name;
    bool shown;  // the hint shows before the press, else it waits
  };
  for (const Case& k : {Case{"waiting", false}, Case{"shown", true}}) {
    SCOPED_TRACE(k.name);
    // From the parent onto the box, long after any hint closed.
    Window_DispatchInput(MSG_MOUSEMOVE, 250, 190);
    Advance(1000);
    Window_DispatchInput(MSG_MOUSEMOVE, 30, 30);
    if (k.shown) {
      Advance(800);
      Window_RunTimers();
      ASSERT_NE(nullptr, Window_GetHintWindow());
    } else {
      ASSERT_EQ(1, Window_IsHintPending());
    }
    bool open = false, hintAtOpen = true, pendingAtOpen = true, hintLater = true;
    OpenWith({[&]() -> int32_t {
      open = OpenList() != nullptr;
      hintAtOpen = Window_GetHintWindow() != nullptr;
      pendingAtOpen = Window_IsHintPending() != 0;
      // Past the wait of a hint still pending: the hint step runs.
      Advance(1000);
      Window_RunTimers();
      hintLater = Window_GetHintWindow() != nullptr;
      Window_DispatchInput(MSG_KEYDOWN, KEY_ESCAPE, 0);
      return 1;
    }});
    ASSERT_TRUE(open);
    EXPECT_FALSE(hintAtOpen);
    EXPECT_FALSE(pendingAtOpen);
    EXPECT_FALSE(hintLater);
    Window_DispatchInput(MSG_LBUTTONUP, 30, 30);
  }
  Window_EnableHints(0);
}

TEST_F(ComboTest, ChangesWhileTheListIsOpenEndItFirst) {
  struct Case {
    const char* name;
    std::function<void(ComboTest*)> change;
    bool boxGone;
  };
  const Case cases[] = {
      {"box destroyed", [](ComboTest* t) { Window_Destroy(t->box); }, true},
      {"item added", [](ComboTest* t) { Combo_AddItem(t->box, "new", nullptr, nullptr, 0); }, false},
      {"items removed", [](ComboTest* t) { Combo_RemoveAll(t->box); }, false},
      {"current item deleted", [](ComboTest* t) { ComboItem_Delete(Combo_GetSelectedItem(t->box)); }, false},
      {"text changed", [](ComboTest* t) { ComboItem_SetText(Combo_GetFirstItem(t->box), "zzz"); }, false},
      {"icon changed",
       [](ComboTest* t) { ComboItem_SetIcon(Combo_GetFirstItem(t->box), BuiltinImage_Find("api/checkbox_tick")); },
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (!Window_IsValid(box)) box = Make("COMBO", "", 10, 20, 120, 20, 7);
    Combo_RemoveAll(box);
    Fill({"a", "b", "c"});
    const uint64_t serial = Window_GetSerial(box);
    WINDOW* list = nullptr;
    uint64_t listSerial = 0;
    bool endedAtOnce = false;
    size_t reportsOfTheChange = 0;
    OpenWith({[&]() -> int32_t {
                list = OpenList();
                listSerial = Window_GetSerial(list);
                // Hover row 1 so that a choice would be visible.
                Window_DispatchInput(MSG_MOUSEMOVE, 30, RowY(1));
                ClearNotes();
                k.change(this);
                reportsOfTheChange = Selections();
                endedAtOnce = Window_IsAlive(list, listSerial) && !(Window_GetFlags(list) & WF_MODAL);
                // Input that still reaches the list before its loop ends
                // finds no items.
                Window_DispatchInput(MSG_KEYDOWN, KEY_DOWN, 0);
                Window_DispatchInput(MSG_KEYDOWN, KEY_RETURN, 0);
                return 1;
              },
              [&]() -> int32_t {
                ADD_FAILURE() << "the list's loop went on";
                Window_DispatchInput(MSG_KEYDOWN, KEY_ESCAPE, 0);
                return 1;
              }});
    EXPECT_TRUE(endedAtOnce);
    EXPECT_FALSE(Window_IsAlive(list, listSerial)) << "the list window is gone";
    EXPECT_EQ(k.boxGone, !Window_IsAlive(box, serial));
    if (!k.boxGone) {
      EXPECT_EQ(nullptr, Combo_GetListWindow(box));
      EXPECT_EQ(reportsOfTheChange, Selections()) << "nothing chosen from the ended list";
    }
    Window_DispatchInput(MSG_LBUTTONUP, 30, 30);
  }
}

TEST_F(ComboTest, IconReferencesAndIconPixels) {
  Resource* tick = Resources_Get("api/checkbox_tick");
  Resource* top = Resources_Get("api/button_top");
  ASSERT_NE(nullptr, tick);
  const int32_t ticks = tick->references, tops = top->references;
  COMBOITEM* item = Combo_AddItemWithIcon(box, "Ticked", tick, nullptr, 0);
  EXPECT_EQ(ticks + 1, tick->references) << "one reference for the item";
  EXPECT_EQ(tick, ComboItem_GetIconResource(item));
  EXPECT_EQ(nullptr, ComboItem_GetIcon(item));
  ASSERT_EQ(1, ComboItem_SetIconResource(item, tick));
  EXPECT_EQ(ticks + 1, tick->references) << "the same icon again changes nothing";
  ASSERT_EQ(1, ComboItem_SetIconResource(item, top));
  EXPECT_EQ(ticks, tick->references);
  EXPECT_EQ(tops + 1, top->references);
  ASSERT_EQ(1, ComboItem_SetIconFlags(item, RENDER_MIRROR_X));

  // The icon sits at x 3 and moves the text to x 19.
  std::vector<uint32_t> with = Paint(box, 120, 20);
  ASSERT_EQ(1, ComboItem_SetIconResource(item, nullptr));
  std::vector<uint32_t> without = Paint(box, 120, 20);
  int differing = 0;
  for (int32_t y = 3; y < 17; ++y) {
    for (int32_t x = 3; x < 7; ++x) {
      const size_t at = size_t(y) * 120 + size_t(x);
      differing += with[at] != without[at] ? 1 : 0;
    }
  }
  EXPECT_GT(differing, 0) << "the icon is drawn at x 3";
  EXPECT_EQ(tops, top->references);

  ComboItem_SetIconResource(item, tick);
  Window_Destroy(box);
  EXPECT_EQ(ticks, tick->references) << "the box's items gave their references back";
  Resources_Release(tick);
  Resources_Release(top);
}

TEST_F(ComboTest, RawIconsAndDataOfAnItem) {
  std::vector<COMBOITEM*> items = Fill({"a", "b"});
  Bitmap* tick = BuiltinImage_Find("api/checkbox_tick");
  ASSERT_NE(nullptr, tick);
  std::vector<uint32_t> without = Paint(box, 120, 20);
  ASSERT_EQ(1, ComboItem_SetIcon(items[0], tick));
  std::vector<uint32_t> with = Paint(box, 120, 20);
  int differing = 0;
  for (int32_t y = 3; y < 17; ++y) {
    for (int32_t x = 3; x < 7; ++x) {
      const size_t at = size_t(y) * 120 + size_t(x);
      differing += with[at] != without[at] ? 1 : 0;
    }
  }
  ASSERT_EQ(1, ComboItem_SetData(items[1], reinterpret_cast<void*>(7)));

  struct Case {
    const char* name;
    intptr_t got, want;
  };
  const Case cases[] = {
      {"the icon is the item's", intptr_t(ComboItem_GetIcon(items[0])), intptr_t(tick)},
      {"the current item's icon is drawn at x 3", differing > 0, 1},
      {"the same icon again", ComboItem_SetIcon(items[0], tick), 1},
      {"the data is the item's", intptr_t(ComboItem_GetData(items[1])), 7},
      {"found by its data", intptr_t(Combo_FindItemByData(box, reinterpret_cast<void*>(7))), intptr_t(items[1])},
      {"setting data keeps the order", Texts() == std::vector<std::string>{"a", "b"}, 1},
      {"no item, no icon", ComboItem_SetIcon(nullptr, tick), 0},
      {"no item, no data", ComboItem_SetData(reinterpret_cast<COMBOITEM*>(box), nullptr), 0},
      {"nothing reported", intptr_t(Selections()), 0},
  };
  for (const Case& k : cases) EXPECT_EQ(k.want, k.got) << k.name;
}

TEST_F(ComboTest, SharedTagWithCheckbox) {
  Fill({"a", "b"});
  WINDOW* check = Make("CHECKBOX", "c", 10, 60, 80, 20, 8);
  COMBOWINDOW* combo = static_cast<COMBOWINDOW*>(box);
  ComboCompareProc compare = combo->compare;
  EXPECT_EQ(box, Window_AsClass(box, CHECKBOX_TAG)) << "the tag is the same";
  EXPECT_EQ(0, Checkbox_SetChecked(box, 1));
  EXPECT_EQ(0, Checkbox_SetStyle(box, 0xFFFF));
  EXPECT_EQ(0, Checkbox_SetImages(box, nullptr, nullptr));
  EXPECT_EQ(0, Checkbox_IsChecked(box));
  EXPECT_EQ(nullptr, combo->ownerBox) << "the owner word is untouched";
  EXPECT_EQ(compare, combo->compare) << "the compare word is untouched";
  EXPECT_EQ(nullptr, Combo_AddItem(check, "x", nullptr, nullptr, 0));
  EXPECT_EQ(0, Combo_RemoveAll(check));
  EXPECT_EQ(0, Combo_SetCompare(check, nullptr));
  EXPECT_EQ(nullptr, Combo_GetFirstItem(check));
  EXPECT_EQ(0, Combo_ClearSelection(parent_));
  EXPECT_EQ(1, Checkbox_SetChecked(check, 1));
  EXPECT_EQ(nullptr, ComboItem_GetNext(reinterpret_cast<COMBOITEM*>(check))) << "a window is not an item";
}

TEST_F(ComboTest, BoxPixels) {
  Fill({"Alpha", "Beta"});
  // 120 x 20: arrow column 15 from x 105, the box's body light grey 229.
  std::vector<uint32_t> px = Paint(box, 120, 20, 0xFF000000u);
  auto at = [&](int32_t x, int32_t y) { return px[size_t(y) * 120 + size_t(x)] & 0xFFFFFFu; };
  EXPECT_TRUE(Near(0x000000, at(0, 0))) << "the one-pixel margin is left alone";
  EXPECT_TRUE(Near(0x000000, at(119, 19)));
  EXPECT_TRUE(Near(0xE5E5E5, at(60, 3))) << "body";
  EXPECT_TRUE(Near(0xE5E5E5, at(100, 17)));
  EXPECT_TRUE(Near(0x808080, at(105, 5))) << "separator 0x404040";
  EXPECT_TRUE(Near(0x808080, at(105, 17)));
  EXPECT_TRUE(Near(0xE5E5E5, at(105, 0)) || Near(0x000000, at(105, 0))) << "the separator stops at y 1";
  // The arrow: 6 x 4 centred in the column (x 109..114, y 8..11), dark.
  EXPECT_LT(at(112, 8) & 0xFF, 0x80u) << "arrow";
  EXPECT_TRUE(Near(0xE5E5E5, at(112, 14))) << "below the arrow";
  int dark = 0;
  for (int32_t y = 3; y < 17; ++y) {
    for (int32_t x = 4; x < 100; ++x) dark += (at(x, y) & 0xFF) < 0x80 ? 1 : 0;
  }
  EXPECT_GT(dark, 10) << "the current item's text";
  for (int32_t y = 3; y < 17; ++y) {
    for (int32_t x = 101; x < 105; ++x) EXPECT_TRUE(Near(0xE5E5E5, at(x, y))) << x << "," << y << " clipped";
  }
}

TEST_F(ComboTest, ListPixels) {
  Fill({"Alpha", "Beta", "Gamma"});
  std::vector<uint32_t> px;
  int32_t w = 0, h = 0;
  OpenWith({[&]() -> int32_t {
    WINDOW* list = OpenList();
    Window_DispatchInput(MSG_KEYDOWN, KEY_DOWN, 0);
    w = Window_GetWidth(list);
    h = Window_GetHeight(list);
    px = Paint(list, w, h);
    Window_DispatchInput(MSG_KEYDOWN, KEY_ESCAPE, 0);
    return 1;
  }});
  ASSERT_EQ(3 * Row(), h);
  EXPECT_EQ(120 - 15 + 1, w) << "the box's width less the arrow column, plus 1";
  auto at = [&](int32_t x, int32_t y) { return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu; };
  const int32_t r = Row();
  EXPECT_TRUE(Near(0x485858, at(0, 0))) << "border 0x242C2C";
  EXPECT_TRUE(Near(0x485858, at(w - 1, h - 1)));
  EXPECT_TRUE(Near(0xFEFEFE, at(w - 3, r / 2))) << "background 0x808080";
  EXPECT_TRUE(Near(0xC0C0C0, at(w - 3, r + r / 2))) << "current row fill";
  EXPECT_TRUE(Near(0x808080, at(w - 3, r))) << "current row outline";
  EXPECT_TRUE(Near(0x808080, at(w - 3, 2 * r - 1)));
  EXPECT_TRUE(Near(0xFEFEFE, at(w - 3, 2 * r + r / 2)));
}

}  // namespace
