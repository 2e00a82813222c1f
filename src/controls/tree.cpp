#include "controls/tree.h"
#include "controls/controls_testing.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "controls/caption.h"
#include "controls/tree_internal.h"
#include "graphics/bitmap.h"
#include "graphics/resources.h"
#include "platform/host/system.h"

using namespace svPomelBridge;

struct TreeItemOrder {
  std::vector<TREEITEM*> items;
  uint64_t version = 0;
};

TreeItemList::~TreeItemList() { delete order; }

namespace tree_internal {

Resource* g_images[kTreeImages];

namespace {
uint64_t g_itemSerial = 0;
// The versions of the lists: one count for all, so a list never takes a
// version an earlier list at its address had.
uint64_t g_listVersion = 0;
}  // namespace

// ---------------------------------------------------------------------------
// Lists and walks.

TreeItemList* ListOf(TREEWINDOW* tree, TREEITEM* parent) { return parent ? &parent->children : &tree->items; }

void Unlink(TREEITEM* item) {
  TreeItemList* list = item->list;
  if (!list) return;
  if (item->previous) {
    item->previous->next = item->next;
  } else {
    list->first = item->next;
  }
  if (item->next) {
    item->next->previous = item->previous;
  } else {
    list->last = item->previous;
  }
  list->count--;
  list->version = ++g_listVersion;
  item->list = nullptr;
  item->previous = item->next = nullptr;
}

void LinkAfter(TreeItemList* list, TREEITEM* item, TREEITEM* after) {
  item->list = list;
  item->previous = after;
  item->next = after ? after->next : list->first;
  if (item->next) {
    item->next->previous = item;
  } else {
    list->last = item;
  }
  if (after) {
    after->next = item;
  } else {
    list->first = item;
  }
  list->count++;
  list->version = ++g_listVersion;
}

// Steps to the next item in tree order; into the children only with descend.
TREEITEM* Advance(TREEITEM* item, bool descend, int32_t* depth) {
  if (descend && item->children.first) {
    if (depth) ++*depth;
    return item->children.first;
  }
  while (item) {
    if (item->next) return item->next;
    item = item->parent;
    if (depth) --*depth;
  }
  return nullptr;
}


// The rows of the tree in order: shown items whose ancestors are open and
// shown.
TREEITEM* FirstRow(TREEWINDOW* tree, int32_t* depth) {
  if (depth) *depth = 0;
  TREEITEM* item = tree->items.first;
  while (item && !Shown(item)) item = Advance(item, false, depth);
  return item;
}

TREEITEM* NextRow(TREEITEM* item, int32_t* depth) {
  TREEITEM* next = Advance(item, (item->flags & TREEITEM_OPEN) != 0, depth);
  while (next && !Shown(next)) next = Advance(next, false, depth);
  return next;
}

TREEITEM* PreviousRow(TREEITEM* item) {
  TREEITEM* p = item->previous;
  while (p && !Shown(p)) p = p->previous;
  if (!p) return item->parent;
  for (;;) {
    if (!(p->flags & TREEITEM_OPEN)) return p;
    TREEITEM* child = p->children.last;
    while (child && !Shown(child)) child = child->previous;
    if (!child) return p;
    p = child;
  }
}

// ---------------------------------------------------------------------------
// Measuring and ordering.

int32_t FontSize(TREEWINDOW* tree) { return Caption_FontSize(tree); }

// The measuring font, at the window font's size.
FontMetrics& Metrics(TREEWINDOW* tree) {
  const int32_t size = FontSize(tree);
  if (!tree->metrics) {
    tree->metrics = new FontMetrics(FontMetrics_Create(size));
  } else if (tree->metrics->fontSpec().size != size) {
    tree->metrics->setFontSize(size);
  }
  return *tree->metrics;
}

int32_t RowHeight(TREEWINDOW* tree) { return FontMetrics_LineHeight(Metrics(tree)) + 2; }

int32_t MeasureLabel(FontMetrics& metrics, const char* text) {
  if (!text[0]) return 0;
  return FontMetrics_MeasureText(metrics, text).width;
}

void MeasureItem(TREEWINDOW* tree, TREEITEM* item) { item->labelWidth = MeasureLabel(Metrics(tree), item->text); }

int32_t Compare(TREEWINDOW* tree, const TREEITEM* a, const TREEITEM* b) {
  return tree->compare(a->text, b->text, a->data, b->data, FirstIcon(a), FirstIcon(b));
}

namespace {

// From this many items on, an item the ends do not place within
// kEndSteps comparisons is searched in halves.
constexpr int32_t kOrderedItems = 32;
constexpr int32_t kEndSteps = 8;

// Links the item after `after` (the front for none); when the list's order
// array held the list, it goes on holding it with the item at `index`.
void LinkOrdered(TreeItemList* list, TREEITEM* item, TREEITEM* after, size_t index) {
  TreeItemOrder* order = list->order;
  const bool held = order && order->version == list->version && index <= order->items.size();
  LinkAfter(list, item, after);
  if (!held) return;
  order->items.insert(order->items.begin() + ptrdiff_t(index), item);
  order->version = list->version;
}

// The list's order array, taken anew when a link or unlink other than an
// ordered insertion changed the list since.
std::vector<TREEITEM*>& OrderOf(TreeItemList* list) {
  if (!list->order) list->order = new TreeItemOrder();
  TreeItemOrder* order = list->order;
  if (order->version != list->version || order->items.size() != size_t(list->count)) {
    order->items.clear();
    order->items.reserve(size_t(list->count));
    for (TREEITEM* it = list->first; it; it = it->next) order->items.push_back(it);
    order->version = list->version;
  }
  return order->items;
}

}  // namespace

void InsertInOrder(TREEWINDOW* tree, TreeItemList* list, TREEITEM* item) {
  if (!tree->compare || list->count == 0) {
    LinkOrdered(list, item, list->last, size_t(list->count));
    return;
  }
  // Items mostly come in order (a project opens sorted, a list is filled
  // from a sorted source): one comparison with the last places those.
  if (Compare(tree, item, list->last) >= 0) {
    LinkOrdered(list, item, list->last, size_t(list->count));
    return;
  }
  // Otherwise the place is searched from both ends at once, so an item that
  // goes near either end costs a few comparisons: a record's item goes at
  // the end of its group, before the few items of a later rank (a project
  // root's variables before its pages), and a new item without its text and
  // icon yet goes first. The place is after the last item that is not
  // greater than it (equal items keep their insertion order): the items
  // before low are not greater, high and the items after it are greater,
  // and the unknown ones between are narrowed from the two ends in turn.
  // In a long list the ends are tried a few times only; the unknown items
  // between are then searched in halves in the list's order array, so that
  // items that come out of order (a page's widgets of several kinds in
  // turn, each kind's names in order) cost a logarithmic number of
  // comparisons each, not a walk over half the list.
  TREEITEM* low = list->first;
  TREEITEM* high = list->last;
  size_t lowIndex = 0, highIndex = size_t(list->count) - 1;
  const int32_t endSteps = list->count >= kOrderedItems ? kEndSteps : INT32_MAX;
  bool fromFront = true;
  int32_t unknown = list->count - 1;
  for (int32_t step = 0; unknown > 0 && step < endSteps; --unknown, ++step, fromFront = !fromFront) {
    if (fromFront) {
      if (Compare(tree, item, low) < 0) {
        LinkOrdered(list, item, low->previous, lowIndex);
        return;
      }
      low = low->next;
      ++lowIndex;
    } else {
      TREEITEM* candidate = high->previous;
      if (Compare(tree, item, candidate) >= 0) {
        LinkOrdered(list, item, candidate, highIndex);
        return;
      }
      high = candidate;
      --highIndex;
    }
  }
  if (unknown > 0) {
    std::vector<TREEITEM*>& order = OrderOf(list);
    size_t first = lowIndex, last = highIndex;
    while (first < last) {
      const size_t middle = first + (last - first) / 2;
      if (Compare(tree, item, order[middle]) < 0) {
        last = middle;
      } else {
        first = middle + 1;
      }
    }
    LinkOrdered(list, item, first > 0 ? order[first - 1] : nullptr, first);
    return;
  }
  LinkOrdered(list, item, high->previous, highIndex);
}

void Resort(TREEITEM* item) {
  TREEWINDOW* tree = TreeOf(item);
  if (!tree || !tree->compare || !item->list) return;
  TreeItemList* list = item->list;
  // A changed text or icon mostly leaves the item where it is (a compile
  // state's colour, an icon of the same rank): two comparisons with its
  // neighbours keep it there instead of a search of the whole list. Equal
  // neighbours keep their order, as an insertion would.
  if ((!item->previous || Compare(tree, item->previous, item) <= 0) && (!item->next || Compare(tree, item, item->next) < 0)) {
    return;
  }
  Unlink(item);
  InsertInOrder(tree, list, item);
  Pending(tree);
}

// ---------------------------------------------------------------------------
// Layout.

void Layout(TREEWINDOW* tree) {
  tree->style &= ~TREE_LAYOUT_PENDING;
  const int32_t step = tree->rowHeight + 3;
  int64_t y = 0, right = 0;
  int32_t depth = 0;
  for (TREEITEM* item = FirstRow(tree, &depth); item; item = NextRow(item, &depth)) {
    int64_t width = item->labelWidth;
    if (HasFirstIcon(item)) width += kColumn;
    if (tree->style & TREE_STYLE_EXPANDERS) width += kColumn;
    if ((tree->style & TREE_STYLE_CHECKBOXES) && (item->flags & TREEITEM_HASCHECKBOX)) width += kColumn;
    const int64_t x = std::min<int64_t>(int64_t(depth) * kColumn, INT32_MAX / 2);
    item->x = int32_t(x);
    item->y = int32_t(std::min<int64_t>(y, INT32_MAX / 2));
    item->width = int32_t(std::min<int64_t>(width, INT32_MAX / 4));
    right = std::max(right, x + item->width);
    y += step;
  }
  tree->layoutWidth = int32_t(std::min<int64_t>(right + 4, INT32_MAX / 2));
  tree->layoutHeight = int32_t(std::min<int64_t>(y + 2, INT32_MAX / 2));
  Window_SetContentSize(tree, tree->layoutWidth, tree->layoutHeight);
}

void LayoutIfPending(TREEWINDOW* tree) {
  if (tree->style & TREE_LAYOUT_PENDING) Layout(tree);
}

void ShowItem(TREEITEM* item) {
  if (!item) {
    Debug_Printf("ShowItem called with null item\n");
    return;
  }
  TREEWINDOW* tree = TreeOf(item);
  if (!tree) {
    Debug_Printf("ShowItem called with item having null tree\n");
    return;
  }
  LayoutIfPending(tree);
  int64_t sx = tree->scrollX, sy = tree->scrollY;
  const int64_t vw = Window_GetVisibleWidth(tree), vh = Window_GetVisibleHeight(tree);
  if (item->x - sx < 0) {
    sx = item->x;
  } else if (item->x - sx + 24 > vw) {
    sx = item->x - vw + 24;
  }
  if (item->y - sy < 0) {
    sy = item->y;
  } else if (item->y - sy + tree->rowHeight + 5 > vh) {
    sy = item->y - vh + tree->rowHeight + 5;
  }
  sx = std::clamp<int64_t>(sx, 0, INT32_MAX);
  sy = std::clamp<int64_t>(sy, 0, INT32_MAX);
  Window_ScrollTo(tree, int32_t(sx), int32_t(sy));
}

// ---------------------------------------------------------------------------
// Selection.

void RemoveFromSelection(TREEWINDOW* tree, TREEITEM* item) {
  item->flags &= ~TREEITEM_SELECTED;
  for (int32_t i = 0; i < tree->selectionCount; ++i) {
    if (tree->selection[i] != item) continue;
    std::memmove(&tree->selection[i], &tree->selection[i + 1],
                 sizeof(TREEITEM*) * size_t(tree->selectionCount - i - 1));
    tree->selection[--tree->selectionCount] = nullptr;
    return;
  }
}

void EmptySelection(TREEWINDOW* tree) {
  for (int32_t i = 0; i < tree->selectionCount; ++i) {
    if (IsItem(tree->selection[i])) tree->selection[i]->flags &= ~TREEITEM_SELECTED;
    tree->selection[i] = nullptr;
  }
  tree->selectionCount = 0;
}

bool Select(TREEWINDOW* tree, TREEITEM* item, bool replace, bool notify) {
  if (item && (item->flags & TREEITEM_SELECTED)) return true;
  if (replace || !item) EmptySelection(tree);
  if (item && tree->selectionCount < TREE_SELECTION_CAPACITY) {
    bool opened = false;
    for (TREEITEM* p = item->parent; p; p = p->parent) {
      if (!(p->flags & TREEITEM_OPEN)) opened = true;
      p->flags |= TREEITEM_OPEN;
    }
    if (opened) Pending(tree);
    item->flags |= TREEITEM_SELECTED;
    tree->selection[tree->selectionCount++] = item;
    ShowItem(item);
  }
  Window_Redraw(tree);
  if (!notify) return true;
  HeldTree held(tree);
  Control_Notify(tree, MSG_ITEM_SELECTED, reinterpret_cast<intptr_t>(item), item ? item->data : 0);
  return held.alive();
}

// ---------------------------------------------------------------------------
// Destruction.

// Takes the item and its descendants out of the tree (selection and drop
// target too) and answers them in an order where each comes after its
// descendants. The items keep their child links, so they can be freed
// later one by one.
void Detach(TREEWINDOW* tree, TREEITEM* root, std::vector<TREEITEM*>& out) {
  const size_t start = out.size();
  for (TREEITEM* it = root; it;) {
    out.push_back(it);
    if (it->flags & TREEITEM_SELECTED) RemoveFromSelection(tree, it);
    if (tree->dropTarget == it) tree->dropTarget = nullptr;
    if (it->children.first) {
      it = it->children.first;
      continue;
    }
    while (it != root && !it->next) it = it->parent;
    it = it == root ? nullptr : it->next;
  }
  for (size_t i = start; i < out.size(); ++i) out[i]->tree = nullptr;
  Unlink(root);
  root->parent = nullptr;
  std::reverse(out.begin() + ptrdiff_t(start), out.end());
}

// Destroys detached items: each leaves its parent's child list, hears its
// destroy callback (which may run any code, other deletions included: the
// items here are out of every tree, so nothing else frees them), gives its
// icon references back and is freed.
void DestroyDetached(std::vector<TREEITEM*>& items) {
  for (TREEITEM* item : items) {
    Unlink(item);
    if (item->destroy) {
      TreeItemDestroyProc destroy = item->destroy;
      item->destroy = nullptr;
      destroy(item, item->destroyData);
    }
    for (Resource*& r : item->iconResources) {
      Resources_Release(r);
      r = nullptr;
    }
    delete item->label;
    item->label = nullptr;
    if (item->text != item->textInline) Mem_FreeUntagged(item->text);
    item->~TREEITEM();
    Mem_Free(item, TREEITEM_TAG);
  }
  items.clear();
}

void DestroyAll(TREEWINDOW* tree) {
  std::vector<TREEITEM*> dying;
  while (tree->items.first) Detach(tree, tree->items.first, dying);
  EmptySelection(tree);
  tree->dropTarget = nullptr;
  tree->pressed = nullptr;
  DestroyDetached(dying);
}

namespace {

// ---------------------------------------------------------------------------
// Insertion.

// Gives the item the first n characters of text (n below TREEITEM_TEXT_SIZE):
// inside the item when they fit, else in a block sized to them. False (the
// label unchanged) when the block cannot be had.
bool StoreText(TREEITEM* item, const char* text, int32_t n) {
  char* storage = item->textInline;
  if (n >= TREEITEM_TEXT_INLINE) {
    storage = static_cast<char*>(Mem_AllocUntagged(n + 1));
    if (!storage) return false;
  }
  std::memmove(storage, text, size_t(n));
  storage[n] = 0;
  if (item->text != item->textInline && item->text != storage) Mem_FreeUntagged(item->text);
  item->text = storage;
  return true;
}

TREEITEM* Insert(WINDOW* window, const char* text, int32_t length, Bitmap* icon, Bitmap* icon2, Resource* r1,
                 Resource* r2, TREEITEM* parent, intptr_t data, intptr_t value, TreeItemDestroyProc destroy,
                 void* destroyData) {
  TREEWINDOW* tree = AsTree(window);
  // A tree being destroyed takes no new items (a destroy callback may try).
  if (!tree || (tree->flags & WF_DESTROYED)) return nullptr;
  if (parent && (!IsItem(parent) || parent->tree != tree)) return nullptr;
  void* block = Mem_Alloc(int32_t(sizeof(TREEITEM)), TREEITEM_TAG);
  if (!block) return nullptr;
  TREEITEM* item = new (block) TREEITEM();
  item->serial = ++g_itemSerial;
  item->tree = tree;
  item->parent = parent;
  item->flags = TREEITEM_SHOWN | ((tree->style & TREE_STYLE_CHECKBOXES) ? TREEITEM_HASCHECKBOX : 0);
  if (text && length > 0 && !StoreText(item, text, std::min(length, TREEITEM_TEXT_SIZE - 1))) {
    item->~TREEITEM();
    Mem_Free(block, TREEITEM_TAG);
    return nullptr;
  }
  item->data = data;
  item->value = value;
  item->destroy = destroy;
  item->destroyData = destroyData;
  item->textColour = Window_GetColor(tree);
  item->icons[0] = icon;
  item->icons[1] = icon2 ? icon2 : icon;
  if (r1 || r2) {
    item->iconResources[0] = r1 ? r1 : r2;
    item->iconResources[1] = r2 ? r2 : r1;
    Resources_AddRef(item->iconResources[0]);
    Resources_AddRef(item->iconResources[1]);
  }
  MeasureItem(tree, item);
  InsertInOrder(tree, ListOf(tree, parent), item);
  Pending(tree);
  Window_Redraw(tree);
  return item;
}

int32_t TextLength(const char* text) { return text ? int32_t(std::min<size_t>(std::strlen(text), INT32_MAX)) : 0; }

}  // namespace

}  // namespace tree_internal

