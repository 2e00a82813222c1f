// Pointer and key input of the list. Every notification may run any code
// (delete rows, destroy the list), so the list is checked by its serial and
// a row by its tag and owner after each one.
#include "controls/list_internal.h"
#include "platform/keys.h"
#include "platform/memory.h"

namespace {

constexpr int32_t kEdge = 3;

uint32_t View(LISTWINDOW* list) { return list->style & LIST_STYLE_VIEW_MASK; }

bool RowOf(LISTWINDOW* list, LISTROW* row) { return ListInternal_Row(row) && row->list == list; }

int32_t HeaderHeight(LISTWINDOW* list) { return list->rowHeight + 6; }

// The column whose right edge lies within kEdge pixels of content x, or
// null; *inside gets the column that holds x otherwise (null past the last).
LISTCELL* ColumnAt(LISTWINDOW* list, int64_t x, LISTCELL** inside, int32_t* insideIndex) {
  *inside = nullptr;
  *insideIndex = -1;
  int64_t edge = 1;
  int32_t index = 0;
  for (LISTCELL* column = list->header->firstCell; column; column = column->next, ++index) {
    edge += column->width;
    if (x >= edge - kEdge && x <= edge + kEdge) return column;
    if (x < edge - kEdge) {
      *inside = column;
      *insideIndex = index;
      return nullptr;
    }
  }
  return nullptr;
}

intptr_t HeaderPress(LISTWINDOW* list, uint32_t message, PointerRecord* pointer, int32_t b) {
  const int64_t x = int64_t(list->scrollX) + b;
  LISTCELL* inside;
  int32_t index;
  LISTCELL* edge = ColumnAt(list, x, &inside, &index);
  if (edge) {
    if (message == MSG_LBUTTONDBLCLK) {
      int32_t sortIndex = 0;
      for (LISTCELL* c = list->header->firstCell; c && c != edge; c = c->next) ++sortIndex;
      edge->width = ListInternal_ColumnFitWidth(list, edge->text, sortIndex);
      ListInternal_Layout(list);
      Window_Redraw(list);
    }
    list->resizing = edge;
    list->resizeX = b;
    list->resizeWidth = edge->width;
    Pointer_SetShape(pointer, 2);
    Pointer_Capture(pointer, list);
    return 1;
  }
  if (inside) {
    if (index == list->sortColumn) {
      list->descending = list->descending ? 0 : 1;
    } else {
      list->sortColumn = index;
      list->descending = 0;
    }
    ListInternal_ResortAll(list);
  }
  return 1;
}

intptr_t BodyPress(LISTWINDOW* list, uint32_t message, PointerRecord* pointer, int32_t b, int32_t c) {
  const uint64_t serial = Window_GetSerial(list);
  const bool open = message == MSG_LBUTTONDBLCLK;
  LISTROW* row = ListInternal_RowAtPoint(list, list->scrollX + b, list->scrollY + c);
  const bool icons = View(list) == LIST_VIEW_ICON;
  if (row) {
    if (row != list->selected) {
      if (!ListInternal_SelectAndNotify(list, row, open)) return 1;
    } else if (open) {
      Control_Notify(list, MSG_ITEM_OPENED, reinterpret_cast<intptr_t>(row), 0);
      if (!Window_IsAlive(list, serial)) return 1;
    }
  } else if (icons) {
    list->selected = nullptr;
    Window_Redraw(list);
    Control_Notify(list, MSG_ITEM_SELECTED, 0, 0);
    if (!Window_IsAlive(list, serial)) return 1;
  }
  if (!icons && (list->style & LIST_STYLE_DRAG) && !list->dragPointer) {
    list->dragPointer = pointer;
  }
  Window_SetFocus(list, 0);
  return 1;
}

intptr_t MouseMove(LISTWINDOW* list, PointerRecord* pointer, int32_t b, int32_t c) {
  if ((list->style & LIST_STYLE_DRAG) && list->dragPointer && pointer == list->dragPointer && list->selected) {
    list->dragPointer = nullptr;
    Control_Notify(list, MSG_ITEM_DRAGGED, reinterpret_cast<intptr_t>(list->selected),
                   reinterpret_cast<intptr_t>(pointer));
    return 1;
  }
  if (list->resizing) {
    if (!Mem_IsValid(list->resizing, LISTCELL_TAG) || !Pointer_IsCaptured(pointer)) {
      if (!Mem_IsValid(list->resizing, LISTCELL_TAG)) list->resizing = nullptr;
    } else {
      int64_t width = int64_t(list->resizeWidth) + (int64_t(b) - list->resizeX);
      if (width < 24) width = 24;
      if (width > INT32_MAX / 4) width = INT32_MAX / 4;
      if (width != list->resizing->width) {
        list->resizing->width = int32_t(width);
        ListInternal_Layout(list);
        Window_Redraw(list);
      }
      return 1;
    }
  }
  if (View(list) == LIST_VIEW_REPORT && c < HeaderHeight(list)) {
    LISTCELL* inside;
    int32_t index;
    if (ColumnAt(list, int64_t(list->scrollX) + b, &inside, &index)) {
      Pointer_SetShape(pointer, 2);
      return 1;
    }
    Pointer_SetShape(pointer, 0);
  }
  return 0;
}

LISTROW* Step(LISTWINDOW* list, LISTROW* from, int64_t delta) {
  int64_t index = int64_t(ListInternal_IndexOf(from)) + delta;
  if (index < 0) index = 0;
  if (index >= list->rowCount) index = list->rowCount - 1;
  return ListInternal_RowAt(list, int32_t(index));
}

intptr_t KeyDown(LISTWINDOW* list, intptr_t key) {
  LISTROW* selected = list->selected && list->selected->placed ? list->selected : nullptr;
  const uint64_t serial = Window_GetSerial(list);
  switch (key) {
    case KEY_RETURN:
      if (selected) {
        ListInternal_ScrollIntoView(list, selected);
        if (!Window_IsAlive(list, serial) || !RowOf(list, selected)) return 1;
        Control_Notify(list, MSG_ITEM_OPENED, reinterpret_cast<intptr_t>(selected), 0);
      }
      return 1;
    case KEY_DELETE:
    case KEY_BACK:
      if (selected) {
        Control_Notify(list, MSG_ITEM_DELETE, reinterpret_cast<intptr_t>(selected), 0);
        if (!Window_IsAlive(list, serial)) return 1;
      }
      Window_SetFocus(list, 0);
      return 1;
    case KEY_UP:
    case KEY_LEFT:
    case KEY_DOWN:
    case KEY_RIGHT:
    case KEY_PRIOR:
    case KEY_NEXT:
    case KEY_HOME:
    case KEY_END:
      break;
    default:
      return 0;
  }
  if (list->rowCount == 0) return 1;
  LISTROW* target = nullptr;
  if (!selected) {
    target = key == KEY_END ? list->lastRow : list->firstRow;
  } else {
    int64_t page = (int64_t(Window_GetVisibleHeight(list)) - HeaderHeight(list)) / (list->rowHeight + 3);
    if (page < 1) page = 1;
    switch (key) {
      case KEY_UP:
      case KEY_LEFT:
        target = selected->previous ? selected->previous : selected;
        break;
      case KEY_DOWN:
      case KEY_RIGHT:
        target = selected->next ? selected->next : selected;
        break;
      case KEY_PRIOR:
        target = Step(list, selected, -page);
        break;
      case KEY_NEXT:
        target = Step(list, selected, page);
        break;
      case KEY_HOME:
        target = list->firstRow;
        break;
      default:
        target = list->lastRow;
        break;
    }
  }
  if (target) ListInternal_SelectAndNotify(list, target, false);
  return 1;
}

}  // namespace

