// Inspection of the reference nodes of script values, for tests only (no
// program code includes this header).
#pragma once

#include "script/value.h"

struct RCReference_Stats {
  int32_t allocated;  // nodes currently allocated (held by values, lists or the pool)
  int32_t pooled;     // of those, waiting in the free pool
};
RCReference_Stats RCReference_GetStats();

// Frees every pooled node. The programs keep the bounded pool until they
// exit; tests empty it to count blocks.
void RCReference_DrainPool();
