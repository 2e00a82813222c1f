#include "controls/tree.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "controls/caption.h"
#include "graphics/bitmap.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/host/system.h"
#include "platform/keys.h"

using namespace svPomelBridge;

namespace {

enum { kArrowRight, kArrowDown, kCheckOn, kCheckOff, kTreeImages };
Resource* g_images[kTreeImages];
uint64_t g_itemSerial = 0;

constexpr int32_t kColumn = 20;

intptr_t TreeMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void TreePaint(WINDOW* window, int32_t width, int32_t height);

struct TreePrototype : public TREEWINDOW {
  TreePrototype() {
    Control_InitPrototype(this, "TREE", Control_CreateRecord<TREEWINDOW>, TreeMessage, TreePaint);
  }
} g_treePrototype;

// ---------------------------------------------------------------------------
// Handles.

TREEWINDOW* AsTree(WINDOW* window) { return Control_As<TREEWINDOW>(window, TREE_TAG); }

bool IsItem(const TREEITEM* item) { return Mem_IsValid(item, TREEITEM_TAG); }

// The item's tree when the item is live and still in a live tree.
TREEWINDOW* TreeOf(TREEITEM* item) {
  if (!IsItem(item) || !item->tree) return nullptr;
  return AsTree(item->tree);
}

// A held item: the same item after a call-out, not a later one at its address.
struct HeldItem {
  TREEITEM* item = nullptr;
  uint64_t serial = 0;
  HeldItem() = default;
  explicit HeldItem(TREEITEM* i) : item(i), serial(IsItem(i) ? i->serial : 0) {}
  bool alive() const { return item && IsItem(item) && item->serial == serial; }
};

// The window and its serial across a call-out.
struct HeldTree {
  TREEWINDOW* tree;
  uint64_t serial;
  explicit HeldTree(TREEWINDOW* t) : tree(t), serial(Window_GetSerial(t)) {}
  bool alive() const { return Window_IsAlive(tree, serial) && !(tree->flags & WF_DESTROYED); }
};

Bitmap* FirstIcon(const TREEITEM* item) {
  if (item->iconResources[0]) return Control_ImageBitmap(item->iconResources[0]);
  return item->icons[0];
}
Bitmap* SecondIcon(const TREEITEM* item) {
  if (item->iconResources[1]) return Control_ImageBitmap(item->iconResources[1]);
  return item->icons[1];
}
bool HasFirstIcon(const TREEITEM* item) { return item->iconResources[0] || item->icons[0]; }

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
}

