#include "platform/host/thread.h"
#include "platform/host/host_testing.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>

#include "platform/memory.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

// The three kinds of handle share the tagged block around them (the tag tells
// them apart) and their reference count.
struct OSHANDLE {};

namespace {

constexpr uint32_t kThreadTag = FourCC("_THR");
constexpr uint32_t kMutexTag = FourCC("_MTX");
constexpr uint32_t kEventTag = FourCC("_EVT");

// Every record is counted: one reference for the handle, one for each call
// working on it (a wait, a set, an unlock), one for a running thread. The
// registry lock guards the counts and the check that a handle names a live
// record, so a call takes its reference before another thread can free the
// record: closing a handle while other threads wait on it only drops the
// handle's reference, and the last reference frees the record.
std::mutex g_registry;

struct Record : OSHANDLE {
  int refs = 1;                    // guarded by g_registry
  std::atomic<bool> closed{false};  // the handle was closed (set under g_registry)
};

// A reference to the live record of that tag behind handle, or null. A
// closed handle gives null, except with allowClosed (what a thread that
// holds a mutex needs to let go of it).
template <typename T>
T* Acquire(OSHANDLE* handle, uint32_t tag, bool allowClosed = false) {
  std::lock_guard<std::mutex> guard(g_registry);
  if (!Mem_IsValid(handle, tag)) return nullptr;
  T* record = static_cast<T*>(handle);
  if (record->closed && !allowClosed) return nullptr;
  ++record->refs;
  return record;
}

// Marks the handle closed and takes a reference for the closing call; false
// when it was closed already (or is not a live record of that tag).
template <typename T>
T* AcquireForClose(OSHANDLE* handle, uint32_t tag) {
  std::lock_guard<std::mutex> guard(g_registry);
  if (!Mem_IsValid(handle, tag)) return nullptr;
  T* record = static_cast<T*>(handle);
  if (record->closed) return nullptr;
  record->closed = true;
  ++record->refs;
  return record;
}

// Drops a reference; the last one destroys the record (still under the
// registry lock, so no call can take a new reference to it meanwhile).
template <typename T>
void Release(T* record, uint32_t tag, int count = 1) {
  std::lock_guard<std::mutex> guard(g_registry);
  record->refs -= count;
  if (record->refs > 0) return;
  record->destroy();
  record->~T();
  Mem_Free(record, tag);
}

struct ThreadRecord : Record {
  pthread_mutex_t lock;
  pthread_cond_t cond;
  pthread_t thread{};
  pid_t tid = 0;
  bool started = false;   // tid is known
  bool finished = false;  // the procedure has returned
  bool joining = false;   // a waiter is inside pthread_join
  bool joined = false;
  bool detached = false;
  uint32_t exitCode = 0;
  OS_THREAD_PROC proc = nullptr;
  void* parameter = nullptr;

  void destroy() {
    pthread_cond_destroy(&cond);
    pthread_mutex_destroy(&lock);
  }
};

// A number that names the calling thread while it lives (never 0).
uintptr_t Self() { return uintptr_t(pthread_self()); }

struct MutexRecord : Record {
  pthread_mutex_t mutex;
  // The thread that holds the mutex (0: none) and how many times; both are
  // written by the holder while it holds the mutex, so only the holder ever
  // calls pthread_mutex_unlock (a thread that does not hold it is answered
  // without touching the mutex).
  std::atomic<uintptr_t> owner{0};
  int depth = 0;

  void destroy() {
    // The last reference went while the mutex is still held. Levels held
    // by this thread (it closed the handle while holding the mutex) are let
    // go first. A mutex another thread holds is abandoned with its record:
    // that thread can no longer reach it through the handle, and destroying
    // a held mutex is undefined.
    if (owner.load() == Self()) {
      while (depth > 0) {
        --depth;
        pthread_mutex_unlock(&mutex);
      }
      owner.store(0);
    }
    if (owner.load() == 0) pthread_mutex_destroy(&mutex);
  }
};

struct EventRecord : Record {
  pthread_mutex_t lock;
  pthread_cond_t cond;
  bool manualReset = false;
  bool set = false;

