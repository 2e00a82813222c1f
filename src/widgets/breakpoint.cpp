#include "widgets/breakpoint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/mathtables.h"
#include "platform/permanent.h"
#include "runtime/runtime.h"
#include "runtime/runtime_windows.h"
#include "widgets/widget_elements.h"
#include "widgets/widget_testing.h"

namespace {

enum { IMG_CORNER, IMG_POINT, IMG_COUNT };
const char* const kImageNames[IMG_COUNT] = {"object/area_corner", "object/area_button_small"};

struct BreakpointClass {
  Resource* images[IMG_COUNT] = {};
  int32_t pw = 16, ph = 16;
  bool registered = false;
};

BreakpointClass& Class() {
  static BreakpointClass c;
  return c;
}

BREAKPOINT& Prototype() {
  static PERMANENT<BREAKPOINT> prototype;
  return *prototype;
}

struct Geometry {
  int32_t left, top, tx, ty;  // window-local
};

Geometry GetGeometry(int32_t w, int32_t h) {
  BreakpointClass& k = Class();
  Geometry g;
  g.left = k.pw / 2 + 5;
  g.top = k.ph / 2 + 5;
  g.tx = w - k.pw - 10;
  g.ty = h - k.ph - 10;
  if (g.tx < 1) g.tx = 1;
  if (g.ty < 1) g.ty = 1;
  return g;
}

float SpanX(const BREAKPOINT* b) { return b->view[2] - b->view[0] > 0.0f ? b->view[2] - b->view[0] : 1.0f; }
float SpanY(const BREAKPOINT* b) { return b->view[3] - b->view[1] > 0.0f ? b->view[3] - b->view[1] : 1.0f; }

// Truncated toward zero within a million either way; NaN gives 0.
int32_t Trunc(float v) { return std::clamp(Math_FloatToInt(v), -1000000, 1000000); }

// Pixel offsets of a point inside the travel (before the +5 and centre shift).
int32_t PixelX(const BREAKPOINT* b, const Geometry& g, float x) {
  return Trunc((x - b->view[0]) / SpanX(b) * float(g.tx) + 0.5f);
}
int32_t PixelY(const BREAKPOINT* b, const Geometry& g, float y) {
  return g.ty - Trunc((y - b->view[1]) / SpanY(b) * float(g.ty) + 0.5f);
}

// Points the arrays hold: the smaller count of x, y and z.
int32_t Points(const BREAKPOINT* b) {
  if (!Widget_HasStorage(&b->x) || !Widget_HasStorage(&b->y) || !Widget_HasStorage(&b->z)) return 0;
  int32_t n = b->x.count() < b->y.count() ? b->x.count() : b->y.count();
  if (b->z.capacity() < n) n = b->z.capacity();
  return n > BREAKPOINT_MAX ? BREAKPOINT_MAX : (n < 0 ? 0 : n);
}

// The current lists of x and y (what the output pass has not sent yet).
float* X(BREAKPOINT* b) { return Widget_FreshFloats(&b->x); }
float* Y(BREAKPOINT* b) { return Widget_FreshFloats(&b->y); }

// A change the widget makes: into the current list only, so that the
// output pass sees it and sends it.
void SetValue(RuntimeExpression* v, int32_t i, float value) { Widget_WriteOutput(v, i, value); }

// A value at creation: both lists, nothing to send.
void SetDefault(RuntimeExpression* v, int32_t i, float value) {
  v->outputFloats()[i] = value;
  v->scriptFloats()[i] = value;
}

// The point a touch cursor holds, or -1 (user values are checked against
// the current count: points may have been removed since).
int32_t HeldPoint(BREAKPOINT* b, PointerRecord* p, int32_t n) {
  if (Pointer_GetOwnerTag(p) != WIDGET_CURSOR_TAG) return -1;
  intptr_t u = Pointer_GetUserData(p);
  return u >= 0 && u < n ? int32_t(u) : -1;
}

bool IsHeld(BREAKPOINT* b, int32_t k, int32_t n) {
  for (PointerRecord* p = Window_GetFirstPointer(b); p; p = Pointer_GetNext(p)) {
    if (HeldPoint(b, p, n) == k) return true;
  }
  return false;
}

void LocalPoint(BREAKPOINT* b, PointerRecord* p, int32_t* fx, int32_t* fy) {
  Rect screen;
  Window_GetScreenRect(b, &screen);
  *fx = Pointer_GetScreenX(p) - screen.x;
  *fy = Pointer_GetScreenY(p) - screen.y;
}

// The nearest point to a window-local finger, optionally only free ones;
// its squared pixel distance in *d2.
int32_t Nearest(BREAKPOINT* b, int32_t fx, int32_t fy, bool freeOnly, int64_t* d2) {
  Geometry g = GetGeometry(b->rect.width, b->rect.height);
  int32_t n = Points(b);
  int32_t best = -1;
  int64_t bestD = INT64_MAX;
  for (int32_t k = 0; k < n; k++) {
    if (freeOnly && IsHeld(b, k, n)) continue;
    int64_t dx = int64_t(g.left + PixelX(b, g, X(b)[k])) - fx;
    int64_t dy = int64_t(5 + Class().ph / 2 + PixelY(b, g, Y(b)[k])) - fy;
    int64_t d = dx * dx + dy * dy;
    if (d < bestD) {
      bestD = d;
      best = k;
    }
  }
  *d2 = bestD;
  return best;
}

void FingerView(BREAKPOINT* b, int32_t fx, int32_t fy, float* u, float* v) {
  Geometry g = GetGeometry(b->rect.width, b->rect.height);
  *u = b->view[0] + SpanX(b) * Math_Clamp01(float(fx - g.left) / float(g.tx));
  *v = b->view[1] + SpanY(b) * Math_Clamp01(float(g.ty + g.top - fy) / float(g.ty));
}

// Renumbers the fingers after point k was removed (delta -1) or inserted
// before k (delta +1).
void Renumber(BREAKPOINT* b, int32_t k, int32_t delta, PointerRecord* except) {
  for (PointerRecord* p = Window_GetFirstPointer(b); p; p = Pointer_GetNext(p)) {
    if (p == except || Pointer_GetOwnerTag(p) != WIDGET_CURSOR_TAG) continue;
    intptr_t u = Pointer_GetUserData(p);
    if (u == BREAKPOINT_NO_POINT || u < 0 || u >= BREAKPOINT_MAX) continue;
    if (delta < 0 && u == k) Pointer_SetUserData(p, BREAKPOINT_NO_POINT);
    else if (u >= k) Pointer_SetUserData(p, u + delta);
  }
}

void SetPoints(BREAKPOINT* b, int32_t n) {
  b->nbr = n;
  RuntimeExpression::setCount(&b->x, n);
  RuntimeExpression::setCount(&b->y, n);
  RuntimeExpression::setCount(&b->z, n);
}

void RemovePoint(BREAKPOINT* b, int32_t k, int32_t n) {
  RuntimeExpression* vars[] = {&b->x, &b->y, &b->z};
  for (RuntimeExpression* v : vars) {
    for (int32_t i = k; i + 1 < n; i++) SetValue(v, i, Widget_FreshFloats(v)[i + 1]);
  }
  for (int32_t i = k; i + 1 < n; i++) {
    b->target[i] = b->target[i + 1];
    b->velocity[i] = b->velocity[i + 1];
    b->correction[i][0] = b->correction[i + 1][0];
    b->correction[i][1] = b->correction[i + 1][1];
  }
  SetPoints(b, n - 1);
  Renumber(b, k, -1, nullptr);
}

void InsertPoint(BREAKPOINT* b, int32_t k, int32_t n, float u, float v, PointerRecord* finger) {
  RuntimeExpression* vars[] = {&b->x, &b->y, &b->z};
  SetPoints(b, n + 1);
  for (RuntimeExpression* var : vars) {
    for (int32_t i = n; i > k; i--) SetValue(var, i, Widget_FreshFloats(var)[i - 1]);
  }
  for (int32_t i = n; i > k; i--) {
    b->target[i] = b->target[i - 1];
    b->velocity[i] = b->velocity[i - 1];
    b->correction[i][0] = b->correction[i - 1][0];
    b->correction[i][1] = b->correction[i - 1][1];
  }
  SetValue(&b->x, k, u);
  SetValue(&b->y, k, v);
  SetValue(&b->z, k, 0.0f);
  b->target[k] = {u, v};
  b->velocity[k] = {};
  b->correction[k][0] = b->correction[k][1] = 0;
  Renumber(b, k, +1, finger);
  Pointer_SetUserData(finger, k);
}

void Edit(BREAKPOINT* b, PointerRecord* finger, int32_t fx, int32_t fy) {
  int32_t n = Points(b);
  int64_t d2;
  int32_t near = Nearest(b, fx, fy, false, &d2);
  if (near >= 0 && d2 < 500 && n >= 2) {
    RemovePoint(b, near, n);
  } else if (n <= BREAKPOINT_MAX - 1 && b->x.capacity() > n && b->y.capacity() > n && b->z.capacity() > n) {
    float u, v;
    FingerView(b, fx, fy, &u, &v);
    int32_t at = n;
    if (!b->free) {
      for (int32_t i = 0; i < n; i++) {
        if (X(b)[i] > u) {
          at = i;
          break;
        }
      }
    } else if (n == 1) {
      at = u >= X(b)[0] ? 0 : 1;
    } else if (near >= 0) {
      Geometry g = GetGeometry(b->rect.width, b->rect.height);
      auto px = [&](int32_t i) { return int64_t(g.left + PixelX(b, g, X(b)[i])); };
      auto py = [&](int32_t i) { return int64_t(g.top + PixelY(b, g, Y(b)[i])); };
      int32_t other = near + 1 < n ? near + 1 : near - 1;
      int64_t dot = (px(other) - px(near)) * (fx - px(near)) + (py(other) - py(near)) * (fy - py(near));
      if (near + 1 < n) at = dot > 0 ? near + 1 : near;
      else at = dot > 0 ? near : near + 1;
    }
    InsertPoint(b, at, n, u, v, finger);
  }
  RuntimeExpression::markChanged(&b->x, 1, 0, 0);
  RuntimeExpression::markChanged(&b->y, 1, 0, 0);
  RuntimeExpression::markChanged(&b->z, 1, 0, 0);
  OBJECT::redraw(b);
}

void TakeNearest(BREAKPOINT* b, PointerRecord* p, int32_t fx, int32_t fy, int64_t limit) {
  int64_t d2;
  int32_t k = Nearest(b, fx, fy, true, &d2);
  if (k >= 0 && d2 < limit) {
    Pointer_SetUserData(p, k);
    b->correction[k][0] = b->correction[k][1] = 0;
  }
}

void OrderPoints(BREAKPOINT* b) {
  if (b->free) return;
  int32_t n = Points(b);
  bool changed = false;
  for (int32_t i = 1; i < n; i++) {
    if (X(b)[i] < X(b)[i - 1]) {
      SetValue(&b->x, i, X(b)[i - 1]);
      changed = true;
    }
  }
  if (changed) {
    RuntimeExpression::markChanged(&b->x, 1, 0, 0);
    OBJECT::redraw(b);
  }
}

void ApplyMinimumSize(Rect* r) {
  if (r->width < 128) r->width = 128;
  if (r->height < 128) r->height = 128;
}

}  // namespace

