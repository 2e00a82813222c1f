#include "controls/list.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "controls/caption.h"
#include "controls/controls_testing.h"
#include "controls/list_internal.h"
#include "graphics/bitmap.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/memory.h"
#include "platform/permanent.h"
#include "platform/strings.h"

using namespace svPomelBridge;

namespace {

Resource* g_arrow;

intptr_t ListMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);

struct ListPrototype : public LISTWINDOW {
  ListPrototype() {
    Control_InitPrototype(this, "LIST", Control_CreateRecord<LISTWINDOW>, ListMessage, ListInternal_Paint);
  }
};
PERMANENT<ListPrototype> g_listPrototype;

// ---------------------------------------------------------------------------
// Cells.

LISTCELL* NewCell(LISTWINDOW* list, LISTROW* row, const char* text, Bitmap* largeIcon, intptr_t data,
                  intptr_t value, Bitmap* smallIcon, Resource* largeImage, Resource* smallImage) {
  void* block = Mem_Alloc(int32_t(sizeof(LISTCELL)), LISTCELL_TAG);
  if (!block) return nullptr;
  LISTCELL* cell = new (block) LISTCELL();
  cell->list = list;
  cell->row = row;
  std::strncpy(cell->text, text ? text : "", sizeof cell->text - 1);
  cell->text[sizeof cell->text - 1] = 0;
  cell->textReference = cell->text;
  cell->data = data;
  cell->value = value;
  cell->largeIcon = largeIcon;
  cell->smallIcon = smallIcon;
  cell->largeImage = largeImage ? Resources_AddRef(largeImage) : nullptr;
  cell->smallImage = smallImage ? Resources_AddRef(smallImage) : nullptr;
  if (row->header) {
    // A new column fits its title; the first one is the sort column, whose
    // arrow then sits beside the title, not over its last letters.
    cell->width = ListInternal_ColumnFitWidth(list, cell->text, row->cellCount);
    cell->alignment = 0xD0;
  } else {
    cell->width = ListInternal_TextWidth(list, cell->text);
  }
  // Appended to the row.
  cell->previous = row->lastCell;
  if (row->lastCell) {
    row->lastCell->next = cell;
  } else {
    row->firstCell = cell;
  }
  row->lastCell = cell;
  ++row->cellCount;
  return cell;
}

void FreeCell(LISTCELL* cell) {
  Resources_Release(cell->largeImage);
  Resources_Release(cell->smallImage);
  cell->largeImage = cell->smallImage = nullptr;
  cell->~LISTCELL();
  Mem_Free(cell, LISTCELL_TAG);
}

LISTROW* NewRow(LISTWINDOW* list, bool header) {
  void* block = Mem_Alloc(int32_t(sizeof(LISTROW)), LISTROW_TAG);
  if (!block) return nullptr;
  LISTROW* row = new (block) LISTROW();
  row->list = list;
  row->header = header ? 1 : 0;
  return row;
}

void FreeRow(LISTROW* row) {
  for (LISTCELL* cell = row->firstCell; cell;) {
    LISTCELL* next = cell->next;
    FreeCell(cell);
    cell = next;
  }
  row->firstCell = row->lastCell = nullptr;
  row->list = nullptr;
  Mem_Free(row, LISTROW_TAG);
}

LISTROW* AddRow(WINDOW* window, const char* text, Bitmap* largeIcon, intptr_t data, intptr_t value,
                Bitmap* smallIcon, Resource* largeImage, Resource* smallImage) {
  LISTWINDOW* list = Control_As<LISTWINDOW>(window, LIST_TAG);
  if (!list) return nullptr;
  LISTROW* row = NewRow(list, false);
  if (!row) return nullptr;
  if (!NewCell(list, row, text, largeIcon, data, value, smallIcon, largeImage, smallImage)) {
    FreeRow(row);
    return nullptr;
  }
  ListInternal_Place(list, row);
  if (!list->selected && row->placed) list->selected = row;
  ListInternal_Layout(list);
  Window_Redraw(list);
  return row;
}

LISTCELL* AddColumn(WINDOW* window, const char* text, Bitmap* largeIcon, intptr_t data, intptr_t value,
                    Bitmap* smallIcon, Resource* largeImage, Resource* smallImage) {
  LISTWINDOW* list = Control_As<LISTWINDOW>(window, LIST_TAG);
  if (!list || !list->header) return nullptr;
  LISTCELL* cell = NewCell(list, list->header, text, largeIcon, data, value, smallIcon, largeImage, smallImage);
  if (!cell) return nullptr;
  ListInternal_Layout(list);
  Window_Redraw(list);
  return cell;
}

