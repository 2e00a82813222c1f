#include "widgets/multiball.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/host/clock.h"
#include "platform/mathtables.h"
#include "platform/permanent.h"
#include "runtime/runtime_windows.h"
#include "script/value.h"
#include "widgets/widget_testing.h"

namespace {

enum {
  IMG_BUTTON,
  IMG_CORNER,
  IMG_UPLEFT,
  IMG_UP,
  IMG_UPRIGHT,
  IMG_LEFT,
  IMG_RIGHT,
  IMG_DOWNLEFT,
  IMG_DOWN,
  IMG_DOWNRIGHT,
  IMG_COUNT
};
const char* const kImageNames[IMG_COUNT] = {
    "object/area_button",       "object/area_corner",   "object/area_arrow_upleft",
    "object/area_arrow_up",     "object/area_arrow_upright", "object/area_arrow_left",
    "object/area_arrow_right",  "object/area_arrow_downleft", "object/area_arrow_down",
    "object/area_arrow_downright",
};
// [vertical][horizontal]: 0 before the view, 1 inside, 2 after; no centre.
const int32_t kArrows[3][3] = {{IMG_UPLEFT, IMG_UP, IMG_UPRIGHT}, {IMG_LEFT, -1, IMG_RIGHT},
                               {IMG_DOWNLEFT, IMG_DOWN, IMG_DOWNRIGHT}};

const ColourWord kBallColours[MULTIBALL_MAX] = {0x7F7F7F, 0x39657F, 0x167F7F, 0x007011, 0x717F28,
                                                0x7F2203, 0x7F0016, 0x790061, 0x7F4755, 0x3A3B3B};

struct MultiballClass {
  Resource* images[IMG_COUNT] = {};
  int32_t bw = 32, bh = 32, arrow = 12;
  bool registered = false;
};

MultiballClass& Class() {
  static MultiballClass c;
  return c;
}

MULTIBALL& Prototype() {
  static PERMANENT<MULTIBALL> prototype;
  return *prototype;
}

// Truncated toward zero within a million either way; NaN gives 0.
int32_t Trunc(float v) { return std::clamp(Math_FloatToInt(v), -1000000, 1000000); }

struct Area {
  int32_t uw, uh;
};
Area GetArea(int32_t w, int32_t h) {
  Area a{w - Class().bw - 4, h - Class().bh - 4};
  if (a.uw < 1) a.uw = 1;
  if (a.uh < 1) a.uh = 1;
  return a;
}

// Balls the arrays hold (a refused resize keeps smaller arrays).
int32_t Balls(const MULTIBALL* m) {
  const RuntimeExpression* vars[] = {&m->x, &m->y, &m->z};
  int32_t n = m->nbr > MULTIBALL_MAX ? MULTIBALL_MAX : m->nbr;
  for (const RuntimeExpression* v : vars) {
    if (!Widget_HasStorage(v)) return 0;
    if (v->capacity() < n) n = v->capacity();
  }
  return n;
}

bool Enabled(const MULTIBALL* m, int32_t k) { return (m->enableMask >> k) & 1u; }

bool Attached(MULTIBALL* m, PointerRecord* p) {
  for (PointerRecord* q = Window_GetFirstPointer(m); q; q = Pointer_GetNext(q)) {
    if (q == p) return true;
  }
  return false;
}

// The ball a touch cursor of this widget holds, or -1 (the user value is
// checked against the current count).
int32_t BallOf(MULTIBALL* m, PointerRecord* p) {
  if (!p || !Pointer_IsLive(p) || Pointer_GetOwnerTag(p) != WIDGET_CURSOR_TAG) return -1;
  intptr_t u = Pointer_GetUserData(p);
  return u >= 0 && u < Balls(m) ? int32_t(u) : -1;
}

// The holding touch of ball k when it still is one.
PointerRecord* Holder(MULTIBALL* m, int32_t k) {
  PointerRecord* p = m->balls[k].holder;
  if (p && BallOf(m, p) == k && Attached(m, p)) return p;
  m->balls[k].holder = nullptr;
  return nullptr;
}

float Param(RuntimeExpression* v, int32_t k, float fallback) { return Widget_ReadCyclic(v, k, fallback); }

void Local(MULTIBALL* m, PointerRecord* p, int32_t* lx, int32_t* ly) {
  Rect screen;
  Window_GetScreenRect(m, &screen);
  *lx = Pointer_GetScreenX(p) - screen.x;
  *ly = Pointer_GetScreenY(p) - screen.y;
}

// Touch pixels inside the usable area (unclamped).
void TouchPixels(MULTIBALL* m, PointerRecord* p, int32_t* px, int32_t* py) {
  MultiballClass& k = Class();
  Area a = GetArea(m->rect.width, m->rect.height);
  int32_t lx, ly;
  Local(m, p, &lx, &ly);
  *px = lx - (k.bw / 2 + 2);
  *py = a.uh + k.bh / 2 + 2 - ly;
}

void TouchPosition(MULTIBALL* m, PointerRecord* p, float* tx, float* ty) {
  Area a = GetArea(m->rect.width, m->rect.height);
  int32_t px, py;
  TouchPixels(m, p, &px, &py);
  *tx = m->view[0] + (m->view[2] - m->view[0]) * Math_Clamp01(float(px) / float(a.uw));
  *ty = m->view[1] + (m->view[3] - m->view[1]) * Math_Clamp01(float(py) / float(a.uh));
}

void EnvelopeFor(MULTIBALL* m, int32_t k, float level, EnvelopeParams* e) {
  e->now = Clock_Seconds();
  e->attack = Param(&m->attack, k, 0.0f);
  e->decay = Param(&m->decay, k, 0.0f);
  e->sustain = Param(&m->sustain, k, 1.0f);
  e->release = Param(&m->release, k, 0.0f);
  e->hold = Param(&m->hold, k, 0.0f);
  e->level = level;
}

// The current list of z (what the output pass has not sent yet).
float* ZOf(MULTIBALL* m) { return Widget_FreshFloats(&m->z); }

void StartEnvelope(MULTIBALL* m, int32_t k) {
  float* zs = ZOf(m);
  if (zs[k] == 0.0f) zs[k] = 0.00001f;
  EnvelopeParams e;
  EnvelopeFor(m, k, zs[k], &e);
  Envelope_Start(&m->balls[k].envelope, &e);
}

void ReleaseEnvelope(MULTIBALL* m, int32_t k) {
  EnvelopeParams e;
  EnvelopeFor(m, k, ZOf(m)[k], &e);
  Envelope_Release(&m->balls[k].envelope, &e);
}

// Takes ball k away from its holding touch: the touch is no cursor any
// more, so its raise will not reach the touch-up; it leaves the counts now.
void Detach(MULTIBALL* m, int32_t k) {
  PointerRecord* p = Holder(m, k);
  m->balls[k].holder = nullptr;
  if (!p) return;
  Pointer_SetOwnerTag(p, 0);
  Pointer_SetUserData(p, 0);
  if (Pointer_IsCaptured(p)) Pointer_ReleaseCapture(p);
  if (--m->balls[k].touches < 0) m->balls[k].touches = 0;
  if (--m->total <= 0) {
    m->total = 0;
    m->objectFlags &= ~OBJECT_TOUCHED;
  }
}

intptr_t TouchDown(MULTIBALL* m, uint32_t message, PointerRecord* p) {
  if (!Pointer_IsLive(p)) return 0;
  uint32_t tag = Pointer_GetOwnerTag(p);
  if ((tag != 0 && tag != WIDGET_CURSOR_TAG) || !(Pointer_GetFlags(p) & PF_LEFT)) return 0;
  if (!Widget_HasStorage(&m->x) || !Widget_HasStorage(&m->y) || !Widget_HasStorage(&m->z) ||
      !Widget_HasStorage(&m->attack))
    return 0;
  if (m->capture && message == MSG_MOUSEENTER) return 1;
  const int32_t n = Balls(m);
  float tx, ty;
  TouchPosition(m, p, &tx, &ty);
  const float aspect = m->rect.width > 0 ? float(m->rect.height) / float(m->rect.width) : 1.0f;
  const float* xs = Widget_FreshFloats(&m->x);
  const float* ys = Widget_FreshFloats(&m->y);
  const float* zs = ZOf(m);
  auto dist = [&](int32_t k) {
    float dx = xs[k] - tx, dy = aspect * (ys[k] - ty);
    return dx * dx + dy * dy;
  };
  int32_t c = -1, g = -1, near = -1, q = -1, nearest = -1;
  float dg = 100000.0f, dn = 100000.0f, dz = 100000.0f, dAll = 100000.0f;
  for (int32_t k = 0; k < n; k++) {
    if (!Enabled(m, k)) continue;
    bool held = m->ephemere ? m->balls[k].envelope.state != ENVELOPE_IDLE : Holder(m, k) != nullptr;
    float d = dist(k);
    if (d < dAll) {
      dAll = d;
      nearest = k;
    }
    if (!held) {
      if (c < 0) c = k;
      if (d < dg) {
        dg = d;
        g = k;
      }
    } else {
      if (d < dn) {
        dn = d;
        near = k;
      }
      if (!Holder(m, k) && zs[k] < dz) {
        dz = zs[k];
        q = k;
      }
    }
  }
  // The ball of the oldest touch: pointers join the head of the list.
  int32_t o = -1;
  for (PointerRecord* ptr = Window_GetFirstPointer(m); ptr; ptr = Pointer_GetNext(ptr)) {
    int32_t b = BallOf(m, ptr);
    if (b >= 0 && ptr != p && Enabled(m, b)) o = b;
  }
  int32_t ball = -1;
  bool share = false;
  if (m->ephemere) {
    if (c >= 0) {
      ball = c;
    } else if (m->polyphony == 1) {
      ball = q >= 0 ? q : o;
    } else if (m->polyphony == 2) {
      ball = near;
    }
  } else {
    switch (m->cursor) {
      case 0:
        ball = g;
        break;
      case 1:
        ball = nearest;
        share = true;
        break;
      case 2:
        ball = g >= 0 ? g : o;
        break;
      default:
        ball = g >= 0 ? g : near;
        break;
    }
  }
  if (ball < 0) return 1;  // ignored
  if (m->capture && message != MSG_MOUSEENTER) Pointer_Capture(p, m);
  if (!share) Detach(m, ball);
  if (m->ephemere && ball == c && ZOf(m)[ball] == 0.0f) {
    bool changed = false;
    if (Widget_FreshFloats(&m->x)[ball] != tx) {
      Widget_FreshFloats(&m->x)[ball] = tx;
      changed = true;
    }
    if (Widget_FreshFloats(&m->y)[ball] != ty) {
      Widget_FreshFloats(&m->y)[ball] = ty;
      changed = true;
    }
    if (changed) {
      RuntimeExpression::markChanged(&m->x, 1, 0, 0);
      RuntimeExpression::markChanged(&m->y, 1, 0, 0);
    }
    m->balls[ball].velocity = {};
    m->balls[ball].rest = {tx, ty};
  }
  if (!share) m->balls[ball].holder = p;
  StartEnvelope(m, ball);
  m->balls[ball].touches++;
  Pointer_SetUserData(p, ball);
  Pointer_SetOwnerTag(p, WIDGET_CURSOR_TAG);
  m->objectFlags = (m->objectFlags | OBJECT_TOUCHED) & ~OBJECT_ASSIGNED;
  if (m->total <= 0) {
    for (int32_t k = 0; k < n; k++) m->balls[k].rest = {Widget_FreshFloats(&m->x)[k], Widget_FreshFloats(&m->y)[k]};
  }
  m->balls[ball].dx = m->balls[ball].dy = 0;
  m->total++;
  return 1;
}

intptr_t TouchMove(MULTIBALL* m, PointerRecord* p) {
  int32_t old = BallOf(m, p);
  if (old < 0) return 0;
  OBJECT::redraw(m);
  if (m->ephemere || m->cursor != 1) return 1;
  float tx, ty;
  TouchPosition(m, p, &tx, &ty);
  const float aspect = m->rect.width > 0 ? float(m->rect.height) / float(m->rect.width) : 1.0f;
  int32_t best = -1;
  float bd = 100000.0f;
  for (int32_t k = 0; k < Balls(m); k++) {
    if (!Enabled(m, k)) continue;
    float dx = Widget_FreshFloats(&m->x)[k] - tx, dy = aspect * (Widget_FreshFloats(&m->y)[k] - ty);
    if (dx * dx + dy * dy < bd) {
      bd = dx * dx + dy * dy;
      best = k;
    }
  }
  if (best < 0 || best == old) return 1;
  m->balls[best].touches++;
  if (--m->balls[old].touches <= 0) {
    m->balls[old].touches = 0;
    ReleaseEnvelope(m, old);
  }
  Pointer_SetUserData(p, best);
  StartEnvelope(m, best);
  return 1;
}

intptr_t TouchUp(MULTIBALL* m, uint32_t message, PointerRecord* p) {
  if (!Pointer_IsLive(p) || Pointer_GetOwnerTag(p) != WIDGET_CURSOR_TAG) return 0;
  if (!Widget_HasStorage(&m->z)) return 0;
  if (m->capture && message == MSG_MOUSELEAVE) return 1;
  int32_t k = BallOf(m, p);
  if (k >= 0) {
    if (--m->balls[k].touches <= 0) {
      m->balls[k].touches = 0;
      ReleaseEnvelope(m, k);
    }
    if (m->balls[k].holder == p) {
      m->balls[k].holder = nullptr;
      m->balls[k].dx = m->balls[k].dy = 0;
    }
  }
  if (--m->total <= 0) {
    m->total = 0;
    m->objectFlags &= ~OBJECT_TOUCHED;
  }
  Pointer_SetOwnerTag(p, 0);
  Pointer_SetUserData(p, 0);
  Pointer_ReleaseCapture(p);
  return 1;
}

int32_t ColorsAccessor(WINDOW* w, Parser_Value* values, int32_t* count, int32_t mode) {
  MULTIBALL* m = static_cast<MULTIBALL*>(w);
  return WidgetColors_Access(m, &m->colors, m->multicolor, values, count, mode);
}

int32_t LabelsAccessor(WINDOW* w, Parser_Value* values, int32_t* count, int32_t mode) {
  MULTIBALL* m = static_cast<MULTIBALL*>(w);
  return WidgetLabels_Access(m, &m->labels, m->multilabel, values, count, mode);
}

int32_t EnableAccessor(WINDOW* w, Parser_Value* values, int32_t* count, int32_t mode) {
  MULTIBALL* m = static_cast<MULTIBALL*>(w);
  if (!count || !values || *count <= 0) return 0;
  int32_t n = *count < m->nbr ? *count : m->nbr;
  if (mode == 1) {
    for (int32_t i = 0; i < n; i++) values[i].setInt(Enabled(m, i) ? 1 : 0);
    *count = n;
    return 1;
  }
  for (int32_t i = 0; i < n; i++) {
    bool on = values[i].type == PARSER_STRING ? values[i].str() && values[i].str()->length > 0
                                              : values[i].toFloat() != 0.0f;
    if (on) m->enableMask |= 1u << i;
    else m->enableMask &= ~(1u << i);
  }
  OBJECT::redraw(m);
  return 1;
}

int32_t PressureAccessor(WINDOW* w, Parser_Value* values, int32_t* count, int32_t mode) {
  MULTIBALL* m = static_cast<MULTIBALL*>(w);
  if (mode != 1 || !count || !values || *count < m->nbr) return 0;
  for (int32_t k = 0; k < m->nbr; k++) {
    float pressure = 0.0f;
    for (PointerRecord* p = Window_GetFirstPointer(m); p; p = Pointer_GetNext(p)) {
      // The pointer records carry no pressure of their own: a touch that
      // holds a ball presses it fully.
      if (BallOf(m, p) == k) {
        pressure = 1.0f;
        break;
      }
    }
    values[k].setFloat(pressure);
  }
  *count = m->nbr;
  return 1;
}

void ApplyAttributes(MULTIBALL* m) {
  m->drawColor = ColourWord(m->color);
  RuntimeExpression* vars[] = {&m->x,      &m->y,     &m->z,     &m->attraction, &m->friction,
                               &m->speed,  &m->attack, &m->decay, &m->sustain,   &m->release,
                               &m->hold,   &m->holdX,  &m->holdY};
  for (RuntimeExpression* v : vars) RuntimeExpression::resize(v, m->nbr, 0);
  WidgetColors_Size(m, &m->colors, m->multicolor, m->nbr);
  WidgetLabels_Size(m, &m->labels, m->multilabel, m->nbr);
  WidgetImages_Apply(&m->image, m->style, m->bitmap.c_str(), "");
  OBJECT::redraw(m);
}

void ApplyMinimumSize(WINDOW*, Rect* r) {
  if (r->width < 128) r->width = 128;
  if (r->height < 128) r->height = 128;
}

}  // namespace

