#include "runtime/trigger.h"

#include "script/value.h"

namespace {

// The rule for one element: changed, new and old zero-ness, and the order.
inline bool Fires(int32_t mode, bool differs, bool newOn, bool oldOn, bool greater, bool smaller) {
  switch (mode) {
    case TRIGGER_CHANGE:
      return differs;
    case TRIGGER_UP:
      return newOn && !oldOn;
    case TRIGGER_DOWN:
      return !newOn && oldOn;
    case TRIGGER_BOTH:
      return newOn != oldOn;
    case TRIGGER_INCREASE:
      return greater;
    case TRIGGER_DECREASE:
      return smaller;
    default:
      return false;
  }
}

template <class T, class Test>
int32_t Detect(const T* newList, const T* oldList, int32_t count, uint8_t* mask, Test test) {
  int32_t any = 0;
  for (int32_t i = 0; i < count; i++) {
    const bool fired = test(newList[i], oldList[i]);
    if (mask) mask[i] = fired ? 1 : 0;
    any |= fired ? 1 : 0;
  }
  return any;
}

}  // namespace

int32_t Trigger_DetectBytes(const uint8_t* newList, const uint8_t* oldList, int32_t count, uint8_t* mask,
                            int32_t mode) {
  if (!newList || !oldList) return 0;
  return Detect(newList, oldList, count, mask, [mode](uint8_t n, uint8_t o) {
    return Fires(mode, n != o, n != 0, o != 0, n > o, n < o);
  });
}

int32_t Trigger_DetectShorts(const uint16_t* newList, const uint16_t* oldList, int32_t count, uint8_t* mask,
                             int32_t mode) {
  if (!newList || !oldList) return 0;
  return Detect(newList, oldList, count, mask, [mode](uint16_t n, uint16_t o) {
    return Fires(mode, n != o, n != 0, o != 0, n > o, n < o);
  });
}

int32_t Trigger_DetectFloats(const float* newList, const float* oldList, int32_t count, uint8_t* mask, int32_t mode) {
  if (!newList || !oldList) return 0;
  return Detect(newList, oldList, count, mask, [mode](float n, float o) {
    if (mode == TRIGGER_BOTH) return (Parser_FloatBits(n) != 0) != (Parser_FloatBits(o) != 0);
    return Fires(mode, n != o, n != 0.0f, o != 0.0f, n > o, n < o);
  });
}

int32_t Trigger_DetectValues(const Parser_Value* newList, const Parser_Value* oldList, int32_t count, uint8_t* mask,
                             int32_t mode) {
  if (!newList || !oldList) return 0;
  return Detect(newList, oldList, count, mask, [mode](const Parser_Value& n, const Parser_Value& o) {
    const bool differs = n.type != o.type || n.payload != o.payload;
    const float nf = n.toFloat();
    const float of = o.toFloat();
    return Fires(mode, differs, n.payload != 0, o.payload != 0, nf > of, nf < of);
  });
}
