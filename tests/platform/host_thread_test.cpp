// Threads, priorities, recursive mutexes and events.
#include "platform/host/host_testing.h"
#include "platform/host/thread.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include "platform/host/clock.h"

namespace {

uint32_t ReturnSeven(void*) { return 7; }

uint32_t WaitForEvent(void* event) {
  Os_WaitForObject(static_cast<OSHANDLE*>(event));
  return 1;
}

TEST(Threads, JoinableMoreThanOnceFromManyThreads) {
  OSHANDLE* event = Os_CreateEvent(1, 0);
  OSHANDLE* thread = Os_CreateThread(WaitForEvent, event);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(Os_WaitForObjectTimeout(thread, 20), OS_WAIT_TIMEOUT);
  uint32_t code = 99;
  EXPECT_EQ(Os_GetThreadExitCode(thread, &code), 0);  // still running

  // Three waiters at once, then the thread ends. A waiter that came back
  // before the thread had ended would find no exit code.
  std::atomic<int> woken{0};
  std::atomic<int> early{0};
  std::latch started(3);
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      started.count_down();
      if (Os_WaitForObject(thread) != OS_WAIT_OBJECT_0) return;
      ++woken;
      uint32_t exitCode = 0;
      if (Os_GetThreadExitCode(thread, &exitCode) != 1 || exitCode != 1) ++early;
    });
  started.wait();
  Os_SetEvent(event);
  for (std::thread& w : waiters) w.join();
  EXPECT_EQ(woken.load(), 3);
  EXPECT_EQ(early.load(), 0);

  // And again, later: the wait returns at once.
  EXPECT_EQ(Os_WaitForObject(thread), OS_WAIT_OBJECT_0);
  EXPECT_EQ(Os_WaitForObjectTimeout(thread, 0), OS_WAIT_OBJECT_0);
  EXPECT_EQ(Os_GetThreadExitCode(thread, &code), 1);
  EXPECT_EQ(code, 1u);
  EXPECT_EQ(Os_CloseHandle(thread), 1);
  EXPECT_EQ(Os_CloseHandle(thread), 0);  // gone
  EXPECT_EQ(Os_WaitForObject(thread), OS_WAIT_FAILED);
  EXPECT_EQ(Os_CloseHandle(event), 1);

  OSHANDLE* quick = Os_CreateThread(ReturnSeven, nullptr);
  EXPECT_EQ(Os_WaitForObject(quick), OS_WAIT_OBJECT_0);
  EXPECT_EQ(Os_GetThreadExitCode(quick, &code), 1);
  EXPECT_EQ(code, 7u);
  Os_CloseHandle(quick);
}

TEST(Threads, ClosingARunningThreadLetsItFinish) {
  struct Events {
    OSHANDLE* go;
    OSHANDLE* done;
  } events{Os_CreateEvent(0, 0), Os_CreateEvent(1, 0)};
  OSHANDLE* thread = Os_CreateThread(
      [](void* p) -> uint32_t {
        Events* e = static_cast<Events*>(p);
        Os_WaitForObject(e->go);
        Os_SetEvent(e->done);
        return 0;
      },
      &events);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(Os_CloseHandle(thread), 1);
  Os_SetEvent(events.go);
  EXPECT_EQ(Os_WaitForObjectTimeout(events.done, 60000), OS_WAIT_OBJECT_0);
  // The thread may still be inside Os_SetEvent: closing is safe all the same.
  EXPECT_EQ(Os_CloseHandle(events.done), 1);
  EXPECT_EQ(Os_CloseHandle(events.go), 1);
}

// Handles closed while other threads wait on them: the waits end without
// touching freed memory (AddressSanitizer watches), the event's waiter with
// OS_WAIT_FAILED, the mutex's once its holder lets go. Many rounds, so the
// close lands both before and inside the waits.
TEST(Threads, ClosingWhileOthersWaitIsSafe) {
  for (int round = 0; round < 50; ++round) {
    OSHANDLE* event = Os_CreateEvent(1, 0);
    OSHANDLE* waiting = Os_CreateEvent(0, 0);  // each wait takes its signal
    uint32_t eventResult = 0;
    std::thread eventWaiter([&] {
      Os_SetEvent(waiting);
      eventResult = Os_WaitForObject(event);
    });
    Os_WaitForObject(waiting);
    EXPECT_EQ(Os_CloseHandle(event), 1);
    eventWaiter.join();
    EXPECT_EQ(eventResult, OS_WAIT_FAILED);
    EXPECT_EQ(Os_SetEvent(event), 0);  // the handle is gone

    OSHANDLE* mutex = Os_CreateMutex();
    ASSERT_EQ(Os_LockMutex(mutex), 1);
    uint32_t mutexResult = 0;
    std::thread mutexWaiter([&] {
      Os_SetEvent(waiting);
      mutexResult = Os_WaitForObject(mutex);
    });
    Os_WaitForObject(waiting);
    EXPECT_EQ(Os_CloseHandle(mutex), 1);
    Os_UnlockMutex(mutex);  // the holder lets go (0 when no wait held the record)
    mutexWaiter.join();
    EXPECT_EQ(mutexResult, OS_WAIT_FAILED);
    EXPECT_EQ(Os_LockMutex(mutex), 0);
    Os_CloseHandle(waiting);
  }
}