using namespace tree_internal;

TREEWINDOW::~TREEWINDOW() {
  DestroyAll(this);
  delete metrics;
  metrics = nullptr;
}

int32_t Tree_Register() {
  static const char* const names[kTreeImages] = {"api/arrow_right", "api/arrow_down", "api/treecheck_on",
                                                 "api/treecheck_off"};
  for (int n = 0; n < kTreeImages; ++n) {
    if (!Control_LoadImage(&g_images[n], names[n])) return Control_MissingImage("TREE", names[n]);
  }
  return Window_RegisterClass(Prototype(), TREE_TAG);
}

int32_t Tree_DefaultCompare(const char* textA, const char* textB, intptr_t, intptr_t, Bitmap* iconA, Bitmap* iconB) {
  if (iconA == iconB) return String_NaturalCompare(textA ? textA : "", textB ? textB : "");
  return reinterpret_cast<uintptr_t>(iconA) > reinterpret_cast<uintptr_t>(iconB) ? -1 : 1;
}

TREEITEM* Tree_InsertItem(WINDOW* tree, const string* text, Bitmap* icon, Bitmap* icon2, TREEITEM* parent,
                          intptr_t data, intptr_t value, TreeItemDestroyProc destroy, void* destroyData) {
  return Insert(tree, text ? text->c_str() : nullptr, text ? TextLength(text->c_str()) : 0, icon, icon2, nullptr,
                nullptr, parent, data, value, destroy, destroyData);
}