  void destroy() {
    pthread_cond_destroy(&cond);
    pthread_mutex_destroy(&lock);
  }
};

// Condition variables time out against CLOCK_MONOTONIC so that a change of
// the wall clock never stretches or cuts a wait.
void InitMonotonicCond(pthread_cond_t* cond) {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(cond, &attr);
  pthread_condattr_destroy(&attr);
}

struct timespec DeadlineAfter(uint32_t milliseconds) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_sec += time_t(milliseconds / 1000);
  ts.tv_nsec += long(milliseconds % 1000) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

// Waits on cond until the deadline (null: without limit); false on time-out.
bool CondWait(pthread_cond_t* cond, pthread_mutex_t* lock, const struct timespec* deadline) {
  if (!deadline) {
    pthread_cond_wait(cond, lock);
    return true;
  }
  return pthread_cond_timedwait(cond, lock, deadline) != ETIMEDOUT;
}

void* ThreadMain(void* argument) {
  ThreadRecord* r = static_cast<ThreadRecord*>(argument);
  pthread_mutex_lock(&r->lock);
  r->tid = pid_t(syscall(SYS_gettid));
  r->started = true;
  pthread_cond_broadcast(&r->cond);
  OS_THREAD_PROC proc = r->proc;
  void* parameter = r->parameter;
  pthread_mutex_unlock(&r->lock);

  uint32_t code = proc(parameter);

  pthread_mutex_lock(&r->lock);
  r->exitCode = code;
  r->finished = true;
  pthread_cond_broadcast(&r->cond);
  pthread_mutex_unlock(&r->lock);
  Release(r, kThreadTag);  // the running thread's reference
  return nullptr;
}

uint32_t WaitThread(ThreadRecord* r, const struct timespec* deadline) {
  pthread_mutex_lock(&r->lock);
  if (r->closed) {
    pthread_mutex_unlock(&r->lock);
    return OS_WAIT_FAILED;
  }
  while (!r->finished) {
    if (!CondWait(&r->cond, &r->lock, deadline)) {
      pthread_mutex_unlock(&r->lock);
      return OS_WAIT_TIMEOUT;
    }
  }
  // The procedure has returned; the thread is leaving. Join it once so that
  // it is gone for good; later and concurrent waits wait for that join.
  while (r->joining) pthread_cond_wait(&r->cond, &r->lock);
  if (!r->joined && !r->detached) {
    r->joining = true;
    pthread_t thread = r->thread;
    pthread_mutex_unlock(&r->lock);
    pthread_join(thread, nullptr);
    pthread_mutex_lock(&r->lock);
    r->joining = false;
    r->joined = true;
    pthread_cond_broadcast(&r->cond);
  }
  pthread_mutex_unlock(&r->lock);
  return OS_WAIT_OBJECT_0;
}

// pthread_mutex_clocklock against the monotonic clock. ThreadSanitizer
// does not intercept it, so its builds are told what the call did.
int ClockLock(pthread_mutex_t* mutex, const struct timespec* deadline) {
#if defined(__SANITIZE_THREAD__)
  __tsan_mutex_pre_lock(mutex, __tsan_mutex_try_lock);
  const int rc = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, deadline);
  __tsan_mutex_post_lock(mutex, rc == 0 ? __tsan_mutex_try_lock : __tsan_mutex_try_lock | __tsan_mutex_try_lock_failed,
                         0);
  return rc;
#else
  return pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, deadline);
#endif
}

uint32_t LockMutex(MutexRecord* m, const struct timespec* deadline) {
  int rc = deadline ? ClockLock(&m->mutex, deadline) : pthread_mutex_lock(&m->mutex);
  if (rc == 0 && m->closed) {
    // The handle was closed while this call waited: nobody could release
    // the mutex through it any more, so it is not kept.
    pthread_mutex_unlock(&m->mutex);
    return OS_WAIT_FAILED;
  }
  if (rc == 0) {
    if (m->depth++ == 0) m->owner.store(Self());
    return OS_WAIT_OBJECT_0;
  }
  return rc == ETIMEDOUT ? OS_WAIT_TIMEOUT : OS_WAIT_FAILED;
}

