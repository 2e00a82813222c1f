#include "widgets/multislider.h"

#include <cmath>

#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/mathtables.h"
#include "platform/permanent.h"
#include "runtime/runtime_windows.h"
#include "script/value.h"
#include "widgets/physics.h"
#include "widgets/widget_testing.h"

namespace {

enum { IMG_TOP, IMG_LEFT, IMG_COUNT };
const char* const kImageNames[IMG_COUNT] = {"object/multislider_top", "object/multislider_left"};

struct MultiSliderClass {
  Resource* images[IMG_COUNT] = {};
  bool registered = false;
};

MultiSliderClass& Class() {
  static MultiSliderClass c;
  return c;
}

MULTISLIDER& Prototype() {
  static PERMANENT<MULTISLIDER> prototype;
  return *prototype;
}

// Pointer user values: a touch not yet seen by the process step joins its
// sweep from where it is, not from where the record was before the press.
constexpr intptr_t kFreshTouch = 0;
constexpr intptr_t kSeenTouch = 1;

void ApplyMinimumSize(WINDOW* window, Rect* r) {
  MULTISLIDER* m = static_cast<MULTISLIDER*>(window);
  int32_t across = 8 * m->nbr > 20 ? 8 * m->nbr : 20;
  if (m->horizontal) {
    if (r->height < across) r->height = across;
    if (r->width < 120) r->width = 120;
  } else {
    if (r->width < across) r->width = across;
    if (r->height < 120) r->height = 120;
  }
}

void EnforceMinimumSize(MULTISLIDER* m) {
  Rect r = m->rect;
  ApplyMinimumSize(m, &r);
  Widget_ResizeTo(m, r);
}

int32_t ColorsAccessor(WINDOW* w, Parser_Value* values, int32_t* count, int32_t mode) {
  MULTISLIDER* m = static_cast<MULTISLIDER*>(w);
  if (!count || *count <= 0) return 0;
  if (mode == 1 && m->colors.count <= 0) return 0;
  return WidgetColors_Access(m, &m->colors, m->multicolor, values, count, mode);
}

void ApplyAttributes(MULTISLIDER* m) {
  m->drawColor = ColourWord(m->color);
  int32_t oldX = m->x.capacity();
  RuntimeExpression* vars[] = {&m->x, &m->z, &m->tension, &m->friction, &m->height, &m->light};
  for (RuntimeExpression* v : vars) RuntimeExpression::resize(v, m->nbr, 0);
  // New bars start in the middle like the first one.
  if (Widget_HasStorage(&m->x)) {
    for (int32_t i = oldX; i < m->x.capacity(); i++) m->x.outputFloats()[i] = m->x.scriptFloats()[i] = 0.5f;
  }
  WidgetColors_Size(m, &m->colors, m->multicolor, m->nbr);
  OBJECT::redraw(m);
}

// A window point mapped to (position across the bars, value along them).
void Map(MULTISLIDER* m, const MultiSliderLayout& l, int32_t px, int32_t py, int32_t* across, float* value) {
  int32_t a, along;
  if (m->horizontal) {
    a = py - l.my;
    along = px - l.mx;
    along = along < 0 ? 0 : (along > l.width ? l.width : along);
    *value = float(along) * Math_Reciprocal(l.width);
  } else {
    a = px - l.mx;
    along = l.height - (py - l.my);
    along = along < 0 ? 0 : (along > l.height ? l.height : along);
    *value = float(along) * Math_Reciprocal(l.height);
  }
  *across = a < 0 ? 0 : (a > l.across - 1 ? l.across - 1 : a);
}

float Quantize(float v, int32_t grid, int32_t steps) {
  if (!grid || steps <= 1) return v;
  float s = Math_Reciprocal(steps - 1);
  float scaled = float(steps - 1) * v;
  return v < s ? Math_Round(scaled) * s : std::ceil(scaled) * s;
}

}  // namespace

MULTISLIDER::MULTISLIDER() {
  Widget_SetProcs(this, {"MultiSlider", Widget_New<MULTISLIDER>,
                         MultiSlider_Message, MultiSlider_Draw, MultiSlider_Process});
  nameLabel = svPomelBridge::LabelView_Create();
}

MULTISLIDER::~MULTISLIDER() {
  WidgetColors_Free(&colors);
  svPomelBridge::LabelView_Release(nameLabel);
}

bool MultiSlider_IsRegistered() { return Class().registered; }

void MultiSlider_GetLayout(MULTISLIDER* m, int32_t width, int32_t height, MultiSliderLayout* out) {
  out->mx = m->horizontal ? 12 : 4;
  out->my = m->horizontal ? 4 : 12;
  out->width = width - 2 * out->mx;
  out->height = height - 2 * out->my;
  if (out->width < 1) out->width = 1;
  if (out->height < 1) out->height = 1;
  out->across = m->horizontal ? out->height : out->width;
}

