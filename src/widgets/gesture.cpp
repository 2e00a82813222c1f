#include "widgets/gesture.h"

#include <cfloat>
#include <cmath>

#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/host/clock.h"
#include "platform/mathtables.h"
#include "platform/permanent.h"
#include "runtime/runtime_windows.h"

namespace {

const char* const kImageNames[1] = {"object/container_corner"};

struct GestureClass {
  Resource* images[1] = {};
};

GestureClass& Class() {
  static GestureClass c;
  return c;
}

GESTURE& Prototype() {
  static PERMANENT<GESTURE> prototype;
  return *prototype;
}

void MinimumSize(Rect* r) {
  if (r->width < 32) r->width = 32;
  if (r->height < 32) r->height = 32;
}

// Writes the values and marks the variable changed and set by the widget.
void WriteAll(RuntimeExpression* v, const float* values, int32_t count, bool markSet) {
  if (!Widget_HasStorage(v)) return;
  if (count > v->capacity()) count = v->capacity();
  RuntimeExpression::markChanged(v, 1, 0, 0);
  if (v->count() < count) RuntimeExpression::setCount(v, count);
  for (int32_t i = 0; i < count; i++) {
    float f = std::isfinite(values[i]) ? values[i] : 0.0f;
    // The current list only: the output pass compares it with what it sent.
    Widget_FreshFloats(v)[i] = f;
  }
  if (markSet) v->symbol.flags |= EVAL_SOURCE_SENT;
}

float Fraction(int32_t position, int32_t origin, int32_t length) {
  return float(int64_t(position) - origin) * Math_Reciprocal(length);
}

bool Declare(GESTURE* g) {
  const WidgetVariable variables[] = {
      {&g->pan, "pan", 4, VARIABLE_WIDGET_OUTPUT, 0, nullptr},
      {&g->pinch, "pinch", 1, VARIABLE_WIDGET_OUTPUT, 0, nullptr},
      {&g->angle, "angle", 3, VARIABLE_WIDGET_OUTPUT, 0, nullptr},
      {&g->x, "x", 1, VARIABLE_WIDGET_OUTPUT | VARIABLE_UNBOUNDED, 0, nullptr},
      {&g->y, "y", 1, VARIABLE_WIDGET_OUTPUT | VARIABLE_UNBOUNDED, 0, nullptr},
  };
  return Widget_DeclareVariables(g, variables, int32_t(sizeof variables / sizeof variables[0]));
}

void PanStep(GESTURE* g, const GesturePan* pan) {
  g->gestureState = 1;
  g->gestureTime = Clock_Milliseconds();
  if (!g->gestureTime) g->gestureTime = 1;
  g->eventThisFrame = 1;
  Rect screen;
  Window_GetScreenRect(g, &screen);
  int32_t px = g->recognizer.current.x, py = g->recognizer.current.y;
  int32_t dx = pan->frameDX, dy = pan->frameDY;
  float values[4] = {float(dx), float(dy), Fraction(px, screen.x, g->rect.width),
                     Fraction(py, screen.y, g->rect.height)};
  WriteAll(&g->pan, values, 4, true);
  const float* b = g->boundaries;
  double rx = std::fabs(double(b[1]) - double(b[0])), ry = std::fabs(double(b[3]) - double(b[2]));
  double rh = g->axis == 0 ? std::fabs(std::fmax(double(b[1]) - b[0], double(b[3]) - b[2])) : rx;
  double rv = g->axis == 0 ? rh : ry;
  if (dx != 0) {
    double step = Gesture_PanStep(dx, rh, g->acceleration, g->constrained, g->rect.width);
    double x = Widget_ReadFloat(&g->x, 0.0f);
    double nx = x + step;
    if (g->constrained) nx = std::fmin(std::fmax(nx, double(std::fmin(b[0], b[1]))), double(std::fmax(b[0], b[1])));
    if (std::fabs(nx) <= double(FLT_MAX) && float(nx) != float(x)) Widget_WriteOutput(&g->x, 0, float(nx));
  }
  if (dy != 0) {
    double step = Gesture_PanStep(dy, rv, g->acceleration, g->constrained, g->rect.height);
    double y = Widget_ReadFloat(&g->y, 0.0f);
    double ny = y - step;
    if (g->constrained) ny = std::fmin(std::fmax(ny, double(std::fmin(b[2], b[3]))), double(std::fmax(b[2], b[3])));
    if (std::fabs(ny) <= double(FLT_MAX) && float(ny) != float(y)) Widget_WriteOutput(&g->y, 0, float(ny));
  }
}

}  // namespace

