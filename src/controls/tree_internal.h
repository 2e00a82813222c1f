// What the files of the tree share: its images, handle checks, walks over
// the rows, layout, selection and destruction. Only the tree's own files
// include this.
#pragma once

#include <cstdint>
#include <vector>

#include "controls/tree.h"

class Resource;
struct Bitmap;

namespace tree_internal {

enum { kArrowRight, kArrowDown, kCheckOn, kCheckOff, kTreeImages };
extern Resource* g_images[kTreeImages];

constexpr int32_t kColumn = 20;

// Parts of a row that a hit test tells apart.
enum { kPartLabel, kPartExpander, kPartIcon, kPartCheck };

inline TREEWINDOW* AsTree(WINDOW* window) { return Control_As<TREEWINDOW>(window, TREE_TAG); }
inline bool IsItem(const TREEITEM* item) { return Mem_IsValid(item, TREEITEM_TAG); }

// The item's tree when the item is live and still in a live tree.
inline TREEWINDOW* TreeOf(TREEITEM* item) {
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

inline Bitmap* FirstIcon(const TREEITEM* item) {
  if (item->iconResources[0]) return Control_ImageBitmap(item->iconResources[0]);
  return item->icons[0];
}
inline Bitmap* SecondIcon(const TREEITEM* item) {
  if (item->iconResources[1]) return Control_ImageBitmap(item->iconResources[1]);
  return item->icons[1];
}
inline bool HasFirstIcon(const TREEITEM* item) { return item->iconResources[0] || item->icons[0]; }
inline bool Shown(const TREEITEM* item) { return (item->flags & TREEITEM_SHOWN) != 0; }
inline bool OpenWithChildren(const TREEITEM* item) {
  return (item->flags & TREEITEM_OPEN) && item->children.first;
}
inline void Pending(TREEWINDOW* tree) { tree->style |= TREE_LAYOUT_PENDING; }
inline TREEITEM* Anchor(TREEWINDOW* tree) { return tree->selectionCount > 0 ? tree->selection[0] : nullptr; }

// Walks (tree.cpp). Advance steps to the next item in tree order, into the
// children only with descend; the rows are the shown items whose ancestors
// are open and shown. depth, when given, follows the steps.
TREEITEM* Advance(TREEITEM* item, bool descend, int32_t* depth = nullptr);
TREEITEM* FirstRow(TREEWINDOW* tree, int32_t* depth = nullptr);
TREEITEM* NextRow(TREEITEM* item, int32_t* depth = nullptr);
TREEITEM* PreviousRow(TREEITEM* item);

// Measuring, layout and selection (tree.cpp).
int32_t FontSize(TREEWINDOW* tree);
svPomelBridge::FontMetrics& Metrics(TREEWINDOW* tree);
int32_t RowHeight(TREEWINDOW* tree);
int32_t MeasureLabel(svPomelBridge::FontMetrics& metrics, const char* text);
void LayoutIfPending(TREEWINDOW* tree);
void ShowItem(TREEITEM* item);
// Selects item (null: none) after emptying the selection when replace is
// set; notify sends MSG_ITEM_SELECTED. False when the tree died meanwhile.
bool Select(TREEWINDOW* tree, TREEITEM* item, bool replace, bool notify);
void DestroyAll(TREEWINDOW* tree);

// Input and painting (tree_input.cpp).
TREEITEM* HitTest(TREEWINDOW* tree, int32_t b, int32_t c, int32_t* part);
WINDOW* Prototype();

}  // namespace tree_internal
