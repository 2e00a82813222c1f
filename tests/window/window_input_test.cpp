// The input routing table: keys and characters from the focus or to the
// modal window, the key-state bitmap, focus and focus traversal, the
// application's focus, application-level messages, native window events,
// and destruction re-entered from input handlers (run under
// AddressSanitizer: any use of a freed record fails).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/display.h"
#include "window/window.h"
#include "window/window_helper.h"

using namespace wintest;

namespace {

// "text:MSG_NAME(a,b)" for the listed messages.
std::vector<std::string> Seq(std::set<uint32_t> messages) {
  std::vector<std::string> out;
  for (const Event& e : Events()) {
    if (!messages.count(e.message)) continue;
    out.push_back(e.text + ":" + Window_MessageNameOrUnknown(e.message) + "(" +
                  std::to_string(e.a) + "," + std::to_string(e.b) + ")");
  }
  return out;
}

class WindowInputTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    top = Make("top", nullptr, 0, WindowLayout_Of(0, 0, 400, 300));
    panel = Make("panel", top, 1, WindowLayout_Of(10, 10, 200, 200));
    field = Make("field", panel, 2, WindowLayout_Of(10, 10, 50, 20));
    other = Make("other", nullptr, 0, WindowLayout_Of(500, 0, 100, 100));
    // The root records too, so a test can see that it never gets keys.
    Window_SetProc(Window_GetDesktop(), RecordingProc, 0);
    Window_GetDesktop()->text.set("root");
    ClearEvents();
  }
  WINDOW* top = nullptr;
  WINDOW* panel = nullptr;
  WINDOW* field = nullptr;
  WINDOW* other = nullptr;
};

const std::set<uint32_t> kKeys = {MSG_KEYDOWN, MSG_KEYUP, MSG_CHAR};

TEST(WindowKeyState, Bitmap) {
  struct {
    int32_t code;
    bool stored;
  } cases[] = {{0, true}, {31, true}, {32, true}, {65, true}, {511, true},
               {-1, false}, {512, false}, {600, false}, {INT32_MIN, false}};
  for (auto& c : cases) {
    Key_SetDown(c.code, 1);
    EXPECT_EQ(c.stored ? 1 : 0, Key_IsDown(c.code)) << c.code;
    Key_SetDown(c.code, 0);
    EXPECT_EQ(0, Key_IsDown(c.code)) << c.code;
  }
  Key_SetDown(600, 1);  // 600 is not 88
  EXPECT_EQ(0, Key_IsDown(600 - 512));
}

// Keys bubble from the focus up to its top-level window; the root never
// hears one. b tells whether the key was already down.
TEST_F(WindowInputTest, KeysBubbleFromTheFocusToTheTopLevelWindow) {
  Window_SetFocus(field, 0);
  ClearEvents();
  Window_DispatchInput(MSG_KEYDOWN, 65, 0);
  Window_DispatchInput(MSG_KEYDOWN, 65, 0);  // auto-repeat
  Window_DispatchInput(MSG_CHAR, 97, 0);
  Window_DispatchInput(MSG_KEYUP, 65, 0);
  EXPECT_EQ((std::vector<std::string>{
                "field:MSG_KEYDOWN(65,0)", "panel:MSG_KEYDOWN(65,0)", "top:MSG_KEYDOWN(65,0)",
                "field:MSG_KEYDOWN(65,1)", "panel:MSG_KEYDOWN(65,1)", "top:MSG_KEYDOWN(65,1)",
                "field:MSG_CHAR(97,0)", "panel:MSG_CHAR(97,0)", "top:MSG_CHAR(97,0)",
                "field:MSG_KEYUP(65,1)", "panel:MSG_KEYUP(65,1)", "top:MSG_KEYUP(65,1)"}),
            Seq(kKeys));
  EXPECT_EQ(0, Key_IsDown(65));
  EXPECT_EQ(0, Key_IsDown(97));  // characters do not touch the key state

  // A non-zero answer ends the bubbling.
  SetBehaviour(panel, [](WINDOW*, uint32_t m, intptr_t, intptr_t, intptr_t) -> intptr_t {
    return m == MSG_KEYDOWN ? -1 : 0;
  });
  ClearEvents();
  Window_DispatchInput(MSG_KEYDOWN, 13, 0);
  EXPECT_EQ((std::vector<std::string>{"field:MSG_KEYDOWN(13,0)", "panel:MSG_KEYDOWN(13,0)"}),
            Seq(kKeys));
  EXPECT_EQ(1, Key_IsDown(13));

  // Without a focus the first top-level window takes the key.
  Window_SetFocus(nullptr, 0);
  ClearEvents();
  Window_DispatchInput(MSG_KEYUP, 13, 0);
  EXPECT_EQ((std::vector<std::string>{"top:MSG_KEYUP(13,1)"}), Seq(kKeys));

  // A disabled target gets nothing (but the key state is kept).
  Window_SetFocus(field, 0);
  Window_Enable(field, 0);
  ClearEvents();
  Window_DispatchInput(MSG_KEYDOWN, 20, 0);
  EXPECT_TRUE(Seq(kKeys).empty());
  EXPECT_EQ(1, Key_IsDown(20));
  // Disabled windows reached by bubbling still hear keys.
  Window_Enable(field, 1);
  Window_Enable(panel, 0);
  ClearEvents();
  Window_DispatchInput(MSG_KEYUP, 20, 0);
  EXPECT_EQ(3u, Seq(kKeys).size());
}

