// Native input reaching the window system as messages, the native monitors
// as the display backend, native surfaces for the render back end, the
// drag's clamp and the main window's placement, over the headless driver.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/render.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/host/host_testing.h"
#include "platform/host/prefs.h"
#include "platform/keys.h"
#include "window/window_helper.h"
#include "window/window_native.h"

using namespace wintest;

namespace {

class WindowNativeTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    WindowNative_Install();
    top = Make("top", nullptr, 0, WindowLayout_Of(100, 50, 400, 300));
    other = Make("other", nullptr, 0, WindowLayout_Of(600, 50, 200, 100));
    ASSERT_NE(nullptr, top->nativeWindow);
    ASSERT_NE(nullptr, other->nativeWindow);
    ClearEvents();
  }
  void TearDown() override {
    WindowNative_Uninstall();
    WindowTest::TearDown();
  }

  static OsEvent Of(int32_t kind, OSWINDOW* record) {
    OsEvent e;
    e.kind = kind;
    e.record = record;
    return e;
  }
  static void Push(const OsEvent& e) { OsHeadless_PushEvent(&e); }
  void Button(OSWINDOW* record, int32_t kind, int32_t button, int32_t clicks, int32_t x, int32_t y) {
    OsEvent e = Of(kind, record);
    e.button = button;
    e.clicks = clicks;
    e.x = x;
    e.y = y;
    Push(e);
  }
  // Messages of one window, as "message a b" (pointer messages: "message
  // x y" of the pointer's position in the window).
  std::vector<std::string> Seen(WINDOW* window, std::vector<uint32_t> messages, bool pointer = false) {
    std::vector<std::string> out;
    for (const Event& e : Events()) {
      if (e.window != window) continue;
      for (uint32_t m : messages) {
        if (e.message != m) continue;
        intptr_t first = pointer ? e.b : e.a, second = pointer ? e.c : e.b;
        out.push_back(std::to_string(m) + " " + std::to_string(first) + " " + std::to_string(second));
      }
    }
    return out;
  }

  WINDOW* top = nullptr;
  WINDOW* other = nullptr;
};

TEST_F(WindowNativeTest, PointerEventsBecomeTheMessagesOfTheWindowUnderThePointer) {
  OSWINDOW* native = other->nativeWindow;
  // Desktop (650, 80) lies inside "other" at (50, 30).
  Button(native, OS_EVENT_BUTTONDOWN, OS_BUTTON_LEFT, 1, 650, 80);
  Button(native, OS_EVENT_BUTTONUP, OS_BUTTON_LEFT, 0, 650, 80);
  Button(native, OS_EVENT_BUTTONDOWN, OS_BUTTON_LEFT, 2, 650, 80);
  Button(native, OS_EVENT_BUTTONUP, OS_BUTTON_LEFT, 0, 650, 80);
  Button(native, OS_EVENT_BUTTONDOWN, OS_BUTTON_LEFT, 3, 650, 80);
  Button(native, OS_EVENT_BUTTONUP, OS_BUTTON_LEFT, 0, 650, 80);
  Button(native, OS_EVENT_BUTTONDOWN, OS_BUTTON_RIGHT, 0, 650, 80);
  Button(native, OS_EVENT_BUTTONUP, OS_BUTTON_RIGHT, 0, 650, 80);
  Button(native, OS_EVENT_BUTTONDOWN, OS_BUTTON_MIDDLE, 0, 650, 80);
  Button(native, OS_EVENT_BUTTONUP, OS_BUTTON_MIDDLE, 0, 650, 80);
  OsEvent wheel = Of(OS_EVENT_WHEEL, native);
  wheel.x = 650, wheel.y = 80, wheel.wheel = 1;
  Push(wheel);
  wheel.wheel = -1;
  Push(wheel);
  EXPECT_EQ(1, OsWindow_WaitEvents(0));
  EXPECT_EQ(0, OsWindow_WaitEvents(0));

  std::vector<std::string> expected = {
      "33 50 30", "36 50 30", "34 50 30", "36 50 30", "35 50 30", "36 50 30", "39 50 30",
      "40 50 30", "37 50 30", "38 50 30", "42 50 30", "41 50 30"};
  EXPECT_EQ(expected, Seen(other, {MSG_LBUTTONDOWN, MSG_LBUTTONUP, MSG_LBUTTONDBLCLK, MSG_LBUTTONTRPLCLK,
                                   MSG_RBUTTONDOWN, MSG_RBUTTONUP, MSG_MBUTTONDOWN, MSG_MBUTTONUP,
                                   MSG_VWHEELUP, MSG_VWHEELDOWN},
                           true));
  EXPECT_TRUE(Seen(top, {MSG_LBUTTONDOWN, MSG_RBUTTONDOWN}).empty());
}