TEST(Threads, InvalidHandlesAreRefused) {
  EXPECT_EQ(Os_CreateThread(nullptr, nullptr), nullptr);
  EXPECT_EQ(Os_WaitForObject(nullptr), OS_WAIT_FAILED);
  EXPECT_EQ(Os_CloseHandle(nullptr), 0);
  EXPECT_EQ(Os_LockMutex(nullptr), 0);
  EXPECT_EQ(Os_UnlockMutex(nullptr), 0);
  EXPECT_EQ(Os_SetEvent(nullptr), 0);
  EXPECT_EQ(Os_SetThreadPriority(nullptr, 0), 0);
  int notAHandle = 0;
  EXPECT_EQ(Os_WaitForObject(reinterpret_cast<OSHANDLE*>(&notAHandle)), OS_WAIT_FAILED);
  OSHANDLE* mutex = Os_CreateMutex();
  EXPECT_EQ(Os_SetThreadPriority(mutex, 0), 0);  // not a thread
  Os_CloseHandle(mutex);
}

TEST(Threads, PriorityIsBestEffort) {
  OSHANDLE* event = Os_CreateEvent(1, 0);
  OSHANDLE* thread = Os_CreateThread(WaitForEvent, event);
  EXPECT_EQ(Os_SetThreadPriority(thread, OS_PRIORITY_BELOW_NORMAL), 1);  // lowering is always allowed
  EXPECT_EQ(Os_SetThreadPriority(thread, OS_PRIORITY_LOWEST), 1);
  EXPECT_EQ(Os_SetThreadPriority(thread, OS_PRIORITY_IDLE), 1);
  EXPECT_EQ(Os_SetThreadPriority(thread, 7), 0);  // no such level
  Os_SetEvent(event);
  Os_WaitForObject(thread);
  EXPECT_EQ(Os_SetThreadPriority(thread, OS_PRIORITY_LOWEST), 0);  // it has ended
  Os_CloseHandle(thread);
  Os_CloseHandle(event);

  // Raising without the right to: refused with 0, and nothing breaks.
  pid_t pid = fork();
  if (pid == 0) {
    if (getuid() == 0 && setuid(65534) != 0) _exit(90);
    OSHANDLE* e = Os_CreateEvent(1, 0);
    OSHANDLE* t = Os_CreateThread(WaitForEvent, e);
    int32_t raised = Os_SetThreadPriority(t, OS_PRIORITY_TIME_CRITICAL);
    int32_t lowered = Os_SetThreadPriority(t, OS_PRIORITY_LOWEST);
    Os_SetEvent(e);
    Os_WaitForObject(t);
    _exit(raised == 0 && lowered == 1 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Mutexes, RecursiveAndOwned) {
  OSHANDLE* mutex = Os_CreateMutex();
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(Os_LockMutex(mutex), 1);
  EXPECT_EQ(Os_LockMutex(mutex), 1);  // the owner may lock again

  std::atomic<int> state{0};
  OSHANDLE* tried = Os_CreateEvent(1, 0);
  std::thread other([&] {
    EXPECT_EQ(Os_UnlockMutex(mutex), 0);  // not the owner
    state = 1;
    Os_SetEvent(tried);
    EXPECT_EQ(Os_LockMutex(mutex), 1);
    state = 2;
    EXPECT_EQ(Os_UnlockMutex(mutex), 1);
  });
  ASSERT_EQ(Os_WaitForObject(tried), OS_WAIT_OBJECT_0);
  EXPECT_EQ(Os_UnlockMutex(mutex), 1);
  // Still held once: another thread cannot take it.
  uint32_t probe = 0;
  std::thread([&] { probe = Os_WaitForObjectTimeout(mutex, 0); }).join();
  EXPECT_EQ(probe, OS_WAIT_TIMEOUT);
  EXPECT_NE(state.load(), 2);
  EXPECT_EQ(Os_UnlockMutex(mutex), 1);
  other.join();
  EXPECT_EQ(state.load(), 2);
  Os_CloseHandle(tried);
  EXPECT_EQ(Os_WaitForObjectTimeout(mutex, 10), OS_WAIT_OBJECT_0);  // a wait locks it
  EXPECT_EQ(Os_UnlockMutex(mutex), 1);
  EXPECT_EQ(Os_CloseHandle(mutex), 1);
}

TEST(Events, ManualAndAutoReset) {
  OSHANDLE* manual = Os_CreateEvent(1, 0);
  std::atomic<int> woken{0};
  std::latch started(3);
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      started.count_down();
      if (Os_WaitForObject(manual) == OS_WAIT_OBJECT_0) ++woken;
    });
  started.wait();
  Os_SetEvent(manual);
  for (std::thread& w : waiters) w.join();
  EXPECT_EQ(woken.load(), 3);
  EXPECT_EQ(Os_WaitForObjectTimeout(manual, 0), OS_WAIT_OBJECT_0);  // stays set

  OSHANDLE* autoReset = Os_CreateEvent(0, 1);
  EXPECT_EQ(Os_WaitForObjectTimeout(autoReset, 0), OS_WAIT_OBJECT_0);
  EXPECT_EQ(Os_WaitForObjectTimeout(autoReset, 10), OS_WAIT_TIMEOUT);  // cleared by the wait
  Os_CloseHandle(manual);
  Os_CloseHandle(autoReset);
}

}  // namespace
