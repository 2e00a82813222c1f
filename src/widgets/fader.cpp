#include "widgets/fader.h"

#include <cmath>
#include <cstring>

#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/mathtables.h"
#include "platform/permanent.h"
#include "runtime/runtime_windows.h"
#include "runtime/walk_order.h"
#include "widgets/widget_testing.h"

namespace {

enum {
  IMG_BAR_BOTTOM,
  IMG_BAR_LOWER,
  IMG_BAR_LOWER_FLAT,
  IMG_BAR_TOP,
  IMG_BAR_UPPER,
  IMG_BUTTON_CORNER,
  IMG_BUTTON_LEFT,
  IMG_H_LEFT,
  IMG_H_LEFT_FULL,
  IMG_H_RIGHT,
  IMG_H_RIGHT_FULL,
  IMG_H_UPPER,
  IMG_H_UPPER_FLAT,
  IMG_H_UPPER_FULL,
  IMG_H_UPPER_LEFT,
  IMG_H_UPPER_RIGHT,
  IMG_COUNT
};

const char* const kImageNames[IMG_COUNT] = {
    "object/fader_bar_bottom",  "object/fader_bar_lower",  "object/fader_bar_lower_flat",
    "object/fader_bar_top",     "object/fader_bar_upper",  "object/fader_button_corner",
    "object/fader_button_left", "object/hfader_left",      "object/hfader_left_full",
    "object/hfader_right",      "object/hfader_right_full", "object/hfader_upper",
    "object/hfader_upper_flat", "object/hfader_upper_full", "object/hfader_upper_left",
    "object/hfader_upper_right",
};

struct FaderClass {
  Resource* images[IMG_COUNT] = {};
  int32_t topBar = 0, bottomBar = 0, leftEnd = 0, rightEnd = 0;
  bool registered = false;
};

FaderClass& Class() {
  static FaderClass c;
  return c;
}

FADER& Prototype() {
  static PERMANENT<FADER> prototype;
  return *prototype;
}

constexpr uint32_t kCapTint = 0xBF808080u;
constexpr uint32_t kGrey = 0x808080u;

// Minimum size, applied in place.
void ApplyMinimumSize(WINDOW* window, Rect* r) {
  FADER* f = static_cast<FADER*>(window);
  FaderClass& k = Class();
  int32_t labelArea = ValueWidget_LabelArea(f);
  if (r->width <= r->height) {
    int32_t minW = 2 * Widget_BitmapWidth(k.images[IMG_BAR_TOP]);
    if (r->width < minW) r->width = minW;
    if (r->height < 200) r->height = 200;
  } else {
    if (r->width < 200) r->width = 200;
    int32_t minH = labelArea + 2 * Widget_BitmapHeight(k.images[IMG_H_UPPER]);
    if (r->height < minH) r->height = minH;
  }
}

int32_t AdmitFader(OBJECT* widget, PointerRecord* pointer, void*) {
  FADER* f = static_cast<FADER*>(widget);
  int32_t mode = f->cursor;
  if (mode == CURSOR_CAP_ONLY || mode == CURSOR_RELATIVE) {
    if (f->touch.captured && Pointer_IsLive(f->touch.captured)) return 0;
    FaderLayout l;
    Fader_GetLayout(f, f->rect.width, f->rect.height, &l);
    Rect screen;
    Window_GetScreenRect(f, &screen);
    int32_t cap = l.vertical ? f->rect.height - Class().bottomBar - f->capPosition
                             : Class().leftEnd + f->capPosition;
    if (f->capPosition < 0) {
      // Never drawn yet: the cap sits where x puts it.
      int32_t pos = Math_FloatToInt(float(l.travel) * Widget_ReadFloat(&f->x, 0.0f) + 0.5f);
      cap = l.vertical ? f->rect.height - Class().bottomBar - pos : Class().leftEnd + pos;
    }
    int32_t finger = l.vertical ? Pointer_GetScreenY(pointer) - screen.y : Pointer_GetScreenX(pointer) - screen.x;
    if (mode == CURSOR_CAP_ONLY) {
      Resource* capImage = Class().images[IMG_BUTTON_CORNER];
      int32_t extent = (l.vertical ? Widget_BitmapHeight(capImage) : Widget_BitmapWidth(capImage)) + 10;
      if (finger < cap - extent || finger > cap + extent) return 0;
    }
    f->grabOffset = l.vertical ? float(cap - finger) / float(l.travel) : float(finger - cap) / float(l.travel);
    f->touch.captured = pointer;
    return 1;
  }
  if (!Widget_AdmitByMode(widget, &f->touch, pointer, mode)) return 0;
  if (mode != CURSOR_BARYCENTRIC) f->touch.captured = pointer;
  return 1;
}

float ViewPosition(float t, float low, float high) {
  float span = high - low;
  return span > 0.0f ? (t - low) / span : 0.0f;
}

// Where Fader_Draw puts the cap for a cap position: one not placed yet (-1)
// at the bottom of the travel.
int32_t DrawnCap(int32_t capPosition, int32_t travel) {
  const int32_t L = capPosition < 0 ? 0 : capPosition;
  return L > travel + 1 ? travel + 1 : L;
}

}  // namespace

