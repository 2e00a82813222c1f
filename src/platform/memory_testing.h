// Test seam of the allocator, for tests only (no program code includes this
// header): lets a test refuse chosen allocations so that the paths which
// handle a failed allocation can be driven for real.
#pragma once

#include "platform/memory.h"

#include <cstdint>

// Asked by Mem_Alloc (and so Mem_AllocUntagged and the growing strings)
// before every allocation; a true answer makes that allocation fail as heap
// exhaustion does (null, nothing recorded).
struct MemAllocFilter {
  bool (*refuse)(void* user, int32_t size, uint32_t tag) = nullptr;
  void* user = nullptr;
};

// Installs the filter (copied); null removes it. Install and remove it while
// no other thread allocates.
void Mem_SetAllocFilter(const MemAllocFilter* filter);

// The global list of live blocks in allocation order. Walking it is only
// meaningful while no other thread allocates or frees (diagnostics, tests).
const MemBlockList* Mem_GetBlockList();
