#include "platform/host/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/memory.h"

// The three kinds of handle share nothing but the tagged block around them;
// the tag tells them apart.
struct OSHANDLE {};

namespace {

constexpr uint32_t kThreadTag = FourCC("_THR");
constexpr uint32_t kMutexTag = FourCC("_MTX");
constexpr uint32_t kEventTag = FourCC("_EVT");

struct ThreadRecord : OSHANDLE {
  pthread_mutex_t lock;
  pthread_cond_t cond;
  pthread_t thread{};
  pid_t tid = 0;
  bool started = false;   // tid is known
  bool finished = false;  // the procedure has returned
  bool joining = false;   // a waiter is inside pthread_join
  bool joined = false;
  bool detached = false;
  bool closed = false;  // the handle was closed; the running thread keeps the record
  int refs = 2;  // the handle and the running thread
  uint32_t exitCode = 0;
  OS_THREAD_PROC proc = nullptr;
  void* parameter = nullptr;
};

struct MutexRecord : OSHANDLE {
  pthread_mutex_t mutex;
};

struct EventRecord : OSHANDLE {
  pthread_mutex_t lock;
  pthread_cond_t cond;
  bool manualReset = false;
  bool set = false;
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

ThreadRecord* AsThread(OSHANDLE* h) {
  return Mem_IsValid(h, kThreadTag) ? static_cast<ThreadRecord*>(h) : nullptr;
}
MutexRecord* AsMutex(OSHANDLE* h) {
  return Mem_IsValid(h, kMutexTag) ? static_cast<MutexRecord*>(h) : nullptr;
}
EventRecord* AsEvent(OSHANDLE* h) {
  return Mem_IsValid(h, kEventTag) ? static_cast<EventRecord*>(h) : nullptr;
}

void DestroyThread(ThreadRecord* r) {
  pthread_cond_destroy(&r->cond);
  pthread_mutex_destroy(&r->lock);
  r->~ThreadRecord();
  Mem_Free(r, kThreadTag);
}

// Drops one reference; the last one frees the record. Called with the lock
// held; releases it.
void ReleaseThread(ThreadRecord* r) {
  bool last = --r->refs == 0;
  pthread_mutex_unlock(&r->lock);
  if (last) DestroyThread(r);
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
  ReleaseThread(r);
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

uint32_t LockMutex(MutexRecord* m, const struct timespec* deadline) {
  int rc = deadline ? pthread_mutex_clocklock(&m->mutex, CLOCK_MONOTONIC, deadline)
                    : pthread_mutex_lock(&m->mutex);
  if (rc == 0) return OS_WAIT_OBJECT_0;
  return rc == ETIMEDOUT ? OS_WAIT_TIMEOUT : OS_WAIT_FAILED;
}

uint32_t WaitEvent(EventRecord* e, const struct timespec* deadline) {
  pthread_mutex_lock(&e->lock);
  while (!e->set) {
    if (!CondWait(&e->cond, &e->lock, deadline)) {
      pthread_mutex_unlock(&e->lock);
      return OS_WAIT_TIMEOUT;
    }
  }
  if (!e->manualReset) e->set = false;
  pthread_mutex_unlock(&e->lock);
  return OS_WAIT_OBJECT_0;
}

uint32_t Wait(OSHANDLE* handle, const struct timespec* deadline) {
  if (ThreadRecord* t = AsThread(handle)) return WaitThread(t, deadline);
  if (MutexRecord* m = AsMutex(handle)) return LockMutex(m, deadline);
  if (EventRecord* e = AsEvent(handle)) return WaitEvent(e, deadline);
  return OS_WAIT_FAILED;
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
  if (pthread_create(&r->thread, nullptr, ThreadMain, r) != 0) {
    DestroyThread(r);
    return nullptr;
  }
  return r;
}

int32_t Os_SetThreadPriority(OSHANDLE* thread, int32_t level) {
  ThreadRecord* r = AsThread(thread);
  if (!r) return 0;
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
  pthread_mutex_lock(&r->lock);
  while (!r->started) pthread_cond_wait(&r->cond, &r->lock);
  pid_t tid = r->finished || r->closed ? 0 : r->tid;
  pthread_mutex_unlock(&r->lock);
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
  ThreadRecord* r = AsThread(thread);
  if (!r) return 0;
  pthread_mutex_lock(&r->lock);
  bool finished = r->finished && !r->closed;
  if (finished && code) *code = r->exitCode;
  pthread_mutex_unlock(&r->lock);
  return finished ? 1 : 0;
}

int32_t Os_CloseHandle(OSHANDLE* handle) {
  if (ThreadRecord* r = AsThread(handle)) {
    pthread_mutex_lock(&r->lock);
    if (r->closed) {
      pthread_mutex_unlock(&r->lock);
      return 0;
    }
    r->closed = true;
    while (r->joining) pthread_cond_wait(&r->cond, &r->lock);
    if (!r->joined && !r->detached) {
      pthread_detach(r->thread);
      r->detached = true;
    }
    ReleaseThread(r);
    return 1;
  }
  if (MutexRecord* m = AsMutex(handle)) {
    pthread_mutex_destroy(&m->mutex);
    m->~MutexRecord();
    Mem_Free(m, kMutexTag);
    return 1;
  }
  if (EventRecord* e = AsEvent(handle)) {
    pthread_cond_destroy(&e->cond);
    pthread_mutex_destroy(&e->lock);
    e->~EventRecord();
    Mem_Free(e, kEventTag);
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
  MutexRecord* m = AsMutex(mutex);
  return m && LockMutex(m, nullptr) == OS_WAIT_OBJECT_0 ? 1 : 0;
}

int32_t Os_UnlockMutex(OSHANDLE* mutex) {
  MutexRecord* m = AsMutex(mutex);
  // A recursive mutex reports EPERM when the caller does not own it.
  return m && pthread_mutex_unlock(&m->mutex) == 0 ? 1 : 0;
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
  EventRecord* e = AsEvent(event);
  if (!e) return 0;
  pthread_mutex_lock(&e->lock);
  e->set = true;
  if (e->manualReset)
    pthread_cond_broadcast(&e->cond);
  else
    pthread_cond_signal(&e->cond);
  pthread_mutex_unlock(&e->lock);
  return 1;
}

int32_t Os_ResetEvent(OSHANDLE* event) {
  EventRecord* e = AsEvent(event);
  if (!e) return 0;
  pthread_mutex_lock(&e->lock);
  e->set = false;
  pthread_mutex_unlock(&e->lock);
  return 1;
}
