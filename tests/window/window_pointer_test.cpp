// Pointer sequences: hover with enter, leave and highlight; the hit test;
// capture; bubbling; buttons, double and triple clicks; touch contacts; the
// pool; accessors on stale records.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/host_testing.h"
#include "window/window.h"
#include "window/window_helper.h"
#include "window/window_testing.h"

using namespace wintest;

namespace {

// "text:MSG_NAME" for the listed messages; MSG_HIGHLIGHT and MSG_SETFOCUS
// carry their a as "(1)" / "(0)".
std::vector<std::string> PointerSeq(std::set<uint32_t> messages) {
  std::vector<std::string> out;
  for (const Event& e : Events()) {
    if (!messages.count(e.message)) continue;
    std::string s = e.text + ":" + Window_MessageNameOrUnknown(e.message);
    if (e.message == MSG_HIGHLIGHT || e.message == MSG_SETFOCUS) {
      s += "(" + std::to_string(e.a) + ")";
    }
    out.push_back(s);
  }
  return out;
}

const std::set<uint32_t> kHover = {MSG_MOUSEENTER, MSG_MOUSELEAVE, MSG_HIGHLIGHT};

class WindowPointerTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    top = Make("top", nullptr, 0, WindowLayout_Of(0, 0, 400, 300));
    a = Make("A", top, 1, WindowLayout_Of(10, 10, 100, 100));
    a1 = Make("A1", a, 11, WindowLayout_Of(10, 10, 30, 30));
    b = Make("B", top, 2, WindowLayout_Of(200, 10, 100, 100));
    mouse = Pointer_GetMouse();
    ClearEvents();
  }

 public:
  WINDOW* top = nullptr;
  WINDOW* a = nullptr;
  WINDOW* a1 = nullptr;
  WINDOW* b = nullptr;
  PointerRecord* mouse = nullptr;
};

TEST_F(WindowPointerTest, HoverSequence) {
  struct Step {
    int32_t x, y;
    WINDOW* WindowPointerTest::*window;  // expected window; null member: none
    std::vector<std::string> events;
  } steps[] = {
      {25, 25, &WindowPointerTest::a1, {"A1:MSG_MOUSEENTER", "A1:MSG_HIGHLIGHT(1)"}},
      {30, 30, &WindowPointerTest::a1, {}},
      {15, 80, &WindowPointerTest::a,
       {"A1:MSG_MOUSELEAVE", "A1:MSG_HIGHLIGHT(0)", "A:MSG_MOUSEENTER", "A:MSG_HIGHLIGHT(1)"}},
      {250, 50, &WindowPointerTest::b,
       {"A:MSG_MOUSELEAVE", "A:MSG_HIGHLIGHT(0)", "B:MSG_MOUSEENTER", "B:MSG_HIGHLIGHT(1)"}},
      {350, 250, &WindowPointerTest::top,
       {"B:MSG_MOUSELEAVE", "B:MSG_HIGHLIGHT(0)", "top:MSG_MOUSEENTER", "top:MSG_HIGHLIGHT(1)"}},
      {1000, 1000, nullptr, {"top:MSG_MOUSELEAVE", "top:MSG_HIGHLIGHT(0)"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.x) + "," + std::to_string(s.y));
    ClearEvents();
    Window_DispatchInput(MSG_MOUSEMOVE, s.x, s.y);
    EXPECT_EQ(s.events, PointerSeq(kHover));
    WINDOW* expected = s.window ? this->*s.window : Window_GetDesktop();
    EXPECT_EQ(expected, Pointer_GetWindow(mouse));
    EXPECT_EQ(expected, Window_GetHover());
    EXPECT_EQ(s.x, Pointer_GetScreenX(mouse));
    EXPECT_EQ(s.y, Pointer_GetScreenY(mouse));
  }
  // Over the desktop but no top-level window the root owns the pointer;
  // outside the desktop it is over no window at all.
  Window_DispatchInput(MSG_MOUSEMOVE, -5, -5);
  EXPECT_EQ(nullptr, Pointer_GetWindow(mouse));
  EXPECT_EQ(nullptr, Window_GetHover());
}

