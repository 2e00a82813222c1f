#include "widgets/monitor.h"

#include "graphics/colour.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/permanent.h"
#include "runtime/runtime.h"
#include "runtime/runtime_windows.h"
#include "widgets/widget_fonts.h"
#include "widgets/widget_testing.h"

namespace {

MONITOR& Prototype() {
  static PERMANENT<MONITOR> prototype;
  return *prototype;
}

struct MonitorClass {
  bool registered = false;
};

MonitorClass& Class() {
  static MonitorClass c;
  return c;
}

void SetFontSize(WINDOW* window, int32_t size) { Widget_SetDefaultFont(window, size); }

}  // namespace

MONITOR::MONITOR() {
  Widget_SetProcs(this, {"Monitor", Widget_New<MONITOR>, Monitor_Message, Monitor_Draw, Monitor_Process});
  view = svPomelBridge::LabelView_Create();
}

MONITOR::~MONITOR() { svPomelBridge::LabelView_Release(view); }

bool Monitor_IsRegistered() { return Class().registered; }

void Monitor_RegisterClass() {
  MONITOR& p = Prototype();
  if (!Widget_StartAttributes(&p, 1)) return;
  OBJECT::addIntAttribute(&p, "label", &p.label, 0, 1, 1, 0);
  OBJECT::addIntAttribute(&p, "value", &p.value, 0, 1, 1, 0);
  OBJECT::addTextAttribute(&p, "unit", &p.unit, 0);
  OBJECT::addIntAttribute(&p, "precision", &p.precision, 0, 9, 1, 0);
  OBJECT::addIntAttribute(&p, "color", &p.color, INT32_MIN, INT32_MAX, 1, 0);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  Class().registered = true;
}

intptr_t Monitor_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  MONITOR* m = static_cast<MONITOR*>(window);
  switch (message) {
    case MSG_CREATE: {
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      m->label = 1;
      m->value = 1;
      m->precision = 3;
      m->color = 0x185A6D;
      m->drawColor = 0x185A6D;
      Window_SetFlags(window, 0xF0);
      SetFontSize(window, 20);
      cstring<8> key("color");
      Window_SetProperty(window, key, &m->color);
      if (!OBJECT::declareVariable(m, &m->valueVar, "value", 256, 0, 1)) return 0;
      RuntimeExpression::setExpression(&m->valueVar, "120.35");
      m->layout.minWidth = 20;
      m->layout.minHeight = 20;
      return Object_NotifyHost(window);
    }
    case MSG_SETFONT:
      OBJECT::redraw(m);
      return 1;
    case MSG_SIZE:
      return 1;
    case MSG_MOUSE_HIT:
      return -1;
    case MSG_WIDGET_ATTRIBUTES: {
      ControllerRuntime* runtime = m->runtime ? m->runtime : Runtime_FromWindow(window);
      if (runtime && runtime->schemaVersion < MONITOR_FONT_FIT_SCHEMA) {
        // Older projects: the largest font whose lines fit the height.
        int32_t lines = (m->label ? 1 : 0) + (m->value ? 1 : 0);
        int32_t s = 8;
        int32_t e = 0;
        do {
          svPomelBridge::FontMetrics metrics = svPomelBridge::FontMetrics_Create(s);
          e = lines * svPomelBridge::FontMetrics_LineHeight(metrics) + 12;
          s++;
        } while (e < m->rect.height && s <= 24);
        SetFontSize(window, s);
        Window_SetFlags(window, 0xF0);
      }
      m->drawColor = uint32_t(m->color);
      OBJECT::redraw(m);
      return 1;
    }
    default:
      return Widget_CommonMessage(window, nullptr, message, a, b, c);
  }
}

void Monitor_Process(WINDOW* window) {
  MONITOR* m = static_cast<MONITOR*>(window);
  cstring<256> shown(m->label ? m->name() : "");
  if (m->value) {
    if (m->label) shown.append("\n");
    cstring<256> valueText;
    Widget_ValueText(&m->valueVar, 1, m->precision, m->unit.c_str(), &valueText);
    shown.appendString(&valueText);
  }
  if (shown.compare(m->displayed) != 0) {
    m->displayed.setString(shown);
    OBJECT::redraw(m);
  }
}

void Monitor_Draw(WINDOW* window, int32_t w, int32_t h) {
  MONITOR* m = static_cast<MONITOR*>(window);
  RenderDriver* d = Render_Driver();
  if (!d) return;
  if (!Window_IsTransparent(window)) d->fillRect(0, 0, w, h, Colour_Multiply(m->drawColor, 0x101010));
  if (svPomelBridge::LabelView_GetText(m->view) != m->displayed.c_str())
    svPomelBridge::LabelView_SetText(m->view, m->displayed.c_str());
  svPomelBridge::LabelView_SetBounds(m->view, 0, 0, w, h);
  int32_t size = Window_FontSize(Window_GetFont(window));
  if (size > 0) svPomelBridge::LabelView_SetFontSize(m->view, size);
  svPomelBridge::LabelView_SetPackedAlignment(m->view, uint8_t(Window_GetFlags(window) & 0xF0));
  svPomelBridge::LabelView_SetLayoutFlags(m->view, 10);
  svPomelBridge::LabelView_SetPackedColor(m->view, m->drawColor);
  svPomelBridge::LabelView_Draw(m->view, 0, 0);
}
