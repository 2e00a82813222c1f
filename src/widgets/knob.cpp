#include "widgets/knob.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "graphics/bitmap.h"
#include "graphics/colour.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/mathtables.h"
#include "platform/permanent.h"
#include "runtime/runtime_windows.h"
#include "runtime/walk_order.h"
#include "widgets/widget_testing.h"

namespace {

constexpr float kNone = FLT_MAX;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;

struct KnobClass {
  float gap = 0.0f, sweep = 1.0f, invSweep = 1.0f, invTwoPi = 1.0f, turnPerSweep = 1.0f;
  WidgetGraphicsCache cache;
  bool registered = false;
};

KnobClass& Class() {
  static KnobClass c;
  return c;
}

KNOB& Prototype() {
  static PERMANENT<KNOB> prototype;
  return *prototype;
}

enum { BMP_RING, BMP_OUTER, BMP_INNER, BMP_GAP_EDGE, BMP_CENTRE_LINE };

uint32_t Pixel(float grey, float alpha) {
  auto level = [](float v) -> uint32_t {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return uint32_t(v * 255.0f + 0.5f);
  };
  uint32_t g = level(grey);
  return (level(alpha) << 24) | (g << 16) | (g << 8) | g;
}

// A bitmap of w x h normal pixels whose pixels come from shade(x, y) in
// normal-pixel coordinates of the pixel centre.
template <class Shade>
Bitmap* Make(int32_t w, int32_t h, int32_t s, Shade shade) {
  if (w <= 0 || h <= 0) return nullptr;
  int32_t pw = w << s, ph = h << s;
  Bitmap* b = Bitmap_Create(BITMAP_FORMAT_8888, pw, ph, s);
  if (!b) return nullptr;
  uint32_t* px = reinterpret_cast<uint32_t*>(Bitmap_GetPixels(b));
  float unit = 1.0f / float(1 << s);
  for (int32_t y = 0; y < ph; y++) {
    for (int32_t x = 0; x < pw; x++) px[size_t(y) * size_t(pw) + size_t(x)] = shade((x + 0.5f) * unit, (y + 0.5f) * unit);
  }
  return b;
}

void Generate(WidgetGraphics* e, int32_t style) {
  const int32_t d = e->size;
  const int32_t s = WidgetCache_Scale();
  const float R = float(d / 2 - 2);
  const float r = float(d / 2 - ((d - 64) >> 3) - 16);
  const bool aa = style == 1 || style == 3;
  const bool shaded = style == 3;
  const float half = float(d / 2);
  e->bitmaps[BMP_RING] = Make(d / 2, d / 2, s, [&](float x, float y) {
    float q = std::sqrt((half - x) * (half - x) + (half - y) * (half - y));
    if (q < r - 1.0f || q > R + 1.0f) return 0u;
    float cover = 1.0f;
    if (aa) {
      if (q < r) cover = q - (r - 1.0f);
      else if (q > R) cover = R + 1.0f - q;
    } else if (q < r || q > R) {
      cover = 0.0f;
    }
    float grey = cover;
    if (shaded) {
      float m = (R + 1.0f - q) / ((R + 1.0f - (r - 1.0f)) / 2.0f);
      grey = cover * (1.0f - 0.7f * (m < 1.0f ? m : 1.0f));
    }
    return Pixel(grey, cover);
  });
  if (style != 0 && style != 2) return;
  if (style == 0) {
    e->bitmaps[BMP_OUTER] = Gfx_CreateGlowRingBitmap(d, R, false, false, s);
    e->bitmaps[BMP_INNER] = Gfx_CreateGlowRingBitmap(d, r, false, false, s);
  } else {
    e->bitmaps[BMP_OUTER] = Gfx_CreateRingBitmap(d, R, 2.0f, false, false, true, s);
    e->bitmaps[BMP_INNER] = Gfx_CreateRingBitmap(d, r, 2.0f, false, false, true, s);
  }
  const float g = Class().gap;
  const float sx = std::sin(g), cy = std::cos(g);
  auto profile = [style](float q) {
    if (style == 0) {
      float v = std::exp(-0.5f * q * q);
      return Pixel(v, v);
    }
    return q < 1.0f ? Pixel(1.0f, 1.0f) : 0u;
  };
  // The gap's right edge runs from the top-left corner at angle g from the
  // vertical: direction (sin g, cos g).
  e->bitmaps[BMP_GAP_EDGE] = Make(d / 4, d / 2, s, [&](float x, float y) {
    return profile(std::fabs(x * cy - y * sx));
  });
  e->bitmaps[BMP_CENTRE_LINE] = Make(d, d / 2, s, [&](float x, float) {
    return profile(std::fabs(x - half));
  });
}

float Wrap(float step) {
  if (step > kPi) step -= kTwoPi;
  else if (step < -kPi) step += kTwoPi;
  return step;
}

void Turn(KnobQuad* q, float angle, float cx, float cy) {
  float c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < 4; i++) {
    float dx = q->rest[i][0] - cx, dy = q->rest[i][1] - cy;
    // Angles grow clockwise on the screen (y downwards).
    q->turned[i][0] = cx + dx * c - dy * s;
    q->turned[i][1] = cy + dx * s + dy * c;
  }
}

