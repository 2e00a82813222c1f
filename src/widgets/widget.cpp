#include "widgets/widget.h"

#include <cmath>

#include "graphics/bitmap.h"
#include "graphics/builtin_images.h"
#include "graphics/label.h"
#include "graphics/resources.h"
#include "platform/mathtables.h"
#include "runtime/runtime.h"
#include "runtime/runtime_windows.h"
#include "runtime/walk_order.h"
#include "script/valuetext.h"
#include "widgets/widget_testing.h"

namespace {
WidgetImageSeam g_imageSeam;

Bitmap* FindImage(const char* name) {
  if (g_imageSeam.find) return g_imageSeam.find(g_imageSeam.user, name);
  return BuiltinImage_Find(name);
}
}  // namespace

void Widget_SetImageSeam(const WidgetImageSeam* seam) { g_imageSeam = seam ? *seam : WidgetImageSeam(); }

void Widget_ClearTouch(WidgetTouch* touch) {
  touch->count = 0;
  touch->captured = nullptr;
}

int32_t Widget_AdmitByMode(OBJECT* widget, WidgetTouch* touch, PointerRecord* pointer, int32_t mode) {
  (void)widget;
  (void)pointer;
  switch (mode) {
    case CURSOR_BARYCENTRIC:
      return 1;
    case CURSOR_GET_NEWER: {
      PointerRecord* old = touch->captured;
      if (old && old != pointer && Pointer_IsLive(old) && Pointer_GetOwnerTag(old) == WIDGET_CURSOR_TAG) {
        // The old finger is no cursor any more: its raise will not reach
        // the touch-up, so its touch leaves the count now.
        Pointer_SetOwnerTag(old, 0);
        if (Pointer_IsCaptured(old)) Pointer_ReleaseCapture(old);
        if (touch->count > 0) touch->count--;
      }
      return 1;
    }
    default:  // Limited, Cap only, Relative
      if (touch->captured && Pointer_IsLive(touch->captured)) return 0;
      return 1;
  }
}

intptr_t Widget_TouchDown(OBJECT* widget, WidgetTouch* touch, uint32_t message, PointerRecord* pointer,
                          int32_t capture, WidgetAdmitProc admit, void* user, int32_t* accepted) {
  if (accepted) *accepted = 0;
  if (!Pointer_IsLive(pointer)) return 0;
  uint32_t tag = Pointer_GetOwnerTag(pointer);
  if (tag != 0 && tag != WIDGET_CURSOR_TAG) return 0;
  if (!(Pointer_GetFlags(pointer) & PF_LEFT)) return 0;
  if (capture && message == MSG_MOUSEENTER) return 1;
  // Admission first: a refused finger is left free to press another widget.
  if (admit && !admit(widget, pointer, user)) return 1;
  if (capture && (message == MSG_LBUTTONDOWN || message == MSG_LBUTTONDBLCLK)) Pointer_Capture(pointer, widget);
  Pointer_SetOwnerTag(pointer, WIDGET_CURSOR_TAG);
  touch->count++;
  widget->objectFlags = (widget->objectFlags | OBJECT_TOUCHED) & ~OBJECT_ASSIGNED;
  // The step follows the new cursor from the next frame on (a class at
  // rest wakes).
  Runtime_NoteFrameWork(widget);
  if (accepted) *accepted = 1;
  return 1;
}

intptr_t Widget_TouchUp(OBJECT* widget, WidgetTouch* touch, uint32_t message, PointerRecord* pointer,
                        int32_t capture) {
  if (!Pointer_IsLive(pointer) || Pointer_GetOwnerTag(pointer) != WIDGET_CURSOR_TAG) return 0;
  if (capture && message == MSG_MOUSELEAVE) return 1;
  touch->count--;
  if (touch->count <= 0) {
    touch->count = 0;
    widget->objectFlags &= ~OBJECT_TOUCHED;
  }
  if (touch->captured == pointer) touch->captured = nullptr;
  Pointer_ReleaseCapture(pointer);
  Pointer_SetOwnerTag(pointer, 0);
  Runtime_NoteFrameWork(widget);
  return 1;
}

