// The clipboard's owner side as another X client sees it: ownership taken
// with the server's time (TIMESTAMP answers it), and protocol errors of its
// answers stay on the clipboard's own connections instead of replacing or
// reaching the process's X error handler (those of requestors that vanish
// silent, the others told), and a copy that
// races another client's copy still succeeds, and a paste from an owner
// too slow for the reader is given up without its late answer ever being
// taken for a later paste's text.
#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/clipboard.h"
#include "platform/host/clipboard_x11_testing.h"
#include "platform/platform_helper.h"

// Last: Xlib's macros (None, Bool) would clash with GoogleTest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Errors that reached the process's handler while the test's one was in place.
int g_handlerCalls = 0;
int CountingHandler(Display*, XErrorEvent*) {
  ++g_handlerCalls;
  return 0;
}

class ClipboardOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display (set DISPLAY to an Xvfb display)";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "display cannot be opened: " << SDL_GetError();
    videoUp_ = true;
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display_);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    property_ = XInternAtom(display_, "TEST_TARGET", False);
    probe_ = XInternAtom(display_, "TEST_PROBE", False);
  }
  void TearDown() override {
    Clipboard_Shutdown();
    if (display_) XCloseDisplay(display_);
    if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // The next event on the test's connection that matches, waiting at most
  // `seconds` (the clipboard's worker answers on its own thread).
  template <typename Match>
  bool Await(XEvent* event, Match match, int seconds = 5) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      while (XPending(display_) > 0) {
        XNextEvent(display_, event);
        if (match(*event)) return true;
      }
      pollfd fd = {ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, 10);
    }
    return false;
  }

  // The server's time now, read the way an owner reads it.
  Time ServerNow() {
    static const unsigned char kNothing = 0;
    XChangeProperty(display_, window_, probe_, XA_INTEGER, 32, PropModeAppend, &kNothing, 0);
    XFlush(display_);
    XEvent event;
    if (!Await(&event, [&](const XEvent& e) { return e.type == PropertyNotify && e.xproperty.atom == probe_; })) {
      return CurrentTime;
    }
    return event.xproperty.time;
  }

  // Converts the clipboard to target; the 32-bit items of the answer and
  // its type. False when refused or unanswered.
  bool Convert32(const char* target, Atom* type, std::vector<unsigned long>* items) {
    XDeleteProperty(display_, window_, property_);
    XConvertSelection(display_, clipboard_, XInternAtom(display_, target, False), property_, window_, CurrentTime);
    XFlush(display_);
    XEvent event;
    if (!Await(&event, [](const XEvent& e) { return e.type == SelectionNotify; })) return false;
    if (event.xselection.property == None) return false;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window_, property_, 0, 64, True, AnyPropertyType, type, &format, &count, &after,
                           &data) != Success) {
      return false;
    }
    const bool ok = format == 32 && data;
    if (ok) {
      const long* values = reinterpret_cast<const long*>(data);  // Xlib hands 32-bit items as longs
      items->assign(values, values + count);
    }
    if (data) XFree(data);
    return ok;
  }

  // Takes the clipboard for the test's window with a server time later
  // than any read before the call (the server's clock is waited on to
  // move on, one round trip at a time).
 public:
  void TakeWithLaterTime() {
    const Time first = ServerNow();
    Time now = first;
    while (now == first && now != Time(CurrentTime)) now = ServerNow();
    XSetSelectionOwner(display_, clipboard_, window_, now);
    XSync(display_, False);
  }

 protected:
  bool videoUp_ = false;
  Display* display_ = nullptr;
  Window window_ = 0;
  Atom clipboard_ = 0, property_ = 0, probe_ = 0;
};

TEST_F(ClipboardOwnerTest, OwnershipIsTakenWithTheServersTime) {
  const Time before = ServerNow();
  ASSERT_NE(Time(CurrentTime), before);
  EXPECT_TRUE(Clipboard_SetText("stamped", 7));
  const Time after = ServerNow();

  Atom type = 0;
  std::vector<unsigned long> targets;
  ASSERT_TRUE(Convert32("TARGETS", &type, &targets));
  EXPECT_EQ(XA_ATOM, type);
  const Atom timestamp = XInternAtom(display_, "TIMESTAMP", False);
  EXPECT_NE(targets.end(), std::find(targets.begin(), targets.end(), timestamp)) << "TARGETS lists TIMESTAMP";

  std::vector<unsigned long> stamp;
  ASSERT_TRUE(Convert32("TIMESTAMP", &type, &stamp));
  EXPECT_EQ(XA_INTEGER, type);
  ASSERT_EQ(1u, stamp.size());
  EXPECT_NE(0u, stamp[0]) << "taken with CurrentTime instead of a server time";
  // The time of the take-over, between the two readings of the server's clock.
  EXPECT_LE(before, stamp[0]);
  EXPECT_LE(stamp[0], after);

  // The text itself is still served.
  char text[16] = "";
  EXPECT_EQ(7, Clipboard_GetText(text, sizeof text));
  EXPECT_STREQ("stamped", text);
}

