// The controller plug-in's instance, its colour table, and the procedures
// it installs on the canvas frame and on the "Behavior" panel.
#include "darurivoze/orvexplugin/orvex_plugin.h"

#include <cmath>

#include "controls/codeeditor.h"
#include "controls/control.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "graphics/bitmap.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/keys.h"
#include "platform/permanent.h"
#include "runtime/runtime.h"
#include "script/code.h"
#include "script/tokenizer.h"

namespace {

constexpr uint32_t kBehaviorFrameFlag = 0x4000;
constexpr ColourWord kBorderColour = 0x404040;

}  // namespace

// ---------------------------------------------------------------------------
// The instance.

OrvexPlugin::OrvexPlugin() = default;
OrvexPlugin::~OrvexPlugin() = default;

OrvexPlugin& OrvexPlugin_Instance() {
  // Never destroyed: its lists hold the device resolutions of another
  // static, and it sits in the editor's plug-in list.
  static PERMANENT<OrvexPlugin> plugin;
  return *plugin;
}

void OrvexPlugin_Register() {
  OrvexPlugin& plugin = OrvexPlugin_Instance();
  if (!Editor_Plugins().contains(&plugin)) Editor_Plugins().append(&plugin);
}
ColourWord OrvexPlugin::syntaxColour(int32_t tokenType) const {
  switch (tokenType) {
    case T_KEYWORD:
      return syntaxColours[ORVEX_COLOUR_KEYWORD];
    case T_FLOATCONSTANT:
    case T_INTCONSTANT:
      return syntaxColours[ORVEX_COLOUR_NUMBER];
    case T_STRING:
      return syntaxColours[ORVEX_COLOUR_STRING];
    case T_IDENTIFIER:
      return syntaxColours[ORVEX_COLOUR_IDENTIFIER];
    case T_COMMENT:
      return syntaxColours[ORVEX_COLOUR_COMMENT];
    default:
      return syntaxColours[ORVEX_COLOUR_DEFAULT];
  }
}

namespace {

// The error entry of the syntax colour table (syntaxColour answers by token
// type, and no token type is an error).
uint32_t ErrorColour() {
  const uint32_t colour = OrvexPlugin_Instance().syntaxColours[ORVEX_COLOUR_ERROR];
  return colour ? colour : 0x7F2C2Cu;  // the table's entry before start-up set it
}

}  // namespace

uint32_t Expression_statusColor(const Parser_Code* code) {
  if (!code) return 0;
  if (code->status == PARSER_CODE_ERROR) return ErrorColour();
  if (code->status == PARSER_CODE_COMPILED && code->constant) return ORVEX_COLOUR_IS_CONSTANT;
  return 0;
}

void OrvexPlugin_tokenColourCallback(int32_t position, int32_t tokenType, void* codeEditor) {
  WINDOW* editor = static_cast<WINDOW*>(codeEditor);
  if (!Window_IsValid(editor)) return;
  CodeEditor_HighlightRange(editor, uint32_t(position), OrvexPlugin_Instance().syntaxColour(tokenType));
}
void OrvexPlugin::reset() { OrvexPlugin_Runtime().schemaVersion = 0; }
// ---------------------------------------------------------------------------
// The canvas frame's procedures.

intptr_t OrvexPlugin_rootMessageProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  OrvexPluginState& s = OrvexPlugin_State();
  if ((message == MSG_VWHEELUP || message == MSG_VWHEELDOWN) && Key_IsDown(KEY_CONTROL)) {
    OrvexPlugin_Instance().zoomStep(message == MSG_VWHEELUP ? 1 : -1, int32_t(b), int32_t(c));
    return 1;
  }
  const uint64_t serial = Window_GetSerial(window);
  intptr_t result = s.runtimeProc ? s.runtimeProc(window, message, a, b, c) : 0;
  if (!Window_IsAlive(window, serial)) return result;
  if (message == MSG_SIZE) OrvexPlugin_Instance().applyZoom();
  if (result != 0) return result;
  return s.editorProc && Window_IsAlive(window, serial) ? s.editorProc(window, message, a, b, c) : 0;
}

void OrvexPlugin_rootPaintProc(WINDOW* window, int32_t width, int32_t height) {
  OrvexPluginState& s = OrvexPlugin_State();
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  if (s.runtimePaint) s.runtimePaint(window, width, height);
  RenderDriver* driver = Render_Driver();
  Rect client;
  Window_GetClientRect(window, &client);
  const float zoom = OrvexPlugin_Instance().effectiveZoom();
  const bool hasPages = window && window->first != nullptr;
  if (driver && !hasPages && zoom != 1.0f) {
    if (driver->fillRect) driver->fillRect(0, 0, width, height, 0);
    Resource* logo = Resources_Get("orvexlogo/logo");
    Bitmap* bitmap = logo ? Control_ImageBitmap(logo) : nullptr;
    if (bitmap && Control_BitmapHeight(bitmap) * 2 >= runtime.deviceHeight) {
      Resources_Release(logo);
      logo = Resources_Get("orvexlogo/logo_small");
      bitmap = logo ? Control_ImageBitmap(logo) : nullptr;
    }
    if (bitmap && driver->drawBitmapStretched) {
      const double w = std::ceil(double(Control_BitmapWidth(bitmap)) * double(zoom));
      const double h = std::ceil(double(Control_BitmapHeight(bitmap)) * double(zoom));
      const int32_t iw = w > 1e6 ? 1000000 : int32_t(w);
      const int32_t ih = h > 1e6 ? 1000000 : int32_t(h);
      driver->drawBitmapStretched(client.x + (client.width - iw) / 2, client.y + (client.height - ih) / 2, bitmap,
                                  iw, ih, 0xFFFFFFFF, 0);
    }
    if (logo) Resources_Release(logo);
  }
  if (driver && driver->fillRect) {
    const int32_t x = client.x, y = client.y, w = client.width, h = client.height;
    driver->fillRect(x - 2, y - 2, w + 4, 2, kBorderColour);
    driver->fillRect(x - 2, y, 2, h, kBorderColour);
    driver->fillRect(x + w, y, 2, h, kBorderColour);
    driver->fillRect(x - 2, y + h, w + 4, 2, kBorderColour);
  }
  ScrollBar_Paint(window, width, height);
}

// ---------------------------------------------------------------------------
// The "Behavior" panel.

intptr_t OrvexPlugin_behaviorFrameProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (intptr_t handled = ScrollBar_Message(window, message, a, b, c)) return handled;
  if (message == MSG_INIT) {
    window->flags |= kBehaviorFrameFlag;
    Rect client;
    Window_GetClientRect(window, &client);
    Window_SetClientLayout(window, client.x, client.y, Window_GetScrollBarSize(window), 0, 0x33);
    Window_SetContentSize(window, 0, 0);
    return 1;
  }
  return Window_CallClassProc(window, message, a, b, c);
}

void OrvexPlugin_behaviorFramePaint(WINDOW* window, int32_t width, int32_t height) {
  Window_CallClassPaint(window, width, height);
  ScrollBar_Paint(window, width, height);
}