void DeleteAllRows(LISTWINDOW* list) {
  std::vector<LISTROW*> rows;
  rows.reserve(size_t(list->rowCount) + size_t(list->unplacedCount));
  for (LISTROW* r = list->firstRow; r; r = r->next) rows.push_back(r);
  for (LISTROW* r = list->firstUnplaced; r; r = r->next) rows.push_back(r);
  list->firstRow = list->lastRow = nullptr;
  ListInternal_ClearOrder(list);
  list->firstUnplaced = list->lastUnplaced = nullptr;
  list->rowCount = list->unplacedCount = 0;
  list->selected = nullptr;
  // Freed in address order, so that neighbouring blocks merge as they go
  // back and the heap stays in large pieces for the next fill.
  std::sort(rows.begin(), rows.end());
  for (LISTROW* r : rows) FreeRow(r);
}

void Release(LISTWINDOW* list) {
  DeleteAllRows(list);
  if (list->header) FreeRow(list->header);
  list->header = nullptr;
  ListInternal_FreeOrder(list);
  list->resizing = nullptr;
  list->dragPointer = nullptr;
}

intptr_t ListMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  LISTWINDOW* list = static_cast<LISTWINDOW*>(window);
  const intptr_t scroll = ScrollBar_Message(window, message, a, b, c);
  if (scroll) return scroll;
  switch (message) {
    case MSG_CREATE:
      list->compare = List_DefaultCompare;
      list->header = NewRow(list, true);
      if (!list->header) return 0;
      ListInternal_UpdateMetrics(list);
      Window_SetFlags(window, 0x50);
      return 1;
    case MSG_DESTROY:
      Release(list);
      return 0;
    case MSG_SETFONT:
      ListInternal_UpdateMetrics(list);
      return 0;
    case MSG_SIZE:
      ListInternal_Layout(list);
      return 1;
    case MSG_SETFOCUS:
      Window_Redraw(window);
      return 0;
    case MSG_VSCROLL_DOWN:
    case MSG_VSCROLL_UP: {
      const int32_t step = 3 * (list->rowHeight + 3);
      const int64_t y = int64_t(window->scrollY) + (message == MSG_VSCROLL_DOWN ? step : -step);
      Window_SetScrollY(window, y < 0 ? 0 : y > INT32_MAX ? INT32_MAX : int32_t(y));
      return 1;
    }
    default:
      return ListInternal_Input(list, message, a, b, c);
  }
}

}  // namespace

LISTWINDOW::~LISTWINDOW() { Release(this); }

Bitmap* ListInternal_Arrow() { return Control_ImageBitmap(g_arrow); }

int32_t List_Register() {
  if (!Control_LoadImage(&g_arrow, "api/arrow_down")) return Control_MissingImage("LIST", "api/arrow_down");
  return Window_RegisterClass(&*g_listPrototype, LIST_TAG);
}

int32_t List_DefaultCompare(const char* a, const char* b, intptr_t, intptr_t, const void* iconA,
                            const void* iconB) {
  if (iconA == iconB) return String_NaturalCompare(a ? a : "", b ? b : "");
  return reinterpret_cast<uintptr_t>(iconA) > reinterpret_cast<uintptr_t>(iconB) ? -1 : 1;
}

LISTCELL* List_AddColumn(WINDOW* list, const string& text, Bitmap* largeIcon, intptr_t data, intptr_t value,
                         Bitmap* smallIcon) {
  return AddColumn(list, text.c_str(), largeIcon, data, value, smallIcon, nullptr, nullptr);
}

LISTCELL* List_AddColumnText(WINDOW* list, const char* text, Bitmap* largeIcon, intptr_t data, intptr_t value,
                             Bitmap* smallIcon) {
  return AddColumn(list, text, largeIcon, data, value, smallIcon, nullptr, nullptr);
}

LISTCELL* List_AddColumnWithIcons(WINDOW* list, const char* text, Resource* largeIcon, intptr_t data,
                                  intptr_t value, Resource* smallIcon) {
  return AddColumn(list, text, nullptr, data, value, nullptr, largeIcon, smallIcon);
}

LISTROW* List_AddRow(WINDOW* list, const string& text, Bitmap* largeIcon, intptr_t data, intptr_t value,
                     Bitmap* smallIcon) {
  return AddRow(list, text.c_str(), largeIcon, data, value, smallIcon, nullptr, nullptr);
}

LISTROW* List_AddRowText(WINDOW* list, const char* text, Bitmap* largeIcon, intptr_t data, intptr_t value,
                         Bitmap* smallIcon) {
  return AddRow(list, text, largeIcon, data, value, smallIcon, nullptr, nullptr);
}

