// Row order of the list. The placed rows form a linked list in order and an
// index: a sequence of chunks, each holding up to kMaxChunk consecutive rows
// beside copies of what their sort cells compare (text, data, large icon),
// with the first key of every chunk in one array. A placement binary-
// searches the chunks' first keys, then the one chunk's keys, so it reads
// about log2(n) keys from a few contiguous arrays and no row or cell; the
// insertion moves at most one chunk's entries. Indices come from the
// chunks' start positions, recomputed after a change when next asked for.
#include <algorithm>
#include <cstring>
#include <vector>

#include "controls/list_internal.h"
#include "platform/memory.h"

namespace {

// What a comparison reads of a sort cell.
struct ListKey {
  const void* icon;
  intptr_t data;
  char text[sizeof(LISTCELL::text)];
};

}  // namespace

struct ListChunk {
  std::vector<LISTROW*> rows;
  std::vector<ListKey> keys;  // the sort key of each row
  int32_t index = 0;                  // place among the chunks (valid when not dirty)
  int32_t start = 0;                  // index of its first row (valid when not dirty)
};

struct ListOrder {
  std::vector<ListChunk*> chunks;     // owned
  std::vector<ListKey> firsts;  // the first key of each chunk
  bool dirty = false;

  ~ListOrder() {
    for (ListChunk* c : chunks) delete c;
  }
};

