// The knob: a rotary control with a gap at the bottom, turned around its
// centre (polar) or by moving up and down (linear); Standard, Bipolar or
// Endless. Its graphics are generated per diameter and shared.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "widgets/graphics_cache.h"
#include "widgets/physics.h"
#include "widgets/widget.h"
#include "widgets/widget_value.h"

enum { KNOB_STANDARD = 0, KNOB_BIPOLAR = 1, KNOB_ENDLESS = 2 };

struct KnobQuad {
  float rest[4][2];
  float turned[4][2];
};

class KNOB : public VALUEWIDGET {
 public:
  int32_t type = KNOB_STANDARD;
  int32_t mode = 1;
  int32_t color[2] = {0x0D343F, 0x185A6D};
  uint32_t drawColor[2] = {0x0D343F, 0x185A6D};
  float lastPosition = 0.0f;  // last angle (circular) or finger position (linear); the largest float: none
  float startValue = 0.0f;
  float accumulatedAngle = 0.0f;
  float drawnValue = -1.0f;
  float accumulated = 0.0f;  // the largest float while untouched
  KnobQuad quads[3];         // A, B, the endless bar
  int32_t diameter = 0;
  WidgetGraphics* graphics = nullptr;

  KNOB();
  ~KNOB() override;
};

void Knob_RegisterClass();
intptr_t Knob_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Knob_Draw(WINDOW* window, int32_t width, int32_t height);
void Knob_Process(WINDOW* window);

