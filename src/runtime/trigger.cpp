#include "runtime/trigger.h"

#include "script/machine.h"

bool Trigger_DetectValue(int32_t mode, const Parser_Value* previous, const Parser_Value* current) {
  const bool numbers = previous->isNumber() && current->isNumber();
  const bool differs = numbers ? previous->toFloat() != current->toFloat()
                               : (previous->type != current->type || previous->compare(current) != 0);
  if (!differs) return false;
  const bool wasOn = numbers ? previous->toFloat() != 0.0f : Parser_IsTrue(previous);
  const bool isOn = numbers ? current->toFloat() != 0.0f : Parser_IsTrue(current);
  switch (mode) {
    case TRIGGER_CHANGE:
      return true;
    case TRIGGER_UP:
      return isOn && !wasOn;
    case TRIGGER_DOWN:
      return wasOn && !isOn;
    case TRIGGER_BOTH:
      return isOn != wasOn;
    case TRIGGER_INCREASE:
      return numbers && current->toFloat() > previous->toFloat();
    case TRIGGER_DECREASE:
      return numbers && current->toFloat() < previous->toFloat();
    default:
      return false;
  }
}

bool Trigger_DetectValues(int32_t mode, const Parser_Value* previous, int32_t previousCount,
                          const Parser_Value* current, int32_t currentCount) {
  if (mode == TRIGGER_NONE) return false;
  if (previousCount != currentCount && (mode == TRIGGER_CHANGE || mode == TRIGGER_BOTH)) return true;
  const int32_t n = previousCount < currentCount ? previousCount : currentCount;
  for (int32_t i = 0; i < n; i++) {
    if (Trigger_DetectValue(mode, &previous[i], &current[i])) return true;
  }
  return false;
}
