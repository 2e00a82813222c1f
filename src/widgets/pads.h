// Pads: a grid of up to 16 x 16 touch pads. A pad's level (its element of
// x) follows an envelope from press to release, and each press and release
// fires a notification with the pad's index.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "widgets/touch_grid.h"
#include "widgets/physics.h"
#include "widgets/widget.h"
#include "widgets/widget_elements.h"

class PADS : public GRIDWIDGET {
 public:
  RuntimeExpression attack, decay, sustain, release, hold;
  EnvelopeState envelopes[WIDGET_GRID_MAX];
  uint32_t pressedBefore[WIDGET_GRID_MAX / 32] = {};
  uint8_t level[WIDGET_GRID_MAX] = {};
  Notification* onPressed = nullptr;
  Notification* onReleased = nullptr;

  PADS();
  ~PADS() override;
};

void Pads_RegisterClass();
intptr_t Pads_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Pads_Draw(WINDOW* window, int32_t width, int32_t height);
void Pads_Process(WINDOW* window);