TEST_F(WindowNativeTest, KeysCharactersAndReportedModifiers) {
  struct Case {
    int32_t kind;
    int32_t key;
    uint32_t message;
    intptr_t code;
    intptr_t wasDown;
  } cases[] = {
      {OS_EVENT_KEYDOWN, VK_SHIFT, MSG_KEYDOWN, KEY_SHIFT, 0},
      {OS_EVENT_KEYDOWN, 'A', MSG_KEYDOWN, 'A', 0},
      {OS_EVENT_KEYUP, 'A', MSG_KEYUP, 'A', 1},
      {OS_EVENT_KEYDOWN, VK_HOME, MSG_KEYDOWN, KEY_HOME, 0},
      {OS_EVENT_KEYDOWN, VK_F1 + 2, MSG_KEYDOWN, KEY_F1 + 2, 0},
      {OS_EVENT_KEYDOWN, VK_CONTROL, MSG_KEYDOWN, KEY_CONTROL, 0},
      {OS_EVENT_KEYDOWN, VK_MENU, MSG_KEYDOWN, KEY_ALT, 0},
      {OS_EVENT_KEYUP, VK_CONTROL, MSG_KEYUP, KEY_CONTROL, 1},
  };
  for (const Case& c : cases) {
    OsEvent e = Of(c.kind, top->nativeWindow);
    e.key = c.key;
    Push(e);
  }
  OsEvent typed = Of(OS_EVENT_CHAR, top->nativeWindow);
  typed.character = 0xE9;
  Push(typed);
  ASSERT_EQ(1, OsWindow_WaitEvents(0));

  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(std::to_string(c.message) + " " + std::to_string(c.code) + " " + std::to_string(c.wasDown));
  expected.push_back("50 233 0");
  EXPECT_EQ(expected, Seen(top, {MSG_KEYDOWN, MSG_KEYUP, MSG_CHAR}));
  EXPECT_EQ(1, WindowNative_GetReportedModifier(KEY_SHIFT));
  EXPECT_EQ(0, WindowNative_GetReportedModifier(KEY_CONTROL));
  EXPECT_EQ(1, WindowNative_GetReportedModifier(KEY_ALT));
  EXPECT_EQ(1, Key_IsDown(KEY_SHIFT));
  EXPECT_EQ(0, Key_IsDown('A'));
  WindowNative_SetReportedModifier(KEY_SHIFT, 0);
  WindowNative_SetReportedModifier(KEY_ALT, 0);
}

TEST_F(WindowNativeTest, CloseAsksTheWindowAndDestroysNothing) {
  Push(Of(OS_EVENT_CLOSE, other->nativeWindow));
  Push(Of(OS_EVENT_CLOSE, top->nativeWindow));
  ASSERT_EQ(1, OsWindow_WaitEvents(0));
  EXPECT_EQ(std::vector<std::string>{"13 0 0"}, Seen(other, {MSG_CLOSE}));
  EXPECT_EQ(std::vector<std::string>{"13 0 0"}, Seen(top, {MSG_CLOSE}));
  EXPECT_TRUE(Window_IsValid(other));
  EXPECT_EQ(2, OsHeadless_GetLiveCount());
}

TEST_F(WindowNativeTest, DroppedPathKeepsItsBytesAndGoesToTheMainWindow) {
  const std::string path = std::string("/tmp/a b/\xff\xfe caf\xc3\xa9.txt");
  OsEvent drop = Of(OS_EVENT_DROP, other->nativeWindow);
  drop.path = path.data();
  drop.pathLength = int32_t(path.size());
  Push(drop);
  OsEvent empty = Of(OS_EVENT_DROP, other->nativeWindow);
  empty.path = "";
  Push(empty);
  std::string received;
  int32_t drops = 0;
  SetBehaviour(top, [&](WINDOW*, uint32_t m, intptr_t a, intptr_t b, intptr_t) -> intptr_t {
    if (m == MSG_DOCUMENT_DROP) {
      ++drops;
      received.assign(reinterpret_cast<const char*>(a), size_t(b));
    }
    return 0;
  });
  ASSERT_EQ(1, OsWindow_WaitEvents(0));
  EXPECT_EQ(1, drops);
  EXPECT_EQ(path, received);
}

