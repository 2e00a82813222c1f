// MENU: opening (entry counts, copies of the caller's entries, placement
// inside the top-level window), keys, pointer choices and cancels, the
// order of MSG_COMMAND after the menu is gone, an owner that goes while the
// menu is open, and its pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls/controls_helper.h"
#include "controls/controls_testing.h"
#include "controls/menu.h"
#include "platform/keys.h"

using namespace ctltest;

namespace {

struct Command {
  uint32_t command;
  bool menuAlive;
  WINDOW* focus;
};

class MenuTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    Parent(300, 200);
    SetParentBehaviour([this](WINDOW*, uint32_t message, intptr_t a, intptr_t, intptr_t) -> intptr_t {
      if (message == MSG_COMMAND) commands.push_back({uint32_t(a), Window_IsValid(menu), Window_GetFocus()});
      return 0;
    });
  }
  // Opens entries A, -, B, C at desktop (x, y) for the parent.
  WINDOW* Open(int32_t x = 20, int32_t y = 30) {
    static const MenuEntry entries[] = {{"Alpha", nullptr, 1}, {"-", nullptr, 2}, {"Beta", nullptr, 3},
                                        {"Gamma", nullptr, 4}};
    PointerRecord* mouse = Pointer_GetMouse();
    Pointer_MoveTo(mouse, x, y);
    menu = Menu_Popup(parent_, mouse, entries, 4);
    return menu;
  }
  MENUWINDOW* Record() { return static_cast<MENUWINDOW*>(menu); }
  int32_t Row() { return Record()->rowHeight; }
  void Key(int32_t key) { Window_DispatchInput(MSG_KEYDOWN, key, 0); }

  WINDOW* menu = nullptr;
  std::vector<Command> commands;
};

TEST_F(MenuTest, CountsAndRefusals) {
  MenuEntry terminated[] = {{"a", nullptr, 1}, {"b", nullptr, 2}, {"c", nullptr, 3}, {nullptr, nullptr, 0}};
  menu = Menu_Popup(parent_, nullptr, terminated, -1);
  ASSERT_NE(nullptr, menu);
  EXPECT_EQ(3u, Record()->items.size()) << "the terminator is not part of the menu";
  EXPECT_EQ(menu, Window_GetFocus());
  EXPECT_TRUE(Pointer_IsCaptured(Pointer_GetMouse()));
  Window_Destroy(menu);

  // No terminator within the scan's bound: nothing opens and nothing past
  // the bound is read (the array is exactly that long).
  std::vector<MenuEntry> unterminated(MENU_MAX_SCAN, MenuEntry{"x", nullptr, 1});
  EXPECT_EQ(nullptr, Menu_Popup(parent_, nullptr, unterminated.data(), -1));
  MenuEntry separators[] = {{"-", nullptr, 1}, {"-", nullptr, 2}};
  EXPECT_EQ(nullptr, Menu_Popup(parent_, nullptr, separators, 2)) << "only separators: zero width";
  EXPECT_EQ(nullptr, Menu_Popup(parent_, nullptr, nullptr, 3));
  EXPECT_EQ(nullptr, Menu_Popup(parent_, nullptr, terminated, 0));
  EXPECT_EQ(nullptr, Menu_Popup(nullptr, nullptr, terminated, 3));
  MenuEntry nullText[] = {{nullptr, nullptr, 9}};
  menu = Menu_Popup(parent_, nullptr, nullText, 1);
  ASSERT_NE(nullptr, menu) << "a null text counts as empty";
  EXPECT_NEAR(10, Window_GetWidth(menu), 1) << "no text: the 10 pixels of padding";
  EXPECT_EQ(Row(), Window_GetHeight(menu));
}

TEST_F(MenuTest, KeepsItsOwnCopyOfTheEntries) {
  {
    std::vector<std::string> texts = {"First", "Second"};
    std::vector<MenuEntry> local = {{texts[0].c_str(), nullptr, 11}, {texts[1].c_str(), nullptr, 12}};
    menu = Menu_Popup(parent_, nullptr, local.data(), 2);
    ASSERT_NE(nullptr, menu);
    texts[0] = "Overwritten";
  }
  // The caller's array and texts are gone: painting and choosing read the
  // menu's copies.
  EXPECT_EQ("First", Record()->items[0].text);
  Paint(menu, Window_GetWidth(menu), Window_GetHeight(menu));
  Key(KEY_DOWN);
  Key(KEY_DOWN);
  Key(KEY_RETURN);
  ASSERT_EQ(1u, commands.size());
  EXPECT_EQ(12u, commands[0].command);
}