TREEITEM* Tree_InsertItemText(WINDOW* tree, const char* text, Bitmap* icon, Bitmap* icon2, TREEITEM* parent,
                              intptr_t data, intptr_t value, TreeItemDestroyProc destroy, void* destroyData) {
  return Insert(tree, text, TextLength(text), icon, icon2, nullptr, nullptr, parent, data, value, destroy,
                destroyData);
}

TREEITEM* Tree_InsertItemResources(WINDOW* tree, const string* text, Resource* icon, Resource* icon2,
                                   TREEITEM* parent, intptr_t data, intptr_t value, TreeItemDestroyProc destroy,
                                   void* destroyData) {
  return Insert(tree, text ? text->c_str() : nullptr, text ? TextLength(text->c_str()) : 0, nullptr, nullptr, icon,
                icon2, parent, data, value, destroy, destroyData);
}

TREEITEM* Tree_InsertItemResourcesText(WINDOW* tree, const char* text, Resource* icon, Resource* icon2,
                                       TREEITEM* parent, intptr_t data, intptr_t value) {
  return Insert(tree, text, TextLength(text), nullptr, nullptr, icon, icon2, parent, data, value, nullptr, nullptr);
}

int32_t Tree_RemoveAll(WINDOW* window) {
  TREEWINDOW* tree = AsTree(window);
  if (!tree) return 0;
  HeldTree held(tree);
  DestroyAll(tree);
  if (!held.alive()) return 1;
  Window_ScrollTo(tree, 0, 0);
  tree->layoutWidth = tree->layoutHeight = 0;
  Window_SetContentSize(tree, 0, 0);
  tree->style &= ~TREE_LAYOUT_PENDING;
  Window_Redraw(tree);
  return 1;
}

