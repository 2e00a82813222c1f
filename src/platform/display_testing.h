// Test seams of the display state, for tests only (no program code includes
// this header).
#pragma once

#include <cstdint>

#include "platform/display.h"

// Installs a backend over a copy of a fixed list of monitors; a monitor whose
// scale is below 0 reports "no information". count 0 leaves no monitors.
void Display_SetTestMonitors(const DISPLAYINFO* monitors, int32_t count);

// Resets the display state to its initial values: desktop bounds
// (0, 0, 4096, 1536), display scale 1.0, rotation 0. The programs set these
// once at start and never go back; tests start each case afresh.
void Display_ResetState();
