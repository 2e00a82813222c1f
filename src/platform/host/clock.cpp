#include "platform/host/clock.h"
#include "platform/host/host_testing.h"

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <limits>

#include "platform/saturate.h"

namespace {

constexpr int64_t kMicrosecondsPerDay = 86400LL * 1000000LL;

std::atomic<ClockTimeSource> g_source{nullptr};
std::atomic<int64_t> g_startStamp{0};

int64_t Now() {
  ClockTimeSource source = g_source.load(std::memory_order_acquire);
  return source ? source() : Clock_MonotonicMicroseconds();
}

// trunc(seconds * 1000000) as an i64, saturating; NaN gives 0.
int64_t SecondsToMicroseconds(float seconds) {
  return Math_DoubleToInt64(double(seconds) * 1000000.0);
}

int64_t SaturatingSub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r))
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

}  // namespace

void Clock_SetTimeSource(ClockTimeSource source) { g_source.store(source, std::memory_order_release); }

int64_t Clock_MonotonicMicroseconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + int64_t(ts.tv_nsec) / 1000;
}

void Clock_Start() { g_startStamp.store(Now(), std::memory_order_release); }

float Clock_Seconds() {
  int64_t now = Now();
  int64_t stamp = g_startStamp.load(std::memory_order_acquire);
  int64_t elapsed = SaturatingSub(now, stamp);
  if (elapsed >= kMicrosecondsPerDay) {
    // Daily restart. A concurrent Clock_SetSeconds wins over the restart.
    g_startStamp.compare_exchange_strong(stamp, now, std::memory_order_acq_rel);
    return 0.0f;
  }
  return float(double(elapsed) / 1000000.0);
}

int64_t Clock_Microseconds(float seconds) {
  int64_t stamp = SaturatingSub(Now(), SecondsToMicroseconds(seconds));
  g_startStamp.store(stamp, std::memory_order_release);
  return stamp;
}

void Clock_SetSeconds(float seconds) { Clock_Microseconds(seconds); }

int64_t Clock_GetStartStamp() { return g_startStamp.load(std::memory_order_acquire); }

uint32_t Clock_Milliseconds() { return uint32_t(uint64_t(Now() / 1000)); }

int64_t Clock_CounterMicroseconds() { return Now(); }

void Os_Sleep(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  struct timespec request;
  request.tv_sec = time_t(ms / 1000);
  request.tv_nsec = long(ms % 1000) * 1000000L;
  struct timespec remaining;
  while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}