TEST_F(WindowPointerTest, MovesReachTheWindowWithLocalPositions) {
  Window_DispatchInput(MSG_MOUSEMOVE, 25, 27);
  Window_DispatchInput(MSG_MOUSEMOVE, 28, 31);
  std::vector<Event> moves;
  for (const Event& e : Events()) {
    if (e.message == MSG_MOUSEMOVE && e.window == a1) moves.push_back(e);
  }
  ASSERT_EQ(2u, moves.size());
  EXPECT_EQ(reinterpret_cast<intptr_t>(mouse), moves[1].a);
  EXPECT_EQ(8, moves[1].b);  // 28 less A1's origin 20
  EXPECT_EQ(11, moves[1].c);
  // Moves bubble: A and top heard them too, in their own coordinates.
  EXPECT_EQ((std::vector<std::string>{"A1:MSG_MOUSEMOVE", "A:MSG_MOUSEMOVE", "top:MSG_MOUSEMOVE",
                                      "A1:MSG_MOUSEMOVE", "A:MSG_MOUSEMOVE", "top:MSG_MOUSEMOVE"}),
            EventList(MSG_MOUSEMOVE));
  EXPECT_EQ(top, Events().back().window);
  EXPECT_EQ(28, Events().back().b);  // top's origin is (0, 0)
  EXPECT_EQ(31, Events().back().c);
  EXPECT_EQ(28, Pointer_GetX(mouse));  // window space of A1 (scale 1: desktop)
  EXPECT_EQ(25, Pointer_GetPreviousX(mouse));
}

// A positive answer stops the bubbling; 0 passes to the parent.
TEST_F(WindowPointerTest, BubblingStopsAtAPositiveAnswer) {
  SetBehaviour(a, [](WINDOW*, uint32_t m, intptr_t, intptr_t b, intptr_t c) -> intptr_t {
    return m == MSG_LBUTTONDOWN ? 1 : 0;
  });
  Window_DispatchInput(MSG_LBUTTONDOWN, 25, 26);
  EXPECT_EQ((std::vector<std::string>{"A1:MSG_LBUTTONDOWN", "A:MSG_LBUTTONDOWN"}),
            EventList(MSG_LBUTTONDOWN));
  const Event& atA = Events()[Events().size() - 1];
  EXPECT_EQ(15, atA.b);  // local to A
  EXPECT_EQ(16, atA.c);
  EXPECT_TRUE(Pointer_GetFlags(mouse) & PF_LEFT);
  Window_DispatchInput(MSG_LBUTTONUP, 25, 26);
  EXPECT_EQ(3u, EventList(MSG_LBUTTONUP).size());  // A answers 0 to the release
  EXPECT_FALSE(Pointer_GetFlags(mouse) & PF_LEFT);
}

// A negative answer asks for a fresh hit test: the message goes to the
// window now under the pointer.
TEST_F(WindowPointerTest, NegativeAnswerRedeliversAfterAHitTest) {
  WINDOW* cover = Make("cover", top, 3, WindowLayout_Of(200, 10, 100, 100));
  SetBehaviour(cover, [](WINDOW* w, uint32_t m, intptr_t, intptr_t, intptr_t) -> intptr_t {
    if (m != MSG_LBUTTONDOWN) return 0;
    Window_Enable(w, 0);  // out of the way of the next hit test
    return -1;
  });
  Window_DispatchInput(MSG_MOUSEMOVE, 250, 50);
  ASSERT_EQ(cover, Pointer_GetWindow(mouse));
  ClearEvents();
  Window_DispatchInput(MSG_LBUTTONDOWN, 250, 50);
  EXPECT_EQ((std::vector<std::string>{"cover:MSG_LBUTTONDOWN", "B:MSG_LBUTTONDOWN",
                                      "top:MSG_LBUTTONDOWN"}),
            EventList(MSG_LBUTTONDOWN));
  EXPECT_EQ(b, Pointer_GetWindow(mouse));
}

