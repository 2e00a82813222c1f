// A process-wide cache of records keyed by 32-bit identifiers, bounded by an
// estimate of the bytes its records hold and by their age. Maintenance runs
// lazily inside findOrCreate, at most once per purge interval, and only when
// the usage has reached the budget: records unused for maxAge are dropped
// first, then records in map order until the usage fits. The pinned record
// (the one in use) is never dropped by maintenance.
//
// User-interface thread only; nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct AgedCacheItem {
  std::string text;
  int64_t value = 0;
};

struct AgedCacheRecord {
  uint32_t id = 0;
  uint32_t reserved = 0;
  std::string name;
  int32_t value0 = 0;
  int32_t value1 = 0;
  std::vector<AgedCacheItem> items0;
  std::vector<AgedCacheItem> items1;

  uint32_t identifier() const { return id; }
  const std::string& recordName() const { return name; }
  bool hasItems() const { return !items0.empty() || !items1.empty(); }
  // 88 + the name's capacity + for every item 32 + its text's capacity.
  uint32_t byteEstimate() const;
};

// Where the cache reads the time (nanoseconds of a monotonic clock); tests
// install their own.
struct AgedCacheClock {
  int64_t (*now)(void* user) = nullptr;
  void* user = nullptr;
};

class AgedCache {
 public:
  static constexpr uint32_t kDefaultBudget = 0x2800000;  // 40 MiB
  static constexpr int64_t kDefaultMaxAge = 1200;        // seconds
  static constexpr int64_t kDefaultPurgeInterval = 300;  // seconds

  explicit AgedCache(const AgedCacheClock* clock = nullptr);

  // Runs due maintenance, then the record of the identifier, created with
  // the name and values (and no last-use time) when missing.
  AgedCacheRecord* findOrCreate(uint32_t id, const std::string& name, int32_t value0, int32_t value1);
  // Drops the record of the identifier (clearing pinned when it is that
  // record); unknown identifiers are ignored.
  void erase(uint32_t id);
  // Marks the record of the identifier used now (no effect when missing).
  void touch(uint32_t id);
  // The record in use, kept by maintenance; null for none.
  void setPinned(AgedCacheRecord* record) { pinned_ = record; }

  uint32_t usage() const;

  // Maintenance when due: enabled, the interval passed and the usage at or
  // above the budget.
  void purgeIfDue();
  // Expiry by age, then trimming to the budget.
  void purge();

  uint32_t budget = kDefaultBudget;
  int64_t maxAge = kDefaultMaxAge;
  int64_t purgeInterval = kDefaultPurgeInterval;
  bool enabled = true;

 private:
  int64_t now() const;
  void remove(uint32_t id);

  AgedCacheClock clock_;
  int64_t lastPurge_ = 0;
  AgedCacheRecord* pinned_ = nullptr;
  std::unordered_map<uint32_t, std::unique_ptr<AgedCacheRecord>> records_;
  std::unordered_map<uint32_t, int64_t> lastUse_;

  // What tests read of the state (aged_cache_testing.h).
  friend struct AgedCacheInspect;
};

// The one process-wide cache, built before the program's entry point.
AgedCache& AgedCache_Shared();
