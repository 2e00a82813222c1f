// The real daemon program on an X display of its own, without a
// notification area: its setup window opens at start where a fresh start
// puts it, also after a start that failed on a taken bridge port and showed
// its error box (the box's place is not the setup window's).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/private_display.h"
#include "daemon/net/daemon_net_helper.h"

// Xlib last: its macros (None, Bool, Status) collide with the test framework.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

struct Placed {
  Window window = 0;
  int x = 0, y = 0, w = 0, h = 0;
};

class DaemonPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(privatedisplay::StartPrivateDisplay("1280x800x24")) << "no X server (Xvfb) could be started";
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display_);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display_, &event, &error, &major, &minor)) << "the X server has no XTest";
    char base[] = "/tmp/orvex-daemon-placement-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(base));
    base_ = base;
  }
  void TearDown() override {
    if (daemon_ > 0) {
      kill(daemon_, SIGKILL);
      waitpid(daemon_, nullptr, 0);
    }
    if (!base_.empty()) ExpectNoXErrorLines(base_ + "/daemon.log");
    if (display_) XCloseDisplay(display_);
    if (!base_.empty()) std::system(("rm -rf '" + base_ + "'").c_str());
  }

  // Starts the daemon program with the configuration folder of that name;
  // its output goes to the log that TearDown reads.
  void Start(const std::string& config) {
    const std::string folder = base_ + "/" + config, runtime = base_ + "/runtime-" + config;
    mkdir(folder.c_str(), 0700);
    mkdir(runtime.c_str(), 0700);
    daemon_ = fork();
    if (daemon_ == 0) {
      const int out = open((base_ + "/daemon.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      setenv("HOME", base_.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      // No session bus and no tray on this display: no notification area.
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
      setenv("LSAN_OPTIONS", "suppressions=" ORVEX_SOURCE_DIR "/tests/app/data/lsan.supp", 1);
      const std::string program = std::string(ORVEX_BINARY_DIR) + "/src/daemon/orvex-daemon";
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  // The exit status of the daemon started last (-1 when it did not end).
  int Wait(double seconds = 60) {
    int status = -1;
    if (!WaitUntil([&] { return waitpid(daemon_, &status, WNOHANG) == daemon_; }, seconds)) return -1;
    daemon_ = -1;
    return status;
  }

  // The daemon's shown window whose title begins with title, and where it
  // lies on the screen.
  Placed Find(const std::string& title) {
    Placed found;
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count && !found.window; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable) continue;
      if (Pid(children[i]) != daemon_ || Title(children[i]).rfind(title, 0) != 0) continue;
      int x = 0, y = 0;
      Window child = 0;
      XTranslateCoordinates(display_, children[i], root, 0, 0, &x, &y, &child);
      found = Placed{children[i], x, y, a.width, a.height};
    }
    if (children) XFree(children);
    return found;
  }
  Placed WaitFor(const std::string& title) {
    Placed found;
    WaitUntil([&] { return (found = Find(title)).window != 0; });
    return found;
  }

  // Clicks the box's button: the near-white face in its bottom part.
  bool ClickButton(const Placed& box) {
    XImage* image = XGetImage(display_, box.window, 0, 0, unsigned(box.w), unsigned(box.h), AllPlanes, ZPixmap);
    if (!image) return false;
    int bx = -1, by = -1;
    for (int y = box.h - 1; y >= box.h / 2 && bx < 0; --y) {
      int run = 0;
      for (int x = 0; x < box.w; ++x) {
        run = (XGetPixel(image, x, y) & 0xFFFFFF) == 0xEDEDF2 ? run + 1 : 0;
        if (run == 30) {
          bx = x - 15;
          by = y;
          break;
        }
      }
    }
    XDestroyImage(image);
    if (bx < 0) return false;
    XTestFakeMotionEvent(display_, -1, box.x + bx, box.y + by, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
    return true;
  }

  Display* display_ = nullptr;
  std::string base_;
  pid_t daemon_ = -1;

 private:
  pid_t Pid(Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = -1;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                           &format, &n, &after, &data) == Success &&
        data && n == 1) {
      pid = pid_t(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return pid;
  }
  std::string Title(Window w) {
    XTextProperty text{};
    std::string out;
    if (XGetWMName(display_, w, &text) && text.value) out.assign(reinterpret_cast<char*>(text.value), text.nitems);
    if (text.value) XFree(text.value);
    return out;
  }
};

TEST_F(DaemonPlacementTest, TheErrorBoxOfATakenPortDoesNotPlaceTheSetupWindow) {
  // Where a fresh start opens the setup window.
  Start("fresh");
  const Placed fresh = WaitFor("Orvex Daemon");
  ASSERT_NE(0u, fresh.window) << "the setup window never showed";
  kill(daemon_, SIGTERM);
  ASSERT_EQ(0, Wait()) << "the daemon did not end in order";

  // A start with the bridge port taken shows its error box; its OK ends it.
  const int blocker = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(8001);
  ASSERT_EQ(0, bind(blocker, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
  Start("after-error");
  const Placed box = WaitFor("Error");
  ASSERT_NE(0u, box.window) << "the error box never showed";
  ASSERT_TRUE(WaitUntil([&] { return ClickButton(WaitFor("Error")); })) << "no button on the error box";
  const int status = Wait();
  close(blocker);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;

  // The next start opens the setup window where a fresh start does.
  Start("after-error");
  const Placed setup = WaitFor("Orvex Daemon");
  ASSERT_NE(0u, setup.window) << "the setup window never showed";
  EXPECT_EQ(fresh.w, setup.w);
  EXPECT_EQ(fresh.h, setup.h);
  EXPECT_EQ(fresh.x, setup.x) << "the setup window took the error box's placement";
  EXPECT_EQ(fresh.y, setup.y);
  kill(daemon_, SIGTERM);
  EXPECT_EQ(0, Wait());
}

}  // namespace