int32_t Widget_WriteOutput(RuntimeExpression* variable, int32_t index, float v) {
  if (!Widget_HasStorage(variable) || index < 0 || index >= variable->capacity()) return 0;
  if (!std::isfinite(v)) v = 0.0f;
  // The previous pass's list keeps what was sent, so that the output pass
  // sees the change.
  float* fresh = Widget_FreshFloats(variable);
  if (index < variable->count() && fresh[index] == v) return 0;
  RuntimeExpression::markChanged(variable, 1, 0, 0);
  if (index >= variable->count()) RuntimeExpression::setCount(variable, index + 1);
  fresh[index] = v;
  return 1;
}

float Widget_Quantize(float v, int32_t grid, int32_t steps) {
  if (!(v > 0.0f)) v = 0.0f;
  if (v > 1.0f) v = 1.0f;
  if (grid && steps > 1) v = Math_Round(float(steps - 1) * v) * Math_Reciprocal(steps - 1);
  return v;
}

void Widget_DrawName(OBJECT* object, svPomelBridge::LabelView& view, int32_t x, int32_t y, int32_t width) {
  const int32_t line = Widget_LineHeight(object);
  const int32_t size = Window_FontSize(Window_GetFont(object));
  if (size > 0) svPomelBridge::LabelView_SetFontSize(view, size);
  svPomelBridge::LabelView_SetPackedAlignment(view, 0x50);
  svPomelBridge::LabelView_SetPackedColor(view, 0x808080u);
  if (svPomelBridge::LabelView_GetText(view) != object->name()) svPomelBridge::LabelView_SetText(view, object->name());
  svPomelBridge::LabelView_SetBounds(view, 0, 0, width, line);
  svPomelBridge::LabelView_Draw(view, x, y);
}

void Widget_NameText(OBJECT* widget, int32_t label, string* out) {
  out->set(label ? widget->name() : "");
}

void Widget_ValueText(const RuntimeExpression* variable, int32_t value, int32_t precision, const char* unit,
                      string* out) {
  out->set("");
  if (!value || !variable) return;
  cstring<256> values;
  Symbol_FormatValues(&variable->symbol, &values, precision);
  if (variable->count() > 1) {
    out->set("{");
    out->appendString(&values);
    out->append("}");
  } else {
    out->setString(&values);
  }
  if (unit) out->append(unit);
}

int32_t Widget_LineHeight(WINDOW* window) {
  int32_t size = Window_FontSize(Window_GetFont(window));
  if (size <= 0) size = 12;
  // Measured once per font size: the process step runs every frame and
  // must not allocate.
  static int32_t measured[256] = {};  // height + 1; 0: not measured yet
  if (size < 256 && measured[size] > 0) return measured[size] - 1;
  svPomelBridge::FontMetrics metrics = svPomelBridge::FontMetrics_Create(size);
  int32_t height = svPomelBridge::FontMetrics_LineHeight(metrics);
  if (height < 0) height = 0;
  if (size < 256) measured[size] = height + 1;
  return height;
}

bool Widget_LoadImages(Resource** slots, const char* const* names, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    if (slots[i] && slots[i]->bitmap()) continue;
    cstring<160> twice;
    twice.printf("%s@2x", names[i]);
    if (Bitmap* b = FindImage(names[i])) Resources_AddBuiltinBitmap(names[i], b);
    if (Bitmap* b = FindImage(twice.c_str())) Resources_AddBuiltinBitmap(twice.c_str(), b);
    if (!slots[i]) slots[i] = Resources_Get(names[i]);
    if (!slots[i] || !slots[i]->bitmap()) return false;
  }
  return true;
}

Bitmap* Widget_Bitmap(Resource* image) { return image ? image->bitmap() : nullptr; }

int32_t Widget_BitmapWidth(Resource* image) {
  Bitmap* b = Widget_Bitmap(image);
  return b ? int32_t(b->width) >> (b->scaleShift & 7) : 0;
}

int32_t Widget_BitmapHeight(Resource* image) {
  Bitmap* b = Widget_Bitmap(image);
  return b ? int32_t(b->height) >> (b->scaleShift & 7) : 0;
}

int32_t Widget_ReadXml(WINDOW* window, intptr_t tag) {
  if (!tag) return 0;
  return OBJECT::readXmlAttributes(window, &reinterpret_cast<XML_TAG*>(tag)->attributes, 1);
}

