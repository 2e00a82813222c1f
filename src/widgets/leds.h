// Leds: a display-only grid of up to 16 x 16 lamps driven by the variable
// value (one level per lamp, or one level lighting a bar of lamps) and
// brightened by light. Touches pass through to what lies below.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "widgets/widget.h"
#include "widgets/widget_elements.h"

class LEDS : public OBJECT {
 public:
  int32_t label = 0;
  svPomelBridge::LabelView nameLabel;
  int32_t row = 1;
  int32_t column = 1;
  int32_t bargraph = 0;
  RuntimeExpression value, light;
  int32_t color[2] = {0x0D343F, 0x185A6D};
  ColourWord drawOff = 0x0D343F, drawOn = 0x185A6D;
  uint8_t level[WIDGET_GRID_MAX] = {};
  int8_t lightByte[WIDGET_GRID_MAX] = {};
  int32_t style = 0;
  cstring<128> bitmapOff, bitmapOn;
  WidgetImagePair images;
  int32_t multicolor = 0;
  WidgetColorList colors;

  // The last step left nothing for the next one to do (see Widget_AtRest).
  uint8_t resting = 0;

  LEDS();
  ~LEDS() override;
};

void Leds_RegisterClass();
intptr_t Leds_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Leds_Draw(WINDOW* window, int32_t width, int32_t height);
void Leds_Process(WINDOW* window);

