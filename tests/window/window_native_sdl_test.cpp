// Real native windows over SDL on an X display (tools/test.sh runs a
// private Xvfb): the first window owns the later ones, SDL events reach the
// right platform windows as the right messages, a window drawn through the
// Direct3D back end over SoftDevice shows its pixels in its surface, and a
// drop of several files delivers its first path once. Skipped only when no
// display is set.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/error_text.h"
#include "graphics/d3d_backend.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/error.h"
#include "platform/host/host_testing.h"
#include "platform/host/oswindow_sdl.h"
#include "platform/host/oswindow_sdl_testing.h"
#include "platform/keys.h"
#include "window/window_helper.h"
#include "window/window_native.h"

using namespace wintest;

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define IGNORE_LEAKS_BEGIN() __lsan_disable()
#define IGNORE_LEAKS_END() __lsan_enable()
#else
#define IGNORE_LEAKS_BEGIN()
#define IGNORE_LEAKS_END()
#endif


namespace {

bool HaveDisplay() {
  const char* display = getenv("DISPLAY");
  return display && display[0];
}

class WindowNativeSdlTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (!HaveDisplay()) GTEST_SKIP() << "no X display (DISPLAY is not set): real native windows cannot be made";
    // No session bus: SDL would otherwise start one through the display,
    // and that library keeps its allocations for the process's lifetime.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    const OsWindowDriver* driver = OsSdl_Open();
    ASSERT_NE(nullptr, driver) << LastErrorText();
    OsWindow_SetDriver(driver);
    ASSERT_STREQ("sdl", OsWindow_GetDriver()->name);
    WindowNative_Install();
    opened = true;
    Display_Refresh();
    Window_UpdateDesktopBounds();
  }
  // The display stays open for the rest of the process: every test asks
  // for it again, and the driver answers the open one.
  void TearDown() override {
    if (opened) WindowNative_Uninstall();
    WindowTest::TearDown();  // destroys the windows, then the headless driver comes back
  }

  WINDOW* Top(const char* text, int32_t x, int32_t y, int32_t w, int32_t h) {
    WINDOW* window = Make(text, nullptr, 0, WindowLayout_Of(x, y, w, h));
    EXPECT_NE(nullptr, window);
    EXPECT_NE(nullptr, window ? window->nativeWindow : nullptr);
    return window;
  }
  // Messages of one window as "message b c" (pointer: the position in it)
  // or "message a b".
  std::vector<std::string> Seen(WINDOW* window, std::vector<uint32_t> messages, bool pointer) {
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
  // Delivers everything queued now.
  void Pump() {
    while (OsWindow_WaitEvents(0) > 0) {
    }
  }

  bool opened = false;
};

TEST_F(WindowNativeSdlTest, FirstWindowOwnsTheLaterOnesUntilItGoes) {
  WINDOW* a = Top("a", 10, 10, 100, 80);
  WINDOW* b = Top("b", 200, 10, 100, 80);
  OSWINDOW* na = a->nativeWindow;
  OSWINDOW* nb = b->nativeWindow;
  EXPECT_EQ(na, OsSdl_GetFirstPopup());
  EXPECT_EQ(nullptr, OsSdl_GetOwnerRecord(na));
  EXPECT_EQ(na, OsSdl_GetOwnerRecord(nb));
  EXPECT_EQ(1, OsSdl_IsVisible(na));
  EXPECT_EQ(1, OsSdl_IsVisible(nb));
  SDL_Window* sa = SDL_GetWindowFromID(OsSdl_GetWindowId(na));
  ASSERT_NE(nullptr, sa);
  EXPECT_TRUE(SDL_GetWindowFlags(sa) & SDL_WINDOW_BORDERLESS);

  Window_Destroy(a);
  EXPECT_EQ(nullptr, OsSdl_GetFirstPopup());
  EXPECT_EQ(nullptr, OsSdl_GetOwnerRecord(nb));
  WINDOW* c = Top("c", 400, 10, 100, 80);
  WINDOW* d = Top("d", 600, 10, 100, 80);
  EXPECT_EQ(c->nativeWindow, OsSdl_GetFirstPopup());
  EXPECT_EQ(nullptr, OsSdl_GetOwnerRecord(c->nativeWindow));
  EXPECT_EQ(c->nativeWindow, OsSdl_GetOwnerRecord(d->nativeWindow));
  EXPECT_EQ(1, OsWindow_IsShown(d->nativeWindow));
  Window_Show(d, 0, 0);
  EXPECT_EQ(0, OsWindow_IsShown(d->nativeWindow));
  EXPECT_EQ(0, OsSdl_IsVisible(d->nativeWindow));
}

