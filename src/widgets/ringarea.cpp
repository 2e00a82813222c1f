#include "widgets/ringarea.h"

#include <cmath>
#include <cstring>

#include "graphics/bitmap.h"
#include "graphics/colour.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/mathtables.h"
#include "platform/permanent.h"
#include "runtime/runtime_windows.h"
#include "widgets/widget_testing.h"

namespace {

enum { IMG_BALL, IMG_MARK, IMG_COUNT };
const char* const kImageNames[IMG_COUNT] = {"object/area_button", "object/area_button_small"};

struct RingClass {
  Resource* images[IMG_COUNT] = {};
  int32_t bw = 0, bh = 0;
  WidgetGraphicsCache cache;
  bool registered = false;
};

RingClass& Class() {
  static RingClass c;
  return c;
}

RINGAREA& Prototype() {
  static PERMANENT<RINGAREA> prototype;
  return *prototype;
}

void Generate(WidgetGraphics* e, int32_t style) {
  const int32_t s = WidgetCache_Scale();
  const float r = float(e->size / 2 - 2);
  switch (style) {
    case 1:
      e->bitmaps[0] = Gfx_CreateGlowRingBitmap(e->size, r, true, false, s);
      break;
    case 2:
      e->bitmaps[0] = Gfx_CreateFilledRingBitmap(e->size, r, 2.0f, 0.5f, false, true, s);
      break;
    default:
      e->bitmaps[0] = Gfx_CreateDiscBitmap(e->size, r, 255, style == 3, true, s);
      break;
  }
}

void ApplySize(RINGAREA* w, Rect* r) {
  if (r->height < 128) r->height = 128;
  r->width = r->height;
  if (r->width != w->size) {
    WidgetCache_Release(&Class().cache, &w->graphics);
    w->size = r->width;
    w->graphics = WidgetCache_Acquire(&Class().cache, w->size);
  }
}

void ApplyBitmap(RINGAREA* w) {
  if (w->style == 0) {
    w->bitmapInUse.set("");
    Resources_Release(w->bitmapResource);
    w->bitmapResource = nullptr;
  } else if (w->style == 1 && std::strcmp(w->bitmap.c_str(), w->bitmapInUse.c_str()) != 0) {
    w->bitmapInUse.setString(&w->bitmap);
    Resources_Release(w->bitmapResource);
    w->bitmapResource = w->bitmap.length ? Resources_Get(w->bitmap.c_str()) : nullptr;
  }
}

float Attractor(const RuntimeExpression* v, int32_t k) {
  float a = Physics_Finite(v->outputFloats()[k], 0.5f);
  return a < -1.0f ? -1.0f : (a > 2.0f ? 2.0f : a);
}

int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

void HotData(OBJECT* widget, WidgetHotData* out, bool fieldsLoaded) {
  RINGAREA* w = static_cast<RINGAREA*>(widget);
  RuntimeExpression* const variables[] = {&w->x, &w->y, &w->z, &w->attractionX, &w->attractionY};
  for (RuntimeExpression* v : variables) out->variables[out->variableCount++] = v;
  out->fields[0] = &w->label;
  out->fields[1] = &w->velocity;
  out->fieldCount = 2;
  if (!fieldsLoaded) return;
  if (w->touch.count > 0 || w->velocity.x != 0.0f || w->velocity.y != 0.0f ||
      w->attractionX.outputCount > 0) {
    out->variables[out->variableCount++] = &w->attraction;
    out->variables[out->variableCount++] = &w->friction;
    out->variables[out->variableCount++] = &w->speed;
  }
}

}  // namespace

RINGAREA::RINGAREA() {
  Widget_SetProcs(this, {"RingArea", Widget_New<RINGAREA>, RingArea_Message, RingArea_Draw, RingArea_Process});
  nameLabel = svPomelBridge::LabelView_Create();
}

RINGAREA::~RINGAREA() {
  WidgetCache_Release(&Class().cache, &graphics);
  Resources_Release(bitmapResource);
  bitmapResource = nullptr;
  svPomelBridge::LabelView_Release(nameLabel);
}

