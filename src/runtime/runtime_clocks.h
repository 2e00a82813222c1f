// The runtime's eight tempo clocks and their common mode: internal clocks
// run on their own tempo, external ones follow the MIDI clock that the
// target of the same index receives.
#pragma once

#include <cstdint>

#include "runtime/targets.h"
#include "runtime/tempo_clock.h"

struct RuntimeClocks {
  TempoClock clock[RUNTIME_TARGETS];

  TempoClock& operator[](int32_t index) { return clock[index]; }
};

// Clock index 0..7, or null.
TempoClock* Clocks_Get(RuntimeClocks* clocks, int32_t index);
// The mode of every clock (CLOCK_MODE_INTERNAL or CLOCK_MODE_EXTERNAL).
int32_t Clock_GetMode(const RuntimeClocks* clocks);
// Sets the mode of every clock (non-zero: internal); true when it changed.
// Nothing else is touched (ControllerRuntime::setClockMode also resets).
bool Clock_SetMode(RuntimeClocks* clocks, int32_t mode);
// The per-frame step: external clocks whose ticks stopped coming stop.
void Clocks_CheckTimeouts(RuntimeClocks* clocks, int64_t now);