MULTIBALL::MULTIBALL() {
  Widget_SetProcs(this, {"Multiball", Widget_New<MULTIBALL>, Multiball_Message, Multiball_Draw, Multiball_Process,
                         Widget_AtRest<MULTIBALL>});
  nameLabel = svPomelBridge::LabelView_Create();
  ballLabel = svPomelBridge::LabelView_Create();
}

MULTIBALL::~MULTIBALL() {
  WidgetImages_Release(&image);
  WidgetLabels_Free(&labels);
  WidgetColors_Free(&colors);
  svPomelBridge::LabelView_Release(ballLabel);
  svPomelBridge::LabelView_Release(nameLabel);
}

bool Multiball_IsRegistered() { return Class().registered; }

void Multiball_ButtonSize(int32_t* w, int32_t* h) {
  *w = Class().bw;
  *h = Class().bh;
}

void Multiball_RegisterClass() {
  MultiballClass& k = Class();
  if (!Widget_LoadImages(k.images, kImageNames, IMG_COUNT)) return;
  k.bw = Widget_BitmapWidth(k.images[IMG_BUTTON]);
  k.bh = Widget_BitmapHeight(k.images[IMG_BUTTON]);
  k.arrow = Widget_BitmapHeight(k.images[IMG_DOWN]);
  MULTIBALL& p = Prototype();
  if (!Widget_StartAttributes(&p, 0)) return;
  Widget_AddGridAttributes(&p, &p.grid, p.gridSteps, 2);
  OBJECT::addIntAttribute(&p, "label", &p.label, 0, 3, 1, 0);
  OBJECT::addIntAttribute(&p, "nbr", &p.nbr, 1, MULTIBALL_MAX, 1, 0);
  OBJECT::addIntAttribute(&p, "color", &p.color, INT32_MIN, INT32_MAX, 1, 0);
  OBJECT::addIntAttribute(&p, "capture", &p.capture, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "ephemere", &p.ephemere, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "cursor", &p.cursor, 0, 3, 1, 0);
  OBJECT::addIntAttribute(&p, "polyphony", &p.polyphony, 0, 2, 1, 0);
  OBJECT::addIntAttribute(&p, "physic", &p.physic, 0, 2, 1, 0);
  OBJECT::addFloatAttribute(&p, "zoom", &p.viewZoom, 1.0f, 50.0f, 1, 0);
  OBJECT::addIntAttribute(&p, "multicolor", &p.multicolor, 0, 1, 1, 0);
  OBJECT::addAccessorAttribute(&p, "colors", ColorsAccessor, ATTRIBUTE_SCRIPT_ONLY);
  OBJECT::addIntAttribute(&p, "multilabel", &p.multilabel, 0, 1, 1, 0);
  OBJECT::addAccessorAttribute(&p, "labels", LabelsAccessor, ATTRIBUTE_SCRIPT_ONLY);
  OBJECT::addAccessorAttribute(&p, "ball_enable", EnableAccessor, ATTRIBUTE_SCRIPT_ONLY);
  OBJECT::addAccessorAttribute(&p, "pressure", PressureAccessor, ATTRIBUTE_SCRIPT_ONLY);
  OBJECT::addIntAttribute(&p, "style", &p.style, 0, 2, 1, 0);
  OBJECT::addTextAttribute(&p, "bitmap", &p.bitmap, 0);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  k.registered = true;
}