bool RingArea_IsRegistered() { return Class().registered; }
WidgetGraphicsCache* RingArea_Cache() { return &Class().cache; }

void RingArea_RegisterClass() {
  RingClass& k = Class();
  if (!Widget_LoadImages(k.images, kImageNames, IMG_COUNT)) return;
  k.cache.generate = Generate;
  WidgetCache_AttachSkin(&k.cache, "object/ringarea.xml");
  k.bw = Widget_BitmapWidth(k.images[IMG_BALL]);
  k.bh = Widget_BitmapHeight(k.images[IMG_BALL]);
  RINGAREA& p = Prototype();
  if (!Widget_StartAttributes(&p, 0)) return;
  OBJECT::addIntAttribute(&p, "label", &p.label, 0, 3, 1, 0);
  OBJECT::addIntAttribute(&p, "color", &p.color, INT32_MIN, INT32_MAX, 1, 0);
  OBJECT::addIntAttribute(&p, "capture", &p.capture, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "style", &p.style, 0, 1, 1, 0);
  OBJECT::addTextAttribute(&p, "bitmap", &p.bitmap, 0);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  Widget_SetHotData(&p, HotData);
  k.registered = true;
}

intptr_t RingArea_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  RINGAREA* w = static_cast<RINGAREA*>(window);
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      w->color = 0x185A6D;
      w->drawColor = 0x185A6D;
      w->capture = 1;
      Widget_ClearTouch(&w->touch);
      const WidgetVariable variables[] = {
          {&w->x, "x", 1, VARIABLE_WIDGET_OUTPUT, 0, nullptr},
          {&w->y, "y", 1, VARIABLE_WIDGET_OUTPUT, 0, nullptr},
          {&w->z, "z", 1, VARIABLE_WIDGET_OUTPUT, 0, nullptr},
          {&w->attraction, "attraction", 1, 0, 0, "1"},
          {&w->friction, "friction", 1, 0, 0, "0.8"},
          {&w->speed, "speed", 1, 0, 0, "1"},
          {&w->attractionX, "attraction_x", RINGAREA_ATTRACTORS, 0, 0, "0.5"},
          {&w->attractionY, "attraction_y", RINGAREA_ATTRACTORS, 0, 0, "0.5"},
      };
      const int32_t count = int32_t(sizeof variables / sizeof variables[0]);
      if (!Widget_DeclareVariables(w, variables, count)) return 0;
      Widget_SetExpressions(variables, count);
      svPomelBridge::LabelView_SetPackedAlignment(w->nameLabel, 0x70);
      svPomelBridge::LabelView_SetPackedColor(w->nameLabel, 0x808080);
      cstring<8> key("color");
      Window_SetProperty(window, key, &w->color);
      Window_SetTransparent(window, 1);
      ApplySize(w, &w->rect);
      return Object_NotifyHost(window);
    }
    case MSG_DESTROY:
      Widget_ClearTouch(&w->touch);
      WidgetCache_Release(&Class().cache, &w->graphics);
      w->size = 0;
      Resources_Release(w->bitmapResource);
      w->bitmapResource = nullptr;
      return Object_Message(window, message, a, b, c);
    case MSG_SIZE:
      if (a) ApplySize(w, reinterpret_cast<Rect*>(a));
      return Object_Message(window, message, a, b, c);
    case MSG_XML_WRITE:
      return Widget_WriteXml(window, a);
    case MSG_XML_READ:
      if (!Widget_ReadXml(window, a)) return 0;
      Window_SetTransparent(window, 1);
      Window_SendMessage(window, MSG_WIDGET_ATTRIBUTES, 0, 0, 0);
      return Object_Message(window, message, a, b, c);
    case MSG_WIDGET_ATTRIBUTES: {
      w->drawColor = uint32_t(w->color);
      Rect r = w->rect;
      ApplySize(w, &r);
      Widget_ResizeTo(w, r);
      ApplyBitmap(w);
      OBJECT::redraw(w);
      return 1;
    }
    case MSG_MOUSEMOVE: {
      PointerRecord* p = reinterpret_cast<PointerRecord*>(a);
      if (!Pointer_IsLive(p) || Pointer_GetOwnerTag(p) != WIDGET_CURSOR_TAG) return 0;
      OBJECT::redraw(w);
      return 1;
    }
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_MOUSEENTER:
      return Widget_TouchDown(w, &w->touch, message, reinterpret_cast<PointerRecord*>(a), w->capture, nullptr,
                              nullptr, nullptr);
    case MSG_LBUTTONUP:
    case MSG_MOUSELEAVE:
      return Widget_TouchUp(w, &w->touch, message, reinterpret_cast<PointerRecord*>(a), w->capture);
    default:
      return Object_Message(window, message, a, b, c);
  }
}