TEST_F(MenuTest, SizeAndPlacementInsideTheTopLevelWindow) {
  ASSERT_NE(nullptr, Open(20, 30));
  const int32_t w = Window_GetWidth(menu), h = Window_GetHeight(menu);
  EXPECT_EQ(3 * Row() + MENU_SEPARATOR_HEIGHT, h);
  EXPECT_GT(w, 10);
  EXPECT_EQ(parent_, Window_GetParent(menu));
  EXPECT_EQ(20, Window_GetX(menu));
  EXPECT_EQ(30, Window_GetY(menu));
  Window_Destroy(menu);
  struct Case {
    const char* name;
    int32_t x, y;
    int32_t wantX, wantY;
  };
  const Case cases[] = {{"right edge", 295, 30, 300 - w, 30},
                        {"bottom edge", 20, 195, 20, 200 - h},
                        {"corner", 299, 199, 300 - w, 200 - h}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_NE(nullptr, Open(k.x, k.y));
    EXPECT_EQ(k.wantX, Window_GetX(menu));
    EXPECT_EQ(k.wantY, Window_GetY(menu));
    Window_Destroy(menu);
  }
}

TEST_F(MenuTest, KeysMoveTheHover) {
  struct Case {
    const char* name;
    std::vector<int32_t> keys;
    int32_t hovered;
  };
  // Entries: 0 Alpha, 1 separator, 2 Beta, 3 Gamma.
  const Case cases[] = {
      {"none", {}, -1},
      {"End without hover takes the first", {KEY_END}, 0},
      {"Up without hover takes the first", {KEY_UP}, 0},
      {"Right without hover takes the first", {KEY_RIGHT}, 0},
      {"Down steps onto the separator", {KEY_DOWN, KEY_DOWN}, 1},
      {"Home", {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_HOME}, 0},
      {"End", {KEY_HOME, KEY_END}, 3},
      {"nothing past the end", {KEY_HOME, KEY_END, KEY_DOWN}, 3},
      {"nothing before the first", {KEY_HOME, KEY_UP, KEY_LEFT}, 0},
      {"Left goes back", {KEY_HOME, KEY_END, KEY_LEFT}, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_NE(nullptr, Open());
    for (int32_t key : k.keys) Key(key);
    EXPECT_EQ(k.hovered, Menu_GetHovered(menu));
    EXPECT_EQ(0, Window_SendMessage(menu, MSG_KEYDOWN, 'A', 0, 0)) << "other keys are not the menu's";
    Window_Destroy(menu);
  }
  EXPECT_TRUE(commands.empty());
}

TEST_F(MenuTest, ReturnAndEscape) {
  struct Case {
    const char* name;
    std::vector<int32_t> keys;
    std::vector<uint32_t> commands;
  };
  const Case cases[] = {
      {"Return without hover closes quietly", {KEY_RETURN}, {}},
      {"Escape closes quietly", {KEY_DOWN, KEY_ESCAPE}, {}},
      {"Return chooses the hovered entry", {KEY_END, KEY_END, KEY_RETURN}, {4}},
      {"a separator reached with the keys sends its command", {KEY_DOWN, KEY_DOWN, KEY_RETURN}, {2}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    commands.clear();
    ASSERT_NE(nullptr, Open());
    const uint64_t serial = Window_GetSerial(menu);
    for (int32_t key : k.keys) Key(key);
    EXPECT_FALSE(Window_IsAlive(menu, serial)) << "closed";
    ASSERT_EQ(k.commands.size(), commands.size());
    for (size_t i = 0; i < commands.size(); ++i) {
      EXPECT_EQ(k.commands[i], commands[i].command);
      EXPECT_FALSE(commands[i].menuAlive) << "the menu is gone before the command";
      EXPECT_EQ(parent_, commands[i].focus) << "the owner has the focus again";
    }
  }
}

TEST_F(MenuTest, PointerHoverChoiceAndCancels) {
  ASSERT_NE(nullptr, Open(20, 30));
  PointerRecord* mouse = Pointer_GetMouse();
  const int32_t r = Row();
  // Row tops: Alpha 0, separator r, Beta r + 7, Gamma 2r + 7.
  Move(mouse, 40, 30 + r + 7 + 2);
  EXPECT_EQ(2, Menu_GetHovered(menu));
  Move(mouse, 40, 30 + r + 3);
  EXPECT_EQ(-1, Menu_GetHovered(menu)) << "a separator hovers nothing";
  Move(mouse, 250, 150);
  EXPECT_EQ(-1, Menu_GetHovered(menu)) << "outside";

  // A press inside keeps it open; the release over Gamma chooses.
  Move(mouse, 40, 30 + 2 * r + 7 + 1);
  Pointer_SetButtons(mouse, PF_LEFT);
  EXPECT_TRUE(Window_IsValid(menu));
  Pointer_SetButtons(mouse, 0);
  ASSERT_EQ(1u, commands.size());
  EXPECT_EQ(4u, commands[0].command);
  EXPECT_FALSE(commands[0].menuAlive);
  EXPECT_FALSE(Pointer_IsCaptured(mouse));

  // A right release over a separator closes without a command.
  commands.clear();
  ASSERT_NE(nullptr, Open(20, 30));
  uint64_t serial = Window_GetSerial(menu);
  Move(mouse, 40, 30 + r + 3);
  Pointer_SetButtons(mouse, PF_RIGHT);
  Pointer_SetButtons(mouse, 0);
  EXPECT_FALSE(Window_IsAlive(menu, serial));
  EXPECT_TRUE(commands.empty());

  // A press outside closes it and goes on to the window under the pointer.
  ASSERT_NE(nullptr, Open(20, 30));
  serial = Window_GetSerial(menu);
  Move(mouse, 250, 150);
  int32_t parentPresses = 0;
  SetParentBehaviour([&](WINDOW*, uint32_t message, intptr_t, intptr_t, intptr_t) -> intptr_t {
    if (message == MSG_LBUTTONDOWN) ++parentPresses;
    return 0;
  });
  Pointer_SetButtons(mouse, PF_LEFT);
  EXPECT_FALSE(Window_IsAlive(menu, serial));
  EXPECT_EQ(1, parentPresses);
  Pointer_SetButtons(mouse, 0);
  EXPECT_TRUE(commands.empty());
}

int32_t g_commandsToOther = 0;

TEST_F(MenuTest, OwnerGoneWhileOpen) {
  WINDOW* owner = Make("BUTTON", "owner", 10, 10, 40, 20, 5);
  static const MenuEntry entries[] = {{"Alpha", nullptr, 1}};
  menu = Menu_Popup(owner, nullptr, entries, 1);
  ASSERT_NE(nullptr, menu);
  Window_Destroy(owner);
  // A new window may take the old one's address; it must not get the
  // command.
  WINDOW* other = Make("BUTTON", "other", 10, 10, 40, 20, 6);
  g_commandsToOther = 0;
  Window_SetProc(other,
                 [](WINDOW*, uint32_t message, intptr_t, intptr_t, intptr_t) -> intptr_t {
                   if (message == MSG_COMMAND) ++g_commandsToOther;
                   return 0;
                 },
                 0);
  Key(KEY_HOME);
  Key(KEY_RETURN);
  EXPECT_FALSE(Window_IsValid(menu));
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(0, g_commandsToOther);
  EXPECT_NE(other, Window_GetFocus()) << "no focus handed to a stranger";
}

TEST_F(MenuTest, Pixels) {
  ASSERT_NE(nullptr, Open(20, 30));
  Key(KEY_HOME);
  const int32_t w = Window_GetWidth(menu), h = Window_GetHeight(menu), r = Row();
  std::vector<uint32_t> px = Paint(menu, w, h);
  auto at = [&](int32_t x, int32_t y) { return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu; };
  // Colour words are 7-bit: 0x80 counts as full, 0x60 is 0xC0, 0x40 0x80.
  auto near = [&](uint32_t want, int32_t x, int32_t y) {
    const uint32_t got = at(x, y);
    for (int shift = 0; shift < 24; shift += 8) {
      if (std::abs(int((want >> shift) & 0xFF) - int((got >> shift) & 0xFF)) > 2) return false;
    }
    return true;
  };
  EXPECT_TRUE(near(0x485858u, 0, h - 1)) << "border 0x242C2C";
  EXPECT_TRUE(near(0x485858u, w - 1, 0));
  EXPECT_TRUE(near(0x808080u, w - 3, r - 1)) << "hover outline";
  EXPECT_TRUE(near(0xC0C0C0u, w - 3, r / 2)) << "hover fill";
  EXPECT_TRUE(near(0xFFFFFFu, w - 3, r + 1)) << "background";
  EXPECT_TRUE(near(0x808080u, w / 2, r + 3)) << "separator line";
  EXPECT_TRUE(near(0xFFFFFFu, 3, r + 3)) << "separator inset by 5";
  bool text = false;
  for (int32_t x = 5; x < w - 5 && !text; ++x) {
    for (int32_t y = r + 7 + 2; y < 2 * r + 7 - 2 && !text; ++y) text = !near(0xFFFFFFu, x, y);
  }
  EXPECT_TRUE(text) << "Beta's label is drawn";
}

}  // namespace
