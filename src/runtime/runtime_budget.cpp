// The runtime's memory budget and the lookup of the runtime that pays for
// records made without one at hand.
#include "runtime/runtime_budget.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/memory.h"
#include "runtime/runtime.h"

namespace {

// The running runtimes (a registry: init adds, shutdown removes). Only the
// user-interface thread builds and destroys records.
std::vector<ControllerRuntime*>& Running() {
  static std::vector<ControllerRuntime*> running;
  return running;
}

// The innermost charge scope of this thread.
thread_local ControllerRuntime* t_charging = nullptr;

// The last owner mark handed to a budget.
std::atomic<uint64_t> g_lastMark{0};

uint64_t NewMark() { return g_lastMark.fetch_add(1, std::memory_order_relaxed) + 1; }

}  // namespace

void* Budget_Alloc(RuntimeBudget* budget, std::size_t size, uint32_t tag) {
  if (size == 0 || size > std::size_t(INT32_MAX)) return nullptr;
  const uint64_t used = budget->used > 0 ? uint64_t(budget->used) : 0;
  // Written so that it cannot overflow: size > limit - used.
  if (used > budget->limit || uint64_t(size) > budget->limit - used) return nullptr;
  if (budget->mark == 0) budget->mark = NewMark();
  void* block = Mem_AllocOwned(int32_t(size), tag, budget->mark);
  if (!block) return nullptr;
  budget->used += int64_t(size);
  return block;
}

bool Budget_Free(RuntimeBudget* budget, void* block, uint32_t tag) {
  if (!block || budget->mark == 0) return false;
  // Not a live block of that tag with this budget's mark: never touched.
  int32_t size = 0;
  if (!Mem_FreeOwned(block, tag, budget->mark, &size)) return false;
  budget->used -= size;
  if (budget->used < 0) budget->used = 0;
  return true;
}

void Budget_Clear(RuntimeBudget* budget) {
  budget->mark = NewMark();
  budget->used = 0;
}

void* ControllerRuntime::alloc(std::size_t size, uint32_t tag) { return Budget_Alloc(&budget, size, tag); }

void ControllerRuntime::free(void* block, uint32_t tag) {
  if (Budget_Free(&budget, block, tag)) return;
  // Not charged here (made before a shutdown cleared the budget, or a plain
  // block): freed all the same when it is a live block of that tag.
  Runtime_Free(block, tag);
}

ControllerRuntime* Runtime_Charging() {
  if (t_charging) return t_charging;
  const std::vector<ControllerRuntime*>& running = Running();
  return running.empty() ? nullptr : running.back();
}

RuntimeChargeScope::RuntimeChargeScope(ControllerRuntime* runtime) : saved_(t_charging) {
  if (runtime) t_charging = runtime;
}

RuntimeChargeScope::~RuntimeChargeScope() { t_charging = saved_; }

void Runtime_AddRunning(ControllerRuntime* runtime) {
  std::vector<ControllerRuntime*>& running = Running();
  if (std::find(running.begin(), running.end(), runtime) == running.end()) running.push_back(runtime);
}

void Runtime_RemoveRunning(ControllerRuntime* runtime) {
  std::vector<ControllerRuntime*>& running = Running();
  running.erase(std::remove(running.begin(), running.end(), runtime), running.end());
}

void* Runtime_Alloc(std::size_t size, uint32_t tag) {
  if (ControllerRuntime* runtime = Runtime_Charging()) return runtime->alloc(size, tag);
  if (size == 0 || size > std::size_t(INT32_MAX)) return nullptr;
  return Mem_Alloc(int32_t(size), tag);
}

void Runtime_Free(void* block, uint32_t tag) {
  if (!block) return;
  // The budget that paid for the block takes it back; a block made while no
  // runtime ran is a plain one.
  if (ControllerRuntime* charging = t_charging) {
    if (Budget_Free(&charging->budget, block, tag)) return;
  }
  for (ControllerRuntime* runtime : Running()) {
    if (Budget_Free(&runtime->budget, block, tag)) return;
  }
  Mem_Free(block, tag);
}

void* Runtime_AllocWindow(std::size_t size) {
  void* block = Runtime_Alloc(size, RUNTIME_WINDOW_TAG);
  if (block) std::memset(block, 0, size);
  return block;
}

void Runtime_FreeWindow(void* block) { Runtime_Free(block, RUNTIME_WINDOW_TAG); }

void* Runtime_AllocRecord(std::size_t size) { return Runtime_Alloc(size, MEM_TAG_NONE); }

void Runtime_FreeRecord(void* block) { Runtime_Free(block, MEM_TAG_NONE); }
