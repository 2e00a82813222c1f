#include "widgets/surfacelcd.h"

#include <cstring>

#include "graphics/colour.h"
#include "graphics/render.h"
#include "platform/permanent.h"
#include "runtime/midi_in.h"
#include "runtime/runtime.h"
#include "runtime/runtime_windows.h"
#include "widgets/widget_fonts.h"
#include "widgets/widget_testing.h"

namespace {

const char kSampleLcd[] =
    "Track1 Track2 Track3 Track4 Track5 Track6 Track7 Track8 "
    "0      0      0      0      0      0      0      0      ";
static_assert(sizeof kSampleLcd - 1 == 2 * SURFACELCD_LINE, "two lines of 56 characters");

struct LcdClass {
  bool registered = false;
};

LcdClass& Class() {
  static LcdClass c;
  return c;
}

MACKIEDISPLAY& Prototype() {
  static PERMANENT<MACKIEDISPLAY> prototype;
  return *prototype;
}

void ApplyMinimumSize(WINDOW*, Rect* r) {
  if (r->width < 50) r->width = 50;
  if (r->height < 28) r->height = 28;
}

void Compose(MACKIEDISPLAY* m, string* out) {
  out->clear();
  ControllerRuntime* runtime = m->runtime;
  bool editor = runtime && runtime->mode == RUNTIME_MODE_EDITOR;
  const SurfaceDisplay* d = editor ? nullptr : Runtime_SurfaceDisplay(runtime, m->target);
  switch (m->display) {
    case SURFACELCD_LCD:
      if (editor) out->set(kSampleLcd);
      else if (d) out->appendN(d->lcd, int32_t(strnlen(d->lcd, sizeof d->lcd - 1)));
      break;
    case SURFACELCD_TIMECODE:
      if (editor) out->set("00.00.000.000");
      else if (d) SurfaceLCD_AppendSegments(out, d->timeCode, int32_t(sizeof d->timeCode));
      break;
    default:
      if (editor) out->set("Tr.");
      else if (d) SurfaceLCD_AppendSegments(out, d->assignment, int32_t(sizeof d->assignment));
      break;
  }
}

void Label(svPomelBridge::LabelView& label, const char* text, int32_t x, int32_t y, int32_t w, int32_t h,
           uint8_t alignment, uint32_t colour) {
  if (svPomelBridge::LabelView_GetText(label) != text) svPomelBridge::LabelView_SetText(label, text);
  svPomelBridge::LabelView_SetBounds(label, x, y, w, h);
  svPomelBridge::LabelView_SetPackedAlignment(label, alignment);
  svPomelBridge::LabelView_SetLayoutFlags(label, 4);
  svPomelBridge::LabelView_SetPackedColor(label, colour);
  svPomelBridge::LabelView_Draw(label, 0, 0);
}

}  // namespace

void SurfaceLCD_AppendSegments(string* out, const char* codes, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    int32_t c = static_cast<unsigned char>(codes[i]);
    bool point = c > 0x40;
    if (point) c -= 0x40;
    if (c < 0x20) c += 0x40;
    out->appendChar(char(c));
    if (point) out->appendChar('.');
  }
}

MACKIEDISPLAY::MACKIEDISPLAY() {
  Widget_SetProcs(this, {"SurfaceLCD", Widget_New<MACKIEDISPLAY>,
                         SurfaceLCD_Message, SurfaceLCD_Draw, SurfaceLCD_Process,
                         Widget_AtRest<MACKIEDISPLAY>});
  watcher.owner = this;
  line1 = svPomelBridge::LabelView_Create();
  line2 = svPomelBridge::LabelView_Create();
  segments = svPomelBridge::LabelView_Create();
}

MACKIEDISPLAY::~MACKIEDISPLAY() {
  svPomelBridge::LabelView_Release(segments);
  svPomelBridge::LabelView_Release(line2);
  svPomelBridge::LabelView_Release(line1);
}

void MACKIEDISPLAY::Watcher::onChange() {
  if (owner) Widget_Wake(owner, &owner->resting);
}

bool SurfaceLCD_IsRegistered() { return Class().registered; }

