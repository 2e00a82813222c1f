#include "widgets/range.h"

#include <cmath>
#include <cstring>

#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/mathtables.h"
#include "platform/permanent.h"
#include "runtime/runtime_windows.h"
#include "widgets/widget_elements.h"
#include "widgets/widget_testing.h"

namespace {

enum { IMG_TOP, IMG_LEFT, IMG_COUNT };
const char* const kImageNames[IMG_COUNT] = {"object/multislider_top", "object/multislider_left"};

struct RangeClass {
  Resource* images[IMG_COUNT] = {};
  bool registered = false;
};

RangeClass& Class() {
  static RangeClass c;
  return c;
}

RANGE& Prototype() {
  static PERMANENT<RANGE> prototype;
  return *prototype;
}

struct Layout {
  int32_t mx, my, width, height, travel;
};

Layout GetLayout(RANGE* r, int32_t w, int32_t h) {
  Layout l;
  l.mx = r->horizontal ? 12 : 4;
  l.my = r->horizontal ? 4 : 12;
  l.width = w - 2 * l.mx;
  l.height = h - 2 * l.my;
  if (l.width < 1) l.width = 1;
  if (l.height < 1) l.height = 1;
  l.travel = r->horizontal ? l.width : l.height;
  return l;
}

void ApplyMinimumSize(RANGE* r, Rect* rect) {
  if (r->horizontal) {
    if (rect->height < 20) rect->height = 20;
    if (rect->width < 120) rect->width = 120;
  } else {
    if (rect->width < 20) rect->width = 20;
    if (rect->height < 120) rect->height = 120;
  }
}

// Pixels along the travel from its low side (left or bottom), unclamped.
int32_t Along(RANGE* r, const Layout& l, PointerRecord* p) {
  Rect screen;
  Window_GetScreenRect(r, &screen);
  if (r->horizontal) return Pointer_GetScreenX(p) - screen.x - l.mx;
  return l.height - (Pointer_GetScreenY(p) - screen.y - l.my);
}

float AlongValue(RANGE* r, const Layout& l, PointerRecord* p) {
  int32_t a = Along(r, l, p);
  a = a < 0 ? 0 : (a > l.travel ? l.travel : a);
  return float(a) * Math_Reciprocal(l.travel);
}

int32_t EndPixel(float v, int32_t travel) { return int32_t(Math_Clamp01(Physics_Finite(v)) * float(travel) + 0.5f); }

// A remembered pointer still counts only while it is a touch cursor attached
// to this range (a record from the pool may be in use elsewhere by now).
bool Holds(RANGE* r, PointerRecord* p) {
  if (!p || !Pointer_IsLive(p) || Pointer_GetOwnerTag(p) != WIDGET_CURSOR_TAG) return false;
  for (PointerRecord* q = Window_GetFirstPointer(r); q; q = Pointer_GetNext(q)) {
    if (q == p) return true;
  }
  return false;
}

bool DragMode(RANGE* r) { return Widget_ReadFloat(&r->drag, 0.0f) != 0.0f; }

float Read(RuntimeExpression* v, int32_t i, float fallback) { return Widget_ReadCyclic(v, i, fallback); }

// Into the current list only: the output pass compares it with what it
// sent last.
void WriteX(RANGE* r, int32_t i, float v, bool* changed) {
  float* out = Widget_FreshFloats(&r->x);
  if (out[i] != v) {
    out[i] = v;
    *changed = true;
  }
}

// Touch-down: which end the finger takes; false refuses it.
bool Refuses(RANGE* r) {
  if (!Widget_HasStorage(&r->x) || r->x.capacity() < 2) return true;
  if (Widget_HasStorage(&r->drag) && DragMode(r)) return false;
  if (!Widget_HasStorage(&r->drag)) return true;
  return Holds(r, r->lowPointer) && Holds(r, r->highPointer);
}

void TakeEnd(RANGE* r, PointerRecord* p) {
  Layout l = GetLayout(r, r->rect.width, r->rect.height);
  if (DragMode(r)) {
    if (Holds(r, r->dragPointer)) return;
    r->dragPointer = p;
    r->dragLast = AlongValue(r, l, p);
    r->dragLow = Widget_FreshFloats(&r->x)[0];
    r->dragHigh = Widget_FreshFloats(&r->x)[1];
    r->dragSum = 0.0f;
    return;
  }
  const bool lowHeld = Holds(r, r->lowPointer), highHeld = Holds(r, r->highPointer);
  int32_t a = Along(r, l, p);
  int32_t lo = EndPixel(Widget_FreshFloats(&r->x)[0], l.travel), hi = EndPixel(Widget_FreshFloats(&r->x)[1], l.travel);
  bool takeLow;
  if (lo != hi) {
    int32_t dl = a > lo ? a - lo : lo - a, dh = a > hi ? a - hi : hi - a;
    takeLow = dl <= dh;
  } else if (a > hi) {
    takeLow = false;
  } else {
    takeLow = lowHeld;
  }
  if (takeLow && lowHeld) takeLow = false;
  if (!takeLow && highHeld) takeLow = true;
  if (takeLow) r->lowPointer = p;
  else r->highPointer = p;
}

}  // namespace

