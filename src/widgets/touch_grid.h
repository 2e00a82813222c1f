// What pads and switches share: a grid of up to 16 x 16 touch cells with a
// value per cell in x and a light per cell, an optional title strip, cell
// numbers or per-cell labels, per-cell colours and the image styles. The
// record and the steps over it: defaults and declarations at creation, the
// attributes, applying them, the common messages and drawing the cells.
#pragma once

#include <cstdint>

#include "graphics/colour.h"
#include "graphics/label.h"
#include "platform/strings.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "widgets/widget.h"
#include "widgets/widget_elements.h"

struct RenderDriver;

class GRIDWIDGET : public OBJECT {
 public:
  RuntimeExpression x;
  int32_t label = 0;  // bit 0 title strip, bit 1 cell numbers
  int32_t row = 1;
  int32_t column = 1;
  int32_t capture = 1;
  RuntimeExpression light;
  int32_t style = 0;
  cstring<128> bitmapOff, bitmapOn;
  WidgetImagePair images;
  int32_t color[2] = {0x0D343F, 0x185A6D};
  ColourWord drawOff = 0x0D343F, drawOn = 0x185A6D;  // side by side: the editor edits them as a pair
  WidgetTouch touch;
  int8_t lightByte[WIDGET_GRID_MAX] = {};
  int32_t multicolor = 0;
  WidgetColorList colors;
  int32_t multilabel = 0;
  WidgetLabelList labels;
  svPomelBridge::LabelView nameLabel;
  svPomelBridge::LabelView cellLabel;
  // The last step left nothing for the next one to do (see Widget_AtRest).
  uint8_t resting = 0;

  GRIDWIDGET();
  ~GRIDWIDGET() override;
};

// Cells of the grid (rows x columns).
int32_t GridWidget_Count(const GRIDWIDGET* grid);
// Height of the title strip; 0 while it is off.
int32_t GridWidget_TitleHeight(GRIDWIDGET* grid);
// Minimum size (24 x 24 pixels a cell below the title), applied in place.
void GridWidget_ApplyMinimumSize(GRIDWIDGET* grid, Rect* rect);

// The attributes "label", "column", "row" and "color", in that order.
void GridWidget_AddLayoutAttributes(GRIDWIDGET* prototype);
// The attributes "capture", "multicolor", "colors", "multilabel", "labels",
// "style", "bitmap_off" and "bitmap_on", in that order.
void GridWidget_AddCellAttributes(GRIDWIDGET* prototype);

// MSG_CREATE's common part after Object_OnCreate: the default colours, one
// cell, capture on, the touch cleared, the class's variables declared and
// their expressions set, the minimum size applied. False when a variable
// cannot be declared.
bool GridWidget_OnCreate(GRIDWIDGET* grid, const WidgetVariable* variables, int32_t count);
// MSG_WIDGET_ATTRIBUTES: the draw colours, the given variables and the
// colour and label lists sized to the cells, the style's images, the
// transparency of the image styles, a redraw and the minimum size.
void GridWidget_ApplyAttributes(GRIDWIDGET* grid, RuntimeExpression* const* variables, int32_t count);
// The messages both classes answer alike: destroy (the images released
// too), size, font (per-cell labels redrawn), XML reading and writing, move
// and touch-up; everything else goes to the object.
intptr_t GridWidget_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);

// How a class draws its cells: the colour of cell i from the off and on
// colours (*lit tells whether the image style shows the on image), the
// frame of style 0, and the colour of the cell numbers.
struct GridWidgetLook {
  ColourWord (*cellColour)(GRIDWIDGET* grid, int32_t i, ColourWord off, ColourWord on, bool* lit);
  void (*drawFrame)(RenderDriver* driver, const WidgetCell& cell, ColourWord colour);
  ColourWord numberColour;
};
// Draws the title strip and every cell with its number and label.
void GridWidget_Draw(GRIDWIDGET* grid, int32_t width, int32_t height, const GridWidgetLook* look);
