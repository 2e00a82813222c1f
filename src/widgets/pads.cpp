#include "widgets/pads.h"

#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/host/clock.h"
#include "runtime/runtime_windows.h"
#include "script/value.h"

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
  static PADS prototype;
  return prototype;
}

constexpr uint32_t kGrey = 0x808080u;

int32_t Count(const PADS* p) { return p->row * p->column; }
int32_t TitleHeight(PADS* p) { return (p->label & 1) ? Widget_TitleStripHeight(p) : 0; }

void ApplyMinimumSize(PADS* p, Rect* r) {
  Widget_GridMinimumSize(p, r, 24, 24, p->column, p->row, 0, TitleHeight(p));
}

void EnforceMinimumSize(PADS* p) {
  Rect r = p->rect;
  ApplyMinimumSize(p, &r);
  if (r.width != p->rect.width || r.height != p->rect.height) Window_Resize(p, r.width, r.height, 1);
}

int32_t ColorsAccessor(WINDOW* w, Parser_Value* values, int32_t* count, int32_t mode) {
  PADS* p = static_cast<PADS*>(w);
  return WidgetColors_Access(p, &p->colors, p->multicolor, values, count, mode);
}

int32_t LabelsAccessor(WINDOW* w, Parser_Value* values, int32_t* count, int32_t mode) {
  PADS* p = static_cast<PADS*>(w);
  return WidgetLabels_Access(p, &p->labels, p->multilabel, values, count, mode);
}

bool Declare(PADS* p) {
  if (!OBJECT::declareVariable(p, &p->x, "x", 1, VARIABLE_WIDGET_OUTPUT, 0)) return false;
  struct Param {
    RuntimeExpression* v;
    const char* name;
    const char* expression;
  } params[] = {{&p->attack, "attack", "0"},   {&p->decay, "decay", "0"}, {&p->sustain, "sustain", "1"},
                {&p->release, "release", "0"}, {&p->hold, "hold", "0"},   {&p->light, "light", "0"}};
  for (const Param& q : params) {
    if (!OBJECT::declareVariable(p, q.v, q.name, 1, 0, 0)) return false;
  }
  for (const Param& q : params) RuntimeExpression::setExpression(q.v, q.expression);
  return true;
}

void ApplyAttributes(PADS* p) {
  p->drawOff = ColourWord(p->color[0]);
  p->drawOn = ColourWord(p->color[1]);
  int32_t n = Count(p);
  RuntimeExpression* vars[] = {&p->x, &p->attack, &p->decay, &p->sustain, &p->release, &p->hold, &p->light};
  for (RuntimeExpression* v : vars) RuntimeExpression::resize(v, n, 0);
  WidgetColors_Size(&p->colors, p->multicolor, n);
  WidgetLabels_Size(&p->labels, p->multilabel, n);
  WidgetImages_Apply(&p->images, p->style, p->bitmapOff.c_str(), p->bitmapOn.c_str());
  Window_SetTransparent(p, p->style > 0 ? 1 : 0);
  OBJECT::redraw(p);
}

bool Pressed(const uint32_t* set, int32_t i) { return (set[i >> 5] >> (i & 31)) & 1u; }
void Press(uint32_t* set, int32_t i) { set[i >> 5] |= 1u << (i & 31); }

}  // namespace

PADS::PADS() {
  text.set("Pads");
  createProc = Pads_Create;
  destroyProc = Pads_Delete;
  messageProc = Pads_Message;
  paintProc = Pads_Draw;
  process = Pads_Process;
  nameLabel = svPomelBridge::LabelView_Create();
  cellLabel = svPomelBridge::LabelView_Create();
}

PADS::~PADS() {
  WidgetImages_Release(&images);
  WidgetLabels_Free(&labels);
  WidgetColors_Free(&colors);
  svPomelBridge::LabelView_Release(cellLabel);
  svPomelBridge::LabelView_Release(nameLabel);
}

bool Pads_IsRegistered() { return Class().registered; }

void Pads_RegisterClass() {
  PadsClass& k = Class();
  if (!Widget_LoadImages(k.images, kImageNames, 1)) return;
  PADS& p = Prototype();
  delete p.attributes;
  p.attributes = new ATTRIBUTE_LIST();
  if (!p.attributes) return;
  OBJECT::addCommonAttributes(&p, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "label", &p.label, 0, 3, 1, 0);
  OBJECT::addIntAttribute(&p, "column", &p.column, 1, 16, 1, 0);
  OBJECT::addIntAttribute(&p, "row", &p.row, 1, 16, 1, 0);
  OBJECT::addIntAttribute(&p, "color", p.color, INT32_MIN, INT32_MAX, 2, 0);
  OBJECT::addIntAttribute(&p, "capture", &p.capture, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "multicolor", &p.multicolor, 0, 1, 1, 0);
  OBJECT::addAccessorAttribute(&p, "colors", ColorsAccessor, ATTRIBUTE_SCRIPT_ONLY);
  OBJECT::addIntAttribute(&p, "multilabel", &p.multilabel, 0, 1, 1, 0);
  OBJECT::addAccessorAttribute(&p, "labels", LabelsAccessor, ATTRIBUTE_SCRIPT_ONLY);
  OBJECT::addIntAttribute(&p, "style", &p.style, 0, 2, 1, 0);
  OBJECT::addTextAttribute(&p, "bitmap_off", &p.bitmapOff, 0);
  OBJECT::addTextAttribute(&p, "bitmap_on", &p.bitmapOn, 0);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  k.registered = true;
}