BREAKPOINT::BREAKPOINT() {
  Widget_SetProcs(this, {"Breakpoint", Widget_New<BREAKPOINT>,
                         Breakpoint_Message, Breakpoint_Draw, Breakpoint_Process,
                         Widget_AtRest<BREAKPOINT>});
  nameLabel = svPomelBridge::LabelView_Create();
}

BREAKPOINT::~BREAKPOINT() {
  delete[] coordLabels;
  coordLabels = nullptr;
  svPomelBridge::LabelView_Release(nameLabel);
}

bool Breakpoint_IsRegistered() { return Class().registered; }

void Breakpoint_PointSize(int32_t* w, int32_t* h) {
  *w = Class().pw;
  *h = Class().ph;
}

void Breakpoint_RegisterClass() {
  BreakpointClass& k = Class();
  if (!Widget_LoadImages(k.images, kImageNames, IMG_COUNT)) return;
  k.pw = Widget_BitmapWidth(k.images[IMG_POINT]);
  k.ph = Widget_BitmapHeight(k.images[IMG_POINT]);
  BREAKPOINT& p = Prototype();
  if (!Widget_StartAttributes(&p, 0)) return;
  OBJECT::addIntAttribute(&p, "label", &p.label, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "coordinates", &p.coordinates, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "free", &p.free, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "color", p.color, INT32_MIN, INT32_MAX, 2, 0);
  OBJECT::addIntAttribute(&p, "physic", &p.physic, 0, 3, 1, 0);
  Widget_AddGridAttributes(&p, &p.grid, p.gridSteps, 2);
  OBJECT::addFloatAttribute(&p, "zoom", &p.viewZoom, 1.0f, 50.0f, 1, 0);
  OBJECT::addIntAttribute(&p, "editable", &p.editable, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "nbr", &p.nbr, 1, BREAKPOINT_MAX, 1, 0);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  k.registered = true;
}

