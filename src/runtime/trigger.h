// Trigger modes shared by every output mapping, custom MIDI output and
// script trigger: 0 none, 1 any change, 2 up (non-zero where the old value
// was zero), 3 down (zero where the old value was non-zero), 4 both
// (zero-ness differs), 5 increase, 6 decrease; any other value never
// triggers.
//
// One family, differing only in the element type: each compares count
// elements of the new list with the old one under the mode, writes 1 or 0
// per element into mask (when given) and answers non-zero when any element
// triggered.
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

int32_t Trigger_DetectBytes(const uint8_t* newList, const uint8_t* oldList, int32_t count, uint8_t* mask,
                            int32_t mode);
int32_t Trigger_DetectShorts(const uint16_t* newList, const uint16_t* oldList, int32_t count, uint8_t* mask,
                             int32_t mode);
// Floats compare as numbers, except mode 4, which tests the bit patterns
// for zero (-0.0 counts as non-zero there).
int32_t Trigger_DetectFloats(const float* newList, const float* oldList, int32_t count, uint8_t* mask, int32_t mode);
// Script values: mode 1 fires when the type or the payload word differs,
// modes 2 to 4 test the payload word for zero, modes 5 and 6 compare the
// values as numbers (converted to float).
int32_t Trigger_DetectValues(const Parser_Value* newList, const Parser_Value* oldList, int32_t count, uint8_t* mask,
                             int32_t mode);
