// What the files of the dock share: its images and constants, handle
// checks, node lists, layout, removal and insertion. Only the dock's own
// files include this.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "controls/dock.h"

class Resource;
struct Bitmap;

namespace dock_internal {

enum {
  kCorner, kLargeCollapse, kLargeUncollapse, kGrid, kLargeTopCorner, kTopCorner, kCornerOff, kDockImages
};
extern Resource* g_images[kDockImages];
extern int32_t g_stripHeight;  // T: the height of "api/dock_corner"

constexpr int32_t kEdge = 8;          // drop edges
constexpr int32_t kCollapseButton = 20;
constexpr int32_t kDragStart = 10;
constexpr int32_t kMaxDepth = 32;     // nesting kept from layout text
constexpr int32_t kCoordinateLimit = 1000000;

inline Bitmap* Image(int n) { return Control_ImageBitmap(g_images[n]); }
inline DOCKWINDOW* AsDock(WINDOW* window) { return Control_As<DOCKWINDOW>(window, DOCK_TAG); }

// The dock and its serial across a call-out.
struct HeldDock {
  DOCKWINDOW* dock;
  uint64_t serial;
  explicit HeldDock(DOCKWINDOW* d) : dock(d), serial(Window_GetSerial(d)) {}
  bool alive() const { return Window_IsAlive(dock, serial) && !(dock->flags & WF_DESTROYED); }
};

inline bool IsNode(const DOCKNODE* node) { return Mem_IsValid(node, DOCKNODE_TAG); }
inline bool HeldNode(DOCKNODE* n, uint64_t serial) { return n && IsNode(n) && n->serial == serial; }
inline bool IsContainer(const DOCKNODE* n) { return n->type == DOCKNODE_HORIZONTAL || n->type == DOCKNODE_VERTICAL; }
inline bool Collapsed(const DOCKNODE* n) { return (n->flags & DOCKNODE_COLLAPSED) != 0; }
inline bool Large(const DOCKWINDOW* d) { return (d->dockFlags & DOCK_LARGE) != 0; }
inline int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); }
inline int32_t Along(const DOCKNODE* n, bool horizontal) { return horizontal ? n->width : n->height; }
inline int32_t MinAlong(const DOCKNODE* n, bool horizontal) { return horizontal ? n->minWidth : n->minHeight; }
inline DOCKNODE* TopNode(DOCKWINDOW* dock) { return dock->root.children.first; }
inline DOCKNODE* GroupOf(DOCKNODE* n) { return n && n->type == DOCKNODE_WINDOW ? n->parent : n; }

// A node held across calls that may free it.
struct NodeRef {
  DOCKNODE* node = nullptr;
  uint64_t serial = 0;
  explicit NodeRef(DOCKNODE* n) : node(n), serial(n ? n->serial : 0) {}
  void set(DOCKNODE* n) {
    node = n;
    serial = n ? n->serial : 0;
  }
  // The node when it still lives, else null.
  DOCKNODE* get() const { return node && IsNode(node) && node->serial == serial ? node : nullptr; }
};

// The window property "DOCK" of a docked window.
void* DockProperty(WINDOW* window);
void SetDockProperty(WINDOW* window, DOCKNODE* leaf);

// Node lists (dock.cpp).
void Unlink(DOCKNODE* n);
void LinkBefore(DOCKNODE* parent, DOCKNODE* n, DOCKNODE* before);
DOCKNODE* NewNode(DOCKWINDOW* dock, int32_t type);
void FreeNode(DOCKNODE* n);
void FreeTree(DOCKNODE* top);
void FreeAll(DOCKWINDOW* dock);
DOCKNODE* NextNode(DOCKNODE* n, DOCKNODE* top);
bool LeafAlive(const DOCKNODE* n);
bool LeafShown(const DOCKNODE* leaf);
bool Inside(const DOCKNODE* n, const DOCKNODE* ancestor);

// Measuring and layout (dock.cpp).
int32_t FontSize(DOCKWINDOW* dock);
void MeasureTab(DOCKWINDOW* dock, DOCKNODE* leaf);
void SetTitle(DOCKWINDOW* dock, DOCKNODE* leaf, const char* title);
void ComputeMinimums(DOCKWINDOW* dock);
void RecomputeProportions(DOCKNODE* node);
void SetRect(DOCKWINDOW* dock, DOCKNODE* n, int64_t x, int64_t y, int64_t w, int64_t h);
void LayoutDock(DOCKWINDOW* dock);
void ShowLeaf(DOCKWINDOW* dock, DOCKNODE* leaf);
void SetCollapsed(DOCKWINDOW* dock, DOCKNODE* group, bool collapse);

// Removal and insertion (dock.cpp).
void RemoveNode(DOCKWINDOW* dock, DOCKNODE* node, NodeRef* follow);
void ForgetLeaf(DOCKNODE* leaf);
void PruneStale(DOCKWINDOW* dock);
int32_t Insert(DOCKWINDOW* dock, DOCKNODE* x, DOCKNODE* n, int32_t zone);

// Drop zones, splitters and input (dock_input.cpp).
DOCKNODE* NodeAt(DOCKWINDOW* dock, int32_t px, int32_t py);
int32_t FindZone(DOCKWINDOW* dock, int32_t px, int32_t py, int32_t dw, int32_t dh, DOCKNODE** target, Rect* preview);
void EndDrag(DOCKWINDOW* dock);
WINDOW* Prototype();

}  // namespace dock_internal