// The errors of the owner's answers stay on the clipboard's own
// connections. A requestor that destroyed its window before the answer
// reached it is a race the protocol allows: counted, not told. Any other
// error of an answer is told on the error stream as the process's handler
// tells it (here a request, sent as an event, naming a property the server
// has no atom for).
TEST_F(ClipboardOwnerTest, ErrorsOfTheAnswersStayOnTheClipboardsConnectionsAndOnlyAVanishedRequestorIsSilent) {
  g_handlerCalls = 0;
  const XErrorHandler previous = XSetErrorHandler(CountingHandler);
  EXPECT_TRUE(Clipboard_SetText("answer", 6));
  const Window owner = XGetSelectionOwner(display_, clipboard_);
  ASSERT_NE(Window(None), owner);
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  const Atom targets = XInternAtom(display_, "TARGETS", False);
  // Atoms are 29-bit: the largest is none the server has made here.
  const Atom noSuchAtom = 0x1FFFFFFF;
  enum class Requestor { Vanished, NamesAnUnknownProperty };
  struct Case {
    const char* name;
    Requestor requestor;
    bool told;
  };
  const Case cases[] = {
      {"requestors whose windows went before the answer", Requestor::Vanished, false},
      {"a requestor naming a property the server has no atom for", Requestor::NamesAnUnknownProperty, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t trappedBefore = ClipboardX11_TrappedErrors();
    testing::internal::CaptureStderr();
    if (c.requestor == Requestor::Vanished) {
      // The answer's property change and event fail with BadWindow on the
      // owner's connection.
      for (int i = 0; i < 5; ++i) {
        const Window gone = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XConvertSelection(display_, clipboard_, utf8, property_, gone, CurrentTime);
        XDestroyWindow(display_, gone);
      }
      XSync(display_, False);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (ClipboardX11_TrappedErrors() == trappedBefore && std::chrono::steady_clock::now() < deadline) {
        poll(nullptr, 0, 10);
      }
    } else {
      XEvent request{};
      request.xselectionrequest.type = SelectionRequest;
      request.xselectionrequest.owner = owner;
      request.xselectionrequest.requestor = window_;
      request.xselectionrequest.selection = clipboard_;
      request.xselectionrequest.target = targets;
      request.xselectionrequest.property = noSuchAtom;
      request.xselectionrequest.time = CurrentTime;
      XSendEvent(display_, owner, False, NoEventMask, &request);
      XFlush(display_);
      XEvent answer;
      EXPECT_TRUE(Await(&answer, [](const XEvent& e) { return e.type == SelectionNotify; }))
          << "the owner never answered";
    }
    // A copy makes a round trip on the owner's connection: whatever error
    // its answers met has been met by its end.
    EXPECT_TRUE(Clipboard_SetText("answer", 6));
    const std::string told = testing::internal::GetCapturedStderr();
    if (c.told) {
      EXPECT_NE(std::string::npos, told.find("X error: BadAtom")) << told;
      EXPECT_EQ(trappedBefore, ClipboardX11_TrappedErrors()) << "an error of the program's own was taken for a race";
    } else {
      EXPECT_EQ("", told);
      EXPECT_GT(ClipboardX11_TrappedErrors(), trappedBefore) << "the owner never answered a vanished requestor";
    }
  }
  // The clipboard still works after them, and reading it (its reader
  // connection) changes nothing either.
  char text[16] = "";
  EXPECT_EQ(6, Clipboard_GetText(text, sizeof text));
  EXPECT_TRUE(Clipboard_SetText("again", 5));

  const XErrorHandler current = XSetErrorHandler(previous);
  EXPECT_EQ(&CountingHandler, current) << "the process's X error handler was replaced";
  EXPECT_EQ(0, g_handlerCalls) << "an error of the clipboard's connections reached the process's handler";
}

// Another client that copies at the same moment as the program, at one
// step of the program's taking of the clipboard: before the program's
// request with a later time (the request is refused), or just after it
// (the program owned it, and lost it to the later copy).
struct Rival {
  ClipboardOwnerTest* test = nullptr;
  int32_t step = 0;
  int takes = 0;
};
Rival g_rival;

struct RivalCase {
  int32_t step;
  bool programOwnsAfter;
};

TEST_F(ClipboardOwnerTest, ACopyRacingAnotherClientsCopyStillSucceeds) {
  for (const RivalCase& c : {RivalCase{CLIPBOARD_TAKE_TIME_READ, true}, RivalCase{CLIPBOARD_TAKE_OWNER_SET, false}}) {
    SCOPED_TRACE(c.step);
    g_rival = Rival{this, c.step, 0};
    ClipboardX11_SetTakeStepHook([](int32_t step) {
      if (step != g_rival.step || g_rival.takes > 0) return;
      ++g_rival.takes;
      g_rival.test->TakeWithLaterTime();
    });
    const bool copied = Clipboard_SetText("mine", 4);
    ClipboardX11_SetTakeStepHook(nullptr);
    EXPECT_EQ(1, g_rival.takes);
    EXPECT_TRUE(copied) << "a copy that the server granted or that a later copy replaced is a copy";
    const Window owner = XGetSelectionOwner(display_, clipboard_);
    EXPECT_NE(None, owner);
    EXPECT_EQ(c.programOwnsAfter, owner != window_) << "a later copy is not taken back";
    if (c.programOwnsAfter) {
      char text[16] = "";
      EXPECT_EQ(4, Clipboard_GetText(text, sizeof text));
      EXPECT_STREQ("mine", text);
    }
  }
}

}  // namespace

