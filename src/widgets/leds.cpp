#include "widgets/leds.h"

#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/mathtables.h"
#include "platform/permanent.h"
#include "runtime/runtime_windows.h"
#include "script/value.h"
#include "widgets/widget_testing.h"

namespace {

const char* const kImageNames[] = {"object/led"};

struct LedsClass {
  Resource* images[1] = {};
  bool registered = false;
};

LedsClass& Class() {
  static LedsClass c;
  return c;
}

LEDS& Prototype() {
  static PERMANENT<LEDS> prototype;
  return *prototype;
}

int32_t Count(const LEDS* l) { return l->row * l->column; }

void ApplyMinimumSize(WINDOW* window, Rect* r) {
  LEDS* l = static_cast<LEDS*>(window);
  Widget_GridMinimumSize(l, r, 8, 8, l->column, l->row, 16, 16 + (l->label ? Widget_LineHeight(l) : 0));
}

void EnforceMinimumSize(LEDS* l) {
  Rect r = l->rect;
  ApplyMinimumSize(l, &r);
  Widget_ResizeTo(l, r);
}

int32_t ColorsAccessor(WINDOW* w, Parser_Value* values, int32_t* count, int32_t mode) {
  LEDS* l = static_cast<LEDS*>(w);
  return WidgetColors_Access(l, &l->colors, l->multicolor, values, count, mode);
}

void ApplyAttributes(LEDS* l) {
  l->drawOff = ColourWord(l->color[0]);
  l->drawOn = ColourWord(l->color[1]);
  int32_t n = Count(l);
  RuntimeExpression::resize(&l->value, n, 0);
  RuntimeExpression::resize(&l->light, n, 0);
  WidgetColors_Size(l, &l->colors, l->multicolor, n);
  WidgetImages_Apply(&l->images, l->style, l->bitmapOff.c_str(), l->bitmapOn.c_str());
  // Style 0 leaves the flag as the "transparent" attribute set it.
  if (l->style > 0) Window_SetTransparent(l, 1);
  OBJECT::redraw(l);
}

}  // namespace

LEDS::LEDS() {
  Widget_SetProcs(this, {"Leds", Widget_New<LEDS>, Leds_Message, Leds_Draw, Leds_Process, Widget_AtRest<LEDS>});
  nameLabel = svPomelBridge::LabelView_Create();
}

LEDS::~LEDS() {
  WidgetImages_Release(&images);
  WidgetColors_Free(&colors);
  svPomelBridge::LabelView_Release(nameLabel);
}

bool Leds_IsRegistered() { return Class().registered; }

void Leds_RegisterClass() {
  LedsClass& k = Class();
  if (!Widget_LoadImages(k.images, kImageNames, 1)) return;
  LEDS& p = Prototype();
  if (!Widget_StartAttributes(&p, 1)) return;
  OBJECT::addIntAttribute(&p, "label", &p.label, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "bargraph", &p.bargraph, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "column", &p.column, 1, 16, 1, 0);
  OBJECT::addIntAttribute(&p, "row", &p.row, 1, 16, 1, 0);
  OBJECT::addIntAttribute(&p, "color", p.color, INT32_MIN, INT32_MAX, 2, 0);
  OBJECT::addIntAttribute(&p, "multicolor", &p.multicolor, 0, 1, 1, 0);
  OBJECT::addAccessorAttribute(&p, "colors", ColorsAccessor, ATTRIBUTE_SCRIPT_ONLY);
  OBJECT::addIntAttribute(&p, "style", &p.style, 0, 2, 1, 0);
  OBJECT::addTextAttribute(&p, "bitmap_off", &p.bitmapOff, 0);
  OBJECT::addTextAttribute(&p, "bitmap_on", &p.bitmapOn, 0);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  k.registered = true;
}