void ComputeQuads(KNOB* k) {
  const float d = float(k->diameter), c = d / 2.0f;
  const float A[4][2] = {{c, c}, {0, 1.5f * d}, {0, 0}, {c, 0}};
  const float B[4][2] = {{c, c}, {c, 0}, {d, 0}, {d, 1.5f * d}};
  const float bar[4][2] = {{c - 2, c}, {c + 2, c}, {c + 2, d}, {c - 2, d}};
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 2; j++) {
      k->quads[0].rest[i][j] = A[i][j];
      k->quads[1].rest[i][j] = B[i][j];
      k->quads[2].rest[i][j] = bar[i][j];
    }
  }
  float x = Physics_Finite(Widget_ReadFloat(&k->x, 0.0f));
  const float g = Class().gap;
  float turnA = 0.0f, turnB = 0.0f;
  if (k->type == KNOB_BIPOLAR) {
    if (x <= 0.5f) turnB = -(kPi - g) * (1.0f - 2.0f * x);
    else turnA = (2.0f * x - 1.0f) * (kPi - g);
  } else if (x <= 0.5f) {
    turnA = (kPi - g) * 2.0f * x;
  } else {
    turnB = -(kPi - g) * 2.0f * (1.0f - x);
  }
  Turn(&k->quads[0], turnA, c, c);
  Turn(&k->quads[1], turnB, c, c);
  Turn(&k->quads[2], kTwoPi * std::fmod(x, 1.0f), c, c);
}

// Applies the size rule in place and follows the diameter's cache entry.
void ApplySize(KNOB* k, Rect* r) {
  if (r->width < 48) r->width = 48;
  // The knob stays a square under its label area: near the largest size
  // the square gives way so that the sum stays in range.
  const int32_t label = ValueWidget_LabelArea(k);
  if (r->width > INT32_MAX - label) r->width = INT32_MAX - label;
  r->height = label + r->width;
  if (r->width != k->diameter) {
    WidgetCache_Release(&Class().cache, &k->graphics);
    k->diameter = r->width;
    k->graphics = WidgetCache_Acquire(&Class().cache, k->diameter);
    ComputeQuads(k);
  }
}

int32_t AdmitKnob(OBJECT* widget, PointerRecord* pointer, void*) {
  KNOB* k = static_cast<KNOB*>(widget);
  if (!Widget_HasStorage(&k->x)) return 0;
  int32_t mode = k->cursor == CURSOR_GET_NEWER ? CURSOR_GET_NEWER
                 : k->cursor == CURSOR_LIMITED ? CURSOR_LIMITED
                                               : CURSOR_BARYCENTRIC;
  if (!Widget_AdmitByMode(widget, &k->touch, pointer, mode)) return 0;
  if (mode != CURSOR_BARYCENTRIC) k->touch.captured = pointer;
  return 1;
}

