// Row order of the list: the placed rows form a linked list in order and a
// randomised search tree (a treap: keys by position, heap by priority) whose
// nodes count their subtree, so a placement takes O(log n) comparisons, and
// index <-> row lookups take O(log n) steps. Every walk is iterative.
#include <vector>

#include "controls/list_internal.h"
#include "platform/memory.h"

namespace {

int32_t Size(const LISTROW* row) { return row ? row->size : 0; }

void Resize(LISTROW* row) { row->size = 1 + Size(row->left) + Size(row->right); }

// Rotates x above its parent.
void RotateUp(LISTWINDOW* list, LISTROW* x) {
  LISTROW* p = x->parent;
  LISTROW* g = p->parent;
  if (p->left == x) {
    p->left = x->right;
    if (x->right) x->right->parent = p;
    x->right = p;
  } else {
    p->right = x->left;
    if (x->left) x->left->parent = p;
    x->left = p;
  }
  p->parent = x;
  x->parent = g;
  if (!g) {
    list->root = x;
  } else if (g->left == p) {
    g->left = x;
  } else {
    g->right = x;
  }
  Resize(p);
  Resize(x);
}

const void* LargeIcon(const LISTCELL* cell) {
  return cell->largeImage ? static_cast<const void*>(cell->largeImage) : static_cast<const void*>(cell->largeIcon);
}

// True when the new cell goes before the row's cell.
bool Before(LISTWINDOW* list, const LISTCELL* a, const LISTCELL* b) {
  const int32_t rc =
      list->compare(a->text, b->text, a->data, b->data, LargeIcon(a), LargeIcon(b));
  return list->descending ? rc > 0 : rc < 0;
}

void AppendUnplaced(LISTWINDOW* list, LISTROW* row) {
  row->placed = 0;
  row->left = row->right = row->parent = nullptr;
  row->size = 0;
  row->next = nullptr;
  row->previous = list->lastUnplaced;
  if (list->lastUnplaced) {
    list->lastUnplaced->next = row;
  } else {
    list->firstUnplaced = row;
  }
  list->lastUnplaced = row;
  ++list->unplacedCount;
  if (list->selected == row) list->selected = nullptr;
}

void Insert(LISTWINDOW* list, LISTROW* row, const LISTCELL* key) {
  // Descend to the leaf position after every row the new one does not go
  // before: equal rows keep their order and the new one follows them.
  LISTROW* parent = nullptr;
  LISTROW* predecessor = nullptr;
  LISTROW* successor = nullptr;
  bool left = false;
  for (LISTROW* node = list->root; node;) {
    parent = node;
    const LISTCELL* other = list->compare ? ListInternal_CellAt(node, list->sortColumn) : nullptr;
    if (other && Before(list, key, other)) {
      successor = node;
      node = node->left;
      left = true;
    } else {
      predecessor = node;
      node = node->right;
      left = false;
    }
  }
  row->left = row->right = nullptr;
  row->size = 1;
  row->parent = parent;
  row->placed = 1;
  if (!parent) {
    list->root = row;
  } else if (left) {
    parent->left = row;
  } else {
    parent->right = row;
  }
  for (LISTROW* p = parent; p; p = p->parent) ++p->size;
  while (row->parent && row->parent->priority < row->priority) RotateUp(list, row);
  // The row list.
  row->previous = predecessor;
  row->next = successor;
  if (predecessor) {
    predecessor->next = row;
  } else {
    list->firstRow = row;
  }
  if (successor) {
    successor->previous = row;
  } else {
    list->lastRow = row;
  }
  ++list->rowCount;
}

void Erase(LISTWINDOW* list, LISTROW* row) {
  // Rotate the row down to a leaf, then cut it off.
  while (row->left || row->right) {
    LISTROW* child;
    if (!row->left) {
      child = row->right;
    } else if (!row->right) {
      child = row->left;
    } else {
      child = row->left->priority > row->right->priority ? row->left : row->right;
    }
    RotateUp(list, child);
  }
  LISTROW* parent = row->parent;
  if (!parent) {
    list->root = nullptr;
  } else if (parent->left == row) {
    parent->left = nullptr;
  } else {
    parent->right = nullptr;
  }
  for (LISTROW* p = parent; p; p = p->parent) --p->size;
  row->parent = nullptr;
  row->size = 0;
  if (row->previous) {
    row->previous->next = row->next;
  } else {
    list->firstRow = row->next;
  }
  if (row->next) {
    row->next->previous = row->previous;
  } else {
    list->lastRow = row->previous;
  }
  row->previous = row->next = nullptr;
  row->placed = 0;
  --list->rowCount;
}

}  // namespace