TEST_F(WindowNativeTest, EventsOfADestroyedWindowAndQuitStopDelivery) {
  OSWINDOW* native = other->nativeWindow;
  Button(native, OS_EVENT_BUTTONDOWN, OS_BUTTON_RIGHT, 0, 650, 80);
  Window_Destroy(other);
  Push(Of(OS_EVENT_QUIT, nullptr));
  Push(Of(OS_EVENT_CLOSE, top->nativeWindow));
  EXPECT_EQ(-1, OsWindow_WaitEvents(0));
  EXPECT_TRUE(Seen(top, {MSG_CLOSE, MSG_RBUTTONDOWN}).empty());
}

// A modal window that ends on the press it gets; the release and a click on
// another window were made at once and are read in the same pass. They wait
// until the modal loop has returned, then reach the windows under them (read
// before, the ended modal window still held the pointer and they were lost).
TEST_F(WindowNativeTest, InputAfterAModalWindowEndsWaitsUntilItsLoopHasReturned) {
  WINDOW* modal = Make("modal", top, 0, WindowLayout_Of(10, 10, 100, 50));
  SetBehaviour(modal, [](WINDOW* window, uint32_t m, intptr_t a, intptr_t b, intptr_t c) {
    if (m == MSG_LBUTTONDOWN) Window_EndModal(window, 7);
    return Window_DefaultMessageProc(window, m, a, b, c);
  });
  // Desktop (120, 70) lies inside "modal"; (650, 80) inside "other" at (50, 30).
  Button(top->nativeWindow, OS_EVENT_BUTTONDOWN, OS_BUTTON_LEFT, 1, 120, 70);
  Button(top->nativeWindow, OS_EVENT_BUTTONUP, OS_BUTTON_LEFT, 0, 120, 70);
  Button(other->nativeWindow, OS_EVENT_BUTTONDOWN, OS_BUTTON_LEFT, 1, 650, 80);
  Button(other->nativeWindow, OS_EVENT_BUTTONUP, OS_BUTTON_LEFT, 0, 650, 80);
  int32_t waits = 0;
  auto frame = [&] {
    ++waits;
    OsWindow_WaitEvents(0);
    return 1;
  };
  // A loop that never ends stops after a few frames.
  SetFrameActions({frame, frame, frame, [] { return 0; }});
  EXPECT_EQ(7, Window_RunModal(modal, 0, nullptr, nullptr));
  EXPECT_EQ(1, waits) << "the loop went on after its window ended";
  EXPECT_EQ(std::vector<std::string>{"33 10 10"}, Seen(modal, {MSG_LBUTTONDOWN, MSG_LBUTTONUP}, true));
  EXPECT_TRUE(Seen(other, {MSG_LBUTTONDOWN, MSG_LBUTTONUP}).empty()) << "read while the modal loop ran";

  EXPECT_EQ(1, OsWindow_WaitEvents(0));
  EXPECT_EQ(0, OsWindow_WaitEvents(0));
  const std::vector<std::string> click = {"33 50 30", "36 50 30"};
  EXPECT_EQ(click, Seen(other, {MSG_LBUTTONDOWN, MSG_LBUTTONUP}, true));
}

