// The ring area: a ball inside a circle, pulled by fingers or, untouched,
// by up to 16 attractors; always mass-spring, never leaving the circle.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "widgets/graphics_cache.h"
#include "widgets/physics.h"
#include "widgets/widget.h"

constexpr int32_t RINGAREA_ATTRACTORS = 16;

class RINGAREA : public OBJECT {
 public:
  RuntimeExpression x, y, z;
  int32_t label = 0;
  svPomelBridge::LabelView nameLabel;
  int32_t color = 0x185A6D;
  uint32_t drawColor = 0x185A6D;
  int32_t capture = 1;
  RuntimeExpression attraction, friction, attractionX, attractionY, speed;
  int32_t size = 0;
  WidgetTouch touch;
  PhysicsVec velocity;
  int32_t ball[2] = {-1, -1};
  int32_t marks[RINGAREA_ATTRACTORS][2] = {};
  int32_t markCount = 0;
  int32_t style = 0;
  cstring<64> bitmap;
  cstring<64> bitmapInUse;
  Resource* bitmapResource = nullptr;
  WidgetGraphics* graphics = nullptr;

  RINGAREA();
  ~RINGAREA() override;
};

void RingArea_RegisterClass();
intptr_t RingArea_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void RingArea_Draw(WINDOW* window, int32_t width, int32_t height);
void RingArea_Process(WINDOW* window);