void FillQuad(const KnobQuad& q, int32_t dy) {
  float pts[8];
  for (int i = 0; i < 4; i++) {
    pts[2 * i] = q.turned[i][0];
    pts[2 * i + 1] = q.turned[i][1] + float(dy);
  }
  Render_FillPolygon(4, pts, 0xFFFFFFFFu);
}

void FillWedge(int32_t d, int32_t dy) {
  float c = float(d) / 2.0f;
  float pts[6] = {c, c + dy, float(d), 1.5f * d + dy, 0.0f, 1.5f * d + dy};
  Render_FillPolygon(3, pts, 0xFFFFFFFFu);
}

void FillRect(RenderDriver* drv, float x, float y, float w, float h) {
  drv->fillRect(int32_t(x), int32_t(y), int32_t(w), int32_t(h), 0xFFFFFFFFu);
}

// x starts at 0.7 (before the value expression reads it).
void StartValue(VALUEWIDGET* widget) {
  widget->x.outputFloats()[0] = widget->x.scriptFloats()[0] = 0.7f;
  widget->target = {0.7f, 0.7f};
}

}  // namespace

KNOB::KNOB() {
  Widget_SetProcs(this, {"Knob", Widget_New<KNOB>, Knob_Message, Knob_Draw, Knob_Process, ValueWidget_AtRest});
  target = {0.7f, 0.7f};
}

KNOB::~KNOB() { WidgetCache_Release(&Class().cache, &graphics); }

bool Knob_IsRegistered() { return Class().registered; }
WidgetGraphicsCache* Knob_Cache() { return &Class().cache; }
float Knob_GapAngle() { return Class().gap; }
float Knob_Sweep() { return Class().sweep; }

void Knob_RegisterClass() {
  KnobClass& k = Class();
  k.gap = std::atan(0.5f);
  k.sweep = kTwoPi - 2.0f * k.gap;
  k.invSweep = 1.0f / k.sweep;
  k.invTwoPi = 1.0f / kTwoPi;
  k.turnPerSweep = kTwoPi / k.sweep;
  k.cache.generate = Generate;
  WidgetCache_AttachSkin(&k.cache, "object/knob.xml");
  KNOB& p = Prototype();
  if (!Widget_StartAttributes(&p, 0)) return;
  ValueWidget_AddAttributes(&p);
  OBJECT::addIntAttribute(&p, "type", &p.type, 0, 2, 1, 0);
  OBJECT::addIntAttribute(&p, "mode", &p.mode, 0, 3, 1, 0);
  OBJECT::addIntAttribute(&p, "color", p.color, INT32_MIN, INT32_MAX, 2, 0);
  OBJECT::addIntAttribute(&p, "cursor", &p.cursor, 0, 3, 1, 0);
  OBJECT::addIntAttribute(&p, "physic", &p.physic, 0, 2, 1, 0);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  k.registered = true;
}

