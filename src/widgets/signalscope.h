// The signal scope: records x and y once a frame into two rings of 256
// samples and draws y over time or y against x. It takes no touches.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "widgets/widget.h"

constexpr int32_t SIGNALSCOPE_SAMPLES = 256;

class SIGNALSCOPE : public OBJECT {
 public:
  int32_t label = 1;
  svPomelBridge::LabelView nameLabel;
  int32_t mode = 0;  // 0 y over time, 1 y against x
  RuntimeExpression x, y, timebase;
  int32_t color = 0x185A6D;
  uint32_t drawColor = 0x185A6D;
  uint32_t counter = 0;  // the ring index is its low 8 bits
  uint16_t xRing[SIGNALSCOPE_SAMPLES] = {};
  uint16_t yRing[SIGNALSCOPE_SAMPLES] = {};
  // Samples in a row equal to the one before (up to a ring's length): once
  // the ring holds one sample pair only, writing it again shows nothing new.
  int32_t steadySamples = 0;
  // The last step changed nothing (see Widget_AtRest).
  uint8_t resting = 0;

  SIGNALSCOPE();
  ~SIGNALSCOPE() override;
};

void SignalScope_RegisterClass();
intptr_t SignalScope_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void SignalScope_Draw(WINDOW* window, int32_t width, int32_t height);
void SignalScope_Process(WINDOW* window);
// A value as a sample: clamped to 0..1 (NaN gives 0) times 65535, truncated.
uint16_t SignalScope_Sample(float v);