intptr_t Multiball_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  MULTIBALL* m = static_cast<MULTIBALL*>(window);
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      m->cursor = 1;
      m->physic = 1;
      m->nbr = 1;
      m->capture = 1;
      m->color = 0x185A6D;
      m->drawColor = 0x185A6D;
      m->gridSteps[0] = m->gridSteps[1] = 1;
      m->view[0] = m->view[1] = 0.0f;
      m->view[2] = m->view[3] = 1.0f;
      m->focus = -1;
      m->enableMask = 0xFFFFFFFFu;
      m->total = 0;
      cstring<8> key("color");
      Window_SetProperty(window, key, &m->color);
      struct Var {
        RuntimeExpression* v;
        const char* name;
        const char* expression;
        uint32_t flags;
      } vars[] = {{&m->x, "x", nullptr, VARIABLE_WIDGET_OUTPUT},
                  {&m->y, "y", nullptr, VARIABLE_WIDGET_OUTPUT},
                  {&m->z, "z", nullptr, VARIABLE_WIDGET_OUTPUT},
                  {&m->attraction, "attraction", "1", 0},
                  {&m->friction, "friction", "0.6", 0},
                  {&m->speed, "speed", "1", 0},
                  {&m->attack, "attack", "0", 0},
                  {&m->decay, "decay", "0", 0},
                  {&m->sustain, "sustain", "1", 0},
                  {&m->release, "release", "0", 0},
                  {&m->hold, "hold", "0", 0},
                  {&m->holdX, "holdX", "0", 0},
                  {&m->holdY, "holdY", "0", 0}};
      for (const Var& v : vars) {
        if (!OBJECT::declareVariable(m, v.v, v.name, 1, v.flags, 0)) return 0;
      }
      for (const Var& v : vars) {
        if (v.expression) RuntimeExpression::setExpression(v.v, v.expression);
      }
      ApplyMinimumSize(m, &m->rect);
      return Object_NotifyHost(window);
    }
    case MSG_DESTROY:
      for (MultiballBall& ball : m->balls) ball.holder = nullptr;
      m->total = 0;
      WidgetImages_Release(&m->image);
      return Object_Message(window, message, a, b, c);
    case MSG_SETFONT:
      if (m->multilabel) OBJECT::redraw(m);
      return Object_Message(window, message, a, b, c);
    case MSG_WIDGET_ATTRIBUTES:
      Widget_Wake(m, &m->resting);
      ApplyAttributes(m);
      return 1;
    // The touches move balls, write values and start envelopes: the step
    // follows from the next frame on.
    case MSG_MOUSEMOVE:
      Widget_Wake(m, &m->resting);
      return TouchMove(m, reinterpret_cast<PointerRecord*>(a));
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_LBUTTONTRPLCLK:
    case MSG_MOUSEENTER:
      Widget_Wake(m, &m->resting);
      return TouchDown(m, message, reinterpret_cast<PointerRecord*>(a));
    case MSG_LBUTTONUP:
    case MSG_MOUSELEAVE:
      Widget_Wake(m, &m->resting);
      return TouchUp(m, message, reinterpret_cast<PointerRecord*>(a));
    default:
      return Widget_CommonMessage(window, ApplyMinimumSize, message, a, b, c);
  }
}