intptr_t Knob_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  KNOB* k = static_cast<KNOB*>(window);
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      k->type = KNOB_STANDARD;
      k->mode = 1;
      k->color[0] = 0x0D343F;
      k->color[1] = 0x185A6D;
      k->drawColor[0] = uint32_t(k->color[0]);
      k->drawColor[1] = uint32_t(k->color[1]);
      k->lastPosition = kNone;
      k->accumulated = kNone;
      if (!ValueWidget_OnCreate(k, StartValue)) return 0;
      Window_SetTransparent(window, 1);
      ApplySize(k, &k->rect);
      return Object_NotifyHost(window);
    }
    case MSG_DESTROY:
      Widget_ClearTouch(&k->touch);
      WidgetCache_Release(&Class().cache, &k->graphics);
      k->diameter = 0;
      return Object_Message(window, message, a, b, c);
    case MSG_SIZE:
      if (a) ApplySize(k, reinterpret_cast<Rect*>(a));
      // The step lays the knob out anew (a knob at rest wakes).
      Runtime_NoteFrameWork(k);
      return Object_Message(window, message, a, b, c);
    case MSG_XML_WRITE:
      return Widget_WriteXml(window, a);
    case MSG_XML_READ:
      if (!Widget_ReadXml(window, a)) return 0;
      if (k->mode & 2) {
        k->type = KNOB_ENDLESS;
        k->mode &= ~2;
      }
      Window_SetTransparent(window, 1);
      Window_SendMessage(window, MSG_WIDGET_ATTRIBUTES, 0, 0, 0);
      return Object_Message(window, message, a, b, c);
    case MSG_WIDGET_ATTRIBUTES: {
      k->drawColor[0] = uint32_t(k->color[0]);
      k->drawColor[1] = uint32_t(k->color[1]);
      if (k->type == KNOB_ENDLESS) k->x.flags |= VARIABLE_UNBOUNDED;
      else k->x.flags &= ~VARIABLE_UNBOUNDED;
      Rect r = k->rect;
      ApplySize(k, &r);
      Widget_ResizeTo(k, r);
      ComputeQuads(k);
      // The quads show the value as it stands: a first step that finds the
      // same value draws nothing anew (on a page of many knobs every one of
      // them would be, and with them every window they overlap).
      k->drawnValue = Physics_Finite(Widget_ReadFloat(&k->x, 0.0f));
      // The next step reads the attributes (a knob at rest wakes).
      k->resting = 0;
      Runtime_NoteFrameWork(k);
      OBJECT::redraw(k);
      return 1;
    }
    case MSG_MOUSEMOVE:
      return 1;
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_MOUSEENTER:
      return Widget_TouchDown(k, &k->touch, message, reinterpret_cast<PointerRecord*>(a), 1, AdmitKnob, nullptr,
                              nullptr);
    case MSG_LBUTTONUP:
    case MSG_MOUSELEAVE: {
      intptr_t answer = Widget_TouchUp(k, &k->touch, message, reinterpret_cast<PointerRecord*>(a), 1);
      if (k->touch.count == 0) {
        k->lastPosition = kNone;
        k->accumulated = kNone;
      }
      return answer;
    }
    default:
      return Object_Message(window, message, a, b, c);
  }
}