// A window that answers MSG_MOUSE_HIT with -1 lets the point fall through
// to the sibling below, but its own children are still hit.
TEST_F(WindowPointerTest, MouseHitFallThrough) {
  WINDOW* glass = Make("glass", top, 3, WindowLayout_Of(200, 10, 100, 100));
  WINDOW* knob = Make("knob", glass, 4, WindowLayout_Of(0, 0, 20, 20));
  SetBehaviour(glass, [](WINDOW*, uint32_t m, intptr_t, intptr_t, intptr_t) -> intptr_t {
    return m == MSG_MOUSE_HIT ? -1 : 0;
  });
  EXPECT_EQ(b, Window_FromPoint(250, 50));
  EXPECT_EQ(knob, Window_FromPoint(205, 15));
  EXPECT_EQ(b, Window_ChildFromPoint(top, 250, 50));
  EXPECT_EQ(nullptr, Window_ChildFromPoint(b, 250, 50));  // the start window itself
  EXPECT_EQ(top, Window_ChildFromPoint(nullptr, 350, 250));
  EXPECT_EQ(nullptr, Window_FromPoint(-1, 0));
  // Hidden and disabled windows are skipped, transparent ones are not.
  Window_Enable(b, 0);
  EXPECT_EQ(top, Window_FromPoint(250, 50));
  Window_Enable(b, 1);
  Window_SetTransparent(b, 1);
  EXPECT_EQ(b, Window_FromPoint(250, 50));
  Window_Show(b, 0, 0);
  EXPECT_EQ(top, Window_FromPoint(250, 50));
  // Right and bottom edges lie outside.
  EXPECT_EQ(a, Window_FromPoint(109, 109));
  EXPECT_EQ(top, Window_FromPoint(110, 50));
}