TEST_F(WindowNativeTest, MonitorsOfTheNativeDriverAreTheDisplays) {
  OsMonitor monitors[2] = {};
  std::strcpy(monitors[0].name, "Left");
  monitors[0].rect = Rect{0, 0, 1920, 1080};
  monitors[0].workRect = Rect{0, 0, 1920, 1040};
  monitors[0].scale = 1.0f;
  monitors[0].primary = 1;
  std::strcpy(monitors[1].name, "Right");
  monitors[1].rect = Rect{1920, -200, 2560, 1440};
  monitors[1].workRect = Rect{1920, -200, 2560, 1400};
  monitors[1].scale = 1.5f;
  monitors[1].preferredWidth = 2560;
  monitors[1].preferredHeight = 1440;
  OsHeadless_SetMonitors(monitors, 2);

  EXPECT_EQ(1, Display_Refresh());
  int32_t x, y, w, h;
  Display_GetDesktopRect(&x, &y, &w, &h);
  EXPECT_EQ((std::vector<int32_t>{0, -200, 4480, 1440}), (std::vector<int32_t>{x, y, w, h}));
  DISPLAYINFO info;
  DISPLAYMONITOR* second = Display_NextMonitor(Display_FirstMonitor());
  ASSERT_EQ(1, Display_GetMonitorInfo(second, &info));
  EXPECT_STREQ("Right", info.name);
  EXPECT_EQ(1.5f, info.scale);
  EXPECT_EQ(2560, info.preferredWidth);
  EXPECT_EQ(0, info.primary);
  Rect inside{2000, 0, 10, 10};
  EXPECT_EQ(second, Display_MonitorFromRect(&inside));

  // A display change: the desktop follows and the main window is fitted
  // (its minimum size kept).
  WindowLayout withMinimum = top->layout;
  withMinimum.minWidth = 200;
  withMinimum.minHeight = 100;
  Window_SetLayout(top, &withMinimum);
  monitors[1].rect = Rect{1920, 0, 1920, 1080};
  OsHeadless_SetMonitors(monitors, 2);
  Push(Of(OS_EVENT_DISPLAY, nullptr));
  ASSERT_EQ(1, OsWindow_WaitEvents(0));
  Display_GetDesktopRect(&x, &y, &w, &h);
  EXPECT_EQ((std::vector<int32_t>{0, 0, 3840, 1080}), (std::vector<int32_t>{x, y, w, h}));
  OsHeadlessWindow state;
  ASSERT_EQ(1, OsHeadless_GetWindow(top->nativeWindow, &state));
  EXPECT_EQ(400, state.width);
  EXPECT_EQ(300, state.height);
  // Centred on the primary monitor's work area (no placement stored).
  EXPECT_EQ((1920 - 400) / 2, top->rect.x);
  EXPECT_EQ((1040 - 300) / 2, top->rect.y);
  EXPECT_EQ(top->rect.x, state.x);
  EXPECT_EQ(200, top->layout.minWidth);
}

TEST_F(WindowNativeTest, DragClampKeepsTheWindowOnTheMonitorUnderThePointer) {
  OsMonitor monitor = {};
  monitor.rect = Rect{0, 0, 1920, 1080};
  monitor.workRect = Rect{0, 0, 1920, 1040};
  monitor.scale = 1.0f;
  monitor.primary = 1;
  OsHeadless_SetMonitors(&monitor, 1);
  struct Case {
    Rect proposed;
    int32_t x, y;
  } cases[] = {
      {{-1000, 10, 400, 300}, -338, 10},   // 62 pixels stay inside on the left
      {{1900, 10, 400, 300}, 1858, 10},    // and on the right
      {{100, -50, 400, 300}, 100, 0},      // the top edge stays inside
      {{100, 1030, 400, 300}, 100, 978},   // 62 pixels stay above the bottom
      {{100, 100, 40, 30}, 100, 100},      // inside: unchanged
      {{-100, 100, 40, 30}, 0, 100},       // narrower than 62: wholly inside
  };
  for (const Case& c : cases) {
    Rect r = c.proposed;
    OsEvent e = Of(OS_EVENT_MOVING, top->nativeWindow);
    e.x = 500, e.y = 500;
    e.moving = &r;
    WindowNative_HandleEvent(&e);
    EXPECT_EQ(c.x, r.x) << c.proposed.x << "," << c.proposed.y;
    EXPECT_EQ(c.y, r.y) << c.proposed.x << "," << c.proposed.y;
  }
  // The end of a drag: the main window's layout follows the native window,
  // another window is moved to its new place.
  OsEvent moved = Of(OS_EVENT_MOVED, top->nativeWindow);
  moved.x = 30, moved.y = 40, moved.width = 400, moved.height = 300;
  Push(moved);
  moved = Of(OS_EVENT_MOVED, other->nativeWindow);
  moved.x = 700, moved.y = 90, moved.width = 200, moved.height = 100;
  Push(moved);
  ASSERT_EQ(1, OsWindow_WaitEvents(0));
  EXPECT_EQ(30, top->rect.x);
  EXPECT_EQ(40, top->rect.y);
  EXPECT_EQ(700, other->rect.x);
  EXPECT_EQ(90, other->rect.y);
}