int32_t Widget_WriteXml(WINDOW* window, intptr_t text) {
  return OBJECT::writeXmlAttributes(window, reinterpret_cast<string*>(text));
}

intptr_t Widget_CommonMessage(WINDOW* window, WidgetSizeRule sizeRule, uint32_t message, intptr_t a, intptr_t b,
                              intptr_t c) {
  switch (message) {
    case MSG_SIZE:
      if (a && sizeRule) sizeRule(window, reinterpret_cast<Rect*>(a));
      // A step that lays the widget out runs again (a class at rest wakes).
      Runtime_NoteFrameWork(Object_From(window));
      return Object_Message(window, message, a, b, c);
    case MSG_XML_READ:
      return Widget_OnXmlRead(window, a, b, c);
    case MSG_XML_WRITE:
      return Widget_WriteXml(window, a);
    default:
      return Object_Message(window, message, a, b, c);
  }
}

intptr_t Widget_TouchMessage(WINDOW* window, WidgetTouch* touch, int32_t capture, WidgetSizeRule sizeRule,
                             uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  switch (message) {
    case MSG_DESTROY:
      Widget_ClearTouch(touch);
      return Object_Message(window, message, a, b, c);
    case MSG_MOUSEMOVE:
      return 1;
    case MSG_LBUTTONUP:
    case MSG_MOUSELEAVE:
      return Widget_TouchUp(static_cast<OBJECT*>(window), touch, message, reinterpret_cast<PointerRecord*>(a),
                            capture);
    default:
      return Widget_CommonMessage(window, sizeRule, message, a, b, c);
  }
}

void Widget_SetProcs(OBJECT* widget, const WidgetProcs& procs) {
  widget->text.set(procs.className);
  widget->createProc = procs.create;
  widget->destroyProc = Widget_Delete;
  widget->messageProc = procs.message;
  widget->paintProc = procs.paint;
  widget->process = procs.process;
  widget->restProc = procs.rest;
}

bool Widget_StartAttributes(OBJECT* prototype, int32_t transparent) {
  delete prototype->attributes;
  prototype->attributes = new ATTRIBUTE_LIST();
  if (!prototype->attributes) return false;
  OBJECT::addCommonAttributes(prototype, 1, 1, transparent);
  return true;
}

void Widget_AddGridAttributes(OBJECT* prototype, int32_t* grid, int32_t* gridSteps, int32_t stepValues) {
  OBJECT::addIntAttribute(prototype, "grid", grid, 0, 1, 1, 0);
  OBJECT::addIntAttribute(prototype, "grid_steps", gridSteps, 0, 33, stepValues, 0);
}

void Widget_Delete(WINDOW* window) {
  if (window) delete window;
}

intptr_t Widget_OnXmlRead(WINDOW* window, intptr_t tag, intptr_t b, intptr_t c) {
  if (!Widget_ReadXml(window, tag)) return 0;
  Window_SendMessage(window, MSG_WIDGET_ATTRIBUTES, 0, 0, 0);
  return Object_Message(window, MSG_XML_READ, tag, b, c);
}

void Widget_ResizeTo(WINDOW* window, const Rect& wanted) {
  if (wanted.width != window->rect.width || wanted.height != window->rect.height) {
    Window_Resize(window, wanted.width, wanted.height, 1);
  }
}

bool Widget_DeclareVariables(OBJECT* widget, const WidgetVariable* variables, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    const WidgetVariable& v = variables[i];
    if (!OBJECT::declareVariable(widget, v.variable, v.name, v.capacity, v.flags, v.scriptValues)) return false;
  }
  return true;
}

void Widget_SetExpressions(const WidgetVariable* variables, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    if (variables[i].expression) RuntimeExpression::setExpression(variables[i].variable, variables[i].expression);
  }
}

bool Widget_VariablesChanged(const OBJECT* widget) {
  for (const RuntimeExpression* v = widget->variables.first; v; v = v->next) {
    if (v->flags & VARIABLE_CHANGED) return true;
  }
  return false;
}

void Widget_Wake(OBJECT* widget, uint8_t* resting) {
  if (resting) *resting = 0;
  Runtime_NoteFrameWork(widget);
}