// A wait on an event whose handle is closed meanwhile ends with
// OS_WAIT_FAILED (nobody could set it any more).
uint32_t WaitEvent(EventRecord* e, const struct timespec* deadline) {
  pthread_mutex_lock(&e->lock);
  while (!e->set && !e->closed) {
    if (!CondWait(&e->cond, &e->lock, deadline)) {
      pthread_mutex_unlock(&e->lock);
      return OS_WAIT_TIMEOUT;
    }
  }
  if (!e->set) {
    pthread_mutex_unlock(&e->lock);
    return OS_WAIT_FAILED;
  }
  if (!e->manualReset) e->set = false;
  pthread_mutex_unlock(&e->lock);
  return OS_WAIT_OBJECT_0;
}

uint32_t Wait(OSHANDLE* handle, const struct timespec* deadline) {
  uint32_t result = OS_WAIT_FAILED;
  if (ThreadRecord* t = Acquire<ThreadRecord>(handle, kThreadTag)) {
    result = WaitThread(t, deadline);
    Release(t, kThreadTag);
  } else if (MutexRecord* m = Acquire<MutexRecord>(handle, kMutexTag)) {
    result = LockMutex(m, deadline);
    Release(m, kMutexTag);
  } else if (EventRecord* e = Acquire<EventRecord>(handle, kEventTag)) {
    result = WaitEvent(e, deadline);
    Release(e, kEventTag);
  }
  return result;
}

}  // namespace

OSHANDLE* Os_CreateThread(OS_THREAD_PROC proc, void* parameter) {
  if (!proc) return nullptr;
  void* block = Mem_Alloc(int32_t(sizeof(ThreadRecord)), kThreadTag);
  if (!block) return nullptr;
  ThreadRecord* r = new (block) ThreadRecord;
  pthread_mutex_init(&r->lock, nullptr);
  InitMonotonicCond(&r->cond);
  r->proc = proc;
  r->parameter = parameter;
  r->refs = 2;  // the handle and the running thread
  if (pthread_create(&r->thread, nullptr, ThreadMain, r) != 0) {
    Release(r, kThreadTag, 2);
    return nullptr;
  }
  return r;
}

int32_t Os_SetThreadPriority(OSHANDLE* thread, int32_t level) {
  if (!Mem_IsValid(thread, kThreadTag)) return 0;
  int nice;
  switch (level) {
    case OS_PRIORITY_IDLE: nice = 19; break;
    case OS_PRIORITY_LOWEST: nice = 10; break;
    case OS_PRIORITY_BELOW_NORMAL: nice = 5; break;
    case OS_PRIORITY_NORMAL: nice = 0; break;
    case OS_PRIORITY_ABOVE_NORMAL: nice = -5; break;
    case OS_PRIORITY_HIGHEST: nice = -10; break;
    case OS_PRIORITY_TIME_CRITICAL: nice = -20; break;
    default: return 0;
  }
  ThreadRecord* r = Acquire<ThreadRecord>(thread, kThreadTag);
  if (!r) return 0;
  pthread_mutex_lock(&r->lock);
  while (!r->started) pthread_cond_wait(&r->cond, &r->lock);
  pid_t tid = r->finished || r->closed ? 0 : r->tid;
  pthread_mutex_unlock(&r->lock);
  Release(r, kThreadTag);
  if (tid <= 0) return 0;

  struct sched_param param {};
  if (level == OS_PRIORITY_IDLE) {
    if (sched_setscheduler(tid, SCHED_IDLE, &param) != 0) return 0;
    return 1;
  }
  int policy = sched_getscheduler(tid);
  if (policy < 0) return 0;
  if (policy != SCHED_OTHER && sched_setscheduler(tid, SCHED_OTHER, &param) != 0) return 0;
  if (setpriority(PRIO_PROCESS, id_t(tid), nice) != 0) return 0;
  return 1;
}