int32_t ListInternal_SelectAndNotify(LISTWINDOW* list, LISTROW* row, bool open) {
  const uint64_t serial = Window_GetSerial(list);
  if (!row->placed) return 1;
  list->selected = row;
  ListInternal_ScrollIntoView(list, row);
  if (!Window_IsAlive(list, serial)) return 0;
  Window_Redraw(list);
  if (!RowOf(list, row)) return 1;
  Control_Notify(list, MSG_ITEM_SELECTED, reinterpret_cast<intptr_t>(row), row->firstCell ? row->firstCell->data : 0);
  if (!Window_IsAlive(list, serial)) return 0;
  if (open && RowOf(list, row)) {
    Control_Notify(list, MSG_ITEM_OPENED, reinterpret_cast<intptr_t>(row), 0);
    if (!Window_IsAlive(list, serial)) return 0;
  }
  return 1;
}

intptr_t ListInternal_Input(LISTWINDOW* list, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  PointerRecord* pointer = reinterpret_cast<PointerRecord*>(a);
  if (!list->header) return 0;
  switch (message) {
    case MSG_MOUSEMOVE:
      return MouseMove(list, pointer, int32_t(b), int32_t(c));
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_LBUTTONTRPLCLK: {
      const uint32_t view = View(list);
      if (view == LIST_VIEW_REPORT && c < HeaderHeight(list)) return HeaderPress(list, message, pointer, int32_t(b));
      if (view != LIST_VIEW_REPORT && view != LIST_VIEW_ICON) return 0;
      return BodyPress(list, message, pointer, int32_t(b), int32_t(c));
    }
    case MSG_LBUTTONUP:
      list->dragPointer = nullptr;
      if (Pointer_IsLive(pointer) && Pointer_IsCaptured(pointer) && Pointer_GetWindow(pointer) == list) {
        Pointer_ReleaseCapture(pointer);
      }
      list->resizing = nullptr;
      return 1;
    case MSG_RBUTTONUP:
      if (list->selected) {
        Control_Notify(list, MSG_ITEM_MENU, reinterpret_cast<intptr_t>(list->selected),
                       reinterpret_cast<intptr_t>(pointer));
      }
      return 1;
    case MSG_KEYDOWN:
      return KeyDown(list, a);
    default:
      return 0;
  }
}
