// The range: a bar with a low and a high end, each held by its own finger,
// or moved together by one finger in drag mode; free ends can spring back
// to rest positions.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "widgets/physics.h"
#include "widgets/widget.h"

class RANGE : public OBJECT {
 public:
  int32_t horizontal = 0;
  RuntimeExpression x, z;
  int32_t label = 0;
  svPomelBridge::LabelView nameLabel;
  int32_t color = 0x185A6D;
  ColourWord drawColor = 0x185A6D;
  int32_t capture = 1;
  int32_t physic = 0;
  RuntimeExpression tension, friction, minHeight, maxHeight, light, drag;
  int32_t grid = 0;
  int32_t gridSteps = 1;
  PhysicsVec lowVelocity, highVelocity;
  WidgetTouch touch;
  int32_t lowW = -1, lowH = -1, highW = -1, highH = -1;  // pixel positions
  PointerRecord* lowPointer = nullptr;
  PointerRecord* highPointer = nullptr;
  PointerRecord* dragPointer = nullptr;
  float dragLast = 0.0f;
  float dragLow = 0.0f, dragHigh = 0.0f;
  float dragSum = 0.0f;
  int8_t lightByte = 0;

  RANGE();
  ~RANGE() override;
};

void Range_RegisterClass();
intptr_t Range_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Range_Draw(WINDOW* window, int32_t width, int32_t height);
void Range_Process(WINDOW* window);

