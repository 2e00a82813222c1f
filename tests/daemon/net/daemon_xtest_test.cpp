// End to end on a real X display: the daemon restores a stored binding of
// "Mouse and Keyboard" to a peer's port; the peer announces itself, gets
// the bind and sends command streams; a test X client sees the pointer move
// and a key typed. Data from another port, another address or with id 0
// moves nothing, and the peer going away with Control held leaves no key
// down.
#include "daemon/net/daemon_harness.h"

#include <poll.h>

#include "platform/host/host_testing.h"
#include "platform/host/input.h"
#include "daemon/net/daemon_net_helper.h"

// Xlib last: its macros (None, Bool, Status) collide with the test framework.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using namespace daemontest;

Bytes Data(int32_t id, const std::vector<int32_t>& words) { return Msg("/kbms/out").tags(",ib").i(id).blob(Stream(words)).b; }

// The test's own client: a focused window holding the keyboard and pointer
// grabs, so the synthesised input is ours while other tests share the display.
struct Client {
  Display* display = nullptr;
  Window window = 0;
  bool open() {
    const char* name = std::getenv("DISPLAY");
    display = name && *name ? XOpenDisplay(name) : nullptr;
    if (!display) return false;
    int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = KeyPressMask | KeyReleaseMask | StructureNotifyMask;
    window = XCreateWindow(display, RootWindow(display, screen), 0, 0, 400, 300, 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display, window);
    XSync(display, False);
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XGrabPointer(display, window, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    XSync(display, False);
    return true;
  }
  ~Client() {
    if (!display) return;
    XUngrabPointer(display, CurrentTime);
    XUngrabKeyboard(display, CurrentTime);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
  }
  void pointer(int* x, int* y) {
    Window root, child;
    int wx, wy;
    unsigned int mask;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, x, y, &wx, &wy, &mask);
  }
  // Key events so far, as "+a" / "-Control_L".
  void takeKeys(std::vector<std::string>* out) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != KeyPress && event.type != KeyRelease) continue;
      const char* name = XKeysymToString(XLookupKeysym(&event.xkey, 0));
      out->push_back(std::string(event.type == KeyPress ? "+" : "-") + (name ? name : "?"));
    }
  }
  bool controlDown() {
    char keys[32];
    XQueryKeymap(display, keys);
    KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    return (keys[control / 8] >> (control % 8)) & 1;
  }
};

TEST_F(DaemonRunTest, BoundPeerDrivesPointerAndKeysAndNobodyElseDoes) {
  Client client;
  if (!client.open()) GTEST_SKIP() << "no X display (DISPLAY unset): input synthesis not exercised";
  // The synthesiser over XTest, as the daemon makes it by default.
  delete kbmouse_;
  kbmouse_ = new KBMOUSE(Host_XTestInputSink());
  Daemon_SetHandlers(midi_, kbmouse_);
  tray_.present = true;

  StudioPeer pad;
  pad.name = "pad";
  pad.ports.clear();
  ASSERT_TRUE(pad.open());
  StudioPeer otherPort = pad;
  otherPort.fd = -1;
  otherPort.port = 9002;
  otherPort.announce = false;
  ASSERT_TRUE(otherPort.open());
  StudioPeer otherHost = pad;
  otherHost.fd = -1;
  otherHost.address = "10.1.0.3";
  otherHost.announce = false;
  ASSERT_TRUE(otherHost.open());

  Prefs_RecordApplicationCode(FourCC("ZWRQ"));
  ASSERT_EQ(1, Prefs_WriteText("Setup",
                               "<KBMOUSETARGET type=\"1\" local=\"Mouse and Keyboard\" host=\"pad\" remote=\"Keys\" "
                               "address=\"10.1.0.2\"/>\n"));
  Prefs_ForgetApplicationCodeForTests();

  enum { kWaitForBind, kWaitForPointer, kWaitForFence, kWaitForControl, kWaitForRelease, kDone } stage = kWaitForBind;
  std::vector<std::string> keys;
  int x = -1, y = -1;
  bool bound = false, controlHeldThenReleased = false;
  int fenceX = -1, fenceY = -1;
  DaemonRun run;
  run.step = [&] {
    pad.pump();
    client.takeKeys(&keys);
    switch (stage) {
      case kWaitForBind:
        if (pad.got("/kbms/out ,iss 1000 'Mouse and Keyboard' 'Keys'")) {
          bound = true;
          pad.send(Data(1000, {0, 100, 200, 6, 65}));
          stage = kWaitForPointer;
        }
        break;
      case kWaitForPointer:
        client.pointer(&x, &y);
        if (x == 100 && y == 200 && !keys.empty()) {
          // Strangers and id 0 move nothing; the peer's own move is the
          // fence that shows they were all handled.
          otherPort.send(Data(1000, {3, 1000, 0}));
          otherHost.send(Data(1000, {3, 1000, 0}));
          pad.send(Data(0, {3, 1000, 0}));
          pad.send(Data(1000, {3, 7, 7}));
          stage = kWaitForFence;
        }
        break;
      case kWaitForFence:
        client.pointer(&fenceX, &fenceY);
        if (fenceX != 100 || fenceY != 200) {
          pad.send(Data(1000, {5, 2, 1}));  // Control held
          stage = kWaitForControl;
        }
        break;
      case kWaitForControl:
        if (client.controlDown()) {
          pad.send(Msg("/disconnect").b);
          pad.announce = false;
          stage = kWaitForRelease;
        }
        break;
      case kWaitForRelease:
        if (!client.controlDown()) {
          controlHeldThenReleased = true;
          stage = kDone;
        }
        break;
      default:
        break;
    }
    return stage != kDone;
  };
  run.go();
  client.takeKeys(&keys);
  EXPECT_TRUE(bound) << "the restored binding was sent to the peer";
  EXPECT_EQ(100, x);
  EXPECT_EQ(200, y);
  ASSERT_GE(keys.size(), 2u);
  EXPECT_EQ("+a", keys[0]);
  EXPECT_EQ("-a", keys[1]);
  EXPECT_EQ(107, fenceX) << "only the bound peer's own data moved the pointer";
  EXPECT_EQ(207, fenceY);
  EXPECT_TRUE(controlHeldThenReleased) << "the peer going away released the held key";
  EXPECT_FALSE(client.controlDown());
  EXPECT_EQ(kDone, stage);
}

}  // namespace