namespace {

// Answers a request for the clipboard as an owner does: the bytes into the
// requestor's property, then the notice.
void Answer(Display* d, const XSelectionRequestEvent& request, Atom type, const std::string& bytes) {
  XChangeProperty(d, request.requestor, request.property, type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = d;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = request.property;
  reply.xselection.time = request.time;
  XSendEvent(d, request.requestor, False, NoEventMask, &reply);
  XFlush(d);
}

// An owner too slow for the reader (a loaded machine) leaves the paste
// empty: the reader does not turn to STRING, which such an owner would not
// serve better. Its answer to the request given up comes while the next
// paste waits: that answer is taken off the owner's hands (so an owner
// serving one transfer at a time goes on) and thrown away, and the next
// paste gets its own answer.
TEST_F(ClipboardOwnerTest, ALateAnswerToAPasteGivenUpIsNotTakenForTheNextPaste) {
  TakeWithLaterTime();
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  std::vector<Atom> asked;
  bool lateTaken = false;
  std::thread owner([&] {
    // The next paste asks once the first has given up (two seconds of
    // quiet): on a loaded machine that can take several seconds more.
    auto request = [&](XSelectionRequestEvent* out) {
      XEvent event;
      if (!Await(&event, [](const XEvent& e) { return e.type == SelectionRequest; }, 20)) return false;
      *out = event.xselectionrequest;
      asked.push_back(out->target);
      return true;
    };
    XSelectionRequestEvent given{}, next{};
    // The first paste's request, unanswered until the next paste asks.
    if (!request(&given) || !request(&next)) return;
    XSelectInput(display_, given.requestor, PropertyChangeMask);
    Answer(display_, given, utf8, "late");
    XEvent event;
    lateTaken = Await(&event, [&](const XEvent& e) {
      return e.type == PropertyNotify && e.xproperty.window == given.requestor && e.xproperty.atom == given.property &&
             e.xproperty.state == PropertyDelete;
    });
    Answer(display_, next, utf8, "whole");
  });
  char text[32] = {};
  const int32_t first = Clipboard_GetText(text, sizeof text);
  const int32_t second = Clipboard_GetText(text, sizeof text);
  owner.join();
  EXPECT_LE(first, 0) << "nothing pasted from an owner that did not answer in time";
  ASSERT_EQ(2u, asked.size()) << "the test's window "
                              << (XGetSelectionOwner(display_, clipboard_) == window_ ? "still owns" : "lost")
                              << " the clipboard; the second paste gave " << second << " bytes";
  EXPECT_EQ(utf8, asked[0]);
  EXPECT_EQ(utf8, asked[1]) << "the paste given up asked for nothing else";
  EXPECT_TRUE(lateTaken) << "the late answer was taken off the owner's hands";
  EXPECT_EQ("whole", std::string(text, size_t(std::max(second, 0))));
}

}  // namespace