void RingArea_Process(WINDOW* window) {
  RINGAREA* w = static_cast<RINGAREA*>(window);
  RingClass& k = Class();
  const int32_t width = w->rect.width, height = w->rect.height;
  const int32_t tx = width - k.bw, ty = height - k.bh;
  Widget_PrefetchAhead(w);
  if (!Widget_HasStorage(&w->x) || !Widget_HasStorage(&w->y) || !Widget_HasStorage(&w->z) ||
      !Widget_HasStorage(&w->attractionX) || !Widget_HasStorage(&w->attractionY))
    return;
  // The values the expressions (or scripts) produced.
  int32_t n = w->attractionX.outputCount < w->attractionY.outputCount ? w->attractionX.outputCount : w->attractionY.outputCount;
  if (n > RINGAREA_ATTRACTORS) n = RINGAREA_ATTRACTORS;
  if (n < 0) n = 0;
  if (w->objectFlags & OBJECT_ASSIGNED) w->velocity = {0.0f, 0.0f};
  PhysicsVec P{Widget_ReadFloat(&w->x, 0.0f), Widget_ReadFloat(&w->y, 0.0f)};
  // The parameters are read where the step needs them (a parameter without
  // storage gives its default).
  float attraction = 1.0f;
  if (n > 0 || Widget_FirstPointer(w)) attraction = Widget_ReadFloat(&w->attraction, 1.0f);
  PointerRecord* firstPointer = Widget_FirstPointer(w);
  Rect screen{};
  if (firstPointer) Window_GetScreenRect(w, &screen);
  double sx = 0.0, sy = 0.0;
  int32_t cursors = 0;
  for (PointerRecord* p = Widget_CursorFrom(firstPointer); p; p = Widget_CursorFrom(p->next)) {
    sx += double(Pointer_GetScreenX(p) - screen.x - k.bw / 2);
    sy += double(ty - (Pointer_GetScreenY(p) - screen.y - k.bh / 2));
    cursors++;
  }
  if (cursors) {
    float u = float(sx / cursors) / float(tx > 0 ? tx : 1) - 0.5f;
    float v = float(sy / cursors) / float(ty > 0 ? ty : 1) - 0.5f;
    Physics_ClampVector(&u, &v, 0.5f);
    Physics_ApplyForce(&w->velocity, u + 0.5f - P.x, v + 0.5f - P.y, attraction);
  } else {
    for (int32_t i = 0; i < n; i++) {
      Physics_ApplyForce(&w->velocity, Attractor(&w->attractionX, i) - P.x, Attractor(&w->attractionY, i) - P.y,
                         attraction);
    }
  }
  // At rest with no force nothing moves.
  if (cursors || n > 0 || !Physics_AtRest(P, w->velocity, false)) {
    Physics_MassSpringStep(&P, &w->velocity, Widget_ReadFloat(&w->friction, 0.8f), false,
                           Widget_ReadFloat(&w->speed, 1.0f), nullptr, nullptr);
  }
  float u = P.x - 0.5f, v = P.y - 0.5f;
  Physics_ClampVector(&u, &v, 0.5f);
  Widget_WriteOutput(&w->x, 0, Math_Clamp(u + 0.5f, 0.0f, 1.0f));
  Widget_WriteOutput(&w->y, 0, Math_Clamp(v + 0.5f, 0.0f, 1.0f));
  float zNow = Widget_ReadFloat(&w->z, 0.0f);
  if ((zNow != 0.0f) != (cursors > 0)) Widget_WriteOutput(&w->z, 0, cursors ? 1.0f : 0.0f);

  bool changed = n != w->markCount;
  for (int32_t i = 0; i < n; i++) {
    int32_t mx = ClampInt(Math_FloatToInt(float(tx) * Attractor(&w->attractionX, i)), -k.bw, width);
    int32_t my = ClampInt(Math_FloatToInt(float(ty) * Attractor(&w->attractionY, i)), -k.bh, height);
    if (mx != w->marks[i][0] || my != w->marks[i][1]) changed = true;
    w->marks[i][0] = mx;
    w->marks[i][1] = my;
  }
  w->markCount = n;
  int32_t bx = Math_FloatToInt(float(tx) * Widget_ReadFloat(&w->x, 0.0f));
  int32_t by = ty - Math_FloatToInt(float(ty) * Widget_ReadFloat(&w->y, 0.0f));
  if (bx != w->ball[0] || by != w->ball[1]) changed = true;
  w->ball[0] = bx;
  w->ball[1] = by;
  if (changed) OBJECT::redraw(w);
}

