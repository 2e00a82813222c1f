// Input synthesis through XTest on a real X display: a test client with a
// focused window reads back the pointer, the button and the key events that
// command streams sent to a synthesiser port produce.
#include <gtest/gtest.h>
#include <poll.h>

#include <cstdlib>
#include <vector>

#include "common/kbmouse_stream.h"
#include "bridge/kbmouse.h"
#include "bridge/kbmouse_testing.h"
#include "platform/host/host_testing.h"
#include "platform/host/input.h"

// Xlib last: its macros (None, Bool, Status) collide with the test framework.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using Words = std::vector<int32_t>;

std::vector<uint32_t> g_pauses;

void RecordPause(void*, uint32_t milliseconds) { g_pauses.push_back(milliseconds); }

class XTestSynthesis : public testing::Test {
 protected:
  void SetUp() override {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) GTEST_SKIP() << "no X display (DISPLAY unset): XTest synthesis not exercised";
    display = XOpenDisplay(name);
    if (!display) GTEST_SKIP() << "cannot open X display " << name << ": XTest synthesis not exercised";
    int screen = DefaultScreen(display);
    screenWidth = DisplayWidth(display, screen);
    screenHeight = DisplayHeight(display, screen);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            StructureNotifyMask;
    window = XCreateWindow(display, RootWindow(display, screen), 0, 0, 400, 300, 0, CopyFromParent,
                           InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display, window);
    XEvent event;
    ASSERT_TRUE(nextEvent(&event, MapNotify));
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    // Grabs keep the synthesised keys and clicks ours while other test
    // programs open windows on the same display.
    XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XGrabPointer(display, window, False, ButtonPressMask | ButtonReleaseMask, GrabModeAsync, GrabModeAsync,
                 None, None, CurrentTime);
    XSync(display, False);
    // The pause goes through a seam so that the test does not wait.
    sink = *Host_XTestInputSink();
    sink.pause = RecordPause;
    g_pauses.clear();
    handler = new KBMOUSE(&sink);
    synth = handler->createVirtualPort(1, "Mouse and Keyboard", nullptr, nullptr, 1);
    ASSERT_NE(synth, nullptr);
  }
  void TearDown() override {
    delete handler;
    Host_XTestShutdown();
    if (display) {
      XUngrabPointer(display, CurrentTime);
      XUngrabKeyboard(display, CurrentTime);
      XDestroyWindow(display, window);
      XCloseDisplay(display);
    }
  }
  // Sends a stream and waits until the worker executed it and the server
  // processed it.
  void run(const Words& words) {
    std::vector<uint8_t> bytes = Stream(words);
    ASSERT_TRUE(handler->send(synth, bytes.data(), int32_t(bytes.size()), 0));
    ASSERT_EQ(KbMouse_WaitIdle(synth), 1);
  }
  void pointer(int* x, int* y) {
    Window root, child;
    int wx, wy;
    unsigned int mask;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, x, y, &wx, &wy, &mask);
  }
  // The next event of that type on the test's connection, waiting up to 5 s.
  bool nextEvent(XEvent* event, int type) {
    for (int rounds = 0; rounds < 100;) {
      while (XPending(display)) {
        XNextEvent(display, event);
        if (event->type == type) return true;
      }
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      if (poll(&fd, 1, 50) == 0) ++rounds;
    }
    return false;
  }
  KeySym nextKey(int type) {
    XEvent event;
    if (!nextEvent(&event, type)) return NoSymbol;
    return XLookupKeysym(&event.xkey, 0);
  }

  void PointerCommandsMoveThePointer();
  void ButtonCommandClicksWhereThePointerIs();
  void KeyCommandsPressTheKeysOfPlatformCodes();
  void PauseGoesThroughTheSink();
  void ClosingTheBindingReleasesAHeldControl();

  Display* display = nullptr;
  Window window = 0;
  int screenWidth = 0;
  int screenHeight = 0;
  HOSTINPUTSINK sink{};
  KBMOUSE* handler = nullptr;
  void* synth = nullptr;
};

