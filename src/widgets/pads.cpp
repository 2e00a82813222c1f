#include "widgets/pads.h"

#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/host/clock.h"
#include "platform/permanent.h"
#include "runtime/runtime_windows.h"
#include "script/value.h"
#include "widgets/widget_testing.h"

namespace {

const char* const kImageNames[] = {"object/pads_corner"};

struct PadsClass {
  Resource* images[1] = {};
  bool registered = false;
};

PadsClass& Class() {
  static PadsClass c;
  return c;
}

PADS& Prototype() {
  static PERMANENT<PADS> prototype;
  return *prototype;
}

int32_t Count(const PADS* p) { return GridWidget_Count(p); }

bool Pressed(const uint32_t* set, int32_t i) { return (set[i >> 5] >> (i & 31)) & 1u; }
void Press(uint32_t* set, int32_t i) { set[i >> 5] |= 1u << (i & 31); }

// A pad's colour mixes off and on by its level, brightened by its light.
ColourWord CellColour(GRIDWIDGET* grid, int32_t i, ColourWord off, ColourWord on, bool* lit) {
  PADS* p = static_cast<PADS*>(grid);
  *lit = p->level[i] > 0;
  return Colour_Brighten(Widget_MixColour(off, on, p->level[i]), 2 * p->lightByte[i]);
}

void DrawFrame(RenderDriver* d, const WidgetCell& cell, ColourWord colour) {
  Bitmap* frame = Widget_Bitmap(Class().images[0]);
  d->drawQuadrantBitmap(cell.x0, cell.y0, frame, cell.x1 - cell.x0, cell.y1 - cell.y0, colour, 3);
}

const GridWidgetLook kLook = {CellColour, DrawFrame, 0x808080u};

}  // namespace

PADS::PADS() {
  Widget_SetProcs(this, {"Pads", Widget_New<PADS>, Pads_Message, Pads_Draw, Pads_Process});
}

PADS::~PADS() = default;

bool Pads_IsRegistered() { return Class().registered; }

void Pads_RegisterClass() {
  PadsClass& k = Class();
  if (!Widget_LoadImages(k.images, kImageNames, 1)) return;
  PADS& p = Prototype();
  if (!Widget_StartAttributes(&p, 0)) return;
  GridWidget_AddLayoutAttributes(&p);
  GridWidget_AddCellAttributes(&p);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  k.registered = true;
}

intptr_t Pads_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  PADS* p = static_cast<PADS*>(window);
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      const WidgetVariable variables[] = {
          {&p->x, "x", 1, VARIABLE_WIDGET_OUTPUT, 0, nullptr},
          {&p->attack, "attack", 1, 0, 0, "0"},
          {&p->decay, "decay", 1, 0, 0, "0"},
          {&p->sustain, "sustain", 1, 0, 0, "1"},
          {&p->release, "release", 1, 0, 0, "0"},
          {&p->hold, "hold", 1, 0, 0, "0"},
          {&p->light, "light", 1, 0, 0, "0"},
      };
      if (!GridWidget_OnCreate(p, variables, int32_t(sizeof variables / sizeof variables[0]))) return 0;
      p->onPressed = OBJECT::addNotification(p, "onPressed", "On Pad pressed", "indices");
      p->onReleased = OBJECT::addNotification(p, "onReleased", "On Pad released", "indices");
      return Object_NotifyHost(window);
    }
    case MSG_WIDGET_ATTRIBUTES: {
      RuntimeExpression* const vars[] = {&p->x,       &p->attack, &p->decay, &p->sustain,
                                         &p->release, &p->hold,   &p->light};
      GridWidget_ApplyAttributes(p, vars, int32_t(sizeof vars / sizeof vars[0]));
      return 1;
    }
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_LBUTTONTRPLCLK:
    case MSG_MOUSEENTER: {
      PointerRecord* pointer = reinterpret_cast<PointerRecord*>(a);
      int32_t accepted = 0;
      intptr_t answer = Widget_TouchDown(p, &p->touch, message, pointer, p->capture, nullptr, nullptr, &accepted);
      if (accepted) {
        if (p->capture && message == MSG_LBUTTONTRPLCLK) Pointer_Capture(pointer, p);
        Pointer_SetUserData(pointer, WIDGET_NO_ELEMENT);
      }
      return answer;
    }
    default:
      return GridWidget_Message(window, message, a, b, c);
  }
}