void Knob_Process(WINDOW* window) {
  KNOB* k = static_cast<KNOB*>(window);
  KnobClass& kc = Class();
  int32_t f = ValueWidget_LabelArea(k);
  k->resting = 0;
  if (!Widget_HasStorage(&k->x) || !Widget_HasStorage(&k->z)) return;
  const bool endless = k->type == KNOB_ENDLESS;
  float x = Widget_ReadFloat(&k->x, 0.0f);
  // What the step keeps from frame to frame, to tell whether it changed.
  const PhysicsVec targetBefore = k->target, velocityBefore = k->velocity;
  if (k->objectFlags & OBJECT_ASSIGNED) {
    k->target = {x, x};
    k->velocity = {0.0f, 0.0f};
  }
  int32_t m = k->grid ? PHYSIC_NONE : k->physic;
  PhysicsVec P{x, 0.0f};
  PointerRecord* firstPointer = Widget_FirstPointer(k);
  Rect screen{};
  if (firstPointer) Window_GetScreenRect(k, &screen);
  double sumH = 0.0, sumV = 0.0;
  int32_t cursors = 0;
  for (PointerRecord* p = Widget_CursorFrom(firstPointer); p; p = Widget_CursorFrom(p->next)) {
    sumH += double(k->rect.width - (Pointer_GetScreenX(p) - screen.x));
    sumV += double(Pointer_GetScreenY(p) - screen.y - f);
    cursors++;
  }
  const float d = float(k->diameter > 0 ? k->diameter : 48);
  if (cursors) {
    float meanH = float(sumH / cursors), meanV = float(sumV / cursors);
    float newValue = x;
    if (k->mode & 1) {
      float u = meanV / d - 0.5f;
      float v = meanH / d - 0.5f;
      float a = Math_Angle(u, v);
      if (a < 0.0f) a += kTwoPi;
      if (std::isnan(a)) {
        newValue = x;
      } else if (endless) {
        if (m == PHYSIC_INTERPOLATE) m = PHYSIC_NONE;
        if (k->lastPosition == kNone) {
          k->startValue = x;
          k->accumulatedAngle = 0.0f;
        } else {
          k->accumulatedAngle += Wrap(a - k->lastPosition);
        }
        newValue = k->accumulatedAngle * kc.invTwoPi + k->startValue;
        k->lastPosition = a;
      } else {
        if (k->accumulated == kNone || k->lastPosition == kNone) {
          k->accumulated = (a - kc.gap) * kc.invSweep;
        } else {
          k->accumulated += Wrap(a - k->lastPosition) * kc.invSweep;
          if (k->accumulated >= 1.0f + kc.turnPerSweep) k->accumulated -= kc.turnPerSweep;
          else if (k->accumulated <= -kc.turnPerSweep) k->accumulated += kc.turnPerSweep;
        }
        newValue = k->accumulated;
        k->lastPosition = a;
      }
    } else {
      if (m == PHYSIC_INTERPOLATE) m = PHYSIC_NONE;
      float w = -meanV / d;
      if (k->lastPosition == kNone) {
        k->lastPosition = w;
        k->startValue = x;
      }
      newValue = k->startValue + 0.33f * (w - k->lastPosition);
    }
    newValue = Physics_Finite(newValue, x);
    k->target = {newValue, 0.0f};
  }
  // An endless knob's value leaves 0..1.
  ValueWidget_StepPhysics(k, &P, m, cursors, k->target.y, !endless);
  float v = Physics_Finite(P.x);
  if (!endless) v = Widget_Quantize(v, k->grid, k->gridSteps);
  else if (k->grid && k->gridSteps > 1) v = Math_Round(float(k->gridSteps - 1) * v) * Math_Reciprocal(k->gridSteps - 1);
  int32_t written = Widget_WriteOutput(&k->x, 0, v);
  float zNow = Widget_ReadFloat(&k->z, 0.0f);
  if ((zNow != 0.0f) != (cursors > 0)) written |= Widget_WriteOutput(&k->z, 0, cursors ? 1.0f : 0.0f);

  const bool textsChanged = ValueWidget_UpdateTexts(k);
  // At rest: no finger, nothing written, no motion and nothing to draw anew
  // (the same state gives the same step, which would change nothing).
  auto same = [](PhysicsVec a, PhysicsVec b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  k->resting = uint8_t(cursors == 0 && !written && !textsChanged && v == k->drawnValue &&
                       same(k->target, targetBefore) && same(k->velocity, velocityBefore));
  if (v == k->drawnValue && !textsChanged) return;
  k->drawnValue = v;
  ComputeQuads(k);
  OBJECT::redraw(k);
}

void Knob_Draw(WINDOW* window, int32_t width, int32_t height) {
  KNOB* k = static_cast<KNOB*>(window);
  RenderDriver* drv = Render_Driver();
  WidgetGraphics* e = k->graphics;
  if (!drv || !e || e->size != width) return;
  e = WidgetCache_Use(&Class().cache, e);
  const int32_t style = Class().cache.style;
  const int32_t f = ValueWidget_LabelArea(k);
  const int32_t d = e->size;
  const int32_t hh = height - f;
  const uint32_t c1 = k->drawColor[0], c2 = k->drawColor[1];
  const float x = Physics_Finite(Widget_ReadFloat(&k->x, 0.0f));
  Bitmap* ring = e->bitmaps[BMP_RING];
  if (!ring) return;
  const float half = float(d) / 2.0f;
  auto centreMark = [&]() { FillRect(drv, half - 2.0f, float(f), 4.0f, half); };
  // The track.
  if (style == 0 || style == 2) {
    drv->drawQuadrantBitmap(0, f, ring, d, hh, 0x3F000000u, 3);
  } else if (k->type != KNOB_ENDLESS) {
    drv->beginClipMask();
    drv->setClipMaskValue(1);
    FillRect(drv, 0, float(f), float(d), float(hh));
    drv->setClipMaskValue(0);
    FillWedge(d, f);
    if (k->type == KNOB_BIPOLAR) centreMark();
    drv->endClipMask();
    drv->applyClipMask();
    drv->drawQuadrantBitmap(0, f, ring, d, hh, Colour_Brighten(c2, -80), 3);
    drv->disableClipMask();
  } else {
    drv->drawQuadrantBitmap(0, f, ring, d, hh, Colour_Brighten(c2, -80), 3);
  }
  // The value arc.
  bool arc = true;
  drv->beginClipMask();
  if (k->type == KNOB_STANDARD) {
    if (!(x > 0.0f)) {
      arc = false;
    } else if (x <= 0.5f) {
      drv->setClipMaskValue(1);
      FillRect(drv, 0, float(f), half, float(hh));
      drv->setClipMaskValue(0);
      FillWedge(d, f);
      FillQuad(k->quads[0], f);
      const KnobQuad& B = k->quads[1];
      float pts[8];
      for (int i = 0; i < 4; i++) {
        pts[2 * i] = B.rest[i][0];
        pts[2 * i + 1] = B.rest[i][1] + float(f);
      }
      Render_FillPolygon(4, pts, 0xFFFFFFFFu);
    } else {
      drv->setClipMaskValue(1);
      float pts[8];
      for (int i = 0; i < 4; i++) {
        pts[2 * i] = k->quads[0].rest[i][0];
        pts[2 * i + 1] = k->quads[0].rest[i][1] + float(f);
      }
      Render_FillPolygon(4, pts, 0xFFFFFFFFu);
      FillQuad(k->quads[1], f);
    }
  } else if (k->type == KNOB_BIPOLAR) {
    drv->setClipMaskValue(1);
    if (x <= 0.5f) {
      FillQuad(k->quads[1], f);
      drv->setClipMaskValue(0);
      FillRect(drv, half, float(f), half, float(hh));
    } else {
      FillQuad(k->quads[0], f);
      drv->setClipMaskValue(0);
      FillRect(drv, 0, float(f), half, float(hh));
    }
    centreMark();
  } else {
    drv->setClipMaskValue(1);
    FillQuad(k->quads[2], f);
  }
  drv->endClipMask();
  if (arc) {
    drv->applyClipMask();
    drv->drawQuadrantBitmap(0, f, ring, d, hh, c2, 3);
  }
  drv->disableClipMask();
  // Gap edges and the bipolar centre line, inside the ring.
  if (k->type != KNOB_ENDLESS && (e->bitmaps[BMP_GAP_EDGE] || k->type == KNOB_BIPOLAR)) {
    drv->beginClipMask();
    drv->setClipMaskValue(1);
    drv->drawQuadrantBitmap(0, f, ring, d, hh, c1, 3);
    drv->endClipMask();
    drv->applyClipMask();
    if (Bitmap* edge = e->bitmaps[BMP_GAP_EDGE]) {
      drv->drawBitmap(d / 2, f + hh / 2, edge, c1, 0);
      drv->drawBitmap(d / 4, f + hh / 2, edge, c1, RENDER_MIRROR_X);
    }
    if (k->type == KNOB_BIPOLAR && e->bitmaps[BMP_CENTRE_LINE]) drv->drawBitmap(0, f, e->bitmaps[BMP_CENTRE_LINE], c1, 0);
    drv->disableClipMask();
  }
  // Outline rings.
  if (e->bitmaps[BMP_OUTER]) drv->drawQuadrantBitmap(0, f, e->bitmaps[BMP_OUTER], d, hh, c1, 3);
  if (e->bitmaps[BMP_INNER]) drv->drawQuadrantBitmap(0, f, e->bitmaps[BMP_INNER], d, hh, c1, 3);
  ValueWidget_DrawLabels(k, d);
}
