// The breakpoint widget: an editable polyline of 1 to 64 points that
// fingers grab and move through a physics mode, with points added and
// removed by touch and a view that zooms and pans.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "widgets/physics.h"
#include "widgets/widget.h"

constexpr int32_t BREAKPOINT_MAX = 64;
// Pointer user value of a finger that holds no point.
constexpr intptr_t BREAKPOINT_NO_POINT = 1300;

class BREAKPOINT : public OBJECT {
 public:
  int32_t label = 0;
  int32_t coordinates = 0;
  svPomelBridge::LabelView nameLabel;
  svPomelBridge::LabelView* coordLabels = nullptr;  // grows with the points
  int32_t coordLabelCount = 0;
  RuntimeExpression x, y, z, edit, attraction, friction, speed, rest, light, holdX, holdY;
  int32_t grid = 0;
  int32_t gridSteps[2] = {1, 1};
  int32_t color[2] = {0x0D343F, 0x185A6D};
  ColourWord drawColor[2] = {0x0D343F, 0x185A6D};
  int32_t physic = 1;
  int32_t editable = 0;
  int32_t nbr = 3;
  int32_t free = 0;
  uint64_t heldX = 0, heldY = 0;  // hold switches seen last frame
  int32_t pixel[BREAKPOINT_MAX][2] = {};
  PhysicsVec target[BREAKPOINT_MAX];
  PhysicsVec velocity[BREAKPOINT_MAX];
  int8_t lightByte[BREAKPOINT_MAX] = {};
  WidgetTouch touch;
  PointerRecord* viewDrag = nullptr;
  float zoomSeen = 0.0f;
  float viewZoom = 0.0f;
  float view[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // low x, low y, high x, high y
  int32_t dragStart[2] = {};
  int32_t correction[BREAKPOINT_MAX][2] = {};
  int32_t anchor = -1;
  int32_t pointsSeen = 0;
  // The last step changed nothing (see Widget_AtRest).
  uint8_t resting = 0;

  BREAKPOINT();
  ~BREAKPOINT() override;
};

void Breakpoint_RegisterClass();
intptr_t Breakpoint_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Breakpoint_Draw(WINDOW* window, int32_t width, int32_t height);
void Breakpoint_Process(WINDOW* window);

