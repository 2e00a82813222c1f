// Inspection of the controller runtime for tests only.
#pragma once

#include <cstdint>

#include "platform/memory_testing.h"
#include "runtime/midi_in.h"
#include "runtime/routing.h"
#include "runtime/runtime.h"
#include "runtime/script.h"
#include "runtime/walk_order.h"

// How often each project pass has run since the runtime was built.
struct RuntimePassCounts {
  uint32_t notifyHostAll = 0;
  uint32_t recompileAll = 0;
  uint32_t resolveAliases = 0;
  uint32_t runLoadScripts = 0;
  uint32_t showCurrentInterface = 0;
};

inline RuntimePassCounts Runtime_PassCounts(const ControllerRuntime& runtime) {
  RuntimePassCounts counts;
  counts.notifyHostAll = runtime.passRuns[RUNTIME_PASS_NOTIFY];
  counts.recompileAll = runtime.passRuns[RUNTIME_PASS_RECOMPILE];
  counts.resolveAliases = runtime.passRuns[RUNTIME_PASS_ALIASES];
  counts.runLoadScripts = runtime.passRuns[RUNTIME_PASS_LOAD_SCRIPTS];
  counts.showCurrentInterface = runtime.passRuns[RUNTIME_PASS_SHOW_INTERFACE];
  return counts;
}

// Number of input records the mapping holds.
inline int32_t MidiMapping_InputCount(const RuntimeMidiMapping* mapping) {
  return mapping->inputs ? mapping->inputs->count : 0;
}

// Call sites the walks over a variable's readers (Runtime_FlagReaders)
// have visited in this process.
int64_t Runtime_ReaderVisits();

// Names Runtime_IsNameFree has checked in this process.
int64_t Runtime_NameChecks();

// The folder of the current skin (empty when none).
const char* SkinManager_CurrentPath(const SkinManager& skins);

// Calls callback(object, user) for every object of the runtime's tree in
// walk order. When a callback changes the tree the walk goes on in the new
// order with the objects it has not visited yet.
void Runtime_WalkInOrder(ControllerRuntime* runtime, RuntimeWalkProc callback, void* user);

// The budget's books against the blocks it paid for: whether a block is
// one charged to the runtime's budget, and the bytes of all of them (what
// the budget's used count must say). They walk the allocator's block list,
// so they are for tests only.
inline bool Runtime_IsCharged(const ControllerRuntime& runtime, const void* block) {
  const uint64_t mark = runtime.budget.mark;
  if (!block || mark == 0) return false;
  for (const MemBlockHeader* h = Mem_GetBlockList()->first; h; h = h->next) {
    if (h + 1 == block) return (uint64_t(h->reserved2) << 32 | h->reserved1) == mark;
  }
  return false;
}

inline int64_t Runtime_ChargedBytes(const ControllerRuntime& runtime) {
  const uint64_t mark = runtime.budget.mark;
  // The textures drawn from its blocks are counted, not blocks of its own.
  int64_t bytes = runtime.budget.textureBytes;
  if (mark == 0) return 0;
  for (const MemBlockHeader* h = Mem_GetBlockList()->first; h; h = h->next) {
    if ((uint64_t(h->reserved2) << 32 | h->reserved1) == mark) bytes += h->size;
  }
  return bytes;
}

// Whether a mapping's message took its block of further values (taken only
// when a word past the fourth is written).
inline bool Routing_MessageHoldsExtra(const MidiMessageWords& words) { return words.extra != nullptr; }
