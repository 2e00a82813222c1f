// The multiball: a two-dimensional touch area with 1 to 10 balls. Touches
// pick balls by a cursor mode (or, for ephemeral balls, a polyphony mode);
// balls follow their touches directly, by interpolation or by a mass-spring
// model, carry an envelope level z, snap to a grid and are seen through a
// zoom window that pans when a touch leaves its edge.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "widgets/physics.h"
#include "widgets/widget.h"
#include "widgets/widget_elements.h"

constexpr int32_t MULTIBALL_MAX = 10;

struct MultiballBall {
  PointerRecord* holder = nullptr;  // the holding touch, or none
  int32_t touches = 0;
  PhysicsVec rest;
  PhysicsVec velocity;
  EnvelopeState envelope;
  int32_t px = 0, py = 0, alpha = 0;  // drawn state
  int32_t dx = 0, dy = 0;             // touch offset in pixels
};

class MULTIBALL : public OBJECT {
 public:
  RuntimeExpression x, y, z;
  int32_t label = 0;  // bit 0 name, bit 1 ball numbers
  int32_t color = 0x185A6D;
  ColourWord drawColor = 0x185A6D;
  int32_t nbr = 1;
  int32_t capture = 1;
  int32_t ephemere = 0;
  int32_t cursor = 1;
  int32_t polyphony = 0;
  int32_t physic = 1;
  RuntimeExpression attraction, friction, speed, attack, decay, sustain, release, hold, holdX, holdY;
  uint32_t heldXMask = 0, heldYMask = 0;
  int32_t grid = 0;
  int32_t gridSteps[2] = {1, 1};
  int32_t total = 0;
  MultiballBall balls[MULTIBALL_MAX];
  int32_t focus = -1;
  float viewZoom = 0.0f;
  float view[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // x0, y0, x1, y1
  int32_t multicolor = 0;
  WidgetColorList colors;
  int32_t style = 0;
  cstring<128> bitmap;
  WidgetImagePair image;  // the "off" slot holds the image
  int32_t multilabel = 0;
  WidgetLabelList labels;
  svPomelBridge::LabelView nameLabel;
  svPomelBridge::LabelView ballLabel;
  uint32_t enableMask = 0xFFFFFFFFu;

  // The last step changed nothing (see Widget_AtRest).
  uint8_t resting = 0;

  MULTIBALL();
  ~MULTIBALL() override;
};

void Multiball_RegisterClass();
intptr_t Multiball_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Multiball_Draw(WINDOW* window, int32_t width, int32_t height);
void Multiball_Process(WINDOW* window);

