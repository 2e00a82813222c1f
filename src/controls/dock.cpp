#include "controls/dock.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "controls/caption.h"
#include "graphics/bitmap.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/keys.h"
#include "platform/parse.h"
#include "platform/xml.h"
#include "platform/xml_window.h"

using namespace svPomelBridge;

namespace {

enum {
  kCorner, kLargeCollapse, kLargeUncollapse, kGrid, kLargeTopCorner, kTopCorner, kCornerOff, kDockImages
};
Resource* g_images[kDockImages];
int32_t g_stripHeight = 16;  // T: the height of "api/dock_corner"
uint64_t g_nodeSerial = 0;

constexpr int32_t kEdge = 8;          // drop edges
constexpr int32_t kCollapseButton = 20;
constexpr int32_t kDragStart = 10;
constexpr int32_t kMaxDepth = 32;     // nesting kept from layout text
constexpr int32_t kCoordinateLimit = 1000000;
const char* const kDockProperty = "DOCK";

Bitmap* Image(int n) { return Control_ImageBitmap(g_images[n]); }

void* DockProperty(WINDOW* window) {
  cstring<16> key;
  key.set(kDockProperty);
  return Window_GetProperty(window, key);
}

void SetDockProperty(WINDOW* window, DOCKNODE* leaf) {
  cstring<16> key;
  key.set(kDockProperty);
  Window_SetProperty(window, key, leaf);
}

intptr_t DockMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void DockPaint(WINDOW* window, int32_t width, int32_t height);

struct DockPrototype : public DOCKWINDOW {
  DockPrototype() {
    Control_InitPrototype(this, "DOCK", Control_CreateRecord<DOCKWINDOW>, DockMessage, DockPaint);
  }
} g_dockPrototype;

DOCKWINDOW* AsDock(WINDOW* window) { return Control_As<DOCKWINDOW>(window, DOCK_TAG); }

struct HeldDock {
  DOCKWINDOW* dock;
  uint64_t serial;
  explicit HeldDock(DOCKWINDOW* d) : dock(d), serial(Window_GetSerial(d)) {}
  bool alive() const { return Window_IsAlive(dock, serial) && !(dock->flags & WF_DESTROYED); }
};

bool IsNode(const DOCKNODE* node) { return Mem_IsValid(node, DOCKNODE_TAG); }
bool IsContainer(const DOCKNODE* n) { return n->type == DOCKNODE_HORIZONTAL || n->type == DOCKNODE_VERTICAL; }
bool Collapsed(const DOCKNODE* n) { return (n->flags & DOCKNODE_COLLAPSED) != 0; }
bool Large(const DOCKWINDOW* d) { return (d->dockFlags & DOCK_LARGE) != 0; }

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); }

// ---------------------------------------------------------------------------
// Node lists.

// Every change of the tree counts in the dock's version, so a walk that
// called out can tell that the nodes it holds may be gone.
void Changed(DOCKNODE* n) {
  if (n && n->dock) n->dock->version++;
}

void Unlink(DOCKNODE* n) {
  DockNodeList* list = n->list;
  if (!list) return;
  Changed(n->parent ? n->parent : n);
  if (n->previous) {
    n->previous->next = n->next;
  } else {
    list->first = n->next;
  }
  if (n->next) {
    n->next->previous = n->previous;
  } else {
    list->last = n->previous;
  }
  list->count--;
  n->list = nullptr;
  n->previous = n->next = nullptr;
  n->parent = nullptr;
}

// Links n into parent's children before `before` (null: at the end).
void LinkBefore(DOCKNODE* parent, DOCKNODE* n, DOCKNODE* before) {
  Changed(parent);
  DockNodeList* list = &parent->children;
  n->list = list;
  n->parent = parent;
  n->next = before;
  n->previous = before ? before->previous : list->last;
  if (n->previous) {
    n->previous->next = n;
  } else {
    list->first = n;
  }
  if (before) {
    before->previous = n;
  } else {
    list->last = n;
  }
  list->count++;
}

DOCKNODE* NewNode(DOCKWINDOW* dock, int32_t type) {
  void* block = Mem_Alloc(int32_t(sizeof(DOCKNODE)), DOCKNODE_TAG);
  if (!block) return nullptr;
  DOCKNODE* n = new (block) DOCKNODE();
  n->dock = dock;
  n->type = type;
  n->serial = ++g_nodeSerial;
  n->maxWidth = n->maxHeight = INT32_MAX;
  return n;
}

// Frees one unlinked node; a leaf's window forgets it.
void FreeNode(DOCKNODE* n) {
  Changed(n);
  if (n->type == DOCKNODE_WINDOW && Window_IsAlive(n->window, n->windowSerial) &&
      DockProperty(n->window) == n) {
    SetDockProperty(n->window, nullptr);
  }
  delete n->label;
  n->label = nullptr;
  n->~DOCKNODE();
  Mem_Free(n, DOCKNODE_TAG);
}

// Frees an unlinked node and everything below it, without recursion.
void FreeTree(DOCKNODE* top) {
  std::vector<DOCKNODE*> stack{top};
  while (!stack.empty()) {
    DOCKNODE* n = stack.back();
    if (n->children.first) {
      DOCKNODE* c = n->children.first;
      Unlink(c);
      stack.push_back(c);
      continue;
    }
    stack.pop_back();
    FreeNode(n);
  }
}

void FreeAll(DOCKWINDOW* dock) {
  while (DOCKNODE* n = dock->root.children.first) {
    Unlink(n);
    FreeTree(n);
  }
  dock->dragNode = nullptr;
  dock->dropNode = nullptr;
  dock->filling = nullptr;
}

// Pre-order walk below top (top excluded when it is the root).
DOCKNODE* NextNode(DOCKNODE* n, DOCKNODE* top) {
  if (n->children.first) return n->children.first;
  while (n && n != top) {
    if (n->next) return n->next;
    n = n->parent;
  }
  return nullptr;
}

DOCKNODE* TopNode(DOCKWINDOW* dock) { return dock->root.children.first; }

bool LeafAlive(const DOCKNODE* n) {
  return Window_IsAlive(n->window, n->windowSerial) && !(n->window->flags & WF_DESTROYED) &&
         DockProperty(n->window) == n;
}

DOCKNODE* GroupOf(DOCKNODE* n) { return n && n->type == DOCKNODE_WINDOW ? n->parent : n; }