// A captured pointer keeps receiving moves after leaving its window;
// leaving sends MSG_MOUSELEAVE once, coming back MSG_MOUSEENTER once.
TEST_F(WindowPointerTest, CaptureSequence) {
  SetBehaviour(a, [this](WINDOW* w, uint32_t m, intptr_t p, intptr_t, intptr_t) -> intptr_t {
    PointerRecord* pointer = reinterpret_cast<PointerRecord*>(p);
    if (m == MSG_LBUTTONDOWN) {
      EXPECT_EQ(1, Pointer_Capture(pointer, w));
      Pointer_SetOwnerTag(pointer, FourCC("_TST"));
      return 1;
    }
    if (m == MSG_LBUTTONUP) {
      Pointer_ReleaseCapture(pointer);
      Pointer_SetOwnerTag(pointer, 0);
      return 1;
    }
    return 0;
  });
  Window_DispatchInput(MSG_LBUTTONDOWN, 15, 80);
  EXPECT_EQ(1, Pointer_IsCaptured(mouse));
  EXPECT_EQ(1, Pointer_IsCaptured(nullptr));  // null stands for the mouse
  EXPECT_EQ(1, Window_HasCapture(a));
  EXPECT_EQ(0, Window_HasCapture(top));
  EXPECT_EQ(FourCC("_TST"), Pointer_GetOwnerTag(mouse));
  EXPECT_EQ(top->nativeWindow, OsHeadless_GetCapture());
  ClearEvents();

  Window_DispatchInput(MSG_MOUSEMOVE, 250, 50);  // over B
  Window_DispatchInput(MSG_MOUSEMOVE, 260, 50);
  Window_DispatchInput(MSG_MOUSEMOVE, 50, 90);   // back over A
  Window_DispatchInput(MSG_MOUSEMOVE, 55, 90);
  EXPECT_EQ((std::vector<std::string>{"A:MSG_MOUSELEAVE", "A:MSG_HIGHLIGHT(0)", "A:MSG_MOUSEENTER",
                                      "A:MSG_HIGHLIGHT(1)"}),
            PointerSeq(kHover));
  // Every move reached A (and bubbled on), none reached B.
  std::vector<std::string> moves = PointerSeq({MSG_MOUSEMOVE});
  EXPECT_EQ(4, std::count(moves.begin(), moves.end(), "A:MSG_MOUSEMOVE"));
  EXPECT_EQ(0, std::count(moves.begin(), moves.end(), "B:MSG_MOUSEMOVE"));
  EXPECT_EQ(a, Window_GetHover());  // the hit test still ran

  Window_DispatchInput(MSG_MOUSEMOVE, 250, 50);
  ClearEvents();
  Window_DispatchInput(MSG_LBUTTONUP, 250, 50);
  EXPECT_EQ((std::vector<std::string>{"A:MSG_LBUTTONUP"}), PointerSeq({MSG_LBUTTONUP}));
  EXPECT_EQ(0, Pointer_IsCaptured(mouse));
  EXPECT_EQ(nullptr, OsHeadless_GetCapture());
  // The record stays with A until the next hover update.
  EXPECT_EQ(a, Pointer_GetWindow(mouse));
  Window_DispatchInput(MSG_MOUSEMOVE, 251, 50);
  EXPECT_EQ(b, Pointer_GetWindow(mouse));

  Pointer_Capture(mouse, b);
  Pointer_ReleaseCapture(nullptr);
  EXPECT_EQ(0, Pointer_IsCaptured(mouse));
  // Window_ReleaseCaptures clears every capture of a window.
  Pointer_Capture(mouse, b);
  PointerRecord* touch = Pointer_Create(260, 60, 0, 1);
  ASSERT_NE(nullptr, touch);
  Pointer_Capture(touch, nullptr);  // by the window it is over
  EXPECT_EQ(b, Pointer_GetWindow(touch));
  EXPECT_EQ(top->nativeWindow, OsHeadless_GetCapture());  // only the mouse takes it
  Window_ReleaseCaptures(b);
  EXPECT_EQ(0, Pointer_IsCaptured(mouse));
  EXPECT_EQ(0, Pointer_IsCaptured(touch));
  EXPECT_EQ(nullptr, OsHeadless_GetCapture());
  WINDOW* stale = Make("stale", top);
  Window_Destroy(stale);
  EXPECT_EQ(0, Pointer_Capture(touch, stale));
  EXPECT_EQ(0, Pointer_IsCaptured(touch));
  Pointer_Destroy(touch);
  EXPECT_EQ(0, Pointer_Capture(touch, b));  // given back
}

// Capturing for another window (a parent taking the drag from the child
// under the pointer) takes the pointer off the child like a hover change.
TEST_F(WindowPointerTest, CaptureForAnotherWindowLeavesTheOldOne) {
  Window_DispatchInput(MSG_MOUSEMOVE, 30, 30);
  ASSERT_EQ(a1, Pointer_GetWindow(mouse));
  ClearEvents();
  EXPECT_EQ(1, Pointer_Capture(mouse, a));
  EXPECT_EQ((std::vector<std::string>{"A1:MSG_MOUSELEAVE", "A1:MSG_HIGHLIGHT(0)"}), PointerSeq(kHover));
  EXPECT_EQ(a, Pointer_GetWindow(mouse));
  EXPECT_EQ(0, a1->pointers.count);
  // Moves go to the capturing window; after the release the hover returns.
  ClearEvents();
  Window_DispatchInput(MSG_MOUSEMOVE, 31, 30);
  EXPECT_EQ("A:MSG_MOUSEMOVE", EventList(MSG_MOUSEMOVE).front());
  Pointer_ReleaseCapture(mouse);
  Window_DispatchInput(MSG_MOUSEMOVE, 32, 30);
  EXPECT_EQ(a1, Pointer_GetWindow(mouse));
  EXPECT_EQ("A1:MSG_HIGHLIGHT(1)", PointerSeq(kHover).back());
  // A leave handler that destroys the capturing window: refused quietly.
  SetBehaviour(a1, [this](WINDOW*, uint32_t m, intptr_t, intptr_t, intptr_t) -> intptr_t {
    if (m == MSG_MOUSELEAVE) Window_Destroy(b);
    return 0;
  });
  EXPECT_EQ(0, Pointer_Capture(mouse, b));
  EXPECT_EQ(0, Pointer_IsCaptured(mouse));
}

