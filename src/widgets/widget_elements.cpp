#include "widgets/widget_elements.h"

#include <cmath>
#include <new>

#include "graphics/bitmap.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/saturate.h"
#include "runtime/runtime.h"
#include "script/value.h"
#include "widgets/widget.h"

void WidgetColors_Free(WidgetColorList* list) {
  if (list->colors) Runtime_FreeRecord(list->colors);
  list->colors = nullptr;
  list->count = 0;
  list->capacity = 0;
}

void WidgetColors_Size(OBJECT* widget, WidgetColorList* list, int32_t enabled, int32_t n) {
  if (!enabled || n < 1) {
    WidgetColors_Free(list);
    return;
  }
  if (list->colors && list->capacity == n) return;
  auto* fresh =
      static_cast<ColourWord*>(Runtime_AllocRecord(Runtime_OfObject(widget), sizeof(ColourWord) * size_t(n)));
  if (!fresh) {
    WidgetColors_Free(list);
    return;
  }
  for (int32_t i = 0; i < n; i++) fresh[i] = 0;
  int32_t kept = list->colors ? (list->capacity < n ? list->capacity : n) : 0;
  for (int32_t i = 0; i < kept; i++) fresh[i] = list->colors[i];
  int32_t count = list->count < n ? list->count : n;
  if (!list->colors) count = 0;
  WidgetColors_Free(list);
  list->colors = fresh;
  list->capacity = n;
  list->count = count;
}

void WidgetLabels_Free(WidgetLabelList* list) {
  if (list->texts) {
    for (int32_t i = 0; i < list->capacity; i++) list->texts[i].~WidgetLabelText();
    Runtime_FreeRecord(list->texts);
  }
  list->texts = nullptr;
  list->count = 0;
  list->capacity = 0;
}

void WidgetLabels_Size(OBJECT* widget, WidgetLabelList* list, int32_t enabled, int32_t n) {
  if (!enabled || n < 1) {
    WidgetLabels_Free(list);
    return;
  }
  if (list->texts && list->capacity == n) return;
  void* block = Runtime_AllocRecord(Runtime_OfObject(widget), sizeof(WidgetLabelText) * size_t(n));
  if (!block) {
    WidgetLabels_Free(list);
    return;
  }
  auto* fresh = static_cast<WidgetLabelText*>(block);
  for (int32_t i = 0; i < n; i++) new (&fresh[i]) WidgetLabelText();
  int32_t kept = list->texts ? (list->capacity < n ? list->capacity : n) : 0;
  for (int32_t i = 0; i < kept; i++) fresh[i].setString(&list->texts[i]);
  int32_t count = list->texts ? (list->count < n ? list->count : n) : 0;
  WidgetLabels_Free(list);
  list->texts = fresh;
  list->capacity = n;
  list->count = count;
}

int32_t WidgetColors_Access(OBJECT* object, WidgetColorList* list, int32_t enabled, Parser_Value* values,
                            int32_t* count, int32_t mode) {
  if (!enabled || !list->colors || !count || !values) return 0;
  if (mode == 1) {
    int32_t n = *count < list->count ? *count : list->count;
    if (n < 0) n = 0;
    for (int32_t i = 0; i < n; i++) values[i].setInt(int32_t(list->colors[i]));
    *count = n;
    return 1;
  }
  int32_t n = *count < list->capacity ? *count : list->capacity;
  if (n < 0) n = 0;
  for (int32_t i = 0; i < n; i++) list->colors[i] = ColourWord(values[i].toInt());
  list->count = n;
  OBJECT::redraw(object);
  return 1;
}

int32_t WidgetLabels_Access(OBJECT* object, WidgetLabelList* list, int32_t enabled, Parser_Value* values,
                            int32_t* count, int32_t mode) {
  if (!enabled || !list->texts || !count || !values) return 0;
  if (mode == 1) {
    int32_t n = *count < list->count ? *count : list->count;
    if (n < 0) n = 0;
    for (int32_t i = 0; i < n; i++) values[i].setText(list->texts[i].c_str());
    *count = n;
    return 1;
  }
  int32_t n = *count < list->capacity ? *count : list->capacity;
  if (n < 0) n = 0;
  for (int32_t i = 0; i < n; i++) {
    const char* text = values[i].type == PARSER_STRING && values[i].str() ? values[i].str()->c_str() : "";
    list->texts[i].set(text);
  }
  list->count = n;
  OBJECT::redraw(object);
  return 1;
}

namespace {
void ApplyOne(cstring<128>* applied, Resource** image, int32_t style, const char* name) {
  if (style == 0) {
    applied->set("");
    if (*image) Resources_Release(*image);
    *image = nullptr;
    return;
  }
  if (!name) name = "";
  if (*image && String_Compare(applied->c_str(), name) == 0) return;
  applied->set(name);
  if (*image) Resources_Release(*image);
  *image = name[0] ? Resources_Get(name) : nullptr;
}
}  // namespace

void WidgetImages_Apply(WidgetImagePair* pair, int32_t style, const char* offName, const char* onName) {
  ApplyOne(&pair->appliedOff, &pair->off, style, offName);
  ApplyOne(&pair->appliedOn, &pair->on, style, onName);
}

void WidgetImages_Release(WidgetImagePair* pair) { WidgetImages_Apply(pair, 0, nullptr, nullptr); }