void XTestSynthesis::PointerCommandsMoveThePointer() {
  struct Step {
    Words words;
    int x;
    int y;
  };
  const Step steps[] = {
      {{0, 100, 200}, 100, 200},
      {{1, 300}, 300, 200},
      {{2, 50}, 300, 50},
      {{3, 5, -2}, 305, 48},
      {{9, 0, 10, 10}, 10, 10},        // the unknown opcode is skipped
      {{0, 100}, 10, 10},              // cut: nothing
      {{3, -1000000, INT32_MIN}, 0, 0},  // clamped at the top left
  };
  for (const Step& step : steps) {
    run(step.words);
    int x = -1, y = -1;
    pointer(&x, &y);
    EXPECT_EQ(x, step.x) << step.words[0];
    EXPECT_EQ(y, step.y) << step.words[0];
  }
  run({0, 99999, 99999});
  int x = -1, y = -1;
  pointer(&x, &y);
  EXPECT_EQ(x, screenWidth - 1);
  EXPECT_EQ(y, screenHeight - 1);
}

void XTestSynthesis::ButtonCommandClicksWhereThePointerIs() {
  run({0, 50, 60, 4, 1, 4, 0});
  XEvent event;
  ASSERT_TRUE(nextEvent(&event, ButtonPress));
  EXPECT_EQ(event.xbutton.button, 1u);
  EXPECT_EQ(event.xbutton.x, 50);
  EXPECT_EQ(event.xbutton.y, 60);
  ASSERT_TRUE(nextEvent(&event, ButtonRelease));
  EXPECT_EQ(event.xbutton.button, 1u);
}

void XTestSynthesis::KeyCommandsPressTheKeysOfPlatformCodes() {
  struct KeyCase {
    int32_t code;
    KeySym keysym;
  };
  const KeyCase cases[] = {
      {65, XK_a},        {90, XK_z},      {53, XK_5},         {259, XK_Escape},
      {13, XK_Return},   {32, XK_space},  {257, XK_BackSpace}, {258, XK_Tab},
      {264, XK_Left},    {267, XK_Down},  {269, XK_Delete},   {277, XK_F5},
      {186, XK_semicolon}, {188, XK_comma}, {191, XK_slash},  {222, XK_apostrophe},
  };
  run({0, 50, 50});
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.code);
    run({6, c.code});
    EXPECT_EQ(nextKey(KeyPress), c.keysym);
    EXPECT_EQ(nextKey(KeyRelease), c.keysym);
    run({5, c.code, 1, 5, c.code, 0});
    EXPECT_EQ(nextKey(KeyPress), c.keysym);
    EXPECT_EQ(nextKey(KeyRelease), c.keysym);
  }
}

void XTestSynthesis::PauseGoesThroughTheSink() {
  run({7, 7, 12345});
  EXPECT_EQ(g_pauses, (std::vector<uint32_t>{30, 30}));
}

void XTestSynthesis::ClosingTheBindingReleasesAHeldControl() {
  run({0, 50, 50, 5, 2, 1});
  EXPECT_EQ(nextKey(KeyPress), XK_Control_L);
  handler->closePort(synth);
  EXPECT_EQ(nextKey(KeyRelease), XK_Control_L);
  char keys[32];
  XQueryKeymap(display, keys);
  KeyCode control = XKeysymToKeycode(display, XK_Control_L);
  EXPECT_FALSE(keys[control / 8] & (1 << (control % 8))) << "Control is still down";
}

// One test case: the display's pointer and keyboard are shared, so the
// checks must not run in parallel processes.
TEST_F(XTestSynthesis, CommandsReachTheDesktop) {
  {
    SCOPED_TRACE("pointer");
    PointerCommandsMoveThePointer();
  }
  {
    SCOPED_TRACE("button");
    ButtonCommandClicksWhereThePointerIs();
  }
  {
    SCOPED_TRACE("keys");
    KeyCommandsPressTheKeysOfPlatformCodes();
  }
  {
    SCOPED_TRACE("pause");
    PauseGoesThroughTheSink();
  }
  {
    SCOPED_TRACE("release");
    ClosingTheBindingReleasesAHeldControl();
  }
}

}  // namespace
