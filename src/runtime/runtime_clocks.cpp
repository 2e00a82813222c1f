// The runtime's eight tempo clocks: their mode and the per-frame step.
#include "runtime/runtime_clocks.h"

TempoClock* Clocks_Get(RuntimeClocks* clocks, int32_t index) {
  return clocks && index >= 0 && index < RUNTIME_TARGETS ? &clocks->clock[index] : nullptr;
}

int32_t Clock_GetMode(const RuntimeClocks* clocks) { return clocks->clock[0].mode; }

bool Clock_SetMode(RuntimeClocks* clocks, int32_t mode) {
  mode = mode ? CLOCK_MODE_INTERNAL : CLOCK_MODE_EXTERNAL;
  if (mode == Clock_GetMode(clocks)) return false;
  for (TempoClock& c : clocks->clock) c.mode = mode;
  return true;
}

void Clocks_CheckTimeouts(RuntimeClocks* clocks, int64_t now) {
  for (TempoClock& c : clocks->clock) c.checkTimeout(now);
}
