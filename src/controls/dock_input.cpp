// The dock's drop zones, splitter walk, pointer and key input, the drop
// preview overlay and painting.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "controls/caption.h"
#include "controls/dock.h"
#include "controls/dock_internal.h"
#include "graphics/bitmap.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/keys.h"
#include "platform/permanent.h"

using namespace svPomelBridge;

namespace dock_internal {

namespace {

intptr_t DockMessage(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void DockPaint(WINDOW* window, int32_t width, int32_t height);

struct DockPrototype : public DOCKWINDOW {
  DockPrototype() {
    Control_InitPrototype(this, "DOCK", Control_CreateRecord<DOCKWINDOW>, DockMessage, DockPaint);
  }
};
PERMANENT<DockPrototype> g_dockPrototype;

}  // namespace

WINDOW* Prototype() { return &*g_dockPrototype; }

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

namespace {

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

}  // namespace

void EndDrag(DOCKWINDOW* dock) {
  dock->dragMode = DOCK_DRAG_NONE;
  dock->dragNode = nullptr;
  dock->dragSerial = 0;
  SetZone(dock, DOCK_ZONE_NONE, nullptr, Rect{});
}

namespace {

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

}  // namespace

}  // namespace dock_internal
