// Time in the redraw pass, with an injectable clock: timers that fire at
// most once a frame, the caret's blink, hints and the HINT class.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "graphics/render.h"
#include "platform/host/clock.h"
#include "platform/host/host_testing.h"
#include "window/window.h"
#include "window/window_helper.h"
#include "window/window_testing.h"

using namespace wintest;

namespace {

// The helper's comparison and text of rectangles, found beside any of this
// namespace's own overloads.
using wintest::operator==;
using wintest::Str;

// ---------------------------------------------------------------------------
// Timers and the caret.

TEST_F(RedrawTest, TimersFireAtMostOnceAFrameAfterTheirInterval) {
  struct Case {
    uint32_t interval;
    int32_t frameMs;
    int32_t frames;
    std::vector<int32_t> firing;  // frame numbers, from 1
  } cases[] = {
      {0, 16, 4, {1, 2, 3, 4}},
      {100, 16, 15, {7, 14}},   // first frame after more than 100 ms, then again
      {100, 50, 6, {3, 6}},     // exactly 100 ms is not more than the interval
      {10, 100, 3, {1, 2, 3}},  // late frames: no catching up
  };
  for (const Case& c : cases) {
    WINDOW* w = Make("timed");
    ASSERT_EQ(1, Window_SetTimer(w, c.interval, 0));
    std::vector<int32_t> firing;
    for (int32_t f = 1; f <= c.frames; ++f) {
      ClearEvents();
      Frame(c.frameMs);
      int32_t n = int32_t(EventList(MSG_TIMER).size());
      ASSERT_LE(n, 1);
      if (n) firing.push_back(f);
    }
    EXPECT_EQ(c.firing, firing) << c.interval << " every " << c.frameMs;
    EXPECT_EQ(1, Window_KillTimer(w));
    EXPECT_EQ(0, Window_KillTimer(w));
    Window_Destroy(w);
  }
  // fireNow sends one at once.
  WINDOW* w = Make("now");
  ClearEvents();
  Window_SetTimer(w, 1000, 1);
  EXPECT_EQ(std::vector<std::string>{"now:MSG_TIMER"}, EventList(MSG_TIMER));
  Window_Destroy(w);
}

TEST_F(RedrawTest, TimerHandlersThatRemoveTimersFireNoTimerTwice) {
  WINDOW* a = Make("a");
  WINDOW* b = Make("b");
  WINDOW* c = Make("c");
  WINDOW* d = Make("d");
  for (WINDOW* w : {a, b, c, d}) Window_SetTimer(w, 0, 0);
  // b removes c's timer; c destroys nothing; d kills its own timer and
  // sets a new one.
  SetBehaviour(b, [&](WINDOW*, uint32_t m, intptr_t, intptr_t, intptr_t) -> intptr_t {
    if (m == MSG_TIMER) Window_KillTimer(c);
    return 0;
  });
  SetBehaviour(d, [&](WINDOW* self, uint32_t m, intptr_t, intptr_t, intptr_t) -> intptr_t {
    if (m == MSG_TIMER) {
      Window_KillTimer(self);
      Window_SetTimer(self, 0, 0);
    }
    return 0;
  });
  ClearEvents();
  Frame();
  EXPECT_EQ((std::vector<std::string>{"a:MSG_TIMER", "b:MSG_TIMER", "d:MSG_TIMER"}),
            EventList(MSG_TIMER));
  // A handler that destroys a later window with a timer.
  SetBehaviour(a, [&](WINDOW*, uint32_t m, intptr_t, intptr_t, intptr_t) -> intptr_t {
    if (m == MSG_TIMER && Window_IsValid(b)) Window_Destroy(b);
    return 0;
  });
  ClearEvents();
  Frame();
  EXPECT_EQ((std::vector<std::string>{"a:MSG_TIMER", "d:MSG_TIMER"}), EventList(MSG_TIMER));
  ClearEvents();
  Frame();
  EXPECT_EQ((std::vector<std::string>{"a:MSG_TIMER", "d:MSG_TIMER"}), EventList(MSG_TIMER));
  Window_Destroy(a);
  Window_Destroy(c);
  Window_Destroy(d);
}

TEST_F(RedrawTest, TimerRemovedDuringANestedPassIsNotFollowed) {
  // a's handler removes its own timer and runs a pass of its own (as a
  // modal loop would), whose handlers fire after the removal.
  WINDOW* a = Make("a");
  WINDOW* b = Make("b");
  for (WINDOW* w : {a, b}) Window_SetTimer(w, 0, 0);
  SetBehaviour(a, [&](WINDOW* self, uint32_t m, intptr_t, intptr_t, intptr_t) -> intptr_t {
    if (m == MSG_TIMER) {
      Window_KillTimer(self);
      g_now += 16000;
      Window_RunTimers();
    }
    return 0;
  });
  ClearEvents();
  Frame();
  EXPECT_EQ((std::vector<std::string>{"a:MSG_TIMER", "b:MSG_TIMER"}), EventList(MSG_TIMER));
  ClearEvents();
  Frame();
  EXPECT_EQ(std::vector<std::string>{"b:MSG_TIMER"}, EventList(MSG_TIMER));
  Window_Destroy(a);
  Window_Destroy(b);
}

TEST_F(RedrawTest, CaretMessageComesOnTheFirstFrameAfter500Milliseconds) {
  WINDOW* field = Make("field");
  Window_SetFocus(field, 0);
  Window_ResetCaretBlink();
  std::vector<int32_t> carets;
  for (int32_t f = 1; f <= 100; ++f) {
    if (f == 40) Window_ResetCaretBlink();  // a key: the caret stays steady
    ClearEvents();
    Frame(16);
    if (!EventList(MSG_CARET).empty()) carets.push_back(f);
  }
  // 32 frames of 16 ms are the first to pass 500 ms; the reset at frame 40
  // (39 frames in) starts the period again.
  EXPECT_EQ((std::vector<int32_t>{32, 71}), carets);
  Window_Destroy(field);
}

// ---------------------------------------------------------------------------
// Hints.

class HintTest : public RedrawTest {
 protected:
  void SetUp() override {
    RedrawTest::SetUp();
    top = Make("top", nullptr, 0, WindowLayout_Of(0, 0, 400, 300));
    plain = Make("plain", top, 0, WindowLayout_Of(10, 10, 50, 50));
    first = Make("first", top, 0, WindowLayout_Of(100, 10, 50, 50));
    second = Make("second", top, 0, WindowLayout_Of(200, 10, 50, 50));
    Window_SetHint(first, "one");
    Window_SetHint(second, "two");
    Window_EnableHints(1);
  }
  void TearDown() override {
    Window_Destroy(top);
    RedrawTest::TearDown();
  }
  void MoveTo(int32_t x, int32_t y) { Window_DispatchInput(MSG_MOUSEMOVE, x, y); }
  std::string HintText() {
    WINDOW* hint = Window_GetHintWindow();
    return hint ? Window_GetText(hint, nullptr)->c_str() : "";
  }
  WINDOW* top = nullptr;
  WINDOW* plain = nullptr;
  WINDOW* first = nullptr;
  WINDOW* second = nullptr;
};

TEST_F(HintTest, HintShowsOnTheFirstFrameAfter700Milliseconds) {
  MoveTo(120, 30);
  int32_t shownAt = 0;
  for (int32_t f = 1; f <= 60 && !shownAt; ++f) {
    Frame(16);
    if (Window_GetHintWindow()) shownAt = f;
  }
  EXPECT_EQ(44, shownAt);  // 44 x 16 = 704 ms
  EXPECT_EQ("one", HintText());
  EXPECT_EQ(first, Window_GetHintOwner());
}

TEST_F(HintTest, HintShowsAtOnceWithin800MillisecondsOfTheLastClose) {
  struct Case {
    int32_t msAfterClose;
    bool atOnce;
  } cases[] = {{100, true}, {799, true}, {800, false}, {2000, false}};
  for (const Case& c : cases) {
    MoveTo(120, 30);
    Window_ShowHoverHint();
    ASSERT_EQ("one", HintText());
    MoveTo(30, 30);  // over a window without hint: the hint closes
    ASSERT_EQ(nullptr, Window_GetHintWindow());
    g_now += int64_t(c.msAfterClose) * 1000;
    MoveTo(220, 30);
    EXPECT_EQ(c.atOnce ? "two" : "", HintText()) << c.msAfterClose;
    EXPECT_EQ(c.atOnce ? 0 : 1, Window_IsHintPending()) << c.msAfterClose;
    Window_ShowHint(nullptr, nullptr);
    MoveTo(30, 30);
    g_now += 5000000;
  }
}

TEST_F(HintTest, HintIsPlacedInsideTheClientAreaBelowOrAboveItsOwner) {
  struct Case {
    WindowRect owner;
    const char* text;
    WindowRect expected;
  } cases[] = {
      // Centred below: width 3 x 8 + 4, height 12 + 4.
      {{100, 100, 50, 20}, "abc", {(100 + (50 - 28) / 2), 120, 28, 16}},
      // Near the right edge: shifted left to end at the client edge.
      {{380, 10, 20, 20}, "abcdefgh", {400 - 68, 30, 68, 16}},
      // Near the left edge: never before 0.
      {{0, 10, 10, 20}, "abcdefgh", {0, 30, 68, 16}},
      // Near the bottom: above the owner.
      {{10, 285, 20, 10}, "abc", {6, 285 - 16, 28, 16}},
  };
  for (const Case& c : cases) {
    WINDOW* owner = Make("owner", top, 0,
                         WindowLayout_Of(c.owner.x, c.owner.y, c.owner.width, c.owner.height));
    Window_ShowHint(owner, c.text);
    WINDOW* hint = Window_GetHintWindow();
    ASSERT_NE(nullptr, hint);
    EXPECT_EQ(top, hint->owner);
    EXPECT_TRUE(hint->rect == c.expected) << c.text << " " << Str(hint->rect);
    EXPECT_EQ(0xF0u, hint->flags & WF_APPLICATION);  // centre, middle
    ASSERT_NE(nullptr, Window_GetFont(hint));
    EXPECT_EQ(10, AsFake(Window_GetFont(hint))->size);
    Window_Destroy(owner);
    EXPECT_EQ(nullptr, Window_GetHintWindow());
  }
}

TEST_F(HintTest, HintClassTakesItsTextAsTheWindowSystemPassesIt) {
  Window_ShowHint(first, "created");
  WINDOW* hint = Window_GetHintWindow();
  ASSERT_NE(nullptr, hint);
  EXPECT_NE(0u, hint->flags & WF_NOFOCUS);
  EXPECT_EQ(-1, Window_SendMessage(hint, MSG_MOUSE_HIT, 0, 0, 0));
  ASSERT_EQ(1u, g_labels.size());
  EXPECT_EQ("created", g_labels[0]->text);
  EXPECT_EQ(10, g_labels[0]->fontSize);
  // Window_SetText hands the text over as a string object.
  Window_SetText(hint, "changed");
  EXPECT_EQ("changed", HintText());
  EXPECT_EQ("changed", g_labels[0]->text);
  cstring<64> copy;
  Window_GetText(hint, &copy);
  EXPECT_STREQ("changed", copy.c_str());
  // A new hint text of the owner shows the hint again with it.
  Window_SetHint(first, "renamed");
  ASSERT_NE(nullptr, Window_GetHintWindow());
  EXPECT_EQ("renamed", HintText());
}

TEST_F(HintTest, HintPaintsBackgroundFrameAndCentredLabel) {
  ASSERT_EQ(1, Render_Install(&kRecordingBackend, 1.0f));
  Window_ShowHint(first, "abc");  // 28 x 16
  WINDOW* hint = Window_GetHintWindow();
  ASSERT_NE(nullptr, hint);
  CleanFrame();
  std::vector<std::string> fills = DrawsStartingWith("fill");
  const std::string at = "@" + std::to_string(hint->originX) + "," + std::to_string(hint->originY);
  std::vector<std::string> expected = {
      "fill (0,0,28,16) 807A5F" + at, "fill (0,0,28,1) 0" + at, "fill (0,0,1,16) 0" + at,
      "fill (27,0,1,16) 0" + at,      "fill (0,15,28,1) 0" + at,
  };
  ASSERT_GE(fills.size(), expected.size());
  EXPECT_EQ(expected, std::vector<std::string>(fills.end() - 5, fills.end()));
  ASSERT_EQ(1u, g_labels.size());
  EXPECT_TRUE(g_labels[0]->box == (WindowRect{0, 0, 26, 14}));
  EXPECT_EQ(0xF0u, g_labels[0]->alignment);
  EXPECT_EQ(std::vector<std::string>{"abc@1,1#0"}, g_labelDraws);
}

}  // namespace
