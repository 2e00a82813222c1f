// The byte-budgeted, age-purged cache, with a clock the test moves.
#include <gtest/gtest.h>

#include "graphics/aged_cache.h"
#include "graphics/aged_cache_testing.h"

namespace {

constexpr int64_t kSecond = 1000000000;

struct FakeClock {
  int64_t now = 1000 * kSecond;
  static int64_t Read(void* user) { return static_cast<FakeClock*>(user)->now; }
};

class AgedCacheTest : public ::testing::Test {
 protected:
  FakeClock clock;
  AgedCacheClock seam{FakeClock::Read, &clock};
};

TEST_F(AgedCacheTest, DefaultsAndByteEstimate) {
  AgedCache cache(&seam);
  EXPECT_EQ(cache.budget, 0x2800000u);
  EXPECT_EQ(cache.maxAge, 1200);
  EXPECT_EQ(cache.purgeInterval, 300);
  EXPECT_TRUE(cache.enabled);
  EXPECT_EQ(AgedCacheInspect::lastPurge(cache), clock.now);
  EXPECT_EQ(cache.usage(), 0u);

  AgedCacheRecord* r = cache.findOrCreate(7, "seven", 1, 2);
  EXPECT_EQ(cache.findOrCreate(7, "other", 3, 4), r);
  EXPECT_EQ(r->recordName(), "seven");
  EXPECT_EQ(r->value0, 1);
  EXPECT_FALSE(r->hasItems());
  uint32_t base = 88 + uint32_t(r->name.capacity());
  EXPECT_EQ(r->byteEstimate(), base);
  r->items1.push_back({"abc", 5});
  EXPECT_TRUE(r->hasItems());
  EXPECT_EQ(r->byteEstimate(), base + 32 + uint32_t(r->items1[0].text.capacity()));
  EXPECT_EQ(cache.usage(), r->byteEstimate());
}

TEST_F(AgedCacheTest, EraseClearsPinnedOnlyForItsOwnRecord) {
  AgedCache cache(&seam);
  AgedCacheRecord* a = cache.findOrCreate(1, "a", 0, 0);
  cache.findOrCreate(2, "b", 0, 0);
  cache.setPinned(a);
  cache.erase(99);
  cache.erase(2);
  EXPECT_EQ(AgedCacheInspect::pinned(cache), a);
  EXPECT_EQ(AgedCacheInspect::count(cache), 1u);
  cache.erase(1);
  EXPECT_EQ(AgedCacheInspect::pinned(cache), nullptr);
  EXPECT_EQ(AgedCacheInspect::count(cache), 0u);
}

TEST_F(AgedCacheTest, MaintenanceRunsOnlyWhenDueAndOverBudget) {
  AgedCache cache(&seam);
  AgedCacheRecord* a = cache.findOrCreate(1, "a", 0, 0);
  cache.findOrCreate(2, "b", 0, 0);
  cache.touch(2);
  cache.budget = cache.usage();  // exactly at the budget: expiry runs, trimming does not
  int64_t start = clock.now;

  // Before the interval nothing happens, even for an expired record.
  clock.now += 299 * kSecond;
  cache.findOrCreate(3, "c", 0, 0);
  EXPECT_EQ(AgedCacheInspect::lastPurge(cache), start);
  cache.erase(3);

  clock.now = start + 1200 * kSecond;
  cache.findOrCreate(1, "a", 0, 0);
  EXPECT_EQ(AgedCacheInspect::lastPurge(cache), clock.now);
  EXPECT_TRUE(AgedCacheInspect::contains(cache, 1));  // no last-use time: never expires
  EXPECT_FALSE(AgedCacheInspect::contains(cache, 2));  // used 1200 s ago: expired
  EXPECT_EQ(cache.findOrCreate(1, "", 0, 0), a);

  // Under budget: a due pass does nothing and lastPurge stays.
  int64_t purged = AgedCacheInspect::lastPurge(cache);
  clock.now += 400 * kSecond;
  cache.findOrCreate(1, "", 0, 0);
  EXPECT_EQ(AgedCacheInspect::lastPurge(cache), purged);

  cache.enabled = false;
  cache.budget = 0;
  cache.findOrCreate(1, "", 0, 0);
  EXPECT_TRUE(AgedCacheInspect::contains(cache, 1));
}

TEST_F(AgedCacheTest, PinnedRecordSurvivesExpiryAndTrimming) {
  AgedCache cache(&seam);
  AgedCacheRecord* big = cache.findOrCreate(1, std::string(1000, 'x'), 0, 0);
  cache.findOrCreate(2, "b", 0, 0);
  cache.findOrCreate(3, "c", 0, 0);
  cache.touch(1);
  cache.setPinned(big);
  cache.budget = 100;  // the pinned record alone exceeds it
  clock.now += 5000 * kSecond;
  cache.purge();
  EXPECT_EQ(AgedCacheInspect::count(cache), 1u);
  EXPECT_TRUE(AgedCacheInspect::contains(cache, 1));
  EXPECT_EQ(AgedCacheInspect::lastPurge(cache), clock.now);
}

TEST_F(AgedCacheTest, TrimmingStopsOnceTheUsageFits) {
  AgedCache cache(&seam);
  for (uint32_t id = 1; id <= 4; ++id) cache.findOrCreate(id, "n", 0, 0);
  uint32_t each = cache.findOrCreate(1, "", 0, 0)->byteEstimate();
  cache.budget = each * 2;
  cache.purge();
  EXPECT_EQ(AgedCacheInspect::count(cache), 2u);
  EXPECT_LE(cache.usage(), cache.budget);
}

TEST(AgedCacheShared, StartsEmpty) {
  AgedCache_Shared().erase(12345);
  EXPECT_EQ(AgedCacheInspect::count(AgedCache_Shared()), 0u);
}

}  // namespace