// Owners that set window-space positions directly: capture derives the
// desktop positions, and the screen accessors map through the window.
TEST_F(WindowPointerTest, WindowSpaceRecords) {
  Window_SetZoom(top, 2.0f);  // A: scale 2
  PointerRecord* p = Pointer_Create(390, 290, 0, 1);
  ASSERT_NE(nullptr, p);
  ASSERT_EQ(top, Pointer_GetWindow(p));
  Pointer_EnableHover(p, 0);
  Pointer_Capture(p, a);
  p->hasDesktopPosition = 0;
  p->x = 40;  // window space of A
  p->y = 30;
  EXPECT_EQ(80, Pointer_GetScreenX(p));
  EXPECT_EQ(60, Pointer_GetScreenY(p));
  Pointer_ReleaseCapture(p);
  EXPECT_EQ(1, Pointer_Capture(p, nullptr));
  EXPECT_EQ(80, p->desktopX);
  EXPECT_EQ(60, p->desktopY);
  Pointer_Destroy(p);
}

// Button transitions: one per call, in a fixed order; middle and right
// presses from the native layer do not touch the mouse's flags.
TEST_F(WindowPointerTest, ButtonTransitions) {
  Window_DispatchInput(MSG_MOUSEMOVE, 250, 50);
  ClearEvents();
  struct Step {
    uint32_t buttons;
    const char* message;  // delivered to B, or null
    uint32_t flags;
  } steps[] = {
      {PF_LEFT | PF_RIGHT, "MSG_LBUTTONDOWN", PF_LEFT},
      {PF_LEFT | PF_RIGHT, nullptr, PF_LEFT},
      {PF_RIGHT, "MSG_RBUTTONDOWN", PF_LEFT | PF_RIGHT},
      {PF_MIDDLE, "MSG_MBUTTONDOWN", PF_LEFT | PF_MIDDLE | PF_RIGHT},
      {0, "MSG_LBUTTONUP", PF_MIDDLE | PF_RIGHT},
      {0, "MSG_MBUTTONUP", PF_RIGHT},
      {0, "MSG_RBUTTONUP", 0},
      {0, nullptr, 0},
      {PF_LEFT | PF_DOUBLE, "MSG_LBUTTONDBLCLK", PF_LEFT},
      {0, "MSG_LBUTTONUP", 0},
  };
  for (const Step& s : steps) {
    ClearEvents();
    Pointer_SetButtons(mouse, s.buttons);
    std::vector<std::string> got;
    for (const Event& e : Events()) {
      if (e.window != b || e.message == MSG_MOUSEMOVE || e.message == MSG_MOUSE_HIT) continue;
      got.push_back(Window_MessageName(e.message));
    }
    EXPECT_EQ(s.message ? std::vector<std::string>{s.message} : std::vector<std::string>{}, got)
        << s.buttons;
    EXPECT_EQ(s.flags, Pointer_GetFlags(mouse) & (PF_LEFT | PF_MIDDLE | PF_RIGHT)) << s.buttons;
  }
  ClearEvents();
  Window_DispatchInput(MSG_RBUTTONDOWN, 250, 50);
  Window_DispatchInput(MSG_VWHEELUP, 250, 50);
  EXPECT_EQ((std::vector<std::string>{"B:MSG_RBUTTONDOWN", "top:MSG_RBUTTONDOWN"}),
            EventList(MSG_RBUTTONDOWN));
  EXPECT_EQ(2u, EventList(MSG_VWHEELUP).size());
  EXPECT_EQ(0u, Pointer_GetFlags(mouse) & PF_RIGHT);
}