RANGE::RANGE() {
  Widget_SetProcs(this, {"Range", Widget_New<RANGE>, Range_Message, Range_Draw, Range_Process, Widget_AtRest<RANGE>});
  nameLabel = svPomelBridge::LabelView_Create();
}

RANGE::~RANGE() { svPomelBridge::LabelView_Release(nameLabel); }

bool Range_IsRegistered() { return Class().registered; }

void Range_RegisterClass() {
  RangeClass& k = Class();
  if (!Widget_LoadImages(k.images, kImageNames, IMG_COUNT)) return;
  RANGE& p = Prototype();
  if (!Widget_StartAttributes(&p, 0)) return;
  Widget_AddGridAttributes(&p, &p.grid, &p.gridSteps, 1);
  OBJECT::addIntAttribute(&p, "horizontal", &p.horizontal, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "label", &p.label, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "color", &p.color, INT32_MIN, INT32_MAX, 1, 0);
  OBJECT::addIntAttribute(&p, "capture", &p.capture, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "physic", &p.physic, 0, 1, 1, 0);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  k.registered = true;
}

intptr_t Range_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  RANGE* r = static_cast<RANGE*>(window);
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      r->color = 0x185A6D;
      r->drawColor = 0x185A6D;
      r->capture = 1;
      r->gridSteps = 1;
      Widget_ClearTouch(&r->touch);
      const WidgetVariable variables[] = {
          {&r->x, "x", 2, VARIABLE_WIDGET_OUTPUT, 0, nullptr},
          {&r->z, "z", 2, VARIABLE_WIDGET_OUTPUT, 0, nullptr},
          {&r->tension, "tension", 2, 0, 0, "1"},
          {&r->friction, "friction", 2, 0, 0, "0.9"},
          {&r->minHeight, "min_height", 1, 0, 0, "0.25"},
          {&r->maxHeight, "max_height", 1, 0, 0, "0.75"},
          {&r->light, "light", 1, 0, 0, "0"},
          {&r->drag, "drag", 1, 0, 0, nullptr},
      };
      const int32_t count = int32_t(sizeof variables / sizeof variables[0]);
      if (!Widget_DeclareVariables(r, variables, count)) return 0;
      Widget_SetExpressions(variables, count);
      RuntimeExpression::setCount(&r->x, 2);
      RuntimeExpression::setCount(&r->z, 2);
      r->x.outputFloats()[0] = r->x.scriptFloats()[0] = 0.25f;
      r->x.outputFloats()[1] = r->x.scriptFloats()[1] = 0.75f;
      cstring<8> key("color");
      Window_SetProperty(window, key, &r->color);
      ApplyMinimumSize(r, &r->rect);
      return Object_NotifyHost(window);
    }
    case MSG_DESTROY:
      Widget_ClearTouch(&r->touch);
      r->lowPointer = r->highPointer = r->dragPointer = nullptr;
      return Object_Message(window, message, a, b, c);
    case MSG_SIZE:
      // Answered here: the aliases of a range keep their size.
      if (a) ApplyMinimumSize(r, reinterpret_cast<Rect*>(a));
      // The step lays the ends out anew.
      Widget_Wake(r, &r->resting);
      return 1;
    case MSG_WIDGET_ATTRIBUTES: {
      Widget_Wake(r, &r->resting);
      r->drawColor = ColourWord(r->color);
      Rect rect = r->rect;
      ApplyMinimumSize(r, &rect);
      Widget_ResizeTo(r, rect);
      r->lowW = -1;
      OBJECT::redraw(r);
      return 1;
    }
    case MSG_MOUSEMOVE:
      return 1;
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_MOUSEENTER: {
      PointerRecord* pointer = reinterpret_cast<PointerRecord*>(a);
      if (!Pointer_IsLive(pointer)) return 0;
      uint32_t tag = Pointer_GetOwnerTag(pointer);
      if ((tag != 0 && tag != WIDGET_CURSOR_TAG) || !(Pointer_GetFlags(pointer) & PF_LEFT)) return 0;
      if (r->capture && message == MSG_MOUSEENTER) return 1;
      // A refused finger is neither captured nor tagged: it stays free for
      // the widgets below.
      if (Refuses(r)) return 0;
      int32_t accepted = 0;
      intptr_t answer = Widget_TouchDown(r, &r->touch, message, pointer, r->capture, nullptr, nullptr, &accepted);
      if (accepted) TakeEnd(r, pointer);
      return answer;
    }
    case MSG_LBUTTONUP:
    case MSG_MOUSELEAVE: {
      PointerRecord* pointer = reinterpret_cast<PointerRecord*>(a);
      if (!Pointer_IsLive(pointer) || Pointer_GetOwnerTag(pointer) != WIDGET_CURSOR_TAG) return 0;
      if (r->capture && message == MSG_MOUSELEAVE) return 1;
      if (r->lowPointer == pointer) {
        r->lowPointer = nullptr;
        r->lowVelocity = {};
      }
      if (r->highPointer == pointer) {
        r->highPointer = nullptr;
        r->highVelocity = {};
      }
      if (r->dragPointer == pointer) r->dragPointer = nullptr;
      return Widget_TouchUp(r, &r->touch, message, pointer, r->capture);
    }
    default:
      return Widget_CommonMessage(window, nullptr, message, a, b, c);
  }
}

