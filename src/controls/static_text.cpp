#include "controls/static_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "controls/caption.h"
#include "graphics/bitmapfont.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/permanent.h"
#include "platform/saturate.h"

using namespace svPomelBridge;

namespace {

constexpr uint32_t kStaticOptions = 10;
constexpr uint32_t kProgressOptions = 4;

STATICWINDOW* AsStatic(WINDOW* window) { return Control_As<STATICWINDOW>(window, STATIC_TAG); }
PROGRESSWINDOW* AsProgress(WINDOW* window) { return Control_As<PROGRESSWINDOW>(window, PROGRESS_TAG); }

int32_t FontSizeOf(WINDOW* window) { return Window_FontSize(Window_GetFont(window)); }

// The shown text becomes the set text broken for the window's font.
void Break(STATICWINDOW* s) {
  s->shown.setN(s->setText.c_str(), int(std::min<size_t>(s->setText.size(), INT32_MAX)));
  const BitmapFont* font = Caption_WindowFont(s);
  if (font) BitmapFont_WrapText(font, &s->shown, s->rect.width, s->rect.height);
}

void SetTexts(STATICWINDOW* s, const string* text) {
  if (text) {
    s->setText.assign(text->c_str(), size_t(text->length));
  } else {
    s->setText.clear();
  }
  Break(s);
  Static_UpdateLabel(s);
}

intptr_t StaticMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  STATICWINDOW* s = static_cast<STATICWINDOW*>(window);
  switch (message) {
    case MSG_CREATE:
      Window_SetNoFocus(window);
      Window_SetFlags(window, 0xD0);
      SetTexts(s, reinterpret_cast<const string*>(a));
      s->background = 0x515151;
      s->border = 0x242C2C;
      return 1;
    case MSG_SETTEXT:
      SetTexts(s, reinterpret_cast<const string*>(a));
      return 1;
    case MSG_GETTEXT:
      if (a) reinterpret_cast<string*>(a)->setString(s->shown);
      return reinterpret_cast<intptr_t>(&s->shown);
    case MSG_SETFOCUS:
      Window_Redraw(window);
      return 0;
    case MSG_SETFONT:
      Break(s);
      Static_UpdateLabel(window);
      return 1;
    case MSG_XML_READ:
      return Control_ReadStyle(s, a, 16);
    case MSG_XML_WRITE:
      return Control_WriteStyle(s, a, 16);
    default:
      return 0;
  }
}

void StaticPaint(WINDOW* window, int32_t w, int32_t h) {
  STATICWINDOW* s = static_cast<STATICWINDOW*>(window);
  RenderDriver* d = Render_Driver();
  Static_UpdateLabel(window);
  if (!Window_IsTransparent(window)) d->fillRect(0, 0, w, h, s->background);
  if (s->picture) d->drawBitmapStretched(0, 0, s->picture, w, h, s->pictureTint, 0);
  if (s->style & STATIC_STYLE_BORDER) {
    d->fillRect(0, 0, w, 1, s->border);
    d->fillRect(0, 1, 1, h - 2, s->border);
    d->fillRect(w - 1, 1, 1, h - 2, s->border);
    d->fillRect(0, h - 1, w, 1, s->border);
  }
  if (Window_IsEnabled(window)) {
    LabelView_SetPackedColor(s->label, Window_GetColor(window));
    LabelView_Draw(s->label, 0, 0);
  } else {
    LabelView_SetPackedColor(s->label, 0x606060);
    LabelView_Draw(s->label, 1, 1);
    LabelView_SetPackedColor(s->label, 0x282828);
    LabelView_Draw(s->label, 0, 0);
  }
}

struct StaticPrototype : public STATICWINDOW {
  StaticPrototype() {
    Control_InitPrototype(this, "STATIC", Control_CreateRecord<STATICWINDOW>, StaticMessage, StaticPaint);
  }
};
PERMANENT<StaticPrototype> g_staticPrototype;

