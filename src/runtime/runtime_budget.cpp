// The runtime's memory budget: every record of a loaded project is charged
// to it, so a project can never take more than the limit given at init.
#include <cstring>

#include "platform/memory.h"
#include "runtime/runtime.h"

namespace {
ControllerRuntime* g_current = nullptr;
}  // namespace

ControllerRuntime* Runtime_Current() { return g_current; }

// Only the lifecycle sets the current runtime.
void Runtime_SetCurrent(ControllerRuntime* runtime) { g_current = runtime; }

void* ControllerRuntime::alloc(std::size_t size, uint32_t tag) {
  if (size == 0 || size > std::size_t(INT32_MAX)) return nullptr;
  const uint64_t used = budgetUsed > 0 ? uint64_t(budgetUsed) : 0;
  // Written so that it cannot overflow: size > limit - used.
  if (used > budgetLimit || uint64_t(size) > budgetLimit - used) return nullptr;
  void* block = Mem_Alloc(int32_t(size), tag);
  if (!block) return nullptr;
  budgetUsed += Mem_GetSize(block, tag);
  return block;
}

void ControllerRuntime::free(void* block, uint32_t tag) {
  if (!block) return;
  const int32_t size = Mem_GetSize(block, tag);
  if (size <= 0) return;  // not a live block of that tag: never touched
  budgetUsed -= size;
  if (budgetUsed < 0) budgetUsed = 0;
  Mem_Free(block, tag);
}

void* Runtime_Alloc(std::size_t size, uint32_t tag) {
  if (g_current) return g_current->alloc(size, tag);
  if (size == 0 || size > std::size_t(INT32_MAX)) return nullptr;
  return Mem_Alloc(int32_t(size), tag);
}

void Runtime_Free(void* block, uint32_t tag) {
  if (!block) return;
  if (g_current) {
    g_current->free(block, tag);
  } else {
    Mem_Free(block, tag);
  }
}

void* Runtime_AllocWindow(std::size_t size) {
  void* block = Runtime_Alloc(size, RUNTIME_WINDOW_TAG);
  if (block) std::memset(block, 0, size);
  return block;
}

void Runtime_FreeWindow(void* block) { Runtime_Free(block, RUNTIME_WINDOW_TAG); }

void* Runtime_AllocRecord(std::size_t size) { return Runtime_Alloc(size, MEM_TAG_NONE); }

void Runtime_FreeRecord(void* block) { Runtime_Free(block, MEM_TAG_NONE); }
