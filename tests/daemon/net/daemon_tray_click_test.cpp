// The real daemon program on an X display of its own whose notification
// area (an XEmbed tray the test plays) sits in the screen's bottom-right
// corner. One click on the daemon's icon, with either button, opens its
// menu beside the pointer and leaves the daemon running; a second click, on
// "Quit", ends it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "common/private_display.h"
#include "daemon/net/daemon_net_helper.h"

// Xlib last: its macros (None, Bool, Status) collide with the test framework.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

constexpr int kScreenWidth = 1280, kScreenHeight = 800;
constexpr int kTraySize = 30;  // the tray: a square in the bottom-right corner
constexpr int kIconOffset = 4;  // where the tray embeds the icon in it
constexpr int kItemHeight = 22;  // a menu row of the daemon's icon
constexpr unsigned long kHighlight = 0x2F80DD;  // the colour of the row under the pointer

class DaemonTrayClickTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(privatedisplay::StartPrivateDisplay(std::to_string(kScreenWidth) + "x" +
                                                    std::to_string(kScreenHeight) + "x24"))
        << "no X server (Xvfb) could be started";
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display_);
    // The daemon's menu may go at any moment (a choice ends the daemon):
    // asking about a window that went is not an error of the test's.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display_, &event, &error, &major, &minor)) << "the X server has no XTest";
    char base[] = "/tmp/orvex-daemon-tray-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(base));
    base_ = base;
  }
  void TearDown() override {
    if (daemon_ > 0) {
      kill(daemon_, SIGKILL);
      waitpid(daemon_, nullptr, 0);
    }
    if (!base_.empty()) ExpectNoXErrorLines(base_ + "/daemon.log");
    if (display_) {
      if (tray_) XDestroyWindow(display_, tray_);
      XCloseDisplay(display_);
    }
    if (!base_.empty()) std::system(("rm -rf '" + base_ + "'").c_str());
  }

  // The tray: a window in the bottom-right corner that owns the screen's
  // tray selection and says so to the root window.
  void StartTray() {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x404040;
    tray_ = XCreateWindow(display_, DefaultRootWindow(display_), kScreenWidth - kTraySize, kScreenHeight - kTraySize,
                          kTraySize, kTraySize, 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display_, tray_);
    const Atom selection =
        XInternAtom(display_, ("_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display_))).c_str(), False);
    XSetSelectionOwner(display_, selection, tray_, CurrentTime);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = DefaultRootWindow(display_);
    e.xclient.message_type = XInternAtom(display_, "MANAGER", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = long(selection);
    e.xclient.data.l[2] = long(tray_);
    XSendEvent(display_, DefaultRootWindow(display_), False, StructureNotifyMask, &e);
    XSync(display_, False);
  }

  // Embeds the icon the daemon asks to dock; 0 when it never asks.
  Window EmbedIcon() {
    const Atom opcode = XInternAtom(display_, "_NET_SYSTEM_TRAY_OPCODE", False);
    Window icon = 0;
    WaitUntil([&] {
      while (XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type == ClientMessage && e.xclient.window == tray_ && e.xclient.message_type == opcode &&
            e.xclient.data.l[1] == 0) {
          icon = Window(e.xclient.data.l[2]);
        }
      }
      return icon != 0 || !Running();
    });
    if (!icon) return 0;
    XReparentWindow(display_, icon, tray_, kIconOffset, kIconOffset);
    XMapWindow(display_, icon);
    XSync(display_, False);
    return icon;
  }

  void Start() {
    const std::string config = base_ + "/config", runtime = base_ + "/runtime";
    mkdir(config.c_str(), 0700);
    mkdir(runtime.c_str(), 0700);
    daemon_ = fork();
    if (daemon_ == 0) {
      const int out = open((base_ + "/daemon.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      setenv("XDG_CONFIG_HOME", config.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      setenv("HOME", base_.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      // No session bus: the tray on this display is the notification area.
      setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
      setenv("LSAN_OPTIONS", "suppressions=" ORVEX_SOURCE_DIR "/tests/app/data/lsan.supp", 1);
      const std::string program = std::string(ORVEX_BINARY_DIR) + "/src/daemon/orvex-daemon";
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  bool Running() {
    if (daemon_ <= 0) return false;
    if (waitpid(daemon_, &status_, WNOHANG) != daemon_) return true;
    daemon_ = -1;
    return false;
  }

  // The shown override-redirect window at the top of the screen's stack
  // other than the tray: the daemon's open menu (0 when none).
  Window OpenMenu(XWindowAttributes* attributes) {
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr, found = 0;
    unsigned int count = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return 0;
    for (unsigned int i = count; i-- > 0 && !found;) {
      if (children[i] == tray_) continue;
      if (XGetWindowAttributes(display_, children[i], attributes) && attributes->override_redirect &&
          attributes->map_state == IsViewable) {
        found = children[i];
      }
    }
    if (children) XFree(children);
    return found;
  }

  bool RowLit(Window menu, const XWindowAttributes& a, int row) {
    XImage* image = XGetImage(display_, menu, 0, row * kItemHeight + kItemHeight / 2, unsigned(a.width), 1,
                              AllPlanes, ZPixmap);
    if (!image) return false;
    const bool lit = (XGetPixel(image, 2, 0) & 0xFFFFFF) == kHighlight;
    XDestroyImage(image);
    return lit;
  }

  void MoveTo(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
  }
  void Button(int button, bool down) {
    XTestFakeButtonEvent(display_, unsigned(button), down ? True : False, CurrentTime);
    XSync(display_, False);
  }

  // Starts the tray and the daemon and presses the button on the daemon's
  // icon, at (*px, *py) on the screen: the menu the press opened (0 with
  // the failure added when none opened), its attributes into *a. The
  // button stays down.
  Window PressOnTheIcon(int button, XWindowAttributes* a, int* px, int* py) {
    StartTray();
    Start();
    const Window icon = EmbedIcon();
    if (!icon) {
      ADD_FAILURE() << "the daemon never asked the tray to dock its icon";
      return 0;
    }
    if (!WaitUntil([&] {
          XWindowAttributes shown{};
          return XGetWindowAttributes(display_, icon, &shown) && shown.map_state == IsViewable;
        })) {
      ADD_FAILURE() << "the icon never showed";
      return 0;
    }
    *px = kScreenWidth - kTraySize + kIconOffset + 11;
    *py = kScreenHeight - kTraySize + kIconOffset + 11;
    MoveTo(*px, *py);
    Button(button, true);
    Window menu = 0;
    WaitUntil([&] { return (menu = OpenMenu(a)) != 0 || !Running(); });
    if (!menu) ADD_FAILURE() << "the press on the icon opened no menu";
    return menu;
  }

  Display* display_ = nullptr;
  Window tray_ = 0;
  std::string base_;
  pid_t daemon_ = -1;
  int status_ = 0;
};

TEST_P(DaemonTrayClickTest, OneClickOpensTheMenuBesideThePointerAndQuitNeedsASecond) {
  const int button = GetParam();
  // One click on the icon: the press opens the menu, the release follows
  // where the press was.
  XWindowAttributes a{};
  int px = 0, py = 0;
  const Window menu = PressOnTheIcon(button, &a, &px, &py);
  ASSERT_NE(0u, menu);
  Button(button, false);

  // The menu lies beside the pointer, up and to the left of it (its border
  // included), with its items at the pointer's corner.
  const int width = a.width + 2 * a.border_width, height = a.height + 2 * a.border_width;
  EXPECT_EQ(2 * kItemHeight, a.height) << "two entries";
  EXPECT_EQ(px, a.x + width);
  EXPECT_EQ(py, a.y + height);

  // The pointer moves onto the first entry: once it is lit, the release
  // before it has been handled, and the daemon runs on.
  const int inside = a.border_width;
  MoveTo(a.x + inside + 10, a.y + inside + kItemHeight / 2);
  bool lit = false;
  WaitUntil([&] { return (lit = RowLit(menu, a, 0)) || !Running(); });
  ASSERT_TRUE(Running()) << "one click on the icon ended the daemon";
  EXPECT_TRUE(lit) << "the menu did not follow the pointer";

  // A click on "Quit" ends it.
  MoveTo(a.x + inside + 10, a.y + inside + kItemHeight + kItemHeight / 2);
  ASSERT_TRUE(WaitUntil([&] { return RowLit(menu, a, 1); })) << "\"Quit\" was not lit under the pointer";
  Button(button, true);
  Button(button, false);
  EXPECT_TRUE(WaitUntil([&] { return !Running(); }, 60)) << "\"Quit\" did not end the daemon";
  EXPECT_TRUE(WIFEXITED(status_)) << status_;
}

// Press on the icon, drag onto "Quit" and let go there, as desktop menus
// take it: the release of the opening press chooses the entry it was
// dragged onto, and the daemon ends.
TEST_P(DaemonTrayClickTest, PressDragOntoQuitAndReleaseEndsIt) {
  const int button = GetParam();
  XWindowAttributes a{};
  int px = 0, py = 0;
  const Window menu = PressOnTheIcon(button, &a, &px, &py);
  ASSERT_NE(0u, menu);
  const int qx = a.x + a.border_width + 10, qy = a.y + a.border_width + kItemHeight + kItemHeight / 2;
  constexpr int kSteps = 8;
  for (int i = 1; i <= kSteps; ++i) MoveTo(px + (qx - px) * i / kSteps, py + (qy - py) * i / kSteps);
  ASSERT_TRUE(WaitUntil([&] { return RowLit(menu, a, 1) || !Running(); })) << "\"Quit\" was not lit under the pointer";
  ASSERT_TRUE(Running()) << "the drag ended the daemon before the release";
  Button(button, false);
  EXPECT_TRUE(WaitUntil([&] { return !Running(); }, 60)) << "the release on \"Quit\" did not end the daemon";
  EXPECT_TRUE(WIFEXITED(status_)) << status_;
}

INSTANTIATE_TEST_SUITE_P(LeftAndRightButton, DaemonTrayClickTest, ::testing::Values(1, 3));

}  // namespace
