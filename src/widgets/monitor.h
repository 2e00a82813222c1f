// The monitor widget: its name and the formatted value of an expression.
// It takes no touches.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "widgets/widget.h"

class MONITOR : public OBJECT {
 public:
  RuntimeExpression valueVar;
  int32_t label = 1;
  int32_t value = 1;
  cstring<16> unit;
  int32_t precision = 3;
  int32_t color = 0x185A6D;
  uint32_t drawColor = 0x185A6D;
  cstring<256> displayed;
  svPomelBridge::LabelView view;

  MONITOR();
  ~MONITOR() override;
};

// Projects older than this schema choose the font size from the height.
constexpr int32_t MONITOR_FONT_FIT_SCHEMA = 1600;

void Monitor_RegisterClass();
intptr_t Monitor_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Monitor_Draw(WINDOW* window, int32_t width, int32_t height);
void Monitor_Process(WINDOW* window);