// While a modal window is open, keys for a focus outside it go to the
// modal window and stop there.
TEST_F(WindowInputTest, KeysGoToTheModalWindow) {
  WINDOW* dialog = Make("dialog", top, 9, WindowLayout_Of(50, 50, 100, 100));
  WINDOW* button = Make("button", dialog, 10);
  Window_BeginModal(dialog);
  Window_SetFocus(field, 0);
  ClearEvents();
  Window_DispatchInput(MSG_KEYDOWN, 9, 0);
  EXPECT_EQ((std::vector<std::string>{"dialog:MSG_KEYDOWN(9,0)"}), Seq(kKeys));
  // A focus inside the modal window keeps its keys and bubbles to it.
  Window_SetFocus(button, 0);
  ClearEvents();
  Window_DispatchInput(MSG_KEYUP, 9, 0);
  EXPECT_EQ((std::vector<std::string>{"button:MSG_KEYUP(9,1)", "dialog:MSG_KEYUP(9,1)"}),
            Seq(kKeys));
}

TEST_F(WindowInputTest, SetFocus) {
  EXPECT_EQ(field, Window_SetFocus(field, 5));
  EXPECT_EQ((std::vector<std::string>{"field:MSG_SETFOCUS(1,5)"}), Seq({MSG_SETFOCUS}));
  ClearEvents();
  EXPECT_EQ(panel, Window_SetFocus(panel, 7));
  EXPECT_EQ((std::vector<std::string>{"field:MSG_SETFOCUS(0,7)", "panel:MSG_SETFOCUS(1,7)"}),
            Seq({MSG_SETFOCUS}));
  EXPECT_EQ(field, Window_GetPreviousFocus());
  ClearEvents();
  EXPECT_EQ(panel, Window_SetFocus(panel, 0));  // again: nothing
  EXPECT_TRUE(Events().empty());
  WINDOW* stale = Make("stale");
  Window_Destroy(stale);
  EXPECT_EQ(panel, Window_SetFocus(stale, 0));  // refused, unchanged
  EXPECT_EQ(panel, Window_GetFocus());

  // The loser's handler clears the focus: the new window hears nothing.
  SetBehaviour(panel, [](WINDOW*, uint32_t m, intptr_t a, intptr_t, intptr_t) -> intptr_t {
    if (m == MSG_SETFOCUS && a == 0) Window_SetFocus(nullptr, 0);
    return 0;
  });
  ClearEvents();
  EXPECT_EQ(nullptr, Window_SetFocus(field, 0));
  // (field was the focus by then, so it hears the nested loss.)
  EXPECT_EQ((std::vector<std::string>{"panel:MSG_SETFOCUS(0,0)", "field:MSG_SETFOCUS(0,0)"}),
            Seq({MSG_SETFOCUS}));
  EXPECT_EQ(nullptr, Window_GetFocus());

  // The gainer's handler moves the focus on: the call answers where it went.
  SetBehaviour(panel, [this](WINDOW*, uint32_t m, intptr_t a, intptr_t, intptr_t) -> intptr_t {
    if (m == MSG_SETFOCUS && a == 1) Window_SetFocus(field, 0);
    return 0;
  });
  EXPECT_EQ(field, Window_SetFocus(panel, 0));
  // A destroyed focus is forgotten.
  Window_Destroy(field);
  EXPECT_EQ(nullptr, Window_GetFocus());
  EXPECT_NE(field, Window_GetPreviousFocus());
}

