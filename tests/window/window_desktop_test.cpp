// Top-level windows as the desktop sees them, on a private Xvfb display
// with real native windows: after the desktop (a window manager placing a
// window, another client moving or resizing it) puts a window elsewhere, a
// real click still lands on the platform window under the pointer; a
// window's text is its title in UTF-8; and only the main window asks for a
// taskbar entry (dialogs are transient for it, drop-down lists and hints
// are popups the window manager leaves alone).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/error.h"
#include "platform/host/oswindow_sdl.h"
#include "platform/host/oswindow_sdl_testing.h"
#include "window/window_helper.h"
#include "window/window_native.h"
// Xlib last: its macros clash with names above.
#include "common/error_text.h"
#include "platform/desktop_display.h"

using namespace wintest;
using namespace desktoptest;

namespace {

struct KindClassRecord : public WINDOW {
  explicit KindClassRecord(const char* name) {
    text.set(name);
    messageProc = RecordingProc;
  }
};

KindClassRecord g_popupClass("TPOPUP");
KindClassRecord g_tooltipClass("TTIP");

class WindowDesktopTest : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    XInitThreads();  // the stand-in window manager runs on a thread of its own
    display_ = StartPrivateDisplay();
  }

  void SetUp() override {
    WindowTest::SetUp();
    if (!display_) GTEST_SKIP() << "no X server (Xvfb) could be started";
    // No session bus: SDL would otherwise start one through the display.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const OsWindowDriver* driver = OsSdl_Open();
    ASSERT_NE(nullptr, driver) << LastErrorText();
    OsWindow_SetDriver(driver);
    WindowNative_Install();
    opened_ = true;
    Display_Refresh();
    Window_UpdateDesktopBounds();
    Window_RegisterClass(&g_popupClass, FourCC("TPOP"));
    Window_RegisterClass(&g_tooltipClass, FourCC("TTIP"));
    ASSERT_EQ(1, Window_SetClassKind("TPOPUP", WINDOW_KIND_POPUP));
    ASSERT_EQ(1, Window_SetClassKind("TTIP", WINDOW_KIND_TOOLTIP));
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, x_);
  }

  void TearDown() override {
    if (opened_) WindowNative_Uninstall();
    WindowTest::TearDown();
    if (x_) XCloseDisplay(x_);
  }

  WINDOW* Top(const char* text, int32_t x, int32_t y, int32_t w, int32_t h, const char* className = "REC") {
    WINDOW* window = Make(text, nullptr, 0, WindowLayout_Of(x, y, w, h), className);
    EXPECT_NE(nullptr, window ? window->nativeWindow : nullptr);
    return window;
  }

  static void Pump() {
    while (OsWindow_WaitEvents(0) > 0) {
    }
  }

  // Where the X server has a native window (it has no parent but the root
  // here: the stand-in window manager does not reparent).
  Rect ScreenRect(OSWINDOW* record) {
    XWindowAttributes a{};
    XGetWindowAttributes(x_, Window(OsSdl_GetX11Window(record)), &a);
    return Rect{a.x, a.y, a.width, a.height};
  }

  static bool Same(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  }

  std::vector<std::string> Presses(WINDOW* window) {
    std::vector<std::string> out;
    for (const Event& e : Events()) {
      if (e.window == window && (e.message == MSG_LBUTTONDOWN || e.message == MSG_LBUTTONUP)) {
        out.push_back(std::to_string(e.message) + " " + std::to_string(e.b) + " " + std::to_string(e.c));
      }
    }
    return out;
  }

  static bool display_;
  bool opened_ = false;
  Display* x_ = nullptr;
};

bool WindowDesktopTest::display_ = false;

