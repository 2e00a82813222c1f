// Counts what a stretch of steady work allocates: every heap allocation of
// the process (the sanitizer runtime's malloc hook sees C and C++ alike) and
// the live blocks of the tagged memory. The hook is process-wide, so a test
// program that counts runs in its own process. Without AddressSanitizer
// there is no hook: the test skips.
//
//   if (!wtest::AllocationCount::Available()) GTEST_SKIP() << "...";
//   wtest::AllocationCount count;  // counting from here
//   Frames(600);
//   count.Stop();
//   EXPECT_EQ(0, count.allocations());
//   EXPECT_EQ(count.blocksBefore(), count.blocksAfter());
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/sanitizer_hooks.h"
#include "platform/memory.h"


namespace wtest {

class AllocationCount {
 public:
  static bool Available() { return SanitizerHooks_Available(); }

  // Starts counting.
  AllocationCount() {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
#endif
    Mem_GetStats(&before_);
    start_ = News().load();
  }
  ~AllocationCount() { Stop(); }
  AllocationCount(const AllocationCount&) = delete;
  AllocationCount& operator=(const AllocationCount&) = delete;

  // Stops counting (once; the destructor stops too).
  void Stop() {
    if (stopped_) return;
    stopped_ = true;
    allocations_ = News().load() - start_;
    Mem_GetStats(&after_);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
#endif
  }

  // Heap allocations between the start and Stop.
  int64_t allocations() const { return allocations_; }
  // Live tagged memory blocks at the start and at Stop.
  int32_t blocksBefore() const { return before_.blocks; }
  int32_t blocksAfter() const { return after_.blocks; }

 private:
  static std::atomic<int64_t>& News() {
    static std::atomic<int64_t> news{0};
    return news;
  }
  static void OnMalloc(const volatile void*, size_t) { News()++; }
  static void OnFree(const volatile void*) {}

  MemStats before_{};
  MemStats after_{};
  int64_t start_ = 0;
  int64_t allocations_ = 0;
  bool stopped_ = false;
};

}  // namespace wtest
