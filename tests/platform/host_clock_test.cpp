// The application clock and the counters over an injected time source, and
// the real monotonic source and sleeps.
#include "platform/host/clock.h"
#include "platform/host/host_testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

std::atomic<int64_t> g_now{0};
int64_t FakeNow() { return g_now.load(); }

constexpr int64_t kDay = 86400LL * 1000000LL;

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 5'000'000;
    Clock_SetTimeSource(FakeNow);
    Clock_Start();
  }
  void TearDown() override { Clock_SetTimeSource(nullptr); }
};

TEST_F(ClockTest, SecondsCountFromTheStartStamp) {
  EXPECT_EQ(Clock_GetStartStamp(), 5'000'000);
  EXPECT_EQ(Clock_Seconds(), 0.0f);
  g_now += 1'500'000;
  EXPECT_EQ(Clock_Seconds(), 1.5f);

  Clock_SetSeconds(12.5f);
  EXPECT_EQ(Clock_Seconds(), 12.5f);
  g_now += 250'000;
  EXPECT_EQ(Clock_Seconds(), 12.75f);

  EXPECT_EQ(Clock_Microseconds(2.0f), g_now.load() - 2'000'000);
  EXPECT_EQ(Clock_Seconds(), 2.0f);
}

TEST_F(ClockTest, RestartsOnceADay) {
  g_now += kDay - 1;
  EXPECT_NEAR(Clock_Seconds(), 86400.0f, 0.01f);
  g_now += 1;  // 24 hours exactly
  EXPECT_EQ(Clock_Seconds(), 0.0f);
  EXPECT_EQ(Clock_GetStartStamp(), g_now.load());
  g_now += 1'000'000;
  EXPECT_EQ(Clock_Seconds(), 1.0f);

  // Long after the stamp (the program slept for days): one restart.
  g_now += 10 * kDay;
  EXPECT_EQ(Clock_Seconds(), 0.0f);
  g_now += 500'000;
  EXPECT_EQ(Clock_Seconds(), 0.5f);
}

TEST_F(ClockTest, CountersForAnyCounterValue) {
  struct Case {
    int64_t now;
    uint32_t ms;
  } cases[] = {
      {0, 0},
      {999, 0},
      {1000, 1},
      {21LL * kDay, uint32_t(uint64_t(21LL * kDay / 1000))},                 // three weeks
      {(int64_t(1) << 32) * 1000 + 5000, 5},                                  // the milliseconds wrap
      {std::numeric_limits<int64_t>::max(), uint32_t(uint64_t(std::numeric_limits<int64_t>::max() / 1000))},
  };
  for (const Case& c : cases) {
    g_now = c.now;
    EXPECT_EQ(Clock_CounterMicroseconds(), c.now);
    EXPECT_EQ(Clock_Milliseconds(), c.ms) << c.now;
  }
  // Intervals by unsigned subtraction survive the wrap.
  g_now = (int64_t(1) << 32) * 1000 - 3000;
  uint32_t before = Clock_Milliseconds();
  g_now += 10'000;
  EXPECT_EQ(uint32_t(Clock_Milliseconds() - before), 10u);
}

TEST_F(ClockTest, ExtremeSettingsSaturate) {
  g_now = 1'000'000;
  Clock_SetSeconds(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(Clock_GetStartStamp(), 1'000'000);
  Clock_SetSeconds(1e30f);
  EXPECT_EQ(Clock_GetStartStamp(), 1'000'000 - std::numeric_limits<int64_t>::max());
  Clock_SetSeconds(-1e30f);
  EXPECT_EQ(Clock_GetStartStamp(), std::numeric_limits<int64_t>::max());
  EXPECT_TRUE(std::isfinite(Clock_Seconds()));
}

TEST_F(ClockTest, WorkersReadAWholeStampWhileItMoves) {
  // The user-interface thread moves the stamp between two values far apart;
  // readers must always see one of them, never a mix.
  g_now = 100'000'000;
  Clock_SetSeconds(3.0f);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        float s = Clock_Seconds();
        if (s != 3.0f && s != 70000.0f) ++bad;
      }
    });
  }
  for (int i = 0; i < 20000; ++i) Clock_SetSeconds(i % 2 ? 3.0f : 70000.0f);
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(ClockReal, MonotonicSourceAndSleeps) {
  Clock_SetTimeSource(nullptr);
  int64_t a = Clock_CounterMicroseconds();
  auto begin = std::chrono::steady_clock::now();
  Os_Sleep(20);
  auto slept = std::chrono::steady_clock::now() - begin;
  int64_t b = Clock_CounterMicroseconds();
  EXPECT_GE(slept, std::chrono::milliseconds(20));
  EXPECT_LT(slept, std::chrono::seconds(10));  // generous: the machine may be loaded
  EXPECT_GE(b - a, 20'000);
  Os_Sleep(0);  // yields only
  Clock_Start();
  float s = Clock_Seconds();
  EXPECT_GE(s, 0.0f);
  EXPECT_LT(s, 10.0f);
}

}  // namespace