TEST_F(WindowDesktopTest, ClickAfterTheDesktopPutAWindowElsewhereLandsOnTheWindowUnderThePointer) {
  struct Case {
    const char* name;
    int wmX, wmY;        // the stand-in window manager's placement (none runs for 0, 0)
    bool dialog;         // the second window is moved rather than the first
    int dx, dy, dw, dh;  // then another client moves and resizes it by this much
  };
  const Case cases[] = {
      {"main window moved", 0, 0, false, 100, 60, 0, 0},
      {"main window moved and resized", 0, 0, false, -40, 30, 120, 80},
      {"dialog moved", 0, 0, true, 90, -50, 0, 0},
      {"both placed by a window manager", 37, 23, false, 0, 0, 0, 0},
      {"dialog placed by a window manager, then moved", 37, 23, true, 15, 25, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    StandInWindowManager wm;
    if (c.wmX || c.wmY) {
      ASSERT_TRUE(wm.start(c.wmX, c.wmY));
    }
    WINDOW* main = Top("main", 100, 100, 400, 300);
    WINDOW* dialog = Top("dialog", 600, 150, 300, 200);
    WINDOW* inMain = Make("in main", main, 0, WindowLayout_Of(50, 40, 60, 30));
    WINDOW* inDialog = Make("in dialog", dialog, 0, WindowLayout_Of(50, 40, 60, 30));
    ASSERT_TRUE(main && dialog && inMain && inDialog);
    WINDOW* moved = c.dialog ? dialog : main;
    WINDOW* target = c.dialog ? inDialog : inMain;
    // The child takes its clicks (they would go on to its parent else).
    SetBehaviour(target, [](WINDOW*, uint32_t m, intptr_t, intptr_t, intptr_t) -> intptr_t {
      return m == MSG_LBUTTONDOWN || m == MSG_LBUTTONUP ? 1 : 0;
    });
    Pump();
    if (c.dx || c.dy || c.dw || c.dh) {
      Rect was = ScreenRect(moved->nativeWindow);
      XMoveResizeWindow(x_, Window(OsSdl_GetX11Window(moved->nativeWindow)), was.x + c.dx, was.y + c.dy,
                        unsigned(was.width + c.dw), unsigned(was.height + c.dh));
      XSync(x_, False);
    }
    Rect expected{100 + c.wmX + (c.dialog ? 500 : 0) + c.dx, 100 + c.wmY + (c.dialog ? 50 : 0) + c.dy,
                  (c.dialog ? 300 : 400) + c.dw, (c.dialog ? 200 : 300) + c.dh};
    ASSERT_TRUE(WaitFor(
        [&] {
          return Same(ScreenRect(moved->nativeWindow), expected) && Same(moved->rect, expected) &&
                 Same(main->rect, ScreenRect(main->nativeWindow)) &&
                 Same(dialog->rect, ScreenRect(dialog->nativeWindow));
        },
        Pump))
        << "the platform window stays at " << moved->rect.x << "," << moved->rect.y << " " << moved->rect.width
        << "x" << moved->rect.height << "; the native one is at " << ScreenRect(moved->nativeWindow).x << ","
        << ScreenRect(moved->nativeWindow).y;

    // A real click 5 + n pixels into the child, at the native window's place.
    ClearEvents();
    const int32_t local = 5 + n;
    const int32_t sx = expected.x + 50 + local, sy = expected.y + 40 + local;
    PointerTo(x_, sx, sy);
    LeftButton(x_, true);
    LeftButton(x_, false);
    ASSERT_TRUE(WaitFor([&] { return Presses(target).size() >= 2; }, Pump)) << "the click reached no child";
    const std::string at = " " + std::to_string(local) + " " + std::to_string(local);
    EXPECT_EQ((std::vector<std::string>{"33" + at, "36" + at}), Presses(target));
    for (WINDOW* other : {main, dialog, c.dialog ? inMain : inDialog}) EXPECT_TRUE(Presses(other).empty());

    Window_Destroy(dialog);
    Window_Destroy(main);
    Pump();
  }
}

TEST_F(WindowDesktopTest, TopLevelTextIsTheDesktopsTitleInUtf8) {
  WINDOW* main = Top("Caf\xe9", 100, 100, 300, 200);
  ASSERT_NE(nullptr, main);
  WINDOW* inside = Make("inside", main, 0, WindowLayout_Of(10, 10, 50, 20));
  const Window xw = Window(OsSdl_GetX11Window(main->nativeWindow));
  EXPECT_EQ("Caf\xc3\xa9", Utf8Property(x_, xw, "_NET_WM_NAME"));
  struct Case {
    const char* text;  // CP1252
    const char* title;  // UTF-8
  } cases[] = {
      {"Orvex Editor [r\xe9sum\xe9.qbml *]", "Orvex Editor [r\xc3\xa9sum\xc3\xa9.qbml *]"},
      {"\x80 \x93quoted\x94", "\xe2\x82\xac \xe2\x80\x9cquoted\xe2\x80\x9d"},
      {"Orvex Editor", "Orvex Editor"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Window_SetText(main, c.text);
    EXPECT_TRUE(WaitFor([&] { return Utf8Property(x_, xw, "_NET_WM_NAME") == c.title; }, [] {}, 2.0))
        << "the desktop shows \"" << Utf8Property(x_, xw, "_NET_WM_NAME") << "\"";
  }
  // The text of a window inside is no title.
  Window_SetText(main, "Main");
  Window_SetText(inside, "Inside");
  XSync(x_, False);
  EXPECT_EQ("Main", Utf8Property(x_, xw, "_NET_WM_NAME"));
}

TEST_F(WindowDesktopTest, OnlyTheMainWindowAsksForATaskbarEntry) {
  WINDOW* main = Top("main", 100, 100, 300, 200);
  ASSERT_NE(nullptr, main);
  const Window mainX = Window(OsSdl_GetX11Window(main->nativeWindow));
  struct Case {
    const char* name;
    const char* className;  // null: the main window itself
    const char* type;
    bool skipsTaskbar;
    bool overrideRedirect;  // the window manager leaves it alone
    bool transientForMain;
  } cases[] = {
      {"main window", nullptr, "_NET_WM_WINDOW_TYPE_NORMAL", false, false, false},
      {"dialog", "REC", "_NET_WM_WINDOW_TYPE_DIALOG", true, false, true},
      {"drop-down list", "TPOPUP", "_NET_WM_WINDOW_TYPE_POPUP_MENU", true, true, true},
      {"hint", "TTIP", "_NET_WM_WINDOW_TYPE_TOOLTIP", true, true, true},
      {"built-in hint", "HINT", "_NET_WM_WINDOW_TYPE_TOOLTIP", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WINDOW* window = c.className ? Top(c.name, 500, 300, 120, 80, c.className) : main;
    ASSERT_NE(nullptr, window);
    const Window xw = Window(OsSdl_GetX11Window(window->nativeWindow));
    ASSERT_NE(0u, xw);
    EXPECT_EQ(std::vector<std::string>{c.type}, AtomProperty(x_, xw, "_NET_WM_WINDOW_TYPE"));
    std::vector<std::string> state = AtomProperty(x_, xw, "_NET_WM_STATE");
    bool skips = false;
    for (const std::string& s : state) skips = skips || s == "_NET_WM_STATE_SKIP_TASKBAR";
    EXPECT_EQ(c.skipsTaskbar, skips);
    XWindowAttributes a{};
    ASSERT_NE(0, XGetWindowAttributes(x_, xw, &a));
    EXPECT_EQ(c.overrideRedirect, a.override_redirect == True);
    Window transientFor = 0;
    XGetTransientForHint(x_, xw, &transientFor);
    EXPECT_EQ(c.transientForMain, transientFor == mainX);
    if (window != main) Window_Destroy(window);
    Pump();
  }
}

}  // namespace

namespace {

// The X input focus now (0 when none holds it).
Window FocusHolder(Display* x) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(x, &focus, &revert);
  return focus;
}

// A window manager that is still starting drops map requests (openbox
// started together with the program): the window is asked for again until
// it shows.
TEST_F(WindowDesktopTest, AWindowShowsWhenTheWindowManagerDroppedItsMapRequests) {
  for (int drops : {1, 2}) {
    SCOPED_TRACE(std::to_string(drops) + " requests dropped");
    StandInWindowManager wm;
    wm.dropFirstMaps(drops);
    ASSERT_TRUE(wm.start(0, 0));
    WINDOW* main = Top("main", 100, 100, 300, 200);
    ASSERT_NE(nullptr, main);
    const Window xw = Window(OsSdl_GetX11Window(main->nativeWindow));
    EXPECT_TRUE(WaitFor(
        [&] {
          XWindowAttributes a{};
          return XGetWindowAttributes(x_, xw, &a) && a.map_state == IsViewable;
        },
        Pump));
    EXPECT_EQ(0, wm.rescued()) << "the map was never asked for again";
    EXPECT_EQ(drops + 1, wm.mapRequests());
    Window_Destroy(main);
    Pump();
  }
}

}  // namespace

// No window manager runs here: a window shown takes the keyboard focus
// itself. When a drop-down list or a dialog that holds it hides or goes,
// the main window takes it back; keys would else reach no window at all.
TEST_F(WindowDesktopTest, KeyboardFocusGoesBackToTheMainWindowWhenAWindowHoldingItGoes) {
  WINDOW* main = Top("main", 100, 100, 300, 200);
  ASSERT_NE(nullptr, main);
  const Window mainX = Window(OsSdl_GetX11Window(main->nativeWindow));
  struct Case {
    const char* name;
    const char* className;
    bool destroy;  // else hidden
  } cases[] = {
      {"drop-down list destroyed", "TPOPUP", true},
      {"drop-down list hidden", "TPOPUP", false},
      {"dialog destroyed", "REC", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WaitFor([&] { return FocusHolder(x_) == mainX; }, [] { Pump(); }, 5.0))
        << "the main window never held the focus";
    WINDOW* window = Top(c.name, 150, 150, 120, 80, c.className);
    ASSERT_NE(nullptr, window);
    const Window xw = Window(OsSdl_GetX11Window(window->nativeWindow));
    ASSERT_TRUE(WaitFor([&] { return FocusHolder(x_) == xw; }, [] { Pump(); }, 5.0))
        << "the " << c.name << " never took the focus";
    if (c.destroy) {
      Window_Destroy(window);
    } else {
      Window_Show(window, 0, 0);
    }
    EXPECT_TRUE(WaitFor([&] { return FocusHolder(x_) == mainX; }, [] { Pump(); }, 5.0))
        << "the focus went to 0x" << std::hex << FocusHolder(x_);
    if (!c.destroy) Window_Destroy(window);
    Pump();
  }
}

namespace {

// A request about a window another client has just destroyed fails with a
// protocol error on whichever connection made it. Once the native layer is
// open, such an error that nothing caught is told on the error stream and
// the program goes on (Xlib's own handler would end it): after the first
// open, after the layer was closed (closing SDL's video puts back the
// handler it found when it opened), and after it was opened again in the
// same process.
// Every error is told, an event sent to a window that is gone too, but for
// the one race the program knows of: a window it destroyed itself, which
// another of its connections (the toolkit's wake-up connection) still
// named. On the connection that destroyed it, a request about it is told.
TEST_F(WindowDesktopTest, AProtocolErrorNothingCaughtIsToldAndTheProgramGoesOn) {
  for (const bool reopened : {false, true}) {
    SCOPED_TRACE(reopened ? "after the native layer was closed and opened again" : "after the first open");
    if (reopened) {
      OsSdl_Close();
      // With the layer closed too (SDL's last connections closed with the
      // handler it put back), an error is told and the program goes on.
      Display* other = XOpenDisplay(nullptr);
      ASSERT_NE(nullptr, other);
      const Window gone = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
      XDestroyWindow(other, gone);
      XCloseDisplay(other);
      testing::internal::CaptureStderr();
      XMapWindow(x_, gone);
      XSync(x_, False);
      const std::string told = testing::internal::GetCapturedStderr();
      EXPECT_NE(std::string::npos, told.find("X error: BadWindow")) << told;
      const OsWindowDriver* driver = OsSdl_Open();
      ASSERT_NE(nullptr, driver) << LastErrorText();
      OsWindow_SetDriver(driver);
    }
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, other);
    const Window peers = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(other, peers);
    XSync(other, False);
    XCloseDisplay(other);
    // The program's own window, destroyed by the program; the connection
    // that made it stays open with another window.
    WINDOW* kept = Top("kept", 10, 10, 60, 40);
    WINDOW* going = Top("going", 100, 10, 60, 40);
    ASSERT_TRUE(kept && going);
    Display* sdl = static_cast<Display*>(OsSdl_GetX11Display(kept->nativeWindow));
    ASSERT_NE(nullptr, sdl);
    const Window own = Window(OsSdl_GetX11Window(going->nativeWindow));
    ASSERT_NE(0u, own);
    Window_Destroy(going);

    enum class Ask { Map, SendEvent };
    struct Case {
      const char* name;
      Display* connection;
      Window window;
      Ask ask;
      bool told;
    };
    const Case cases[] = {
        {"a peer's window that went: a request about it", x_, peers, Ask::Map, true},
        {"a peer's window that went: an event sent to it", x_, peers, Ask::SendEvent, true},
        {"the program's window it destroyed: an event another connection sent it", x_, own, Ask::SendEvent, false},
        {"the program's window it destroyed: a request about it on the connection that destroyed it", sdl, own,
         Ask::Map, true},
        {"the program's window it destroyed: an event sent to it on the connection that destroyed it", sdl, own,
         Ask::SendEvent, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      testing::internal::CaptureStderr();
      if (c.ask == Ask::Map) {
        XMapWindow(c.connection, c.window);
      } else {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = c.window;
        event.xclient.format = 32;
        XSendEvent(c.connection, c.window, False, NoEventMask, &event);
      }
      XSync(c.connection, False);
      const std::string told = testing::internal::GetCapturedStderr();
      if (c.told) {
        char resource[32];
        std::snprintf(resource, sizeof resource, "resource 0x%lx)", c.window);
        EXPECT_NE(std::string::npos, told.find("X error: BadWindow")) << told;
        EXPECT_NE(std::string::npos, told.find(resource)) << told;
      } else {
        EXPECT_EQ("", told);
      }
    }
    Window_Destroy(kept);
  }
}

}  // namespace
