#include "widgets/widget_value.h"

namespace {

constexpr uint32_t kGrey = 0x808080u;

void SetupLabel(VALUEWIDGET* w, svPomelBridge::LabelView& label) {
  svPomelBridge::LabelView_SetPackedAlignment(label, 0x50);
  svPomelBridge::LabelView_SetPackedColor(label, kGrey);
  int32_t size = Window_FontSize(Window_GetFont(w));
  if (size > 0) svPomelBridge::LabelView_SetFontSize(label, size);
}

}  // namespace

VALUEWIDGET::VALUEWIDGET() {
  nameLabel = svPomelBridge::LabelView_Create();
  valueLabel = svPomelBridge::LabelView_Create();
}

VALUEWIDGET::~VALUEWIDGET() {
  svPomelBridge::LabelView_Release(valueLabel);
  svPomelBridge::LabelView_Release(nameLabel);
}

void ValueWidget_AddAttributes(VALUEWIDGET* p) {
  Widget_AddGridAttributes(p, &p->grid, &p->gridSteps, 1);
  OBJECT::addIntAttribute(p, "label", &p->label, 0, 1, 1, 0);
  OBJECT::addIntAttribute(p, "value", &p->value, 0, 1, 1, 0);
  OBJECT::addTextAttribute(p, "unit", &p->unit, 0);
  OBJECT::addIntAttribute(p, "precision", &p->precision, 0, 9, 1, 0);
}

bool ValueWidget_OnCreate(VALUEWIDGET* w, void (*start)(VALUEWIDGET* widget)) {
  w->precision = 3;
  w->gridSteps = 1;
  w->physic = PHYSIC_INTERPOLATE;
  w->cursor = CURSOR_LIMITED;
  Widget_ClearTouch(&w->touch);
  const WidgetVariable variables[] = {
      {&w->x, "x", 1, VARIABLE_WIDGET_OUTPUT, 0, nullptr},
      {&w->z, "z", 1, VARIABLE_WIDGET_OUTPUT, 0, nullptr},
      {&w->valueVar, "value", 1, 0, 1, "x"},
      {&w->attraction, "attraction", 1, 0, 0, "1"},
      {&w->friction, "friction", 1, 0, 0, "0.9"},
      {&w->speed, "speed", 1, 0, 0, "1"},
  };
  const int32_t count = int32_t(sizeof variables / sizeof variables[0]);
  if (!Widget_DeclareVariables(w, variables, count)) return false;
  // The value expression reads x at once: x gets its first value before.
  if (start) start(w);
  Widget_SetExpressions(variables, count);
  SetupLabel(w, w->nameLabel);
  SetupLabel(w, w->valueLabel);
  return true;
}

int32_t ValueWidget_LabelArea(VALUEWIDGET* w) {
  int32_t line = (w->label || w->value) ? Widget_LineHeight(w) : 0;
  return (w->label ? line : 0) + (w->value ? line : 0) + ((w->label || w->value) ? 2 : 0);
}

float ValueWidget_Attraction(VALUEWIDGET* w) { return Widget_ReadFloat(&w->attraction, 1.0f); }

void ValueWidget_StepPhysics(VALUEWIDGET* w, PhysicsVec* p, int32_t mode, int32_t cursors, float targetY,
                             bool bounded) {
  switch (mode) {
    case PHYSIC_NONE:
      *p = w->target;
      break;
    case PHYSIC_INTERPOLATE:
      // At its target the value stays.
      if (p->x != w->target.x) Physics_Interpolate(p, w->target.x, targetY, 1.0f, 1.0f, ValueWidget_Attraction(w));
      break;
    default:
      if (cursors) Physics_ApplyForce(&w->velocity, w->target.x - p->x, targetY, ValueWidget_Attraction(w));
      // At rest (inside the range when bounded) nothing moves.
      if (cursors || !Physics_AtRest(*p, w->velocity, bounded)) {
        Physics_MassSpringStep(p, &w->velocity, Widget_ReadFloat(&w->friction, 0.9f), bounded,
                               Widget_ReadFloat(&w->speed, 1.0f), nullptr, nullptr);
      }
      break;
  }
}

int32_t ValueWidget_AtRest(WINDOW* window) { return Widget_AtRest<VALUEWIDGET>(window); }

bool ValueWidget_UpdateTexts(VALUEWIDGET* w) {
  if (!w->label && !w->value && !w->textsShown) return false;
  cstring<64> nameText, valueText;
  Widget_NameText(w, w->label, &nameText);
  Widget_ValueText(&w->valueVar, w->value, w->precision, w->unit.c_str(), &valueText);
  const bool nameChanged = svPomelBridge::LabelView_GetText(w->nameLabel) != nameText.c_str();
  const bool valueChanged = svPomelBridge::LabelView_GetText(w->valueLabel) != valueText.c_str();
  w->textsShown = w->label || w->value;
  if (nameChanged) svPomelBridge::LabelView_SetText(w->nameLabel, nameText.c_str());
  if (valueChanged) svPomelBridge::LabelView_SetText(w->valueLabel, valueText.c_str());
  return nameChanged || valueChanged;
}

void ValueWidget_DrawLabels(VALUEWIDGET* w, int32_t width) {
  if (!w->label && !w->value) return;
  const int32_t line = Widget_LineHeight(w);
  int32_t y = 0;
  if (w->label) {
    svPomelBridge::LabelView_SetBounds(w->nameLabel, 3, 0, width - 3, line);
    svPomelBridge::LabelView_Draw(w->nameLabel, 0, 0);
    y += line;
  }
  if (w->value) {
    svPomelBridge::LabelView_SetBounds(w->valueLabel, 3, y, width - 3, line);
    svPomelBridge::LabelView_Draw(w->valueLabel, 0, 0);
  }
}