TEST_F(WindowInputTest, FocusTraversal) {
  WINDOW* box = Make("box", top, 20, WindowLayout_Of(0, 0, 300, 300));
  WINDOW* c1 = Make("c1", box);
  WINDOW* c2 = Make("c2", box);
  WINDOW* c3 = Make("c3", box);
  WINDOW* c4 = Make("c4", box);
  WINDOW* c5 = Make("c5", box);
  Window_SetNoFocus(c2);
  Window_Enable(c3, 0);
  Window_Show(c4, 0, 0);
  EXPECT_EQ(c1, Window_FocusNext(box));
  EXPECT_EQ(c5, Window_FocusNext(box));
  EXPECT_EQ(c1, Window_FocusNext(box));  // wraps
  EXPECT_EQ(c5, Window_FocusPrevious(box));  // wraps backwards
  EXPECT_EQ(c1, Window_FocusPrevious(box));
  // A single focusable window: the wrap comes back to it.
  Window_Enable(c5, 0);
  EXPECT_EQ(c1, Window_FocusNext(box));
  EXPECT_EQ(c1, Window_GetFocus());
  // With the focus on the container itself, traversal starts at its children.
  Window_SetFocus(box, 0);
  EXPECT_EQ(c1, Window_FocusPrevious(box));
  // A focus in another window: a dialog's traversal stays in the dialog.
  Window_SetFocus(other, 0);
  EXPECT_EQ(c1, Window_FocusNext(box));
  // Nothing focusable, and no children.
  Window_Enable(c1, 0);
  Window_SetFocus(nullptr, 0);
  EXPECT_EQ(nullptr, Window_FocusNext(box));
  WINDOW* empty = Make("empty", top);
  EXPECT_EQ(nullptr, Window_FocusPrevious(empty));
  EXPECT_EQ(nullptr, Window_FocusNext(nullptr));
}

// Losing the application's focus releases the mouse capture and clears the
// focus; regaining it restores the focus window.
TEST_F(WindowInputTest, ApplicationFocus) {
  PointerRecord* mouse = Pointer_GetMouse();
  Window_DispatchInput(MSG_MOUSEMOVE, 30, 30);
  ASSERT_EQ(1, Pointer_Capture(mouse, field));
  ASSERT_EQ(top->nativeWindow, OsHeadless_GetCapture());
  Window_SetFocus(field, 0);
  ClearEvents();
  Window_DispatchInput(MSG_SETFOCUS, 0, 0);
  EXPECT_EQ(0, Pointer_IsCaptured(mouse));
  EXPECT_EQ(nullptr, OsHeadless_GetCapture());
  EXPECT_EQ(nullptr, Window_GetFocus());
  EXPECT_EQ(field, Window_GetPreviousFocus());
  Window_DispatchInput(MSG_SETFOCUS, 0, 0);  // lost twice: still remembered
  EXPECT_EQ(field, Window_GetPreviousFocus());
  Window_DispatchInput(MSG_SETFOCUS, 1, 0);
  EXPECT_EQ(field, Window_GetFocus());
  EXPECT_EQ((std::vector<std::string>{"field:MSG_SETFOCUS(0,0)", "field:MSG_SETFOCUS(1,0)"}),
            Seq({MSG_SETFOCUS}));
}

