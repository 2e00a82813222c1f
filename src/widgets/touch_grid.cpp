#include "widgets/touch_grid.h"

#include "graphics/render.h"
#include "runtime/runtime_windows.h"

namespace {

constexpr uint32_t kGrey = 0x808080u;

int32_t ColorsAccessor(WINDOW* w, Parser_Value* values, int32_t* count, int32_t mode) {
  GRIDWIDGET* g = static_cast<GRIDWIDGET*>(w);
  return WidgetColors_Access(g, &g->colors, g->multicolor, values, count, mode);
}

int32_t LabelsAccessor(WINDOW* w, Parser_Value* values, int32_t* count, int32_t mode) {
  GRIDWIDGET* g = static_cast<GRIDWIDGET*>(w);
  return WidgetLabels_Access(g, &g->labels, g->multilabel, values, count, mode);
}

void SizeRule(WINDOW* window, Rect* rect) { GridWidget_ApplyMinimumSize(static_cast<GRIDWIDGET*>(window), rect); }

}  // namespace

GRIDWIDGET::GRIDWIDGET() {
  nameLabel = svPomelBridge::LabelView_Create();
  cellLabel = svPomelBridge::LabelView_Create();
}

GRIDWIDGET::~GRIDWIDGET() {
  WidgetImages_Release(&images);
  WidgetLabels_Free(&labels);
  WidgetColors_Free(&colors);
  svPomelBridge::LabelView_Release(cellLabel);
  svPomelBridge::LabelView_Release(nameLabel);
}

int32_t GridWidget_Count(const GRIDWIDGET* g) { return g->row * g->column; }

int32_t GridWidget_TitleHeight(GRIDWIDGET* g) { return (g->label & 1) ? Widget_TitleStripHeight(g) : 0; }

void GridWidget_ApplyMinimumSize(GRIDWIDGET* g, Rect* r) {
  Widget_GridMinimumSize(g, r, 24, 24, g->column, g->row, 0, GridWidget_TitleHeight(g));
}

void GridWidget_AddLayoutAttributes(GRIDWIDGET* p) {
  OBJECT::addIntAttribute(p, "label", &p->label, 0, 3, 1, 0);
  OBJECT::addIntAttribute(p, "column", &p->column, 1, 16, 1, 0);
  OBJECT::addIntAttribute(p, "row", &p->row, 1, 16, 1, 0);
  OBJECT::addIntAttribute(p, "color", p->color, INT32_MIN, INT32_MAX, 2, 0);
}

void GridWidget_AddCellAttributes(GRIDWIDGET* p) {
  OBJECT::addIntAttribute(p, "capture", &p->capture, 0, 1, 1, 0);
  OBJECT::addIntAttribute(p, "multicolor", &p->multicolor, 0, 1, 1, 0);
  OBJECT::addAccessorAttribute(p, "colors", ColorsAccessor, ATTRIBUTE_SCRIPT_ONLY);
  OBJECT::addIntAttribute(p, "multilabel", &p->multilabel, 0, 1, 1, 0);
  OBJECT::addAccessorAttribute(p, "labels", LabelsAccessor, ATTRIBUTE_SCRIPT_ONLY);
  OBJECT::addIntAttribute(p, "style", &p->style, 0, 2, 1, 0);
  OBJECT::addTextAttribute(p, "bitmap_off", &p->bitmapOff, 0);
  OBJECT::addTextAttribute(p, "bitmap_on", &p->bitmapOn, 0);
}

bool GridWidget_OnCreate(GRIDWIDGET* g, const WidgetVariable* variables, int32_t count) {
  g->color[0] = 0x0D343F;
  g->color[1] = 0x185A6D;
  g->drawOff = 0x0D343F;
  g->drawOn = 0x185A6D;
  g->row = 1;
  g->column = 1;
  g->capture = 1;
  Widget_ClearTouch(&g->touch);
  if (!Widget_DeclareVariables(g, variables, count)) return false;
  Widget_SetExpressions(variables, count);
  GridWidget_ApplyMinimumSize(g, &g->rect);
  return true;
}

void GridWidget_ApplyAttributes(GRIDWIDGET* g, RuntimeExpression* const* variables, int32_t count) {
  g->drawOff = ColourWord(g->color[0]);
  g->drawOn = ColourWord(g->color[1]);
  const int32_t n = GridWidget_Count(g);
  for (int32_t i = 0; i < count; i++) RuntimeExpression::resize(variables[i], n, 0);
  WidgetColors_Size(g, &g->colors, g->multicolor, n);
  WidgetLabels_Size(g, &g->labels, g->multilabel, n);
  WidgetImages_Apply(&g->images, g->style, g->bitmapOff.c_str(), g->bitmapOn.c_str());
  // The next step reads the new grid and cells.
  Widget_Wake(g, &g->resting);
  Window_SetTransparent(g, g->style > 0 ? 1 : 0);
  OBJECT::redraw(g);
  Rect r = g->rect;
  GridWidget_ApplyMinimumSize(g, &r);
  Widget_ResizeTo(g, r);
}

intptr_t GridWidget_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  GRIDWIDGET* g = static_cast<GRIDWIDGET*>(window);
  switch (message) {
    case MSG_DESTROY:
      WidgetImages_Release(&g->images);
      break;
    case MSG_SETFONT:
      if (g->multilabel) OBJECT::redraw(g);
      break;
    default:
      break;
  }
  return Widget_TouchMessage(window, &g->touch, g->capture, SizeRule, message, a, b, c);
}

void GridWidget_Draw(GRIDWIDGET* g, int32_t w, int32_t h, const GridWidgetLook* look) {
  RenderDriver* d = Render_Driver();
  if (!d) return;
  int32_t top = 0;
  if (g->label & 1) {
    Widget_DrawTitleStrip(g, g->nameLabel, w);
    top = Widget_TitleStripHeight(g);
  }
  const int32_t GH = h - top;
  const int32_t n = Widget_Elements(&g->x, GridWidget_Count(g));
  const ColourWord offBase = Colour_Brighten(g->drawOff, -10);
  const ColourWord on = Colour_Brighten(g->drawOn, 32);
  const int32_t fontSize = Window_FontSize(Window_GetFont(g));
  cstring<16> number;
  for (int32_t i = 0; i < n; i++) {
    WidgetCell cell = Widget_GridCell(0, top, w, GH, g->row, g->column, i / g->column, i % g->column);
    int32_t cw = cell.x1 - cell.x0, ch = cell.y1 - cell.y0;
    ColourWord off = offBase;
    if (g->multicolor && g->colors.colors && g->colors.count > 0) off = g->colors.colors[i % g->colors.count];
    bool lit = false;
    ColourWord colour = look->cellColour(g, i, off, on, &lit);
    if (g->style == 0) {
      look->drawFrame(d, cell, colour);
    } else {
      Resource* image = lit ? g->images.on : g->images.off;
      Widget_DrawImageFit(Widget_Bitmap(image), cell.x0, cell.y0, cw, ch, g->style == 2 ? colour : 0);
    }
    if (g->label & 2) {
      number.printf("%d", i);
      Widget_DrawCentredText(g->cellLabel, number.c_str(), cell.x0, cell.y0, cw, ch, look->numberColour, fontSize);
    }
    if (g->multilabel && g->labels.texts && i < g->labels.count) {
      Widget_DrawCentredText(g->cellLabel, g->labels.texts[i].c_str(), cell.x0, cell.y0, cw, ch, kGrey, fontSize);
    }
  }
}
