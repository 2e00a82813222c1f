// Switches: a grid of up to 16 x 16 on/off switches. A touch toggles the
// switch under it; radio mode keeps exactly one on; paint mode writes the
// value of a gesture's first switch over every switch the touch crosses.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "widgets/widget.h"
#include "widgets/widget_grid.h"

class SWITCHES : public OBJECT {
 public:
  RuntimeExpression x;
  int32_t label = 0;  // bit 0 title strip, bit 1 switch numbers
  int32_t row = 1;
  int32_t column = 1;
  int32_t radio = 0;
  int32_t paint = 0;
  float paintValue = 0.0f;  // what a paint gesture writes
  int32_t capture = 1;
  RuntimeExpression light;
  int32_t style = 0;
  cstring<128> bitmapOff, bitmapOn;
  WidgetImagePair images;
  int32_t color[2] = {0x0D343F, 0x185A6D};
  ColourWord drawOff = 0x0D343F, drawOn = 0x185A6D;
  WidgetTouch touch;
  int8_t lightByte[WIDGET_GRID_MAX] = {};
  uint32_t drawnOn[WIDGET_GRID_MAX / 32] = {};
  int32_t multicolor = 0;
  WidgetColorList colors;
  int32_t multilabel = 0;
  WidgetLabelList labels;
  svPomelBridge::LabelView nameLabel;
  svPomelBridge::LabelView cellLabel;

  SWITCHES();
  ~SWITCHES() override;
};

void Switches_RegisterClass();
[[nodiscard]] WINDOW* Switches_Create();
void Switches_Delete(WINDOW* window);
intptr_t Switches_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Switches_Draw(WINDOW* window, int32_t width, int32_t height);
void Switches_Process(WINDOW* window);

bool Switches_IsRegistered();
// The band size of the switch images (width of the upper-left band).
int32_t Switches_BandSize();
