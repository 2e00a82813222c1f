// The runtime's memory budget: every record of a loaded project is charged
// to the budget of the runtime it belongs to, so a project can never take
// more than the limit given at init, and two runtimes in one process never
// pay for each other's records.
#pragma once

#include <cstddef>
#include <cstdint>

struct RuntimeBudget {
  uint64_t limit = 0;
  int64_t used = 0;
  // What the empty project takes (the root object), taken at init.
  int64_t baseline = 0;
  // The owner mark of the blocks charged here (Mem_AllocOwned): a block is
  // given back to the budget that paid for it, whichever runtime frees it.
  // Unique among all budgets of the process; a clear takes a new one, so
  // the blocks charged before are no longer this budget's. 0 until the
  // first charge or clear.
  uint64_t mark = 0;
  // Open while its runtime runs: the frees of records look among the open
  // budgets for the one that paid (an intrusive list, so that nothing of it
  // needs destroying at exit).
  bool open = false;
  RuntimeBudget* nextOpen = nullptr;
  // Textures of bitmaps this budget paid for that it refused (a back end
  // that is refused one says nothing more: whoever asked for the texture
  // compares the count before and after).
  uint64_t texturesRefused = 0;
  // Of used: the bytes of the textures charged here (a count, not blocks
  // of this budget).
  int64_t textureBytes = 0;
};

// A tagged block of size bytes charged to the budget: null for 0 bytes or
// when used + size would pass the limit.
[[nodiscard]] void* Budget_Alloc(RuntimeBudget* budget, std::size_t size, uint32_t tag);
// Whether size more bytes would stay within the limit (what a caller that
// must refuse early asks before it starts work whose result it will charge).
bool Budget_Fits(const RuntimeBudget* budget, uint64_t size);
// Frees a block of the budget and gives its size back; false (and nothing
// touched) when the block is not one this budget paid for.
bool Budget_Free(RuntimeBudget* budget, void* block, uint32_t tag);
// A block charged like `sibling`: to the open budget that paid for it (null
// when that budget refuses), or a plain block when none did (or sibling is
// null). Null for 0 bytes.
[[nodiscard]] void* Budget_AllocLike(const void* sibling, std::size_t size, uint32_t tag);
// Forgets every charge (the runtime's shutdown: its records are gone).
void Budget_Clear(RuntimeBudget* budget);

// The runtime's init opens its budget and its shutdown closes it again.
void Budget_Open(RuntimeBudget* budget);
void Budget_Close(RuntimeBudget* budget);
// While a budget is open, the texture a render back end makes of a bitmap
// whose block an open budget paid for (a decoded image, a canvas bitmap) is
// charged to that budget before it is made and given back when it goes
// (graphics/texture_charge.h); one that does not fit is refused.

// Frees a live block of that tag: through the open budget that paid for it,
// else as a plain block (one made outside every runtime, or before its
// budget was cleared).
void Budget_FreeAny(void* block, uint32_t tag);