FADER::FADER() {
  Widget_SetProcs(this, {"Fader", Widget_New<FADER>, Fader_Message, Fader_Draw, Fader_Process, ValueWidget_AtRest});
}

FADER::~FADER() = default;

bool Fader_IsRegistered() { return Class().registered; }

WINDOW* Fader_Create(WINDOW* parent) { return Widget_New<FADER>(parent); }

void Fader_Delete(WINDOW* window) { Widget_Delete(window); }

void Fader_RegisterClass() {
  FaderClass& k = Class();
  if (!Widget_LoadImages(k.images, kImageNames, IMG_COUNT)) return;
  k.topBar = Widget_BitmapHeight(k.images[IMG_BAR_TOP]);
  k.bottomBar = Widget_BitmapHeight(k.images[IMG_BAR_BOTTOM]);
  k.leftEnd = Widget_BitmapWidth(k.images[IMG_H_LEFT]);
  k.rightEnd = Widget_BitmapWidth(k.images[IMG_H_RIGHT]);
  FADER& p = Prototype();
  if (!Widget_StartAttributes(&p, 0)) return;
  ValueWidget_AddAttributes(&p);
  OBJECT::addIntAttribute(&p, "color", &p.color, INT32_MIN, INT32_MAX, 1, 0);
  OBJECT::addIntAttribute(&p, "capture", &p.capture, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "cursor", &p.cursor, 0, 4, 1, 0);
  OBJECT::addIntAttribute(&p, "physic", &p.physic, 0, 2, 1, 0);
  OBJECT::addFloatAttribute(&p, "zoom", &p.viewZoom, 1.0f, 50.0f, 1, 0);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  k.registered = true;
}

void Fader_GetLayout(FADER* f, int32_t width, int32_t height, FaderLayout* out) {
  FaderClass& k = Class();
  out->labelArea = ValueWidget_LabelArea(f);
  out->vertical = width <= height;
  if (out->vertical) {
    out->top = k.topBar + out->labelArea;
    out->travel = height - k.bottomBar - out->top;
  } else {
    out->top = 0;
    out->travel = width - k.leftEnd - k.rightEnd;
  }
  if (out->travel < 1) out->travel = 1;
}

intptr_t Fader_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  FADER* f = static_cast<FADER*>(window);
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      f->color = 0x185A6D;
      f->drawColor = 0x185A6D;
      f->capture = 1;
      f->grid = 0;
      f->viewZoom = 0.0f;
      f->viewLow = 0.0f;
      f->viewHigh = 1.0f;
      f->capPosition = -1;
      if (!ValueWidget_OnCreate(f, nullptr)) return 0;
      cstring<8> key("color");
      Window_SetProperty(window, key, &f->color);
      ApplyMinimumSize(f, &f->rect);
      return Object_NotifyHost(window);
    }
    case MSG_WIDGET_ATTRIBUTES: {
      f->drawColor = uint32_t(f->color);
      Rect r = f->rect;
      ApplyMinimumSize(f, &r);
      Widget_ResizeTo(f, r);
      f->capPosition = -1;
      // The cap is placed again by the next step.
      f->resting = 0;
      Runtime_NoteFrameWork(f);
      OBJECT::redraw(f);
      return 1;
    }
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_MOUSEENTER: {
      int32_t accepted = 0;
      intptr_t answer = Widget_TouchDown(f, &f->touch, message, reinterpret_cast<PointerRecord*>(a), f->capture,
                                         AdmitFader, nullptr, &accepted);
      if (accepted) {
        f->pixelCorrection = 0;
        float v = Widget_ReadFloat(&f->x, 0.0f);
        f->target = {v, v};
      }
      return answer;
    }
    default:
      return Widget_TouchMessage(window, &f->touch, f->capture, ApplyMinimumSize, message, a, b, c);
  }
}

