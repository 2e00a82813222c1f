// Inspection of the controller runtime for tests only.
#pragma once

#include <cstdint>

#include "runtime/runtime.h"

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
