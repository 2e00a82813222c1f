#include "widgets/switches.h"

#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/permanent.h"
#include "runtime/runtime_windows.h"
#include "script/value.h"
#include "widgets/widget_testing.h"

namespace {

enum { IMG_UPPER_LEFT, IMG_LEFT, IMG_LOWER_LEFT_ODD, IMG_LOWER_LEFT_EVEN, IMG_COUNT };
const char* const kImageNames[IMG_COUNT] = {"object/switch_upperleft", "object/switch_left",
                                            "object/switch_lowerleft_1", "object/switch_lowerleft_0"};

struct SwitchesClass {
  Resource* images[IMG_COUNT] = {};
  int32_t band = 0;
  bool registered = false;
};

SwitchesClass& Class() {
  static SwitchesClass c;
  return c;
}

SWITCHES& Prototype() {
  static PERMANENT<SWITCHES> prototype;
  return *prototype;
}

int32_t Count(const SWITCHES* s) { return GridWidget_Count(s); }

// A press or a move at a window point.
void Hit(SWITCHES* s, int32_t px, int32_t py, bool press) {
  int32_t GH = s->rect.height, W = s->rect.width;
  if (s->label & 1) {
    int32_t strip = Widget_TitleStripHeight(s);
    py -= strip;
    GH -= strip;
  }
  if (px < 0 || px >= W || py < 0 || py >= GH) return;
  int32_t i = s->column * (py * s->row / GH) + px * s->column / W;
  // The variable may hold fewer values than the grid when the budget
  // refused a resize.
  const int32_t n = Widget_Elements(&s->x, Count(s));
  if (i >= n) return;
  // The current list only: the output pass compares it with what it sent.
  float* out = Widget_FreshFloats(&s->x);
  bool changed = false;
  auto set = [&](int32_t k, float v) {
    if (out[k] != v) changed = true;
    out[k] = v;
  };
  if (s->radio) {
    for (int32_t k = 0; k < n; k++) set(k, k == i ? 1.0f : 0.0f);
  } else if (!s->paint || (press && s->touch.count == 0)) {
    float v = out[i] <= 0.0f ? 1.0f : 0.0f;
    set(i, v);
    s->paintValue = v;
  } else {
    set(i, s->paintValue);
  }
  if (changed) RuntimeExpression::markChanged(&s->x, 1, 0, 0);
}

void WindowPoint(SWITCHES* s, PointerRecord* pointer, int32_t* px, int32_t* py) {
  Rect screen;
  Window_GetScreenRect(s, &screen);
  *px = Pointer_GetScreenX(pointer) - screen.x;
  *py = Pointer_GetScreenY(pointer) - screen.y;
}

bool IsOn(const uint32_t* set, int32_t i) { return (set[i >> 5] >> (i & 31)) & 1u; }

// A switch shows the on colour while on, brightened by its light.
ColourWord CellColour(GRIDWIDGET* grid, int32_t i, ColourWord off, ColourWord on, bool* lit) {
  SWITCHES* s = static_cast<SWITCHES*>(grid);
  *lit = IsOn(s->drawnOn, i);
  return Colour_Brighten(*lit ? on : off, 2 * s->lightByte[i]);
}

// The frame of style 0: the upper band, the stretched middle and the lower
// band, whose image follows the parity of the cell's height.
void DrawFrame(RenderDriver* d, const WidgetCell& cell, ColourWord colour) {
  SwitchesClass& k = Class();
  const int32_t C = k.band;
  const int32_t cw = cell.x1 - cell.x0, ch = cell.y1 - cell.y0;
  Bitmap* bottom = Widget_Bitmap(k.images[(ch & 1) ? IMG_LOWER_LEFT_ODD : IMG_LOWER_LEFT_EVEN]);
  d->drawQuadrantBitmap(cell.x0, cell.y0, Widget_Bitmap(k.images[IMG_UPPER_LEFT]), cw, C, colour, 1);
  d->drawQuadrantBitmap(cell.x0, cell.y0 + C, Widget_Bitmap(k.images[IMG_LEFT]), cw, ch - 2 * C, colour, 1);
  d->drawQuadrantBitmap(cell.x0, cell.y1 - C, bottom, cw, C, colour, 1);
}

const GridWidgetLook kLook = {CellColour, DrawFrame, 0};

}  // namespace

