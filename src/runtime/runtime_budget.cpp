// The runtime's memory budget and the open budgets the frees of records
// look in.
#include "runtime/runtime_budget.h"

#include <atomic>

#include "platform/memory.h"

namespace {

// The open budgets. Only the user-interface thread makes and frees records.
RuntimeBudget* g_open = nullptr;

// The last owner mark handed to a budget.
std::atomic<uint64_t> g_lastMark{0};

uint64_t NewMark() { return g_lastMark.fetch_add(1, std::memory_order_relaxed) + 1; }

}  // namespace

void* Budget_Alloc(RuntimeBudget* budget, std::size_t size, uint32_t tag) {
  if (size == 0 || size > std::size_t(INT32_MAX)) return nullptr;
  if (!Budget_Fits(budget, uint64_t(size))) return nullptr;
  if (budget->mark == 0) budget->mark = NewMark();
  void* block = Mem_AllocOwned(int32_t(size), tag, budget->mark);
  if (!block) return nullptr;
  budget->used += int64_t(size);
  return block;
}

bool Budget_Fits(const RuntimeBudget* budget, uint64_t size) {
  const uint64_t used = budget->used > 0 ? uint64_t(budget->used) : 0;
  return used <= budget->limit && size <= budget->limit - used;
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

void Budget_Open(RuntimeBudget* budget) {
  if (budget->open) return;
  budget->open = true;
  budget->nextOpen = g_open;
  g_open = budget;
}

void Budget_Close(RuntimeBudget* budget) {
  if (!budget->open) return;
  for (RuntimeBudget** link = &g_open; *link; link = &(*link)->nextOpen) {
    if (*link == budget) {
      *link = budget->nextOpen;
      break;
    }
  }
  budget->open = false;
  budget->nextOpen = nullptr;
}

void Budget_FreeAny(void* block, uint32_t tag) {
  if (!block) return;
  for (RuntimeBudget* budget = g_open; budget; budget = budget->nextOpen) {
    if (Budget_Free(budget, block, tag)) return;
  }
  Mem_Free(block, tag);
}