intptr_t ProgressMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  PROGRESSWINDOW* p = static_cast<PROGRESSWINDOW*>(window);
  switch (message) {
    case MSG_CREATE:
      p->format.set("%d%%");
      p->formatScale = 100;
      p->fill = 0x3E6039;
      p->rest = 0x303230;
      p->style = (p->style & CONTROL_STATE_MASK) | PROGRESS_STYLE_PERCENT;
      Window_SetFlags(window, 0xB0);
      Window_SetNoFocus(window);
      return 1;
    case MSG_XML_READ:
      return Control_ReadStyle(p, a, 24);
    case MSG_XML_WRITE:
      return Control_WriteStyle(p, a, 24);
    default:
      return 0;
  }
}

// The format applied to one integer, cut to 15 characters. Only formats
// with a single integer conversion are used; anything else shows the
// number alone.
void FormatNumber(const char* format, int32_t number, cstring<16>* out) {
  int conversions = 0;
  bool integer = false;
  for (const char* f = format; *f; ++f) {
    if (*f != '%') continue;
    if (f[1] == '%') {
      ++f;
      continue;
    }
    ++conversions;
    const char* q = f + 1;
    while (*q && std::strchr("-+ #0123456789", *q)) ++q;
    integer = *q == 'd' || *q == 'i' || *q == 'x' || *q == 'X' || *q == 'u' || *q == 'o';
    f = *q ? q : q - 1;
  }
  char text[64];
  if (conversions == 1 && integer) {
    std::snprintf(text, sizeof text, format, number);
  } else {
    std::snprintf(text, sizeof text, "%d", number);
  }
  out->set(text);
}

void ProgressPaint(WINDOW* window, int32_t w, int32_t h) {
  PROGRESSWINDOW* p = static_cast<PROGRESSWINDOW*>(window);
  RenderDriver* d = Render_Driver();
  int32_t top = 0, H = h;
  const int32_t size = FontSizeOf(window);
  const uint32_t flags = Window_GetFlags(window);
  if (p->style & PROGRESS_STYLE_TITLE) {
    int32_t L = 0;
    if (size > 0) {
      FontMetrics metrics = FontMetrics_Create(size);
      L = FontMetrics_LineHeight(metrics);
    }
    const int32_t y = (flags & 0x40) ? 0 : h - L;
    d->fillRect(0, y, w, L, 0x515151);
    LabelView_SetText(p->title, window->text.c_str());
    LabelView_SetFontSize(p->title, size);
    LabelView_SetPackedAlignment(p->title, uint8_t(flags & 0xF0));
    LabelView_SetPackedColor(p->title, Window_GetColor(window));
    LabelView_SetBounds(p->title, 0, 0, w, L);
    LabelView_Draw(p->title, 0, y);
    H = h - L;
    top = (flags & 0x40) ? L : 0;
  }
  float v = p->value;
  if (!(v >= 0.0f)) v = 0.0f;
  if (v > 1.0f) v = 1.0f;
  d->fillRect(0, top, w, 1, 0x404040);
  d->fillRect(0, top + H - 1, w, 1, 0x404040);
  d->fillRect(0, top + 1, 1, H - 2, 0x404040);
  d->fillRect(w - 1, top + 1, 1, H - 2, 0x404040);
  const int32_t iw = w - 2, ih = H - 2;
  const int32_t filled = Math_FloatToInt(double(iw) * double(v));
  d->fillRect(1, top + 1, filled, ih, p->fill);
  d->fillRect(filled + 1, top + 1, iw - filled, ih, p->rest);
  if (p->style & PROGRESS_STYLE_PERCENT) {
    const int32_t number = Math_FloatToInt(double(p->formatScale) * double(p->value) + 0.5);
    cstring<16> text;
    FormatNumber(p->format.c_str(), number, &text);
    LabelView_SetText(p->percent, text.c_str());
    LabelView_SetFontSize(p->percent, size);
    LabelView_SetPackedColor(p->percent, Window_GetColor(window));
    LabelView_SetBounds(p->percent, 0, 0, iw < 0 ? 0 : iw, ih < 0 ? 0 : ih);
    LabelView_Draw(p->percent, 1, top + 1);
  }
}

struct ProgressPrototype : public PROGRESSWINDOW {
  ProgressPrototype() {
    Control_InitPrototype(this, "PROGRESS", Control_CreateRecord<PROGRESSWINDOW>, ProgressMessage,
                          ProgressPaint);
  }
};
PERMANENT<ProgressPrototype> g_progressPrototype;

}  // namespace

