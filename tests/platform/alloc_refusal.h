// Makes chosen allocations fail while it lives: those of the platform's
// allocator whose size lies in [minimum, maximum] and whose tag is the one
// given (any tag with ALLOC_ANY_TAG), at most `times` of them (the first
// ones). Counts what it refused, so a test can show that the failure it
// meant to drive really happened.
#pragma once

#include <climits>
#include <cstdint>

#include "platform/memory_testing.h"

namespace alloctest {

constexpr uint64_t ALLOC_ANY_TAG = uint64_t(1) << 32;

class AllocRefusal {
 public:
  AllocRefusal(int32_t minimum, int32_t maximum, uint64_t tag = ALLOC_ANY_TAG, int32_t times = INT32_MAX)
      : minimum_(minimum), maximum_(maximum), tag_(tag), times_(times) {
    MemAllocFilter filter;
    filter.user = this;
    filter.refuse = [](void* user, int32_t size, uint32_t tag) {
      AllocRefusal* self = static_cast<AllocRefusal*>(user);
      if (size < self->minimum_ || size > self->maximum_) return false;
      if (self->tag_ != ALLOC_ANY_TAG && uint64_t(tag) != self->tag_) return false;
      if (self->refused_ >= self->times_) return false;
      ++self->refused_;
      return true;
    };
    Mem_SetAllocFilter(&filter);
  }
  ~AllocRefusal() { Mem_SetAllocFilter(nullptr); }
  AllocRefusal(const AllocRefusal&) = delete;
  AllocRefusal& operator=(const AllocRefusal&) = delete;

  int32_t refused() const { return refused_; }

 private:
  int32_t minimum_;
  int32_t maximum_;
  uint64_t tag_;
  int32_t times_;
  int32_t refused_ = 0;
};

}  // namespace alloctest