// Double and triple clicks arrive from the native layer between the
// presses; each sets the left flag without a move, and the following
// release delivers MSG_LBUTTONUP.
TEST_F(WindowPointerTest, DoubleAndTripleClicks) {
  Window_DispatchInput(MSG_MOUSEMOVE, 250, 50);
  ClearEvents();
  const uint32_t sequence[] = {MSG_LBUTTONDOWN, MSG_LBUTTONUP, MSG_LBUTTONDBLCLK, MSG_LBUTTONUP,
                               MSG_LBUTTONTRPLCLK, MSG_LBUTTONUP};
  for (uint32_t m : sequence) {
    Window_DispatchInput(m, 250, 50);
    bool down = m != MSG_LBUTTONUP;
    EXPECT_EQ(down, (Pointer_GetFlags(mouse) & PF_LEFT) != 0) << Window_MessageName(m);
  }
  std::vector<std::string> got;
  for (const Event& e : Events()) {
    if (e.window == b && e.message != MSG_MOUSEMOVE && e.message != MSG_MOUSE_HIT) got.push_back(Window_MessageName(e.message));
  }
  EXPECT_EQ((std::vector<std::string>{"MSG_LBUTTONDOWN", "MSG_LBUTTONUP", "MSG_LBUTTONDBLCLK",
                                      "MSG_LBUTTONUP", "MSG_LBUTTONTRPLCLK", "MSG_LBUTTONUP"}),
            got);
  EXPECT_TRUE(EventList(MSG_MOUSEMOVE).empty());  // no move on the way
  // A press elsewhere moves the mouse there first.
  ClearEvents();
  Window_DispatchInput(MSG_LBUTTONDOWN, 30, 30);
  EXPECT_EQ((std::vector<std::string>{"A1:MSG_MOUSEMOVE", "A:MSG_MOUSEMOVE", "top:MSG_MOUSEMOVE",
                                      "A1:MSG_LBUTTONDOWN", "A:MSG_LBUTTONDOWN",
                                      "top:MSG_LBUTTONDOWN"}),
            PointerSeq({MSG_MOUSEMOVE, MSG_LBUTTONDOWN}));
}

// Touch contacts: several pointers share a window's highlight; releasing a
// contact's left button detaches it from its window.
TEST_F(WindowPointerTest, TouchContactsAndHighlight) {
  Window_DispatchInput(MSG_MOUSEMOVE, 250, 50);
  ClearEvents();
  PointerRecord* touch = Pointer_Create(260, 60, PF_LEFT, 1);
  ASSERT_NE(nullptr, touch);
  EXPECT_EQ(b, Pointer_GetWindow(touch));
  EXPECT_EQ(touch, Window_GetFirstPointer(b));  // new entries go first
  EXPECT_EQ(mouse, Pointer_GetNext(touch));
  EXPECT_EQ(mouse, Window_GetLastPointer(b));   // the oldest entry is last
  EXPECT_EQ(touch, Pointer_GetPrevious(mouse));
  EXPECT_EQ((std::vector<std::string>{"B:MSG_MOUSEENTER"}), PointerSeq(kHover));  // B was lit already
  ClearEvents();
  Pointer_SetButtons(touch, 0);
  EXPECT_EQ((std::vector<std::string>{"B:MSG_LBUTTONUP", "top:MSG_LBUTTONUP"}),
            EventList(MSG_LBUTTONUP));
  EXPECT_EQ((std::vector<std::string>{"B:MSG_HIGHLIGHT(0)"}), PointerSeq(kHover));
  EXPECT_EQ(nullptr, Pointer_GetWindow(touch));
  EXPECT_EQ(260, Pointer_GetX(touch));
  EXPECT_EQ(2, b->pointers.count);  // stays in the list until the next hover update
  Pointer_MoveTo(touch, 30, 30);
  EXPECT_EQ(a1, Pointer_GetWindow(touch));
  EXPECT_EQ(1, b->pointers.count);
  EXPECT_EQ(mouse, Window_GetFirstPointer(b));
  EXPECT_EQ(mouse, Window_GetLastPointer(b)) << "the contact left the list";
  EXPECT_EQ(nullptr, Window_GetLastPointer(nullptr));
  // Giving the record back lowers its window's highlight and makes it stale.
  ClearEvents();
  Pointer_Destroy(touch);
  EXPECT_EQ((std::vector<std::string>{"A1:MSG_HIGHLIGHT(0)"}), PointerSeq(kHover));
  EXPECT_EQ(0, a1->pointers.count);
  EXPECT_EQ(nullptr, Pointer_GetWindow(touch));
  EXPECT_EQ(0, Pointer_GetX(touch));
  EXPECT_EQ(0, Pointer_GetScreenX(touch));
  EXPECT_EQ(nullptr, Pointer_GetNext(touch));
  Pointer_MoveTo(touch, 250, 50);  // a given-back record is not moved
  EXPECT_EQ(nullptr, touch->window);
}