// Steps to the next item in tree order; into the children only with descend.
TREEITEM* Advance(TREEITEM* item, bool descend, int32_t* depth = nullptr) {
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

bool Shown(const TREEITEM* item) { return (item->flags & TREEITEM_SHOWN) != 0; }
bool OpenWithChildren(const TREEITEM* item) { return (item->flags & TREEITEM_OPEN) && item->children.first; }

// The rows of the tree in order: shown items whose ancestors are open and
// shown.
TREEITEM* FirstRow(TREEWINDOW* tree, int32_t* depth = nullptr) {
  if (depth) *depth = 0;
  TREEITEM* item = tree->items.first;
  while (item && !Shown(item)) item = Advance(item, false, depth);
  return item;
}

TREEITEM* NextRow(TREEITEM* item, int32_t* depth = nullptr) {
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

// The measuring font of the window font's size, made again when it changes.
FontMetrics& Metrics(TREEWINDOW* tree) {
  const int32_t size = FontSize(tree);
  if (!tree->metrics || tree->metricsSize != size) {
    delete tree->metrics;
    tree->metrics = new FontMetrics(FontMetrics_Create(size));
    tree->metricsSize = size;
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

void InsertInOrder(TREEWINDOW* tree, TreeItemList* list, TREEITEM* item) {
  if (!tree->compare || list->count == 0) {
    LinkAfter(list, item, list->last);
    return;
  }
  TREEITEM* after = nullptr;
  for (TREEITEM* it = list->first; it && Compare(tree, item, it) >= 0; it = it->next) after = it;
  LinkAfter(list, item, after);
}

void Pending(TREEWINDOW* tree) { tree->style |= TREE_LAYOUT_PENDING; }

void Resort(TREEITEM* item) {
  TREEWINDOW* tree = TreeOf(item);
  if (!tree || !tree->compare || !item->list) return;
  TreeItemList* list = item->list;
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

// Selects item (null: none) after emptying the selection when replace is
// set; notify sends MSG_ITEM_SELECTED. False when the tree died meanwhile.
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

TREEITEM* Anchor(TREEWINDOW* tree) { return tree->selectionCount > 0 ? tree->selection[0] : nullptr; }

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

// ---------------------------------------------------------------------------
// Hit test.

enum { kPartLabel, kPartExpander, kPartIcon, kPartCheck };

TREEITEM* HitTest(TREEWINDOW* tree, int32_t b, int32_t c, int32_t* part) {
  LayoutIfPending(tree);
  const int64_t px = int64_t(tree->scrollX) + b - 2, py = int64_t(tree->scrollY) + c - 2;
  const int32_t r = tree->rowHeight;
  for (TREEITEM* item = FirstRow(tree); item; item = NextRow(item)) {
    if (int64_t(item->y) - 3 > py) break;  // rows lie below each other
    if (px < item->x || py >= int64_t(item->y) + r + 3) continue;
    int64_t n = px - item->x;
    int32_t p = kPartLabel;
    if (tree->style & TREE_STYLE_EXPANDERS) {
      if (n < kColumn) p = kPartExpander;
      n -= kColumn;
    }
    if (p == kPartLabel && HasFirstIcon(item)) {
      if (n < kColumn) p = kPartIcon;
      n -= kColumn;
    }
    if (p == kPartLabel && (tree->style & TREE_STYLE_CHECKBOXES) && (item->flags & TREEITEM_HASCHECKBOX) && n < 16) {
      p = kPartCheck;
    }
    if (part) *part = p;
    return item;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Input.

// Opens or closes an item with children; with Alt every sibling follows.
void ToggleExpander(TREEWINDOW* tree, TREEITEM* item) {
  if (!item->children.first) return;
  const bool open = !(item->flags & TREEITEM_OPEN);
  const bool all = Key_IsDown(KEY_ALT) != 0;
  for (TREEITEM* it = all && item->list ? item->list->first : item; it; it = all ? it->next : nullptr) {
    if (open) {
      it->flags |= TREEITEM_OPEN;
    } else {
      it->flags &= ~TREEITEM_OPEN;
    }
  }
  Pending(tree);
  Window_Redraw(tree);
}

// Takes the focus; false when the tree died on the way.
bool TakeFocus(TREEWINDOW* tree) {
  HeldTree held(tree);
  Window_SetFocus(tree, 0);
  return held.alive();
}

// Selects the item, toggles its check and reports it.
void PressCheck(TREEWINDOW* tree, TREEITEM* item) {
  HeldTree held(tree);
  HeldItem hi(item);
  if (!Select(tree, item, true, true) || !hi.alive() || item->tree != tree) return;
  item->flags ^= TREEITEM_CHECKED;
  Window_Redraw(tree);
  if (!TakeFocus(tree) || !hi.alive() || item->tree != tree) return;
  Control_Notify(tree, MSG_ITEM_CHECKED, reinterpret_cast<intptr_t>(item), (item->flags & TREEITEM_CHECKED) ? 1 : 0);
  (void)held;
}

intptr_t PressNothing(TREEWINDOW* tree) {
  if (Window_GetFocus() == tree && !(tree->style & TREE_STYLE_LIGHT)) Select(tree, nullptr, true, true);
  return 1;
}

intptr_t Press(TREEWINDOW* tree, uint32_t message, PointerRecord* pointer, int32_t b, int32_t c) {
  int32_t part = 0;
  TREEITEM* item = HitTest(tree, b, c, &part);
  if (!item) return PressNothing(tree);
  switch (part) {
    case kPartExpander:
      ToggleExpander(tree, item);
      TakeFocus(tree);
      return 1;
    case kPartCheck:
      PressCheck(tree, item);
      return 1;
    default: {
      if ((tree->style & TREE_STYLE_DRAGITEMS) && message == MSG_LBUTTONDOWN && !tree->pressed) {
        tree->pressed = pointer;
      }
      HeldItem hi(item);
      if (!TakeFocus(tree) || !hi.alive() || item->tree != tree) return 1;
      Select(tree, item, true, true);
      return 1;
    }
  }
}

intptr_t DoubleClick(TREEWINDOW* tree, int32_t b, int32_t c) {
  int32_t part = 0;
  TREEITEM* item = HitTest(tree, b, c, &part);
  if (!item) return PressNothing(tree);
  if (part == kPartExpander) {
    ToggleExpander(tree, item);
    TakeFocus(tree);
    return 0;
  }
  if (part == kPartCheck) {
    PressCheck(tree, item);
    return 0;
  }
  HeldItem hi(item);
  if (!Select(tree, item, true, true) || !hi.alive() || item->tree != tree) return 1;
  if (item->children.first) {
    item->flags ^= TREEITEM_OPEN;
    Pending(tree);
    Window_Redraw(tree);
  } else {
    Control_Notify(tree, MSG_ITEM_OPENED, reinterpret_cast<intptr_t>(item), 0);
  }
  return 1;
}

intptr_t Key(TREEWINDOW* tree, int32_t key) {
  TREEITEM* anchor = Anchor(tree);
  const int32_t step = tree->rowHeight + 3;
  switch (key) {
    case KEY_DOWN:
    case KEY_UP:
    case KEY_NEXT:
    case KEY_PRIOR:
    case KEY_END:
    case KEY_HOME: {
      if (!anchor) {
        if (TREEITEM* first = FirstRow(tree)) Select(tree, first, true, true);
        return 1;
      }
      int32_t steps = 1;
      if (key == KEY_NEXT || key == KEY_PRIOR) steps = std::max(1, Window_GetVisibleHeight(tree) / step);
      if (key == KEY_END || key == KEY_HOME) steps = INT32_MAX;
      const bool down = key == KEY_DOWN || key == KEY_NEXT || key == KEY_END;
      TREEITEM* at = anchor;
      for (int32_t i = 0; i < steps; ++i) {
        TREEITEM* n = down ? NextRow(at) : PreviousRow(at);
        if (!n) break;
        at = n;
      }
      Select(tree, at, true, true);
      return 1;
    }
    case KEY_LEFT:
      if (!anchor) return 1;
      if ((anchor->flags & TREEITEM_OPEN) && anchor->children.first) {
        anchor->flags &= ~TREEITEM_OPEN;
        Pending(tree);
        ShowItem(anchor);
        Window_Redraw(tree);
      } else if (anchor->parent) {
        Select(tree, anchor->parent, true, true);
      }
      return 1;
    case KEY_RIGHT:
      if (!anchor || !anchor->children.first) return 1;
      if (!(anchor->flags & TREEITEM_OPEN)) {
        anchor->flags |= TREEITEM_OPEN;
        Pending(tree);
        ShowItem(anchor);
        Window_Redraw(tree);
      } else {
        Select(tree, anchor->children.first, true, true);
      }
      return 1;
    case KEY_SPACE: {
      if (!anchor) {
        if (TREEITEM* first = FirstRow(tree)) Select(tree, first, true, true);
        return 1;
      }
      HeldItem hi(anchor);
      if ((tree->style & TREE_STYLE_CHECKBOXES) && (anchor->flags & TREEITEM_HASCHECKBOX)) {
        anchor->flags ^= TREEITEM_CHECKED;
        Window_Redraw(tree);
        HeldTree held(tree);
        Control_Notify(tree, MSG_ITEM_CHECKED, reinterpret_cast<intptr_t>(anchor),
                       (anchor->flags & TREEITEM_CHECKED) ? 1 : 0);
        if (!held.alive() || !hi.alive() || anchor->tree != tree) return 1;
      }
      ShowItem(anchor);
      return 1;
    }
    case KEY_DELETE:
    case KEY_BACK: {
      if (!anchor) return 1;
      HeldTree held(tree);
      Control_Notify(tree, MSG_ITEM_DELETE, reinterpret_cast<intptr_t>(anchor), 0);
      if (held.alive()) Window_SetFocus(tree, 0);
      return 1;
    }
    case KEY_RETURN:
      if (!anchor) {
        if (TREEITEM* first = FirstRow(tree)) Select(tree, first, true, true);
        return 1;
      }
      ShowItem(anchor);
      Control_Notify(tree, MSG_ITEM_OPENED, reinterpret_cast<intptr_t>(anchor), 0);
      return 1;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Drop target.

void Mark(TREEWINDOW* tree, TREEITEM* item) {
  if (tree->dropTarget && tree->dropTarget != item) tree->dropTarget->flags &= ~TREEITEM_DROPMARKED;
  tree->dropTarget = item;
  if (item) item->flags |= TREEITEM_DROPMARKED;
  Pending(tree);
  Window_Redraw(tree);
}

// Offers the item as drop target: 1 accepted (marked), 0 refused, -1 the
// tree died.
int32_t Offer(TREEWINDOW* tree, TREEITEM* item, intptr_t data) {
  HeldTree held(tree);
  HeldItem hi(item);
  const intptr_t answer = Control_Notify(tree, MSG_ITEM_DRAGENTER, reinterpret_cast<intptr_t>(item), data);
  if (!held.alive()) return -1;
  if (!answer || !hi.alive() || item->tree != tree) return 0;
  Mark(tree, item);
  return 1;
}

// Tells the parent the drop target is left and unmarks it; false when the
// tree died.
bool LeaveTarget(TREEWINDOW* tree, intptr_t data) {
  TREEITEM* old = tree->dropTarget;
  if (!old) return true;
  old->flags &= ~TREEITEM_DROPMARKED;
  tree->dropTarget = nullptr;
  Pending(tree);
  Window_Redraw(tree);
  HeldTree held(tree);
  Control_Notify(tree, MSG_ITEM_DRAGLEAVE, reinterpret_cast<intptr_t>(old), data);
  return held.alive();
}

intptr_t Drop(TREEWINDOW* tree, uint32_t message, intptr_t data, int32_t b, int32_t c) {
  switch (message) {
    case MSG_DRAG_ENTER: {
      TREEITEM* item = HitTest(tree, b, c, nullptr);
      if (!item) return 0;
      if (item == tree->dropTarget) return 1;
      return Offer(tree, item, data) > 0 ? 1 : 0;
    }
    case MSG_DRAG_MOVE: {
      TREEITEM* item = HitTest(tree, b, c, nullptr);
      if (item == tree->dropTarget) return 0;
      HeldItem hi(item);
      if (!LeaveTarget(tree, data)) return 0;
      if (!item || !hi.alive() || item->tree != tree) return 0;
      return Offer(tree, item, data) >= 0 ? 1 : 0;
    }
    case MSG_DRAG_LEAVE:
      LeaveTarget(tree, data);
      return 1;
    case MSG_DRAG_DROP: {
      TREEITEM* item = tree->dropTarget;
      if (!item) return 0;
      item->flags &= ~TREEITEM_DROPMARKED;
      tree->dropTarget = nullptr;
      Pending(tree);
      Window_Redraw(tree);
      return Control_Notify(tree, MSG_ITEM_DRAGDROP, reinterpret_cast<intptr_t>(item), data);
    }
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Messages.

void Remeasure(TREEWINDOW* tree) {
  tree->rowHeight = RowHeight(tree);
  FontMetrics& metrics = Metrics(tree);
  for (TREEITEM* item = tree->items.first; item; item = Advance(item, true)) {
    item->labelWidth = MeasureLabel(metrics, item->text);
  }
  Pending(tree);
  Window_Redraw(tree);
}

intptr_t TreeMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (intptr_t answer = ScrollBar_Message(window, message, a, b, c)) return answer;
  if (!Window_IsValid(window)) return 0;
  TREEWINDOW* tree = static_cast<TREEWINDOW*>(window);
  PointerRecord* pointer = reinterpret_cast<PointerRecord*>(a);
  switch (message) {
    case MSG_CREATE:
      tree->compare = Tree_DefaultCompare;
      tree->rowHeight = RowHeight(tree);
      tree->pressed = nullptr;
      tree->dropTarget = nullptr;
      tree->selectionCapacity = TREE_SELECTION_CAPACITY;
      Window_SetFlags(window, 0x50);
      tree->background = 0x808080;
      tree->selectionColour = 0x606060;
      return 1;
    case MSG_DESTROY:
      DestroyAll(tree);
      return 0;
    case MSG_SIZE:
    case MSG_SETFONT:
      Remeasure(tree);
      return 1;
    case MSG_SETFOCUS:
      Window_Redraw(window);
      return 0;
    case MSG_XML_READ:
      return Control_ReadStyle(tree, a, 24);
    case MSG_XML_WRITE:
      return Control_WriteStyle(tree, a, 24);
    case MSG_VSCROLL_DOWN:
    case MSG_VSCROLL_UP: {
      const int64_t by = int64_t(3) * (tree->rowHeight + 3);
      const int64_t y = int64_t(tree->scrollY) + (message == MSG_VSCROLL_DOWN ? by : -by);
      Window_SetScrollY(window, int32_t(std::clamp<int64_t>(y, 0, INT32_MAX)));
      return 1;
    }
    case MSG_LBUTTONDOWN:
    case MSG_RBUTTONDOWN:
      return Press(tree, message, pointer, int32_t(b), int32_t(c));
    case MSG_LBUTTONDBLCLK:
      return DoubleClick(tree, int32_t(b), int32_t(c));
    case MSG_MOUSEMOVE:
      if ((tree->style & TREE_STYLE_DRAGITEMS) && pointer && pointer == tree->pressed && tree->selectionCount > 0) {
        tree->pressed = nullptr;
        Control_Notify(tree, MSG_ITEM_DRAGGED, reinterpret_cast<intptr_t>(Anchor(tree)), a);
        return 1;
      }
      return 0;
    case MSG_LBUTTONUP:
      if (!(tree->style & TREE_STYLE_DRAGITEMS)) return 0;
      if (tree->pressed == pointer) tree->pressed = nullptr;
      return 1;
    case MSG_RBUTTONUP:
      if (tree->selectionCount == 1) {
        Control_Notify(tree, MSG_ITEM_MENU, reinterpret_cast<intptr_t>(tree->selection[0]), a);
      }
      return 1;
    case MSG_KEYDOWN:
      return Key(tree, int32_t(a));
    case MSG_DRAG_ENTER:
    case MSG_DRAG_MOVE:
    case MSG_DRAG_LEAVE:
    case MSG_DRAG_DROP:
      return Drop(tree, message, a, int32_t(b), int32_t(c));
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Painting.

void DrawCentred(Bitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!bitmap) return;
  Render_Driver()->drawBitmap(x + (w - Control_BitmapWidth(bitmap)) / 2, y + (h - Control_BitmapHeight(bitmap)) / 2,
                              bitmap, 0, 0);
}

bool SomeChildShown(const TREEITEM* item) {
  for (const TREEITEM* c = item->children.first; c; c = c->next) {
    if (Shown(c)) return true;
  }
  return false;
}

void Outline(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  if (w <= 0 || h <= 0) return;
  RenderDriver* d = Render_Driver();
  d->fillRect(x, y, w, 1, colour);
  d->fillRect(x, y + h - 1, w, 1, colour);
  d->fillRect(x, y, 1, h, colour);
  d->fillRect(x + w - 1, y, 1, h, colour);
}

void PaintRow(TREEWINDOW* tree, TREEITEM* item, int32_t x, int32_t y, int32_t visibleWidth) {
  RenderDriver* d = Render_Driver();
  const int32_t r = tree->rowHeight, rowH = r + 3;
  if (item->background) d->fillRect(x, y, visibleWidth - x, rowH, item->background);
  if (tree->style & TREE_STYLE_EXPANDERS) {
    if (SomeChildShown(item)) {
      Resource* arrow = g_images[(item->flags & TREEITEM_OPEN) ? kArrowDown : kArrowRight];
      DrawCentred(Control_ImageBitmap(arrow), x, y, 16, r);
    }
    x += kColumn;
  }
  if (HasFirstIcon(item)) {
    Bitmap* icon = OpenWithChildren(item) ? FirstIcon(item) : SecondIcon(item);
    DrawCentred(icon, x, y, 16, r);
    x += kColumn;
  }
  if ((tree->style & TREE_STYLE_CHECKBOXES) && (item->flags & TREEITEM_HASCHECKBOX)) {
    Resource* box = g_images[(item->flags & TREEITEM_CHECKED) ? kCheckOn : kCheckOff];
    DrawCentred(Control_ImageBitmap(box), x, y, 16, r);
    x += kColumn;
  }
  if (item->flags & (TREEITEM_SELECTED | TREEITEM_DROPMARKED)) {
    const int32_t w = (tree->style & TREE_STYLE_FULLROW) ? visibleWidth - x : item->labelWidth + 6;
    d->fillRect(x + 1, y + 1, w - 2, rowH - 2, tree->selectionColour);
    Outline(x + 1, y + 1, w - 2, rowH - 2, (tree->style & TREE_STYLE_LIGHT) ? 0x505050 : 0x282828);
  }
  item->labelX = x + 3;
  item->labelY = y;
  if (item->text[0]) {
    if (!item->label) item->label = new (std::nothrow) LabelView();
    if (item->label) {
      LabelView& label = *item->label;
      LabelView_SetText(label, item->text);
      LabelView_SetFontSize(label, FontSize(tree));
      LabelView_SetPackedAlignment(label, 0xC0);
      LabelView_SetBounds(label, x + 3, y, 9999, r);
      LabelView_SetPackedColor(label, item->textColour);
      LabelView_Draw(label, 0, 0);
    }
  }
}

void TreePaint(WINDOW* window, int32_t w, int32_t h) {
  TREEWINDOW* tree = static_cast<TREEWINDOW*>(window);
  Render_Driver()->fillRect(0, 0, w, h, tree->background);
  if (tree->items.first) {
    LayoutIfPending(tree);
    const int64_t ox = 2 - int64_t(tree->scrollX), oy = 2 - int64_t(tree->scrollY);
    const int32_t visibleWidth = Window_GetVisibleWidth(window);
    const int32_t rowH = tree->rowHeight + 3;
    for (TREEITEM* item = FirstRow(tree); item; item = NextRow(item)) {
      const int64_t y = oy + item->y;
      if (y >= h) break;
      if (y + rowH <= 0) continue;
      const int64_t x = ox + item->x;
      if (x >= w) continue;
      PaintRow(tree, item, int32_t(std::max<int64_t>(x, INT32_MIN / 2)), int32_t(y), visibleWidth);
    }
  }
  ScrollBar_Paint(window, w, h);
}

// ---------------------------------------------------------------------------
// Insertion.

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
  if (text && length > 0) {
    const int32_t n = std::min(length, TREEITEM_TEXT_SIZE - 1);
    std::memcpy(item->text, text, size_t(n));
    item->text[n] = 0;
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

TREEWINDOW::~TREEWINDOW() {
  DestroyAll(this);
  delete metrics;
  metrics = nullptr;
}

void Tree_Register() {
  static const char* const names[kTreeImages] = {"api/arrow_right", "api/arrow_down", "api/treecheck_on",
                                                 "api/treecheck_off"};
  for (int n = 0; n < kTreeImages; ++n) {
    if (!Control_LoadImage(&g_images[n], names[n])) return;
  }
  Window_RegisterClass(&g_treePrototype, TREE_TAG);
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

intptr_t TreeItem_GetData(TREEITEM* item) { return IsItem(item) ? item->data : 0; }
intptr_t TreeItem_GetValue(TREEITEM* item) { return IsItem(item) ? item->value : 0; }
Bitmap* TreeItem_GetIcon(TREEITEM* item, int32_t which) {
  if (!IsItem(item)) return nullptr;
  return which ? item->icons[0] : item->icons[1];
}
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
  std::memcpy(item->text, copy, sizeof copy);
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

int32_t TreeItem_SetIconResources(TREEITEM* item, Resource* icon, Resource* icon2) {
  if (!IsItem(item)) return 0;
  if (!icon) icon = icon2;
  if (!icon2) icon2 = icon;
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