int32_t Tree_DeleteItem(TREEITEM* item) {
  TREEWINDOW* tree = TreeOf(item);
  if (!tree) return 0;
  TREEITEM* next = nullptr;
  if (Anchor(tree) == item) next = item->next ? item->next : item->previous ? item->previous : item->parent;
  HeldItem heldNext(next);
  HeldTree held(tree);
  std::vector<TREEITEM*> dying;
  Detach(tree, item, dying);
  Pending(tree);
  Window_Redraw(tree);
  DestroyDetached(dying);
  if (!held.alive()) return 0;
  if (next && heldNext.alive() && next->tree == tree) Select(tree, next, true, true);
  return 0;
}

int32_t Tree_SelectItem(TREEITEM* item, int32_t exclusive) {
  TREEWINDOW* tree = TreeOf(item);
  if (!tree) return 0;
  Select(tree, item, exclusive != 0, false);
  return 1;
}

int32_t Tree_ClearSelection(WINDOW* window) {
  TREEWINDOW* tree = AsTree(window);
  if (!tree) return 0;
  EmptySelection(tree);
  Window_Redraw(tree);
  return 1;
}

int32_t TreeItem_Unselect(TREEITEM* item) {
  TREEWINDOW* tree = TreeOf(item);
  if (!tree) return 0;
  RemoveFromSelection(tree, item);
  Window_Redraw(tree);
  return 1;
}