WINDOW* Pads_Create() {
  PADS* p = new PADS();
  if (!p) return nullptr;
  Object_UseClassProcs(p);
  return p;
}

void Pads_Delete(WINDOW* window) {
  if (window) delete window;
}

intptr_t Pads_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  PADS* p = static_cast<PADS*>(window);
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      p->color[0] = 0x0D343F;
      p->color[1] = 0x185A6D;
      p->drawOff = 0x0D343F;
      p->drawOn = 0x185A6D;
      p->row = 1;
      p->column = 1;
      p->capture = 1;
      Widget_ClearTouch(&p->touch);
      if (!Declare(p)) return 0;
      ApplyMinimumSize(p, &p->rect);
      p->onPressed = OBJECT::addNotification(p, "onPressed", "On Pad pressed", "indices");
      p->onReleased = OBJECT::addNotification(p, "onReleased", "On Pad released", "indices");
      return Object_NotifyHost(window);
    }
    case MSG_DESTROY:
      Widget_ClearTouch(&p->touch);
      WidgetImages_Release(&p->images);
      return Object_Message(window, message, a, b, c);
    case MSG_SIZE:
      if (a) ApplyMinimumSize(p, reinterpret_cast<Rect*>(a));
      return Object_Message(window, message, a, b, c);
    case MSG_SETFONT:
      if (p->multilabel) OBJECT::redraw(p);
      return Object_Message(window, message, a, b, c);
    case MSG_XML_READ:
      if (!Widget_ReadXml(window, a)) return 0;
      Window_SendMessage(window, MSG_WIDGET_ATTRIBUTES, 0, 0, 0);
      return Object_Message(window, message, a, b, c);
    case MSG_XML_WRITE:
      return Widget_WriteXml(window, a);
    case MSG_WIDGET_ATTRIBUTES:
      ApplyAttributes(p);
      EnforceMinimumSize(p);
      return 1;
    case MSG_MOUSEMOVE:
      return 1;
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
    case MSG_LBUTTONUP:
    case MSG_MOUSELEAVE:
      return Widget_TouchUp(p, &p->touch, message, reinterpret_cast<PointerRecord*>(a), p->capture);
    default:
      return Object_Message(window, message, a, b, c);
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
    const int32_t top = TitleHeight(p);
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
  PADS* p = static_cast<PADS*>(window);
  RenderDriver* d = Render_Driver();
  if (!d) return;
  int32_t top = 0;
  if (p->label & 1) {
    Widget_DrawTitleStrip(p, p->nameLabel, w);
    top = Widget_TitleStripHeight(p);
  }
  const int32_t GH = h - top;
  const int32_t n = Widget_Elements(&p->x, Count(p));
  const ColourWord offBase = Colour_Brighten(p->drawOff, -10);
  const ColourWord on = Colour_Brighten(p->drawOn, 32);
  Bitmap* frame = Widget_Bitmap(Class().images[0]);
  int32_t fontSize = Window_FontSize(Window_GetFont(p));
  cstring<16> number;
  for (int32_t i = 0; i < n; i++) {
    int32_t r = i / p->column, c = i % p->column;
    WidgetCell cell = Widget_GridCell(0, top, w, GH, p->row, p->column, r, c);
    int32_t cw = cell.x1 - cell.x0, ch = cell.y1 - cell.y0;
    ColourWord off = offBase;
    if (p->multicolor && p->colors.colors && p->colors.count > 0) off = p->colors.colors[i % p->colors.count];
    ColourWord colour = Colour_Brighten(Widget_MixColour(off, on, p->level[i]), 2 * p->lightByte[i]);
    if (p->style == 0) {
      d->drawQuadrantBitmap(cell.x0, cell.y0, frame, cw, ch, colour, 3);
    } else {
      Resource* image = p->level[i] > 0 ? p->images.on : p->images.off;
      Widget_DrawImageFit(Widget_Bitmap(image), cell.x0, cell.y0, cw, ch, p->style == 2 ? colour : 0);
    }
    if (p->label & 2) {
      number.printf("%d", i);
      Widget_DrawCentredText(p->cellLabel, number.c_str(), cell.x0, cell.y0, cw, ch, kGrey, fontSize);
    }
    if (p->multilabel && p->labels.texts && i < p->labels.count) {
      Widget_DrawCentredText(p->cellLabel, p->labels.texts[i].c_str(), cell.x0, cell.y0, cw, ch, kGrey, fontSize);
    }
  }
}