TEST_F(WindowPointerTest, PoolOf64) {
  std::vector<PointerRecord*> made;
  for (;;) {
    PointerRecord* p = Pointer_Create(-10, -10, 0, 1);
    if (!p) break;
    made.push_back(p);
  }
  EXPECT_EQ(63u, made.size());  // the mouse holds the 64th
  Pointer_Destroy(made.back());
  PointerRecord* again = Pointer_Create(5, 5, 0, 1);
  EXPECT_EQ(made.back(), again);
  made.back() = again;
  for (PointerRecord* p : made) Pointer_Destroy(p);
  // A handler that gives the record back during its creation: null.
  SetBehaviour(b, [](WINDOW*, uint32_t m, intptr_t p, intptr_t, intptr_t) -> intptr_t {
    if (m == MSG_MOUSEENTER) Pointer_Destroy(reinterpret_cast<PointerRecord*>(p));
    return 0;
  });
  EXPECT_EQ(nullptr, Pointer_Create(250, 50, 0, 1));
  EXPECT_EQ(nullptr, Pointer_Create(250, 50, PF_LEFT, 1));
}

// While a modal window is open, the mouse outside it is over no window.
TEST_F(WindowPointerTest, ModalWindowTakesTheHover) {
  WINDOW* dialog = Make("dialog", nullptr, 0, WindowLayout_Of(500, 0, 100, 100));
  Window_BeginModal(dialog);
  Window_DispatchInput(MSG_MOUSEMOVE, 250, 50);
  EXPECT_EQ(nullptr, Pointer_GetWindow(mouse));
  EXPECT_EQ(nullptr, Window_GetHover());
  ClearEvents();
  Window_DispatchInput(MSG_LBUTTONDOWN, 250, 50);
  EXPECT_TRUE(EventList(MSG_LBUTTONDOWN).empty());
  Window_DispatchInput(MSG_LBUTTONUP, 550, 50);
  EXPECT_EQ(dialog, Pointer_GetWindow(mouse));
  EXPECT_EQ((std::vector<std::string>{"dialog:MSG_LBUTTONUP"}), EventList(MSG_LBUTTONUP));
}

