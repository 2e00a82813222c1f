// Modal loops, their ends, nesting and the frame hook. The fixture's frame
// step never waits; frame actions play the part of input handlers.
#include <gtest/gtest.h>

#include <vector>

#include "platform/window.h"
#include "platform/window_helper.h"
#include "platform/host/clock.h"

using namespace wintest;

namespace {

class WindowModalTest : public WindowTest {};

int32_t Keep(WINDOW*, void*) { return 1; }

TEST_F(WindowModalTest, EndModalResultIsReturnedAfterTheFrame) {
  WINDOW* dialog = Make("dialog");
  SetFrameActions({
      [] { return 1; },
      [dialog] {
        Window_EndModal(dialog, 5);  // a button handler inside the frame
        return 1;
      },
  });
  EXPECT_EQ(5, Window_RunModal(dialog, 0, nullptr, nullptr));
  EXPECT_EQ(2, FramesRun());
  EXPECT_EQ(nullptr, Window_GetModal());
  EXPECT_FALSE(Window_GetFlags(dialog) & WF_MODAL);
  EXPECT_TRUE(Window_IsValid(dialog));  // the caller destroys it
}

TEST_F(WindowModalTest, DestroyedDialogReturnsZero) {
  WINDOW* dialog = Make("dialog");
  SetFrameActions({[dialog] {
    Window_EndModal(dialog, 5);
    Window_Destroy(dialog);
    return 1;
  }});
  EXPECT_EQ(0, Window_RunModal(dialog, 0, nullptr, nullptr));
  EXPECT_EQ(nullptr, Window_GetModal());
}

TEST_F(WindowModalTest, CallbackAndQuitEndTheLoop) {
  WINDOW* dialog = Make("dialog");
  int calls = 0;
  struct Ctx {
    int* calls;
  } ctx{&calls};
  auto stopAtThree = [](WINDOW*, void* user) -> int32_t {
    return ++*static_cast<Ctx*>(user)->calls < 3 ? 1 : 0;
  };
  EXPECT_EQ(0, Window_RunModal(dialog, 0, stopAtThree, &ctx));
  EXPECT_EQ(3, calls);
  // The program quitting ends the loop at once.
  SetFrameActions({[] { return 1; }, [] { return 0; }});
  int before = FramesRun();
  EXPECT_EQ(0, Window_RunModal(dialog, 0, Keep, nullptr));
  EXPECT_EQ(before + 2, FramesRun());
  EXPECT_EQ(0, Window_RunModal(nullptr, 0, Keep, nullptr));
}

TEST_F(WindowModalTest, NestedLoops) {
  WINDOW* outer = Make("outer");
  WINDOW* inner = Make("inner");
  std::vector<WINDOW*> modalSeen;
  int32_t innerResult = -1;
  SetFrameActions({
      [&] {
        modalSeen.push_back(Window_GetModal());
        // A button of the outer dialog opens the inner one.
        SetFrameActions({
            [&] {
              modalSeen.push_back(Window_GetModal());
              EXPECT_EQ(0, Window_IsInsideModal(outer));
              EXPECT_EQ(1, Window_IsInsideModal(inner));
              Window_EndModal(inner, 7);
              return 1;
            },
            [&] {
              modalSeen.push_back(Window_GetModal());
              Window_EndModal(outer, 3);
              return 1;
            },
        });
        innerResult = Window_RunModal(inner, 0, nullptr, nullptr);
        modalSeen.push_back(Window_GetModal());
        return 1;
      },
  });
  EXPECT_EQ(3, Window_RunModal(outer, 0, nullptr, nullptr));
  EXPECT_EQ(7, innerResult);
  EXPECT_EQ((std::vector<WINDOW*>{outer, inner, outer, outer}), modalSeen);
  EXPECT_EQ(nullptr, Window_GetModal());
}

TEST_F(WindowModalTest, InnerResultDoesNotLeakIntoOuter) {
  WINDOW* outer = Make("outer");
  WINDOW* inner = Make("inner");
  SetFrameActions({
      [&] {
        SetFrameActions({[&] {
          Window_EndModal(inner, 9);
          return 1;
        }});
        EXPECT_EQ(9, Window_RunModal(inner, 0, nullptr, nullptr));
        return 1;
      },
  });
  // The outer loop ends by its callback: the current result is the outer's
  // own (0), not the inner dialog's 9.
  int calls = 0;
  auto twice = [](WINDOW*, void* user) -> int32_t { return ++*static_cast<int*>(user) < 2; };
  EXPECT_EQ(0, Window_RunModal(outer, 0, twice, &calls));
}

TEST_F(WindowModalTest, FrameHookRunsEveryFrameAndMayDestroy) {
  WINDOW* dialog = Make("dialog");
  struct Hook {
    int frames = 0;
    WINDOW* seen = nullptr;
  } hook;
  Window_SetFrameHook(
      [](WINDOW* w, void* user) -> int32_t {
        Hook* h = static_cast<Hook*>(user);
        h->seen = w;
        if (++h->frames == 3) Window_Destroy(w);
        return 0;
      },
      &hook);
  EXPECT_EQ(0, Window_RunModal(dialog, 0, Keep, nullptr));
  EXPECT_EQ(3, hook.frames);
  EXPECT_EQ(dialog, hook.seen);
  // The main loop's call: the given window, else the modal one.
  WINDOW* main = Make("main");
  EXPECT_EQ(0, Window_RunFrameHook(main));
  EXPECT_EQ(main, hook.seen);
  Window_SetFrameHook(nullptr, nullptr);
  EXPECT_EQ(reinterpret_cast<intptr_t>(main), Window_RunFrameHook(main));
  EXPECT_EQ(0, Window_RunFrameHook(nullptr));
}

TEST_F(WindowModalTest, BeginModalAndInsideModal) {
  WINDOW* dialog = Make("dialog");
  WINDOW* button = Make("button", dialog);
  WINDOW* other = Make("other");
  EXPECT_EQ(1, Window_IsInsideModal(other));  // no modal window
  EXPECT_NE(0, Window_BeginModal(dialog));
  EXPECT_EQ(dialog, Window_GetModal());
  EXPECT_EQ(1, Window_IsInsideModal(dialog));
  EXPECT_EQ(1, Window_IsInsideModal(button));
  EXPECT_EQ(0, Window_IsInsideModal(other));
  Window_EndModal(dialog, 1);
  Window_Destroy(dialog);
  EXPECT_EQ(nullptr, Window_GetModal());
  EXPECT_EQ(0, Window_IsInsideModal(button));  // stale
}

TEST(WindowFrameStep, BuiltInStepKeepsTheFramePace) {
  Window_SetFrameStep(nullptr);
  WindowFrameStep step = Window_GetFrameStep();
  ASSERT_NE(nullptr, step);
  // Deadlines lie at least a frame apart, the first a frame after the
  // start, so three steps never take less than three frames (a late step
  // only shortens the next wait, never the sum).
  int64_t start = Clock_CounterMicroseconds();
  EXPECT_EQ(1, step());
  EXPECT_EQ(1, step());
  EXPECT_EQ(1, step());
  int64_t elapsed = Clock_CounterMicroseconds() - start;
  EXPECT_GE(elapsed, 3 * 16667 - 3000);
  EXPECT_LT(elapsed, 2000000);
}

}  // namespace
