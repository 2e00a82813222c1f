// "LIST": the multi-column list of the programs' tables. A header of columns
// and rows of cells, sorted by one column in either direction, one selected
// row, keys and pointer navigation, resizable columns, and an icon view.
//
// Rows and cells are tagged blocks of their own ('_WLR', '_WLC'); every row
// and cell function checks its handle with the tag and answers 0 or null
// for anything else (a freed row, a cell passed as a row, a stray pointer).
//
// The placed rows (those with a cell in the sort column) are kept in order
// twice: in the row list (first / next / previous) and in an index of
// chunks of up to 128 rows each with copies of their sort keys side by
// side, so that placing a row costs a logarithmic number of comparisons
// (binary searches over the chunks, then inside one) that read no row or
// cell, and the row at a given index
// (painting and hit tests only look at the visible band) or the index of a
// row is found without walking the rows.
// A row without a cell in the sort column is not shown; it stays owned by
// the list in a list of its own, is deleted with it, and is placed again as
// soon as it has that cell (a re-sort by another column or a new cell).
#pragma once

#include <cstdint>
#include <optional>

#include "controls/control.h"
#include "graphics/label.h"

struct Bitmap;
class Resource;
class string;
struct LISTWINDOW;
struct LISTROW;

constexpr uint32_t LISTROW_TAG = FourCC("_WLR");
constexpr uint32_t LISTCELL_TAG = FourCC("_WLC");

// Style bits.
constexpr uint32_t LIST_STYLE_DRAG = 0x2;
constexpr uint32_t LIST_STYLE_ICON_WRAP = 0x4;  // icon labels with layout mode 4 (else 10)
constexpr uint32_t LIST_STYLE_VIEW_MASK = 0x30;
constexpr uint32_t LIST_VIEW_REPORT = 0x00;
constexpr uint32_t LIST_VIEW_ICON = 0x20;

// result = compare(text A, text B, data A, data B, large icon A, large icon
// B) over the cells in the sort column. The large icon is the cell's large
// icon resource when it has one, else its raw bitmap. The texts may be
// copies of the cells' texts (the order index keeps its own), so a compare
// function reads them and never keeps their addresses.
using ListCompareFunction = int32_t (*)(const char* a, const char* b, intptr_t dataA, intptr_t dataB,
                                        const void* iconA, const void* iconB);

// The list's default order: equal icons by natural text order, different
// ones by the icon references as numbers, the larger first.
int32_t List_DefaultCompare(const char* a, const char* b, intptr_t dataA, intptr_t dataB, const void* iconA,
                            const void* iconB);

struct LISTCELL {
  LISTCELL* previous;
  LISTCELL* next;
  const char* textReference;  // points at text
  LISTWINDOW* list;
  LISTROW* row;  // the row the cell belongs to (the header for columns)
  // What a comparison reads lies together, ahead of the text.
  intptr_t data;
  Bitmap* largeIcon;
  Resource* largeImage;  // a resource wins over the raw bitmap
  char text[64];
  int32_t width;  // columns: the column width; other cells: the text width
  uint32_t alignment;  // 0: the column's
  Bitmap* smallIcon;
  Resource* smallImage;
  intptr_t value;
  std::optional<svPomelBridge::LabelView> label;  // made at the first paint
};

struct LISTROW {
  LISTROW* previous;  // row order (placed rows) or the unplaced list
  LISTROW* next;
  LISTCELL* firstCell;
  LISTCELL* lastCell;
  int32_t cellCount;
  LISTWINDOW* list;
  int32_t x, y, width, height;  // set when laid out for painting or hit tests
  uint32_t background;          // 0: alternate
  uint32_t textColour;          // used when the list's colour word is 0
  struct ListChunk* chunk;  // the chunk of the order index holding a placed row
  uint8_t placed;  // 1 in the row order, 0 in the unplaced list
  uint8_t header;  // the header row, whose cells are the columns
};

