// Inside of the "LIST" control, shared by its files: the row order
// (list_order.cpp), layout and painting (list_view.cpp) and input
// (list_input.cpp).
#pragma once

#include <cstdint>

#include "controls/list.h"

// The row or cell when it is a live block of its kind (the header row is
// not a row here), else null.
LISTROW* ListInternal_Row(LISTROW* row);
LISTCELL* ListInternal_Cell(LISTCELL* cell);
// The n-th cell of a row (n >= 0), or null.
LISTCELL* ListInternal_CellAt(LISTROW* row, int32_t n);
// Measured width of a text with the list's metrics.
int32_t ListInternal_TextWidth(LISTWINDOW* list, const char* text);
// The width that fits a column's title: its text + 7, and 20 more for the
// sort column, whose header also holds the sort arrow at its right end.
int32_t ListInternal_ColumnFitWidth(LISTWINDOW* list, const char* text, int32_t index);

// Order: places a row that is in neither list (into the row order when it
// has a cell in the sort column, else into the unplaced list); removes a
// row from whichever list holds it; re-places one row; re-sorts every row
// (then lays out and redraws). A selected row that ends unplaced is no
// longer selected.
void ListInternal_Place(LISTWINDOW* list, LISTROW* row);
void ListInternal_Remove(LISTWINDOW* list, LISTROW* row);
void ListInternal_Replace(LISTWINDOW* list, LISTROW* row);
void ListInternal_ResortAll(LISTWINDOW* list);
// Takes a placed row's changed sort-cell data into the order index.
void ListInternal_UpdateKey(LISTWINDOW* list, LISTROW* row);
// Empties the order index (the rows are not touched) / frees it.
void ListInternal_ClearOrder(LISTWINDOW* list);
void ListInternal_FreeOrder(LISTWINDOW* list);
// Index of a placed row; the placed row at an index (null outside).
int32_t ListInternal_IndexOf(LISTROW* row);
LISTROW* ListInternal_RowAt(LISTWINDOW* list, int32_t index);

// Metrics from the window font; content size of the current view.
void ListInternal_UpdateMetrics(LISTWINDOW* list);
void ListInternal_Layout(LISTWINDOW* list);
// Sets row->x, y, width, height for the current view (index: the row's).
void ListInternal_RowRect(LISTWINDOW* list, LISTROW* row, int32_t index);
void ListInternal_ScrollIntoView(LISTWINDOW* list, LISTROW* row);
// The row under a content position in the current view, or null.
LISTROW* ListInternal_RowAtPoint(LISTWINDOW* list, int32_t x, int32_t y);

// Selects a placed row, scrolls it into view, redraws and sends
// MSG_ITEM_SELECTED (and MSG_ITEM_OPENED after it when open is set and the
// list and row survived). 1 while the list is still alive afterwards.
int32_t ListInternal_SelectAndNotify(LISTWINDOW* list, LISTROW* row, bool open);

void ListInternal_Paint(WINDOW* window, int32_t width, int32_t height);
intptr_t ListInternal_Input(LISTWINDOW* list, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
// The sort arrow image.
Bitmap* ListInternal_Arrow();
