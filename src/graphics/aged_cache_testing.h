// Inspection of the aged cache, for tests only (no program code includes
// this header).
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/aged_cache.h"

// A cache's state as tests read it.
struct AgedCacheInspect {
  // The record in use, or null.
  static AgedCacheRecord* pinned(const AgedCache& cache) { return cache.pinned_; }
  // The number of records, and whether the identifier has one.
  static size_t count(const AgedCache& cache) { return cache.records_.size(); }
  static bool contains(const AgedCache& cache, uint32_t id) { return cache.records_.count(id) != 0; }
  // The time of the last maintenance pass (nanoseconds).
  static int64_t lastPurge(const AgedCache& cache) { return cache.lastPurge_; }
};
