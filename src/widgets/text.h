// The text widget: a fixed text whose brightness the `light` variable
// drives (-128 in 1/64 steps hides it). It takes no touches.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "widgets/widget.h"

class TEXT : public OBJECT {
 public:
  cstring<256> content;
  cstring<256> displayed;
  RuntimeExpression light;
  int8_t level = 0;
  int32_t color = 0x185A6D;
  uint32_t drawColor = 0x185A6D;
  svPomelBridge::LabelView label;

  TEXT();
  ~TEXT() override;
};

void Text_RegisterClass();
intptr_t Text_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Text_Draw(WINDOW* window, int32_t width, int32_t height);
void Text_Process(WINDOW* window);
// A light value in 1/64 steps, truncated and saturated to -128..127 (NaN
// gives 0).
int8_t Widget_LightLevel(float light);