void MultiSlider_RegisterClass() {
  MultiSliderClass& k = Class();
  if (!Widget_LoadImages(k.images, kImageNames, IMG_COUNT)) return;
  MULTISLIDER& p = Prototype();
  if (!Widget_StartAttributes(&p, 0)) return;
  Widget_AddGridAttributes(&p, &p.grid, &p.gridSteps, 1);
  OBJECT::addIntAttribute(&p, "horizontal", &p.horizontal, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "label", &p.label, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "nbr", &p.nbr, 1, MULTISLIDER_MAX, 1, 0);
  OBJECT::addIntAttribute(&p, "color", &p.color, INT32_MIN, INT32_MAX, 1, 0);
  OBJECT::addIntAttribute(&p, "capture", &p.capture, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "physic", &p.physic, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "bipolar", &p.bipolar, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "gradient", &p.gradient, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "multicolor", &p.multicolor, 0, 1, 1, 0);
  OBJECT::addAccessorAttribute(&p, "colors", ColorsAccessor, ATTRIBUTE_SCRIPT_ONLY);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  k.registered = true;
}

intptr_t MultiSlider_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  MULTISLIDER* m = static_cast<MULTISLIDER*>(window);
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      m->color = 0x185A6D;
      m->drawColor = 0x185A6D;
      m->nbr = 1;
      m->gradient = 1;
      m->capture = 1;
      m->gridSteps = 1;
      Widget_ClearTouch(&m->touch);
      const WidgetVariable variables[] = {
          {&m->x, "x", 1, VARIABLE_WIDGET_OUTPUT, 0, nullptr},
          {&m->z, "z", 1, VARIABLE_WIDGET_OUTPUT, 0, nullptr},
          {&m->tension, "tension", 1, 0, 0, "0.2"},
          {&m->friction, "friction", 1, 0, 0, "0.9"},
          {&m->height, "height", 1, 0, 0, "0.5"},
          {&m->light, "light", 1, 0, 0, "0"},
      };
      const int32_t count = int32_t(sizeof variables / sizeof variables[0]);
      if (!Widget_DeclareVariables(m, variables, count)) return 0;
      Widget_SetExpressions(variables, count);
      m->x.outputFloats()[0] = m->x.scriptFloats()[0] = 0.5f;
      cstring<8> key("color");
      Window_SetProperty(window, key, &m->color);
      ApplyMinimumSize(m, &m->rect);
      return Object_NotifyHost(window);
    }
    case MSG_WIDGET_ATTRIBUTES:
      ApplyAttributes(m);
      EnforceMinimumSize(m);
      return 1;
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_MOUSEENTER: {
      PointerRecord* pointer = reinterpret_cast<PointerRecord*>(a);
      int32_t accepted = 0;
      intptr_t answer = Widget_TouchDown(m, &m->touch, message, pointer, m->capture, nullptr, nullptr, &accepted);
      if (accepted) Pointer_SetUserData(pointer, kFreshTouch);
      return answer;
    }
    default:
      return Widget_TouchMessage(window, &m->touch, m->capture, ApplyMinimumSize, message, a, b, c);
  }
}

