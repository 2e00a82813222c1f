// What the single-value widgets (fader and knob) share: the value and its
// physics parameters, the touch and motion state, the name and value labels
// above the widget, and the steps that work on them: declaring the
// variables, the common attributes, the physics step that carries the value
// toward the touch, the label texts and their drawing.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "platform/strings.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "widgets/physics.h"
#include "widgets/widget.h"

class VALUEWIDGET : public OBJECT {
 public:
  int32_t label = 0;
  int32_t value = 0;
  cstring<16> unit;
  int32_t precision = 3;
  int32_t cursor = CURSOR_LIMITED;
  int32_t physic = PHYSIC_INTERPOLATE;
  RuntimeExpression x, z, valueVar, attraction, friction, speed;
  int32_t grid = 0;
  int32_t gridSteps = 1;
  WidgetTouch touch;
  PhysicsVec target;
  PhysicsVec velocity;
  svPomelBridge::LabelView nameLabel;
  svPomelBridge::LabelView valueLabel;
  bool textsShown = false;  // a label may hold text: texts are made each frame
  // The last process step changed nothing (no finger, no motion, no output,
  // text or drawing change): the next one would not either, until
  // something wakes the widget (a touch, a value or attribute written, a
  // resize). Classes with a rest hook keep it.
  uint8_t resting = 0;

  VALUEWIDGET();
  ~VALUEWIDGET() override;
};

// The rest hook of the value widgets that keep `resting`: nonzero while
// their last step changed nothing and none of their variables changed
// since (a variable that changed after the step in this frame, by its
// expression or a script further on, is read by the next step).
int32_t ValueWidget_AtRest(WINDOW* window);

// Registers "grid", "grid_steps", "label", "value", "unit" and "precision"
// on the prototype, in that order.
void ValueWidget_AddAttributes(VALUEWIDGET* prototype);
// MSG_CREATE's common part after Object_OnCreate: the defaults, the touch
// state cleared, the variables x, z, value, attraction, friction and speed
// declared, the labels set up (left, grey, the window's font size). The
// expressions value = x, attraction = 1, friction = 0.9 and speed = 1 are
// set (and evaluated at once) after start(widget) ran, which may give x its
// first value. False when a variable cannot be declared.
bool ValueWidget_OnCreate(VALUEWIDGET* widget, void (*start)(VALUEWIDGET* widget));

// The height of the label area: a line per label shown and 2 more when any.
int32_t ValueWidget_LabelArea(VALUEWIDGET* widget);

// The process step's shared part, after the touch set the target: mode
// NONE takes the target, INTERPOLATE moves toward it (staying at it), the
// mass-spring model pulls toward it while touched (targetY the vertical
// force) and rests when nothing moves. bounded keeps the value in 0..1.
// The parameters are read only where the mode needs them.
void ValueWidget_StepPhysics(VALUEWIDGET* widget, PhysicsVec* position, int32_t mode, int32_t cursors,
                             float targetY, bool bounded);
// The attraction parameter (1 without storage).
float ValueWidget_Attraction(VALUEWIDGET* widget);

// Makes the name and value texts and sets the labels whose text changed;
// with both texts off (and the labels emptied once) no text is made. True
// when a label changed.
bool ValueWidget_UpdateTexts(VALUEWIDGET* widget);
// Draws the labels shown, a line each from the top, width pixels wide.
void ValueWidget_DrawLabels(VALUEWIDGET* widget, int32_t width);