SWITCHES::SWITCHES() {
  Widget_SetProcs(this, {"Switches", Widget_New<SWITCHES>, Switches_Message, Switches_Draw, Switches_Process});
}

SWITCHES::~SWITCHES() = default;

bool Switches_IsRegistered() { return Class().registered; }

void Switches_RegisterClass() {
  SwitchesClass& k = Class();
  if (!Widget_LoadImages(k.images, kImageNames, IMG_COUNT)) return;
  k.band = Widget_BitmapWidth(k.images[IMG_UPPER_LEFT]);
  SWITCHES& p = Prototype();
  if (!Widget_StartAttributes(&p, 0)) return;
  GridWidget_AddLayoutAttributes(&p);
  OBJECT::addIntAttribute(&p, "radio", &p.radio, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "paint", &p.paint, 0, 1, 1, 0);
  GridWidget_AddCellAttributes(&p);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  k.registered = true;
}

intptr_t Switches_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  SWITCHES* s = static_cast<SWITCHES*>(window);
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      const WidgetVariable variables[] = {
          {&s->x, "x", 1, VARIABLE_WIDGET_OUTPUT, 0, nullptr},
          {&s->light, "light", 1, 0, 0, "0"},
      };
      if (!GridWidget_OnCreate(s, variables, int32_t(sizeof variables / sizeof variables[0]))) return 0;
      return Object_NotifyHost(window);
    }
    case MSG_WIDGET_ATTRIBUTES: {
      RuntimeExpression* const vars[] = {&s->x, &s->light};
      GridWidget_ApplyAttributes(s, vars, int32_t(sizeof vars / sizeof vars[0]));
      return 1;
    }
    case MSG_MOUSEMOVE: {
      PointerRecord* pointer = reinterpret_cast<PointerRecord*>(a);
      if (s->paint && Pointer_IsLive(pointer) && Pointer_GetOwnerTag(pointer) == WIDGET_CURSOR_TAG) {
        int32_t px, py;
        WindowPoint(s, pointer, &px, &py);
        Hit(s, px, py, false);
      }
      return 1;
    }
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_LBUTTONTRPLCLK: {
      PointerRecord* pointer = reinterpret_cast<PointerRecord*>(a);
      if (!Pointer_IsLive(pointer)) return 0;
      uint32_t tag = Pointer_GetOwnerTag(pointer);
      if ((tag != 0 && tag != WIDGET_CURSOR_TAG) || !(Pointer_GetFlags(pointer) & PF_LEFT)) return 0;
      if (s->capture) Pointer_Capture(pointer, s);
      Pointer_SetOwnerTag(pointer, WIDGET_CURSOR_TAG);
      int32_t px, py;
      WindowPoint(s, pointer, &px, &py);
      Hit(s, px, py, true);
      s->touch.count++;
      s->objectFlags = (s->objectFlags | OBJECT_TOUCHED) & ~OBJECT_ASSIGNED;
      return 1;
    }
    default:
      return GridWidget_Message(window, message, a, b, c);
  }
}

void Switches_Process(WINDOW* window) {
  SWITCHES* s = static_cast<SWITCHES*>(window);
  if (!Widget_HasStorage(&s->x) || !Widget_HasStorage(&s->light)) return;
  RuntimeExpression::setCount(&s->x, Count(s));
  const int32_t n = Widget_Elements(&s->x, Count(s));
  const float* out = Widget_FreshFloats(&s->x);
  uint32_t on[WIDGET_GRID_MAX / 32] = {};
  bool lightChanged = false;
  for (int32_t i = 0; i < n; i++) {
    int8_t lb = Widget_LightByte(Widget_ReadCyclic(&s->light, i, 0.0f));
    if (lb != s->lightByte[i]) lightChanged = true;
    s->lightByte[i] = lb;
    if (out[i] != 0.0f) on[i >> 5] |= 1u << (i & 31);
  }
  bool onChanged = false;
  for (int32_t w = 0; w < WIDGET_GRID_MAX / 32; w++) {
    if (on[w] != s->drawnOn[w]) onChanged = true;
    s->drawnOn[w] = on[w];
  }
  if (onChanged || lightChanged) OBJECT::redraw(s);
}

void Switches_Draw(WINDOW* window, int32_t w, int32_t h) {
  GridWidget_Draw(static_cast<SWITCHES*>(window), w, h, &kLook);
}
