// Modal loops, their ends, nesting and the frame hook. The fixture's frame
// step never waits; frame actions play the part of input handlers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/host/host_testing.h"
#include "window/window.h"
#include "window/window_helper.h"
#include "platform/host/clock.h"
#include "window/window_testing.h"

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
  struct Context {
    int* calls;
  } ctx{&calls};
  auto stopAtThree = [](WINDOW*, void* user) -> int32_t {
    return ++*static_cast<Context*>(user)->calls < 3 ? 1 : 0;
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

// The built-in step against a fake clock: its sleep advances the clock by
// what it asks for, plus any lateness a test injects, so the pace is
// checked exactly and without waiting.
struct FakeFrameClock {
  static int64_t now;
  static int64_t lateBy;  // added to the next sleep only (a loaded machine)
  static std::vector<int64_t> sleeps;
  static int64_t Source() { return now; }
  static void Sleep(int64_t microseconds) {
    sleeps.push_back(microseconds);
    now += microseconds + lateBy;
    lateBy = 0;
  }
};
int64_t FakeFrameClock::now = 0;
int64_t FakeFrameClock::lateBy = 0;
std::vector<int64_t> FakeFrameClock::sleeps;

class WindowFrameStep : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeFrameClock::now = 5000000;
    FakeFrameClock::lateBy = 0;
    FakeFrameClock::sleeps.clear();
    Window_SetFrameStep(nullptr);
    Clock_SetTimeSource(FakeFrameClock::Source);
    Window_SetFrameSleep(FakeFrameClock::Sleep);
  }
  void TearDown() override {
    Window_SetFrameSleep(nullptr);
    Clock_SetTimeSource(nullptr);
  }
  static constexpr double kPeriod = 16666.666666666668;
  // How far the clock is from grid point `frames` of the grid anchored at
  // start, in microseconds (the step rounds its waits to whole microseconds).
  static double FromGrid(int64_t start, int frames) {
    return double(FakeFrameClock::now) - (double(start) + frames * kPeriod);
  }
};

// Deadlines lie a whole number of periods after the first step's start:
// each step returns at its deadline, never before it and never a frame late.
TEST_F(WindowFrameStep, BuiltInStepKeepsTheFramePace) {
  ::WindowFrameStep step = Window_GetFrameStep();
  ASSERT_NE(nullptr, step);
  int64_t start = FakeFrameClock::now;
  for (int frame = 1; frame <= 600; ++frame) {
    ASSERT_EQ(1, step());
    ASSERT_GE(FromGrid(start, frame), 0.0) << "frame " << frame;
    ASSERT_LE(FromGrid(start, frame), 1.0) << "frame " << frame;
    // Work inside the frame shortens the next wait, not the pace.
    FakeFrameClock::now += 3000;
  }
  // Work took 3 ms of every frame; each step slept only the rest.
  EXPECT_EQ(600u, FakeFrameClock::sleeps.size());
  EXPECT_LE(FakeFrameClock::sleeps.back(), 16667 - 3000 + 1);
}

// A step that starts 50 ms after its deadline (a long redraw) runs at once
// and moves the deadline to the first grid point after now: no frames are
// run back to back to catch up.
TEST_F(WindowFrameStep, LateFramesAreSkippedNotCaughtUp) {
  ::WindowFrameStep step = Window_GetFrameStep();
  int64_t start = FakeFrameClock::now;
  ASSERT_EQ(1, step());
  ASSERT_NEAR(0.0, FromGrid(start, 1), 1.0);
  FakeFrameClock::now += 50000;  // deadline 2 lies at 33.3 ms, now is 66.7 ms
  size_t sleepsBefore = FakeFrameClock::sleeps.size();
  ASSERT_EQ(1, step());
  EXPECT_EQ(sleepsBefore, FakeFrameClock::sleeps.size());  // ran at once
  ASSERT_EQ(1, step());
  EXPECT_NEAR(0.0, FromGrid(start, 5), 1.0);  // 66.7 ms lies past grid point 4
  // A sleep that overruns (a loaded machine) does not shift the grid.
  FakeFrameClock::lateBy = 4000;
  ASSERT_EQ(1, step());
  EXPECT_NEAR(4000.0, FromGrid(start, 6), 1.0);
  ASSERT_EQ(1, step());
  EXPECT_NEAR(0.0, FromGrid(start, 7), 1.0);
}

// A clock that stands still cannot hang the step.
TEST_F(WindowFrameStep, StillClockDoesNotHang) {
  static int32_t sleeps = 0;
  sleeps = 0;
  Window_SetFrameSleep([](int64_t) { ++sleeps; });
  ::WindowFrameStep step = Window_GetFrameStep();
  EXPECT_EQ(1, step());
  EXPECT_EQ(1000, sleeps);
}

// With the system clock and sleep: three steps never take less than three
// frames (the waits end at deadlines a whole period apart, the first a
// period after the start). No upper bound: a loaded machine may be late.
TEST(WindowFrameStepSystem, WaitsForTheDeadlines) {
  Window_SetFrameStep(nullptr);
  Window_SetFrameSleep(nullptr);
  ::WindowFrameStep step = Window_GetFrameStep();
  int64_t start = Clock_CounterMicroseconds();
  EXPECT_EQ(1, step());
  EXPECT_EQ(1, step());
  EXPECT_EQ(1, step());
  int64_t elapsed = Clock_CounterMicroseconds() - start;
  EXPECT_GE(elapsed, 3 * 16666);
}

}  // namespace
