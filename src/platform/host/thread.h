// Threads, priorities, recursive mutexes and events over pthreads.
//
// Every object is an OSHANDLE: a tagged block ('_THR', '_MTX' or '_EVT'),
// so a stale or foreign handle is refused (the call answers 0 or
// OS_WAIT_FAILED) instead of being used. Os_WaitForObject and
// Os_CloseHandle take any of the three kinds.
//
// Threads may be waited for any number of times, from any number of
// threads; the first wait joins the thread and later waits return at once.
// Closing the handle of a thread that is still running lets it run on
// (detached); its record goes when both the thread and the handle are done.
//
// Every record is reference-counted: each call working on a handle holds a
// reference, so a handle may be closed while other threads still wait on it
// or set it. A wait on an event whose handle is closed meanwhile ends with
// OS_WAIT_FAILED; a wait on a mutex whose handle is closed meanwhile ends
// with OS_WAIT_FAILED once the holder lets go (Os_UnlockMutex still works
// for the holder of a closed mutex); a wait on a thread goes on until the
// thread ends. The record is freed when the last call is done.
#pragma once

#include <cstdint>

struct OSHANDLE;

// The start procedure of a thread; its result is the thread's exit code.
typedef uint32_t (*OS_THREAD_PROC)(void* parameter);

// Results of the waits.
constexpr uint32_t OS_WAIT_OBJECT_0 = 0;
constexpr uint32_t OS_WAIT_TIMEOUT = 258;
constexpr uint32_t OS_WAIT_FAILED = 0xFFFFFFFFu;
// A time-out that never ends.
constexpr uint32_t OS_INFINITE = 0xFFFFFFFFu;

// Thread priority levels.
constexpr int32_t OS_PRIORITY_IDLE = -15;
constexpr int32_t OS_PRIORITY_LOWEST = -2;
constexpr int32_t OS_PRIORITY_BELOW_NORMAL = -1;
constexpr int32_t OS_PRIORITY_NORMAL = 0;
constexpr int32_t OS_PRIORITY_ABOVE_NORMAL = 1;
constexpr int32_t OS_PRIORITY_HIGHEST = 2;
constexpr int32_t OS_PRIORITY_TIME_CRITICAL = 15;

// Starts a thread running proc(parameter) at once, with the default stack.
// Null on failure (or for a null procedure).
[[nodiscard]] OSHANDLE* Os_CreateThread(OS_THREAD_PROC proc, void* parameter);

// Best effort: sets the scheduling of the thread for a level above. Idle
// becomes SCHED_IDLE; the others map to nice values 10, 5, 0, -5, -10 and
// -20 of the thread. Returns 1 on success; 0 when the system refuses (raising
// a priority needs CAP_SYS_NICE or a suitable RLIMIT_NICE), for an unknown
// level, a thread that has ended, or a handle that is not a thread.
int32_t Os_SetThreadPriority(OSHANDLE* thread, int32_t level);

// Waits without time-out: a thread until it has ended, a mutex until it is
// acquired (as Os_LockMutex), an event until it is set (an auto-reset event
// is cleared by the wait). OS_WAIT_OBJECT_0, or OS_WAIT_FAILED for an invalid
// handle.
uint32_t Os_WaitForObject(OSHANDLE* handle);

// The same with a time-out in milliseconds (OS_INFINITE: none); answers
// OS_WAIT_TIMEOUT when the time ran out.
uint32_t Os_WaitForObjectTimeout(OSHANDLE* handle, uint32_t milliseconds);

// Releases the handle (waits in progress end as described above). 1 on
// success, 0 for an invalid or already closed handle.
int32_t Os_CloseHandle(OSHANDLE* handle);

// An unnamed recursive mutex, not owned. Null when out of memory.
[[nodiscard]] OSHANDLE* Os_CreateMutex();

// Waits without time-out; 1 when acquired. The owner may lock it again and
// unlocks it as often.
int32_t Os_LockMutex(OSHANDLE* mutex);

// 1 when released; 0 when the caller does not hold it or the handle is
// invalid.
int32_t Os_UnlockMutex(OSHANDLE* mutex);

// An event: a manual-reset event stays set and wakes every waiter; an
// auto-reset event wakes one waiter and clears itself.
[[nodiscard]] OSHANDLE* Os_CreateEvent(int32_t manualReset, int32_t initiallySet);
int32_t Os_SetEvent(OSHANDLE* event);

// Holds a mutex for a scope; a null mutex holds nothing.
class OsMutexLock {
 public:
  explicit OsMutexLock(OSHANDLE* mutex) : mutex_(mutex) {
    if (mutex_) Os_LockMutex(mutex_);
  }
  ~OsMutexLock() {
    if (mutex_) Os_UnlockMutex(mutex_);
  }
  OsMutexLock(const OsMutexLock&) = delete;
  OsMutexLock& operator=(const OsMutexLock&) = delete;

 private:
  OSHANDLE* mutex_;
};
