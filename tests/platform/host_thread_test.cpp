// Threads, priorities, recursive mutexes and events.
#include "platform/host/thread.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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

  // Three waiters at once, then the thread ends.
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (Os_WaitForObject(thread) == OS_WAIT_OBJECT_0) ++woken;
    });
  Os_Sleep(20);
  EXPECT_EQ(woken.load(), 0);
  Os_SetEvent(event);
  for (std::thread& w : waiters) w.join();
  EXPECT_EQ(woken.load(), 3);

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
  static std::atomic<bool> done{false};
  done = false;
  OSHANDLE* event = Os_CreateEvent(0, 0);
  OSHANDLE* thread = Os_CreateThread(
      [](void* e) -> uint32_t {
        Os_WaitForObject(static_cast<OSHANDLE*>(e));
        done = true;
        return 0;
      },
      event);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(Os_CloseHandle(thread), 1);
  Os_SetEvent(event);
  for (int i = 0; i < 500 && !done; ++i) Os_Sleep(2);
  EXPECT_TRUE(done.load());
  Os_Sleep(10);  // let it leave before the event goes
  Os_CloseHandle(event);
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
  std::thread other([&] {
    EXPECT_EQ(Os_UnlockMutex(mutex), 0);  // not the owner
    state = 1;
    EXPECT_EQ(Os_LockMutex(mutex), 1);
    state = 2;
    EXPECT_EQ(Os_UnlockMutex(mutex), 1);
  });
  while (state != 1) Os_Sleep(1);
  EXPECT_EQ(Os_UnlockMutex(mutex), 1);
  Os_Sleep(20);
  EXPECT_EQ(state.load(), 1);  // still held once
  EXPECT_EQ(Os_UnlockMutex(mutex), 1);
  other.join();
  EXPECT_EQ(state.load(), 2);
  EXPECT_EQ(Os_WaitForObjectTimeout(mutex, 10), OS_WAIT_OBJECT_0);  // a wait locks it
  EXPECT_EQ(Os_UnlockMutex(mutex), 1);
  EXPECT_EQ(Os_CloseHandle(mutex), 1);
}

TEST(Events, ManualAndAutoReset) {
  OSHANDLE* manual = Os_CreateEvent(1, 0);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (Os_WaitForObject(manual) == OS_WAIT_OBJECT_0) ++woken;
    });
  Os_Sleep(10);
  Os_SetEvent(manual);
  for (std::thread& w : waiters) w.join();
  EXPECT_EQ(woken.load(), 3);
  EXPECT_EQ(Os_WaitForObjectTimeout(manual, 0), OS_WAIT_OBJECT_0);  // stays set
  Os_ResetEvent(manual);
  EXPECT_EQ(Os_WaitForObjectTimeout(manual, 10), OS_WAIT_TIMEOUT);

  OSHANDLE* autoReset = Os_CreateEvent(0, 1);
  EXPECT_EQ(Os_WaitForObjectTimeout(autoReset, 0), OS_WAIT_OBJECT_0);
  EXPECT_EQ(Os_WaitForObjectTimeout(autoReset, 10), OS_WAIT_TIMEOUT);  // cleared by the wait
  Os_CloseHandle(manual);
  Os_CloseHandle(autoReset);
}

}  // namespace