TEST_F(WindowInputTest, ApplicationMessagesGoToTheFirstTopLevelWindow) {
  const char* path = "/tmp/project.qbml";
  Window_DispatchInput(MSG_CLOSE, 0, 0);
  Window_DispatchInput(MSG_DOCUMENT_OPEN, reinterpret_cast<intptr_t>(path), 17);
  Window_DispatchInput(MSG_DOCUMENT_DROP, reinterpret_cast<intptr_t>(path), 17);
  Window_DispatchInput(MSG_USER + 77, 0, 0);  // not input: ignored
  ASSERT_EQ(3u, Events().size());
  EXPECT_EQ((std::vector<std::string>{"top:MSG_CLOSE", "top:MSG_DOCUMENT_OPEN",
                                      "top:MSG_DOCUMENT_DROP"}),
            EventList());
  EXPECT_EQ(reinterpret_cast<intptr_t>(path), Events()[1].a);
  EXPECT_EQ(17, Events()[2].b);
}

// The first top-level window's native window moved or resized by the
// system: the platform window follows without moving the native one again.
TEST_F(WindowInputTest, NativeWindowEvents) {
  Rect moved{40, 30, 400, 300};
  Window_DispatchInput(MSG_OSWINDOW_MESSAGE, 1, reinterpret_cast<intptr_t>(&moved));
  EXPECT_EQ((std::vector<std::string>{"top:MSG_MOVE"}), EventList());
  EXPECT_EQ(40, Window_GetX(top));
  EXPECT_EQ(60, Window_GetOriginX(field));
  EXPECT_EQ(0u, top->layout.flags);
  OsHeadlessWindow native;
  ASSERT_EQ(1, OsHeadless_GetWindow(top->nativeWindow, &native));
  EXPECT_EQ(0, native.x);
  ClearEvents();
  Window_DispatchInput(MSG_OSWINDOW_MESSAGE, 1, reinterpret_cast<intptr_t>(&moved));
  EXPECT_TRUE(Events().empty());  // unchanged
  Rect resized{40, 30, 500, 350};
  Window_DispatchInput(MSG_OSWINDOW_MESSAGE, 1, reinterpret_cast<intptr_t>(&resized));
  EXPECT_EQ(500, Window_GetWidth(top));
  EXPECT_EQ(500, Window_GetClientWidth(top));
  Window_DispatchInput(MSG_OSWINDOW_MESSAGE, 1, 0);  // no rectangle: ignored

  // A display change: new desktop bounds, the first window redrawn.
  DISPLAYINFO monitor = {};
  monitor.rect = Rect{0, 0, 1280, 800};
  monitor.workRect = monitor.rect;
  monitor.scale = 1.0f;
  Display_SetTestMonitors(&monitor, 1);
  Display_Refresh();
  top->dirty = 0;
  Window_DispatchInput(MSG_OSWINDOW_MESSAGE, 0, 0);
  EXPECT_EQ(1280, Window_GetDesktop()->rect.width);
  EXPECT_EQ(1, top->dirty);
}

TEST(WindowInputWithoutSystem, NothingHappensBeforeTheDesktopExists) {
  Window_ShutdownSystem();
  ASSERT_EQ(nullptr, Window_GetDesktop());
  Window_DispatchInput(MSG_MOUSEMOVE, 1, 1);
  Window_DispatchInput(MSG_LBUTTONDOWN, 1, 1);
  Window_DispatchInput(MSG_KEYDOWN, 65, 0);
  Window_DispatchInput(MSG_SETFOCUS, 0, 0);
  Window_DispatchInput(MSG_CLOSE, 0, 0);
  Window_DispatchInput(MSG_OSWINDOW_MESSAGE, 0, 0);
  EXPECT_EQ(0, Key_IsDown(65));
  EXPECT_EQ(nullptr, Window_GetFocus());
}