void SurfaceLCD_RegisterClass() {
  MACKIEDISPLAY& p = Prototype();
  if (!Widget_StartAttributes(&p, 1)) return;
  OBJECT::addIntAttribute(&p, "color", p.colors, INT32_MIN, INT32_MAX, 2, 0);
  OBJECT::addIntAttribute(&p, "target", &p.target, 0, 7, 1, 0);
  OBJECT::addIntAttribute(&p, "display", &p.display, 0, 2, 1, 0);
  Window_RegisterClass(&p, RUNTIME_OBJECT_TAG);
  Class().registered = true;
}

intptr_t SurfaceLCD_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  MACKIEDISPLAY* m = static_cast<MACKIEDISPLAY*>(window);
  switch (message) {
    case MSG_CREATE:
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      m->colors[0] = 0x0D343F;
      m->colors[1] = 0x185A6D;
      m->drawColors[0] = 0x0D343F;
      m->drawColors[1] = 0x185A6D;
      Window_SetFlags(window, 0x50);
      Widget_SetDefaultFont(window, 17);
      m->target = 0;
      m->display = SURFACELCD_LCD;
      ApplyMinimumSize(m, &m->rect);
      return Object_NotifyHost(window);
    case MSG_MOUSE_HIT:
      return -1;
    case MSG_DESTROY:
      m->watcher.unlink();
      return Widget_CommonMessage(window, ApplyMinimumSize, message, a, b, c);
    case MSG_WIDGET_ATTRIBUTES: {
      // The target or the display kind may be new.
      Widget_Wake(m, &m->resting);
      m->drawColors[0] = uint32_t(m->colors[0]);
      m->drawColors[1] = uint32_t(m->colors[1]);
      Rect r = m->rect;
      ApplyMinimumSize(m, &r);
      Widget_ResizeTo(m, r);
      OBJECT::redraw(m);
      return 1;
    }
    default:
      return Widget_CommonMessage(window, ApplyMinimumSize, message, a, b, c);
  }
}

void SurfaceLCD_Process(WINDOW* window) {
  MACKIEDISPLAY* m = static_cast<MACKIEDISPLAY*>(window);
  // The display of the shown target tells this step when it changes; the
  // step rests in between.
  Runtime_WatchSurfaceDisplay(m->runtime, m->target, &m->watcher);
  cstring<256> text;
  Compose(m, &text);
  if (text.compare(m->shown) != 0) {
    m->shown.setString(text);
    OBJECT::redraw(m);
  }
  m->resting = 1;
}

void SurfaceLCD_Draw(WINDOW* window, int32_t w, int32_t h) {
  MACKIEDISPLAY* m = static_cast<MACKIEDISPLAY*>(window);
  RenderDriver* d = Render_Driver();
  if (!d) return;
  if (!Window_IsTransparent(window)) d->fillRect(0, 0, w, h, Colour_Multiply(m->drawColors[0], 0x101010));
  int32_t size = Window_FontSize(Window_GetFont(window));
  if (size <= 0) size = 17;
  if (m->display == SURFACELCD_LCD) {
    svPomelBridge::FontMetrics metrics(FontSpec_MakeMonospace(size));
    int32_t line = svPomelBridge::FontMetrics_LineHeight(metrics);
    char first[SURFACELCD_LINE + 1], second[SURFACELCD_LINE + 1];
    const char* s = m->shown.c_str();
    int32_t n = m->shown.length;
    for (int32_t i = 0; i < SURFACELCD_LINE; i++) {
      first[i] = i < n ? s[i] : ' ';
      second[i] = SURFACELCD_LINE + i < n ? s[SURFACELCD_LINE + i] : ' ';
    }
    first[SURFACELCD_LINE] = second[SURFACELCD_LINE] = 0;
    FontSpec mono = FontSpec_MakeMonospace(size);
    if (m->line1.impl() && !(m->line1.impl()->font == mono)) m->line1.setFont(mono);
    if (m->line2.impl() && !(m->line2.impl()->font == mono)) m->line2.setFont(mono);
    Label(m->line1, first, 0, 0, w, line, 0x50, m->drawColors[0]);
    Label(m->line2, second, 0, line, w, line, 0x50, m->drawColors[1]);
    return;
  }
  svPomelBridge::LabelView_SetFontSize(m->segments, size);
  Label(m->segments, m->shown.c_str(), 0, 0, w, h, uint8_t(Window_GetFlags(window) & 0xF0), m->drawColors[0]);
}