intptr_t Leds_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  LEDS* l = static_cast<LEDS*>(window);
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      l->label = 0;
      l->row = 1;
      l->column = 1;
      l->bargraph = 0;
      l->color[0] = 0x0D343F;
      l->color[1] = 0x185A6D;
      l->drawOff = 0x0D343F;
      l->drawOn = 0x185A6D;
      const WidgetVariable variables[] = {
          {&l->value, "value", 1, 0, 0, "0"},
          {&l->light, "light", 1, 0, 0, "0"},
      };
      const int32_t count = int32_t(sizeof variables / sizeof variables[0]);
      if (!Widget_DeclareVariables(l, variables, count)) return 0;
      Widget_SetExpressions(variables, count);
      ApplyMinimumSize(l, &l->rect);
      return Object_NotifyHost(window);
    }
    case MSG_DESTROY:
      WidgetImages_Release(&l->images);
      return Object_Message(window, message, a, b, c);
    case MSG_MOUSE_HIT:
      return -1;
    case MSG_WIDGET_ATTRIBUTES:
      Widget_Wake(l, &l->resting);
      ApplyAttributes(l);
      EnforceMinimumSize(l);
      return 1;
    default:
      return Widget_CommonMessage(window, ApplyMinimumSize, message, a, b, c);
  }
}

void Leds_Process(WINDOW* window) {
  LEDS* l = static_cast<LEDS*>(window);
  l->resting = 0;
  if (!Widget_HasStorage(&l->value) || !Widget_HasStorage(&l->light)) return;
  // Lamps beyond WIDGET_GRID_MAX cannot exist (16 x 16); the levels are
  // kept per lamp of the grid and read the variables cyclically.
  const int32_t n = Count(l);
  int32_t lit = -1;
  if (l->bargraph) {
    float v = Widget_ReadCyclic(&l->value, 0, 0.0f);
    v = Math_Clamp01(v);
    lit = int32_t(v * float(n + 1));
    if (lit > n) lit = n;
  }
  bool changed = false;
  for (int32_t i = 0; i < n; i++) {
    uint8_t lv = l->bargraph ? (i < lit ? 255 : 0) : Widget_LevelByte(Widget_ReadCyclic(&l->value, i, 0.0f));
    int8_t lb = Widget_LightByte(Widget_ReadCyclic(&l->light, i, 0.0f));
    if (lv != l->level[i] || lb != l->lightByte[i]) changed = true;
    l->level[i] = lv;
    l->lightByte[i] = lb;
  }
  if (changed) OBJECT::redraw(l);
  // The lamps show what the values and attributes say: a second step with
  // the same ones would change nothing.
  l->resting = 1;
}

void Leds_Draw(WINDOW* window, int32_t w, int32_t h) {
  LEDS* l = static_cast<LEDS*>(window);
  RenderDriver* d = Render_Driver();
  if (!d) return;
  if (!Window_IsTransparent(l)) d->fillRect(0, 0, w, h, 0);
  int32_t top = 8, area = h - 16;
  if (l->label) {
    int32_t line = Widget_LineHeight(l);
    Widget_DrawName(l, l->nameLabel, 3, 0, w - 3);
    top = line + 8;
    area = h - line - 16;
  }
  const int32_t n = Count(l);
  Bitmap* lamp = Widget_Bitmap(Class().images[0]);
  for (int32_t i = 0; i < n; i++) {
    WidgetCell cell = Widget_GridCell(8, top, w - 16, area, l->row, l->column, i / l->column, i % l->column);
    ColourWord colour;
    if (l->multicolor && l->colors.colors && l->colors.count > 0) {
      colour = l->colors.colors[i % l->colors.count];
    } else {
      colour = Widget_MixColour(l->drawOff, l->drawOn, l->level[i]);
    }
    colour = Colour_Brighten(colour, 2 * l->lightByte[i]);
    if (l->style == 0) {
      d->drawBitmap(int32_t((int64_t(cell.x0) + cell.x1 - 8) / 2), int32_t((int64_t(cell.y0) + cell.y1 - 8) / 2), lamp,
                    colour, 0);
    } else {
      Resource* image = l->level[i] > 0 ? l->images.on : l->images.off;
      Widget_DrawImageFit(Widget_Bitmap(image), cell.x0, cell.y0, cell.x1 - cell.x0, cell.y1 - cell.y0,
                          l->style == 2 ? colour : 0);
    }
  }
}