intptr_t Breakpoint_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b_, intptr_t c) {
  BREAKPOINT* b = static_cast<BREAKPOINT*>(window);
  switch (message) {
    // What the step reads changes: the size, the attributes, the touches
    // (which also move points and write values). It runs from the next
    // frame on.
    case MSG_SIZE:
    case MSG_WIDGET_ATTRIBUTES:
    case MSG_MOUSEMOVE:
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_LBUTTONTRPLCLK:
    case MSG_LBUTTONUP:
      Widget_Wake(b, &b->resting);
      break;
    default:
      break;
  }
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      b->color[0] = 0x0D343F;
      b->color[1] = 0x185A6D;
      b->drawColor[0] = 0x0D343F;
      b->drawColor[1] = 0x185A6D;
      b->physic = 1;
      b->nbr = 3;
      b->gridSteps[0] = b->gridSteps[1] = 1;
      // The full view and no anchor: a zero view would divide by zero.
      b->view[0] = b->view[1] = 0.0f;
      b->view[2] = b->view[3] = 1.0f;
      b->anchor = -1;
      Widget_ClearTouch(&b->touch);
      // x, y and z hold room for every point a widget may have.
      const WidgetVariable variables[] = {
          {&b->x, "x", BREAKPOINT_MAX, VARIABLE_WIDGET_OUTPUT, 0, nullptr},
          {&b->y, "y", BREAKPOINT_MAX, VARIABLE_WIDGET_OUTPUT, 0, nullptr},
          {&b->z, "z", BREAKPOINT_MAX, VARIABLE_WIDGET_OUTPUT, 0, nullptr},
          {&b->edit, "edit", 1, 0, 0, "0"},
          {&b->attraction, "attraction", 1, 0, 0, "1"},
          {&b->friction, "friction", 1, 0, 0, "1"},
          {&b->speed, "speed", 1, 0, 0, "1"},
          {&b->rest, "rest", 1, 0, 0, "0.1"},
          {&b->light, "light", 1, 0, 0, "0"},
          {&b->holdX, "holdX", 1, 0, 0, "0"},
          {&b->holdY, "holdY", 1, 0, 0, "0"},
      };
      const int32_t count = int32_t(sizeof variables / sizeof variables[0]);
      if (!Widget_DeclareVariables(b, variables, count)) return 0;
      Widget_SetExpressions(variables, count);
      SetPoints(b, 3);
      const float start[3][2] = {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}};
      for (int32_t i = 0; i < 3; i++) {
        SetDefault(&b->x, i, start[i][0]);
        SetDefault(&b->y, i, start[i][1]);
        b->target[i] = {start[i][0], start[i][1]};
      }
      b->objectFlags |= OBJECT_ASSIGNED;
      ApplyMinimumSize(&b->rect);
      return Object_NotifyHost(window);
    }
    case MSG_DESTROY:
      Widget_ClearTouch(&b->touch);
      b->viewDrag = nullptr;
      return Object_Message(window, message, a, b_, c);
    case MSG_SIZE:
      if (a) ApplyMinimumSize(reinterpret_cast<Rect*>(a));
      return Object_Message(window, message, a, b_, c);
    case MSG_XML_READ:
      return Widget_OnXmlRead(window, a, b_, c);
    case MSG_XML_WRITE:
      return Widget_WriteXml(window, a);
    case MSG_WIDGET_ATTRIBUTES: {
      b->drawColor[0] = ColourWord(b->color[0]);
      b->drawColor[1] = ColourWord(b->color[1]);
      if (Widget_HasStorage(&b->x) && Widget_HasStorage(&b->y) && Widget_HasStorage(&b->z)) {
        int32_t room = b->x.capacity();
        if (b->y.capacity() < room) room = b->y.capacity();
        if (b->z.capacity() < room) room = b->z.capacity();
        if (b->nbr > room) b->nbr = room;
        if (b->x.count() != b->nbr || b->y.count() != b->nbr || b->z.count() != b->nbr) SetPoints(b, b->nbr);
      }
      Rect r = b->rect;
      ApplyMinimumSize(&r);
      Widget_ResizeTo(b, r);
      OrderPoints(b);
      OBJECT::redraw(b);
      return 1;
    }
    case MSG_MOUSEMOVE: {
      PointerRecord* p = reinterpret_cast<PointerRecord*>(a);
      if (!Pointer_IsLive(p) || Pointer_GetOwnerTag(p) != WIDGET_CURSOR_TAG) return 0;
      if (HeldPoint(b, p, Points(b)) < 0 && p != b->viewDrag) {
        int32_t fx, fy;
        LocalPoint(b, p, &fx, &fy);
        TakeNearest(b, p, fx, fy, 1000);
      }
      return 1;
    }
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_LBUTTONTRPLCLK: {
      PointerRecord* p = reinterpret_cast<PointerRecord*>(a);
      if (!Pointer_IsLive(p)) return 0;
      uint32_t tag = Pointer_GetOwnerTag(p);
      if ((tag != 0 && tag != WIDGET_CURSOR_TAG) || !(Pointer_GetFlags(p) & PF_LEFT)) return 0;
      if (!Widget_HasStorage(&b->x) || !Widget_HasStorage(&b->y) || !Widget_HasStorage(&b->z)) return 0;
      Pointer_Capture(p, b);
      Pointer_SetUserData(p, BREAKPOINT_NO_POINT);
      int32_t fx, fy;
      LocalPoint(b, p, &fx, &fy);
      bool editing = (message == MSG_LBUTTONDBLCLK && b->editable) || Widget_ReadFloat(&b->edit, 0.0f) != 0.0f;
      if (editing) {
        Edit(b, p, fx, fy);
      } else {
        TakeNearest(b, p, fx, fy, 1000);
        if (Pointer_GetUserData(p) == BREAKPOINT_NO_POINT && Physics_Finite(b->viewZoom) > 1.0f) {
          b->viewDrag = p;
          b->dragStart[0] = fx;
          b->dragStart[1] = fy;
        }
      }
      Pointer_SetOwnerTag(p, WIDGET_CURSOR_TAG);
      b->objectFlags = (b->objectFlags | OBJECT_TOUCHED) & ~OBJECT_ASSIGNED;
      if (b->touch.count <= 0) {
        int32_t n = Points(b);
        for (int32_t k = 0; k < n; k++) b->target[k] = {X(b)[k], Y(b)[k]};
      }
      b->touch.count++;
      return 1;
    }
    case MSG_MOUSEENTER:
      return 1;
    case MSG_LBUTTONUP: {
      PointerRecord* p = reinterpret_cast<PointerRecord*>(a);
      if (!Pointer_IsLive(p) || Pointer_GetOwnerTag(p) != WIDGET_CURSOR_TAG) return 0;
      if (b->viewDrag == p) b->viewDrag = nullptr;
      Pointer_SetUserData(p, BREAKPOINT_NO_POINT);
      return Widget_TouchUp(b, &b->touch, message, p, 0);
    }
    case MSG_MOUSELEAVE: {
      PointerRecord* p = reinterpret_cast<PointerRecord*>(a);
      if (!Pointer_IsLive(p) || Pointer_GetOwnerTag(p) != WIDGET_CURSOR_TAG) return 0;
      return 1;
    }
    default:
      return Object_Message(window, message, a, b_, c);
  }
}

