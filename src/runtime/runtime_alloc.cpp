// The runtime's blocks: every record of a loaded project is charged to the
// budget of the runtime it belongs to (runtime_budget.cpp keeps the books).
#include <cstring>

#include "platform/memory.h"
#include "runtime/runtime.h"
#include "runtime/runtime_budget.h"

void* ControllerRuntime::alloc(std::size_t size, uint32_t tag) { return Budget_Alloc(&budget, size, tag); }

void ControllerRuntime::free(void* block, uint32_t tag) {
  if (Budget_Free(&budget, block, tag)) return;
  // Not charged here (made before a shutdown cleared the budget, or a plain
  // block): freed all the same when it is a live block of that tag.
  Runtime_Free(block, tag);
}

void* Runtime_Alloc(ControllerRuntime* runtime, std::size_t size, uint32_t tag) {
  // A runtime that does not run (not initialised, or shut down) keeps no
  // books: its records are plain blocks.
  if (runtime && runtime->budget.open) return runtime->alloc(size, tag);
  if (size == 0 || size > std::size_t(INT32_MAX)) return nullptr;
  return Mem_Alloc(int32_t(size), tag);
}

void Runtime_Free(void* block, uint32_t tag) { Budget_FreeAny(block, tag); }

void* Runtime_AllocWindow(ControllerRuntime* runtime, std::size_t size) {
  void* block = Runtime_Alloc(runtime, size, RUNTIME_WINDOW_TAG);
  if (block) std::memset(block, 0, size);
  return block;
}

void Runtime_FreeWindow(void* block) { Runtime_Free(block, RUNTIME_WINDOW_TAG); }

void* Runtime_AllocRecord(ControllerRuntime* runtime, std::size_t size) {
  return Runtime_Alloc(runtime, size, MEM_TAG_NONE);
}

void Runtime_FreeRecord(void* block) { Runtime_Free(block, MEM_TAG_NONE); }