TEST_F(WindowNativeSdlTest, PushedSdlEventsReachTheRightWindowAsItsMessages) {
  WINDOW* a = Top("a", 10, 10, 100, 80);
  WINDOW* b = Top("b", 300, 40, 120, 90);
  Pump();
  ClearEvents();
  uint32_t idB = OsSdl_GetWindowId(b->nativeWindow);

  auto button = [&](uint32_t type, uint8_t which, int32_t x, int32_t y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = idB;
    e.button.button = which;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(1, SDL_PushEvent(&e));
  };
  // Three quick left clicks at one spot, then a right click.
  for (int i = 0; i < 3; ++i) {
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 15, 25);
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 15, 25);
  }
  button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 15, 25);
  button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 15, 25);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = idB;
  wheel.wheel.y = 1;
  wheel.wheel.mouseX = 15;
  wheel.wheel.mouseY = 25;
  ASSERT_EQ(1, SDL_PushEvent(&wheel));
  Pump();
  std::vector<std::string> expected = {"33 15 25", "36 15 25", "34 15 25", "36 15 25", "35 15 25",
                                       "36 15 25", "39 15 25", "40 15 25", "42 15 25"};
  EXPECT_EQ(expected, Seen(b, {MSG_LBUTTONDOWN, MSG_LBUTTONUP, MSG_LBUTTONDBLCLK, MSG_LBUTTONTRPLCLK,
                               MSG_RBUTTONDOWN, MSG_RBUTTONUP, MSG_VWHEELUP, MSG_VWHEELDOWN},
                           true));
  EXPECT_TRUE(Seen(a, {MSG_LBUTTONDOWN, MSG_RBUTTONDOWN}, true).empty());

  // Keys and text go to the focus window; Tab also types its character.
  Window_SetFocus(b, 0);
  ClearEvents();
  auto key = [&](uint32_t type, SDL_Keycode sym, SDL_Scancode scancode) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = idB;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    ASSERT_EQ(1, SDL_PushEvent(&e));
  };
  key(SDL_KEYDOWN, SDLK_HOME, SDL_SCANCODE_HOME);
  key(SDL_KEYUP, SDLK_HOME, SDL_SCANCODE_HOME);
  key(SDL_KEYDOWN, SDLK_TAB, SDL_SCANCODE_TAB);
  key(SDL_KEYUP, SDLK_TAB, SDL_SCANCODE_TAB);
  key(SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
  key(SDL_KEYUP, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = idB;
  std::strcpy(text.text.text, "\xc3\xa9\xe2\x82\xac\xe4\xb8\xad!");
  ASSERT_EQ(1, SDL_PushEvent(&text));
  Pump();
  std::vector<std::string> keys = {"48 263 0", "49 263 1", "48 258 0", "50 9 0", "49 258 1",
                                   "48 1 0",   "49 1 1",   "50 233 0", "50 128 0", "50 33 0"};
  EXPECT_EQ(keys, Seen(b, {MSG_KEYDOWN, MSG_KEYUP, MSG_CHAR}, false));
  EXPECT_EQ(0, WindowNative_GetReportedModifier(KEY_SHIFT));

  // Closing asks the window; nothing is destroyed and nothing quits.
  ClearEvents();
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.windowID = idB;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_EQ(1, SDL_PushEvent(&close));
  EXPECT_EQ(1, OsWindow_WaitEvents(0));
  Pump();
  EXPECT_EQ(std::vector<std::string>{"13 0 0"}, Seen(b, {MSG_CLOSE}, false));
  EXPECT_TRUE(Seen(a, {MSG_CLOSE}, false).empty());
  EXPECT_TRUE(Window_IsValid(b));
  EXPECT_NE(nullptr, b->nativeWindow);
}

TEST_F(WindowNativeSdlTest, DropOfSeveralFilesDeliversTheFirstPathOnce) {
  WINDOW* a = Top("a", 10, 10, 100, 80);
  WINDOW* b = Top("b", 300, 40, 120, 90);
  Pump();
  std::vector<std::string> drops;
  SetBehaviour(a, [&](WINDOW*, uint32_t m, intptr_t p, intptr_t n, intptr_t) -> intptr_t {
    if (m == MSG_DOCUMENT_DROP) drops.emplace_back(reinterpret_cast<const char*>(p), size_t(n));
    return 0;
  });
  const char* first = "/tmp/drop dir/r\xc3\xa9sum\xc3\xa9 \xff.txt";
  auto push = [&](uint32_t type, const char* file) {
    SDL_Event e{};
    e.type = type;
    e.drop.windowID = OsSdl_GetWindowId(b->nativeWindow);
    e.drop.file = file ? SDL_strdup(file) : nullptr;
    ASSERT_EQ(1, SDL_PushEvent(&e));
  };
  push(SDL_DROPBEGIN, nullptr);
  push(SDL_DROPFILE, first);
  push(SDL_DROPFILE, "/tmp/second");
  push(SDL_DROPFILE, "/tmp/third");
  push(SDL_DROPCOMPLETE, nullptr);
  // A second drop delivers its own first path.
  push(SDL_DROPBEGIN, nullptr);
  push(SDL_DROPFILE, "/tmp/next");
  push(SDL_DROPCOMPLETE, nullptr);
  Pump();
  EXPECT_EQ((std::vector<std::string>{first, "/tmp/next"}), drops);
}

TEST_F(WindowNativeSdlTest, WindowDrawnThroughSoftDeviceShowsItsPixels) {
  WindowResourceHooks hooks = FakeHooks();
  hooks.releaseBitmap = nullptr;
  Window_SetResourceHooks(&hooks);
  ASSERT_EQ(1, Render_Install(D3D_GetBackend(), 1.0f));
  Gfx_InitTables();
  WINDOW* top = Top("drawn", 50, 60, 64, 48);
  Window_SetPaintProc(top, FillPaint);
  g_colours[top] = 0x007F00;  // green
  WINDOW* inner = Window_Create("REC", "inner", WindowLayout_Of(8, 8, 16, 16), top, 0, WindowCreatedCallback());
  ASSERT_NE(nullptr, inner);
  Window_SetPaintProc(inner, FillPaint);
  g_colours[inner] = 0x00007F;  // blue
  Pump();
  // The first present makes the window's X image; the X libraries keep two
  // small blocks of it past the display's end, which are not ours (the
  // same pass is leak-checked over headless surfaces in the pixel tests).
  IGNORE_LEAKS_BEGIN();
  Window_RedrawAll(1);
  IGNORE_LEAKS_END();

  struct Probe {
    int32_t x, y;
    uint32_t expected;
  } probes[] = {{2, 2, 0x00FE00}, {60, 44, 0x00FE00}, {10, 10, 0x0000FE}, {23, 23, 0x0000FE}, {24, 24, 0x00FE00}};
  for (const Probe& p : probes) {
    uint32_t pixel = 0;
    ASSERT_EQ(1, OsSdl_ReadPixel(top->nativeWindow, p.x, p.y, &pixel));
    for (int shift = 0; shift < 24; shift += 8) {
      int e = int((p.expected >> shift) & 0xFF), got = int((pixel >> shift) & 0xFF);
      EXPECT_NEAR(e, got, 2) << p.x << "," << p.y << std::hex << " got " << pixel;
    }
  }
  Window_Destroy(top);
  Render_ReleaseAll();
  Render_Uninstall();
}

TEST_F(WindowNativeSdlTest, MonitorsComeFromTheDisplay) {
  ASSERT_GE(OsWindow_GetMonitorCount(), 1);
  OsMonitor m;
  ASSERT_EQ(1, OsWindow_DescribeMonitor(0, &m));
  EXPECT_GT(m.rect.width, 0);
  EXPECT_GT(m.rect.height, 0);
  EXPECT_GE(m.workRect.x, m.rect.x);
  EXPECT_LE(m.workRect.x + m.workRect.width, m.rect.x + m.rect.width);
  EXPECT_EQ(1, m.primary);
  EXPECT_GT(m.scale, 0.0f);
  OsMonitor none;
  EXPECT_EQ(0, OsWindow_DescribeMonitor(OsWindow_GetMonitorCount(), &none));
  // The display state sees the same monitors.
  DISPLAYINFO info;
  ASSERT_EQ(1, Display_GetMonitorInfo(Display_FirstMonitor(), &info));
  EXPECT_EQ(m.rect.width, info.rect.width);
  int32_t x, y, w, h;
  Display_GetDesktopRect(&x, &y, &w, &h);
  EXPECT_GE(w, m.rect.width);
}

TEST_F(WindowNativeSdlTest, LogicalUnitsTimesTheScaleAreNativePixels) {
  Display_SetScale(1.5f);
  WINDOW* top = Top("scaled", 100, 40, 200, 100);
  Rect outer;
  ASSERT_EQ(1, OsWindow_GetOuterRect(top->nativeWindow, &outer));
  EXPECT_EQ(150, outer.x);
  EXPECT_EQ(60, outer.y);
  EXPECT_EQ(300, outer.width);
  EXPECT_EQ(150, outer.height);
  // A click at window pixel (30, 15) is at desktop (180, 75) physical:
  // (120, 50) logical, (20, 10) inside the window.
  Pump();
  ClearEvents();
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = OsSdl_GetWindowId(top->nativeWindow);
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.state = SDL_PRESSED;
  e.button.x = 30;
  e.button.y = 15;
  ASSERT_EQ(1, SDL_PushEvent(&e));
  Pump();
  EXPECT_EQ(std::vector<std::string>{"39 20 10"}, Seen(top, {MSG_RBUTTONDOWN}, true));
  Display_ResetState();
}

// Last in the file: the display stays closed afterwards.
TEST_F(WindowNativeSdlTest, DisplayThatCannotBeOpenedIsReported) {
  WindowNative_Uninstall();
  OsWindow_SetDriver(nullptr);
  OsSdl_Close();
  opened = false;
  std::string display = getenv("DISPLAY");
  setenv("DISPLAY", ":65000", 1);
  const char* driver = getenv("SDL_VIDEODRIVER");
  std::string savedDriver = driver ? driver : "";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  EXPECT_EQ(nullptr, OsSdl_Open());
  EXPECT_EQ(0, std::strncmp(LastErrorText(), "Cannot open the display: ", 25)) << LastErrorText();
  setenv("DISPLAY", display.c_str(), 1);
  if (savedDriver.empty()) {
    unsetenv("SDL_VIDEODRIVER");
  } else {
    setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1);
  }
}

}  // namespace