void Fader_Process(WINDOW* window) {
  FADER* f = static_cast<FADER*>(window);
  FaderClass& k = Class();
  FaderLayout l;
  Fader_GetLayout(f, f->rect.width, f->rect.height, &l);
  f->resting = 0;
  if (!Widget_HasStorage(&f->x) || !Widget_HasStorage(&f->z)) return;
  float x = Widget_ReadFloat(&f->x, 0.0f);
  // What the step keeps from frame to frame, to tell whether it changed.
  const PhysicsVec targetBefore = f->target, velocityBefore = f->velocity;
  const int32_t correctionBefore = f->pixelCorrection;

  // Zoom window: the value keeps its relative place in the view.
  bool viewChanged = false;
  float oldLow = f->viewLow, oldHigh = f->viewHigh;
  bool viewMoved = false;
  float zoom = Physics_Finite(f->viewZoom);
  if (zoom > 1.0f) {
    float span = 1.0f / zoom;
    float low = f->viewLow, high = f->viewHigh;
    if (!(high - low > 0.0f) || !std::isfinite(low) || !std::isfinite(high)) {
      low = 0.0f;
      high = 1.0f;
    }
    float newLow = Math_Clamp(x - (x - low) / (high - low) * span, 0.0f, x);
    float newHigh = Math_Clamp(newLow + span, x, 1.0f);
    f->viewLow = Physics_Finite(newLow);
    f->viewHigh = Physics_Finite(newHigh, 1.0f);
    viewChanged = true;
    viewMoved = f->viewLow != oldLow || f->viewHigh != oldHigh;
  } else if (f->viewLow != 0.0f || f->viewHigh != 1.0f) {
    f->viewLow = 0.0f;
    f->viewHigh = 1.0f;
    viewChanged = true;
  }

  if (f->objectFlags & OBJECT_ASSIGNED) {
    f->target = {x, x};
    f->velocity = {0.0f, 0.0f};
  }
  PhysicsVec p{x, x};
  int32_t mode = f->grid ? PHYSIC_NONE : f->physic;

  // Touch cursors.
  int64_t sum = 0;
  int32_t cursors = 0;
  int32_t overflow = 0;
  bool relative = f->cursor == CURSOR_CAP_ONLY || f->cursor == CURSOR_RELATIVE;
  float grabPixels = relative ? f->grabOffset * float(l.travel) : 0.0f;
  PointerRecord* firstPointer = Widget_FirstPointer(f);
  Rect screen{};
  if (firstPointer) Window_GetScreenRect(f, &screen);
  for (PointerRecord* ptr = Widget_CursorFrom(firstPointer); ptr; ptr = Widget_CursorFrom(ptr->next)) {
    int32_t pos = l.vertical ? l.travel - (Pointer_GetScreenY(ptr) - screen.y - l.top)
                             : Pointer_GetScreenX(ptr) - screen.x - k.leftEnd;
    float shifted = float(pos) - grabPixels;
    if (shifted < 0.0f) overflow = Math_FloatToInt(shifted);
    else if (shifted > float(l.travel)) overflow = Math_FloatToInt(shifted - float(l.travel));
    if (!relative) pos = pos < 0 ? 0 : (pos > l.travel + 1 ? l.travel + 1 : pos);
    sum += pos;
    cursors++;
  }
  if (zoom > 1.0f && overflow != 0) {
    float span = f->viewHigh - f->viewLow;
    f->viewLow = Math_Clamp(f->viewLow + (1.0f / float(l.travel)) * 0.05f * float(overflow) * span, 0.0f, 1.0f - span);
    f->viewHigh = f->viewLow + span;
    viewChanged = true;
  } else if (viewMoved && cursors) {
    auto pixel = [&](float low, float high) {
      return Math_FloatToInt(ViewPosition(f->target.x, low, high) * float(l.travel) + 0.5f);
    };
    int64_t grown = int64_t(f->pixelCorrection) + pixel(f->viewLow, f->viewHigh) - pixel(oldLow, oldHigh);
    f->pixelCorrection = int32_t(grown > INT32_MAX ? INT32_MAX : (grown < INT32_MIN ? INT32_MIN : grown));
  }
  if (cursors) {
    // The parameters are read where a step needs them (a parameter without
    // storage gives its default).
    if (!(mode != PHYSIC_NONE && ValueWidget_Attraction(f) == 0.0f)) {
      float kk = float(double(f->pixelCorrection) + double(sum)) * Math_Reciprocal(cursors) / float(l.travel);
      if (relative) kk -= f->grabOffset;
      float t = f->viewLow + (f->viewHigh - f->viewLow) * Math_Clamp(Physics_Finite(kk), 0.0f, 1.0f);
      f->target = {t, t};
    }
  }
  int32_t written = Widget_WriteOutput(&f->z, 0, cursors ? 1.0f : 0.0f);

  ValueWidget_StepPhysics(f, &p, mode, cursors, 0.0f, true);
  float v = Widget_Quantize(p.x, f->grid, f->gridSteps);
  written |= Widget_WriteOutput(&f->x, 0, v);

  // Texts and cap: redraw only on change. With both texts off (and the
  // labels emptied once) no text is made.
  int32_t cap = Math_FloatToInt(float(l.travel) * ViewPosition(v, f->viewLow, f->viewHigh) + 0.5f);
  const bool textsChanged = ValueWidget_UpdateTexts(f);
  // At rest: no finger, nothing written, no motion and nothing to draw anew
  // (the same state gives the same step, which would change nothing).
  auto same = [](PhysicsVec a, PhysicsVec b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  f->resting = uint8_t(cursors == 0 && !written && !viewChanged && !textsChanged && cap == f->capPosition &&
                       f->pixelCorrection == correctionBefore && same(f->target, targetBefore) &&
                       same(f->velocity, velocityBefore));
  if (cap == f->capPosition && !textsChanged && !viewChanged) return;
  // The first placing of the cap after a load or a change of attributes
  // often puts it where the drawing showed it already (at the bottom): then
  // nothing is drawn anew. On a page of many faders every one of them would
  // be, and with them every window they overlap.
  const bool capMoves = DrawnCap(cap, l.travel) != DrawnCap(f->capPosition, l.travel);
  f->capPosition = cap;
  if (capMoves || textsChanged || viewChanged) OBJECT::redraw(f);
}

void Fader_Draw(WINDOW* window, int32_t w, int32_t h) {
  FADER* f = static_cast<FADER*>(window);
  FaderClass& k = Class();
  RenderDriver* d = Render_Driver();
  if (!d) return;
  FaderLayout l;
  Fader_GetLayout(f, w, h, &l);
  const uint32_t c = f->drawColor;
  auto B = [&](int i) { return Widget_Bitmap(k.images[i]); };
  if (f->label || f->value) {
    d->fillRect(0, 0, w, l.labelArea, 0);
    ValueWidget_DrawLabels(f, w);
  }
  const int32_t L = DrawnCap(f->capPosition, l.travel);
  float low = f->viewLow, high = f->viewHigh;
  int32_t n = f->gridSteps;
  if (l.vertical) {
    int32_t yCap = h - k.bottomBar - L;
    auto gridY = [&](float t) {
      return Math_FloatToInt((1.0f - ViewPosition(t, low, high)) * float(l.travel) + float(l.top) + 0.5f);
    };
    if (f->grid && n >= 2) {
      d->drawQuadrantBitmap(0, l.labelArea, B(IMG_BAR_TOP), w, k.topBar, c, 1);
      d->drawQuadrantBitmap(0, yCap, B(IMG_BAR_LOWER_FLAT), w, L, c, 1);
      d->drawQuadrantBitmap(0, l.top, B(IMG_BAR_UPPER), w, l.travel - L, c, 1);
      for (int32_t i = 1; i <= n - 2; i++) {
        float t = float(i) * Math_Reciprocal(n - 1);
        if (t < low || t > high) continue;
        d->fillRect(21, gridY(t), w - 42, 1, c);
      }
    } else {
      int32_t e = 8 - (L % 8);
      d->drawQuadrantBitmap(0, yCap - e, B(IMG_BAR_LOWER), w, L + e, c, 1);
      d->drawQuadrantBitmap(0, l.top, B(IMG_BAR_UPPER), w, l.travel - L, c, 1);
      d->drawQuadrantBitmap(0, l.labelArea, B(IMG_BAR_TOP), w, k.topBar, c, 1);
    }
    d->drawQuadrantBitmap(0, h - k.bottomBar, B(IMG_BAR_BOTTOM), w, k.bottomBar, c, 1);
    int32_t ch = Widget_BitmapHeight(k.images[IMG_BUTTON_CORNER]);
    d->drawQuadrantBitmap(0, yCap - ch - 10, B(IMG_BUTTON_CORNER), w, 2 * ch + 20, kCapTint, 3);
    if (Physics_Finite(f->viewZoom) > 1.0f) {
      for (int32_t i = 0; i <= 10; i++) {
        float t = float(i) * 0.1f;
        if (t < low || t > high) continue;
        d->fillRect(6, gridY(t), 15, 1, kGrey);
      }
    }
    return;
  }
  int32_t g = l.labelArea;
  int32_t a = Widget_BitmapHeight(k.images[IMG_H_UPPER_LEFT]);
  int32_t xCap = k.leftEnd + L;
  int32_t right = w - k.rightEnd;
  int32_t middle = h - g - 2 * a;
  d->drawBitmap(0, g, B(IMG_H_UPPER_LEFT), c, 0);
  d->drawBitmap(0, h - a, B(IMG_H_UPPER_LEFT), c, RENDER_MIRROR_Y);
  d->drawBitmapPart(0, g + a, B(IMG_H_LEFT), k.leftEnd, middle, c, 0);
  d->drawBitmap(right, g, B(IMG_H_UPPER_RIGHT), c, 0);
  d->drawBitmap(right, h - a, B(IMG_H_UPPER_RIGHT), c, RENDER_MIRROR_Y);
  d->drawBitmapPart(right, g + a, B(IMG_H_RIGHT), k.rightEnd, middle, c, 0);
  if (f->grid && n > 1) {
    d->drawQuadrantBitmap(k.leftEnd, g, B(IMG_H_UPPER_FLAT), xCap - k.leftEnd, h - g, c, 2);
  } else {
    d->drawBitmapPart(k.leftEnd, g, B(IMG_H_UPPER_FULL), xCap - k.leftEnd, a, c, 0);
    d->drawBitmapPart(k.leftEnd, g + a, B(IMG_H_LEFT_FULL), xCap - k.leftEnd, middle, c, 0);
    d->drawBitmapPart(k.leftEnd, h - a, B(IMG_H_UPPER_FULL), xCap - k.leftEnd, a, c, RENDER_MIRROR_Y);
  }
  d->drawBitmapPart(xCap, g, B(IMG_H_UPPER), right - xCap, a, c, 0);
  d->drawBitmapPart(xCap, g + a, B(IMG_H_RIGHT_FULL), right - xCap, middle, c, 0);
  d->drawBitmapPart(xCap, h - a, B(IMG_H_UPPER), right - xCap, a, c, RENDER_MIRROR_Y);
  auto gridX = [&](float t) {
    return Math_FloatToInt(ViewPosition(t, low, high) * float(l.travel) + float(k.leftEnd) + 0.5f);
  };
  if (f->grid && n > 1) {
    for (int32_t i = 1; i <= n - 2; i++) {
      float t = float(i) * Math_Reciprocal(n - 1);
      if (t < low || t > high) continue;
      d->fillRect(gridX(t), g + 21, 1, h - g - 42, c);
    }
  }
  int32_t cw = Widget_BitmapWidth(k.images[IMG_BUTTON_CORNER]);
  d->drawQuadrantBitmap(xCap - cw - 10, g, B(IMG_BUTTON_CORNER), 2 * cw + 20, h - g, kCapTint, 3);
  if (Physics_Finite(f->viewZoom) > 1.0f) {
    for (int32_t i = 0; i <= 10; i++) {
      float t = float(i) * 0.1f;
      if (t < low || t > high) continue;
      d->fillRect(gridX(t), 6, 1, 15, kGrey);
    }
  }
}
