// Trigger modes shared by every output mapping, custom MIDI output and
// script trigger: 0 none, 1 any change, 2 up (non-zero after zero), 3 down
// (zero after non-zero), 4 both, 5 increase, 6 decrease.
#pragma once

#include <cstdint>

#include "script/value.h"

enum TriggerMode : int32_t {
  TRIGGER_NONE = 0,
  TRIGGER_CHANGE = 1,
  TRIGGER_UP = 2,
  TRIGGER_DOWN = 3,
  TRIGGER_BOTH = 4,
  TRIGGER_INCREASE = 5,
  TRIGGER_DECREASE = 6
};

// True when going from previous to current fires under the mode.
bool Trigger_DetectValue(int32_t mode, const Parser_Value* previous, const Parser_Value* current);
// True when any element fires; a change of count fires modes 1 and 4.
bool Trigger_DetectValues(int32_t mode, const Parser_Value* previous, int32_t previousCount,
                          const Parser_Value* current, int32_t currentCount);
