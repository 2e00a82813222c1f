// The byte-budgeted, age-purged cache.
#include "graphics/aged_cache.h"

#include <chrono>

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;

int64_t SteadyClock_Now(void*) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Seconds to nanoseconds without overflow.
int64_t Nanos(int64_t seconds) {
  if (seconds > INT64_MAX / kNanosPerSecond) return INT64_MAX;
  if (seconds < INT64_MIN / kNanosPerSecond) return INT64_MIN;
  return seconds * kNanosPerSecond;
}

// now - then, saturated (a clock that went backwards gives a negative age).
int64_t Elapsed(int64_t now, int64_t then) {
  if (then < 0 && now > INT64_MAX + then) return INT64_MAX;
  if (then > 0 && now < INT64_MIN + then) return INT64_MIN;
  return now - then;
}

AgedCache g_shared;

}  // namespace

uint32_t AgedCacheRecord::byteEstimate() const {
  uint64_t bytes = 88 + name.capacity();
  for (const auto* items : {&items0, &items1})
    for (const AgedCacheItem& item : *items) bytes += 32 + item.text.capacity();
  return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
}

AgedCache::AgedCache(const AgedCacheClock* clock) {
  if (clock && clock->now) clock_ = *clock;
  else clock_.now = SteadyClock_Now;
  lastPurge_ = now();
  records_.rehash(8);
  records_.max_load_factor(1.0f);
  lastUse_.rehash(8);
  lastUse_.max_load_factor(1.0f);
}

int64_t AgedCache::now() const { return clock_.now(clock_.user); }

AgedCacheRecord* AgedCache::findOrCreate(uint32_t id, const std::string& name, int32_t value0, int32_t value1) {
  purgeIfDue();
  auto found = records_.find(id);
  if (found != records_.end()) return found->second.get();
  auto record = std::make_unique<AgedCacheRecord>();
  record->id = id;
  record->name = name;
  record->value0 = value0;
  record->value1 = value1;
  AgedCacheRecord* result = record.get();
  records_.emplace(id, std::move(record));
  return result;
}

void AgedCache::remove(uint32_t id) {
  records_.erase(id);
  lastUse_.erase(id);
}

void AgedCache::erase(uint32_t id) {
  auto found = records_.find(id);
  if (found == records_.end()) return;
  if (pinned_ == found->second.get()) pinned_ = nullptr;
  remove(id);
}

void AgedCache::touch(uint32_t id) {
  if (records_.count(id)) lastUse_[id] = now();
}

uint32_t AgedCache::usage() const {
  uint64_t total = 0;
  for (const auto& entry : records_) total += entry.second->byteEstimate();
  return total > UINT32_MAX ? UINT32_MAX : uint32_t(total);
}

void AgedCache::purgeIfDue() {
  if (!enabled) return;
  if (Elapsed(now(), lastPurge_) < Nanos(purgeInterval)) return;
  if (usage() < budget) return;
  purge();
}

void AgedCache::purge() {
  uint64_t used = usage();
  int64_t t = now();
  // Expiry: records with a last-use time older than maxAge.
  for (auto it = records_.begin(); it != records_.end();) {
    AgedCacheRecord* record = it->second.get();
    auto use = lastUse_.find(it->first);
    if (record != pinned_ && use != lastUse_.end() && Elapsed(t, use->second) >= Nanos(maxAge)) {
      used -= record->byteEstimate();
      lastUse_.erase(use);
      it = records_.erase(it);
    } else {
      ++it;
    }
  }
  // Trimming: whatever comes first in map order until the usage fits.
  for (auto it = records_.begin(); it != records_.end() && used > budget;) {
    AgedCacheRecord* record = it->second.get();
    if (record == pinned_) {
      ++it;
      continue;
    }
    used -= record->byteEstimate();
    lastUse_.erase(it->first);
    it = records_.erase(it);
  }
  lastPurge_ = t;
}

AgedCache& AgedCache_Shared() { return g_shared; }