bool Inside(const DOCKNODE* n, const DOCKNODE* ancestor) {
  for (const DOCKNODE* p = n; p; p = p->parent) {
    if (p == ancestor) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Measuring.

int32_t FontSize(DOCKWINDOW* dock) { return Caption_FontSize(dock); }

void MeasureTab(DOCKWINDOW* dock, DOCKNODE* leaf) {
  if (!dock->metrics) dock->metrics = new FontMetrics(FontMetrics_Create(FontSize(dock)));
  const int32_t w = leaf->title[0] ? FontMetrics_MeasureText(*dock->metrics, leaf->title).width : 0;
  leaf->tabWidth = w + 20;
}

void SetTitle(DOCKWINDOW* dock, DOCKNODE* leaf, const char* title) {
  std::strncpy(leaf->title, title ? title : "", DOCK_TITLE_SIZE - 1);
  leaf->title[DOCK_TITLE_SIZE - 1] = 0;
  MeasureTab(dock, leaf);
}

// Minimum and maximum sizes of every node, children before parents.
void ComputeMinimums(DOCKWINDOW* dock) {
  std::vector<DOCKNODE*> order;
  for (DOCKNODE* n = TopNode(dock); n; n = NextNode(n, &dock->root)) order.push_back(n);
  const int32_t T = g_stripHeight;
  const int32_t inset = Large(dock) ? 6 : 0;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    DOCKNODE* n = *it;
    int64_t minW = 0, minH = 0, maxW = INT32_MAX, maxH = INT32_MAX;
    switch (n->type) {
      case DOCKNODE_WINDOW:
        if (Window_IsValid(n->window)) {
          minW = n->window->layout.minWidth;
          minH = n->window->layout.minHeight;
          maxW = n->window->layout.maxWidth;
          maxH = n->window->layout.maxHeight;
        }
        break;
      case DOCKNODE_GROUP:
        if (Collapsed(n)) {
          minW = 16;
          minH = T + inset;
          break;
        }
        {
          int64_t tabs = 0, childW = 0, childH = 0;
          for (DOCKNODE* c = n->children.first; c; c = c->next) {
            tabs += c->tabWidth;
            childW = std::max<int64_t>(childW, c->minWidth);
            childH = std::max<int64_t>(childH, c->minHeight);
            maxW = std::min<int64_t>(maxW, c->maxWidth);
            maxH = std::min<int64_t>(maxH, c->maxHeight);
          }
          minW = std::max<int64_t>({childW + inset, 16, tabs});
          minH = childH + inset + T;
        }
        break;
      default: {
        const bool horizontal = n->type == DOCKNODE_HORIZONTAL;
        int64_t along = 0, across = 0, maxAcross = INT32_MAX;
        int32_t count = 0;
        for (DOCKNODE* c = n->children.first; c; c = c->next, ++count) {
          along += horizontal ? c->minWidth : c->minHeight;
          across = std::max<int64_t>(across, horizontal ? c->minHeight : c->minWidth);
          maxAcross = std::min<int64_t>(maxAcross, horizontal ? c->maxHeight : c->maxWidth);
        }
        if (count > 1) along += int64_t(DOCK_GAP) * (count - 1);
        if (horizontal) {
          minW = along;
          minH = across;
          maxH = maxAcross;
        } else {
          minH = along;
          minW = across;
          maxW = maxAcross;
        }
      }
    }
    n->minWidth = int32_t(std::clamp<int64_t>(minW, 0, kCoordinateLimit));
    n->minHeight = int32_t(std::clamp<int64_t>(minH, 0, kCoordinateLimit));
    n->maxWidth = int32_t(std::clamp<int64_t>(maxW, 0, INT32_MAX));
    n->maxHeight = int32_t(std::clamp<int64_t>(maxH, 0, INT32_MAX));
  }
}

// ---------------------------------------------------------------------------
// Layout.

int32_t Along(const DOCKNODE* n, bool horizontal) { return horizontal ? n->width : n->height; }
int32_t MinAlong(const DOCKNODE* n, bool horizontal) { return horizontal ? n->minWidth : n->minHeight; }

// The length of a collapsed child along its parent.
int32_t CollapsedLength(const DOCKNODE* parent, const DOCKNODE* child, bool horizontal) {
  if (!horizontal) return child->minHeight;
  int32_t most = 0;
  for (const DOCKNODE* c = parent->children.first; c; c = c->next) {
    if (Collapsed(c)) most = std::max(most, c->minWidth);
  }
  return most;
}

// Proportions of the normal children from their current lengths.
void RecomputeProportions(DOCKNODE* node) {
  const bool horizontal = node->type == DOCKNODE_HORIZONTAL;
  int64_t share = DOCK_FULL_SHARE, length = 0;
  int32_t normal = 0;
  for (DOCKNODE* c = node->children.first; c; c = c->next) {
    if (Collapsed(c)) {
      share -= std::max<int64_t>(c->proportion, 0);
    } else {
      length += std::max(Along(c, horizontal), 0);
      ++normal;
    }
  }
  share = std::max<int64_t>(share, normal);
  for (DOCKNODE* c = node->children.first; c; c = c->next) {
    if (Collapsed(c)) continue;
    const int64_t l = std::max(Along(c, horizontal), 0);
    int64_t p = length > 0 ? share * l / length : share / std::max(normal, 1);
    if (normal == 1) p = share;
    c->proportion = std::max<int64_t>(p, 1);
    share -= p;
    length -= l;
    --normal;
  }
}

void SetRect(DOCKWINDOW* dock, DOCKNODE* n, int64_t x, int64_t y, int64_t w, int64_t h);

// Hands a container's length out over its children.
void Distribute(DOCKWINDOW* dock, DOCKNODE* node) {
  const bool horizontal = node->type == DOCKNODE_HORIZONTAL;
  const int32_t count = node->children.count;
  if (count == 0) return;
  bool missing = false, any = false;
  int64_t collapsedLength = 0, minimums = 0;
  for (DOCKNODE* c = node->children.first; c; c = c->next) {
    if (Collapsed(c)) {
      collapsedLength += CollapsedLength(node, c, horizontal);
    } else {
      minimums += MinAlong(c, horizontal);
      if (c->proportion < 1) missing = true;
      any = true;
    }
  }
  if (any && missing) RecomputeProportions(node);
  const int64_t length = Along(node, horizontal);
  int64_t E = length - collapsedLength - int64_t(DOCK_GAP) * (count - 1);
  E = std::max(E, minimums);
  // Proportions just taken from lengths that already fill the node: keep
  // the lengths themselves, so nothing moves by a rounding.
  bool keep = missing;
  if (keep) {
    int64_t sum = 0;
    for (DOCKNODE* c = node->children.first; c; c = c->next) {
      if (Collapsed(c)) continue;
      sum += Along(c, horizontal);
      if (Along(c, horizontal) < MinAlong(c, horizontal)) keep = false;
    }
    keep = keep && sum == E;
  }
  // Children fixed at their minimum, until the set stops changing.
  std::vector<DOCKNODE*> kids;
  for (DOCKNODE* c = node->children.first; c; c = c->next) kids.push_back(c);
  std::vector<char> fixed(kids.size(), 0);
  auto weight = [&](const DOCKNODE* c) { return std::max<int64_t>(c->proportion, 1); };
  for (bool changed = true; changed;) {
    changed = false;
    int64_t restLength = E, restWeight = 0;
    for (size_t i = 0; i < kids.size(); ++i) {
      if (Collapsed(kids[i])) continue;
      if (fixed[i]) {
        restLength -= MinAlong(kids[i], horizontal);
      } else {
        restWeight += weight(kids[i]);
      }
    }
    if (restWeight <= 0) break;
    for (size_t i = 0; i < kids.size(); ++i) {
      if (Collapsed(kids[i]) || fixed[i]) continue;
      const int64_t share = restLength * weight(kids[i]) / restWeight;
      if (share <= MinAlong(kids[i], horizontal)) {
        fixed[i] = 1;
        changed = true;
      }
    }
  }
  int64_t restLength = E, restWeight = 0;
  for (size_t i = 0; i < kids.size(); ++i) {
    if (Collapsed(kids[i])) continue;
    if (fixed[i]) {
      restLength -= MinAlong(kids[i], horizontal);
    } else {
      restWeight += weight(kids[i]);
    }
  }
  int64_t at = horizontal ? node->x : node->y;
  const HeldDock held(dock);
  const uint32_t version = dock->version;
  for (size_t i = 0; i < kids.size(); ++i) {
    DOCKNODE* c = kids[i];
    int64_t l;
    if (Collapsed(c)) {
      l = CollapsedLength(node, c, horizontal);
    } else if (keep) {
      l = Along(c, horizontal);
    } else if (fixed[i]) {
      l = MinAlong(c, horizontal);
    } else {
      const int64_t w = weight(c);
      l = restWeight > 0 ? restLength * w / restWeight : 0;
      restLength -= l;
      restWeight -= w;
    }
    if (horizontal) {
      SetRect(dock, c, at, node->y, l, node->height);
    } else {
      SetRect(dock, c, node->x, at, node->width, l);
    }
    // A docked window changed the tree: its own layout already ran.
    if (!held.alive() || dock->version != version) return;
    at += l + DOCK_GAP;
  }
}

void SetWindowRect(DOCKNODE* leaf, int64_t x, int64_t y, int64_t w, int64_t h) {
  if (!LeafAlive(leaf)) return;
  Window_SetRect(leaf->window, Clamp32(x), Clamp32(y), Clamp32(std::max<int64_t>(w, 0)),
                 Clamp32(std::max<int64_t>(h, 0)), 0);
}

// Sets a node's rectangle and lays out what is inside it. Docked windows
// hear MSG_SIZE and may run any code: the walk stops when the dock died.
void SetRect(DOCKWINDOW* dock, DOCKNODE* n, int64_t x, int64_t y, int64_t w, int64_t h) {
  if (n->parent == &dock->root && Large(dock)) {
    x = 3;
    y = 3;
    w = int64_t(Window_GetClientWidth(dock)) - 6;
    h = int64_t(Window_GetClientHeight(dock)) - 6;
  }
  w = std::max<int64_t>(w, n->minWidth);
  h = std::max<int64_t>(h, n->minHeight);
  n->x = Clamp32(x);
  n->y = Clamp32(y);
  n->width = Clamp32(std::min<int64_t>(w, kCoordinateLimit * 2));
  n->height = Clamp32(std::min<int64_t>(h, kCoordinateLimit * 2));
  switch (n->type) {
    case DOCKNODE_HORIZONTAL:
    case DOCKNODE_VERTICAL:
      Distribute(dock, n);
      break;
    case DOCKNODE_GROUP: {
      const int32_t f = Large(dock) ? 1 : 0, T = g_stripHeight;
      const HeldDock held(dock);
      const uint32_t version = dock->version;
      for (DOCKNODE* c = n->children.first; c; c = c->next) {
        c->x = n->x + 3 * f;
        c->y = n->y + 3 * f + T;
        c->width = std::max(n->width - 6 * f, 0);
        c->height = std::max(n->height - 6 * f - T, 0);
        SetWindowRect(c, c->x, c->y, c->width, c->height);
        if (!held.alive() || dock->version != version) return;
      }
      break;
    }
    default:
      SetWindowRect(n, n->x, n->y, n->width, n->height);
      break;
  }
}

void ClientArea(DOCKWINDOW* dock, int32_t* w, int32_t* h) {
  *w = Window_GetClientWidth(dock);
  *h = Window_GetClientHeight(dock);
}

// Lays the top-level node out over the client area.
void LayoutDock(DOCKWINDOW* dock) {
  ComputeMinimums(dock);
  DOCKNODE* top = TopNode(dock);
  if (!top) return;
  int32_t w = 0, h = 0;
  ClientArea(dock, &w, &h);
  SetRect(dock, top, 0, 0, w, h);
  if (Window_IsValid(dock)) Window_Redraw(dock);
}

// ---------------------------------------------------------------------------
// Showing leaves and collapsing groups.

void ShowLeaf(DOCKWINDOW* dock, DOCKNODE* leaf);

// Expands or collapses a group (its parent is laid out again).
void SetCollapsed(DOCKWINDOW* dock, DOCKNODE* group, bool collapse) {
  if (collapse == Collapsed(group)) return;
  DOCKNODE* parent = group->parent;
  // The leaves carry the state too, so the layout text keeps it.
  for (DOCKNODE* c = group->children.first; c; c = c->next) {
    if (collapse) {
      c->flags |= DOCKNODE_COLLAPSED;
    } else {
      c->flags &= ~DOCKNODE_COLLAPSED;
    }
  }
  if (collapse) {
    if (parent && IsContainer(parent)) RecomputeProportions(parent);
    group->flags |= DOCKNODE_COLLAPSED;
    ComputeMinimums(dock);
    const HeldDock held(dock);
    std::vector<std::pair<WINDOW*, uint64_t>> hide;
    for (DOCKNODE* c = group->children.first; c; c = c->next) {
      if (LeafAlive(c)) hide.push_back({c->window, c->windowSerial});
    }
    for (auto& [w, serial] : hide) {
      if (Window_IsAlive(w, serial)) Window_Show(w, 0, 0);
      if (!held.alive()) return;
    }
  } else {
    group->flags &= ~DOCKNODE_COLLAPSED;
    ComputeMinimums(dock);
  }
  // The minimums changed up to the top: lay the whole dock out, so no
  // container is raised past what its parent gave it.
  LayoutDock(dock);
}

// Shows the leaf's window and hides the other windows of its group.
void ShowLeaf(DOCKWINDOW* dock, DOCKNODE* leaf) {
  DOCKNODE* group = leaf->parent;
  if (!group) return;
  const HeldDock held(dock);
  const uint64_t leafSerial = leaf->serial;
  if (Collapsed(group)) {
    SetCollapsed(dock, group, false);
    if (!held.alive() || !IsNode(leaf) || leaf->serial != leafSerial) return;
  }
  std::vector<std::pair<WINDOW*, uint64_t>> others;
  for (DOCKNODE* c = group->children.first; c; c = c->next) {
    if (c != leaf && LeafAlive(c)) others.push_back({c->window, c->windowSerial});
  }
  if (LeafAlive(leaf)) Window_Show(leaf->window, 1, 0);
  for (auto& [w, serial] : others) {
    if (Window_IsAlive(w, serial)) Window_Show(w, 0, 0);
  }
  if (held.alive()) Window_Redraw(dock);
}

bool LeafShown(const DOCKNODE* leaf) { return LeafAlive(leaf) && Window_IsVisible(leaf->window); }

// ---------------------------------------------------------------------------
// Removing nodes.

// Takes a node out of the tree: a group left empty goes too, and containers
// left with one child are dissolved into it. follow (a node the caller
// still needs) is moved to the child that took a dissolved container's
// place. The node itself is unlinked, not freed.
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

void RemoveNode(DOCKWINDOW* dock, DOCKNODE* node, NodeRef* follow) {
  DOCKNODE* parent = node->parent;
  Unlink(node);
  if (!parent) return;
  if (node->type == DOCKNODE_WINDOW && parent->type == DOCKNODE_GROUP && parent->children.first) {
    ShowLeaf(dock, parent->children.first);
    if (Window_IsValid(dock)) LayoutDock(dock);
    return;
  }
  if (parent->type == DOCKNODE_GROUP && !parent->children.first) {
    DOCKNODE* group = parent;
    parent = group->parent;
    Unlink(group);
    if (follow && follow->node == group) follow->set(nullptr);
    FreeNode(group);
    if (!parent) return;
  }
  // A container left empty (layout text may make one) goes as well.
  while (parent && parent != &dock->root && parent->children.count == 0) {
    DOCKNODE* above = parent->parent;
    Unlink(parent);
    if (follow && follow->node == parent) follow->set(nullptr);
    FreeNode(parent);
    parent = above;
  }
  while (parent && parent != &dock->root && parent->children.count == 1) {
    DOCKNODE* only = parent->children.first;
    DOCKNODE* above = parent->parent;
    DOCKNODE* before = parent->next;
    Unlink(only);
    only->x = parent->x;
    only->y = parent->y;
    only->width = parent->width;
    only->height = parent->height;
    only->proportion = parent->proportion;
    Unlink(parent);
    if (follow && follow->node == parent) follow->set(only);
    FreeNode(parent);
    if (above) LinkBefore(above, only, before);
    parent = above;
  }
  if (Window_IsValid(dock)) LayoutDock(dock);
}

// A leaf about to be removed: its window forgets it first, so code that
// runs meanwhile cannot find it and remove it again.
void ForgetLeaf(DOCKNODE* leaf) {
  if (Window_IsAlive(leaf->window, leaf->windowSerial) && DockProperty(leaf->window) == leaf) {
    SetDockProperty(leaf->window, nullptr);
  }
}

// Removes leaves whose window is gone or no longer points back.
void PruneStale(DOCKWINDOW* dock) {
  for (bool again = true; again;) {
    again = false;
    for (DOCKNODE* n = TopNode(dock); n; n = NextNode(n, &dock->root)) {
      if (n->type == DOCKNODE_WINDOW && !LeafAlive(n)) {
        n->window = nullptr;  // never touch a window that is gone
        RemoveNode(dock, n, nullptr);
        FreeNode(n);
        again = true;
        break;
      }
    }
    if (!Window_IsValid(dock)) return;
  }
}

// ---------------------------------------------------------------------------
// Inserting nodes.

// The leaves of X in order (X itself for a leaf).
std::vector<DOCKNODE*> LeavesOf(DOCKNODE* x) {
  std::vector<DOCKNODE*> out;
  if (x->type == DOCKNODE_WINDOW) {
    out.push_back(x);
    return out;
  }
  for (DOCKNODE* n = x->children.first; n; n = NextNode(n, x)) {
    if (n->type == DOCKNODE_WINDOW) out.push_back(n);
  }
  return out;
}

// Puts X (or the leaves of a container X) into group before `before`; X's
// containers are freed. The first leaf moved is shown.
void PutInto(DOCKWINDOW* dock, DOCKNODE* group, DOCKNODE* x, DOCKNODE* before) {
  std::vector<DOCKNODE*> leaves = LeavesOf(x);
  for (DOCKNODE* leaf : leaves) {
    Unlink(leaf);
    leaf->dock = dock;
    LinkBefore(group, leaf, before);
    if (LeafAlive(leaf) && Window_GetParent(leaf->window) != dock) Window_SetParent(leaf->window, dock);
  }
  if (x->type != DOCKNODE_WINDOW) FreeTree(x);
  if (!leaves.empty() && Window_IsValid(dock)) ShowLeaf(dock, leaves.front());
}

// Makes sure N's parent is a container of the type; wraps N otherwise.
DOCKNODE* EnsureParent(DOCKWINDOW* dock, DOCKNODE* n, int32_t type) {
  DOCKNODE* parent = n->parent;
  if (parent && parent != &dock->root && parent->type == type) return parent;
  DOCKNODE* wrap = NewNode(dock, type);
  if (!wrap) return nullptr;
  DOCKNODE* before = n->next;
  Unlink(n);
  wrap->x = n->x;
  wrap->y = n->y;
  wrap->width = n->width;
  wrap->height = n->height;
  wrap->proportion = n->proportion;
  n->proportion = 0;
  LinkBefore(parent, wrap, before);
  LinkBefore(wrap, n, nullptr);
  return wrap;
}

// Inserts X at target N with a zone; 1, or 0 when memory ran out (the
// caller frees X).
int32_t Insert(DOCKWINDOW* dock, DOCKNODE* x, DOCKNODE* n, int32_t zone) {
  if (!TopNode(dock) || !n) {
    DOCKNODE* group = NewNode(dock, DOCKNODE_GROUP);
    if (!group) return 0;
    if (DOCKNODE* old = TopNode(dock)) {
      // A dock whose target vanished: keep the tree, add beside it.
      (void)old;
      FreeNode(group);
      group = nullptr;
      for (DOCKNODE* m = TopNode(dock); m; m = NextNode(m, &dock->root)) {
        if (m->type == DOCKNODE_GROUP) {
          group = m;
          break;
        }
      }
      if (!group) return 0;
    } else {
      LinkBefore(&dock->root, group, nullptr);
    }
    PutInto(dock, group, x, nullptr);
    if (Window_IsValid(dock)) LayoutDock(dock);
    return 1;
  }
  if (n->type == DOCKNODE_WINDOW) {
    if (zone == DOCK_ZONE_TAB || zone == DOCK_ZONE_JOIN || zone < DOCK_ZONE_LEFT || zone > DOCK_ZONE_BOTTOM) {
      PutInto(dock, n->parent, x, n);
      if (Window_IsValid(dock)) LayoutDock(dock);
      return 1;
    }
    n = n->parent;
  }
  DOCKNODE* group = n;
  if (zone >= DOCK_ZONE_LEFT && zone <= DOCK_ZONE_BOTTOM) {
    const bool horizontal = zone == DOCK_ZONE_LEFT || zone == DOCK_ZONE_RIGHT;
    DOCKNODE* parent = EnsureParent(dock, n, horizontal ? DOCKNODE_HORIZONTAL : DOCKNODE_VERTICAL);
    if (!parent) return 0;
    group = NewNode(dock, DOCKNODE_GROUP);
    if (!group) return 0;
    group->proportion = 0;
    if (horizontal) {
      int64_t u = x->width;
      if (u * 5 > int64_t(n->width) * 4) u = (int64_t(n->width) - DOCK_GAP) / 2;
      u = std::max<int64_t>(u, 0);
      group->y = n->y;
      group->height = n->height;
      group->width = Clamp32(u);
      if (zone == DOCK_ZONE_LEFT) {
        group->x = n->x;
        n->x = Clamp32(int64_t(n->x) + u + DOCK_GAP);
      } else {
        group->x = Clamp32(int64_t(n->x) + n->width - u);
      }
      n->width = Clamp32(std::max<int64_t>(int64_t(n->width) - u - DOCK_GAP, 0));
    } else {
      int64_t t = int64_t(x->height) + DOCK_GAP;
      if (int64_t(x->height) * 5 >= int64_t(n->height) * 4) t = (int64_t(n->height) - DOCK_GAP) / 2;
      t = std::max<int64_t>(t, 0);
      group->x = n->x;
      group->width = n->width;
      group->height = Clamp32(t);
      if (zone == DOCK_ZONE_TOP) {
        group->y = n->y;
        n->y = Clamp32(int64_t(n->y) + t + DOCK_GAP);
      } else {
        group->y = Clamp32(int64_t(n->y) + n->height - t);
      }
      n->height = Clamp32(std::max<int64_t>(int64_t(n->height) - t - DOCK_GAP, 0));
    }
    // Lengths now hold the split: proportions come from them.
    n->proportion = 0;
    LinkBefore(parent, group, zone == DOCK_ZONE_LEFT || zone == DOCK_ZONE_TOP ? n : n->next);
  } else if (n->type != DOCKNODE_GROUP) {
    // Joining needs a group: the first one below the node.
    group = nullptr;
    for (DOCKNODE* m = n; m; m = NextNode(m, n)) {
      if (m->type == DOCKNODE_GROUP) {
        group = m;
        break;
      }
    }
    if (!group) return 0;
  }
  PutInto(dock, group, x, nullptr);
  if (Window_IsValid(dock)) LayoutDock(dock);
  return 1;
}

// ---------------------------------------------------------------------------
// Drop zones.

// The deepest node whose rectangle holds the client point.
DOCKNODE* NodeAt(DOCKWINDOW* dock, int32_t px, int32_t py) {
  auto holds = [&](const DOCKNODE* n) {
    return px >= n->x && py >= n->y && int64_t(px) < int64_t(n->x) + n->width &&
           int64_t(py) < int64_t(n->y) + n->height;
  };
  DOCKNODE* n = TopNode(dock);
  if (!n || !holds(n)) return nullptr;
  for (;;) {
    if (n->type == DOCKNODE_GROUP || n->type == DOCKNODE_WINDOW) return n;
    DOCKNODE* inner = nullptr;
    for (DOCKNODE* c = n->children.first; c; c = c->next) {
      if (holds(c)) {
        inner = c;
        break;
      }
    }
    if (!inner) return n;
    n = inner;
  }
}

int32_t FindZone(DOCKWINDOW* dock, int32_t px, int32_t py, int32_t dw, int32_t dh, DOCKNODE** target, Rect* preview) {
  *target = nullptr;
  *preview = Rect{};
  DOCKNODE* n = NodeAt(dock, px, py);
  if (!n) return DOCK_ZONE_NONE;
  if (n->type == DOCKNODE_HORIZONTAL) {
    for (DOCKNODE* c = n->children.first; c; c = c->next) {
      if (c->x >= px) {
        *target = c;
        const int32_t w = c->width < dw ? c->width / 2 : dw;
        *preview = {c->x, c->y, w, c->height};
        return DOCK_ZONE_LEFT;
      }
    }
    return DOCK_ZONE_NONE;  // joining a split is no zone
  }
  if (n->type == DOCKNODE_VERTICAL) {
    for (DOCKNODE* c = n->children.first; c; c = c->next) {
      if (c->y >= py) {
        *target = c;
        const int64_t want = int64_t(dh) + DOCK_GAP;
        const int32_t h = c->height < want ? c->height / 2 : Clamp32(want);
        *preview = {c->x, c->y, c->width, h};
        return DOCK_ZONE_TOP;
      }
    }
    return DOCK_ZONE_NONE;
  }
  DOCKNODE* g = GroupOf(n);
  if (!g) return DOCK_ZONE_NONE;
  const int32_t T = g_stripHeight;
  const int64_t right = int64_t(g->x) + g->width, bottom = int64_t(g->y) + g->height;
  if (py < g->y + T) {
    if (px >= right - kCollapseButton) {
      *target = g;
      *preview = {Clamp32(right - kCollapseButton), g->y, kCollapseButton, T};
      return DOCK_ZONE_COLLAPSE;
    }
    int64_t tx = g->x;
    for (DOCKNODE* c = g->children.first; c; c = c->next) {
      if (px >= tx && px < tx + c->tabWidth) {
        *target = c;
        *preview = {Clamp32(tx), g->y, c->tabWidth, T};
        return DOCK_ZONE_TAB;
      }
      tx += c->tabWidth;
    }
  }
  *target = g;
  const int64_t wantH = int64_t(dh) + DOCK_GAP;
  const int32_t vertical = wantH * 5 > int64_t(g->height) * 4 ? g->height / 2 : Clamp32(wantH);
  const int32_t horizontal = int64_t(dw) * 5 > int64_t(g->width) * 4 ? g->width / 2 : dw;
  if (py < int64_t(g->y) + T + kEdge) {
    *preview = {g->x, g->y, g->width, vertical};
    return DOCK_ZONE_TOP;
  }
  if (py < bottom - kEdge) {
    if (px < int64_t(g->x) + kEdge) {
      *preview = {g->x, g->y, horizontal, g->height};
      return DOCK_ZONE_LEFT;
    }
    if (px >= right - kEdge) {
      *preview = {Clamp32(right - horizontal), g->y, horizontal, g->height};
      return DOCK_ZONE_RIGHT;
    }
    *preview = {g->x, g->y, g->width, g->height};
    return DOCK_ZONE_JOIN;
  }
  *preview = {g->x, Clamp32(bottom - vertical), g->width, vertical};
  return DOCK_ZONE_BOTTOM;
}

bool Active(DOCKNODE* n) {
  if (!n) return false;
  if (n->flags & DOCKNODE_ACTIVE) return true;
  for (DOCKNODE* c = n->children.first; c; c = NextNode(c, n)) {
    if (c->flags & DOCKNODE_ACTIVE) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Splitters.

// Moves the left (top) edge of child index s of a container to `to`.
void MoveSplitter(DOCKWINDOW* dock, DOCKNODE* node, int32_t s, int64_t to) {
  const bool horizontal = node->type == DOCKNODE_HORIZONTAL;
  std::vector<DOCKNODE*> kids;
  for (DOCKNODE* c = node->children.first; c; c = c->next) kids.push_back(c);
  if (s <= 0 || s >= int32_t(kids.size())) return;
  auto start = [&](DOCKNODE* c) -> int64_t { return horizontal ? c->x : c->y; };
  auto len = [&](DOCKNODE* c) -> int64_t { return horizontal ? c->width : c->height; };
  auto setStart = [&](DOCKNODE* c, int64_t v) { (horizontal ? c->x : c->y) = Clamp32(v); };
  auto setLen = [&](DOCKNODE* c, int64_t v) { (horizontal ? c->width : c->height) = Clamp32(v); };
  auto least = [&](DOCKNODE* c) -> int64_t { return Collapsed(c) ? len(c) : MinAlong(c, horizontal); };
  // A collapsed splitter child hands over to the next normal one.
  while (s < int32_t(kids.size()) && Collapsed(kids[size_t(s)])) {
    to += len(kids[size_t(s)]) + DOCK_GAP;
    ++s;
  }
  if (s >= int32_t(kids.size())) return;
  DOCKNODE* S = kids[size_t(s)];
  const int64_t edge = start(S);
  if (to < edge) {
    int64_t lowest = start(node);
    for (int32_t i = 0; i < s; ++i) lowest += least(kids[size_t(i)]) + DOCK_GAP;
    to = std::max(to, lowest);
    const int64_t d = edge - to;
    if (d <= 0) return;
    setStart(S, to);
    setLen(S, len(S) + d);
    int64_t rest = d, nextStart = to;
    for (int32_t i = s - 1; i >= 0 && rest > 0; --i) {
      DOCKNODE* c = kids[size_t(i)];
      if (!Collapsed(c) && len(c) - rest >= least(c)) {
        setLen(c, len(c) - rest);
        break;
      }
      rest -= len(c) - least(c);
      setLen(c, least(c));
      setStart(c, nextStart - DOCK_GAP - len(c));
      nextStart = start(c);
    }
  } else if (to > edge) {
    int64_t highest = start(node) + len(node) - least(S);
    for (size_t i = size_t(s) + 1; i < kids.size(); ++i) highest -= least(kids[i]) + DOCK_GAP;
    to = std::min(to, highest);
    const int64_t d = to - edge;
    if (d <= 0) return;
    int32_t p = s - 1;
    while (p >= 0 && Collapsed(kids[size_t(p)])) --p;
    if (p < 0) return;
    setLen(kids[size_t(p)], len(kids[size_t(p)]) + d);
    for (int32_t i = p + 1; i < s; ++i) setStart(kids[size_t(i)], start(kids[size_t(i)]) + d);
    int64_t newStart = to;
    for (size_t i = size_t(s); i < kids.size(); ++i) {
      DOCKNODE* c = kids[i];
      const int64_t rest = newStart - start(c);
      if (rest <= 0) break;
      if (!Collapsed(c) && len(c) - rest >= least(c)) {
        setStart(c, newStart);
        setLen(c, len(c) - rest);
        break;
      }
      setStart(c, newStart);
      setLen(c, least(c));
      newStart = start(c) + len(c) + DOCK_GAP;
    }
  } else {
    return;
  }
  RecomputeProportions(node);
  const HeldDock held(dock);
  const uint32_t version = dock->version;
  for (DOCKNODE* c : kids) {
    if (horizontal) {
      SetRect(dock, c, c->x, node->y, c->width, node->height);
    } else {
      SetRect(dock, c, node->x, c->y, node->width, c->height);
    }
    if (!held.alive() || dock->version != version) return;
  }
  Window_Redraw(dock);
}

// ---------------------------------------------------------------------------
// Layout text.

void AppendContainerOpen(string* out, const DOCKNODE* n) {
  static const char* const names[] = {"HORIZONTAL", "VERTICAL", "GROUP"};
  out->appendf("<%s x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\">\n", names[n->type], n->x, n->y, n->width,
               n->height);
}

void AppendContainerClose(string* out, const DOCKNODE* n) {
  static const char* const names[] = {"HORIZONTAL", "VERTICAL", "GROUP"};
  out->appendf("</%s>\n", names[n->type]);
}

void AppendLeaf(string* out, const DOCKNODE* leaf) {
  if (!LeafAlive(leaf)) return;
  WINDOW* w = leaf->window;
  cstring<64> className;
  className.set(w->windowClass ? w->windowClass->text.c_str() : "");
  cstring<96> attributes;
  attributes.appendf("flags=\"%d\" visible=\"%d\" group=\"%d\"", int32_t(leaf->flags),
                     Window_IsVisible(w) ? 1 : 0, leaf->group);
  Window_WriteXmlOpen(out, &className, &w->text, w->rect, w->id, 0, 0, &attributes, nullptr,
                      WXML_TEXT | WXML_ID | WXML_CLASS_DATA | WXML_EMPTY);
}

int32_t TypeOfElement(const char* name) {
  if (std::strcmp(name, "HORIZONTAL") == 0) return DOCKNODE_HORIZONTAL;
  if (std::strcmp(name, "VERTICAL") == 0) return DOCKNODE_VERTICAL;
  if (std::strcmp(name, "GROUP") == 0) return DOCKNODE_GROUP;
  if (std::strcmp(name, "WINDOW") == 0) return DOCKNODE_WINDOW;
  return -1;
}

int32_t IntAttribute(XML_TAG* tag, const char* name, int32_t minimum, int32_t maximum) {
  XML_ATTRIBUTE* a = tag->findAttribute(name);
  return a ? String_ToInt(a->value.c_str(), minimum, maximum, 0) : 0;
}

const char* TextAttribute(XML_TAG* tag, const char* name) {
  XML_ATTRIBUTE* a = tag->findAttribute(name);
  return a ? a->value.c_str() : "";
}

// Builds the tree from a parsed layout. Elements the writer never makes in
// that place are skipped with what they hold: a WINDOW outside a GROUP, a
// container inside a GROUP, a second top-level element, anything nested
// deeper than kMaxDepth, and any other element name; a window named twice
// keeps its first leaf.
void BuildFromXml(DOCKWINDOW* dock, XmlDocument* doc) {
  const HeldDock held(dock);
  XML_TAG* tag = doc->tags.first;
  int32_t depth = 0;
  dock->filling = &dock->root;
  while (tag) {
    const int32_t type = TypeOfElement(tag->name());
    DOCKNODE* into = dock->filling;
    bool accepted = false;
    if (depth < kMaxDepth && type >= 0) {
      const bool inGroup = into->type == DOCKNODE_GROUP && into != &dock->root;
      if (type == DOCKNODE_WINDOW && inGroup) {
        cstring<256> className, text;
        className.set(TextAttribute(tag, "class"));
        text.set(TextAttribute(tag, "text"));
        uint32_t id = 0;
        String_ParseUInt(TextAttribute(tag, "id"), &id, 0, UINT32_MAX, 0);
        const uint32_t version = dock->version;
        WINDOW* w = Window_FindChild(dock, className, text, id);
        // A window's text handler changed the tree: stop reading.
        if (!held.alive() || dock->version != version) return;
        if (w && !DockProperty(w)) {
          DOCKNODE* leaf = NewNode(dock, DOCKNODE_WINDOW);
          if (leaf) {
            leaf->window = w;
            leaf->windowSerial = Window_GetSerial(w);
            leaf->flags = uint32_t(IntAttribute(tag, "flags", INT32_MIN, INT32_MAX)) & 0x7u;
            leaf->group = IntAttribute(tag, "group", INT32_MIN, INT32_MAX);
            leaf->x = into->x;
            leaf->y = into->y;
            leaf->width = into->width;
            leaf->height = into->height;
            SetDockProperty(w, leaf);
            SetTitle(dock, leaf, w->text.c_str());
            LinkBefore(into, leaf, nullptr);
            if (leaf->flags & DOCKNODE_COLLAPSED) into->flags |= DOCKNODE_COLLAPSED;
            const uint32_t shown = dock->version;
            Window_Show(w, IntAttribute(tag, "visible", 0, 1), 0);
            if (!held.alive() || dock->version != shown) return;
          }
        }
      } else if (type != DOCKNODE_WINDOW && !inGroup && (into != &dock->root || !dock->root.children.first)) {
        DOCKNODE* n = NewNode(dock, type);
        if (n) {
          n->x = IntAttribute(tag, "x", -kCoordinateLimit, kCoordinateLimit);
          n->y = IntAttribute(tag, "y", -kCoordinateLimit, kCoordinateLimit);
          n->width = IntAttribute(tag, "width", 0, kCoordinateLimit);
          n->height = IntAttribute(tag, "height", 0, kCoordinateLimit);
          LinkBefore(into, n, nullptr);
          dock->filling = n;
          accepted = true;
        }
      }
    }
    // Into an accepted container's children; otherwise past the element.
    if (accepted && tag->firstChild()) {
      tag = tag->firstChild();
      ++depth;
      continue;
    }
    if (accepted) dock->filling = dock->filling->parent;
    while (tag && !tag->nextSibling()) {
      tag = tag->parent();
      if (!tag) break;
      --depth;
      dock->filling = dock->filling->parent ? dock->filling->parent : &dock->root;
    }
    if (tag) tag = tag->nextSibling();
  }
  dock->filling = nullptr;
}

// ---------------------------------------------------------------------------
// Pointer.

void OverlayPaint(WINDOW* window, int32_t, int32_t) {
  DOCKWINDOW* dock = AsDock(window);
  if (!dock || dock->dropZone == DOCK_ZONE_NONE) return;
  Bitmap* grid = Image(kGrid);
  if (!grid) return;
  const Rect& r = dock->zoneRect;
  const int32_t x = r.x + dock->clientRect.x, y = r.y + dock->clientRect.y;
  RenderDriver* d = Render_Driver();
  const int32_t s = 4;
  d->drawBitmapPart(x, y, grid, r.width, std::min(s, r.height), 0, 0);
  d->drawBitmapPart(x, y + std::max(r.height - s, 0), grid, r.width, std::min(s, r.height), 0, 0);
  d->drawBitmapPart(x, y, grid, std::min(s, r.width), r.height, 0, 0);
  d->drawBitmapPart(x + std::max(r.width - s, 0), y, grid, std::min(s, r.width), r.height, 0, 0);
}

void SetZone(DOCKWINDOW* dock, int32_t zone, DOCKNODE* target, const Rect& rect) {
  const bool same = zone == dock->dropZone && rect.x == dock->zoneRect.x && rect.y == dock->zoneRect.y &&
                    rect.width == dock->zoneRect.width && rect.height == dock->zoneRect.height;
  dock->dropZone = zone;
  dock->dropNode = target;
  dock->dropSerial = target ? target->serial : 0;
  dock->zoneRect = zone == DOCK_ZONE_NONE ? Rect{} : rect;
  Window_SetOverlayProc(dock, zone == DOCK_ZONE_NONE ? nullptr : OverlayPaint);
  if (!same) Window_Redraw(dock);
}

void EndDrag(DOCKWINDOW* dock) {
  dock->dragMode = DOCK_DRAG_NONE;
  dock->dragNode = nullptr;
  dock->dragSerial = 0;
  SetZone(dock, DOCK_ZONE_NONE, nullptr, Rect{});
}

bool HeldNode(DOCKNODE* n, uint64_t serial) { return n && IsNode(n) && n->serial == serial; }

int32_t EdgeAt(DOCKWINDOW* dock, int32_t b, int32_t c) {
  const Rect& cr = dock->clientRect;
  if (b < cr.x) return DOCK_ZONE_LEFT;
  if (b >= cr.x + cr.width) return DOCK_ZONE_RIGHT;
  if (c < cr.y) return DOCK_ZONE_TOP;
  if (c >= cr.y + cr.height) return DOCK_ZONE_BOTTOM;
  return 0;
}

intptr_t Press(DOCKWINDOW* dock, PointerRecord* pointer, int32_t b, int32_t c) {
  const HeldDock held(dock);
  const int32_t px = b - dock->clientRect.x, py = c - dock->clientRect.y;
  dock->pressX = px;
  dock->pressY = py;
  dock->pressDesktopX = Pointer_IsLive(pointer) ? pointer->desktopX : 0;
  dock->pressDesktopY = Pointer_IsLive(pointer) ? pointer->desktopY : 0;
  dock->pressRect = dock->rect;
  if (dock->floating) {
    Window_BringToFront(dock);
    if (!held.alive()) return 1;
    ComputeMinimums(dock);
    if (DOCKNODE* top = TopNode(dock)) {
      dock->layout.minWidth = top->minWidth + 8;
      dock->layout.minHeight = g_stripHeight + top->minHeight + 8;
    }
    if (dock->edge) {
      dock->dragMode = DOCK_DRAG_EDGE;
      Pointer_Capture(pointer, dock);
      return 1;
    }
  }
  PruneStale(dock);
  if (!held.alive()) return 1;
  DOCKNODE* n = NodeAt(dock, px, py);
  if (!n) return 1;
  if (IsContainer(n)) {
    int32_t index = 0;
    DOCKNODE* s = nullptr;
    for (DOCKNODE* k = n->children.first; k; k = k->next, ++index) {
      if ((n->type == DOCKNODE_HORIZONTAL ? k->x >= px : k->y >= py)) {
        s = k;
        break;
      }
    }
    if (!s || index == 0) return 1;
    dock->dragMode = DOCK_DRAG_SPLITTER;
    dock->dragNode = n;
    dock->dragSerial = n->serial;
    dock->splitterIndex = index;
    dock->splitterStart = n->type == DOCKNODE_HORIZONTAL ? s->x : s->y;
    Pointer_SetShape(pointer, n->type == DOCKNODE_HORIZONTAL ? 2 : 3);
    Pointer_Capture(pointer, dock);
    Window_SetFocus(dock, 0);
    return 1;
  }
  DOCKNODE* target = nullptr;
  Rect preview;
  const int32_t zone = FindZone(dock, px, py, 0, 0, &target, &preview);
  DOCKNODE* group = GroupOf(n);
  DOCKNODE* pressed = nullptr;
  if (zone == DOCK_ZONE_TAB && target) {
    ShowLeaf(dock, target);
    if (!held.alive() || !IsNode(target)) return 1;
    target->stamp = ++dock->stampCounter;
    WINDOW* w = target->window;
    const uint64_t serial = target->serial;
    Window_SendMessage(dock, MSG_DOCK_TAB_CLICKED, reinterpret_cast<intptr_t>(w), 0, 0);
    if (!held.alive() || !HeldNode(target, serial)) return 1;
    pressed = target;
  } else if (zone == DOCK_ZONE_COLLAPSE && group) {
    const bool siblings = group->parent && group->parent != &dock->root && group->parent->children.count > 1;
    if (siblings && group->parent->type != DOCKNODE_HORIZONTAL) SetCollapsed(dock, group, !Collapsed(group));
    return 1;
  } else if (group) {
    pressed = group->children.count == 1 ? group->children.first : group;
  }
  if (!pressed || (pressed->flags & DOCKNODE_PINNED)) return 1;
  if (pressed->type == DOCKNODE_GROUP) {
    for (DOCKNODE* k = pressed->children.first; k; k = k->next) {
      if (k->flags & DOCKNODE_PINNED) return 1;
    }
  }
  dock->dragMode = DOCK_DRAG_PRESSED;
  dock->dragNode = pressed;
  dock->dragSerial = pressed->serial;
  Pointer_Capture(pointer, dock);
  Window_SetFocus(dock, 0);
  return 1;
}

void EdgeDrag(DOCKWINDOW* dock, PointerRecord* pointer) {
  const int64_t dx = int64_t(pointer->desktopX) - dock->pressDesktopX;
  const int64_t dy = int64_t(pointer->desktopY) - dock->pressDesktopY;
  const Rect& r = dock->pressRect;
  switch (dock->edge) {
    case DOCK_ZONE_LEFT: {
      const int64_t w = std::max<int64_t>(int64_t(r.width) - dx, dock->layout.minWidth);
      Window_SetRect(dock, Clamp32(int64_t(r.x) + r.width - w), r.y, Clamp32(w), r.height, 0);
      break;
    }
    case DOCK_ZONE_RIGHT:
      Window_Resize(dock, Clamp32(std::max<int64_t>(int64_t(r.width) + dx, 0)), r.height, 1);
      break;
    case DOCK_ZONE_BOTTOM:
      Window_Resize(dock, r.width, Clamp32(std::max<int64_t>(int64_t(r.height) + dy, 0)), 1);
      break;
    case DOCK_ZONE_TOP:
      Window_Move(dock, Clamp32(int64_t(r.x) + dx), Clamp32(int64_t(r.y) + dy), 1);
      break;
    default:
      break;
  }
}

void TabDragMove(DOCKWINDOW* dock, int32_t px, int32_t py) {
  DOCKNODE* dragged = dock->dragNode;
  const int32_t cw = Window_GetClientWidth(dock), ch = Window_GetClientHeight(dock);
  DOCKNODE* target = nullptr;
  Rect preview;
  int32_t zone = DOCK_ZONE_NONE;
  if (px >= 0 && py >= 0 && px < cw && py < ch) {
    zone = FindZone(dock, px, py, dragged->width, dragged->height, &target, &preview);
  }
  if (zone == DOCK_ZONE_COLLAPSE) zone = DOCK_ZONE_NONE;
  if (zone == DOCK_ZONE_JOIN || zone == DOCK_ZONE_TAB) {
    if (Active(dragged) || Active(target) || Active(NodeAt(dock, px, py))) zone = DOCK_ZONE_NONE;
  }
  SetZone(dock, zone, zone == DOCK_ZONE_NONE ? nullptr : target, preview);
}

intptr_t Move(DOCKWINDOW* dock, PointerRecord* pointer, int32_t b, int32_t c) {
  const int32_t px = b - dock->clientRect.x, py = c - dock->clientRect.y;
  const bool captured = Pointer_IsLive(pointer) && (Pointer_GetFlags(pointer) & PF_CAPTURED) &&
                        Pointer_GetWindow(pointer) == dock;
  if (captured && dock->dragMode != DOCK_DRAG_NONE) {
    switch (dock->dragMode) {
      case DOCK_DRAG_EDGE:
        EdgeDrag(dock, pointer);
        return 1;
      case DOCK_DRAG_SPLITTER: {
        DOCKNODE* n = dock->dragNode;
        if (!HeldNode(n, dock->dragSerial)) return 1;
        const bool horizontal = n->type == DOCKNODE_HORIZONTAL;
        const int64_t to = int64_t(dock->splitterStart) + (horizontal ? px - dock->pressX : py - dock->pressY);
        MoveSplitter(dock, n, dock->splitterIndex, to);
        return 1;
      }
      case DOCK_DRAG_PRESSED:
        if (!HeldNode(dock->dragNode, dock->dragSerial)) return 1;
        if (std::abs(px - dock->pressX) > kDragStart || std::abs(py - dock->pressY) > kDragStart) {
          dock->dragMode = DOCK_DRAG_TAB;
          TabDragMove(dock, px, py);
        }
        return 1;
      case DOCK_DRAG_TAB:
        if (!HeldNode(dock->dragNode, dock->dragSerial)) return 1;
        TabDragMove(dock, px, py);
        return 1;
      default:
        return 1;
    }
  }
  if (dock->floating) {
    dock->edge = EdgeAt(dock, b, c);
    static const int32_t shapes[8] = {0, 0, 0, 0, 2, 2, 0, 3};
    if (dock->edge) Pointer_SetShape(pointer, shapes[dock->edge]);
  }
  DOCKNODE* n = NodeAt(dock, px, py);
  if (n) {
    int32_t shape = 0;
    if (n->type == DOCKNODE_HORIZONTAL) {
      shape = 2;
    } else if (n->type == DOCKNODE_VERTICAL) {
      shape = 3;
    } else {
      DOCKNODE* target = nullptr;
      Rect preview;
      shape = FindZone(dock, px, py, 0, 0, &target, &preview) == DOCK_ZONE_TAB ? 7 : 0;
    }
    Pointer_SetShape(pointer, shape);
  }
  return 1;
}

intptr_t Release(DOCKWINDOW* dock, PointerRecord* pointer) {
  const HeldDock held(dock);
  const int32_t mode = dock->dragMode;
  DOCKNODE* dragged = dock->dragNode;
  const uint64_t draggedSerial = dock->dragSerial;
  DOCKNODE* target = dock->dropNode;
  const uint64_t targetSerial = dock->dropSerial;
  const int32_t zone = dock->dropZone;
  if (Pointer_IsLive(pointer)) Pointer_ReleaseCapture(pointer);
  if (!held.alive()) return 1;
  EndDrag(dock);
  if (mode == DOCK_DRAG_TAB && zone != DOCK_ZONE_NONE && HeldNode(dragged, draggedSerial) &&
      HeldNode(target, targetSerial) && dragged->dock == dock && target->dock == dock && target != dragged &&
      target != GroupOf(dragged) && !Inside(target, dragged)) {
    NodeRef ref(target);
    RemoveNode(dock, dragged, &ref);
    // Docked windows heard MSG_SIZE meanwhile and may have changed the tree.
    if (!held.alive() || !HeldNode(dragged, draggedSerial)) return 1;
    if (!Insert(dock, dragged, ref.get(), zone)) FreeTree(dragged);
    if (!held.alive()) return 1;
  }
  if (dock->floating && !TopNode(dock)) {
    Window_Destroy(dock);
    return 1;
  }
  Window_Redraw(dock);
  return 1;
}

// ---------------------------------------------------------------------------
// Messages and painting.

intptr_t DockMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (!Window_IsValid(window)) return 0;
  DOCKWINDOW* dock = static_cast<DOCKWINDOW*>(window);
  PointerRecord* pointer = reinterpret_cast<PointerRecord*>(a);
  switch (message) {
    case MSG_CREATE: {
      dock->root.type = DOCKNODE_HORIZONTAL;
      dock->root.dock = dock;
      dock->root.maxWidth = dock->root.maxHeight = INT32_MAX;
      dock->floating = Window_GetParent(window) ? 0 : 1;
      Resource* font = Window_AcquireFont(9, 0);
      if (font) {
        Window_SetFont(window, font);
        Window_ReleaseFont(font);
      }
      Window_SetColor(window, 0x808080);
      Window_SetFlags(window, 0x50);
      dock->dockFlags = 0;
      if (dock->floating) Window_SetClientLayout(window, 4, g_stripHeight + 4, 4, 4, 0x33);
      return 1;
    }
    case MSG_DESTROY:
      FreeAll(dock);
      return 0;
    case MSG_SIZE: {
      const HeldDock held(dock);
      PruneStale(dock);
      if (!held.alive()) return 0;
      LayoutDock(dock);
      if (!held.alive()) return 0;
      if (DOCKNODE* top = TopNode(dock)) {
        dock->layout.minWidth = top->minWidth;
        dock->layout.minHeight = top->minHeight;
      }
      return 0;
    }
    case MSG_SETFONT:
      delete dock->metrics;
      dock->metrics = nullptr;
      for (DOCKNODE* n = TopNode(dock); n; n = NextNode(n, &dock->root)) {
        if (n->type == DOCKNODE_WINDOW) MeasureTab(dock, n);
      }
      Window_Redraw(window);
      return 0;
    case MSG_LBUTTONDOWN:
      return Press(dock, pointer, int32_t(b), int32_t(c));
    case MSG_MOUSEMOVE:
      return Move(dock, pointer, int32_t(b), int32_t(c));
    case MSG_LBUTTONUP:
      return Release(dock, pointer);
    case MSG_KEYDOWN:
      if (a == KEY_ESCAPE && Window_HasCapture(window)) {
        Window_ReleaseCaptures(window);
        if (Window_IsValid(window)) EndDrag(dock);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

void DrawLabel(DOCKWINDOW* dock, DOCKNODE* leaf, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  if (!leaf->title[0]) return;
  if (!leaf->label) leaf->label = new (std::nothrow) LabelView();
  if (!leaf->label) return;
  LabelView& label = *leaf->label;
  LabelView_SetText(label, leaf->title);
  LabelView_SetFontSize(label, FontSize(dock));
  LabelView_SetPackedAlignment(label, 0xF0);
  LabelView_SetBounds(label, x, y, w, h);
  LabelView_SetPackedColor(label, colour);
  LabelView_Draw(label, 0, 0);
}

void PaintGroup(DOCKWINDOW* dock, DOCKNODE* g, int32_t ox, int32_t oy) {
  RenderDriver* d = Render_Driver();
  const int32_t T = g_stripHeight;
  const int32_t x = g->x + ox, y = g->y + oy;
  if (Large(dock)) {
    Control_DrawNineSlice(x, y, g->width, g->height, Image(kLargeTopCorner), 0, false);
    Bitmap* icon = Image(Collapsed(g) ? kLargeUncollapse : kLargeCollapse);
    if (icon) {
      d->drawBitmap(x + g->width - kCollapseButton + (kCollapseButton - Control_BitmapWidth(icon)) / 2, y + 6, icon,
                    0, 0);
    }
  } else {
    Control_DrawThreeSlice(x, y, g->width, Image(kTopCorner), 0, false);
  }
  int32_t shownCount = 0;
  for (DOCKNODE* c = g->children.first; c; c = c->next) shownCount += LeafAlive(c) ? 1 : 0;
  int64_t tx = x;
  for (DOCKNODE* c = g->children.first; c; c = c->next) {
    if (!LeafAlive(c)) continue;
    const bool shown = Window_IsVisible(c->window) && !Collapsed(g);
    if (Large(dock) && shown && shownCount > 1) d->fillRect(int32_t(tx), y, c->tabWidth, T, 0x404040);
    Control_DrawThreeSlice(int32_t(tx), y, c->tabWidth, Image(shown ? kCorner : kCornerOff), 0, false);
    DrawLabel(dock, c, int32_t(tx), y, c->tabWidth, T, shown ? 0x3B6F31 : 0x292929);
    tx += c->tabWidth;
  }
}

void DockPaint(WINDOW* window, int32_t w, int32_t h) {
  DOCKWINDOW* dock = static_cast<DOCKWINDOW*>(window);
  RenderDriver* d = Render_Driver();
  if (!(dock->dockFlags & DOCK_NOBACKGROUND)) {
    Window_FillBackground(window, 0, 0, w, h, Large(dock) ? 0x111111 : 0x515151);
  }
  if (dock->floating) {
    const uint32_t border = 0x242C2C;
    d->fillRect(0, 0, w, 1, border);
    d->fillRect(0, h - 1, w, 1, border);
    d->fillRect(0, 0, 1, h, border);
    d->fillRect(w - 1, 0, 1, h, border);
    Control_DrawThreeSlice(0, 0, w, Image(kCorner), 0, false);
  }
  const int32_t ox = dock->clientRect.x, oy = dock->clientRect.y;
  for (DOCKNODE* n = TopNode(dock); n; n = NextNode(n, &dock->root)) {
    if (n->type == DOCKNODE_GROUP) PaintGroup(dock, n, ox, oy);
  }
}

// The target of Dock_AddWindow given a dock or a docked window.
DOCKNODE* TargetOf(WINDOW* target, DOCKWINDOW** dockOut) {
  if (DOCKWINDOW* dock = AsDock(target)) {
    *dockOut = dock;
    DOCKNODE* n = TopNode(dock);
    while (n && n->type != DOCKNODE_GROUP) n = n->children.first;
    return n;
  }
  DOCKNODE* leaf = Dock_GetLeaf(target);
  *dockOut = leaf ? leaf->dock : nullptr;
  return leaf;
}

// Gives a group a length along its parent, taken from a neighbour.
void GiveLength(DOCKWINDOW* dock, DOCKNODE* group, int32_t size) {
  DOCKNODE* parent = group->parent;
  if (!parent || parent == &dock->root || !IsContainer(parent)) return;
  const bool horizontal = parent->type == DOCKNODE_HORIZONTAL;
  DOCKNODE* neighbour = group->next ? group->next : group->previous;
  while (neighbour && Collapsed(neighbour)) neighbour = neighbour->next;
  if (!neighbour) return;
  int64_t delta = int64_t(size) - Along(group, horizontal);
  const int64_t room = int64_t(Along(neighbour, horizontal)) - MinAlong(neighbour, horizontal);
  delta = std::min(delta, room);
  delta = std::max<int64_t>(delta, -(int64_t(Along(group, horizontal)) - MinAlong(group, horizontal)));
  (horizontal ? group->width : group->height) = Clamp32(Along(group, horizontal) + delta);
  (horizontal ? neighbour->width : neighbour->height) = Clamp32(Along(neighbour, horizontal) - delta);
  RecomputeProportions(parent);
  LayoutDock(dock);
}

DOCKNODE* NewLeaf(DOCKWINDOW* dock, WINDOW* window, uint32_t flags) {
  DOCKNODE* leaf = NewNode(dock, DOCKNODE_WINDOW);
  if (!leaf) return nullptr;
  leaf->window = window;
  leaf->windowSerial = Window_GetSerial(window);
  leaf->flags = flags & 0x7u;
  SetTitle(dock, leaf, window->text.c_str());
  leaf->width = window->layout.width > 0 ? window->layout.width : window->layout.minWidth;
  leaf->height = window->layout.height > 0 ? window->layout.height : window->layout.minHeight;
  SetDockProperty(window, leaf);
  return leaf;
}

}  // namespace

DOCKWINDOW::~DOCKWINDOW() {
  FreeAll(this);
  delete metrics;
  metrics = nullptr;
}

void Dock_Register() {
  static const char* const names[kDockImages] = {
      "api/dock_corner",          "api/dock_large_collapse", "api/dock_large_uncollapse", "api/grid2x2",
      "api/dock_large_topcorner", "api/dock_topcorner",      "api/dock_corner_off"};
  for (int n = 0; n < kDockImages; ++n) {
    if (!Control_LoadImage(&g_images[n], names[n])) return;
  }
  const int32_t T = Control_BitmapHeight(Image(kCorner));
  if (T > 0) g_stripHeight = T;
  Window_RegisterClass(&g_dockPrototype, DOCK_TAG);
}

DOCKNODE* Dock_GetLeaf(WINDOW* window) {
  if (!Window_IsValid(window)) return nullptr;
  DOCKNODE* leaf = static_cast<DOCKNODE*>(DockProperty(window));
  if (!IsNode(leaf) || leaf->type != DOCKNODE_WINDOW || leaf->window != window || !AsDock(leaf->dock)) return nullptr;
  return leaf;
}

DOCKNODE* Dock_GetTopNode(WINDOW* window) {
  DOCKWINDOW* dock = AsDock(window);
  return dock ? TopNode(dock) : nullptr;
}

int32_t Dock_FindZone(WINDOW* window, int32_t x, int32_t y, int32_t dw, int32_t dh, DOCKNODE** target, Rect* preview) {
  DOCKNODE* t = nullptr;
  Rect r;
  DOCKWINDOW* dock = AsDock(window);
  const int32_t zone = dock ? FindZone(dock, x, y, dw, dh, &t, &r) : DOCK_ZONE_NONE;
  if (target) *target = t;
  if (preview) *preview = r;
  return zone;
}

void Dock_Layout(WINDOW* window) {
  if (DOCKWINDOW* dock = AsDock(window)) LayoutDock(dock);
}

int32_t Dock_AddWindow(WINDOW* target, WINDOW* window, int32_t zone, int32_t size, uint32_t flags) {
  DOCKWINDOW* dock = nullptr;
  DOCKNODE* n = TargetOf(target, &dock);
  if (!dock || !Window_IsValid(window) || window == dock || Window_IsDescendant(window, dock)) return 0;
  const HeldDock held(dock);
  PruneStale(dock);
  if (!held.alive()) return 0;
  n = TargetOf(target, &dock);
  if (!dock) return 0;
  if (DOCKNODE* old = Dock_GetLeaf(window)) {
    const bool joining = zone == DOCK_ZONE_JOIN || zone == DOCK_ZONE_TAB;
    if (old == n || (joining && old->dock == dock && (old->parent == GroupOf(n)))) return 1;
    DOCKWINDOW* from = old->dock;
    ForgetLeaf(old);
    NodeRef ref(n);
    RemoveNode(from, old, &ref);
    FreeNode(old);
    if (!held.alive()) return 0;
    n = ref.get();
  }
  DOCKNODE* leaf = NewLeaf(dock, window, flags);
  if (!leaf) return 0;
  const uint64_t leafSerial = leaf->serial;
  if (!Insert(dock, leaf, n, zone)) {
    FreeNode(leaf);
    return 0;
  }
  if (!held.alive() || !HeldNode(leaf, leafSerial)) return 1;
  DOCKNODE* group = leaf->parent;
  if (size >= 0 && group && group->parent && group->parent != &dock->root) GiveLength(dock, group, size);
  return 1;
}

int32_t Dock_AddWindowAt(WINDOW* window, WINDOW* child, int32_t x, int32_t y, uint32_t flags) {
  DOCKWINDOW* dock = AsDock(window);
  if (!dock || !Window_IsValid(child) || child == dock) return 0;
  const HeldDock held(dock);
  PruneStale(dock);
  if (!held.alive()) return 0;
  DOCKNODE* target = nullptr;
  Rect preview;
  const int32_t dw = child->layout.width > 0 ? child->layout.width : child->layout.minWidth;
  const int32_t dh = child->layout.height > 0 ? child->layout.height : child->layout.minHeight;
  int32_t zone = FindZone(dock, x, y, dw, dh, &target, &preview);
  if (zone == DOCK_ZONE_NONE || zone == DOCK_ZONE_COLLAPSE) {
    // Join the group there, if any.
    DOCKNODE* n = NodeAt(dock, x, y);
    target = n ? GroupOf(n) : nullptr;
    if (target && target->type != DOCKNODE_GROUP) target = nullptr;
    zone = DOCK_ZONE_JOIN;
    if (!target && TopNode(dock)) return 0;
  }
  if (DOCKNODE* old = Dock_GetLeaf(child)) {
    if (old == target) return 1;
    ForgetLeaf(old);
    NodeRef ref(target);
    RemoveNode(old->dock, old, &ref);
    FreeNode(old);
    if (!held.alive()) return 0;
    target = ref.get();
  }
  DOCKNODE* leaf = NewLeaf(dock, child, flags);
  if (!leaf) return 0;
  if (!Insert(dock, leaf, target, zone)) {
    FreeNode(leaf);
    return 0;
  }
  return 1;
}

int32_t Dock_RemoveWindow(WINDOW* window) {
  DOCKNODE* leaf = Dock_GetLeaf(window);
  if (!leaf) return 0;
  DOCKWINDOW* dock = leaf->dock;
  ForgetLeaf(leaf);
  RemoveNode(dock, leaf, nullptr);
  FreeNode(leaf);
  return 1;
}

int32_t Dock_LoadLayout(WINDOW* window, const char* text) {
  DOCKWINDOW* dock = AsDock(window);
  if (!dock || !text || !text[0]) return 0;
  XmlDocument doc;
  if (!Xml_Parse(&doc, text, nullptr, nullptr) || !doc.tags.first) {
    Error_Set("Invalid dock layout");
    return 0;
  }
  const HeldDock held(dock);
  EndDrag(dock);
  FreeAll(dock);
  BuildFromXml(dock, &doc);
  if (!held.alive()) return 0;
  ComputeMinimums(dock);
  if (DOCKNODE* top = TopNode(dock)) {
    if (dock->floating) {
      LayoutDock(dock);
    } else {
      SetRect(dock, top, top->x, top->y, top->width, top->height);
    }
  }
  if (held.alive()) Window_Redraw(dock);
  return 1;
}

int32_t Dock_SaveLayout(WINDOW* window, string* out) {
  DOCKWINDOW* dock = AsDock(window);
  if (!dock || !out) return 0;
  const HeldDock held(dock);
  PruneStale(dock);
  if (!held.alive()) return 0;
  out->clear();
  DOCKNODE* n = TopNode(dock);
  while (n) {
    if (n->type == DOCKNODE_WINDOW) {
      AppendLeaf(out, n);
    } else {
      AppendContainerOpen(out, n);
      if (n->children.first) {
        n = n->children.first;
        continue;
      }
      AppendContainerClose(out, n);
    }
    while (n && !n->next) {
      n = n->parent;
      if (!n || n == &dock->root) {
        n = nullptr;
        break;
      }
      AppendContainerClose(out, n);
    }
    if (n) n = n->next;
  }
  return 1;
}

int32_t Dock_SetFlags(WINDOW* window, uint32_t flags) {
  DOCKWINDOW* dock = AsDock(window);
  if (!dock) return 0;
  const bool relayout = ((dock->dockFlags ^ flags) & DOCK_LARGE) != 0;
  dock->dockFlags = flags;
  Window_SetTransparent(dock, (flags & DOCK_NOBACKGROUND) ? 1 : 0);
  if (relayout) LayoutDock(dock);
  if (Window_IsValid(dock)) Window_Redraw(dock);
  return 1;
}

int32_t Dock_ActivateWindow(WINDOW* window, WINDOW* child) {
  DOCKWINDOW* dock = AsDock(window);
  if (!dock) return 0;
  for (DOCKNODE* n = TopNode(dock); n; n = NextNode(n, &dock->root)) n->flags &= ~DOCKNODE_ACTIVE;
  DOCKNODE* leaf = Dock_GetLeaf(child);
  if (leaf && leaf->dock == dock) leaf->flags |= DOCKNODE_ACTIVE;
  Window_Redraw(dock);
  return 1;
}

int32_t Dock_ShowWindow(WINDOW* window) {
  DOCKNODE* leaf = Dock_GetLeaf(window);
  if (!leaf) return 0;
  ShowLeaf(leaf->dock, leaf);
  return 1;
}

int32_t Dock_ShowGroup(WINDOW* window, int32_t key) {
  DOCKWINDOW* dock = AsDock(window);
  if (!dock) return 0;
  const HeldDock held(dock);
  PruneStale(dock);
  if (!held.alive()) return 0;
  std::vector<std::pair<DOCKNODE*, uint64_t>> show;
  for (DOCKNODE* n = TopNode(dock); n; n = NextNode(n, &dock->root)) {
    if (n->type == DOCKNODE_WINDOW && n->group == key && LeafShown(n)) return 1;
  }
  for (DOCKNODE* g = TopNode(dock); g; g = NextNode(g, &dock->root)) {
    if (g->type != DOCKNODE_GROUP) continue;
    DOCKNODE* best = nullptr;
    for (DOCKNODE* c = g->children.first; c; c = c->next) {
      if (c->group == key && (!best || c->stamp > best->stamp)) best = c;
    }
    if (best) show.push_back({best, best->serial});
  }
  for (auto& [leaf, serial] : show) {
    if (!held.alive()) return 0;
    if (HeldNode(leaf, serial)) ShowLeaf(dock, leaf);
  }
  return 1;
}

int32_t DockNode_SetFlags(WINDOW* window, uint32_t flags) {
  DOCKNODE* leaf = Dock_GetLeaf(window);
  if (!leaf) return 0;
  leaf->flags = flags & 0x7u;
  return 1;
}

int32_t DockNode_SetGroup(WINDOW* window, int32_t group) {
  DOCKNODE* leaf = Dock_GetLeaf(window);
  if (!leaf) return 0;
  leaf->group = group;
  return 1;
}

int32_t DockNode_SetTitle(WINDOW* window, const char* title) {
  DOCKNODE* leaf = Dock_GetLeaf(window);
  if (!leaf) return 0;
  char copy[DOCK_TITLE_SIZE] = {};
  std::strncpy(copy, title ? title : "", DOCK_TITLE_SIZE - 1);
  if (std::strcmp(copy, leaf->title) == 0) return 1;
  SetTitle(leaf->dock, leaf, copy);
  LayoutDock(leaf->dock);
  return 1;
}