PROGRESSWINDOW::PROGRESSWINDOW() {
  LabelView_SetLayoutFlags(title, kProgressOptions);
  LabelView_SetPackedAlignment(percent, 0xF0);
  LabelView_SetLayoutFlags(percent, kProgressOptions);
}

int32_t Static_RegisterClass() { return Window_RegisterClass(&*g_staticPrototype, STATIC_TAG); }

void Static_UpdateLabel(WINDOW* window) {
  STATICWINDOW* s = AsStatic(window);
  if (!s) return;
  if (LabelView_GetText(s->label) != s->setText.c_str()) LabelView_SetText(s->label, s->setText.c_str());
  LabelView_SetFontSize(s->label, FontSizeOf(window));
  LabelView_SetLayoutFlags(s->label, kStaticOptions);
  LabelView_SetPackedAlignment(s->label, uint8_t(Window_GetFlags(window) & 0xF0));
  LabelView_SetPackedColor(s->label, Window_GetColor(window));
  const int32_t w = Window_GetWidth(window), h = Window_GetHeight(window);
  if (s->style & STATIC_STYLE_BORDER) {
    LabelView_SetBounds(s->label, 4, 2, w - 8 < 0 ? 0 : w - 8, h - 4 < 0 ? 0 : h - 4);
  } else {
    LabelView_SetBounds(s->label, 0, 0, w < 0 ? 0 : w, h < 0 ? 0 : h);
  }
}

int32_t Static_SetImage(WINDOW* window, Bitmap* bitmap, uint32_t tint) {
  STATICWINDOW* s = AsStatic(window);
  if (!s) return 0;
  s->picture = bitmap;
  s->pictureTint = tint;
  Window_Redraw(window);
  return 1;
}

int32_t Static_SetColors(WINDOW* window, uint32_t background, uint32_t border) {
  STATICWINDOW* s = AsStatic(window);
  if (!s) return 0;
  s->background = background;
  s->border = border;
  Window_Redraw(window);
  return 1;
}

int32_t Static_SetStyle(WINDOW* window, uint32_t style) {
  STATICWINDOW* s = AsStatic(window);
  if (!s) return 0;
  s->style = (s->style & CONTROL_STATE_MASK) | (style & 0xFFFFu);
  Window_Redraw(window);
  return 1;
}

void Static_SetText(WINDOW* window, const char* text) {
  STATICWINDOW* s = AsStatic(window);
  if (!s) return;
  const uint64_t serial = Window_GetSerial(window);
  Window_SetText(window, text);
  if (!Window_IsAlive(window, serial)) return;
  s->setText.assign(text ? text : "");
  Break(s);
  Static_UpdateLabel(window);
}

int32_t Progress_RegisterClass() { return Window_RegisterClass(&*g_progressPrototype, PROGRESS_TAG); }

int32_t Progress_SetValue(WINDOW* window, float value) {
  PROGRESSWINDOW* p = AsProgress(window);
  if (!p) return 0;
  if (p->value != value) {
    p->value = value;
    Window_Redraw(window);
  }
  return 1;
}

float Progress_GetValue(WINDOW* window) {
  PROGRESSWINDOW* p = AsProgress(window);
  return p ? p->value : 0.0f;
}

int32_t Progress_SetColors(WINDOW* window, uint32_t fill, uint32_t rest) {
  PROGRESSWINDOW* p = AsProgress(window);
  if (!p) return 0;
  p->fill = fill;
  p->rest = rest;
  Window_Redraw(window);
  return 1;
}

int32_t Progress_SetFormat(WINDOW* window, const char* format, int32_t scale) {
  PROGRESSWINDOW* p = AsProgress(window);
  if (!p) return 0;
  p->format.set(format ? format : "");
  p->formatScale = scale;
  Window_Redraw(window);
  return 1;
}

int32_t Progress_SetStyle(WINDOW* window, uint32_t style) {
  PROGRESSWINDOW* p = AsProgress(window);
  if (!p) return 0;
  const uint32_t next = (p->style & CONTROL_STATE_MASK) | (style & 0xFFFFFFu);
  if (next != p->style) {
    p->style = next;
    Window_Redraw(window);
  }
  return 1;
}
