// The frame step over an injected clock and a wait that does not sleep:
// the 60 Hz grid without drift, skipped frames, the quit request, the
// modifier poll, close signals, and the frame load measured once a pass.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "app/app_frame.h"
#include "app/app_testing.h"
#include "platform/host/clock.h"
#include "platform/host/host_testing.h"
#include "platform/host/instance.h"
#include "platform/host/oswindow.h"
#include "platform/host/oswindow_headless_testing.h"
#include "platform/host/session.h"
#include "platform/keys.h"
#include "window/window.h"

namespace {

int64_t g_now = 0;
int64_t FakeNow() { return g_now; }

struct WaitLog {
  std::vector<uint32_t> timeouts;
  int32_t modifiers = 0;
  int32_t quitAfter = -1;  // posts a quit during that wait (0-based)
  int32_t answer = 0;
};

// Lets the time pass that the step asked to wait.
int32_t FakeWait(void* user, uint32_t timeoutMs) {
  WaitLog* log = static_cast<WaitLog*>(user);
  if (int32_t(log->timeouts.size()) == log->quitAfter) Os_PostQuit(0);
  log->timeouts.push_back(timeoutMs);
  g_now += int64_t(timeoutMs) * 1000;
  return log->answer;
}

int32_t FakeModifiers(void* user) { return static_cast<WaitLog*>(user)->modifiers; }

int32_t g_pumps = 0;
void CountFramePump(void*) { ++g_pumps; }

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000000;
    Clock_SetTimeSource(FakeNow);
    FrameWaitSeam seam;
    seam.wait = FakeWait;
    seam.modifiers = FakeModifiers;
    seam.pump = CountFramePump;
    seam.user = &log;
    g_pumps = 0;
    Platform_SetFrameWait(&seam);
    Platform_ResetFrame();
    Os_ResetSession();
  }
  void TearDown() override {
    Window_ShutdownSystem();
    OsHeadless_Reset();
    Platform_SetFrameWait(nullptr);
    Platform_ResetFrame();
    Os_ResetSession();
    Os_RemoveCloseSignals();
    Clock_SetTimeSource(nullptr);
  }
  WaitLog log;
};

TEST_F(FrameTest, SixHundredFramesStayOnTheGrid) {
  ASSERT_EQ(1, Platform_Frame());
  const double first = Platform_GetFrameDeadline() - FRAME_PERIOD_US;  // the anchor's deadline
  EXPECT_DOUBLE_EQ(1000000.0 + 2 * FRAME_PERIOD_US, Platform_GetFrameDeadline());
  for (int32_t i = 1; i < 600; ++i) ASSERT_EQ(1, Platform_Frame());
  // After 600 steps the deadline is the first one plus 600 periods.
  EXPECT_NEAR(first + 600 * FRAME_PERIOD_US, Platform_GetFrameDeadline(), 1e-6);
  // Each step waited once, with a time-out rounded up to whole ms, and the
  // clock never ran ahead of the grid by a whole frame.
  EXPECT_EQ(600u, log.timeouts.size());
  for (uint32_t t : log.timeouts) {
    EXPECT_GE(t, 16u);
    EXPECT_LE(t, 17u);
  }
  EXPECT_LT(double(g_now), Platform_GetFrameDeadline());
  EXPECT_GT(double(g_now), Platform_GetFrameDeadline() - FRAME_PERIOD_US);
}