void Multiball_Process(WINDOW* window) {
  MULTIBALL* m = static_cast<MULTIBALL*>(window);
  m->resting = 0;
  RuntimeExpression* vars[] = {&m->x,     &m->y,      &m->z,     &m->attraction, &m->friction,
                               &m->speed, &m->attack, &m->decay, &m->sustain,    &m->release,
                               &m->hold,  &m->holdX,  &m->holdY};
  for (RuntimeExpression* v : vars) {
    if (!Widget_HasStorage(v)) return;
  }
  RuntimeExpression::setCount(&m->x, m->nbr);
  RuntimeExpression::setCount(&m->y, m->nbr);
  RuntimeExpression::setCount(&m->z, m->nbr);
  const int32_t n = Balls(m);
  MultiballClass& cls = Class();
  const Area area = GetArea(m->rect.width, m->rect.height);
  float* xs = Widget_FreshFloats(&m->x);
  float* ys = Widget_FreshFloats(&m->y);
  float* zs = ZOf(m);
  bool redraw = false;
  // What the step keeps from frame to frame, to tell whether it changed.
  struct Kept {
    MultiballBall balls[MULTIBALL_MAX];
    float view[4];
    int32_t focus;
  } before;
  std::memcpy(before.balls, m->balls, sizeof before.balls);
  std::memcpy(before.view, m->view, sizeof before.view);
  before.focus = m->focus;
  bool steady = true;  // no envelope moves with time alone

  // Zoom window.
  float old[4] = {m->view[0], m->view[1], m->view[2], m->view[3]};
  const float zoom = Physics_Finite(m->viewZoom);
  if (zoom > 1.0f && n > 0) {
    if (m->focus < 0 || m->focus >= n) {
      m->focus = 0;
      for (int32_t k = 0; k < n; k++) {
        if (Holder(m, k)) {
          m->focus = k;
          break;
        }
      }
    }
    const float w = 1.0f / zoom;
    const float f[2] = {Math_Clamp01(Physics_Finite(xs[m->focus])), Math_Clamp01(Physics_Finite(ys[m->focus]))};
    for (int32_t axis = 0; axis < 2; axis++) {
      float lo = m->view[axis], hi = m->view[axis + 2];
      float span = hi - lo > 0.0f ? hi - lo : 1.0f;
      float nlo = Math_Clamp(f[axis] - (f[axis] - lo) / span * w, 0.0f, f[axis]);
      m->view[axis] = Physics_Finite(nlo);
      m->view[axis + 2] = Physics_Finite(Math_Clamp(nlo + w, f[axis], 1.0f), 1.0f);
    }
    redraw = true;
  } else if (m->view[0] != 0.0f || m->view[1] != 0.0f || m->view[2] != 1.0f || m->view[3] != 1.0f) {
    m->view[0] = m->view[1] = 0.0f;
    m->view[2] = m->view[3] = 1.0f;
    m->focus = -1;
    redraw = true;
  }
  const bool zoomMoved = old[0] != m->view[0] || old[1] != m->view[1] || old[2] != m->view[2] || old[3] != m->view[3];

  bool xChanged = false, yChanged = false, zChanged = false;
  if (m->objectFlags & OBJECT_ASSIGNED) {
    for (int32_t k = 0; k < n; k++) {
      if (Holder(m, k)) continue;
      m->balls[k].velocity = {};
      m->balls[k].envelope.state = ENVELOPE_IDLE;
      if (zs[k] != 0.0f) {
        zs[k] = 0.0f;
        zChanged = true;
      }
      m->balls[k].rest = {xs[k], ys[k]};
    }
  }
  const int32_t mode = m->grid ? PHYSIC_NONE : m->physic;
  uint32_t heldX = 0, heldY = 0;
  for (int32_t k = 0; k < n; k++) {
    MultiballBall& ball = m->balls[k];
    const float attraction = Param(&m->attraction, k, 1.0f);
    PhysicsVec target = ball.rest;
    PointerRecord* holder = Holder(m, k);
    const bool follow = mode == PHYSIC_NONE || attraction != 0.0f;
    if (!m->ephemere && m->cursor == 1) {
      int64_t sx = 0, sy = 0;
      int32_t count = 0;
      for (PointerRecord* p = Window_GetFirstPointer(m); p; p = Pointer_GetNext(p)) {
        if (BallOf(m, p) != k) continue;
        int32_t px, py;
        TouchPixels(m, p, &px, &py);
        sx += px < 0 ? 0 : (px > area.uw ? area.uw : px);
        sy += py < 0 ? 0 : (py > area.uh ? area.uh : py);
        count++;
      }
      if (count > 0 && follow) {
        // Mapped through the zoom window like the other modes, so a ball
        // stays under its fingers while zoomed.
        float u = float(double(sx) / count) / float(area.uw), v = float(double(sy) / count) / float(area.uh);
        target = {m->view[0] + (m->view[2] - m->view[0]) * Math_Clamp01(u),
                  m->view[1] + (m->view[3] - m->view[1]) * Math_Clamp01(v)};
        ball.rest = target;
      }
    } else if (holder && follow) {
      int32_t px, py;
      TouchPixels(m, holder, &px, &py);
      int32_t overX = px < 0 ? px : (px > area.uw ? px - area.uw : 0);
      int32_t overY = py < 0 ? py : (py > area.uh ? py - area.uh : 0);
      px = px < 0 ? 0 : (px > area.uw ? area.uw : px);
      py = py < 0 ? 0 : (py > area.uh ? area.uh : py);
      if (zoom > 1.0f && (overX || overY)) {
        for (int32_t axis = 0; axis < 2; axis++) {
          int32_t over = axis == 0 ? overX : overY;
          if (!over) continue;
          float span = m->view[axis + 2] - m->view[axis];
          float lo = Math_Clamp(m->view[axis] + 0.05f * float(over) / float(axis == 0 ? area.uw : area.uh) * span,
                                0.0f, 1.0f - span);
          m->view[axis] = lo;
          m->view[axis + 2] = lo + span;
        }
        redraw = true;
      } else if (zoomMoved) {
        auto pix = [&](float r, float lo, float hi, int32_t size) {
          return Trunc((r - lo) / (hi - lo > 0.0f ? hi - lo : 1.0f) * float(size) + 0.5f);
        };
        ball.dx += pix(ball.rest.x, m->view[0], m->view[2], area.uw) - pix(ball.rest.x, old[0], old[2], area.uw);
        ball.dy += pix(ball.rest.y, m->view[1], m->view[3], area.uh) - pix(ball.rest.y, old[1], old[3], area.uh);
      }
      target = {m->view[0] + (m->view[2] - m->view[0]) * Math_Clamp01(float(ball.dx + px) / float(area.uw)),
                m->view[1] + (m->view[3] - m->view[1]) * Math_Clamp01(float(ball.dy + py) / float(area.uh))};
      ball.rest = target;
    }
    PhysicsVec q{Physics_Finite(xs[k]), Physics_Finite(ys[k])};
    switch (mode) {
      case PHYSIC_NONE:
        q = target;
        break;
      case PHYSIC_INTERPOLATE:
        Physics_Interpolate(&q, target.x, target.y, 1.0f, 1.0f, attraction);
        break;
      default:
        if (holder || (!m->ephemere && m->cursor == 1 && ball.touches > 0)) {
          Physics_ApplyForce(&ball.velocity, target.x - q.x, target.y - q.y, attraction);
        }
        Physics_MassSpringStep(&q, &ball.velocity, Param(&m->friction, k, 0.6f), true, Param(&m->speed, k, 1.0f),
                               nullptr, nullptr);
        break;
    }
    q.x = Math_Clamp01(Physics_Finite(q.x));
    q.y = Math_Clamp01(Physics_Finite(q.y));
    EnvelopeParams e;
    EnvelopeFor(m, k, zs[k], &e);
    float z = Envelope_Value(&ball.envelope, &e);
    steady = steady && Envelope_IsSteady(&ball.envelope, &e);
    if (Param(&m->holdX, k, 0.0f) != 0.0f) {
      heldX |= 1u << k;
      ball.velocity.x = 0.0f;
      ball.rest.x = xs[k];
    } else {
      float v = q.x;
      if (m->grid && m->gridSteps[0] > 1) {
        v = Math_Round(v * float(m->gridSteps[0] - 1)) / float(m->gridSteps[0] - 1);
        ball.rest.x = v;
      }
      if (xs[k] != v) {
        xs[k] = v;
        xChanged = true;
      }
    }
    if (Param(&m->holdY, k, 0.0f) != 0.0f) {
      heldY |= 1u << k;
      ball.velocity.y = 0.0f;
      ball.rest.y = ys[k];
    } else {
      float v = q.y;
      if (m->grid && m->gridSteps[1] > 1) {
        v = Math_Round(v * float(m->gridSteps[1] - 1)) / float(m->gridSteps[1] - 1);
        ball.rest.y = v;
      }
      if (ys[k] != v) {
        ys[k] = v;
        yChanged = true;
      }
    }
    if (zs[k] != z) {
      zs[k] = z;
      zChanged = true;
    }
  }
  if (heldX != m->heldXMask || heldY != m->heldYMask) redraw = true;
  m->heldXMask = heldX;
  m->heldYMask = heldY;
  if (xChanged || yChanged || zChanged) {
    RuntimeExpression::markChanged(&m->x, 1, 0, 0);
    RuntimeExpression::markChanged(&m->y, 1, 0, 0);
    RuntimeExpression::markChanged(&m->z, 1, 0, 0);
  }
  const float sx = m->view[2] - m->view[0] > 0.0f ? m->view[2] - m->view[0] : 1.0f;
  const float sy = m->view[3] - m->view[1] > 0.0f ? m->view[3] - m->view[1] : 1.0f;
  for (int32_t k = 0; k < n; k++) {
    MultiballBall& ball = m->balls[k];
    int32_t px = Trunc((xs[k] - m->view[0]) / sx * float(area.uw) + 0.5f);
    int32_t py = area.uh - Trunc((ys[k] - m->view[1]) / sy * float(area.uh) + 0.5f);
    int32_t alpha = zs[k] == 0.0f ? 0 : Trunc(Math_Clamp01(zs[k]) * 55.0f + 0.5f) + 8;
    if (px != ball.px || py != ball.py || alpha != ball.alpha) redraw = true;
    ball.px = px;
    ball.py = py;
    ball.alpha = alpha;
  }
  (void)cls;
  // At rest: no finger, no envelope that moves, nothing written, moved or
  // drawn anew (the same state gives the same step, which would change
  // nothing).
  m->resting = uint8_t(!Widget_HasCursor(m) && steady && !redraw && !xChanged && !yChanged && !zChanged &&
                       std::memcmp(before.balls, m->balls, sizeof before.balls) == 0 &&
                       std::memcmp(before.view, m->view, sizeof before.view) == 0 && before.focus == m->focus);
  if (redraw) OBJECT::redraw(m);
}