void Widget_DrawImageFit(Bitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h, ColourWord tint) {
  RenderDriver* d = Render_Driver();
  if (!d || !bitmap || w <= 0 || h <= 0) return;
  int32_t bw = int32_t(bitmap->width) >> (bitmap->scaleShift & 7);
  int32_t bh = int32_t(bitmap->height) >> (bitmap->scaleShift & 7);
  if (bw <= 0 || bh <= 0) return;
  // The larger side fills the box.
  int64_t dw = w, dh = int64_t(w) * bh / bw;
  if (dh > h) {
    dh = h;
    dw = int64_t(h) * bw / bh;
  }
  d->drawBitmapStretched(x + int32_t((w - dw) / 2), y + int32_t((h - dh) / 2), bitmap, int32_t(dw), int32_t(dh),
                         tint, RENDER_LINEAR);
}

float Widget_ReadCyclic(const RuntimeExpression* variable, int32_t i, float fallback) {
  if (!Widget_HasStorage(variable)) return fallback;
  int32_t n = variable->count();
  if (n > variable->capacity()) n = variable->capacity();
  if (n < 1 || i < 0) return fallback;
  float v = Widget_FreshFloats(variable)[i % n];
  return std::isfinite(v) ? v : fallback;
}

int32_t Widget_Elements(const RuntimeExpression* variable, int32_t wanted) {
  if (!Widget_HasStorage(variable)) return 0;
  int32_t n = variable->capacity();
  return wanted < n ? (wanted < 0 ? 0 : wanted) : n;
}

uint8_t Widget_LevelByte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return uint8_t(int32_t(v * 255.0f));
}

int8_t Widget_LightByte(float v) {
  if (!(v == v)) return 0;
  if (v >= 2.0f) return 127;
  if (v <= -2.0f) return -128;
  int32_t b = int32_t(v * 64.0f);
  return int8_t(b > 127 ? 127 : (b < -128 ? -128 : b));
}

ColourWord Widget_MixColour(ColourWord off, ColourWord on, int32_t level) {
  ColourWord out = off & 0xFF000000u;
  for (int s = 0; s < 24; s += 8) {
    int32_t a = int32_t((off >> s) & 0xFF), b = int32_t((on >> s) & 0xFF);
    int32_t c = a + ((level * (b - a)) >> 8);
    out |= ColourWord(c & 0xFF) << s;
  }
  return out;
}

int32_t Widget_TitleStripHeight(WINDOW* window) { return Widget_LineHeight(window) + 4; }

void Widget_GridMinimumSize(WINDOW* window, Rect* rect, int32_t cellW, int32_t cellH, int32_t columns,
                            int32_t rows, int32_t extraW, int32_t extraH) {
  (void)window;
  const int32_t w = Math_SaturateInt(int64_t(cellW) * columns + extraW);
  const int32_t h = Math_SaturateInt(int64_t(cellH) * rows + extraH);
  if (rect->width < w) rect->width = w;
  if (rect->height < h) rect->height = h;
}

WidgetCell Widget_GridCell(int32_t left, int32_t top, int32_t width, int32_t height, int32_t rows,
                           int32_t columns, int32_t r, int32_t c) {
  if (rows < 1) rows = 1;
  if (columns < 1) columns = 1;
  WidgetCell cell;
  // In 64 bits: a cell of a widget near the largest size lies past the
  // 32-bit range and takes its end.
  cell.x0 = Math_SaturateInt(left + int64_t(c) * width / columns);
  cell.x1 = Math_SaturateInt(left + (int64_t(c) + 1) * width / columns);
  cell.y0 = Math_SaturateInt(top + int64_t(r) * height / rows);
  cell.y1 = Math_SaturateInt(top + (int64_t(r) + 1) * height / rows);
  return cell;
}

void Widget_DrawCentredText(svPomelBridge::LabelView& view, const char* text, int32_t x, int32_t y, int32_t w,
                            int32_t h, ColourWord colour, int32_t fontSize) {
  if (!text || !*text || w <= 0 || h <= 0) return;
  if (fontSize > 0) svPomelBridge::LabelView_SetFontSize(view, fontSize);
  svPomelBridge::LabelView_SetPackedAlignment(view, 0xF0);
  svPomelBridge::LabelView_SetPackedColor(view, colour);
  if (svPomelBridge::LabelView_GetText(view) != text) svPomelBridge::LabelView_SetText(view, text);
  svPomelBridge::LabelView_SetBounds(view, 0, 0, w, h);
  svPomelBridge::LabelView_Draw(view, x, y);
}

void Widget_DrawGridLines(RenderDriver* d, int32_t horizontal, int32_t left, int32_t top, int32_t width,
                          int32_t height, int32_t steps, ColourWord colour) {
  for (int32_t i = 1; i <= steps - 2; i++) {
    float f = float(i) / float(steps - 1);
    if (!horizontal) {
      int32_t y = top + height - int32_t(f * float(height) + 0.5f);
      d->drawLineAlt(left + 2, y, left + width, y, colour);
    } else {
      int32_t x = left + int32_t(f * float(width) + 0.5f);
      d->drawLineAlt(x, top + 2, x, top + height, colour);
    }
  }
}

void Widget_DrawTitleStrip(OBJECT* object, svPomelBridge::LabelView& view, int32_t width) {
  RenderDriver* d = Render_Driver();
  if (!d) return;
  d->fillRect(0, 0, width, Widget_LineHeight(object) + 4, 0);
  Widget_DrawName(object, view, 3, 0, width - 3);
}