TREEITEM* Tree_GetSelectedItem(WINDOW* window, int32_t n) {
  TREEWINDOW* tree = AsTree(window);
  if (!tree || tree->selectionCount <= 0) return nullptr;
  if (n < 0) n = 0;
  return n < tree->selectionCount ? tree->selection[n] : nullptr;
}

int32_t Tree_GetSelectionCount(WINDOW* window) {
  TREEWINDOW* tree = AsTree(window);
  return tree ? tree->selectionCount : 0;
}

TREEITEM* Tree_GetRootItem(WINDOW* window) {
  TREEWINDOW* tree = AsTree(window);
  return tree ? tree->items.first : nullptr;
}

TREEITEM* TreeItem_GetFirstChild(TREEITEM* item) { return IsItem(item) ? item->children.first : nullptr; }
TREEITEM* TreeItem_GetNext(TREEITEM* item) { return IsItem(item) ? item->next : nullptr; }
TREEITEM* TreeItem_GetParentOrNull(TREEITEM* item) { return IsItem(item) ? item->parent : nullptr; }
TREEITEM* TreeItem_GetFirstSibling(TREEITEM* item) {
  if (!IsItem(item)) return nullptr;
  return item->list ? item->list->first : item;
}

TREEITEM* TreeItem_FindByData(TREEITEM* item, intptr_t data) {
  if (!IsItem(item)) return nullptr;
  for (TREEITEM* it = item; it; it = it->next) {
    if (it->data == data) return it;
  }
  return nullptr;
}