LISTROW* List_AddRowWithIcons(WINDOW* list, const char* text, Resource* largeIcon, intptr_t data,
                              intptr_t value, Resource* smallIcon) {
  return AddRow(list, text, nullptr, data, value, nullptr, largeIcon, smallIcon);
}

LISTCELL* ListRow_AddCell(LISTROW* row, const string& text, Bitmap* largeIcon, intptr_t data, intptr_t value,
                          Bitmap* smallIcon) {
  return ListRow_AddCellText(row, text.c_str(), largeIcon, data, value, smallIcon);
}

LISTCELL* ListRow_AddCellText(LISTROW* row, const char* text, Bitmap* largeIcon, intptr_t data, intptr_t value,
                              Bitmap* smallIcon) {
  row = ListInternal_Row(row);
  if (!row) return nullptr;
  LISTWINDOW* list = row->list;
  LISTCELL* cell = NewCell(list, row, text, largeIcon, data, value, smallIcon, nullptr, nullptr);
  if (!cell) return nullptr;
  ListInternal_Replace(list, row);
  ListInternal_Layout(list);
  Window_Redraw(list);
  return cell;
}

int32_t List_RemoveAllRows(WINDOW* window) {
  LISTWINDOW* list = Control_As<LISTWINDOW>(window, LIST_TAG);
  if (!list) return 0;
  DeleteAllRows(list);
  list->dragPointer = nullptr;
  Window_ScrollTo(list, 0, 0);
  if (!Window_IsValid(list)) return 1;
  ListInternal_Layout(list);
  Window_Redraw(list);
  return 1;
}

int32_t ListRow_Delete(LISTROW* row) {
  row = ListInternal_Row(row);
  if (!row) return 0;
  LISTWINDOW* list = row->list;
  if (list->selected == row) {
    LISTROW* next = row->next ? row->next : row->previous;
    list->selected = next;
  }
  ListInternal_Remove(list, row);
  FreeRow(row);
  ListInternal_Layout(list);
  Window_Redraw(list);
  if (list->selected) ListInternal_SelectAndNotify(list, list->selected, false);
  return 1;
}

int32_t List_ClearSelection(WINDOW* window) {
  LISTWINDOW* list = Control_As<LISTWINDOW>(window, LIST_TAG);
  if (!list) return 0;
  list->selected = nullptr;
  Window_Redraw(list);
  return 1;
}

int32_t ListRow_Select(LISTROW* row) {
  row = ListInternal_Row(row);
  if (!row || !row->placed) return 0;
  row->list->selected = row;
  ListInternal_ScrollIntoView(row->list, row);
  Window_Redraw(row->list);
  return 1;
}

LISTROW* List_GetFirstRow(WINDOW* window) {
  LISTWINDOW* list = Control_As<LISTWINDOW>(window, LIST_TAG);
  return list ? list->firstRow : nullptr;
}

LISTROW* ListRow_GetNext(LISTROW* row) {
  row = ListInternal_Row(row);
  return row && row->placed ? row->next : nullptr;
}

LISTROW* ListRow_GetPrevious(LISTROW* row) {
  row = ListInternal_Row(row);
  return row && row->placed ? row->previous : nullptr;
}

LISTCELL* List_GetFirstColumn(WINDOW* window) {
  LISTWINDOW* list = Control_As<LISTWINDOW>(window, LIST_TAG);
  return list && list->header ? list->header->firstCell : nullptr;
}

LISTCELL* ListRow_GetFirstCell(LISTROW* row) {
  row = ListInternal_Row(row);
  return row ? row->firstCell : nullptr;
}

LISTCELL* ListCell_GetNext(LISTCELL* cell) {
  cell = ListInternal_Cell(cell);
  return cell ? cell->next : nullptr;
}

LISTCELL* ListRow_GetCell(LISTROW* row, int32_t n) {
  row = ListInternal_Row(row);
  if (!row || n < 0) return nullptr;
  return ListInternal_CellAt(row, n);
}

const char* ListCell_GetText(LISTCELL* cell, string* out) {
  cell = ListInternal_Cell(cell);
  if (!cell) return nullptr;
  if (out) out->set(cell->text);
  return cell->text;
}

intptr_t ListCell_GetData(LISTCELL* cell) {
  cell = ListInternal_Cell(cell);
  return cell ? cell->data : 0;
}

intptr_t ListRow_GetData(LISTROW* row) {
  row = ListInternal_Row(row);
  return row && row->firstCell ? row->firstCell->data : 0;
}

intptr_t ListRow_GetValue(LISTROW* row) {
  row = ListInternal_Row(row);
  return row && row->firstCell ? row->firstCell->value : 0;
}

