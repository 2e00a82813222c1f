#include "widgets/switches.h"

#include "graphics/render.h"
#include "graphics/resources.h"
#include "runtime/runtime_windows.h"
#include "script/value.h"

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
  static SWITCHES prototype;
  return prototype;
}

constexpr uint32_t kGrey = 0x808080u;

int32_t Count(const SWITCHES* s) { return s->row * s->column; }
int32_t TitleHeight(SWITCHES* s) { return (s->label & 1) ? Widget_TitleStripHeight(s) : 0; }

void ApplyMinimumSize(SWITCHES* s, Rect* r) {
  Widget_GridMinimumSize(s, r, 24, 24, s->column, s->row, 0, TitleHeight(s));
}

void EnforceMinimumSize(SWITCHES* s) {
  Rect r = s->rect;
  ApplyMinimumSize(s, &r);
  if (r.width != s->rect.width || r.height != s->rect.height) Window_Resize(s, r.width, r.height, 1);
}

int32_t ColorsAccessor(WINDOW* w, Parser_Value* values, int32_t* count, int32_t mode) {
  SWITCHES* s = static_cast<SWITCHES*>(w);
  return WidgetColors_Access(s, &s->colors, s->multicolor, values, count, mode);
}

int32_t LabelsAccessor(WINDOW* w, Parser_Value* values, int32_t* count, int32_t mode) {
  SWITCHES* s = static_cast<SWITCHES*>(w);
  return WidgetLabels_Access(s, &s->labels, s->multilabel, values, count, mode);
}

void ApplyAttributes(SWITCHES* s) {
  s->drawOff = ColourWord(s->color[0]);
  s->drawOn = ColourWord(s->color[1]);
  int32_t n = Count(s);
  RuntimeExpression::resize(&s->x, n, 0);
  RuntimeExpression::resize(&s->light, n, 0);
  WidgetColors_Size(&s->colors, s->multicolor, n);
  WidgetLabels_Size(&s->labels, s->multilabel, n);
  WidgetImages_Apply(&s->images, s->style, s->bitmapOff.c_str(), s->bitmapOn.c_str());
  Window_SetTransparent(s, s->style > 0 ? 1 : 0);
  OBJECT::redraw(s);
}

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

}  // namespace

SWITCHES::SWITCHES() {
  text.set("Switches");
  createProc = Switches_Create;
  destroyProc = Switches_Delete;
  messageProc = Switches_Message;
  paintProc = Switches_Draw;
  process = Switches_Process;
  nameLabel = svPomelBridge::LabelView_Create();
  cellLabel = svPomelBridge::LabelView_Create();
}

SWITCHES::~SWITCHES() {
  WidgetImages_Release(&images);
  WidgetLabels_Free(&labels);
  WidgetColors_Free(&colors);
  svPomelBridge::LabelView_Release(cellLabel);
  svPomelBridge::LabelView_Release(nameLabel);
}

bool Switches_IsRegistered() { return Class().registered; }
int32_t Switches_BandSize() { return Class().band; }

