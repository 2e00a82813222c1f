// Switches: a grid of up to 16 x 16 on/off switches. A touch toggles the
// switch under it; radio mode keeps exactly one on; paint mode writes the
// value of a gesture's first switch over every switch the touch crosses.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "widgets/touch_grid.h"
#include "widgets/widget.h"
#include "widgets/widget_elements.h"

class SWITCHES : public GRIDWIDGET {
 public:
  int32_t radio = 0;
  int32_t paint = 0;
  float paintValue = 0.0f;  // what a paint gesture writes
  uint32_t drawnOn[WIDGET_GRID_MAX / 32] = {};

  SWITCHES();
  ~SWITCHES() override;
};

void Switches_RegisterClass();
intptr_t Switches_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Switches_Draw(WINDOW* window, int32_t width, int32_t height);
void Switches_Process(WINDOW* window);