// The cursor: a MSG_MOUSEENTER handler sets the shape; without one the
// pointer comes in with the default shape 0.
TEST_F(WindowPointerTest, CursorShapeFollowsTheHover) {
  SetBehaviour(b, [](WINDOW*, uint32_t m, intptr_t p, intptr_t, intptr_t) -> intptr_t {
    if (m == MSG_MOUSEENTER) Pointer_SetShape(reinterpret_cast<PointerRecord*>(p), 7);
    return 0;
  });
  Window_DispatchInput(MSG_MOUSEMOVE, 250, 50);
  EXPECT_EQ(7, Pointer_GetShape(mouse));
  EXPECT_EQ(7, OsHeadless_GetCursor());
  Pointer_SetUserData(mouse, 99);
  Window_DispatchInput(MSG_MOUSEMOVE, 30, 30);
  EXPECT_EQ(0, Pointer_GetShape(mouse));
  EXPECT_EQ(0, OsHeadless_GetCursor());
  EXPECT_EQ(0, Pointer_GetUserData(mouse));  // reset with the hover window
}

// Hover tracking off: the record keeps its window and still gets moves.
TEST_F(WindowPointerTest, HoverTrackingOff) {
  Window_DispatchInput(MSG_MOUSEMOVE, 250, 50);
  Pointer_EnableHover(mouse, 0);
  ClearEvents();
  Window_DispatchInput(MSG_MOUSEMOVE, 30, 30);
  EXPECT_EQ(b, Pointer_GetWindow(mouse));
  EXPECT_TRUE(PointerSeq(kHover).empty());
  EXPECT_EQ(2u, EventList(MSG_MOUSEMOVE).size());  // B and top
  Pointer_EnableHover(mouse, 1);
  Window_DispatchInput(MSG_MOUSEMOVE, 31, 30);
  EXPECT_EQ(a1, Pointer_GetWindow(mouse));
}

TEST_F(WindowPointerTest, ActivityTimeAndHintTimer) {
  g_now = 123456789;
  Clock_SetTimeSource(FakeNow);
  Window_DispatchInput(MSG_MOUSEMOVE, 30, 30);
  EXPECT_EQ(123456u, Window_GetActivityTime());
  EXPECT_EQ(0, Window_IsHintPending());  // hints are off at start
  Window_EnableHints(1);
  Window_SetHint(b, "bee");
  g_now += 1000;
  Window_DispatchInput(MSG_MOUSEMOVE, 250, 50);
  EXPECT_EQ(1, Window_IsHintPending());
  EXPECT_EQ(123457u, Window_GetHintWaitStart());
  EXPECT_EQ(nullptr, Window_GetHintWindow());
  Window_ShowHoverHint();  // what the redraw pass does after 700 ms
  ASSERT_NE(nullptr, Window_GetHintWindow());
  EXPECT_STREQ("bee", Window_GetHintWindow()->text.c_str());
  // Leaving the window closes the hint; within 800 ms of that the next
  // hinted window shows its hint at once.
  g_now += 300000;
  Window_DispatchInput(MSG_MOUSEMOVE, 30, 30);
  EXPECT_EQ(nullptr, Window_GetHintWindow());
  EXPECT_EQ(0, Window_IsHintPending());  // A1 has no hint: nothing shows
  g_now += 300000;
  Window_DispatchInput(MSG_MOUSEMOVE, 250, 50);
  ASSERT_NE(nullptr, Window_GetHintWindow());
  EXPECT_EQ(b, Window_GetHintOwner());
  EXPECT_EQ(0, Window_IsHintPending());
  // Later than that, the wait starts again.
  Window_DispatchInput(MSG_MOUSEMOVE, 350, 250);
  g_now += 900000;
  Window_DispatchInput(MSG_MOUSEMOVE, 250, 50);
  EXPECT_EQ(nullptr, Window_GetHintWindow());
  EXPECT_EQ(1, Window_IsHintPending());
  // A key closes an open hint; switching hints off clears the wait.
  Window_ShowHoverHint();
  ASSERT_NE(nullptr, Window_GetHintWindow());
  Window_DispatchInput(MSG_KEYDOWN, 65, 0);
  EXPECT_EQ(nullptr, Window_GetHintWindow());
  Window_EnableHints(0);
  EXPECT_EQ(0, Window_GetHintsEnabled());
  EXPECT_EQ(0, Window_IsHintPending());
}

}  // namespace