void MultiSlider_Process(WINDOW* window) {
  MULTISLIDER* m = static_cast<MULTISLIDER*>(window);
  RuntimeExpression* needed[] = {&m->x, &m->tension, &m->friction, &m->height, &m->z};
  for (RuntimeExpression* v : needed) {
    if (!Widget_HasStorage(v)) return;
  }
  RuntimeExpression::setCount(&m->x, m->nbr);
  RuntimeExpression::setCount(&m->z, m->nbr);
  // The loops run to what the variables hold: a refused resize keeps the
  // old, smaller arrays.
  int32_t n = Widget_Elements(&m->x, m->nbr);
  int32_t nz = Widget_Elements(&m->z, m->nbr);
  if (nz < n) n = nz;
  if (n > MULTISLIDER_MAX) n = MULTISLIDER_MAX;
  if (n < 1) return;
  MultiSliderLayout l;
  MultiSlider_GetLayout(m, m->rect.width, m->rect.height, &l);
  if (m->objectFlags & OBJECT_ASSIGNED) {
    for (float& s : m->string) s = 0.0f;
  }
  uint8_t touched[MULTISLIDER_MAX] = {};
  // The current lists only: the output pass compares them with what it
  // sent last.
  float* xs = Widget_FreshFloats(&m->x);
  bool xChanged = false;
  auto setBar = [&](int32_t k, float v) {
    v = Math_Clamp01(Physics_Finite(v));
    if (xs[k] != v) {
      xs[k] = v;
      xChanged = true;
    }
  };
  Rect screen;
  Window_GetScreenRect(m, &screen);
  const int32_t L = l.across;

  if (m->physic && !m->grid) {
    int32_t fingers[MULTISLIDER_MAX] = {};
    float sums[MULTISLIDER_MAX] = {};
    for (PointerRecord* p = Window_GetFirstPointer(m); p; p = Pointer_GetNext(p)) {
      if (Pointer_GetOwnerTag(p) != WIDGET_CURSOR_TAG) continue;
      int32_t a;
      float v;
      Map(m, l, Pointer_GetScreenX(p) - screen.x, Pointer_GetScreenY(p) - screen.y, &a, &v);
      int32_t b = int32_t(int64_t(a) * n / L);
      if (b >= n) b = n - 1;
      touched[b] = 1;
      fingers[b]++;
      sums[b] += v;
    }
    bool anyFinger = false;
    for (int32_t k = 0; k < n; k++) anyFinger = anyFinger || fingers[k] > 0;
    float rest = Widget_ReadCyclic(&m->height, 0, 0.5f);
    if (fingers[0] == 0) {
      fingers[0] = 1;
      sums[0] = rest;
    }
    if (fingers[n - 1] == 0) {
      fingers[n - 1] = 1;
      sums[n - 1] = rest;
    }
    float targets[MULTISLIDER_MAX];
    int32_t previous = 0;
    for (int32_t k = 0; k < n; k++) {
      if (fingers[k] == 0) continue;
      targets[k] = sums[k] / float(fingers[k]);
      for (int32_t j = previous + 1; j < k; j++) {
        targets[j] = targets[previous] + (targets[k] - targets[previous]) * float(j - previous) / float(k - previous);
      }
      previous = k;
    }
    float damping = anyFinger ? 0.98f : Widget_ReadCyclic(&m->friction, 0, 0.9f);
    float pull = anyFinger ? 0.9f : Widget_ReadCyclic(&m->tension, 0, 0.2f);
    for (int32_t k = 0; k < n; k++) {
      setBar(k, Physics_TensionStep(&m->string[k], targets[k], xs[k], damping, pull));
    }
  } else {
    for (PointerRecord* p = Window_GetFirstPointer(m); p; p = Pointer_GetNext(p)) {
      if (Pointer_GetOwnerTag(p) != WIDGET_CURSOR_TAG) continue;
      int32_t cx = Pointer_GetScreenX(p) - screen.x, cy = Pointer_GetScreenY(p) - screen.y;
      int32_t px = cx, py = cy;
      // A touch's first frame has no earlier position of its own.
      if (Pointer_GetUserData(p) != kFreshTouch) {
        px = cx - (Pointer_GetX(p) - Pointer_GetPreviousX(p));
        py = cy - (Pointer_GetY(p) - Pointer_GetPreviousY(p));
      }
      Pointer_SetUserData(p, kSeenTouch);
      int32_t a0, a1;
      float v0, v1;
      Map(m, l, px, py, &a0, &v0);
      Map(m, l, cx, cy, &a1, &v1);
      int32_t b0 = int32_t(int64_t(a0) * n / L), b1 = int32_t(int64_t(a1) * n / L);
      if (b0 >= n) b0 = n - 1;
      if (b1 >= n) b1 = n - 1;
      touched[b1] = 1;
      int32_t span = a1 - a0;
      if (span == 0) span = 1;
      // 16.16 fixed-point slope of the value over the pixels across the bars.
      int64_t slope = int64_t(std::lround(double(v1 - v0) * 65536.0)) / span;
      int32_t lo = b0 < b1 ? b0 : b1, hi = b0 < b1 ? b1 : b0;
      for (int32_t k = lo; k <= hi; k++) {
        float v;
        if (k == b1) {
          v = v1;
        } else if (k == b0) {
          v = v0;
        } else {
          int32_t centre = int32_t((int64_t(k) * L / n + int64_t(k + 1) * L / n) / 2);
          v = v0 + float(slope * (centre - a0)) / 65536.0f;
        }
        setBar(k, Quantize(Math_Clamp01(v), m->grid, m->gridSteps));
      }
    }
  }

  float* zs = Widget_FreshFloats(&m->z);
  bool zChanged = false;
  for (int32_t k = 0; k < n; k++) zChanged = zChanged || zs[k] != float(touched[k]);
  if (zChanged) {
    RuntimeExpression::markChanged(&m->z, 1, 0, 0);
    for (int32_t k = 0; k < n; k++) zs[k] = float(touched[k]);
  }
  if (xChanged) RuntimeExpression::markChanged(&m->x, 1, 0, 0);

  bool redraw = false;
  for (int32_t k = 0; k < n; k++) {
    float v = Math_Clamp01(Physics_Finite(xs[k]));
    int32_t w = int32_t(v * float(l.width) + 0.5f);
    int32_t h = l.height - int32_t(v * float(l.height) + 0.5f);
    int8_t lb = Widget_LightByte(Widget_ReadCyclic(&m->light, k, 0.0f));
    if (w != m->posW[k] || h != m->posH[k] || lb != m->lightByte[k]) redraw = true;
    m->posW[k] = w;
    m->posH[k] = h;
    m->lightByte[k] = lb;
  }
  if (redraw) OBJECT::redraw(m);
}

