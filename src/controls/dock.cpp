#include "controls/dock.h"
#include "controls/controls_testing.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "controls/caption.h"
#include "controls/dock_internal.h"
#include "graphics/bitmap.h"
#include "graphics/resources.h"

using namespace svPomelBridge;

namespace dock_internal {

Resource* g_images[kDockImages];
int32_t g_stripHeight = 16;

namespace {

uint64_t g_nodeSerial = 0;
const char* const kDockProperty = "DOCK";

}  // namespace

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

bool LeafAlive(const DOCKNODE* n) {
  return Window_IsAlive(n->window, n->windowSerial) && !(n->window->flags & WF_DESTROYED) &&
         DockProperty(n->window) == n;
}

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

namespace {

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

}  // namespace dock_internal

using namespace dock_internal;

DOCKWINDOW::~DOCKWINDOW() {
  FreeAll(this);
  delete metrics;
  metrics = nullptr;
}

int32_t Dock_Register() {
  static const char* const names[kDockImages] = {
      "api/dock_corner",          "api/dock_large_collapse", "api/dock_large_uncollapse", "api/grid2x2",
      "api/dock_large_topcorner", "api/dock_topcorner",      "api/dock_corner_off"};
  for (int n = 0; n < kDockImages; ++n) {
    if (!Control_LoadImage(&g_images[n], names[n])) return Control_MissingImage("DOCK", names[n]);
  }
  const int32_t T = Control_BitmapHeight(Image(kCorner));
  if (T > 0) g_stripHeight = T;
  return Window_RegisterClass(Prototype(), DOCK_TAG);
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

int32_t Dock_AddWindowAt(WINDOW* dock, WINDOW* window, int32_t x, int32_t y, uint32_t flags) {
  DOCKWINDOW* record = AsDock(dock);
  if (!record || !Window_IsValid(window) || window == record) return 0;
  const HeldDock held(record);
  PruneStale(record);
  if (!held.alive()) return 0;
  DOCKNODE* target = nullptr;
  Rect preview;
  const int32_t dw = window->layout.width > 0 ? window->layout.width : window->layout.minWidth;
  const int32_t dh = window->layout.height > 0 ? window->layout.height : window->layout.minHeight;
  int32_t zone = FindZone(record, x, y, dw, dh, &target, &preview);
  if (zone == DOCK_ZONE_NONE || zone == DOCK_ZONE_COLLAPSE) {
    // Join the group there, if any.
    DOCKNODE* n = NodeAt(record, x, y);
    target = n ? GroupOf(n) : nullptr;
    if (target && target->type != DOCKNODE_GROUP) target = nullptr;
    zone = DOCK_ZONE_JOIN;
    if (!target && TopNode(record)) return 0;
  }
  if (DOCKNODE* old = Dock_GetLeaf(window)) {
    if (old == target) return 1;
    ForgetLeaf(old);
    NodeRef ref(target);
    RemoveNode(old->dock, old, &ref);
    FreeNode(old);
    if (!held.alive()) return 0;
    target = ref.get();
  }
  DOCKNODE* leaf = NewLeaf(record, window, flags);
  if (!leaf) return 0;
  if (!Insert(record, leaf, target, zone)) {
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

int32_t Dock_ActivateWindow(WINDOW* dock, WINDOW* window) {
  DOCKWINDOW* record = AsDock(dock);
  if (!record) return 0;
  for (DOCKNODE* n = TopNode(record); n; n = NextNode(n, &record->root)) n->flags &= ~DOCKNODE_ACTIVE;
  DOCKNODE* leaf = Dock_GetLeaf(window);
  if (leaf && leaf->dock == record) leaf->flags |= DOCKNODE_ACTIVE;
  Window_Redraw(record);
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