double Gesture_PanStep(int32_t delta, double range, float acceleration, int32_t constrained, int32_t length) {
  if (delta == 0 || !std::isfinite(range)) return 0.0;
  double G = std::fmin(1.0, range / 500.0);
  double S = range / 3000.0;
  double magnitude = std::fabs(double(delta));
  double K = std::fmax(0.0, magnitude - 3.0);
  double a = std::isfinite(acceleration) ? double(acceleration) : 0.0;
  double L = std::pow(K, a + 1.0) * S + G;
  if (!constrained) L *= double(Math_Reciprocal(length));
  // A step that no float can hold is refused like a non-finite one.
  if (!std::isfinite(L) || L > double(FLT_MAX)) return 0.0;
  return delta < 0 ? -L : L;
}

GESTURE::GESTURE() {
  Widget_SetProcs(this, {"Gesture", Widget_New<GESTURE>, Gesture_Message, Gesture_Draw, Gesture_Process,
                         Widget_AtRest<GESTURE>});
}

GESTURE::~GESTURE() { recognizer.detach(); }

WINDOW* Gesture_Create(WINDOW* parent) { return Widget_New<GESTURE>(parent); }

void Gesture_Delete(WINDOW* window) { Widget_Delete(window); }

void Gesture_RegisterClass() {
  GestureClass& k = Class();
  if (!Widget_LoadImages(k.images, kImageNames, 1)) return;
  GESTURE& p = Prototype();
  if (!Widget_StartAttributes(&p, 1)) return;
  OBJECT::addIntAttribute(&p, "color", &p.color, INT32_MIN, INT32_MAX, 1, 0);
  OBJECT::addIntAttribute(&p, "constrained", &p.constrained, 0, 1, 1, 0);
  OBJECT::addFloatAttribute(&p, "acceleration", &p.acceleration, 0.0f, 1.0f, 1, 0);
  OBJECT::addFloatAttribute(&p, "boundaries", p.boundaries, -3.4028235e38f, 3.4028235e38f, 4, 0);
  OBJECT::addIntAttribute(&p, "axis", &p.axis, 0, 1, 1, 0);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
}

