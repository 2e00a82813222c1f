// The runtime's memory budget: every record of a loaded project is charged
// to the budget of the runtime it belongs to, so a project can never take
// more than the limit given at init, and two runtimes in one process never
// pay for each other's records.
#pragma once

#include <cstddef>
#include <cstdint>

class ControllerRuntime;

struct RuntimeBudget {
  uint64_t limit = 0;
  int64_t used = 0;
  // What the empty project takes (the root object), taken at init.
  int64_t baseline = 0;
  // The owner mark of the blocks charged here (Mem_AllocOwned): a block is
  // given back to the budget that paid for it, whichever runtime is at work
  // when it is freed. Unique among all budgets of the process; a clear takes
  // a new one, so the blocks charged before are no longer this budget's.
  // 0 until the first charge or clear.
  uint64_t mark = 0;
};

// A tagged block of size bytes charged to the budget: null for 0 bytes or
// when used + size would pass the limit.
[[nodiscard]] void* Budget_Alloc(RuntimeBudget* budget, std::size_t size, uint32_t tag);
// Frees a block of the budget and gives its size back; false (and nothing
// touched) when the block is not one this budget paid for.
bool Budget_Free(RuntimeBudget* budget, void* block, uint32_t tag);
// Forgets every charge (the runtime's shutdown: its records are gone).
void Budget_Clear(RuntimeBudget* budget);

// Records made by window-class create procedures and record constructors
// (operator new) get no runtime from their callers. They are charged to the
// runtime at work on this thread: the innermost RuntimeChargeScope, else
// the runtime that was initialised last and still runs. Null: plain blocks.
ControllerRuntime* Runtime_Charging();

// Makes a runtime the one charged on this thread for the extent of a call
// that builds or destroys its records (its init, tick, reset, shutdown,
// received texts and loaded projects).
class RuntimeChargeScope {
 public:
  explicit RuntimeChargeScope(ControllerRuntime* runtime);
  ~RuntimeChargeScope();
  RuntimeChargeScope(const RuntimeChargeScope&) = delete;
  RuntimeChargeScope& operator=(const RuntimeChargeScope&) = delete;

 private:
  ControllerRuntime* saved_;
};

// The running runtimes, in the order they were initialised (init adds,
// shutdown removes): the charge fallback and the owners a free looks in.
void Runtime_AddRunning(ControllerRuntime* runtime);
void Runtime_RemoveRunning(ControllerRuntime* runtime);