LISTROW* List_GetSelectedRow(WINDOW* window) {
  LISTWINDOW* list = Control_As<LISTWINDOW>(window, LIST_TAG);
  return list ? list->selected : nullptr;
}

namespace {

LISTCELL* FindInRow(LISTROW* row, const char* text) {
  const char* t = text ? text : "";
  for (LISTCELL* cell = row->firstCell; cell; cell = cell->next) {
    if (std::strcmp(cell->text, t) == 0) return cell;
  }
  return nullptr;
}

}  // namespace

LISTCELL* List_FindColumn(WINDOW* window, const char* text) {
  LISTWINDOW* list = Control_As<LISTWINDOW>(window, LIST_TAG);
  return list && list->header ? FindInRow(list->header, text) : nullptr;
}

LISTCELL* ListRow_FindCell(LISTROW* row, const char* text) {
  row = ListInternal_Row(row);
  return row ? FindInRow(row, text) : nullptr;
}

LISTROW* List_FindRow(WINDOW* window, const char* text, int32_t column) {
  LISTWINDOW* list = Control_As<LISTWINDOW>(window, LIST_TAG);
  if (!list || column < 0) return nullptr;
  const char* t = text ? text : "";
  for (LISTROW* first : {list->firstRow, list->firstUnplaced}) {
    for (LISTROW* row = first; row; row = row->next) {
      LISTCELL* cell = ListInternal_CellAt(row, column);
      if (cell && std::strcmp(cell->text, t) == 0) return row;
    }
  }
  return nullptr;
}

int32_t ListColumn_SetWidth(LISTCELL* column, int32_t width) {
  column = ListInternal_Cell(column);
  if (!column || !column->row->header) return 0;
  column->width = width < 24 ? 24 : width;
  ListInternal_Layout(column->list);
  Window_Redraw(column->list);
  return 1;
}

int32_t ListCell_SetText(LISTCELL* cell, const char* text) {
  cell = ListInternal_Cell(cell);
  if (!cell) return 0;
  char copy[sizeof cell->text];
  std::strncpy(copy, text ? text : "", sizeof copy - 1);
  copy[sizeof copy - 1] = 0;
  if (std::strcmp(copy, cell->text) == 0) return 1;
  std::memcpy(cell->text, copy, sizeof copy);
  LISTWINDOW* list = cell->list;
  // A column keeps the width it was given; a cell measures its new text.
  if (!cell->row->header) {
    cell->width = ListInternal_TextWidth(list, cell->text);
    ListInternal_Replace(list, cell->row);
  }
  ListInternal_Layout(list);
  Window_Redraw(list);
  return 1;
}

int32_t ListRow_SetData(LISTROW* row, intptr_t data) {
  row = ListInternal_Row(row);
  if (!row || !row->firstCell) return 0;
  row->firstCell->data = data;
  // No re-sort, but the order index compares with the data it knows.
  ListInternal_UpdateKey(row->list, row);
  return 1;
}

int32_t ListRow_SetColour(LISTROW* row, uint32_t colour) {
  row = ListInternal_Row(row);
  if (!row) return 0;
  row->textColour = colour;
  Window_Redraw(row->list);
  return 1;
}

int32_t List_SetSortFunction(WINDOW* window, ListCompareFunction compare) {
  LISTWINDOW* list = Control_As<LISTWINDOW>(window, LIST_TAG);
  if (!list) return 0;
  list->compare = compare;
  ListInternal_ResortAll(list);
  return 1;
}

int32_t List_SetStyle(WINDOW* window, uint32_t style) {
  LISTWINDOW* list = Control_As<LISTWINDOW>(window, LIST_TAG);
  if (!list) return 0;
  const uint32_t value = (list->style & CONTROL_STATE_MASK) | (style & 0xFFFFFFu);
  if (value == list->style) return 1;
  list->style = value;
  ListInternal_Layout(list);
  Window_Redraw(list);
  return 1;
}

int32_t ListRow_GetIndex(LISTROW* row) {
  row = ListInternal_Row(row);
  return row && row->placed ? ListInternal_IndexOf(row) : -1;
}

LISTROW* List_GetRowAt(WINDOW* window, int32_t index) {
  LISTWINDOW* list = Control_As<LISTWINDOW>(window, LIST_TAG);
  return list ? ListInternal_RowAt(list, index) : nullptr;
}

int32_t List_GetRowCount(WINDOW* window) {
  LISTWINDOW* list = Control_As<LISTWINDOW>(window, LIST_TAG);
  return list ? list->rowCount : 0;
}