void Range_Process(WINDOW* window) {
  RANGE* r = static_cast<RANGE*>(window);
  r->resting = 0;
  RuntimeExpression* needed[] = {&r->x, &r->tension, &r->friction, &r->minHeight, &r->maxHeight, &r->drag, &r->z};
  for (RuntimeExpression* v : needed) {
    if (!Widget_HasStorage(v)) return;
  }
  if (r->x.capacity() < 2 || r->z.capacity() < 2) return;
  RuntimeExpression::setCount(&r->x, 2);
  RuntimeExpression::setCount(&r->z, 2);
  const bool physics = !r->grid && r->physic == 1;
  // What the step keeps from frame to frame, to tell whether it changed.
  struct Kept {
    PhysicsVec low, high;
    PointerRecord *lowPointer, *highPointer, *dragPointer;
    float dragSum, dragLast;
  };
  auto kept = [r] {
    return Kept{r->lowVelocity, r->highVelocity, r->lowPointer, r->highPointer, r->dragPointer, r->dragSum, r->dragLast};
  };
  const Kept before = kept();
  if (r->objectFlags & OBJECT_ASSIGNED) {
    r->lowVelocity = {};
    r->highVelocity = {};
  }
  Layout l = GetLayout(r, r->rect.width, r->rect.height);
  float* xs = Widget_FreshFloats(&r->x);
  float* zs = Widget_FreshFloats(&r->z);
  float touched[2] = {0.0f, 0.0f};
  bool xChanged = false;
  const int32_t n = r->gridSteps;
  const bool gridOn = r->grid && n >= 2;
  const float s = gridOn ? Math_Reciprocal(n - 1) : 1.0f;
  if (!DragMode(r)) {
    r->dragPointer = nullptr;
    const bool shared = EndPixel(xs[0], l.travel) == EndPixel(xs[1], l.travel);
    for (int32_t end = 0; end < 2; end++) {
      PointerRecord* holder = end == 0 ? r->lowPointer : r->highPointer;
      PhysicsVec* velocity = end == 0 ? &r->lowVelocity : &r->highVelocity;
      float v = Physics_Finite(xs[end]);
      if (Holds(r, holder)) {
        v = AlongValue(r, l, holder);
        touched[end] = 1.0f;
        if (gridOn) {
          float scaled = float(n - 1) * v;
          if (end == 0) {
            v = (v > float(n - 2) * s || shared) ? Math_Round(scaled) * s : std::floor(scaled) * s;
          } else {
            v = (v < s || shared) ? Math_Round(scaled) * s : std::ceil(scaled) * s;
          }
        }
      } else if (physics) {
        float lo = Widget_ReadFloat(&r->minHeight, 0.25f), hi = Widget_ReadFloat(&r->maxHeight, 0.75f);
        float rest = Math_Clamp01(end == 0 ? (lo < hi ? lo : hi) : (lo < hi ? hi : lo));
        Physics_ApplyForce(velocity, rest - v, 0.0f, Read(&r->tension, end, 1.0f));
        PhysicsVec position{v, v};
        Physics_MassSpringStep(&position, velocity, Read(&r->friction, end, 0.9f), true, 5.0f, nullptr, nullptr);
        v = Math_Clamp01(position.x);
      }
      WriteX(r, end, Math_Clamp01(Physics_Finite(v)), &xChanged);
    }
  } else {
    if (Holds(r, r->dragPointer)) {
      float p = AlongValue(r, l, r->dragPointer);
      r->dragSum += p - r->dragLast;
      r->dragLast = p;
      float lo, hi;
      if (r->dragSum > 0.0f) {
        hi = Math_Clamp01(r->dragHigh + r->dragSum);
        lo = hi + r->dragLow - r->dragHigh;
      } else {
        lo = Math_Clamp01(r->dragLow + r->dragSum);
        hi = lo + r->dragHigh - r->dragLow;
      }
      if (r->grid && n > 1) {
        lo = Math_Round(float(n - 1) * lo) * s;
        hi = Math_Round(float(n - 1) * hi) * s;
      }
      WriteX(r, 0, Math_Clamp01(Physics_Finite(lo)), &xChanged);
      WriteX(r, 1, Math_Clamp01(Physics_Finite(hi)), &xChanged);
      touched[0] = touched[1] = 1.0f;
    } else {
      r->dragPointer = nullptr;
    }
  }
  if (xs[0] > xs[1]) {
    float t = xs[0];
    xs[0] = xs[1];
    xs[1] = t;
    PointerRecord* p = r->lowPointer;
    r->lowPointer = r->highPointer;
    r->highPointer = p;
    PhysicsVec v = r->lowVelocity;
    r->lowVelocity = r->highVelocity;
    r->highVelocity = v;
    float z = touched[0];
    touched[0] = touched[1];
    touched[1] = z;
    xChanged = true;
  }
  if (xChanged) RuntimeExpression::markChanged(&r->x, 1, 0, 0);
  const bool zChanged = zs[0] != touched[0] || zs[1] != touched[1];
  if (zChanged) {
    RuntimeExpression::markChanged(&r->z, 1, 0, 0);
    for (int32_t i = 0; i < 2; i++) zs[i] = touched[i];
  }
  int8_t lb = Widget_LightByte(Widget_ReadFloat(&r->light, 0.0f));
  int32_t lowW = EndPixel(xs[0], l.width), lowH = l.height - EndPixel(xs[0], l.height);
  int32_t highW = EndPixel(xs[1], l.width), highH = l.height - EndPixel(xs[1], l.height);
  const bool redraw =
      lb != r->lightByte || lowW != r->lowW || lowH != r->lowH || highW != r->highW || highH != r->highH;
  // At rest: no finger, nothing written, no motion and nothing to draw anew
  // (the same state gives the same step, which would change nothing).
  const Kept after = kept();
  r->resting = uint8_t(!Widget_HasCursor(r) && !xChanged && !zChanged && !redraw &&
                       std::memcmp(&before, &after, sizeof before) == 0);
  if (redraw) {
    r->lightByte = lb;
    r->lowW = lowW;
    r->lowH = lowH;
    r->highW = highW;
    r->highH = highH;
    OBJECT::redraw(r);
  }
}

