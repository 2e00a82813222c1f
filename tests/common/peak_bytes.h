// The most heap memory held at once during a stretch of work, above what
// was held at its start: every allocation of the process (the sanitizer
// runtime's hooks see C and C++ alike, libraries included). The hooks are
// installed once per process (the sanitizer adds every pair it is given and
// never removes one) and count only while a counter runs, so one counter
// runs at a time. Without AddressSanitizer there are no hooks: the test
// skips.
//
//   if (!PeakBytes::Available()) GTEST_SKIP() << "...";
//   PeakBytes peak;  // counting from here
//   Bitmap* b = Image_DecodePng(...);
//   peak.Stop();
//   EXPECT_LE(peak.bytes(), ...);
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/sanitizer_hooks.h"

class PeakBytes {
 public:
  static bool Available() { return SanitizerHooks_Available(); }

  PeakBytes() {
    Live() = 0;
    Peak() = 0;
#if defined(__SANITIZE_ADDRESS__)
    static const int installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
    (void)installed;
#endif
    Counting() = true;
  }
  ~PeakBytes() { Stop(); }
  PeakBytes(const PeakBytes&) = delete;
  PeakBytes& operator=(const PeakBytes&) = delete;

  void Stop() {
    if (stopped_) return;
    stopped_ = true;
    Counting() = false;
    peak_ = Peak().load();
  }
  // The highest count of bytes held at once above the start (blocks freed
  // that were made before the start count as below it).
  int64_t bytes() const { return peak_; }

 private:
  static std::atomic<bool>& Counting() {
    static std::atomic<bool> counting{false};
    return counting;
  }
  static std::atomic<int64_t>& Live() {
    static std::atomic<int64_t> live{0};
    return live;
  }
  static std::atomic<int64_t>& Peak() {
    static std::atomic<int64_t> peak{0};
    return peak;
  }
  static void OnMalloc(const volatile void*, size_t size) {
    if (!Counting()) return;
    const int64_t now = Live() += int64_t(size);
    int64_t high = Peak().load();
    while (now > high && !Peak().compare_exchange_weak(high, now)) {
    }
  }
  static void OnFree(const volatile void* block) {
    if (!Counting()) return;
#if defined(__SANITIZE_ADDRESS__)
    Live() -= int64_t(__sanitizer_get_allocated_size(block));
#else
    (void)block;
#endif
  }

  int64_t peak_ = 0;
  bool stopped_ = false;
};
