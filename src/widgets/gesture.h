// The gesture widget: multi-touch gestures on its area become variables.
// The platform's recognizer, embedded in the widget, sees every message
// first and reports pans, pinches and rotations; a pan moves an integrated
// x, y position (with acceleration and boundaries), a pinch reports its
// scale and a rotation its angle step.
#pragma once

#include <cstdint>

#include "window/gesture.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "widgets/widget.h"

class GESTURE : public OBJECT {
 public:
  cstring<128> scratch;
  GestureRecognizer recognizer;
  int32_t gestureState = 0;  // 0 none, 1 pan, 2 pinch, 3 rotation, 4..6 others
  uint32_t gestureTime = 0;  // milliseconds of the last time-stamped message, 0 none
  int32_t color = 0x185A6D;
  uint32_t drawColor = 0x185A6D;
  int32_t eventThisFrame = 0;
  int32_t constrained = 0;
  float boundaries[4] = {0, 1, 0, 1};
  float acceleration = 0.5f;
  int32_t axis = 0;
  RuntimeExpression x, y, angle, pinch, pan;
  // The last step left nothing for the next one to do (see Widget_AtRest).
  uint8_t resting = 0;

  GESTURE();
  ~GESTURE() override;
};

void Gesture_RegisterClass();
// The class's create and delete procedures: a record charged to the runtime
// of the window it is made in / the record back to that runtime.
[[nodiscard]] WINDOW* Gesture_Create(WINDOW* parent);
void Gesture_Delete(WINDOW* window);
intptr_t Gesture_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Gesture_Draw(WINDOW* window, int32_t width, int32_t height);
void Gesture_Process(WINDOW* window);

// One pan step's movement of the position along one direction: the dead
// zone, acceleration and boundary scale applied (computed in double). 0
// when the result is not finite or beyond what a float holds. length is
// the widget's side (used when not constrained).
double Gesture_PanStep(int32_t delta, double range, float acceleration, int32_t constrained, int32_t length);