void Multiball_Draw(WINDOW* window, int32_t w, int32_t h) {
  MULTIBALL* m = static_cast<MULTIBALL*>(window);
  MultiballClass& k = Class();
  RenderDriver* d = Render_Driver();
  if (!d) return;
  DrawContext* dc = Render_Context();
  d->drawQuadrantBitmap(0, 0, Widget_Bitmap(k.images[IMG_CORNER]), w, h, m->drawColor, 3);
  dc->setClip(2, 2, w - 4, h - 4);
  const Area area = GetArea(w, h);
  const float sx = m->view[2] - m->view[0] > 0.0f ? m->view[2] - m->view[0] : 1.0f;
  const float sy = m->view[3] - m->view[1] > 0.0f ? m->view[3] - m->view[1] : 1.0f;
  if (m->grid) {
    ColourWord gc = Colour_Brighten(ColourWord(m->color), -60);
    for (int32_t axis = 0; axis < 2; axis++) {
      int32_t s = m->gridSteps[axis];
      if (s <= 1) continue;
      for (int32_t i = 0; i < s; i++) {
        float t = float(i) / float(s - 1);
        if (t < m->view[axis] || t > m->view[axis + 2]) continue;
        if (axis == 0) {
          int32_t x = 2 + k.bw / 2 + Trunc((t - m->view[0]) / sx * float(area.uw) + 0.5f);
          d->drawLineAlt(x, 2, x, h - 2, gc);
        } else {
          int32_t y = 2 + k.bh / 2 + area.uh - Trunc((t - m->view[1]) / sy * float(area.uh) + 0.5f);
          d->drawLineAlt(2, y, w - 2, y, gc);
        }
      }
    }
  }
  const float zoom = Physics_Finite(m->viewZoom);
  if (zoom > 1.0f) {
    for (int32_t i = 0; i <= 10; i++) {
      float t = float(i) * 0.1f;
      if (t >= m->view[0] && t <= m->view[2]) {
        d->fillRect(2 + k.bw / 2 + Trunc((t - m->view[0]) / sx * float(area.uw) + 0.5f), 2, 1, 15, 0x808080u);
      }
      if (t >= m->view[1] && t <= m->view[3]) {
        d->fillRect(2, 2 + k.bh / 2 + area.uh - Trunc((t - m->view[1]) / sy * float(area.uh) + 0.5f), 15, 1,
                    0x808080u);
      }
    }
  }
  const int32_t n = Balls(m);
  const int32_t fontSize = Window_FontSize(Window_GetFont(m));
  cstring<16> number;
  for (int32_t i = 0; i < n; i++) {
    if (!Enabled(m, i)) continue;
    const MultiballBall& ball = m->balls[i];
    ColourWord c = (m->multicolor && m->colors.colors && m->colors.count > 0) ? m->colors.colors[i % m->colors.count]
                                                                           : kBallColours[i];
    c &= 0xFFFFFFu;
    ColourWord tint = m->ephemere ? (c | (ColourWord(ball.alpha & 0x3F) << 24) | 0x80000000u) : (c | 0xBF000000u);
    if (m->ephemere && ball.alpha == 0) continue;
    const int32_t cx = ball.px + k.bw / 2 + 2, cy = ball.py + k.bh / 2 + 2;
    if ((m->heldXMask >> i) & 1u) d->drawLineAlt(cx, 2, cx, h - 2, c);
    if ((m->heldYMask >> i) & 1u) d->drawLineAlt(2, cy, w - 2, cy, c);
    if (m->style == 0) {
      d->drawBitmap(2 + ball.px, 2 + ball.py, Widget_Bitmap(k.images[IMG_BUTTON]), tint, 0);
    } else {
      Widget_DrawImageFit(Widget_Bitmap(m->image.off), 2 + ball.px, 2 + ball.py, k.bw, k.bh,
                          m->style == 2 ? tint : ((0x808080u & 0xFFFFFFu) | (tint & 0xFF000000u)));
    }
    if (m->label & 2) {
      number.printf("%d", i);
      ColourWord grey = 0x808080u | (ColourWord(ball.alpha & 0x3F) << 24) | 0x40000000u;
      Widget_DrawCentredText(m->ballLabel, number.c_str(), 2 + ball.px, 2 + ball.py, k.bw, k.bh,
                             m->ephemere ? grey : 0x808080u, fontSize);
    }
    if (m->multilabel && m->labels.texts && i < m->labels.count) {
      Widget_DrawCentredText(m->ballLabel, m->labels.texts[i].c_str(), cx - k.bw, cy - k.bh, 2 * k.bw, 2 * k.bh,
                             0x808080u, fontSize);
    }
    if (zoom > 1.0f) {
      int32_t ax = cx - k.arrow / 2, ay = cy - k.arrow / 2;
      int32_t hx = ax < 2 ? 0 : (ax > w - k.arrow - 2 ? 2 : 1);
      int32_t vy = ay < 2 ? 0 : (ay > h - k.arrow - 2 ? 2 : 1);
      ax = ax < 2 ? 2 : (ax > w - k.arrow - 2 ? w - k.arrow - 2 : ax);
      ay = ay < 2 ? 2 : (ay > h - k.arrow - 2 ? h - k.arrow - 2 : ay);
      int32_t image = kArrows[vy][hx];
      if (image >= 0) d->drawBitmap(ax, ay, Widget_Bitmap(k.images[image]), c | 0xBF000000u, 0);
    }
  }
  Rect screen;
  Window_GetScreenRect(m, &screen);
  for (PointerRecord* p = Window_GetFirstPointer(m); p; p = Pointer_GetNext(p)) {
    int32_t b = BallOf(m, p);
    if (b < 0) continue;
    const MultiballBall& ball = m->balls[b];
    d->drawLineAlt(Pointer_GetScreenX(p) - screen.x, Pointer_GetScreenY(p) - screen.y, ball.px + k.bw / 2 + 2,
                   ball.py + k.bh / 2 + 2, 0x808080u);
  }
  if (m->label & 1) {
    Widget_DrawName(m, m->nameLabel, 10, 10, w - 10);
  }
  dc->setClip(0, 0, w, h);
}