TEST_F(FrameTest, LateFrameSkipsToTheNextGridPoint) {
  ASSERT_EQ(1, Platform_Frame());
  const double deadline = Platform_GetFrameDeadline();
  const size_t waits = log.timeouts.size();
  // A long redraw: the next step starts 50 ms after its deadline.
  g_now = int64_t(deadline) + 50000;
  ASSERT_EQ(1, Platform_Frame());
  // A late step does not wait, but it reads the input that came (a wait
  // of no time).
  ASSERT_EQ(waits + 1, log.timeouts.size()) << "a late step reads the input";
  EXPECT_EQ(0u, log.timeouts.back()) << "a late step does not wait";
  EXPECT_EQ(int64_t(deadline) + 50000, g_now);
  EXPECT_NEAR(deadline + 3 * FRAME_PERIOD_US, Platform_GetFrameDeadline(), 1e-6);
  EXPECT_GT(Platform_GetFrameDeadline(), double(g_now));
  // The next step waits for that grid point only.
  ASSERT_EQ(1, Platform_Frame());
  EXPECT_EQ(waits + 2, log.timeouts.size());
  EXPECT_GT(log.timeouts.back(), 0u);
  EXPECT_NEAR(deadline + 4 * FRAME_PERIOD_US, Platform_GetFrameDeadline(), 1e-6);
}

// A run of frames that each take longer than a period (a heavy page drawn
// slowly): every step is late, and every step still reads the input. A
// click must not wait for a short frame that never comes.
TEST_F(FrameTest, EveryStepOfARunOfLongFramesReadsTheInput) {
  ASSERT_EQ(1, Platform_Frame());
  for (int32_t i = 0; i < 10; ++i) {
    g_now += 20000;  // the redraw pass took 20 ms
    const size_t reads = log.timeouts.size();
    ASSERT_EQ(1, Platform_Frame());
    ASSERT_EQ(reads + 1, log.timeouts.size()) << "step " << i << " read no input";
    EXPECT_EQ(0u, log.timeouts.back()) << "step " << i << " waited";
    EXPECT_GT(Platform_GetFrameDeadline(), double(g_now));
  }
}

// Long work between two frames (a load of many windows) reads the input
// through the frame's pump a frame period after the frame read it, and
// every period after that, without waiting and without delivering it: the
// next frame does.
TEST_F(FrameTest, LongWorkReadsTheInputAFramePeriodAfterTheFrameDid) {
  Window_SetInputPump(Platform_PumpInput);
  ASSERT_EQ(1, Platform_Frame());
  const size_t waits = log.timeouts.size();
  g_now += 10000;
  EXPECT_EQ(0, Window_PumpInput()) << "the frame read the input 10 ms ago";
  g_now += 7000;
  EXPECT_EQ(1, Window_PumpInput());
  EXPECT_EQ(0, Window_PumpInput());
  g_now += 16000;
  EXPECT_EQ(0, Window_PumpInput());
  g_now += 1000;
  EXPECT_EQ(1, Window_PumpInput());
  EXPECT_EQ(2, g_pumps);
  EXPECT_EQ(waits, log.timeouts.size()) << "the pump neither waits nor delivers";
  // The next frame reads (and delivers) the input; the work after it reads
  // again a period later.
  ASSERT_EQ(1, Platform_Frame());
  EXPECT_EQ(waits + 1, log.timeouts.size());
  EXPECT_EQ(0, Window_PumpInput());
  Window_SetInputPump(nullptr);
  g_now += 100000;
  EXPECT_EQ(0, Window_PumpInput()) << "no pump installed";
  EXPECT_EQ(2, g_pumps);
}

// A late step whose reading of the input meets the system's request to
// end asks the main window to close, as a waiting step does.
TEST_F(FrameTest, ALateStepThatReadsACloseRequestPassesItOn) {
  ASSERT_EQ(1, Platform_Frame());
  g_now = int64_t(Platform_GetFrameDeadline()) + 50000;
  log.answer = -1;
  ASSERT_EQ(1, Platform_Frame());
  EXPECT_EQ(1, Os_IsQuitPosted()) << "with no window open, the close request quits";
}

TEST_F(FrameTest, QuitEndsThisStepAndEveryLaterOneWithoutWaiting) {
  log.quitAfter = 2;
  EXPECT_EQ(1, Platform_Frame());
  EXPECT_EQ(1, Platform_Frame());
  EXPECT_EQ(0, Platform_Frame());
  const size_t waits = log.timeouts.size();
  const double deadline = Platform_GetFrameDeadline();
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(0, Platform_Frame());
  EXPECT_EQ(waits, log.timeouts.size());
  EXPECT_EQ(0, Platform_WaitFrame());
  // Left early by the quit, the deadline stays.
  EXPECT_EQ(deadline, Platform_GetFrameDeadline());
}