uint32_t Os_WaitForObject(OSHANDLE* handle) { return Wait(handle, nullptr); }

uint32_t Os_WaitForObjectTimeout(OSHANDLE* handle, uint32_t milliseconds) {
  if (milliseconds == OS_INFINITE) return Wait(handle, nullptr);
  struct timespec deadline = DeadlineAfter(milliseconds);
  return Wait(handle, &deadline);
}

int32_t Os_GetThreadExitCode(OSHANDLE* thread, uint32_t* code) {
  ThreadRecord* r = Acquire<ThreadRecord>(thread, kThreadTag);
  if (!r) return 0;
  pthread_mutex_lock(&r->lock);
  bool finished = r->finished;
  if (finished && code) *code = r->exitCode;
  pthread_mutex_unlock(&r->lock);
  Release(r, kThreadTag);
  return finished ? 1 : 0;
}

int32_t Os_CloseHandle(OSHANDLE* handle) {
  if (ThreadRecord* r = AcquireForClose<ThreadRecord>(handle, kThreadTag)) {
    pthread_mutex_lock(&r->lock);
    while (r->joining) pthread_cond_wait(&r->cond, &r->lock);
    if (!r->joined && !r->detached) {
      pthread_detach(r->thread);
      r->detached = true;
    }
    pthread_mutex_unlock(&r->lock);
    Release(r, kThreadTag, 2);  // this call's reference and the handle's
    return 1;
  }
  if (MutexRecord* m = AcquireForClose<MutexRecord>(handle, kMutexTag)) {
    Release(m, kMutexTag, 2);
    return 1;
  }
  if (EventRecord* e = AcquireForClose<EventRecord>(handle, kEventTag)) {
    // Wakes the waiters, which end with OS_WAIT_FAILED.
    pthread_mutex_lock(&e->lock);
    pthread_cond_broadcast(&e->cond);
    pthread_mutex_unlock(&e->lock);
    Release(e, kEventTag, 2);
    return 1;
  }
  return 0;
}

OSHANDLE* Os_CreateMutex() {
  void* block = Mem_Alloc(int32_t(sizeof(MutexRecord)), kMutexTag);
  if (!block) return nullptr;
  MutexRecord* m = new (block) MutexRecord;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&m->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  return m;
}

int32_t Os_LockMutex(OSHANDLE* mutex) {
  MutexRecord* m = Acquire<MutexRecord>(mutex, kMutexTag);
  if (!m) return 0;
  bool locked = LockMutex(m, nullptr) == OS_WAIT_OBJECT_0;
  Release(m, kMutexTag);
  return locked ? 1 : 0;
}

int32_t Os_UnlockMutex(OSHANDLE* mutex) {
  // The holder may still let go of a mutex whose handle another thread has
  // closed (the record lives while waiters hold it).
  MutexRecord* m = Acquire<MutexRecord>(mutex, kMutexTag, true);
  if (!m) return 0;
  const bool held = m->owner.load() == Self();
  if (held) {
    if (--m->depth == 0) m->owner.store(0);
    pthread_mutex_unlock(&m->mutex);
  }
  Release(m, kMutexTag);
  return held ? 1 : 0;
}

OSHANDLE* Os_CreateEvent(int32_t manualReset, int32_t initiallySet) {
  void* block = Mem_Alloc(int32_t(sizeof(EventRecord)), kEventTag);
  if (!block) return nullptr;
  EventRecord* e = new (block) EventRecord;
  pthread_mutex_init(&e->lock, nullptr);
  InitMonotonicCond(&e->cond);
  e->manualReset = manualReset != 0;
  e->set = initiallySet != 0;
  return e;
}

int32_t Os_SetEvent(OSHANDLE* event) {
  EventRecord* e = Acquire<EventRecord>(event, kEventTag);
  if (!e) return 0;
  pthread_mutex_lock(&e->lock);
  e->set = true;
  if (e->manualReset)
    pthread_cond_broadcast(&e->cond);
  else
    pthread_cond_signal(&e->cond);
  pthread_mutex_unlock(&e->lock);
  Release(e, kEventTag);
  return 1;
}

