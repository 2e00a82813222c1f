// What the grid widgets (pads, switches, leds) and the multiball share: the
// per-element colour and label lists behind the "colors" and "labels"
// accessors, the pair of project images of the image styles, per-element
// reads of parameter variables and the cell geometry of a grid.
#pragma once

#include <cstdint>

#include "graphics/colour.h"
#include "graphics/label.h"
#include "platform/strings.h"
#include "runtime/expression.h"
#include "runtime/object.h"

class Resource;
struct Bitmap;
struct Parser_Value;
struct RenderDriver;

// Most elements a grid widget has (16 x 16).
constexpr int32_t WIDGET_GRID_MAX = 256;
// Pointer user value of a touch that holds no element yet.
constexpr intptr_t WIDGET_NO_ELEMENT = 1000000;

// Per-element colours ("colors"), charged to the runtime budget.
struct WidgetColorList {
  int32_t count = 0;     // colours set
  int32_t capacity = 0;  // entries of the array
  ColourWord* colors = nullptr;
};

// Per-element texts ("labels"), charged to the runtime budget.
typedef cstring<64> WidgetLabelText;
struct WidgetLabelList {
  int32_t count = 0;
  int32_t capacity = 0;
  WidgetLabelText* texts = nullptr;
};

// Sizes the widget's list for n elements: freed (nothing set) when the list
// is off; else made (charged to the widget's runtime) when missing, or
// remade with the entries that fit when n changed. A refused allocation
// leaves the list empty.
void WidgetColors_Size(OBJECT* widget, WidgetColorList* list, int32_t enabled, int32_t n);
void WidgetColors_Free(WidgetColorList* list);
void WidgetLabels_Size(OBJECT* widget, WidgetLabelList* list, int32_t enabled, int32_t n);
void WidgetLabels_Free(WidgetLabelList* list);

// The accessors' work (mode 1 get, 0 set; *count in and out). Set stores
// min(values, capacity) entries and redraws the object; both fail while the
// list is off or has no array.
int32_t WidgetColors_Access(OBJECT* object, WidgetColorList* list, int32_t enabled, Parser_Value* values,
                            int32_t* count, int32_t mode);
int32_t WidgetLabels_Access(OBJECT* object, WidgetLabelList* list, int32_t enabled, Parser_Value* values,
                            int32_t* count, int32_t mode);

// The off and on project images of the image styles 1 and 2.
struct WidgetImagePair {
  cstring<128> appliedOff, appliedOn;
  Resource* off = nullptr;
  Resource* on = nullptr;
};
// Style 0 clears the applied names and releases both images; otherwise an
// image whose name changed is released and looked up again.
void WidgetImages_Apply(WidgetImagePair* pair, int32_t style, const char* offName, const char* onName);
void WidgetImages_Release(WidgetImagePair* pair);
// Draws the bitmap scaled into the box keeping its aspect, centred,
// stretched with linear filtering.
void Widget_DrawImageFit(Bitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h, ColourWord tint);

// Element i of a parameter variable read cyclically (element i mod the
// values it holds), as a finite float; the fallback without values.
float Widget_ReadCyclic(const RuntimeExpression* variable, int32_t i, float fallback);
// Elements a loop over the variable may touch: min(wanted, capacity),
// 0 without float storage.
int32_t Widget_Elements(const RuntimeExpression* variable, int32_t wanted);

// Saturating level byte: clamp(trunc(v * 255), 0, 255); NaN gives 0.
uint8_t Widget_LevelByte(float v);
// Saturating light byte: clamp(trunc(v * 64), -128, 127); NaN gives 0.
int8_t Widget_LightByte(float v);
// Each channel off + (level x (on - off)) >> 8; bits 24-31 of off kept.
ColourWord Widget_MixColour(ColourWord off, ColourWord on, int32_t level);

// Title strip of the grid widgets: the line height plus 4.
int32_t Widget_TitleStripHeight(WINDOW* window);
// Minimum size of a grid: cell pixels per column and row plus extra height;
// resizes only when smaller.
void Widget_GridMinimumSize(WINDOW* window, Rect* rect, int32_t cellW, int32_t cellH, int32_t columns,
                            int32_t rows, int32_t extraW, int32_t extraH);
// Cell (r, c) of a grid of the given left, top, width and height.
struct WidgetCell {
  int32_t x0, y0, x1, y1;
};
WidgetCell Widget_GridCell(int32_t left, int32_t top, int32_t width, int32_t height, int32_t rows,
                           int32_t columns, int32_t r, int32_t c);

// The inner lines of a grid of steps over a slider area (left, top, width,
// height): across a vertical slider at each inner step from the bottom,
// along a horizontal one from the left; each starts 2 pixels in.
void Widget_DrawGridLines(RenderDriver* driver, int32_t horizontal, int32_t left, int32_t top, int32_t width,
                          int32_t height, int32_t steps, ColourWord colour);
// Draws a text centred in a box through a label view of the caller.
void Widget_DrawCentredText(svPomelBridge::LabelView& view, const char* text, int32_t x, int32_t y, int32_t w,
                            int32_t h, ColourWord colour, int32_t fontSize);
// Title strip: filled with colour 0, the name at (3, 0) in grey.
void Widget_DrawTitleStrip(OBJECT* object, svPomelBridge::LabelView& view, int32_t width);