TREEITEM* TreeItem_FindSibling(TREEITEM* item, const char* text) {
  if (!IsItem(item) || !text) return nullptr;
  for (TREEITEM* it = item; it; it = it->next) {
    if (std::strcmp(it->text, text) == 0) return it;
  }
  return nullptr;
}

const char* TreeItem_GetText(TREEITEM* item, string* out) {
  if (!IsItem(item)) return nullptr;
  if (out) out->set(item->text);
  return item->text;
}

Bitmap* TreeItem_GetIcon(TREEITEM* item, int32_t which) {
  if (!IsItem(item)) return nullptr;
  return which ? item->icons[0] : item->icons[1];
}

intptr_t TreeItem_GetData(TREEITEM* item) { return IsItem(item) ? item->data : 0; }
intptr_t TreeItem_GetValue(TREEITEM* item) { return IsItem(item) ? item->value : 0; }
int32_t TreeItem_IsOpen(TREEITEM* item) { return IsItem(item) && (item->flags & TREEITEM_OPEN) ? 1 : 0; }
int32_t TreeItem_IsChecked(TREEITEM* item) { return IsItem(item) && (item->flags & TREEITEM_CHECKED) ? 1 : 0; }
int32_t TreeItem_HasCheckBox(TREEITEM* item) {
  return IsItem(item) && (item->flags & TREEITEM_HASCHECKBOX) ? 1 : 0;
}