// Handlers that destroy windows or give the pointer back in the middle of
// input delivery. Each case runs a short input sequence over a fresh tree;
// afterwards the system must be consistent and every window the case
// names must have gone (AddressSanitizer catches any use of a freed
// record on the way).
TEST_F(WindowInputTest, DestructionReenteredFromInputHandlers) {
  using Handler = std::function<intptr_t(std::map<std::string, WINDOW*>&, WINDOW*, uint32_t,
                                         intptr_t)>;
  struct Case {
    const char* name;
    const char* handler;  // the window whose procedure acts
    Handler act;
    std::vector<const char*> gone;
  };
  auto destroy = [](const char* victim, uint32_t on, intptr_t answer) -> Handler {
    return [victim, on, answer](std::map<std::string, WINDOW*>& w, WINDOW*, uint32_t m,
                                intptr_t) -> intptr_t {
      if (m == on) {
        Window_Destroy(w[victim]);
        return answer;
      }
      return 0;
    };
  };
  auto giveBack = [](uint32_t on, intptr_t answer) -> Handler {
    return [on, answer](std::map<std::string, WINDOW*>&, WINDOW*, uint32_t m,
                        intptr_t a) -> intptr_t {
      if (m == on) {
        Pointer_Destroy(reinterpret_cast<PointerRecord*>(a));
        return answer;
      }
      return 0;
    };
  };
  Case cases[] = {
      {"button-down destroys itself and passes on", "leaf", destroy("leaf", MSG_LBUTTONDOWN, 0),
       {"leaf"}},
      {"button-down destroys its parent", "leaf", destroy("mid", MSG_LBUTTONDOWN, 0),
       {"leaf", "mid"}},
      {"button-down destroys the top-level window", "leaf", destroy("win", MSG_LBUTTONDOWN, 0),
       {"win", "mid", "leaf"}},
      {"button-down destroys itself and asks for a new hit test", "leaf",
       destroy("leaf", MSG_LBUTTONDOWN, -1), {"leaf"}},
      {"button-up destroys its parent while captured", "leaf", destroy("mid", MSG_LBUTTONUP, 0),
       {"leaf", "mid"}},
      {"move destroys the capturing window", "leaf", destroy("leaf", MSG_MOUSEMOVE, 0), {"leaf"}},
      {"enter destroys itself", "leaf", destroy("leaf", MSG_MOUSEENTER, 0), {"leaf"}},
      {"enter destroys another window", "side", destroy("leaf", MSG_MOUSEENTER, 0), {"leaf"}},
      {"leave destroys the top-level window", "leaf", destroy("win", MSG_MOUSELEAVE, 0),
       {"win", "mid", "leaf"}},
      {"highlight destroys itself", "leaf", destroy("leaf", MSG_HIGHLIGHT, 0), {"leaf"}},
      {"hit test destroys the window asked", "leaf", destroy("leaf", MSG_MOUSE_HIT, 0), {"leaf"}},
      {"hit test destroys the parent", "leaf", destroy("mid", MSG_MOUSE_HIT, 0), {"leaf", "mid"}},
      {"hit test destroys a sibling below", "side", destroy("mid", MSG_MOUSE_HIT, -1),
       {"mid", "leaf"}},
      {"key destroys the focus", "leaf", destroy("leaf", MSG_KEYDOWN, 0), {"leaf"}},
      {"key destroys the focus's parent", "leaf", destroy("mid", MSG_KEYDOWN, 0), {"leaf", "mid"}},
      {"losing the focus destroys the new focus", "leaf",
       [](std::map<std::string, WINDOW*>& w, WINDOW*, uint32_t m, intptr_t a) -> intptr_t {
         if (m == MSG_SETFOCUS && a == 0) Window_Destroy(w["side"]);
         return 0;
       },
       {"side"}},
      {"wheel destroys everything", "mid", destroy("win", MSG_VWHEELDOWN, 0),
       {"win", "mid", "leaf", "side"}},
      {"pointer given back, answer 0", "leaf", giveBack(MSG_LBUTTONDOWN, 0), {}},
      {"pointer given back, answer -1", "leaf", giveBack(MSG_LBUTTONDOWN, -1), {}},
      {"pointer given back on enter", "leaf", giveBack(MSG_MOUSEENTER, 0), {}},
      {"pointer given back on leave", "leaf", giveBack(MSG_MOUSELEAVE, 0), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, WINDOW*> w;
    w["win"] = Make("win", nullptr, 0, WindowLayout_Of(600, 0, 300, 300));
    w["mid"] = Make("mid", w["win"], 1, WindowLayout_Of(0, 0, 200, 200));
    w["leaf"] = Make("leaf", w["mid"], 2, WindowLayout_Of(10, 10, 50, 50));
    w["side"] = Make("side", w["win"], 3, WindowLayout_Of(0, 0, 20, 20));  // above mid's corner
    WINDOW* actor = w[c.handler];
    Handler act = c.act;
    int32_t guard = 0;
    SetBehaviour(actor, [&w, act, &guard](WINDOW* self, uint32_t m, intptr_t a, intptr_t,
                                          intptr_t) -> intptr_t {
      if (guard++ > 1000) return 0;  // a handler must not loop the test forever
      return act(w, self, m, a);
    });
    // The leaf takes the drag, as a control would.
    if (actor != w["leaf"]) {
      SetBehaviour(w["leaf"], [](WINDOW* self, uint32_t m, intptr_t a, intptr_t,
                                 intptr_t) -> intptr_t {
        if (m == MSG_LBUTTONDOWN) Pointer_Capture(reinterpret_cast<PointerRecord*>(a), self);
        return 0;
      });
    }
    PointerRecord* touch = Pointer_Create(1000, 1000, 0, 1);
    ASSERT_NE(nullptr, touch);
    Window_SetFocus(w["leaf"], 0);
    Window_DispatchInput(MSG_MOUSEMOVE, 615, 5);    // over side
    Window_DispatchInput(MSG_MOUSEMOVE, 630, 30);   // over leaf
    Window_DispatchInput(MSG_LBUTTONDOWN, 630, 30);
    if (Window_IsValid(w["leaf"])) Pointer_Capture(Pointer_GetMouse(), w["leaf"]);
    Window_DispatchInput(MSG_MOUSEMOVE, 700, 150);  // over mid, captured
    Window_DispatchInput(MSG_VWHEELDOWN, 700, 150);
    Window_DispatchInput(MSG_LBUTTONUP, 615, 5);    // over side
    Window_DispatchInput(MSG_KEYDOWN, 65, 0);
    Window_DispatchInput(MSG_KEYUP, 65, 0);
    Window_SetFocus(w["side"], 0);
    Pointer_MoveTo(touch, 630, 30);
    Pointer_SetButtons(touch, PF_LEFT);
    Pointer_SetButtons(touch, 0);
    Pointer_Destroy(touch);
    Window_DispatchInput(MSG_MOUSEMOVE, 1000, 1000);

    for (const char* name : c.gone) EXPECT_FALSE(Window_IsValid(w[name])) << name;
    PointerRecord* mouse = Pointer_GetMouse();
    if (Pointer_IsLive(mouse)) {
      WINDOW* under = Pointer_GetWindow(mouse);
      EXPECT_TRUE(under == nullptr || Window_IsValid(under));
    }
    EXPECT_TRUE(Window_GetFocus() == nullptr || Window_IsValid(Window_GetFocus()));
    EXPECT_TRUE(Window_GetHover() == nullptr || Window_IsValid(Window_GetHover()));
    EXPECT_TRUE(Window_IsValid(top));
    if (Window_IsValid(w["win"])) Window_Destroy(w["win"]);
    if (!Pointer_IsLive(mouse)) {
      // The case gave the mouse back: start the next one from a fresh system.
      Window_ShutdownSystem();
      ASSERT_EQ(1, Window_InitSystem());
      Window_RegisterClass(RecClass(), kRecTag);
      top = Make("top", nullptr, 0, WindowLayout_Of(0, 0, 400, 300));
    }
    Pointer_ReleaseCapture(Pointer_GetMouse());
    ClearEvents();
  }
}

}  // namespace