TEST_F(WindowNativeTest, SurfaceAdapterAndLogicalScale) {
  Display_SetScale(1.5f);
  EXPECT_EQ(1.5f, OsWindow_GetScale());
  const RenderWindowDriver* driver = Render_GetWindowDriver();
  ASSERT_NE(nullptr, driver->getSize);
  int32_t w = 0, h = 0;
  ASSERT_EQ(1, driver->getSize(driver->user, top->nativeWindow, &w, &h));
  EXPECT_EQ(400, w);
  EXPECT_EQ(300, h);
  RenderSurface surface;
  ASSERT_EQ(1, driver->lockSurface(driver->user, top->nativeWindow, &surface));
  EXPECT_EQ(600, surface.width);  // logical size times the display scale
  EXPECT_EQ(450, surface.height);
  EXPECT_EQ(600 * 4, surface.pitch);
  driver->unlockSurface(driver->user, top->nativeWindow, 0, 0, 600, 450);
  Rect outer;
  ASSERT_EQ(1, OsWindow_GetOuterRect(top->nativeWindow, &outer));
  EXPECT_EQ(150, outer.x);
  EXPECT_EQ(75, outer.y);
  Display_ResetState();
  EXPECT_EQ(1.0f, OsWindow_GetScale());
}

// The main window's place is stored after a left release on it and comes
// back on the same monitor.
TEST_F(WindowNativeTest, PlacementIsSavedOnReleaseAndRestored) {
  char pattern[] = "/tmp/orvex-native-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  setenv("XDG_CONFIG_HOME", pattern, 1);
  Prefs_ForgetApplicationCodeForTests();
  Prefs_RecordApplicationCode(FourCC("NTVT"));
  OsMonitor monitors[2] = {};
  std::strcpy(monitors[0].name, "Main");
  monitors[0].rect = monitors[0].workRect = Rect{0, 0, 1000, 800};
  monitors[0].scale = 1.0f;
  monitors[0].primary = 1;
  std::strcpy(monitors[1].name, "Side");
  monitors[1].rect = monitors[1].workRect = Rect{1000, 0, 1000, 800};
  monitors[1].scale = 1.0f;
  OsHeadless_SetMonitors(monitors, 2);
  Window_Move(top, 1100, 60, 1);

  Button(other->nativeWindow, OS_EVENT_BUTTONUP, OS_BUTTON_LEFT, 0, 650, 80);  // not the main window
  ASSERT_EQ(1, OsWindow_WaitEvents(0));
  WindowLayout layout;
  ASSERT_EQ(1, OsWindow_RestorePlacement(&layout, 400, 300, 100, 100));
  EXPECT_EQ((1000 - 400) / 2, layout.x);  // nothing stored yet: centred on the primary

  Button(top->nativeWindow, OS_EVENT_BUTTONUP, OS_BUTTON_LEFT, 0, 1150, 70);
  ASSERT_EQ(1, OsWindow_WaitEvents(0));
  ASSERT_EQ(1, OsWindow_RestorePlacement(&layout, 400, 300, 100, 100));
  EXPECT_EQ(1100, layout.x);
  EXPECT_EQ(60, layout.y);
  EXPECT_EQ(400, layout.width);
  EXPECT_EQ(300, layout.height);
  EXPECT_EQ(100, layout.minWidth);
  EXPECT_EQ(INT32_MAX, layout.maxWidth);
  EXPECT_EQ(0, OsWindow_RestorePlacement(&layout, 50, 50, 100, 100));  // below the minimum

  // A minimised window saves nothing.
  Window_Move(top, 10, 10, 1);
  OsWindow_Minimize(top->nativeWindow);
  OsWindow_SavePlacement(top->nativeWindow);
  ASSERT_EQ(1, OsWindow_RestorePlacement(&layout, 400, 300, 100, 100));
  EXPECT_EQ(1100, layout.x);

  Prefs_ForgetApplicationCodeForTests();
  unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(pattern);
}

}  // namespace