void MultiSlider_Draw(WINDOW* window, int32_t w, int32_t h) {
  MULTISLIDER* m = static_cast<MULTISLIDER*>(window);
  MultiSliderClass& k = Class();
  RenderDriver* d = Render_Driver();
  if (!d) return;
  MultiSliderLayout l;
  MultiSlider_GetLayout(m, w, h, &l);
  d->fillRect(0, 0, w, l.my, 0);
  d->fillRect(0, l.my, l.mx, l.height, 0);
  d->fillRect(l.mx + l.width, l.my, w - l.mx - l.width, l.height, 0);
  d->fillRect(0, l.my + l.height, w, h - l.my - l.height, 0);
  int32_t n = Widget_Elements(&m->x, m->nbr);
  if (n > MULTISLIDER_MAX) n = MULTISLIDER_MAX;
  const ColourWord c = m->drawColor & 0xFFFFFFu;
  int32_t stepUp = n > 0 ? 75 / n : 0;
  ColourWord ramp = c;
  if (m->gradient && n > 0) {
    int32_t down = stepUp * (n / 2);
    ramp = 0;
    for (int s = 0; s < 24; s += 8) {
      int32_t ch = int32_t((c >> s) & 0xFF) - down;
      ramp |= ColourWord(ch < 0 ? 0 : ch) << s;
    }
  }
  Bitmap* image = Widget_Bitmap(k.images[m->horizontal ? IMG_TOP : IMG_LEFT]);
  const int32_t L = l.across;
  for (int32_t i = 0; i < n; i++) {
    ColourWord colour = c;
    if (m->multicolor && m->colors.colors && m->colors.count > 0) {
      colour = m->colors.colors[i % m->colors.count];
    } else if (m->gradient) {
      colour = ramp;
    }
    if (m->gradient && i + 1 < n) {
      ColourWord next = 0;
      for (int s = 0; s < 24; s += 8) {
        int32_t ch = int32_t((ramp >> s) & 0xFF) + stepUp;
        next |= ColourWord(ch > 255 ? 255 : ch) << s;
      }
      ramp = next;
    }
    ColourWord lit = Colour_Brighten(colour, 2 * m->lightByte[i]);
    ColourWord dim = ((colour >> 2) & 0x3F3F3Fu) | (colour & 0xFF000000u);
    int32_t b0 = int32_t(int64_t(i) * L / n), b1 = int32_t(int64_t(i + 1) * L / n);
    if (!m->horizontal) {
      int32_t x0 = l.mx + b0, bw = b1 - b0, t = m->posH[i];
      auto part = [&](int32_t y0, int32_t y1, ColourWord col) {
        if (y1 > y0) d->drawBitmapPart(x0, l.my + y0, image, bw, y1 - y0, col, RENDER_CLAMP_X);
      };
      if (!m->bipolar) {
        part(0, t, dim);
        part(t, l.height, lit);
      } else {
        int32_t mid = int32_t(float(l.height) / 2.0f + 0.5f);
        int32_t lo = t < mid ? t : mid, hi = t < mid ? mid : t;
        part(0, lo, dim);
        part(lo, hi, lit);
        part(hi, l.height, dim);
      }
    } else {
      int32_t y0 = l.my + b0, bh = b1 - b0, t = m->posW[i];
      auto part = [&](int32_t x0, int32_t x1, ColourWord col) {
        if (x1 > x0) d->drawBitmapPart(l.mx + x0, y0, image, x1 - x0, bh, col, RENDER_CLAMP_Y);
      };
      if (!m->bipolar) {
        part(0, t, lit);
        part(t, l.width, dim);
      } else {
        int32_t mid = int32_t(float(l.width) / 2.0f + 0.5f);
        int32_t lo = t < mid ? t : mid, hi = t < mid ? mid : t;
        part(0, lo, dim);
        part(lo, hi, lit);
        part(hi, l.width, dim);
      }
    }
  }
  if (m->grid && m->gridSteps > 1) {
    Widget_DrawGridLines(d, m->horizontal, l.mx, l.my, l.width, l.height, m->gridSteps,
                         Colour_Brighten(m->drawColor, -60));
  }
  if (m->label) {
    int32_t line = Widget_LineHeight(m);
    Widget_DrawName(m, m->nameLabel, 8, l.height - line + 8, w - 8);
  }
}