void RingArea_Draw(WINDOW* window, int32_t width, int32_t height) {
  RINGAREA* w = static_cast<RINGAREA*>(window);
  RingClass& k = Class();
  RenderDriver* d = Render_Driver();
  WidgetGraphics* e = d ? WidgetCache_Use(&k.cache, w->graphics) : nullptr;
  if (!d || !e || !e->bitmaps[0]) return;
  uint32_t c = w->drawColor;
  int32_t style = k.cache.style;
  if (style == 0 || style == 3) c = Colour_Multiply(c, 0x303030);
  d->drawQuadrantBitmap(0, 0, e->bitmaps[0], width, height, c, 3);
  const int32_t bcx = w->ball[0] + k.bw / 2, bcy = w->ball[1] + k.bh / 2;
  Bitmap* mark = Widget_Bitmap(k.images[IMG_MARK]);
  for (int32_t i = 0; i < w->markCount; i++) {
    int32_t mx = k.bw / 2 + w->marks[i][0], my = height - w->marks[i][1] - k.bh / 2;
    if (mark) d->drawBitmap(mx - 8, my - 8, mark, 0xBF808080u, 0);
    d->drawLineAlt(mx, my, bcx, bcy, 0x808000u);
  }
  Rect screen;
  Window_GetScreenRect(w, &screen);
  for (PointerRecord* p = Window_GetFirstPointer(w); p; p = Pointer_GetNext(p)) {
    if (Pointer_GetOwnerTag(p) != WIDGET_CURSOR_TAG) continue;
    d->drawLine(Pointer_GetScreenX(p) - screen.x, Pointer_GetScreenY(p) - screen.y, bcx, bcy, 0x808080u);
  }
  Bitmap* custom = w->style == 1 ? Widget_Bitmap(w->bitmapResource) : nullptr;
  if (custom) {
    int32_t iw = Widget_BitmapWidth(w->bitmapResource), ih = Widget_BitmapHeight(w->bitmapResource);
    int32_t fw = k.bw, fh = k.bw;
    if (iw > 0 && ih > 0) {
      if (iw >= ih) fh = int32_t(int64_t(k.bw) * ih / iw);
      else fw = int32_t(int64_t(k.bw) * iw / ih);
    }
    d->drawBitmapStretched(w->ball[0] + (k.bw - fw) / 2, w->ball[1] + (k.bw - fh) / 2, custom, fw, fh,
                           0x3F808080u, 0x10);
  } else if (Bitmap* ball = Widget_Bitmap(k.images[IMG_BALL])) {
    d->drawBitmap(w->ball[0], w->ball[1], ball, 0xBF808080u, 0);
  }
  if (w->label) {
    int32_t size = Window_FontSize(Window_GetFont(w));
    if (size > 0) svPomelBridge::LabelView_SetFontSize(w->nameLabel, size);
    if (svPomelBridge::LabelView_GetText(w->nameLabel) != w->name())
      svPomelBridge::LabelView_SetText(w->nameLabel, w->name());
    svPomelBridge::LabelView_SetBounds(w->nameLabel, 0, 0, width, height);
    svPomelBridge::LabelView_Draw(w->nameLabel, 0, 0);
  }
}