void Breakpoint_Process(WINDOW* window) {
  BREAKPOINT* b = static_cast<BREAKPOINT*>(window);
  b->resting = 0;
  RuntimeExpression* needed[] = {&b->x,     &b->y,     &b->z,     &b->rest, &b->attraction,
                                 &b->friction, &b->speed, &b->holdX, &b->holdY};
  for (RuntimeExpression* v : needed) {
    if (!Widget_HasStorage(v)) return;
  }
  const int32_t n = Points(b);
  BreakpointClass& k = Class();
  Geometry g = GetGeometry(b->rect.width, b->rect.height);
  // What the step keeps from frame to frame (the fields from heldX to
  // pointsSeen), to tell whether it changed.
  const uint8_t* kept = reinterpret_cast<const uint8_t*>(&b->heldX);
  const size_t keptSize = size_t(reinterpret_cast<const uint8_t*>(&b->pointsSeen + 1) - kept);
  uint8_t before[sizeof(BREAKPOINT)];
  std::memcpy(before, kept, keptSize);
  float* xs = X(b);
  float* ys = Y(b);
  float* zs = Widget_FreshFloats(&b->z);

  // Which finger holds which point this frame.
  PointerRecord* holder[BREAKPOINT_MAX] = {};
  for (PointerRecord* p = Window_GetFirstPointer(b); p; p = Pointer_GetNext(p)) {
    int32_t h = HeldPoint(b, p, n);
    if (h >= 0 && !holder[h]) holder[h] = p;
  }
  if (b->viewDrag && (!Pointer_IsLive(b->viewDrag) || Pointer_GetOwnerTag(b->viewDrag) != WIDGET_CURSOR_TAG)) {
    b->viewDrag = nullptr;
  }

  // View.
  float old[4] = {b->view[0], b->view[1], b->view[2], b->view[3]};
  const float zoom = Physics_Finite(b->viewZoom);
  int32_t anchor = b->anchor >= 0 && b->anchor < n ? b->anchor : -1;
  if (anchor < 0) {
    for (int32_t i = 0; i < n && anchor < 0; i++) {
      if (holder[i]) anchor = i;
    }
  }
  if (zoom > 1.0f && anchor >= 0) {
    b->anchor = anchor;
    if (zoom != b->zoomSeen) {
      const float w = 1.0f / zoom;
      const float P[2] = {Math_Clamp01(xs[anchor]), Math_Clamp01(ys[anchor])};
      for (int32_t axis = 0; axis < 2; axis++) {
        float lo = b->view[axis], hi = b->view[axis + 2];
        float span = hi - lo > 0.0f ? hi - lo : 1.0f;
        float nlo = Math_Clamp(P[axis] - (P[axis] - lo) / span * w, 0.0f, P[axis]);
        float nhi = Math_Clamp(nlo + w, P[axis], 1.0f);
        b->view[axis] = Physics_Finite(nlo);
        b->view[axis + 2] = Physics_Finite(nhi, 1.0f);
      }
      b->zoomSeen = zoom;
    }
    if (b->viewDrag) {
      int32_t fx, fy;
      LocalPoint(b, b->viewDrag, &fx, &fy);
      float sx = SpanX(b), sy = SpanY(b);
      float hx = Math_Clamp(b->view[2] + float(b->dragStart[0] - fx) * Math_Reciprocal(g.tx) * sx, sx, 1.0f);
      float hy = Math_Clamp(b->view[3] + float(fy - b->dragStart[1]) * Math_Reciprocal(g.ty) * sy, sy, 1.0f);
      b->view[2] = hx;
      b->view[0] = hx - sx;
      b->view[3] = hy;
      b->view[1] = hy - sy;
      b->dragStart[0] = fx;
      b->dragStart[1] = fy;
    }
  } else {
    b->view[0] = b->view[1] = 0.0f;
    b->view[2] = b->view[3] = 1.0f;
    b->anchor = -1;
    b->zoomSeen = zoom > 1.0f ? 0.0f : zoom;
  }
  bool viewChanged = false;
  for (int32_t i = 0; i < 4; i++) viewChanged = viewChanged || old[i] != b->view[i];

  if (b->objectFlags & OBJECT_ASSIGNED) {
    for (int32_t i = 0; i < n; i++) {
      b->velocity[i] = {};
      b->target[i] = {xs[i], ys[i]};
    }
  }
  const int32_t mode = b->grid ? 0 : b->physic;
  bool xChanged = false, yChanged = false, zChanged = false;
  uint64_t heldX = 0, heldY = 0;
  for (int32_t i = 0; i < n; i++) {
    if (viewChanged) {
      auto pixelX = [&](const float* v) { return Trunc((b->target[i].x - v[0]) / (v[2] - v[0] > 0.0f ? v[2] - v[0] : 1.0f) * float(g.tx) + 0.5f); };
      auto pixelY = [&](const float* v) { return Trunc((b->target[i].y - v[1]) / (v[3] - v[1] > 0.0f ? v[3] - v[1] : 1.0f) * float(g.ty) + 0.5f); };
      b->correction[i][0] += pixelX(b->view) - pixelX(old);
      b->correction[i][1] += pixelY(b->view) - pixelY(old);
    }
    if (holder[i]) {
      int32_t fx, fy;
      LocalPoint(b, holder[i], &fx, &fy);
      int32_t ax = fx - g.left, ay = g.top + g.ty - fy;
      ax = ax < 0 ? 0 : (ax > g.tx ? g.tx : ax);
      ay = ay < 0 ? 0 : (ay > g.ty ? g.ty : ay);
      b->target[i].x = b->view[0] + SpanX(b) * Math_Clamp01(float(ax + b->correction[i][0]) / float(g.tx));
      b->target[i].y = b->view[1] + SpanY(b) * Math_Clamp01(float(ay + b->correction[i][1]) / float(g.ty));
    }
    float z = holder[i] ? 1.0f : 0.0f;
    if (zs[i] != z) {
      SetValue(&b->z, i, z);
      zChanged = true;
    }
    const float attraction = Widget_ReadCyclic(&b->attraction, i, 1.0f);
    const float friction = Widget_ReadCyclic(&b->friction, i, 1.0f);
    const float speed = Widget_ReadCyclic(&b->speed, i, 1.0f);
    PhysicsVec q{Physics_Finite(xs[i]), Physics_Finite(ys[i])};
    switch (mode) {
      case 0:
        q = b->target[i];
        break;
      case 1:
        Physics_Interpolate(&q, b->target[i].x, b->target[i].y, 1.0f, 1.0f, attraction);
        break;
      case 2: {
        if (holder[i]) Physics_ApplyForce(&b->velocity[i], b->target[i].x - q.x, b->target[i].y - q.y, attraction);
        PhysicsBounds bx{i > 0 ? xs[i - 1] : 0.0f, i + 1 < n ? xs[i + 1] : 1.0f};
        Physics_MassSpringStep(&q, &b->velocity[i], friction, true, speed, &bx, nullptr);
        break;
      }
      default: {
        float fx = 0.0f, fy = 0.0f;
        if (holder[i]) {
          fx = b->target[i].x - q.x;
          fy = b->target[i].y - q.y;
        } else {
          for (int32_t side = -1; side <= 1; side += 2) {
            int32_t j = i + side;
            if (j < 0 || j >= n) continue;
            float restLength = Math_Clamp01(Widget_ReadCyclic(&b->rest, side < 0 ? j : i, 0.1f));
            float dx = Physics_Finite(xs[j]) - q.x, dy = Physics_Finite(ys[j]) - q.y;
            float len = std::sqrt(dx * dx + dy * dy);
            if (!(len > 0.0f) || !std::isfinite(len)) {
              fx -= restLength;
            } else {
              fx += dx * (len - restLength) / len;
              fy += dy * (len - restLength) / len;
            }
          }
          b->target[i] = {q.x + 0.5f * fx, q.y + 0.5f * fy};
        }
        Physics_ApplyForce(&b->velocity[i], fx, fy, attraction);
        Physics_MassSpringStep(&q, &b->velocity[i], friction, true, speed, nullptr, nullptr);
        break;
      }
    }
    q.x = Math_Clamp01(Physics_Finite(q.x));
    q.y = Math_Clamp01(Physics_Finite(q.y));
    if (Widget_ReadCyclic(&b->holdX, i, 0.0f) != 0.0f) {
      heldX |= uint64_t(1) << i;
      b->velocity[i].x = 0.0f;
      b->target[i].x = xs[i];
    } else {
      float v = q.x;
      if (b->grid && b->gridSteps[0] > 1) v = Math_Round(float(b->gridSteps[0] - 1) * v) / float(b->gridSteps[0] - 1);
      if (!b->free) {
        if (i > 0 && v < xs[i - 1]) v = xs[i - 1];
        if (i + 1 < n && v > xs[i + 1]) v = xs[i + 1];
      }
      if (xs[i] != v) {
        SetValue(&b->x, i, v);
        xChanged = true;
      }
    }
    if (Widget_ReadCyclic(&b->holdY, i, 0.0f) != 0.0f) {
      heldY |= uint64_t(1) << i;
      b->velocity[i].y = 0.0f;
      b->target[i].y = ys[i];
    } else {
      float v = q.y;
      if (b->grid && b->gridSteps[1] > 1) v = Math_Round(float(b->gridSteps[1] - 1) * v) / float(b->gridSteps[1] - 1);
      if (ys[i] != v) {
        SetValue(&b->y, i, v);
        yChanged = true;
      }
    }
  }
  if (xChanged) RuntimeExpression::markChanged(&b->x, 1, 0, 0);
  if (yChanged) RuntimeExpression::markChanged(&b->y, 1, 0, 0);
  if (zChanged) RuntimeExpression::markChanged(&b->z, 1, 0, 0);

  bool redraw = viewChanged || heldX != b->heldX || heldY != b->heldY || n != b->pointsSeen;
  b->heldX = heldX;
  b->heldY = heldY;
  b->pointsSeen = n;
  for (int32_t i = 0; i < n; i++) {
    int32_t px = PixelX(b, g, xs[i]) + 5, py = PixelY(b, g, ys[i]) + 5;
    int8_t lb = Widget_LightByte(Widget_ReadCyclic(&b->light, i, 0.0f));
    if (px != b->pixel[i][0] || py != b->pixel[i][1] || lb != b->lightByte[i]) redraw = true;
    b->pixel[i][0] = px;
    b->pixel[i][1] = py;
    b->lightByte[i] = lb;
  }
  (void)k;
  // At rest: no finger, nothing written, moved or drawn anew (the same
  // state gives the same step, which would change nothing).
  b->resting = uint8_t(!Widget_HasCursor(b) && !redraw && !xChanged && !yChanged && !zChanged &&
                       std::memcmp(before, kept, keptSize) == 0);
  if (redraw) OBJECT::redraw(b);
}