struct LISTWINDOW : public CONTROLWINDOW {
  ListCompareFunction compare = nullptr;
  int32_t sortColumn = 0;
  int32_t descending = 0;
  int32_t rowHeight = 0;  // R: line height + 2
  int32_t lineHeight = 0;
  LISTROW* header = nullptr;
  // Placed rows.
  int32_t rowCount = 0;
  LISTROW* firstRow = nullptr;
  LISTROW* lastRow = nullptr;
  struct ListOrder* order = nullptr;  // index of the placed rows
  // Rows without a cell in the sort column.
  int32_t unplacedCount = 0;
  LISTROW* firstUnplaced = nullptr;
  LISTROW* lastUnplaced = nullptr;
  LISTROW* selected = nullptr;
  // Column resize.
  LISTCELL* resizing = nullptr;
  int32_t resizeX = 0;
  int32_t resizeWidth = 0;
  // Icon view metrics.
  int32_t iconSize = 48;
  int32_t iconSpacing = 32;
  int32_t iconMargin = 10;
  PointerRecord* dragPointer = nullptr;
  uint32_t iconBackground = 0x808080;
  svPomelBridge::FontMetrics metrics;

  LISTWINDOW() = default;
  ~LISTWINDOW() override;
};

int32_t List_Register();

LISTCELL* List_AddColumn(WINDOW* list, const string& text, Bitmap* largeIcon, intptr_t data, intptr_t value,
                         Bitmap* smallIcon);
LISTCELL* List_AddColumnText(WINDOW* list, const char* text, Bitmap* largeIcon, intptr_t data, intptr_t value,
                             Bitmap* smallIcon);
// The same with icon resources (the list holds a reference to each).
LISTCELL* List_AddColumnWithIcons(WINDOW* list, const char* text, Resource* largeIcon, intptr_t data,
                                  intptr_t value, Resource* smallIcon);
LISTROW* List_AddRow(WINDOW* list, const string& text, Bitmap* largeIcon, intptr_t data, intptr_t value,
                     Bitmap* smallIcon);
LISTROW* List_AddRowText(WINDOW* list, const char* text, Bitmap* largeIcon, intptr_t data, intptr_t value,
                         Bitmap* smallIcon);
LISTROW* List_AddRowWithIcons(WINDOW* list, const char* text, Resource* largeIcon, intptr_t data,
                              intptr_t value, Resource* smallIcon);
LISTCELL* ListRow_AddCell(LISTROW* row, const string& text, Bitmap* largeIcon, intptr_t data, intptr_t value,
                          Bitmap* smallIcon);
LISTCELL* ListRow_AddCellText(LISTROW* row, const char* text, Bitmap* largeIcon, intptr_t data, intptr_t value,
                              Bitmap* smallIcon);
int32_t List_RemoveAllRows(WINDOW* list);
int32_t ListRow_Delete(LISTROW* row);
int32_t List_ClearSelection(WINDOW* list);
int32_t ListRow_Select(LISTROW* row);

LISTROW* List_GetFirstRow(WINDOW* list);
LISTROW* ListRow_GetNext(LISTROW* row);
LISTROW* ListRow_GetPrevious(LISTROW* row);
LISTCELL* List_GetFirstColumn(WINDOW* list);
LISTCELL* ListRow_GetFirstCell(LISTROW* row);
LISTCELL* ListCell_GetNext(LISTCELL* cell);
// The n-th cell; null for n < 0 or past the end.
LISTCELL* ListRow_GetCell(LISTROW* row, int32_t n);
// The text (copied into out when given); null for a bad cell.
const char* ListCell_GetText(LISTCELL* cell, string* out);
intptr_t ListCell_GetData(LISTCELL* cell);
intptr_t ListRow_GetData(LISTROW* row);
intptr_t ListRow_GetValue(LISTROW* row);  // of the first cell
LISTROW* List_GetSelectedRow(WINDOW* list);
// The first column / cell of the row whose text equals text byte for byte.
LISTCELL* List_FindColumn(WINDOW* list, const char* text);
LISTCELL* ListRow_FindCell(LISTROW* row, const char* text);
// The first row whose cell in the column has the text: the shown rows in
// order, then those not shown.
LISTROW* List_FindRow(WINDOW* list, const char* text, int32_t column);
int32_t ListColumn_SetWidth(LISTCELL* column, int32_t width);
int32_t ListCell_SetText(LISTCELL* cell, const char* text);
// The first cell's data; the row keeps its place and is not redrawn.
int32_t ListRow_SetData(LISTROW* row, intptr_t data);
int32_t ListRow_SetColour(LISTROW* row, uint32_t colour);
int32_t List_SetSortFunction(WINDOW* list, ListCompareFunction compare);
int32_t List_SetStyle(WINDOW* list, uint32_t style);

// The shown row at an index, or null.
LISTROW* List_GetRowAt(WINDOW* list, int32_t index);
// Number of shown rows.
int32_t List_GetRowCount(WINDOW* list);