LISTROW* ListInternal_Row(LISTROW* row) {
  if (!Mem_IsValid(row, LISTROW_TAG) || row->header) return nullptr;
  return row;
}

LISTCELL* ListInternal_Cell(LISTCELL* cell) { return Mem_IsValid(cell, LISTCELL_TAG) ? cell : nullptr; }

LISTCELL* ListInternal_CellAt(LISTROW* row, int32_t n) {
  if (n < 0 || n >= row->cellCount) return nullptr;
  LISTCELL* cell = row->firstCell;
  while (cell && n-- > 0) cell = cell->next;
  return cell;
}

void ListInternal_Place(LISTWINDOW* list, LISTROW* row) {
  ++list->changes;
  const LISTCELL* key = ListInternal_CellAt(row, list->sortColumn);
  if (!key) {
    AppendUnplaced(list, row);
    return;
  }
  Insert(list, row, key);
}

void ListInternal_Remove(LISTWINDOW* list, LISTROW* row) {
  ++list->changes;
  if (list->selected == row) list->selected = nullptr;
  if (row->placed) {
    Erase(list, row);
    return;
  }
  if (row->previous) {
    row->previous->next = row->next;
  } else if (list->firstUnplaced == row) {
    list->firstUnplaced = row->next;
  }
  if (row->next) {
    row->next->previous = row->previous;
  } else if (list->lastUnplaced == row) {
    list->lastUnplaced = row->previous;
  }
  row->previous = row->next = nullptr;
  --list->unplacedCount;
}

void ListInternal_Replace(LISTWINDOW* list, LISTROW* row) {
  LISTROW* selected = list->selected;
  ListInternal_Remove(list, row);
  ListInternal_Place(list, row);
  if (selected == row && row->placed) list->selected = row;
}

void ListInternal_ResortAll(LISTWINDOW* list) {
  std::vector<LISTROW*> rows;
  rows.reserve(size_t(list->rowCount) + size_t(list->unplacedCount));
  for (LISTROW* r = list->firstRow; r; r = r->next) rows.push_back(r);
  for (LISTROW* r = list->firstUnplaced; r; r = r->next) rows.push_back(r);
  LISTROW* selected = list->selected;
  list->firstRow = list->lastRow = list->root = nullptr;
  list->firstUnplaced = list->lastUnplaced = nullptr;
  list->rowCount = list->unplacedCount = 0;
  for (LISTROW* r : rows) {
    r->previous = r->next = r->left = r->right = r->parent = nullptr;
    ListInternal_Place(list, r);
  }
  list->selected = selected && selected->placed ? selected : nullptr;
  ListInternal_Layout(list);
  Window_Redraw(list);
}

int32_t ListInternal_IndexOf(LISTROW* row) {
  int32_t index = Size(row->left);
  for (LISTROW* x = row; x->parent; x = x->parent) {
    if (x->parent->right == x) index += Size(x->parent->left) + 1;
  }
  return index;
}

LISTROW* ListInternal_RowAt(LISTWINDOW* list, int32_t index) {
  if (index < 0 || index >= list->rowCount) return nullptr;
  LISTROW* node = list->root;
  while (node) {
    const int32_t l = Size(node->left);
    if (index < l) {
      node = node->left;
    } else if (index == l) {
      return node;
    } else {
      index -= l + 1;
      node = node->right;
    }
  }
  return nullptr;
}