void Range_Draw(WINDOW* window, int32_t w, int32_t h) {
  RANGE* r = static_cast<RANGE*>(window);
  RangeClass& k = Class();
  RenderDriver* d = Render_Driver();
  if (!d) return;
  Layout l = GetLayout(r, w, h);
  d->fillRect(0, 0, w, l.my, 0);
  d->fillRect(0, l.my, l.mx, l.height, 0);
  d->fillRect(l.mx + l.width, l.my, w - l.mx - l.width, l.height, 0);
  d->fillRect(0, l.my + l.height, w, h - l.my - l.height, 0);
  const ColourWord c = r->drawColor & 0xFFFFFFu;
  const ColourWord dim = (c >> 2) & 0x3F3F3Fu;
  const ColourWord lit = Colour_Brighten(c, 2 * r->lightByte);
  float low = 0.25f, high = 0.75f;
  if (Widget_HasStorage(&r->x) && r->x.capacity() >= 2) {
    low = Math_Clamp01(Physics_Finite(Widget_FreshFloats(&r->x)[0]));
    high = Math_Clamp01(Physics_Finite(Widget_FreshFloats(&r->x)[1]));
  }
  if (!r->horizontal) {
    Bitmap* image = Widget_Bitmap(k.images[IMG_LEFT]);
    int32_t top = l.height - EndPixel(high, l.height), bottom = l.height - EndPixel(low, l.height);
    auto part = [&](int32_t y0, int32_t y1, ColourWord col) {
      if (y1 > y0) d->drawBitmapPart(l.mx, l.my + y0, image, l.width, y1 - y0, col, RENDER_CLAMP_X);
    };
    part(0, top, dim);
    part(top, bottom, lit);
    part(bottom, l.height, dim);
  } else {
    Bitmap* image = Widget_Bitmap(k.images[IMG_TOP]);
    int32_t left = EndPixel(low, l.width), right = EndPixel(high, l.width);
    auto part = [&](int32_t x0, int32_t x1, ColourWord col) {
      if (x1 > x0) d->drawBitmapPart(l.mx + x0, l.my, image, x1 - x0, l.height, col, RENDER_CLAMP_Y);
    };
    part(0, left, dim);
    part(left, right, lit);
    part(right, l.width, dim);
  }
  if (r->grid && r->gridSteps > 1) {
    Widget_DrawGridLines(d, r->horizontal, l.mx, l.my, l.width, l.height, r->gridSteps, Colour_Brighten(lit, -60));
  }
  if (r->label) {
    int32_t line = Widget_LineHeight(r);
    Widget_DrawName(r, r->nameLabel, 8, l.height - line + 8, w - 8);
  }
}
