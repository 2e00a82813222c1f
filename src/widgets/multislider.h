// The multi-slider: a row of up to 64 bars that one sweep of a finger sets,
// or, with string physics, a vibrating string that the fingers pull.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "widgets/widget.h"
#include "widgets/widget_elements.h"

constexpr int32_t MULTISLIDER_MAX = 64;

class MULTISLIDER : public OBJECT {
 public:
  int32_t horizontal = 0;
  RuntimeExpression x, z;
  int32_t label = 0;
  svPomelBridge::LabelView nameLabel;
  int32_t nbr = 1;
  int32_t color = 0x185A6D;
  ColourWord drawColor = 0x185A6D;
  int32_t gradient = 1;
  int32_t capture = 1;
  int32_t physic = 0;
  int32_t bipolar = 0;
  RuntimeExpression tension, friction, height, light;
  int32_t grid = 0;
  int32_t gridSteps = 1;
  float string[MULTISLIDER_MAX] = {};
  WidgetTouch touch;
  int32_t posW[MULTISLIDER_MAX] = {};
  int32_t posH[MULTISLIDER_MAX] = {};
  int8_t lightByte[MULTISLIDER_MAX] = {};
  int32_t multicolor = 0;
  WidgetColorList colors;

  // The last step changed nothing (see Widget_AtRest).
  uint8_t resting = 0;

  MULTISLIDER();
  ~MULTISLIDER() override;
};

struct MultiSliderLayout {
  int32_t mx = 4, my = 12;  // margins
  int32_t width = 1;        // W'
  int32_t height = 1;       // H'
  int32_t across = 1;       // L: the area's length across the bars
};

void MultiSlider_RegisterClass();
intptr_t MultiSlider_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void MultiSlider_Draw(WINDOW* window, int32_t width, int32_t height);
void MultiSlider_Process(WINDOW* window);

void MultiSlider_GetLayout(MULTISLIDER* m, int32_t width, int32_t height, MultiSliderLayout* out);