TEST_F(FrameTest, QuitPostedFromAnotherThreadIsSeen) {
  std::thread other([] { Os_PostQuit(3); });
  other.join();
  EXPECT_EQ(0, Platform_Frame());
  EXPECT_EQ(3, Os_GetQuitCode());
  EXPECT_TRUE(log.timeouts.empty());
}

TEST_F(FrameTest, ModifierPollReportsWhatTheKeyEventsMissed) {
  ASSERT_EQ(1, Window_InitSystem());
  log.modifiers = OS_MOD_SHIFT;
  Platform_Frame();
  EXPECT_EQ(1, Key_IsDown(KEY_SHIFT));
  log.modifiers = OS_MOD_CONTROL;
  Platform_Frame();
  EXPECT_EQ(0, Key_IsDown(KEY_SHIFT));
  EXPECT_EQ(1, Key_IsDown(KEY_CONTROL));
  // AltGr: Alt is reported down and the Control the system adds goes up.
  log.modifiers = OS_MOD_CONTROL | OS_MOD_ALT;
  Platform_Frame();
  EXPECT_EQ(1, Key_IsDown(KEY_ALT));
  EXPECT_EQ(0, Key_IsDown(KEY_CONTROL));
  log.modifiers = 0;
  Platform_Frame();
  EXPECT_EQ(0, Key_IsDown(KEY_ALT));
}

struct CloseLog {
  int32_t closes = 0;
  int32_t programRequests = 0;  // closes seen as a close request of the program
};
CloseLog g_closeLog;

intptr_t CountClose(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == MSG_CLOSE) {
    ++g_closeLog.closes;
    g_closeLog.programRequests += Platform_IsProgramCloseRequest();
    return 1;
  }
  return Window_DefaultMessageProc(window, message, a, b, c);
}

TEST_F(FrameTest, CloseSignalBecomesACloseRequestOfTheMainWindow) {
  ASSERT_EQ(1, Window_InitSystem());
  WINDOW* main = Window_Create("BKG", "main", WindowLayout_Of(0, 0, 100, 100), nullptr, 0, {});
  ASSERT_NE(nullptr, main);
  main->messageProc = CountClose;
  g_closeLog = {};
  Os_InstallCloseSignals();
  raise(SIGTERM);
  EXPECT_EQ(1, Platform_Frame());
  EXPECT_EQ(1, g_closeLog.closes);
  raise(SIGINT);
  EXPECT_EQ(1, Platform_Frame());
  EXPECT_EQ(2, g_closeLog.closes);
  EXPECT_EQ(1, Platform_Frame());
  EXPECT_EQ(2, g_closeLog.closes);
  // The driver reporting that the system asks the program to end is a
  // close request too.
  log.answer = -1;
  EXPECT_EQ(1, Platform_Frame());
  EXPECT_EQ(3, g_closeLog.closes);
  // Each of them was the program's close request; a window's own close is
  // not, and the mark does not outlast the request.
  EXPECT_EQ(3, g_closeLog.programRequests);
  Window_SendMessage(main, MSG_CLOSE, 0, 0, 0);
  EXPECT_EQ(4, g_closeLog.closes);
  EXPECT_EQ(3, g_closeLog.programRequests);
  EXPECT_EQ(0, Platform_IsProgramCloseRequest());
}

TEST_F(FrameTest, CloseSignalWithoutWindowsQuits) {
  Os_InstallCloseSignals();
  raise(SIGTERM);
  EXPECT_EQ(0, Platform_Frame());
  EXPECT_EQ(0, Platform_Frame());
}


