// The fader: a bar with a cap that fingers move between 0 and 1, vertical
// when its window is at most as wide as high, horizontal otherwise.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "widgets/physics.h"
#include "widgets/widget.h"
#include "widgets/widget_value.h"

class FADER : public VALUEWIDGET {
 public:
  int32_t color = 0x185A6D;
  uint32_t drawColor = 0x185A6D;
  int32_t capture = 1;
  float grabOffset = 0.0f;
  int32_t capPosition = -1;
  int32_t pixelCorrection = 0;
  float viewZoom = 0.0f;
  float viewLow = 0.0f;
  float viewHigh = 1.0f;

  FADER();
  ~FADER() override;
};

// Layout of a fader of a given size.
struct FaderLayout {
  bool vertical = true;
  int32_t labelArea = 0;  // height of the label area
  int32_t top = 0;        // vertical: top of the travel
  int32_t travel = 1;     // pixels along the travel (at least 1)
};

void Fader_RegisterClass();
// The class's create and delete procedures: a record charged to the runtime
// of the window it is made in / the record back to that runtime.
[[nodiscard]] WINDOW* Fader_Create(WINDOW* parent);
void Fader_Delete(WINDOW* window);
intptr_t Fader_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Fader_Draw(WINDOW* window, int32_t width, int32_t height);
void Fader_Process(WINDOW* window);

void Fader_GetLayout(FADER* fader, int32_t width, int32_t height, FaderLayout* out);