namespace {

// Sets or clears flag bits; 1 when they changed.
bool SetFlag(TREEITEM* item, uint32_t bits, int32_t on) {
  const uint32_t old = item->flags;
  if (on) {
    item->flags |= bits;
  } else {
    item->flags &= ~bits;
  }
  return item->flags != old;
}

void Redraw(TREEITEM* item) {
  if (TREEWINDOW* tree = TreeOf(item)) Window_Redraw(tree);
}

}  // namespace

int32_t TreeItem_SetOpen(TREEITEM* item, int32_t open) {
  if (!IsItem(item)) return 0;
  if (SetFlag(item, TREEITEM_OPEN, open)) {
    // Rows below move either way.
    if (TREEWINDOW* tree = TreeOf(item)) Pending(tree);
    Redraw(item);
  }
  return 1;
}

int32_t TreeItem_SetChecked(TREEITEM* item, int32_t checked) {
  if (!IsItem(item)) return 0;
  if (SetFlag(item, TREEITEM_CHECKED, checked)) Redraw(item);
  return 1;
}

int32_t TreeItem_SetCheckBox(TREEITEM* item, int32_t on) {
  if (!IsItem(item)) return 0;
  if (SetFlag(item, TREEITEM_HASCHECKBOX, on)) {
    if (TREEWINDOW* tree = TreeOf(item)) Pending(tree);
    Redraw(item);
  }
  return 1;
}

int32_t TreeItem_Show(TREEITEM* item, int32_t show) {
  if (!IsItem(item)) return 0;
  SetFlag(item, TREEITEM_SHOWN, show);
  TREEWINDOW* tree = TreeOf(item);
  if (!tree) return 1;
  Pending(tree);
  if (show) ShowItem(item);
  Window_Redraw(tree);
  return 1;
}

int32_t TreeItem_SetText(TREEITEM* item, const string* text) {
  if (!IsItem(item)) return 0;
  const char* t = text ? text->c_str() : "";
  char copy[TREEITEM_TEXT_SIZE] = {};
  std::strncpy(copy, t, TREEITEM_TEXT_SIZE - 1);
  if (std::strcmp(copy, item->text) == 0) return 1;
  if (!StoreText(item, copy, int32_t(std::strlen(copy)))) return 0;
  TREEWINDOW* tree = TreeOf(item);
  if (!tree) return 1;
  MeasureItem(tree, item);
  Pending(tree);
  Resort(item);
  Window_Redraw(tree);
  return 1;
}

int32_t TreeItem_SetData(TREEITEM* item, intptr_t data) {
  if (!IsItem(item)) return 0;
  if (item->data == data) return 1;
  item->data = data;
  Resort(item);
  Redraw(item);
  return 1;
}