TEST_F(FrameTest, FrameLoadIsMeasuredOncePerPass) {
  ASSERT_EQ(1, Window_InitSystem());
  WINDOW* a = Window_Create("BKG", "a", WindowLayout_Of(0, 0, 50, 50), nullptr, 0, {});
  WINDOW* b = Window_Create("BKG", "b", WindowLayout_Of(100, 0, 50, 50), nullptr, 0, {});
  ASSERT_TRUE(a && b);
  Window_Show(a, 1, 0);
  Window_Show(b, 1, 0);
  Clock_Start();
  // Both windows present every frame: the load stays one frame period.
  for (int32_t i = 0; i < 20; ++i) {
    Window_Invalidate(a, 1);
    Window_Invalidate(b, 1);
    uint32_t before = OsWindow_GetPresentCount();
    Platform_Frame();
    ASSERT_EQ(before + 2, OsWindow_GetPresentCount()) << "both windows present";
  }
  FrameStats stats = {};
  const FrameStats* own = Display_GetFrameLoad(&stats);
  EXPECT_NEAR(1.0f, stats.load, 0.08f);
  EXPECT_EQ(own->load, stats.load);
  // Presents on every other frame: about 2.
  for (int32_t i = 0; i < 20; ++i) {
    if (i % 2 == 0) Window_Invalidate(a, 1);
    Platform_Frame();
  }
  EXPECT_NEAR(2.0f, Display_GetFrameLoad(nullptr)->load, 0.15f);
}

std::vector<std::string> g_opened;

intptr_t RecordOpen(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == MSG_DOCUMENT_OPEN) {
    g_opened.push_back(std::string(reinterpret_cast<const char*>(a), size_t(b)));
    return 1;
  }
  return Window_DefaultMessageProc(window, message, a, b, c);
}

TEST_F(FrameTest, LaterStartsRequestsBecomeDocumentOpenMessages) {
  char folder[] = "/tmp/orvex-frame-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder));
  setenv("XDG_RUNTIME_DIR", folder, 1);
  ASSERT_EQ(1, Window_InitSystem());
  WINDOW* main = Window_Create("BKG", "main", WindowLayout_Of(0, 0, 100, 100), nullptr, 0, {});
  ASSERT_NE(nullptr, main);
  main->messageProc = RecordOpen;
  g_opened.clear();

  // The later start is forked before this process becomes the instance,
  // and hands over once it is.
  int go[2];
  ASSERT_EQ(0, pipe(go));
  const uint32_t code = FourCC("TFRM");
  pid_t later = fork();
  if (later == 0) {
    char ready;
    close(go[1]);
    if (read(go[0], &ready, 1) != 1) _exit(2);
    char program[] = "orvex-test";
    char document[] = "/data/Song \xC3\xA9.qbml";
    char* argv[] = {program, document, nullptr};
    _exit(Platform_CheckSingleInstance(2, argv, code) == 0 ? 0 : 3);
  }
  close(go[0]);
  char program[] = "orvex-test";
  char* argv[] = {program, nullptr};
  ASSERT_EQ(1, Platform_CheckSingleInstance(1, argv, code));
  ASSERT_EQ(1, write(go[1], "g", 1));
  close(go[1]);
  int status = 0;
  ASSERT_EQ(later, waitpid(later, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(0, WEXITSTATUS(status));

  // The hand-over was acknowledged: the requests are queued now.
  EXPECT_EQ(1, Platform_Frame());
  Platform_EndSingleInstance();
  ASSERT_EQ(1u, g_opened.size());
  EXPECT_EQ("/data/Song \xC3\xA9.qbml", g_opened[0]);
  EXPECT_EQ(1, Platform_Frame());
  EXPECT_EQ(1u, g_opened.size()) << "each request is taken once";
  unsetenv("XDG_RUNTIME_DIR");
  std::string cleanup = std::string("rm -rf ") + folder;
  EXPECT_EQ(0, system(cleanup.c_str()));
}

}  // namespace
