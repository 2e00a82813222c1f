// The custom button: one button that shows a text or a pictogram per state
// on a frame or a black ground, as a toggle ("Switch") or a momentary
// button ("Pad"), with one output x (0 or 1).
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "widgets/widget.h"

constexpr int32_t CUSTOMBUTTON_PICTOGRAMS = 41;

class CUSTOMBUTTON : public OBJECT {
 public:
  cstring<256> labelOn;
  cstring<256> labelOff;
  svPomelBridge::LabelView onLabel;
  svPomelBridge::LabelView offLabel;
  int32_t bitmap[2] = {0, 0};  // pictogram of the off state, of the on state
  RuntimeExpression x, light;
  int8_t lightByte = 0;
  int32_t color[2] = {0x0D343F, 0x185A6D};  // off, on
  uint32_t drawColor[2] = {0x0D343F, 0x185A6D};
  int32_t outline = 1;
  int32_t behavior = 0;  // 0 Switch, 1 Pad
  int32_t capture = 1;
  PointerRecord* toggling = nullptr;
  int32_t touchCount = 0;
  int32_t redrawNeeded = 0;

  CUSTOMBUTTON();
  ~CUSTOMBUTTON() override;
};

void CustomButton_RegisterClass();
intptr_t CustomButton_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void CustomButton_Draw(WINDOW* window, int32_t width, int32_t height);
void CustomButton_Process(WINDOW* window);