namespace {

constexpr size_t kMaxChunk = 128;

ListKey KeyOf(const LISTCELL* cell) {
  ListKey key;
  key.icon = cell->largeImage ? static_cast<const void*>(cell->largeImage) : static_cast<const void*>(cell->largeIcon);
  key.data = cell->data;
  std::memcpy(key.text, cell->text, sizeof key.text);
  return key;
}

// True when the new key goes before the other row's key.
bool Before(LISTWINDOW* list, const ListKey& a, const ListKey& b) {
  const int32_t rc = list->compare(a.text, b.text, a.data, b.data, a.icon, b.icon);
  return list->descending ? rc > 0 : rc < 0;
}

ListOrder* Order(LISTWINDOW* list) {
  if (!list->order) list->order = new ListOrder();
  return list->order;
}

// Start positions and places of the chunks.
void Refresh(ListOrder* order) {
  if (!order->dirty) return;
  int32_t start = 0, index = 0;
  for (ListChunk* c : order->chunks) {
    c->index = index++;
    c->start = start;
    start += int32_t(c->rows.size());
  }
  order->dirty = false;
}

size_t ChunkIndex(ListOrder* order, ListChunk* chunk) {
  if (!order->dirty) return size_t(chunk->index);
  return size_t(std::find(order->chunks.begin(), order->chunks.end(), chunk) - order->chunks.begin());
}

void AppendUnplaced(LISTWINDOW* list, LISTROW* row) {
  row->placed = 0;
  row->chunk = nullptr;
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

void Insert(LISTWINDOW* list, LISTROW* row, const LISTCELL* cell) {
  ListOrder* order = Order(list);
  const ListKey key = KeyOf(cell);
  // After every row the new one does not go before: equal rows keep their
  // order and the new one follows them; without a compare function, last.
  size_t ci = 0, pos = 0;
  if (order->chunks.empty()) {
    order->chunks.push_back(new ListChunk());
    order->firsts.push_back(key);
  } else if (!list->compare) {
    ci = order->chunks.size() - 1;
    pos = order->chunks[ci]->rows.size();
  } else {
    auto firstAfter = std::upper_bound(order->firsts.begin(), order->firsts.end(), key,
                                       [list](const ListKey& k, const ListKey& first) { return Before(list, k, first); });
    ci = firstAfter == order->firsts.begin() ? 0 : size_t(firstAfter - order->firsts.begin()) - 1;
    ListChunk* c = order->chunks[ci];
    pos = size_t(std::upper_bound(c->keys.begin(), c->keys.end(), key,
                                  [list](const ListKey& k, const ListKey& other) { return Before(list, k, other); }) -
                 c->keys.begin());
  }
  ListChunk* chunk = order->chunks[ci];
  // Neighbours in the row list.
  LISTROW* predecessor = pos > 0 ? chunk->rows[pos - 1] : ci > 0 ? order->chunks[ci - 1]->rows.back() : nullptr;
  LISTROW* successor = pos < chunk->rows.size()            ? chunk->rows[pos]
                       : ci + 1 < order->chunks.size() ? order->chunks[ci + 1]->rows.front()
                                                           : nullptr;
  chunk->rows.insert(chunk->rows.begin() + long(pos), row);
  chunk->keys.insert(chunk->keys.begin() + long(pos), key);
  if (pos == 0) order->firsts[ci] = key;
  row->chunk = chunk;
  row->placed = 1;
  if (chunk->rows.size() > kMaxChunk) {
    // Split in halves; the second half becomes a chunk of its own.
    ListChunk* half = new ListChunk();
    const size_t mid = chunk->rows.size() / 2;
    half->rows.assign(chunk->rows.begin() + long(mid), chunk->rows.end());
    half->keys.assign(chunk->keys.begin() + long(mid), chunk->keys.end());
    chunk->rows.resize(mid);
    chunk->keys.resize(mid);
    for (LISTROW* r : half->rows) r->chunk = half;
    order->chunks.insert(order->chunks.begin() + long(ci) + 1, half);
    order->firsts.insert(order->firsts.begin() + long(ci) + 1, half->keys.front());
  }
  order->dirty = true;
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
  ListOrder* order = Order(list);
  ListChunk* chunk = row->chunk;
  const size_t ci = ChunkIndex(order, chunk);
  const size_t pos = size_t(std::find(chunk->rows.begin(), chunk->rows.end(), row) - chunk->rows.begin());
  if (ci < order->chunks.size() && pos < chunk->rows.size()) {
    chunk->rows.erase(chunk->rows.begin() + long(pos));
    chunk->keys.erase(chunk->keys.begin() + long(pos));
    if (chunk->rows.empty()) {
      order->chunks.erase(order->chunks.begin() + long(ci));
      order->firsts.erase(order->firsts.begin() + long(ci));
      delete chunk;
    } else {
      order->firsts[ci] = chunk->keys.front();
    }
    order->dirty = true;
  }
  row->chunk = nullptr;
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

void ListInternal_UpdateKey(LISTWINDOW* list, LISTROW* row) {
  if (!row->placed || !row->chunk || !list->order) return;
  const LISTCELL* cell = ListInternal_CellAt(row, list->sortColumn);
  if (!cell) return;
  ListChunk* chunk = row->chunk;
  const size_t pos = size_t(std::find(chunk->rows.begin(), chunk->rows.end(), row) - chunk->rows.begin());
  if (pos >= chunk->rows.size()) return;
  chunk->keys[pos] = KeyOf(cell);
  if (pos == 0) list->order->firsts[ChunkIndex(list->order, chunk)] = chunk->keys[0];
}

void ListInternal_ClearOrder(LISTWINDOW* list) {
  if (!list->order) return;
  for (ListChunk* c : list->order->chunks) delete c;
  list->order->chunks.clear();
  list->order->firsts.clear();
  list->order->dirty = true;
}

void ListInternal_FreeOrder(LISTWINDOW* list) {
  delete list->order;
  list->order = nullptr;
}

void ListInternal_Place(LISTWINDOW* list, LISTROW* row) {
  const LISTCELL* key = ListInternal_CellAt(row, list->sortColumn);
  if (!key) {
    AppendUnplaced(list, row);
    return;
  }
  Insert(list, row, key);
}

void ListInternal_Remove(LISTWINDOW* list, LISTROW* row) {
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
  list->firstRow = list->lastRow = nullptr;
  list->firstUnplaced = list->lastUnplaced = nullptr;
  list->rowCount = list->unplacedCount = 0;
  ListInternal_ClearOrder(list);
  for (LISTROW* r : rows) {
    r->previous = r->next = nullptr;
    r->chunk = nullptr;
    ListInternal_Place(list, r);
  }
  list->selected = selected && selected->placed ? selected : nullptr;
  ListInternal_Layout(list);
  Window_Redraw(list);
}

int32_t ListInternal_IndexOf(LISTROW* row) {
  LISTWINDOW* list = row->list;
  if (!row->placed || !row->chunk || !list->order) return -1;
  Refresh(list->order);
  const ListChunk* chunk = row->chunk;
  const auto at = std::find(chunk->rows.begin(), chunk->rows.end(), row);
  if (at == chunk->rows.end()) return -1;
  return chunk->start + int32_t(at - chunk->rows.begin());
}

LISTROW* ListInternal_RowAt(LISTWINDOW* list, int32_t index) {
  if (index < 0 || index >= list->rowCount || !list->order) return nullptr;
  ListOrder* order = list->order;
  Refresh(order);
  // The last chunk that starts at or before the index.
  auto it = std::upper_bound(order->chunks.begin(), order->chunks.end(), index,
                             [](int32_t i, const ListChunk* c) { return i < c->start; });
  if (it == order->chunks.begin()) return nullptr;
  const ListChunk* chunk = *(it - 1);
  const size_t pos = size_t(index - chunk->start);
  return pos < chunk->rows.size() ? chunk->rows[pos] : nullptr;
}
