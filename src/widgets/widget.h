// What every widget class shares: the touch cursors and their modes, the
// output rules, the label texts, the built-in image tables and the class
// registration order.
#pragma once

#include <cstdint>

#include "graphics/label.h"
#include "platform/strings.h"
#include "window/window.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/runtime_windows.h"

class ControllerRuntime;
class Resource;
struct Bitmap;

// Owner tag of a pointer that is a touch cursor of a widget.
constexpr uint32_t WIDGET_CURSOR_TAG = FourCC("qbc ");

// Touch-cursor modes (attribute "cursor").
enum {
  CURSOR_LIMITED = 0,
  CURSOR_BARYCENTRIC = 1,
  CURSOR_GET_NEWER = 2,
  CURSOR_CAP_ONLY = 3,
  CURSOR_RELATIVE = 4,
};

// Physics modes (attribute "physic").
enum {
  PHYSIC_NONE = 0,
  PHYSIC_INTERPOLATE = 1,
  PHYSIC_MASS_SPRING = 2,
};

// The attribute-changed message a widget sends itself after XML reading and
// that setAttributeValues sends after a script or OSC changed attributes.
constexpr uint32_t MSG_WIDGET_ATTRIBUTES = 353;

// The touch state every widget keeps.
struct WidgetTouch {
  int32_t count = 0;                 // cursors that hold the widget
  PointerRecord* captured = nullptr; // the owner in the single-cursor modes
};

// Admission of a new touch by the class's cursor mode: 1 accepts, 0 refuses.
// Runs before anything about the pointer changes.
typedef int32_t (*WidgetAdmitProc)(OBJECT* widget, PointerRecord* pointer, void* user);

// The procedures of a widget class, which its constructor sets on every
// instance (the prototype's serve the class).
struct WidgetProcs {
  const char* className;
  WindowCreateProc create;
  WindowMessageProc message;
  WindowPaintProc paint;
  ObjectProcessProc process;
  // Whether the process step is at rest (the object pass may leave the
  // widget out); null: the step runs every frame.
  ObjectRestProc rest = nullptr;
};
// Sets the class name and the procedures; instances are deleted with
// Widget_Delete.
void Widget_SetProcs(OBJECT* widget, const WidgetProcs& procs);
// Starts a class's attribute list afresh on its prototype with the common
// accessors "name", "rect" and, when transparent is 1, "transparent"; false
// when the list cannot be made.
[[nodiscard]] bool Widget_StartAttributes(OBJECT* prototype, int32_t transparent);
// The attributes "grid" (0 or 1) and "grid_steps" (0 to 33, stepValues
// values: one, or one per axis).
void Widget_AddGridAttributes(OBJECT* prototype, int32_t* grid, int32_t* gridSteps, int32_t stepValues);
// The destroy procedure of every widget class.
void Widget_Delete(WINDOW* window);
// The create procedure of a widget class whose instances take the class's
// procedures: the record is charged to the runtime of the window it is made
// in.
template <class T>
WINDOW* Widget_New(WINDOW* parent) {
  T* widget = new (Runtime_OfWindow(parent)) T();
  if (!widget) return nullptr;
  Object_UseClassProcs(widget);
  return widget;
}

// MSG_XML_READ's common step: reads the element's attributes (a is the XML
// tag) into the widget; the caller then sends MSG_WIDGET_ATTRIBUTES. 0 when
// there is no tag or the window is not an object.
[[nodiscard]] int32_t Widget_ReadXml(WINDOW* window, intptr_t tag);
// MSG_XML_WRITE: appends the widget's attributes to the text a; 1 when done.
[[nodiscard]] int32_t Widget_WriteXml(WINDOW* window, intptr_t text);
// MSG_XML_READ as most classes answer it: the attributes read, then
// MSG_WIDGET_ATTRIBUTES sent, then the object's own handling; 0 when there
// is no tag or the window is not an object.
intptr_t Widget_OnXmlRead(WINDOW* window, intptr_t tag, intptr_t b, intptr_t c);
// Resizes the window to the size of wanted when it differs from the
// window's (the minimum-size rules make wanted from the window's rect).
void Widget_ResizeTo(WINDOW* window, const Rect& wanted);

// One variable a widget class declares: the record, its name, capacity,
// flags and script values, and the expression it starts with (null: none).
struct WidgetVariable {
  RuntimeExpression* variable;
  const char* name;
  int32_t capacity;
  uint32_t flags;
  int32_t scriptValues;
  const char* expression;
};
// Declares the variables in order; false as soon as one cannot be declared.
[[nodiscard]] bool Widget_DeclareVariables(OBJECT* widget, const WidgetVariable* variables, int32_t count);
// Sets the starting expressions in order (each is evaluated at once, so a
// later one may read an earlier one's variable).
void Widget_SetExpressions(const WidgetVariable* variables, int32_t count);

// The common admission of the modes Limited, Get Newer (which takes the
// widget over from the previous owner), Cap only and Relative (refused
// while an owner exists; the class checks the cap itself first).
int32_t Widget_AdmitByMode(OBJECT* widget, WidgetTouch* touch, PointerRecord* pointer, int32_t mode);

// Touch-down (MSG_LBUTTONDOWN, MSG_LBUTTONDBLCLK, MSG_MOUSEENTER). capture is
// the widget's capture switch (1 for classes without one). The answer is the
// message's answer; *accepted is set to 1 when the touch became a cursor.
intptr_t Widget_TouchDown(OBJECT* widget, WidgetTouch* touch, uint32_t message, PointerRecord* pointer,
                          int32_t capture, WidgetAdmitProc admit, void* user, int32_t* accepted);
