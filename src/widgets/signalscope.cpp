#include "widgets/signalscope.h"

#include "graphics/render.h"
#include "platform/permanent.h"
#include "runtime/runtime_windows.h"
#include "widgets/widget_testing.h"

namespace {

struct ScopeClass {
  Resource* images[1] = {};
  bool registered = false;
};

ScopeClass& Class() {
  static ScopeClass c;
  return c;
}

SIGNALSCOPE& Prototype() {
  static PERMANENT<SIGNALSCOPE> prototype;
  return *prototype;
}

const char* const kImageNames[1] = {"object/area_corner"};

}  // namespace

uint16_t SignalScope_Sample(float v) {
  if (!(v > 0.0f)) return 0;  // NaN and below
  if (v >= 1.0f) return 65535;
  return uint16_t(v * 65535.0f);
}

SIGNALSCOPE::SIGNALSCOPE() {
  Widget_SetProcs(this, {"SignalScope", Widget_New<SIGNALSCOPE>,
                         SignalScope_Message, SignalScope_Draw, SignalScope_Process,
                         Widget_AtRest<SIGNALSCOPE>});
  nameLabel = svPomelBridge::LabelView_Create();
}

SIGNALSCOPE::~SIGNALSCOPE() { svPomelBridge::LabelView_Release(nameLabel); }

bool SignalScope_IsRegistered() { return Class().registered; }

void SignalScope_RegisterClass() {
  ScopeClass& k = Class();
  if (!Widget_LoadImages(k.images, kImageNames, 1)) return;
  SIGNALSCOPE& p = Prototype();
  if (!Widget_StartAttributes(&p, 1)) return;
  OBJECT::addIntAttribute(&p, "label", &p.label, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "mode", &p.mode, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "color", &p.color, INT32_MIN, INT32_MAX, 1, 0);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  k.registered = true;
}

intptr_t SignalScope_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  SIGNALSCOPE* s = static_cast<SIGNALSCOPE*>(window);
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      s->label = 1;
      s->mode = 0;
      s->color = 0x185A6D;
      s->drawColor = 0x185A6D;
      cstring<8> key("color");
      Window_SetProperty(window, key, &s->color);
      const WidgetVariable variables[] = {
          {&s->x, "x", 1, 0, 0, "time%1"},
          {&s->y, "y", 1, 0, 0, "0.5"},
          {&s->timebase, "timebase", 1, 0, 0, "0.1"},
      };
      const int32_t count = int32_t(sizeof variables / sizeof variables[0]);
      if (!Widget_DeclareVariables(s, variables, count)) return 0;
      Widget_SetExpressions(variables, count);
      if (s->rect.width < 32) s->rect.width = 32;
      if (s->rect.height < 32) s->rect.height = 32;
      return Object_NotifyHost(window);
    }
    case MSG_MOUSE_HIT:
      return -1;
    case MSG_WIDGET_ATTRIBUTES:
      s->drawColor = uint32_t(s->color);
      OBJECT::redraw(s);
      return 1;
    default:
      return Widget_CommonMessage(window, nullptr, message, a, b, c);
  }
}

void SignalScope_Process(WINDOW* window) {
  SIGNALSCOPE* s = static_cast<SIGNALSCOPE*>(window);
  // Without values nothing is recorded until a variable changes.
  s->resting = 1;
  if (!Widget_HasStorage(&s->x) || !Widget_HasStorage(&s->y) || s->x.count() < 1 || s->y.count() < 1) return;
  uint32_t at = s->counter & (SIGNALSCOPE_SAMPLES - 1);
  const uint32_t before = (s->counter - 1) & (SIGNALSCOPE_SAMPLES - 1);
  const uint16_t x = SignalScope_Sample(s->x.outputFloats()[0]);
  const uint16_t y = SignalScope_Sample(s->y.outputFloats()[0]);
  const bool same = x == s->xRing[before] && y == s->yRing[before];
  s->steadySamples = !same ? 0 : (s->steadySamples < SIGNALSCOPE_SAMPLES ? s->steadySamples + 1 : SIGNALSCOPE_SAMPLES);
  s->xRing[at] = x;
  s->yRing[at] = y;
  s->counter++;
  OBJECT::redraw(s);
  // Every sample of the ring is this one: a trace of equal samples looks the
  // same wherever the ring index stands, so the scope rests until x or y
  // changes (a scope fed by time or a moving value keeps recording).
  s->resting = uint8_t(s->steadySamples >= SIGNALSCOPE_SAMPLES);
}

void SignalScope_Draw(WINDOW* window, int32_t w, int32_t h) {
  SIGNALSCOPE* s = static_cast<SIGNALSCOPE*>(window);
  RenderDriver* d = Render_Driver();
  if (!d) return;
  const uint32_t c = s->drawColor;
  int32_t inset = 0;
  if (!Window_IsTransparent(window)) {
    d->drawQuadrantBitmap(0, 0, Widget_Bitmap(Class().images[0]), w, h, c, 3);
    inset = 5;
  }
  int32_t n = 0;
  if (Widget_HasStorage(&s->timebase) && s->timebase.count() >= 1) {
    float t = s->timebase.outputFloats()[0] * 60.0f;
    n = !(t >= 1.0f) ? 1 : (t >= 255.0f ? 255 : int32_t(t));  // NaN gives 1, like any value below
  }
  int64_t a = w - (2 * inset + 1), b = h - (2 * inset + 1);
  uint32_t first = s->counter - uint32_t(n);
  for (int32_t k = 0; k < n; k++) {
    uint32_t at = (first + uint32_t(k)) & (SIGNALSCOPE_SAMPLES - 1);
    int32_t py = inset + int32_t(((65535 - int64_t(s->yRing[at])) * b) >> 16);
    if (s->mode == 1) {
      int32_t px = inset + int32_t((a * s->xRing[at]) >> 16);
      d->fillRect(px, py, 2, 2, c);
    } else if (k > 0) {
      int32_t x0 = inset + int32_t(int64_t(k - 1) * a / n);
      int32_t x1 = inset + int32_t(int64_t(k) * a / n);
      if (x1 > x0) d->fillRect(x0, py, x1 - x0, 2, c);
    }
  }
  if (s->label) {
    const char* name = s->name();
    if (svPomelBridge::LabelView_GetText(s->nameLabel) != name) svPomelBridge::LabelView_SetText(s->nameLabel, name);
    int32_t size = Window_FontSize(Window_GetFont(window));
    if (size > 0) svPomelBridge::LabelView_SetFontSize(s->nameLabel, size);
    svPomelBridge::LabelView_SetBounds(s->nameLabel, 10, 10, w - 10, h - 10);
    svPomelBridge::LabelView_SetPackedAlignment(s->nameLabel, 0x50);
    svPomelBridge::LabelView_SetLayoutFlags(s->nameLabel, 4);
    svPomelBridge::LabelView_SetPackedColor(s->nameLabel, 0x808080);
    svPomelBridge::LabelView_Draw(s->nameLabel, 0, 0);
  }
}