void Switches_RegisterClass() {
  SwitchesClass& k = Class();
  if (!Widget_LoadImages(k.images, kImageNames, IMG_COUNT)) return;
  k.band = Widget_BitmapWidth(k.images[IMG_UPPER_LEFT]);
  SWITCHES& p = Prototype();
  delete p.attributes;
  p.attributes = new ATTRIBUTE_LIST();
  if (!p.attributes) return;
  OBJECT::addCommonAttributes(&p, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "label", &p.label, 0, 3, 1, 0);
  OBJECT::addIntAttribute(&p, "column", &p.column, 1, 16, 1, 0);
  OBJECT::addIntAttribute(&p, "row", &p.row, 1, 16, 1, 0);
  OBJECT::addIntAttribute(&p, "color", p.color, INT32_MIN, INT32_MAX, 2, 0);
  OBJECT::addIntAttribute(&p, "radio", &p.radio, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "paint", &p.paint, 0, 1, 1, 0);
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

WINDOW* Switches_Create() {
  SWITCHES* s = new SWITCHES();
  if (!s) return nullptr;
  Object_UseClassProcs(s);
  return s;
}

void Switches_Delete(WINDOW* window) {
  if (window) delete window;
}

intptr_t Switches_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  SWITCHES* s = static_cast<SWITCHES*>(window);
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      s->color[0] = 0x0D343F;
      s->color[1] = 0x185A6D;
      s->drawOff = 0x0D343F;
      s->drawOn = 0x185A6D;
      s->row = 1;
      s->column = 1;
      s->capture = 1;
      Widget_ClearTouch(&s->touch);
      if (!OBJECT::declareVariable(s, &s->x, "x", 1, VARIABLE_WIDGET_OUTPUT, 0)) return 0;
      if (!OBJECT::declareVariable(s, &s->light, "light", 1, 0, 0)) return 0;
      RuntimeExpression::setExpression(&s->light, "0");
      ApplyMinimumSize(s, &s->rect);
      return Object_NotifyHost(window);
    }
    case MSG_DESTROY:
      Widget_ClearTouch(&s->touch);
      WidgetImages_Release(&s->images);
      return Object_Message(window, message, a, b, c);
    case MSG_SIZE:
      if (a) ApplyMinimumSize(s, reinterpret_cast<Rect*>(a));
      return Object_Message(window, message, a, b, c);
    case MSG_SETFONT:
      if (s->multilabel) OBJECT::redraw(s);
      return Object_Message(window, message, a, b, c);
    case MSG_XML_READ:
      if (!Widget_ReadXml(window, a)) return 0;
      Window_SendMessage(window, MSG_WIDGET_ATTRIBUTES, 0, 0, 0);
      return Object_Message(window, message, a, b, c);
    case MSG_XML_WRITE:
      return Widget_WriteXml(window, a);
    case MSG_WIDGET_ATTRIBUTES:
      ApplyAttributes(s);
      EnforceMinimumSize(s);
      return 1;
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
    case MSG_LBUTTONUP:
    case MSG_MOUSELEAVE:
      return Widget_TouchUp(s, &s->touch, message, reinterpret_cast<PointerRecord*>(a), s->capture);
    default:
      return Object_Message(window, message, a, b, c);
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
  SWITCHES* s = static_cast<SWITCHES*>(window);
  SwitchesClass& k = Class();
  RenderDriver* d = Render_Driver();
  if (!d) return;
  int32_t top = 0;
  if (s->label & 1) {
    Widget_DrawTitleStrip(s, s->nameLabel, w);
    top = Widget_TitleStripHeight(s);
  }
  const int32_t GH = h - top;
  const int32_t n = Widget_Elements(&s->x, Count(s));
  const ColourWord offBase = Colour_Brighten(s->drawOff, -10);
  const ColourWord onColour = Colour_Brighten(s->drawOn, 32);
  const int32_t C = k.band;
  int32_t fontSize = Window_FontSize(Window_GetFont(s));
  cstring<16> number;
  for (int32_t i = 0; i < n; i++) {
    WidgetCell cell = Widget_GridCell(0, top, w, GH, s->row, s->column, i / s->column, i % s->column);
    int32_t cw = cell.x1 - cell.x0, ch = cell.y1 - cell.y0;
    ColourWord off = offBase;
    if (s->multicolor && s->colors.colors && s->colors.count > 0) off = s->colors.colors[i % s->colors.count];
    bool isOn = IsOn(s->drawnOn, i);
    ColourWord colour = Colour_Brighten(isOn ? onColour : off, 2 * s->lightByte[i]);
    if (s->style == 0) {
      Bitmap* bottom = Widget_Bitmap(k.images[(ch & 1) ? IMG_LOWER_LEFT_ODD : IMG_LOWER_LEFT_EVEN]);
      d->drawQuadrantBitmap(cell.x0, cell.y0, Widget_Bitmap(k.images[IMG_UPPER_LEFT]), cw, C, colour, 1);
      d->drawQuadrantBitmap(cell.x0, cell.y0 + C, Widget_Bitmap(k.images[IMG_LEFT]), cw, ch - 2 * C, colour, 1);
      d->drawQuadrantBitmap(cell.x0, cell.y1 - C, bottom, cw, C, colour, 1);
    } else {
      Resource* image = isOn ? s->images.on : s->images.off;
      Widget_DrawImageFit(Widget_Bitmap(image), cell.x0, cell.y0, cw, ch, s->style == 2 ? colour : 0);
    }
    if (s->label & 2) {
      number.printf("%d", i);
      Widget_DrawCentredText(s->cellLabel, number.c_str(), cell.x0, cell.y0, cw, ch, 0, fontSize);
    }
    if (s->multilabel && s->labels.texts && i < s->labels.count) {
      Widget_DrawCentredText(s->cellLabel, s->labels.texts[i].c_str(), cell.x0, cell.y0, cw, ch, kGrey, fontSize);
    }
  }
}
