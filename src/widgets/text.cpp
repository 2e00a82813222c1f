#include "widgets/text.h"

#include "graphics/colour.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/permanent.h"
#include "runtime/runtime_windows.h"
#include "widgets/widget_fonts.h"
#include "widgets/widget_testing.h"

namespace {

TEXT& Prototype() {
  static PERMANENT<TEXT> prototype;
  return *prototype;
}

bool g_registered = false;

// Raises the size to 50 x 20 and takes the content as the shown text.
void ApplySize(TEXT* t, Rect* r) {
  if (r->width < 50) r->width = 50;
  if (r->height < 20) r->height = 20;
  t->displayed.setString(t->content);
}

}  // namespace

int8_t Widget_LightLevel(float light) {
  float l = light * 64.0f;
  if (!(l == l)) return 0;
  if (l >= 127.0f) return 127;
  if (l <= -128.0f) return -128;
  return int8_t(int32_t(l));
}

TEXT::TEXT() {
  Widget_SetProcs(this, {"Text", Widget_New<TEXT>, Text_Message, Text_Draw, Text_Process});
  label = svPomelBridge::LabelView_Create();
}

TEXT::~TEXT() { svPomelBridge::LabelView_Release(label); }

bool Text_IsRegistered() { return g_registered; }

void Text_RegisterClass() {
  TEXT& p = Prototype();
  if (!Widget_StartAttributes(&p, 1)) return;
  OBJECT::addIntAttribute(&p, "color", &p.color, INT32_MIN, INT32_MAX, 1, 0);
  OBJECT::addTextAttribute(&p, "content", &p.content, 0);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  g_registered = true;
}

intptr_t Text_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  TEXT* t = static_cast<TEXT*>(window);
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      t->color = 0x185A6D;
      t->drawColor = 0x185A6D;
      Window_SetFlags(window, 0xF0);
      t->content.set("Text");
      Widget_SetDefaultFont(window, 14);
      cstring<8> key("color");
      Window_SetProperty(window, key, &t->color);
      if (!OBJECT::declareVariable(t, &t->light, "light", 1, 0, 0)) return 0;
      RuntimeExpression::setExpression(&t->light, "0");
      ApplySize(t, &t->rect);
      return Object_NotifyHost(window);
    }
    case MSG_SETFONT:
      t->displayed.setString(t->content);
      OBJECT::redraw(t);
      return 1;
    case MSG_SIZE:
      if (a) ApplySize(t, reinterpret_cast<Rect*>(a));
      return 1;
    case MSG_WIDGET_ATTRIBUTES: {
      t->drawColor = uint32_t(t->color);
      Rect r = t->rect;
      ApplySize(t, &r);
      Widget_ResizeTo(t, r);
      OBJECT::redraw(t);
      return 1;
    }
    case MSG_MOUSE_HIT:
      return -1;
    default:
      return Widget_CommonMessage(window, nullptr, message, a, b, c);
  }
}

void Text_Process(WINDOW* window) {
  TEXT* t = static_cast<TEXT*>(window);
  if (!Widget_HasStorage(&t->light)) return;
  int8_t level = Widget_LightLevel(Widget_ReadFloat(&t->light, 0.0f));
  if (level != t->level) {
    t->level = level;
    OBJECT::redraw(t);
  }
}

void Text_Draw(WINDOW* window, int32_t w, int32_t h) {
  TEXT* t = static_cast<TEXT*>(window);
  RenderDriver* d = Render_Driver();
  if (!d) return;
  if (!Window_IsTransparent(window)) d->fillRect(0, 0, w, h, Colour_Multiply(t->drawColor, 0x101010));
  if (t->level == -128) return;
  int32_t size = Window_FontSize(Window_GetFont(window));
  if (size > 0) svPomelBridge::LabelView_SetFontSize(t->label, size);
  svPomelBridge::LabelView_SetBounds(t->label, 0, 0, w, h);
  svPomelBridge::LabelView_SetPackedAlignment(t->label, uint8_t(Window_GetFlags(window) & 0xF0));
  svPomelBridge::LabelView_SetPackedColor(t->label, Colour_Brighten(t->drawColor, 2 * int32_t(t->level)));
  if (svPomelBridge::LabelView_GetText(t->label) != t->displayed.c_str())
    svPomelBridge::LabelView_SetText(t->label, t->displayed.c_str());
  svPomelBridge::LabelView_Draw(t->label, 0, 0);
}