// Touch-up (MSG_LBUTTONUP, MSG_MOUSELEAVE).
intptr_t Widget_TouchUp(OBJECT* widget, WidgetTouch* touch, uint32_t message, PointerRecord* pointer,
                        int32_t capture);
// Forgets the touch state (MSG_CREATE, MSG_DESTROY).
void Widget_ClearTouch(WidgetTouch* touch);
// A class's size rule: corrects the proposed rect in place.
typedef void (*WidgetSizeRule)(WINDOW* window, Rect* rect);
// The messages every widget answers alike: MSG_SIZE applies the size rule
// (when given) to the proposed rect, the XML messages read and write the
// attributes; the rest goes to the object.
intptr_t Widget_CommonMessage(WINDOW* window, WidgetSizeRule sizeRule, uint32_t message, intptr_t a, intptr_t b,
                              intptr_t c);
// The messages the touch widgets answer alike: MSG_DESTROY forgets the
// touch, MSG_MOUSEMOVE is taken (the process step follows the cursors),
// touch-up ends a cursor (capture is the class's switch); the rest as
// Widget_CommonMessage answers it.
intptr_t Widget_TouchMessage(WINDOW* window, WidgetTouch* touch, int32_t capture, WidgetSizeRule sizeRule,
                             uint32_t message, intptr_t a, intptr_t b, intptr_t c);

// True when the variable holds float storage for at least one value.
inline bool Widget_HasStorage(const RuntimeExpression* variable) {
  return variable && variable->symbol.valueKind == SYMBOL_FLOATS && variable->scriptArray &&
         variable->capacity() > 0;
}
// The list that holds a variable's current values: a widget output's script
// array (what the widget, scripts and OSC write; the output pass compares
// it with the list it sent last and copies it there), every other
// variable's output array (where expression results and assignments end).
inline float* Widget_FreshFloats(const RuntimeExpression* variable) {
  return variable->isWidgetOutput() ? variable->scriptFloats() : variable->outputFloats();
}
// A variable's first current value as a finite float (fallback for NaN,
// infinities, missing storage or an empty variable).
inline float Widget_ReadFloat(const RuntimeExpression* variable, float fallback) {
  if (!Widget_HasStorage(variable) || variable->count() < 1) return fallback;
  const float v = Widget_FreshFloats(variable)[0];
  return __builtin_isfinite(v) ? v : fallback;
}
// Writes v into value index i of the current list when it differs, marking
// the variable changed first (the output pass then sends it). 1 when
// written.
int32_t Widget_WriteOutput(RuntimeExpression* variable, int32_t index, float v);
// Clamps to 0..1 (NaN gives 0) and quantises to the grid when on with more
// than one step.
float Widget_Quantize(float v, int32_t grid, int32_t steps);

// Label texts: the name text (empty when label is off) and the value text
// (the variable's values with precision decimals, braces around several,
// then the unit; empty when value is off).
void Widget_NameText(OBJECT* widget, int32_t label, string* out);
void Widget_ValueText(const RuntimeExpression* variable, int32_t value, int32_t precision, const char* unit,
                      string* out);
// Line height of the window's font size.
int32_t Widget_LineHeight(WINDOW* window);
// Draws the object's name in grey, left-aligned at the window's font size,
// a line high and width pixels wide, at (x, y).
void Widget_DrawName(OBJECT* object, svPomelBridge::LabelView& view, int32_t x, int32_t y, int32_t width);

// Loads the class's built-in images (normal and "@2x") into slots, in order.
// False as soon as one cannot be acquired.
[[nodiscard]] bool Widget_LoadImages(Resource** slots, const char* const* names, int32_t count);
Bitmap* Widget_Bitmap(Resource* image);
// Sizes in normal-density pixels.
int32_t Widget_BitmapWidth(Resource* image);
int32_t Widget_BitmapHeight(Resource* image);


// Initialises the physics tables and registers every widget class in the
// fixed order; the runtime's registerWidgetClasses hook.
void Widgets_RegisterClasses(ControllerRuntime* runtime);

// The first pointer attached to the widget, for its own process and draw
// steps: the widget is live while they run, so no registry look-up is
// needed (Window_GetFirstPointer makes one).
inline PointerRecord* Widget_FirstPointer(OBJECT* widget) { return widget->pointers.first; }
// The widget's touch cursors from p on (the pointers of its list with the
// cursor tag), for the same steps: the list holds live pointers only.
inline PointerRecord* Widget_CursorFrom(PointerRecord* p) {
  while (p && p->ownerTag != WIDGET_CURSOR_TAG) p = p->next;
  return p;
}

// Resting: a class whose process step would change nothing in the next
// frame (no finger, no motion, nothing written or drawn anew) keeps a
// `resting` byte that its step sets, and names Widget_AtRest<its record>
// as its rest hook; the object pass then leaves it out until a wake-up: a
// touch, a value written by a script, OSC or a project text, a changed
// attribute or size, or a message handler of its own that changed a value
// (Widget_Wake).

// True when a variable of the widget changed and the output pass has not
// sent it yet (a change made after the step in this frame, by its
// expression or a script further on, is read by the next step).
bool Widget_VariablesChanged(const OBJECT* widget);
// The rest hook of a class that keeps `resting`.
template <class T>
int32_t Widget_AtRest(WINDOW* window) {
  const T* w = static_cast<const T*>(window);
  return w->resting && !Widget_VariablesChanged(w) ? 1 : 0;
}
// Wakes a widget whose message handler changed what its step reads: the
// step runs in the next frame.
void Widget_Wake(OBJECT* widget, uint8_t* resting);
// Whether a touch cursor (a pointer with the cursor tag) is attached.
inline bool Widget_HasCursor(OBJECT* widget) { return Widget_CursorFrom(widget->pointers.first) != nullptr; }
