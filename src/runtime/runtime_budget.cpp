// The runtime's memory budget and the open budgets the frees of records
// look in.
#include "runtime/runtime_budget.h"

#include <atomic>

#include "graphics/bitmap.h"
#include "graphics/texture_charge.h"
#include "platform/memory.h"

namespace {

// The open budgets. Only the user-interface thread makes and frees records.
RuntimeBudget* g_open = nullptr;

// The last owner mark handed to a budget.
std::atomic<uint64_t> g_lastMark{0};

uint64_t NewMark() { return g_lastMark.fetch_add(1, std::memory_order_relaxed) + 1; }

// The open budget that carries the mark, or null.
RuntimeBudget* OpenWithMark(uint64_t mark) {
  if (mark == 0) return nullptr;
  for (RuntimeBudget* budget = g_open; budget; budget = budget->nextOpen) {
    if (budget->mark == mark) return budget;
  }
  return nullptr;
}

// A texture a render back end makes from a bitmap whose block an open budget
// paid for is charged to that budget as a count: the back end's memory is
// none of the budget's blocks.
int32_t ChargeTexture(void*, const Bitmap* bitmap, uint64_t bytes, uint64_t* mark) {
  *mark = 0;
  RuntimeBudget* budget = OpenWithMark(Mem_GetOwnerMark(bitmap));
  if (!budget) return 1;
  if (bytes > uint64_t(INT64_MAX) || !Budget_Fits(budget, bytes)) {
    budget->texturesRefused++;
    return Error_Set("Out of memory: the texture of a %d x %d picture does not fit the memory budget",
                     int32_t(bitmap->width), int32_t(bitmap->height));
  }
  budget->used += int64_t(bytes);
  budget->textureBytes += int64_t(bytes);
  *mark = budget->mark;
  return 1;
}

// Given back to the budget that was charged, unless it was cleared (its
// mark is a new one) or closed since.
void RefundTexture(void*, uint64_t mark, uint64_t bytes) {
  RuntimeBudget* budget = OpenWithMark(mark);
  if (!budget) return;
  budget->used -= bytes > uint64_t(budget->used) ? budget->used : int64_t(bytes);
  budget->textureBytes -= bytes > uint64_t(budget->textureBytes) ? budget->textureBytes : int64_t(bytes);
}

}  // namespace

void* Budget_Alloc(RuntimeBudget* budget, std::size_t size, uint32_t tag) {
  if (size == 0 || size > std::size_t(INT32_MAX)) return nullptr;
  if (!Budget_Fits(budget, uint64_t(size))) {
    // Told, so that a load that asked for it knows why its record is missing.
    Mem_NoteBudgetRefusal(budget->limit);
    return nullptr;
  }
  if (budget->mark == 0) budget->mark = NewMark();
  void* block = Mem_AllocOwned(int32_t(size), tag, budget->mark);
  if (!block) return nullptr;
  budget->used += int64_t(size);
  return block;
}

void* Budget_AllocLike(const void* sibling, std::size_t size, uint32_t tag) {
  if (size == 0 || size > std::size_t(INT32_MAX)) return nullptr;
  if (RuntimeBudget* budget = OpenWithMark(Mem_GetOwnerMark(sibling))) return Budget_Alloc(budget, size, tag);
  return Mem_Alloc(int32_t(size), tag);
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
  budget->textureBytes = 0;
}

void Budget_Open(RuntimeBudget* budget) {
  // The textures of the bitmaps an open budget paid for are charged to it.
  TextureChargeHooks hooks;
  hooks.charge = ChargeTexture;
  hooks.refund = RefundTexture;
  Texture_SetChargeHooks(&hooks);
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