void Pads_Process(WINDOW* window) {
  PADS* p = static_cast<PADS*>(window);
  OBJECT::resetNotifications(p);
  RuntimeExpression* vars[] = {&p->x, &p->attack, &p->decay, &p->sustain, &p->release, &p->hold, &p->light};
  for (RuntimeExpression* v : vars) {
    if (!Widget_HasStorage(v)) return;
  }
  RuntimeExpression::setCount(&p->x, Count(p));
  // The loops run to what x holds: a refused resize leaves smaller arrays.
  const int32_t n = Widget_Elements(&p->x, Count(p));
  uint32_t pressed[WIDGET_GRID_MAX / 32] = {};

  if (!(p->objectFlags & OBJECT_ASSIGNED)) {
    const int32_t top = GridWidget_TitleHeight(p);
    const int32_t W = p->rect.width, GH = p->rect.height - top;
    Rect screen;
    Window_GetScreenRect(p, &screen);
    for (PointerRecord* ptr = Window_GetFirstPointer(p); ptr; ptr = Pointer_GetNext(ptr)) {
      if (Pointer_GetOwnerTag(ptr) != WIDGET_CURSOR_TAG || W <= 0 || GH <= 0) continue;
      int32_t m = Pointer_GetScreenX(ptr) - screen.x;
      int32_t o = Pointer_GetScreenY(ptr) - screen.y - top;
      if (Pointer_GetUserData(ptr) != WIDGET_NO_ELEMENT && p->capture) {
        m = m < 0 ? 0 : (m > W - 1 ? W - 1 : m);
        o = o < 0 ? 0 : (o > GH - 1 ? GH - 1 : o);
      }
      if (m < 0 || m >= W || o < 0 || o >= GH) continue;
      int32_t t = m * p->column / W + (o * p->row / GH) * p->column;
      if (t >= n) continue;
      Press(pressed, t);
      Pointer_SetUserData(ptr, t);
    }
  }

  // Events are fired after the loop: a subscriber may change the grid.
  int16_t events[WIDGET_GRID_MAX];  // index, or -1 - index for a release
  int32_t eventCount = 0;
  EnvelopeParams e;
  e.now = Clock_Seconds();
  bool changed = false;
  // The current list only: the output pass compares it with what it sent.
  float* out = Widget_FreshFloats(&p->x);
  for (int32_t i = 0; i < n; i++) {
    e.attack = Widget_ReadCyclic(&p->attack, i, 0.0f);
    e.decay = Widget_ReadCyclic(&p->decay, i, 0.0f);
    e.sustain = Widget_ReadCyclic(&p->sustain, i, 1.0f);
    e.release = Widget_ReadCyclic(&p->release, i, 0.0f);
    e.hold = Widget_ReadCyclic(&p->hold, i, 0.0f);
    e.level = Physics_Finite(out[i]);
    bool now = Pressed(pressed, i), before = Pressed(p->pressedBefore, i);
    if (now && !before) {
      Envelope_Start(&p->envelopes[i], &e);
      events[eventCount++] = int16_t(i);
    } else if (!now && before) {
      Envelope_Release(&p->envelopes[i], &e);
      events[eventCount++] = int16_t(-1 - i);
    }
    float v = Envelope_Value(&p->envelopes[i], &e);
    if (out[i] != v) {
      out[i] = v;
      changed = true;
    }
  }
  if (changed) RuntimeExpression::markChanged(&p->x, 1, 0, 0);
  for (int32_t w = 0; w < WIDGET_GRID_MAX / 32; w++) p->pressedBefore[w] = pressed[w];

  bool redraw = false;
  for (int32_t i = 0; i < n; i++) {
    uint8_t lv = Widget_LevelByte(out[i]);
    int8_t lb = Widget_LightByte(Widget_ReadCyclic(&p->light, i, 0.0f));
    if (lv != p->level[i] || lb != p->lightByte[i]) redraw = true;
    p->level[i] = lv;
    p->lightByte[i] = lb;
  }
  if (redraw) OBJECT::redraw(p);

  const uint64_t serial = Window_GetSerial(p);
  for (int32_t k = 0; k < eventCount; k++) {
    if (!Window_IsAlive(p, serial)) return;
    int32_t index = events[k] >= 0 ? events[k] : -1 - events[k];
    Notification* note = events[k] >= 0 ? p->onPressed : p->onReleased;
    if (!note) continue;
    Parser_Value arg = Parser_MakeInt(index);
    note->frameFlag = 1;
    note->fire(&arg, nullptr, 1);
  }
}

void Pads_Draw(WINDOW* window, int32_t w, int32_t h) {
  GridWidget_Draw(static_cast<PADS*>(window), w, h, &kLook);
}
