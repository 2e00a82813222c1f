// The XEmbed tray backend against a stand-in tray host on the test's X
// display: docking, a click that opens the menu, a choice, and Escape.
// GoogleTest comes before Xlib, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/error_text.h"
#include "platform/error.h"
#include "platform/host/tray_testing.h"
#include "platform/strings.h"
#include "platform/host/tray.h"
#include "platform/host/tray_xembed_testing.h"

namespace {

class XembedTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display (set DISPLAY to an Xvfb display)";
    host_ = XOpenDisplay(nullptr);
    if (!host_) GTEST_SKIP() << "display cannot be opened";
    Atom selection = XInternAtom(host_, SelectionName().c_str(), False);
    if (XGetSelectionOwner(host_, selection) != None) GTEST_SKIP() << "this display already has a tray";
    // No session bus, so no StatusNotifierWatcher: the XEmbed tray it is.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    Tray_SetBackend(nullptr);
  }
  void TearDown() override {
    Tray_Hide();
    if (host_) XCloseDisplay(host_);
  }

  std::string SelectionName() { return "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(host_)); }

  // Becomes the desktop's tray.
  Window BecomeTrayHost() {
    int screen = DefaultScreen(host_);
    Window w = XCreateSimpleWindow(host_, RootWindow(host_, screen), 0, 0, 10, 10, 0, 0, 0);
    Atom selection = XInternAtom(host_, SelectionName().c_str(), False);
    XSetSelectionOwner(host_, selection, w, CurrentTime);
    XSync(host_, False);
    return w;
  }

  // Pumps the tray until done() holds, for at most about two seconds.
  template <typename Done>
  bool PumpUntil(Done done) {
    for (int i = 0; i < 2000; ++i) {
      XSync(host_, False);
      Tray_Pump();
      if (done()) return true;
      usleep(1000);
    }
    return false;
  }

  void Send(Window window, XEvent event, long mask) {
    XSendEvent(host_, window, False, mask, &event);
    XSync(host_, False);
  }

  XEvent Button(int type, Window window, int x, int y) {
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.window = window;
    e.xbutton.root = DefaultRootWindow(host_);
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.x_root = 100 + x;
    e.xbutton.y_root = 100 + y;
    e.xbutton.button = 3;
    e.xbutton.same_screen = True;
    return e;
  }

  static void OnChoose(void* user, uint32_t command) {
    static_cast<XembedTrayTest*>(user)->chosen_.push_back(command);
  }

  Display* host_ = nullptr;
  std::vector<uint32_t> chosen_;
};

// One case, so no other test process plays the tray on the display
// meanwhile: first without a tray, then with the stand-in.
TEST_F(XembedTrayTest, FailsSoftlyWithoutATrayThenDocksAndReportsTheChosenCommandOnly) {
  const uint32_t pixels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x00000000};
  TrayIcon icon{pixels, 2, 2};
  const TrayItem items[] = {{"Open", 0x6F70656E}, {"Exit", 0x65786974}};
  EXPECT_EQ(Tray_Show(&icon, items, 2, OnChoose, this), 0);
  EXPECT_STREQ(LastErrorText(), "No notification area");
  EXPECT_EQ(TrayXembed_IconWindow(), 0u);
  Tray_Pump();  // nothing shown: nothing to do
  Tray_Hide();

  Window tray = BecomeTrayHost();
  ASSERT_EQ(Tray_Show(&icon, items, 2,
OnChoose, this),
            1);

  // The dock request reaches the tray with the icon's window.
  XEvent e;
  bool docked = false;
  for (int i = 0; i < 100 && !docked; ++i) {
    XNextEvent(host_, &e);
    docked = e.type == ClientMessage && e.xclient.window == tray && e.xclient.data.l[1] == 0 &&
             Window(e.xclient.data.l[2]) == TrayXembed_IconWindow();
  }
  ASSERT_TRUE(docked);
  Window iconWindow = TrayXembed_IconWindow();

  // A right press opens the menu; its release chooses nothing, wherever it
  // is; a click on the second item then chooses it.
  Send(iconWindow, Button(ButtonPress, iconWindow, 5, 5), ButtonPressMask);
  ASSERT_TRUE(PumpUntil([] { return TrayXembed_MenuWindow() != 0; }));
  Window menu = TrayXembed_MenuWindow();
  Send(menu, Button(ButtonRelease, menu, 10, 22 + 10), ButtonReleaseMask);
  Tray_Pump();
  EXPECT_TRUE(chosen_.empty());
  EXPECT_EQ(TrayXembed_MenuWindow(), menu);
  Send(menu, Button(ButtonPress, menu, 10, 22 + 10), ButtonPressMask);
  Send(menu, Button(ButtonRelease, menu, 10, 22 + 10), ButtonReleaseMask);
  ASSERT_TRUE(PumpUntil([&] { return !chosen_.empty(); }));
  EXPECT_EQ(chosen_, std::vector<uint32_t>{0x65786974});
  EXPECT_EQ(TrayXembed_MenuWindow(), 0u);

  // Escape dismisses the menu and chooses nothing.
  Send(iconWindow, Button(ButtonPress, iconWindow, 5, 5), ButtonPressMask);
  ASSERT_TRUE(PumpUntil([] { return TrayXembed_MenuWindow() != 0; }));
  menu = TrayXembed_MenuWindow();
  XEvent key{};
  key.xkey.type = KeyPress;
  key.xkey.window = menu;
  key.xkey.root = DefaultRootWindow(host_);
  key.xkey.keycode = XKeysymToKeycode(host_, XK_Escape);
  key.xkey.same_screen = True;
  Send(menu, key, KeyPressMask);
  ASSERT_TRUE(PumpUntil([] { return TrayXembed_MenuWindow() == 0; }));
  EXPECT_EQ(chosen_.size(), 1u);

  // A second show replaces the menu of the docked icon.
  const TrayItem other[] = {{"Only", 7}};
  ASSERT_EQ(Tray_Show(&icon, other, 1,
OnChoose, this),
            1);
  EXPECT_EQ(TrayXembed_IconWindow(), iconWindow);
  Send(iconWindow, Button(ButtonPress, iconWindow, 5, 5), ButtonPressMask);
  ASSERT_TRUE(PumpUntil([] { return TrayXembed_MenuWindow() != 0; }));
  menu = TrayXembed_MenuWindow();
  Send(menu, Button(ButtonRelease, menu, 10, 5), ButtonReleaseMask);
  Send(menu, Button(ButtonPress, menu, 10, 5), ButtonPressMask);
  Send(menu, Button(ButtonRelease, menu, 10, 5), ButtonReleaseMask);
  ASSERT_TRUE(PumpUntil([&] { return chosen_.size() == 2; }));
  EXPECT_EQ(chosen_[1], 7u);

  Tray_Hide();
  EXPECT_EQ(TrayXembed_IconWindow(), 0u);
}

}  // namespace
