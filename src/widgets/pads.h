// Pads: a grid of up to 16 x 16 touch pads. A pad's level (its element of
// x) follows an envelope from press to release, and each press and release
// fires a notification with the pad's index.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "widgets/physics.h"
#include "widgets/widget.h"
#include "widgets/widget_grid.h"

class PADS : public OBJECT {
 public:
  RuntimeExpression x;
  int32_t label = 0;  // bit 0 title strip, bit 1 pad numbers
  int32_t row = 1;
  int32_t column = 1;
  int32_t capture = 1;
  RuntimeExpression attack, decay, sustain, release, hold, light;
  int32_t style = 0;
  cstring<128> bitmapOff, bitmapOn;
  WidgetImagePair images;
  int32_t color[2] = {0x0D343F, 0x185A6D};
  ColourWord drawOff = 0x0D343F, drawOn = 0x185A6D;
  WidgetTouch touch;
  EnvelopeState envelopes[WIDGET_GRID_MAX];
  uint32_t pressedBefore[WIDGET_GRID_MAX / 32] = {};
  uint8_t level[WIDGET_GRID_MAX] = {};
  int8_t lightByte[WIDGET_GRID_MAX] = {};
  int32_t multicolor = 0;
  WidgetColorList colors;
  int32_t multilabel = 0;
  WidgetLabelList labels;
  Notification* onPressed = nullptr;
  Notification* onReleased = nullptr;
  svPomelBridge::LabelView nameLabel;
  svPomelBridge::LabelView cellLabel;

  PADS();
  ~PADS() override;
};

void Pads_RegisterClass();
[[nodiscard]] WINDOW* Pads_Create();
void Pads_Delete(WINDOW* window);
intptr_t Pads_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Pads_Draw(WINDOW* window, int32_t width, int32_t height);
void Pads_Process(WINDOW* window);

bool Pads_IsRegistered();