intptr_t Gesture_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  GESTURE* g = static_cast<GESTURE*>(window);
  if (message != MSG_CREATE && message != MSG_DESTROY && g->recognizer.window == window &&
      g->recognizer.onMessage(message, reinterpret_cast<PointerRecord*>(a), int32_t(b), int32_t(c)))
    return 1;
  // A gesture message or new attributes: the step resets the step values,
  // runs the state's time-out and redraws from the next frame on.
  if (message == MSG_WIDGET_ATTRIBUTES || (message >= MSG_GESTURE_PAN_MOVE && message <= 1550))
    Widget_Wake(g, &g->resting);
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      if (Resource* font = Resources_GetFont(nullptr, 16, 0)) {
        Window_SetFont(window, font);
        Resources_Release(font);
      }
      g->recognizer.init(window, 0, 0);
      g->color = 0x185A6D;
      g->drawColor = 0x185A6D;
      g->gestureState = 0;
      g->gestureTime = 0;
      g->eventThisFrame = 0;
      cstring<8> key("color");
      Window_SetProperty(window, key, &g->color);
      if (!Declare(g)) return 0;
      Widget_WriteOutput(&g->x, 0, 0.0f);
      Widget_WriteOutput(&g->y, 0, 0.0f);
      g->constrained = 0;
      g->acceleration = 0.5f;
      g->boundaries[0] = 0.0f;
      g->boundaries[1] = 1.0f;
      g->boundaries[2] = 0.0f;
      g->boundaries[3] = 1.0f;
      g->axis = 0;
      MinimumSize(&g->rect);
      return Object_NotifyHost(window);
    }
    case MSG_DESTROY:
      g->recognizer.detach();
      return Object_Message(window, message, a, b, c);
    case MSG_SIZE:
      if (a) MinimumSize(reinterpret_cast<Rect*>(a));
      return 1;
    case MSG_WIDGET_ATTRIBUTES: {
      g->drawColor = uint32_t(g->color);
      if (g->rect.width < 32 || g->rect.height < 32)
        Window_Resize(g, g->rect.width < 32 ? 32 : g->rect.width, g->rect.height < 32 ? 32 : g->rect.height, 1);
      return 1;
    }
    case MSG_GESTURE_PAN_MOVE:
      if (a) PanStep(g, reinterpret_cast<const GesturePan*>(a));
      return 1;
    case MSG_GESTURE_PINCH_BEGIN:
    case MSG_GESTURE_PINCH_CHANGE: {
      g->gestureState = 2;
      g->eventThisFrame = 1;
      float scale = a ? reinterpret_cast<const GesturePinch*>(a)->scale : g->recognizer.pinchRatio;
      WriteAll(&g->pinch, &scale, 1, true);
      return 1;
    }
    case MSG_GESTURE_PINCH_END: {
      g->gestureState = 0;
      float one = 1.0f;
      WriteAll(&g->pinch, &one, 1, false);
      return 1;
    }
    case MSG_GESTURE_ROTATE_BEGIN:
    case MSG_GESTURE_ROTATE_CHANGE: {
      g->gestureState = 3;
      g->eventThisFrame = 1;
      const GestureRotation* r = reinterpret_cast<const GestureRotation*>(a);
      Rect screen;
      Window_GetScreenRect(g, &screen);
      float values[3] = {0, 0, 0};
      if (r) {
        values[0] = std::isfinite(r->delta) ? r->delta : 0.0f;
        values[1] = Fraction(r->pivotX, screen.x, g->rect.width);
        values[2] = Fraction(r->pivotY, screen.y, g->rect.height);
      }
      WriteAll(&g->angle, values, 3, true);
      return 1;
    }
    case MSG_GESTURE_ROTATE_END: {
      g->gestureState = 0;
      float zero[3] = {0, 0, 0};
      WriteAll(&g->angle, zero, 3, false);
      return 1;
    }
    case 1545:
    case 1546:
    case 1547:
    case 1548:
    case 1549:
    case 1550:
      g->gestureState = message <= 1548 ? 4 : (message == 1549 ? 5 : 6);
      g->gestureTime = Clock_Milliseconds();
      if (!g->gestureTime) g->gestureTime = 1;
      g->eventThisFrame = 1;
      return 1;
    default:
      return Widget_CommonMessage(window, nullptr, message, a, b, c);
  }
}

void Gesture_Process(WINDOW* window) {
  GESTURE* g = static_cast<GESTURE*>(window);
  const bool event = g->eventThisFrame != 0;
  if (g->gestureTime && Clock_Milliseconds() - g->gestureTime > 1000u) {
    g->gestureTime = 0;
    g->gestureState = 0;
  }
  if (!g->eventThisFrame) {
    if (g->gestureState == 1 && Widget_HasStorage(&g->pan) && g->pan.count() >= 2) {
      float* v = Widget_FreshFloats(&g->pan);
      if (v[0] != 0.0f || v[1] != 0.0f) {
        float values[4] = {0, 0, v[2], v[3]};
        WriteAll(&g->pan, values, g->pan.count() < 4 ? g->pan.count() : 4, false);
      }
    } else if (g->gestureState == 2 && Widget_ReadFloat(&g->pinch, 1.0f) != 1.0f) {
      float one = 1.0f;
      WriteAll(&g->pinch, &one, 1, false);
    } else if (g->gestureState == 3 && Widget_ReadFloat(&g->angle, 0.0f) != 0.0f) {
      float* v = Widget_FreshFloats(&g->angle);
      float values[3] = {0, g->angle.count() > 1 ? v[1] : 0.0f, g->angle.count() > 2 ? v[2] : 0.0f};
      WriteAll(&g->angle, values, 3, false);
    }
  }
  g->eventThisFrame = 0;
  OBJECT::redraw(g);
  // Nothing is left for the next step after a frame without gesture
  // messages once the state's time-out ran: the step values were reset (a
  // reset marks them changed, which keeps the step one more frame) and the
  // picture does not follow the state.
  g->resting = uint8_t(!event && g->gestureTime == 0);
}

void Gesture_Draw(WINDOW* window, int32_t w, int32_t h) {
  GESTURE* g = static_cast<GESTURE*>(window);
  if (Window_IsTransparent(window)) return;
  RenderDriver* d = Render_Driver();
  Bitmap* corner = Widget_Bitmap(Class().images[0]);
  if (!d || !corner) return;
  d->drawQuadrantBitmap(0, 0, corner, w, h, g->drawColor, 3);
}
