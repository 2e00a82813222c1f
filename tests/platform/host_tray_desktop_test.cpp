// The XEmbed tray icon on a desktop of the test's own (a private Xvfb
// display, no session bus), with the test playing the tray: the icon asks
// for its size and names itself, leaves the root window alone when its
// tray ends and docks again when a tray starts, and its menu opens inside
// the work area of the monitor that was clicked on (two monitors by RandR,
// a panel along the bottom).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/tray.h"
#include "platform/host/tray_testing.h"
#include "platform/host/tray_xembed_testing.h"
#include "platform/host/x11_lost.h"
// Xlib last: its macros clash with names above.
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include "platform/desktop_display.h"

using namespace desktoptest;

namespace {

class TrayDesktopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = StartPrivateDisplay(); }

  void SetUp() override {
    if (!display_) GTEST_SKIP() << "no X server (Xvfb) could be started";
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    Tray_SetBackend(nullptr);
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, x_);
    selection_ = XInternAtom(x_, ("_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x_))).c_str(), False);
  }
  void TearDown() override {
    Tray_Hide();
    for (Display* d : trays_) XCloseDisplay(d);
    if (x_) XCloseDisplay(x_);
  }

  // A tray starting on a connection of its own: it takes the selection and
  // says so to the root window, as the XEmbed tray protocol has it.
  Window StartTray(Display** host) {
    *host = XOpenDisplay(nullptr);
    trays_.push_back(*host);
    Window w = XCreateSimpleWindow(*host, DefaultRootWindow(*host), 0, 0, 100, 30, 0, 0, 0);
    XSetSelectionOwner(*host, selection_, w, CurrentTime);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = DefaultRootWindow(*host);
    e.xclient.message_type = XInternAtom(*host, "MANAGER", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = long(selection_);
    e.xclient.data.l[2] = long(w);
    XSendEvent(*host, DefaultRootWindow(*host), False, StructureNotifyMask, &e);
    XSync(*host, False);
    return w;
  }

  // Pumps the icon until the tray on host got a dock request for it.
  bool DockRequested(Display* host, Window tray) {
    bool docked = false;
    WaitFor([&] { return docked; }, [&] {
      Tray_Pump();
      XSync(host, False);
      while (XPending(host) > 0) {
        XEvent e;
        XNextEvent(host, &e);
        docked = docked || (e.type == ClientMessage && e.xclient.window == tray && e.xclient.data.l[1] == 0 &&
                            Window(e.xclient.data.l[2]) == TrayXembed_IconWindow());
      }
    });
    return docked;
  }

  bool Show() {
    static const uint32_t pixels[1] = {0xFF336699u};
    TrayIcon icon{pixels, 1, 1};
    icon.title = "Orvex D\xe6mon";
    static const TrayItem items[] = {{"Setup Orvex Daemon", 1}, {"Quit", 2}};
    return Tray_Show(&icon, items, 2, [](void*, uint32_t) {}, nullptr) == 1;
  }

  static bool display_;
  Display* x_ = nullptr;
  Atom selection_ = 0;
  std::vector<Display*> trays_;
};

bool TrayDesktopTest::display_ = false;

TEST_F(TrayDesktopTest, IconAsksForItsSizeAndDocksAgainWhenItsTrayStartsAgain) {
  Display* first = nullptr;
  Window firstTray = StartTray(&first);
  ASSERT_TRUE(Show());
  EXPECT_STREQ("xembed", Tray_ShownBy());
  ASSERT_TRUE(DockRequested(first, firstTray));
  const Window icon = Window(TrayXembed_IconWindow());

  // Trays size their icons by the window's hints, and may show its name.
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_NE(0, XGetWMNormalHints(x_, icon, &hints, &supplied));
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(22, hints.min_width);
  EXPECT_EQ(22, hints.min_height);
  EXPECT_EQ("Orvex D\xc3\xa6mon", Utf8Property(x_, icon, "_NET_WM_NAME"));

  // The tray embeds the icon, then ends: the server hands the icon back to
  // the root window, where it must not lie about.
  XReparentWindow(first, icon, firstTray, 0, 0);
  XAddToSaveSet(first, icon);
  XMapWindow(first, icon);
  XSync(first, False);
  trays_.clear();
  XCloseDisplay(first);
  auto onRootUnmapped = [&] {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    XQueryTree(x_, icon, &root, &parent, &children, &n);
    if (children) XFree(children);
    XWindowAttributes a{};
    XGetWindowAttributes(x_, icon, &a);
    return parent == root && a.map_state == IsUnmapped;
  };
  EXPECT_TRUE(WaitFor(onRootUnmapped, [] { Tray_Pump(); })) << "the icon stays shown on the root window";

  // A tray starts again: the same icon docks there.
  Display* second = nullptr;
  Window secondTray = StartTray(&second);
  EXPECT_TRUE(DockRequested(second, secondTray));
  EXPECT_EQ(icon, Window(TrayXembed_IconWindow()));
}

TEST_F(TrayDesktopTest, MenuOpensInsideTheWorkAreaOfTheMonitorClickedOn) {
  // Two monitors side by side, 640 x 800 each, and a panel of 40 along the
  // bottom (as the window manager reports it).
  Window root = DefaultRootWindow(x_);
  XRRScreenResources* resources = XRRGetScreenResources(x_, root);
  ASSERT_NE(nullptr, resources);
  ASSERT_GT(resources->noutput, 0);
  RROutput output = resources->outputs[0];
  XRRFreeScreenResources(resources);
  struct Half {
    const char* name;
    int x;
    bool withOutput;
  } halves[] = {{"LEFT", 0, true}, {"RIGHT", 640, false}};
  for (const Half& h : halves) {
    XRRMonitorInfo* m = XRRAllocateMonitor(x_, h.withOutput ? 1 : 0);
    m->name = XInternAtom(x_, h.name, False);
    m->x = h.x;
    m->y = 0;
    m->width = 640;
    m->height = 800;
    m->mwidth = 170;
    m->mheight = 210;
    if (h.withOutput) m->outputs[0] = output;
    XRRSetMonitor(x_, root, m);
    XRRFreeMonitors(m);
  }
  long workArea[4] = {0, 0, 1280, 760};
  XChangeProperty(x_, root, XInternAtom(x_, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(workArea), 4);
  long desktop = 0;
  XChangeProperty(x_, root, XInternAtom(x_, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&desktop), 1);
  XSync(x_, False);
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(x_, root, True, &count);
  if (monitors) XRRFreeMonitors(monitors);
  ASSERT_EQ(2, count) << "the display did not take the two monitors";

  Display* host = nullptr;
  Window tray = StartTray(&host);
  ASSERT_TRUE(Show());
  ASSERT_TRUE(DockRequested(host, tray));
  const Window icon = Window(TrayXembed_IconWindow());

  struct Case {
    const char* name;
    int x, y;             // the click
    bool left, up;        // the menu opens to the left of / above the pointer
    bool clampedToPanel;  // its bottom is the panel's top
  } cases[] = {
      {"room below and to the right", 700, 100, false, false, false},
      {"at the right edge of the left monitor", 630, 300, true, false, false},
      {"in the panel at the bottom right", 1270, 795, true, false, true},
      {"in the panel at the bottom left", 5, 790, false, false, true},
      {"just above the panel", 900, 750, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.window = icon;
    press.xbutton.root = root;
    press.xbutton.x = 3;
    press.xbutton.y = 3;
    press.xbutton.x_root = c.x;
    press.xbutton.y_root = c.y;
    press.xbutton.button = 3;
    press.xbutton.same_screen = True;
    XSendEvent(x_, icon, False, ButtonPressMask, &press);
    XSync(x_, False);
    ASSERT_TRUE(WaitFor([] { return TrayXembed_MenuWindow() != 0; }, [] { Tray_Pump(); }));
    const Window menu = Window(TrayXembed_MenuWindow());
    XWindowAttributes a{};
    ASSERT_NE(0, XGetWindowAttributes(x_, menu, &a));
    // The whole window, its border included, lies beside the pointer.
    const int width = a.width + 2 * a.border_width, height = a.height + 2 * a.border_width;
    const int left = c.x < 640 ? 0 : 640, right = left + 640;
    EXPECT_GE(a.x, left);
    EXPECT_LE(a.x + width, right);
    EXPECT_GE(a.y, 0);
    EXPECT_LE(a.y + height, 760);
    EXPECT_EQ(c.left ? c.x - width : c.x + 1, a.x);
    EXPECT_EQ(c.clampedToPanel ? 760 - height : c.up ? c.y - height : c.y + 1, a.y);
    EXPECT_FALSE(c.x >= a.x && c.x < a.x + width && c.y >= a.y && c.y < a.y + height) << "the menu opened under the pointer";

    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.window = menu;
    key.xkey.root = root;
    key.xkey.keycode = XKeysymToKeycode(x_, XK_Escape);
    key.xkey.same_screen = True;
    XSendEvent(x_, menu, False, KeyPressMask, &key);
    XSync(x_, False);
    ASSERT_TRUE(WaitFor([] { return TrayXembed_MenuWindow() == 0; }, [] { Tray_Pump(); }));
  }
}

TEST_F(TrayDesktopTest, ReleaseOfTheClickThatOpenedTheMenuChoosesNothing) {
  Display* host = nullptr;
  Window tray = StartTray(&host);
  static std::vector<uint32_t> chosen;
  chosen.clear();
  static const uint32_t pixels[1] = {0xFF336699u};
  TrayIcon image{pixels, 1, 1};
  static const TrayItem items[] = {{"Setup Orvex Daemon", 1}, {"Quit", 2}};
  ASSERT_EQ(1, Tray_Show(&image, items, 2, [](void*, uint32_t command) { chosen.push_back(command); }, nullptr));
  ASSERT_TRUE(DockRequested(host, tray));
  const Window icon = Window(TrayXembed_IconWindow());
  const Window root = DefaultRootWindow(x_);

  // A button event as the server delivers it to a window of the icon's.
  auto send = [&](Window to, int type, unsigned int button, int x, int y) {
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.window = to;
    e.xbutton.root = root;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.x_root = 300 + x;
    e.xbutton.y_root = 300 + y;
    e.xbutton.button = button;
    e.xbutton.same_screen = True;
    XSendEvent(x_, to, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    XSync(x_, False);
  };
  for (unsigned int button : {1u, 3u}) {
    SCOPED_TRACE(button);
    // The press opens the menu; its release comes on "Quit", as where the
    // menu would cover the pointer, and chooses nothing.
    send(icon, ButtonPress, button, 0, 0);
    ASSERT_TRUE(WaitFor([] { return TrayXembed_MenuWindow() != 0; }, [] { Tray_Pump(); }));
    const Window menu = Window(TrayXembed_MenuWindow());
    send(menu, ButtonRelease, button, 10, 22 + 11);
    // Escape closes the menu after the release was handled (the menu is
    // gone already when the release chose an entry).
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.window = menu;
    key.xkey.root = root;
    key.xkey.keycode = XKeysymToKeycode(x_, XK_Escape);
    key.xkey.same_screen = True;
    XSendEvent(x_, menu, False, KeyPressMask, &key);
    XSync(x_, False);
    XSetErrorHandler(previous);
    ASSERT_TRUE(WaitFor([] { return TrayXembed_MenuWindow() == 0; }, [] { Tray_Pump(); }));
    EXPECT_TRUE(chosen.empty()) << "the release of the opening click chose an entry";

    // Opened again, a second click on "Quit" chooses it.
    chosen.clear();
    send(icon, ButtonPress, button, 0, 0);
    ASSERT_TRUE(WaitFor([] { return TrayXembed_MenuWindow() != 0; }, [] { Tray_Pump(); }));
    const Window again = Window(TrayXembed_MenuWindow());
    send(again, ButtonRelease, button, 200, 200);  // the opening click ends outside the menu
    send(again, ButtonPress, button, 10, 22 + 11);
    send(again, ButtonRelease, button, 10, 22 + 11);
    ASSERT_TRUE(WaitFor([] { return TrayXembed_MenuWindow() == 0; }, [] { Tray_Pump(); }));
    EXPECT_EQ(std::vector<uint32_t>{2}, chosen);
    chosen.clear();
  }
}

// A tray that said it started but whose window went before the icon's dock
// request reached it: the icon is not docked, and the program's own request
// failing is told on the error stream (as every protocol error of the
// program's is), not taken for a race; the program goes on, and docks in
// the next tray that starts.
TEST_F(TrayDesktopTest, ADockRequestToATrayThatIsGoneIsTold) {
  OsX11_ReportProtocolErrors();
  Display* first = nullptr;
  const Window firstTray = StartTray(&first);
  ASSERT_TRUE(Show());
  ASSERT_TRUE(DockRequested(first, firstTray));
  Display* gone = nullptr;
  const Window goneTray = StartTray(&gone);
  XDestroyWindow(gone, goneTray);
  XSync(gone, False);
  std::string told;
  WaitFor([&] { return told.find("X error:") != std::string::npos; }, [&] {
    testing::internal::CaptureStderr();
    Tray_Pump();
    told += testing::internal::GetCapturedStderr();
  });
  char resource[32];
  std::snprintf(resource, sizeof resource, "resource 0x%lx)", goneTray);
  EXPECT_NE(std::string::npos, told.find("X error: BadWindow")) << told;
  EXPECT_NE(std::string::npos, told.find(resource)) << told;
  Display* next = nullptr;
  const Window nextTray = StartTray(&next);
  EXPECT_TRUE(DockRequested(next, nextTray));
}

}  // namespace