void Breakpoint_Draw(WINDOW* window, int32_t w, int32_t h) {
  BREAKPOINT* b = static_cast<BREAKPOINT*>(window);
  BreakpointClass& k = Class();
  RenderDriver* d = Render_Driver();
  if (!d) return;
  const ColourWord c1 = b->drawColor[0], c2 = b->drawColor[1];
  Geometry g = GetGeometry(w, h);
  d->drawQuadrantBitmap(0, 0, Widget_Bitmap(k.images[IMG_CORNER]), w, h, c1, 3);
  const int32_t n = Points(b);
  if (b->coordinates && b->coordLabelCount < n) {
    // The array grows only with the points.
    auto* grown = new (std::nothrow) svPomelBridge::LabelView[size_t(n)];
    if (grown) {
      for (int32_t i = 0; i < b->coordLabelCount; i++) grown[i] = b->coordLabels[i];
      delete[] b->coordLabels;
      b->coordLabels = grown;
      b->coordLabelCount = n;
    }
  }
  if (b->grid) {
    ColourWord gc = Colour_Brighten(c1, -60);
    for (int32_t axis = 0; axis < 2; axis++) {
      int32_t steps = b->gridSteps[axis];
      if (steps <= 1) continue;
      for (int32_t i = 0; i < steps; i++) {
        float t = float(i) / float(steps - 1);
        if (t < b->view[axis] || t > b->view[axis + 2]) continue;
        if (axis == 0) {
          int32_t x = Trunc((t - b->view[0]) / SpanX(b) * float(g.tx) + 0.5f) + k.pw / 2 + 5;
          d->drawLineAlt(x, 5, x, h - 5, gc);
        } else {
          int32_t y = g.ty - Trunc((t - b->view[1]) / SpanY(b) * float(g.ty) + 0.5f) + k.ph / 2 + 5;
          d->drawLineAlt(5, y, w - 5, y, gc);
        }
      }
    }
  }
  if (Physics_Finite(b->viewZoom) > 1.0f) {
    for (int32_t i = 0; i <= 10; i++) {
      float t = float(i) * 0.1f;
      if (t >= b->view[0] && t <= b->view[2]) {
        d->fillRect(Trunc((t - b->view[0]) / SpanX(b) * float(g.tx) + 0.5f) + k.pw / 2 + 5, 5, 1, 15, 0x808080u);
      }
      if (t >= b->view[1] && t <= b->view[3]) {
        d->fillRect(5, g.ty - Trunc((t - b->view[1]) / SpanY(b) * float(g.ty) + 0.5f) + k.ph / 2 + 5, 15, 1, 0x808080u);
      }
    }
  }
  Bitmap* point = Widget_Bitmap(k.images[IMG_POINT]);
  float* xs = Widget_HasStorage(&b->x) ? X(b) : nullptr;
  float* ys = Widget_HasStorage(&b->y) ? Y(b) : nullptr;
  for (int32_t i = 0; i < n && xs && ys; i++) {
    ColourWord colour = ((i == 0 ? c2 : c1) & 0xFFFFFFu) | 0x3F000000u;
    ColourWord dim = Colour_Brighten(colour, -60);
    ColourWord lit = Colour_Brighten(colour, 2 * b->lightByte[i]);
    int32_t px = b->pixel[i][0], py = b->pixel[i][1];
    int32_t cx = px + k.pw / 2, cy = py + k.ph / 2;
    if ((b->heldX >> i) & 1u) d->drawLineAlt(cx, 5, cx, h - 5, dim);
    if ((b->heldY >> i) & 1u) d->drawLineAlt(5, cy, w - 5, cy, dim);
    d->drawBitmap(px, py, point, lit | 0x80000000u, 0);
    if (b->coordinates && i < b->coordLabelCount && IsHeld(b, i, n)) {
      svPomelBridge::LabelView& view = b->coordLabels[i];
      cstring<256> text;
      text.printf("point %d\nx = %.2f\ny = %.2f", i, double(xs[i]), double(ys[i]));
      int32_t size = Window_FontSize(Window_GetFont(b));
      if (size > 0) svPomelBridge::LabelView_SetFontSize(view, size);
      svPomelBridge::LabelView_SetPackedColor(view, 0x808080u);
      if (svPomelBridge::LabelView_GetText(view) != text.c_str()) svPomelBridge::LabelView_SetText(view, text.c_str());
      if (w - (px + k.pw) >= 80) {
        svPomelBridge::LabelView_SetPackedAlignment(view, 0x40);
        svPomelBridge::LabelView_SetBounds(view, 0, 0, w, 3 * Widget_LineHeight(b));
        svPomelBridge::LabelView_Draw(view, px + 3 * k.pw / 2, py);
      } else {
        svPomelBridge::LabelView_SetPackedAlignment(view, 0x60);
        svPomelBridge::LabelView_SetBounds(view, 0, 0, 200, 3 * Widget_LineHeight(b));
        svPomelBridge::LabelView_Draw(view, px - k.pw / 2 - 200, py);
      }
    }
    if (i > 0) {
      d->drawLineAlt(b->pixel[i - 1][0] + k.pw / 2, b->pixel[i - 1][1] + k.ph / 2, cx, cy, c1);
    }
  }
  if (b->label) {
    Widget_DrawName(b, b->nameLabel, 10, 10, w - 10);
  }
}