int32_t TreeItem_SetValue(TREEITEM* item, intptr_t value) {
  if (!IsItem(item)) return 0;
  if (item->value == value) return 1;
  item->value = value;
  Resort(item);
  Redraw(item);
  return 1;
}

int32_t TreeItem_SetIcons(TREEITEM* item, Bitmap* icon, Bitmap* icon2) {
  if (!IsItem(item)) return 0;
  if (!icon) icon = icon2;
  item->icons[0] = icon;
  item->icons[1] = icon2 ? icon2 : icon;
  if (TREEWINDOW* tree = TreeOf(item)) Pending(tree);
  Resort(item);
  Redraw(item);
  return 1;
}

int32_t TreeItem_SetTextColour(TREEITEM* item, uint32_t colour) {
  if (!IsItem(item)) return 0;
  item->textColour = colour;
  Redraw(item);
  return 1;
}

int32_t TreeItem_SetBackgroundColour(TREEITEM* item, uint32_t colour) {
  if (!IsItem(item)) return 0;
  item->background = colour;
  Redraw(item);
  return 1;
}

int32_t TreeItem_SetIconResources(TREEITEM* item, Resource* icon, Resource* icon2) {
  if (!IsItem(item)) return 0;
  if (!icon) icon = icon2;
  if (!icon2) icon2 = icon;
  // The same icons again (every report of a record sets them) change nothing.
  if (item->iconResources[0] == icon && item->iconResources[1] == icon2) return 1;
  if (icon) Resources_AddRef(icon);
  if (icon2) Resources_AddRef(icon2);
  for (Resource*& r : item->iconResources) {
    Resources_Release(r);
    r = nullptr;
  }
  item->iconResources[0] = icon;
  item->iconResources[1] = icon2;
  if (TREEWINDOW* tree = TreeOf(item)) Pending(tree);
  Resort(item);
  Redraw(item);
  return 1;
}

int32_t TreeItem_SetDestroyCallback(TREEITEM* item, TreeItemDestroyProc destroy, void* data) {
  if (!IsItem(item)) return 0;
  item->destroy = destroy;
  item->destroyData = data;
  return 1;
}

int32_t Tree_SetCompare(WINDOW* window, TreeCompareProc compare) {
  TREEWINDOW* tree = AsTree(window);
  if (!tree) return 0;
  tree->compare = compare;
  return 1;
}

int32_t Tree_SetStyle(WINDOW* window, uint32_t style) {
  TREEWINDOW* tree = AsTree(window);
  if (!tree) return 0;
  const uint32_t old = tree->style;
  tree->style = (tree->style & ~0xFFFFFFu) | (style & 0xFFFFFFu);
  if (tree->style != old) {
    Pending(tree);
    Window_Redraw(tree);
  }
  return 1;
}

int32_t Tree_SetBackgroundColour(WINDOW* window, uint32_t colour) {
  TREEWINDOW* tree = AsTree(window);
  if (!tree) return 0;
  tree->background = colour;
  Window_Redraw(tree);
  return 1;
}

int32_t Tree_SetSelectionColour(WINDOW* window, uint32_t colour) {
  TREEWINDOW* tree = AsTree(window);
  if (!tree) return 0;
  tree->selectionColour = colour;
  Window_Redraw(tree);
  return 1;
}

void Tree_ShowItem(TREEITEM* item) { ShowItem(IsItem(item) ? item : nullptr); }

TREEITEM* Tree_HitTest(WINDOW* window, int32_t x, int32_t y, int32_t* part) {
  TREEWINDOW* tree = AsTree(window);
  return tree ? HitTest(tree, x, y, part) : nullptr;
}

void Tree_Layout(WINDOW* window) {
  if (TREEWINDOW* tree = AsTree(window)) LayoutIfPending(tree);
}

TREEITEM* TreeItem_GetNextInOrder(TREEITEM* item, int32_t openOnly) {
  if (!IsItem(item)) return nullptr;
  return Advance(item, !openOnly || (item->flags & TREEITEM_OPEN));
}
