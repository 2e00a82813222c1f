// The canvas procedures, painters, hit test, drags, drops and nudges.
#include "darurivoze/editor_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "controls/drag.h"
#include "controls/messagebox.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/editor_selection.h"
#include "darurivoze/editor_testing.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/keys.h"
#include "platform/saturate.h"
#include "runtime/object.h"

namespace {

struct CanvasState {
  uint32_t pending = EDITOR_DRAG_MOVE;
  int32_t hovered = 0;
  WINDOW* hoverWindow = nullptr;
  uint64_t hoverSerial = 0;
  // The window a press started on, followed by serial.
  WINDOW* dragWindow = nullptr;
  uint64_t dragSerial = 0;
  EditorItem* dragItem = nullptr;
  PointerRecord* pointer = nullptr;
  int32_t anchorX = 0;  // on the desktop
  int32_t anchorY = 0;
  bool nudging = false;
  bool committing = false;
  // The band, in the band window's coordinates.
  WINDOW* bandWindow = nullptr;
  uint64_t bandSerial = 0;
  int32_t bandAnchorX = 0;
  int32_t bandAnchorY = 0;
  Rect band;
  // The snapping lines of the current drag step (storage kept between steps).
  EditorSnapLines snapLines;
};

CanvasState& Canvas() {
  static CanvasState state;
  return state;
}

bool Alive(WINDOW* window, uint64_t serial) { return window && Window_IsAlive(window, serial); }

bool ItemAlive(EditorItem* item) {
  return Editor_IsLiveItem(item) && item->window && Window_IsAlive(item->window, item->windowSerial);
}

bool Owned(PointerRecord* p) { return Pointer_IsLive(p) && Pointer_GetOwnerTag(p) == EDITOR_POINTER_TAG; }

bool ForeignOwned(PointerRecord* p) {
  if (!Pointer_IsLive(p)) return false;
  const uint32_t tag = Pointer_GetOwnerTag(p);
  return tag != 0 && tag != EDITOR_POINTER_TAG;
}

bool Captured(PointerRecord* p) { return Pointer_IsLive(p) && (Pointer_GetFlags(p) & PF_CAPTURED) != 0; }

bool ShiftDown() { return Key_IsDown(KEY_SHIFT) != 0; }
bool ControlDown() { return Key_IsDown(KEY_CONTROL) != 0; }
bool AltDown() { return Key_IsDown(KEY_ALT) != 0; }

bool IsMoveOrResize(uint32_t state) { return state == EDITOR_DRAG_MOVE || (state & EDITOR_EDGES) != 0; }

// The pointer on the desktop.
void PointerOnDesktop(PointerRecord* p, int32_t* x, int32_t* y) {
  *x = Pointer_GetScreenX(p);
  *y = Pointer_GetScreenY(p);
}

// Desktop pixels as units of the window's drawing, truncated toward zero.
int32_t ToUnits(int64_t pixels, float scale) { return Math_FloatToInt(double(pixels) / double(scale)); }

bool LockedContainer(WINDOW* window) {
  OBJECT* object = Object_From(window);
  return object && (window->flags & WF_CONTAINER) && (object->objectFlags & OBJECT_GROUP);
}

void EndBand(bool redraw) {
  CanvasState& g = Canvas();
  WINDOW* w = g.bandWindow;
  if (Alive(w, g.bandSerial)) {
    if (Window_GetOverlayProc(w) == Editor_paintRubberBand) Window_SetOverlayProc(w, nullptr);
    if (redraw) Window_Redraw(w);
  }
  g.bandWindow = nullptr;
  g.bandSerial = 0;
}

void ReleasePointer() {
  CanvasState& g = Canvas();
  PointerRecord* p = g.pointer;
  g.pointer = nullptr;
  if (!Pointer_IsLive(p)) return;
  if (Pointer_GetOwnerTag(p) == EDITOR_POINTER_TAG) Pointer_SetOwnerTag(p, 0);
  if (Captured(p)) Pointer_ReleaseCapture(p);
}

void ForgetDrag() {
  CanvasState& g = Canvas();
  g.dragWindow = nullptr;
  g.dragSerial = 0;
  g.dragItem = nullptr;
}

// A drag that cannot go on: the windows go back where it began.
void CancelDrag() {
  EditorDocument& doc = Editor_Document();
  CanvasState& g = Canvas();
  const uint32_t state = doc.dragFlags;
  doc.dragFlags = EDITOR_DRAG_IDLE;
  if (IsMoveOrResize(state)) {
    doc.restoreSelectedRects();
    Editor_refreshGeometry();
  }
  g.nudging = false;
  EndBand(true);
  ReleasePointer();
  ForgetDrag();
}

// The first selected item's context menu.
void OpenContextMenu(WINDOW* window) {
  EditorDocument& doc = Editor_Document();
  if (doc.selection.count == 0) return;
  EditorItem* first = doc.selection.items[0];
  if (!ItemAlive(first) || !first->type) return;
  first->type->showContextMenu(first, window);
}

// Selecting through the type, or directly without one.
void SelectThrough(EditorItem* item, int32_t exclusive) {
  if (!ItemAlive(item)) return;
  if (item->type) {
    item->type->select(item, exclusive);
  } else {
    Editor_selectItem(item->window, exclusive);
  }
}

void UpdateBand(WINDOW* window, int32_t x, int32_t y) {
  CanvasState& g = Canvas();
  g.band.x = std::min(g.bandAnchorX, x);
  g.band.y = std::min(g.bandAnchorY, y);
  g.band.width = Math_SaturateInt(std::llabs(int64_t(x) - g.bandAnchorX));
  g.band.height = Math_SaturateInt(std::llabs(int64_t(y) - g.bandAnchorY));
  Window_Redraw(window);
}

void StartBand(WINDOW* window, PointerRecord* p, int32_t x, int32_t y) {
  CanvasState& g = Canvas();
  EndBand(false);
  g.bandWindow = window;
  g.bandSerial = Window_GetSerial(window);
  g.bandAnchorX = x;
  g.bandAnchorY = y;
  g.band = Rect{x, y, 0, 0};
  g.pointer = p;
  Window_SetOverlayProc(window, Editor_paintRubberBand);
}

// The band in the window's client coordinates, as left, top, right, bottom.
void BandInClient(WINDOW* window, int32_t* l, int32_t* t, int32_t* r, int32_t* b) {
  CanvasState& g = Canvas();
  Rect client;
  Window_GetClientRect(window, &client);
  *l = Math_SaturateInt(int64_t(g.band.x) - client.x);
  *t = Math_SaturateInt(int64_t(g.band.y) - client.y);
  *r = Math_SaturateInt(int64_t(*l) + g.band.width);
  *b = Math_SaturateInt(int64_t(*t) + g.band.height);
}

// Ends the band the pointer drew over window: the pointer is let go and
// the band's last place, in the window's client coordinates, is answered.
void FinishBand(WINDOW* window, PointerRecord* p, int32_t* l, int32_t* t, int32_t* r, int32_t* b) {
  BandInClient(window, l, t, r, b);
  EndBand(true);
  Pointer_ReleaseCapture(p);
  Canvas().pointer = nullptr;
  Editor_Document().dragFlags = EDITOR_DRAG_IDLE;
}

bool SpanOverlaps(int32_t start, int32_t length, int32_t lo, int32_t hi) {
  const int64_t end = int64_t(start) + length;
  if (start >= lo && start < hi) return true;
  if (end >= lo && end < hi) return true;
  return start < lo && end > hi;
}

// Key handling shared by both procedures; -1 when not handled.
intptr_t HandleKey(WINDOW* window, EditorItem* item, uint32_t message, intptr_t key, bool container) {
  EditorDocument& doc = Editor_Document();
  const bool captured = Pointer_IsCaptured(nullptr) != 0;
  if (message == MSG_KEYDOWN) {
    if (key == KEY_ESCAPE) {
      const uint32_t state = doc.dragFlags;
      if (Canvas().bandWindow && state != EDITOR_DRAG_IDLE) {
        doc.dragFlags = EDITOR_DRAG_IDLE;
        EndBand(true);
        ReleasePointer();
        if (Window_IsValid(window)) Window_Redraw(window);
        return 1;
      }
      if (IsMoveOrResize(state) || state == EDITOR_DRAG_PRESSED) {
        doc.dragFlags = EDITOR_DRAG_IDLE;
        if (IsMoveOrResize(state)) doc.restoreSelectedRects();
        Canvas().nudging = false;
        Editor_refreshGeometry();
        ReleasePointer();
        ForgetDrag();
        return 1;
      }
      if (state == EDITOR_DRAG_BAND || (container && Canvas().bandWindow)) {
        doc.dragFlags = EDITOR_DRAG_IDLE;
        EndBand(true);
        ReleasePointer();
        if (Window_IsValid(window)) Window_Redraw(window);
        return 1;
      }
      return -1;
    }
    if (key >= KEY_LEFT && key <= KEY_LEFT + 3) {
      if (captured) return -1;
      if (!container && !(item && item->selected)) return -1;
      static const int32_t kDx[4] = {-1, 0, 1, 0};
      static const int32_t kDy[4] = {0, -1, 0, 1};
      Editor_nudgeSelection(kDx[key - KEY_LEFT], kDy[key - KEY_LEFT]);
      return 1;
    }
    return -1;
  }
  if (message == MSG_KEYUP && key >= KEY_LEFT && key <= KEY_LEFT + 3) {
    if (captured) return -1;
    if (!container && !(item && item->selected)) return -1;
    Editor_commitNudge();
    return 1;
  }
  return -1;
}

// Drag enter for both procedures.
intptr_t DragEnter(WINDOW* window, EditorItem* item, const EditorDragData* data, bool container) {
  const uint32_t type = data ? data->type : 0;
  const bool objects = type == EDITOR_DRAG_OBJECT || type == EDITOR_DRAG_XML;
  if (objects && !Editor_findPasteTarget(window)) return 0;
  if (objects && container && !(window->flags & WF_CONTAINER) && window != Editor_Document().root) return 0;
  if (container && !objects) return 1;
  item->dropHighlight = 1;
  Window_Redraw(window);
  return 1;
}

void ClearHighlight(WINDOW* window, EditorItem* item) {
  if (Editor_IsLiveItem(item) && item->dropHighlight) {
    item->dropHighlight = 0;
    if (Window_IsValid(window)) Window_Redraw(window);
  }
}

// A drop of an object type, an XML text or a colour.
intptr_t Drop(WINDOW* window, EditorItem* item, const EditorDragData* data, int32_t x, int32_t y, bool container) {
  EditorDocument& doc = Editor_Document();
  const uint64_t serial = Window_GetSerial(window);
  doc.doText.clear();
  doc.undoText.clear();
  const uint32_t type = data ? data->type : 0;
  const bool objects = type == EDITOR_DRAG_OBJECT || type == EDITOR_DRAG_XML;
  if (objects && !Editor_findPasteTarget(window)) {
    ClearHighlight(window, item);
    MessageBox_Show("Locked Container", "Unlock the container before adding objects.", MB_OK,
                    Window_IsValid(doc.mainWindow) ? doc.mainWindow : nullptr);
    return 1;
  }
  WINDOW* created = nullptr;
  uint64_t createdSerial = 0;
  if (type == EDITOR_DRAG_OBJECT) {
    // The drop point, up to the nearest container at or above the window.
    WINDOW* target = window;
    int64_t px = x, py = y;
    if (!container) {
      while (Window_IsValid(target) && target != doc.root && !(target->flags & WF_CONTAINER)) {
        px += target->rect.x;
        py += target->rect.y;
        target = Window_GetParent(target);
      }
      if (!Window_IsValid(target)) target = doc.root;
    }
    Rect client;
    Window_GetClientRect(target, &client);
    px -= client.x;
    py -= client.y;
    doc.lastCreated = nullptr;
    EditorObject* object = data->object;
    if (object) {
      const char* name = object->displayName.length > 0 ? object->displayName.c_str() : object->className.c_str();
      object->writeCreation(name, target, &doc.doText, reinterpret_cast<intptr_t>(&doc.undoText), Math_SaturateInt(px),
                            Math_SaturateInt(py));
    }
    ClearHighlight(window, item);
    if (object && doc.doText.length > 0) {
      doc.clearSelection();
      doc.rebuildInspector();
      doc.loadingMode = EDITOR_LOADING_CREATING;
      Editor_beginCreation();
      doc.doAction("Create Object", &doc.doText, nullptr);
      Editor_endCreation();
      doc.loadingMode = EDITOR_LOADING_IDLE;
      created = doc.lastCreatedObject();
      if (created) {
        createdSerial = Window_GetSerial(created);
        EditorItem* made = Editor_ItemOf(created);
        if (made && made->type) made->type->autoMap(made);
        made = Editor_ItemOf(created);
        if (made) SelectThrough(made, 1);
      }
    }
  } else if (type == EDITOR_DRAG_XML) {
    ClearHighlight(window, item);
    if (!data->text || data->text->length == 0) return 1;
    dstring text(data->text->length + 16);
    text.setString(data->text);
    const int32_t source = data->source;
    doc.clearSelection();
    Editor_selectItem(window, 1);
    doc.pasteOffsetX = Math_SaturateInt(int64_t(x) - data->x);
    doc.pasteOffsetY = Math_SaturateInt(int64_t(y) - data->y);
    if (source == 0) {
      Editor_pasteXml("Import", &text);
    } else {
      dstring body(4096);
      if (Editor_readFile(text.c_str(), &body)) Editor_fixModuleHeader("Import", &body);
    }
    doc.updateTitle();
    doc.pasteOffsetX = doc.pasteOffsetY = 0;
  } else if (type == EDITOR_DRAG_COLOUR) {
    ClearHighlight(window, item);
    if (container) return 1;
    if (Inspector_writeColourDrop(window, data->colour, &doc.doText, &doc.undoText) && doc.doText.length > 0) {
      doc.doAction("Edit Property", &doc.doText, doc.undoText.length > 0 ? &doc.undoText : nullptr);
    }
  }
  if (Alive(created, createdSerial)) Window_SetFocus(created, 0);
  (void)serial;
  return 1;
}

// MSG_DESTROY: the class first, then the record.
intptr_t Destroyed(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  CanvasState& g = Canvas();
  if (g.dragWindow == window) CancelDrag();
  if (g.bandWindow == window) {
    g.bandWindow = nullptr;
    ReleasePointer();
    Editor_Document().dragFlags = EDITOR_DRAG_IDLE;
  }
  if (g.hoverWindow == window) g.hoverWindow = nullptr;
  const intptr_t answer = Window_CallClassProc(window, message, a, b, c);
  if (EditorItem* item = Editor_ItemOf(window)) Editor_DestroyItem(item);
  return answer;
}

// The thickest selection mark: the frame of the current item.
constexpr int32_t kMarkThickness = 4;

void DrawFrame(int32_t w, int32_t h, int32_t thickness, ColourWord tint) {
  RenderDriver* r = Render_Driver();
  if (!r || w <= 0 || h <= 0) return;
  thickness = std::min(thickness, std::min(w, h));
  Resource* grid = Resources_Get("editor/selection_grid");
  Bitmap* bitmap = grid ? grid->bitmap() : nullptr;
  const Rect strips[4] = {{0, 0, w, thickness},
                          {0, h - thickness, w, thickness},
                          {0, thickness, thickness, h - 2 * thickness},
                          {w - thickness, thickness, thickness, h - 2 * thickness}};
  for (const Rect& s : strips) {
    if (s.width <= 0 || s.height <= 0) continue;
    if (bitmap && r->drawBitmapPart) {
      r->drawBitmapPart(s.x, s.y, bitmap, s.width, s.height, tint, 0);
    } else if (r->fillRect) {
      r->fillRect(s.x, s.y, s.width, s.height, tint ? tint : 0xFFFFFFu);
    }
  }
  if (grid) Resources_Release(grid);
}

void FillBox(int32_t x, int32_t y, int32_t w, int32_t h, ColourWord colour) {
  RenderDriver* r = Render_Driver();
  if (r && r->fillRect && w > 0 && h > 0) r->fillRect(x, y, w, h, colour);
}

// A square handle, or an L-shaped corner mark, outer then inner.
void DrawHandles(WINDOW* window, int32_t w, int32_t h, int32_t hovered) {
  const int32_t g = Editor_gripSize(window);
  const float scale = Window_GetScale(window);
  const int32_t byScale = int32_t(4.0f / (scale > 0.0f ? scale : 1.0f) + 0.999f);
  const int32_t t = std::max(1, std::min(g, byScale));
  const ColourWord grey = 0x808080u, black = 0;
  auto colours = [&](int32_t zone, ColourWord* outer, ColourWord* inner) {
    const bool hot = zone == hovered && hovered != 0;
    *outer = hot ? black : grey;
    *inner = hot ? grey : black;
  };
  struct Square {
    int32_t zone, x, y;
  };
  const Square squares[4] = {{EDITOR_EDGE_TOP, (w - g) / 2, 0},
                             {EDITOR_EDGE_BOTTOM, (w - g) / 2, h - g},
                             {EDITOR_EDGE_LEFT, 0, (h - g) / 2},
                             {EDITOR_EDGE_RIGHT, w - g, (h - g) / 2}};
  for (const Square& s : squares) {
    ColourWord outer, inner;
    colours(s.zone, &outer, &inner);
    FillBox(s.x, s.y, g, g, outer);
    FillBox(s.x + 1, s.y + 1, g - 2, g - 2, inner);
  }
  // Corners: a horizontal and a vertical arm from the corner point.
  struct Corner {
    int32_t zone;
    bool right, bottom;
  };
  const Corner corners[4] = {{EDITOR_EDGE_TOP | EDITOR_EDGE_LEFT, false, false},
                             {EDITOR_EDGE_TOP | EDITOR_EDGE_RIGHT, true, false},
                             {EDITOR_EDGE_BOTTOM | EDITOR_EDGE_LEFT, false, true},
                             {EDITOR_EDGE_BOTTOM | EDITOR_EDGE_RIGHT, true, true}};
  for (const Corner& c : corners) {
    ColourWord outer, inner;
    colours(c.zone, &outer, &inner);
    const int32_t hx = c.right ? w - g : 0;
    const int32_t hy = c.bottom ? h - t : 0;
    const int32_t vx = c.right ? w - t : 0;
    const int32_t vy = c.bottom ? h - g : 0;
    FillBox(hx, hy, g, t, outer);
    FillBox(vx, vy, t, g, outer);
    FillBox(hx + 1, hy + 1, g - 2, t - 2, inner);
    FillBox(vx + 1, vy + 1, t - 2, g - 2, inner);
  }
}

void SettleHook(void*) { Editor_settleCanvas(); }
void AttachContainerHook(void*, WINDOW* window) { Editor_attachContainer(window); }
void AttachObjectHook(void*, WINDOW* window) { Editor_attachObject(window); }

}  // namespace

// ---------------------------------------------------------------------------
// Public state.

bool Editor_getBand(WINDOW* window, Rect* out) {
  CanvasState& g = Canvas();
  if (!out || !Alive(g.bandWindow, g.bandSerial) || g.bandWindow != window) return false;
  *out = g.band;
  return true;
}

int32_t Editor_hoveredZone() { return Canvas().hovered; }

void Editor_installCanvas() {
  EditorHooks& hooks = Editor_Document().hooks;
  hooks.attachContainer = AttachContainerHook;
  hooks.attachObject = AttachObjectHook;
  hooks.settle = SettleHook;
}

void Editor_attachContainer(WINDOW* window) {
  if (Window_IsValid(window)) Window_SetProcs(window, Editor_containerProc, Editor_paintContainer, 0);
}

void Editor_attachObject(WINDOW* window) {
  if (Window_IsValid(window)) Window_SetProcs(window, Editor_objectProc, Editor_paintObjectFrame, 0);
}

void Editor_settleCanvas() {
  EditorDocument& doc = Editor_Document();
  CanvasState& g = Canvas();
  if (g.committing) return;
  if (g.nudging) {
    Editor_commitNudge();
    return;
  }
  if (doc.dragFlags != EDITOR_DRAG_IDLE) CancelDrag();
}

// ---------------------------------------------------------------------------
// Hit test.

int32_t Editor_gripSize(WINDOW* window) {
  float scale = Window_GetScale(window);
  if (!(scale > 0.0f)) scale = 1.0f;
  const int32_t s = int32_t(8.0f / scale + 0.999f);
  const int32_t w = Window_GetWidth(window), h = Window_GetHeight(window);
  return std::max(1, std::min(s, std::min(w, h) / 2));
}

int32_t Editor_handleHitTest(WINDOW* window, PointerRecord* pointer, int32_t x, int32_t y) {
  if (!Window_IsValid(window)) return 0;
  const int32_t w = Window_GetWidth(window), h = Window_GetHeight(window);
  const int32_t g = Editor_gripSize(window);
  int32_t zone = -1;
  int32_t shape = EDITOR_SHAPE_ARROW;
  const int64_t y2 = int64_t(y) * 2, x2 = int64_t(x) * 2;
  if (y2 >= int64_t(h) - g && y2 < int64_t(h) + g) {
    if (x < g) zone = EDITOR_EDGE_LEFT;
    else if (x >= w - g) zone = EDITOR_EDGE_RIGHT;
    if (zone >= 0) shape = EDITOR_SHAPE_HRESIZE;
  }
  if (zone < 0 && x2 >= int64_t(w) - g && x2 < int64_t(w) + g) {
    if (y < g) zone = EDITOR_EDGE_TOP;
    else if (y >= h - g) zone = EDITOR_EDGE_BOTTOM;
    if (zone >= 0) shape = EDITOR_SHAPE_VRESIZE;
  }
  if (zone < 0) {
    const bool left = x < g, right = x >= w - g, top = y < g, bottom = y >= h - g;
    if (left && top) zone = EDITOR_EDGE_TOP | EDITOR_EDGE_LEFT, shape = EDITOR_SHAPE_DIAGONAL1;
    else if (left && bottom) zone = EDITOR_EDGE_BOTTOM | EDITOR_EDGE_LEFT, shape = EDITOR_SHAPE_DIAGONAL2;
    else if (right && top) zone = EDITOR_EDGE_TOP | EDITOR_EDGE_RIGHT, shape = EDITOR_SHAPE_DIAGONAL2;
    else if (right && bottom) zone = EDITOR_EDGE_BOTTOM | EDITOR_EDGE_RIGHT, shape = EDITOR_SHAPE_DIAGONAL1;
  }
  if (zone < 0 && x >= g && x < w - g && y >= g && y < h - g && (window->flags & WF_CONTAINER) &&
      !LockedContainer(window)) {
    Rect client;
    Window_GetClientRect(window, &client);
    if (x >= client.x && x < client.x + client.width && y >= client.y && y < client.y + client.height) {
      zone = EDITOR_ZONE_CLIENT;
      shape = EDITOR_SHAPE_ARROW;
    }
  }
  if (zone < 0) {
    zone = 0;
    shape = (x >= 0 && x < w && y >= 0 && y < h) ? EDITOR_SHAPE_MOVE : EDITOR_SHAPE_ARROW;
  }
  if (Pointer_IsLive(pointer)) Pointer_SetShape(pointer, shape);
  return zone;
}

// ---------------------------------------------------------------------------
// Band selection.

void Editor_bandSelect(WINDOW* window, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!Window_IsValid(window)) return;
  const uint64_t serial = Window_GetSerial(window);
  for (;;) {
    WINDOW* best = nullptr;
    for (WINDOW* c = window->first; c; c = c->next) {
      EditorItem* item = Editor_ItemOf(c);
      if (!item || item->selected) continue;
      if (!SpanOverlaps(c->rect.x, c->rect.width, left, right)) continue;
      if (!SpanOverlaps(c->rect.y, c->rect.height, top, bottom)) continue;
      if (!best || c->rect.x < best->rect.x || (c->rect.x == best->rect.x && c->rect.y < best->rect.y)) best = c;
    }
    if (!best) return;
    const int32_t before = Editor_Document().selection.count;
    Editor_toggleSelection(best, 1);
    if (!Window_IsAlive(window, serial)) return;
    EditorItem* item = Editor_ItemOf(best);
    // Nothing added (selection full): stop.
    if (Editor_Document().selection.count == before || !item || !item->selected) return;
  }
}

// ---------------------------------------------------------------------------
// Dragging.

void Editor_dragObjects(const EditorDragStep& step) {
  EditorDocument& doc = Editor_Document();
  CanvasState& g = Canvas();
  WINDOW* window = step.window;
  if (!Window_IsValid(window) || !ItemAlive(step.item) || step.item->window != window) {
    if (doc.dragFlags != EDITOR_DRAG_IDLE && !g.nudging) CancelDrag();
    return;
  }
  int32_t px = 0, py = 0;
  PointerOnDesktop(step.pointer, &px, &py);
  float scale = Window_GetScale(window);
  if (!(scale > 0.0f)) scale = 1.0f;
  const int32_t dx = ToUnits(int64_t(px) - g.anchorX, scale), dy = ToUnits(int64_t(py) - g.anchorY, scale);

  if (doc.dragFlags == EDITOR_DRAG_PRESSED) {
    if (std::fabs(double(dx) * scale) >= 3.0 || std::fabs(double(dy) * scale) >= 3.0) {
      doc.dragFlags = g.pending;
    } else {
      return;
    }
  }
  const uint32_t state = doc.dragFlags;
  bool changed = false;
  if (state == EDITOR_DRAG_MOVE && AltDown() && !step.commit) {
    // Copy-drag: the originals go back first, then the copy travels.
    doc.restoreSelectedRects();
    Editor_refreshGeometry();
    doc.dragFlags = EDITOR_DRAG_IDLE;
    PointerRecord* p = step.pointer;
    ReleasePointer();
    ForgetDrag();
    dstring text(4096);
    if (!Editor_writeSelection(&text)) {
      // Nothing travels and nothing is created; say why rather than let the
      // gesture simply stop.
      Editor_showLastError();
      return;
    }
    if (text.length == 0) return;
    Pointer_SetShape(p, EDITOR_SHAPE_ARROW);
    EditorDragData data;
    data.type = EDITOR_DRAG_XML;
    data.source = 0;
    data.text = &text;
    Rect screen;
    Window_GetScreenRect(window, &screen);
    data.x = Math_SaturateInt(int64_t(Pointer_GetScreenX(p)) - screen.x);
    data.y = Math_SaturateInt(int64_t(Pointer_GetScreenY(p)) - screen.y);
    Resource* image = Resources_Get("editor/editor_object");
    Bitmap* bitmap = image ? image->bitmap() : nullptr;
    if (bitmap) Drag_StartBitmap(p, bitmap, &data, 0, 0, window);
    if (image) Resources_Release(image);
    return;
  }
  if (state == EDITOR_DRAG_MOVE) {
    int32_t cx = INT32_MAX, cy = INT32_MAX;
    if (!ControlDown()) {
      // Every corner snaps against the same lines: the siblings are looked
      // up once per step, not once per corner.
      Editor_collectSnapLines(window, 0, &g.snapLines);
      for (int32_t i = 0; i < doc.selection.count; ++i) {
        EditorItem* s = doc.selection.items[i];
        if (!ItemAlive(s)) continue;
        const Rect& r = s->savedRect;
        const int32_t x0 = Math_SaturateInt(int64_t(r.x) + dx), y0 = Math_SaturateInt(int64_t(r.y) + dy);
        Editor_snapToLines(g.snapLines, x0, y0, &cx, &cy);
        Editor_snapToLines(g.snapLines, Math_SaturateInt(int64_t(x0) + r.width),
                           Math_SaturateInt(int64_t(y0) + r.height), &cx, &cy);
      }
    }
    if (cx == INT32_MAX || !Editor_snapApplies(window, cx)) cx = 0;
    if (cy == INT32_MAX || !Editor_snapApplies(window, cy)) cy = 0;
    for (int32_t i = 0; i < doc.selection.count; ++i) {
      EditorItem* s = doc.selection.items[i];
      if (!ItemAlive(s)) continue;
      WINDOW* w = s->window;
      WINDOW* parent = Window_GetParent(w);
      const Rect& r = s->savedRect;
      int64_t nx = int64_t(r.x) + dx + cx, ny = int64_t(r.y) + dy + cy;
      if (parent) {
        const int64_t cw = Window_GetClientWidth(parent), ch = Window_GetClientHeight(parent);
        if (nx + r.width < 20) nx = 20 - int64_t(r.width);
        else if (nx > cw - 20) nx = cw - 20;
        if (ny + r.height < 20) ny = 20 - int64_t(r.height);
        else if (ny > ch - 20) ny = ch - 20;
      }
      if (w->rect.x != nx || w->rect.y != ny) {
        Window_Move(w, Math_SaturateInt(nx), Math_SaturateInt(ny), 0);
        changed = true;
      }
    }
  } else if (state & EDITOR_EDGES) {
    EditorItem* item = step.item;
    const Rect saved = item->savedRect;
    int64_t x = saved.x, y = saved.y, w = saved.width, h = saved.height;
    const bool snap = !ControlDown();
    auto correction = [&](int32_t line, bool vertical, int32_t include, int32_t content) {
      if (!snap) return 0;
      int32_t cx = INT32_MAX, cy = INT32_MAX;
      if (vertical) Editor_snapOffset(window, 0, line, &cx, &cy, include, content);
      else Editor_snapOffset(window, line, 0, &cx, &cy, include, content);
      const int32_t c = vertical ? cy : cx;
      if (c == INT32_MAX || !Editor_snapApplies(window, c)) return 0;
      return c;
    };
    if (state & EDITOR_EDGE_RIGHT) {
      w += dx;
      w += correction(Math_SaturateInt(x + w), false, 1, 1);
    } else if (state & EDITOR_EDGE_LEFT) {
      x += dx;
      w -= dx;
      const int32_t c = correction(Math_SaturateInt(x), false, 1, 0);
      x += c;
      w -= c;
    }
    if (state & EDITOR_EDGE_BOTTOM) {
      h += dy;
      h += correction(Math_SaturateInt(y + h), true, 1, 1);
    } else if (state & EDITOR_EDGE_TOP) {
      y += dy;
      h -= dy;
      const int32_t c = correction(Math_SaturateInt(y), true, 1, 0);
      y += c;
      h -= c;
    }
    if (w < 0) {
      x += w;
      w = -w;
    }
    if (h < 0) {
      y += h;
      h = -h;
    }
    WINDOW* target = item->window;
    const Rect now = target->rect;
    if (x != now.x || y != now.y) {
      Window_Move(target, Math_SaturateInt(x), Math_SaturateInt(y), 0);
      changed = true;
    }
    if (Window_IsValid(target) && (w != now.width || h != now.height)) {
      Window_Resize(target, Math_SaturateInt(w), Math_SaturateInt(h), 0);
      changed = true;
    }
    if (x == saved.x && y == saved.y && w == saved.width && h == saved.height && !step.commit) return;
  }
  if (changed || step.commit) {
    g.committing = step.commit != 0;
    Editor_moveSelection(step.commit);
    g.committing = false;
  }
}

void Editor_nudgeSelection(int32_t dx, int32_t dy) {
  EditorDocument& doc = Editor_Document();
  CanvasState& g = Canvas();
  if (doc.selection.count == 0) return;
  EditorItem* first = doc.selection.items[0];
  if (!ItemAlive(first) || first->kind == EDITOR_KIND_CONTAINER) return;
  if (doc.dragFlags != EDITOR_DRAG_MOVE || !g.nudging) {
    if (doc.dragFlags != EDITOR_DRAG_IDLE) return;  // a pointer drag runs
    doc.saveSelectedRects();
    doc.dragFlags = EDITOR_DRAG_MOVE;
    g.nudging = true;
  }
  for (int32_t i = 0; i < doc.selection.count; ++i) {
    EditorItem* s = doc.selection.items[i];
    if (!ItemAlive(s)) continue;
    Window_Move(s->window, Math_SaturateInt(int64_t(s->window->rect.x) + dx),
                Math_SaturateInt(int64_t(s->window->rect.y) + dy), 0);
  }
  Editor_refreshGeometry();
}

void Editor_commitNudge() {
  EditorDocument& doc = Editor_Document();
  CanvasState& g = Canvas();
  if (doc.dragFlags == EDITOR_DRAG_IDLE) return;
  if (!g.nudging) return;
  doc.dragFlags = EDITOR_DRAG_IDLE;
  g.nudging = false;
  g.committing = true;
  Editor_moveSelection(1);
  g.committing = false;
}

// ---------------------------------------------------------------------------
// Procedures.

namespace {

// The pointer and focus messages of an object on the canvas: pressing selects
// it and starts a move, a resize or a rubber band; releasing commits.
intptr_t ObjectPointerProc(WINDOW* window, EditorItem* item, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  EditorDocument& doc = Editor_Document();
  CanvasState& g = Canvas();
  PointerRecord* p = reinterpret_cast<PointerRecord*>(a);
  const uint64_t serial = Window_GetSerial(window);
  switch (message) {
    case MSG_SETFOCUS:
      if (a == 0) Editor_settleCanvas();
      if (Window_IsAlive(window, serial)) Window_Redraw(window);
      return 0;
    case MSG_HIGHLIGHT:
      Window_Redraw(window);
      return Window_CallClassProc(window, message, a, b, c);
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
    case MSG_RBUTTONDOWN: {
      if (ForeignOwned(p) || !Pointer_IsLive(p)) return Window_CallClassProc(window, message, a, b, c);
      Editor_settleCanvas();
      if (!Window_IsAlive(window, serial) || !Editor_ItemOf(window)) return 1;
      Pointer_SetOwnerTag(p, EDITOR_POINTER_TAG);
      Pointer_Capture(p, window);
      g.pointer = p;
      Window_SetFocus(window, 0);
      if (!Window_IsAlive(window, serial) || !ItemAlive(item)) return 1;
      PointerOnDesktop(p, &g.anchorX, &g.anchorY);
      g.dragWindow = window;
      g.dragSerial = serial;
      g.dragItem = item;
      const int32_t zone = Editor_handleHitTest(window, p, int32_t(b), int32_t(c));
      doc.dragFlags = uint32_t(zone);
      if (zone == EDITOR_ZONE_CLIENT) {
        doc.dragFlags = EDITOR_DRAG_BAND;
        ForgetDrag();
        StartBand(window, p, int32_t(b), int32_t(c));
        return 1;
      }
      if (ShiftDown()) {
        doc.dragFlags = EDITOR_DRAG_PRESSED;
        g.pending = EDITOR_DRAG_MOVE;
        if (item->selected) {
          Editor_toggleSelection(window, 0);
          if (doc.selection.count > 0) {
            doc.currentItem = -1;
            SelectThrough(doc.selection.items[0], 0);
          }
          doc.rebuildInspector();
        } else {
          SelectThrough(item, 0);
        }
      } else {
        SelectThrough(item, item->selected ? 0 : 1);
        g.pending = (zone & EDITOR_EDGES) ? uint32_t(zone) : EDITOR_DRAG_MOVE;
        doc.dragFlags = EDITOR_DRAG_PRESSED;
        if (Window_IsAlive(window, serial)) Window_Redraw(window);
      }
      doc.saveSelectedRects();
      // The press may have changed the selection's owner: a window left
      // unselected is still the one the pointer drags (it moves nothing).
      return 1;
    }
    case MSG_MOUSEMOVE: {
      if (doc.dragFlags == EDITOR_DRAG_BAND && Owned(p) && Captured(p) && g.bandWindow == window) {
        UpdateBand(window, int32_t(b), int32_t(c));
        return 1;
      }
      if (Owned(p) && Captured(p) && g.dragWindow == window) {
        if (!Alive(g.dragWindow, g.dragSerial) || !ItemAlive(g.dragItem)) {
          CancelDrag();
          return 1;
        }
        EditorDragStep step;
        step.pointer = p;
        step.window = window;
        step.item = item;
        step.x = int32_t(b);
        step.y = int32_t(c);
        Editor_dragObjects(step);
        return 1;
      }
      if (Owned(p) && !Captured(p) && !g.nudging && doc.dragFlags != EDITOR_DRAG_IDLE) {
        // The capture went away without a release: the drag is cancelled.
        CancelDrag();
      }
      const int32_t zone = Editor_handleHitTest(window, p, int32_t(b), int32_t(c));
      if (zone != g.hovered || g.hoverWindow != window) {
        WINDOW* previous = g.hoverWindow;
        const bool previousAlive = Alive(previous, g.hoverSerial);
        g.hovered = zone;
        g.hoverWindow = window;
        g.hoverSerial = serial;
        if (previousAlive && previous != window) Window_Redraw(previous);
        Window_Redraw(window);
      }
      return 1;
    }
    case MSG_LBUTTONUP:
    case MSG_RBUTTONUP: {
      if (!Owned(p)) return Window_CallClassProc(window, message, a, b, c);
      Pointer_SetOwnerTag(p, 0);
      if (!Captured(p)) {
        if (!g.nudging && doc.dragFlags != EDITOR_DRAG_IDLE) CancelDrag();
        return 1;
      }
      if (doc.dragFlags == EDITOR_DRAG_BAND && g.bandWindow == window) {
        int32_t l, t, r, btm;
        FinishBand(window, p, &l, &t, &r, &btm);
        if (!ShiftDown()) doc.clearSelection();
        const int32_t before = doc.selection.count;
        Editor_bandSelect(window, l, t, r, btm);
        if (!Window_IsAlive(window, serial)) return 1;
        if (doc.selection.count > before) {
          SelectThrough(doc.selection.items[doc.selection.count - 1], 0);
          doc.rebuildInspector();
        } else if (EditorItem* self = Editor_ItemOf(window)) {
          SelectThrough(self, self->selected ? 0 : 1);
        }
      } else {
        Pointer_ReleaseCapture(p);
        g.pointer = nullptr;
        if (g.dragWindow == window && ItemAlive(item)) {
          EditorDragStep step;
          step.pointer = p;
          step.window = window;
          step.item = item;
          step.x = int32_t(b);
          step.y = int32_t(c);
          step.commit = 1;
          if (doc.dragFlags != EDITOR_DRAG_IDLE) Editor_dragObjects(step);
        }
        doc.dragFlags = EDITOR_DRAG_IDLE;
        ForgetDrag();
        if (Window_IsAlive(window, serial)) Window_Redraw(window);
      }
      if (message == MSG_RBUTTONUP && Window_IsAlive(window, serial)) OpenContextMenu(window);
      return 1;
    }
    case MSG_MOUSEENTER:
      return 1;
    case MSG_MOUSELEAVE:
      if (g.hoverWindow == window) {
        g.hoverWindow = nullptr;
        g.hovered = 0;
        Window_Redraw(window);
      }
      if (Owned(p)) return 1;
      return Window_CallClassProc(window, message, a, b, c);
    default:
      return Window_CallClassProc(window, message, a, b, c);
  }
}

// A left press on a container's free space (not on its scroll bars): the
// container takes the focus and the pointer, and a rubber band begins.
intptr_t ContainerLeftPress(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  EditorDocument& doc = Editor_Document();
  PointerRecord* p = reinterpret_cast<PointerRecord*>(a);
  const uint64_t serial = Window_GetSerial(window);
  if (!Pointer_IsLive(p) || Pointer_GetOwnerTag(p) != 0) return Window_CallClassProc(window, message, a, b, c);
  if (b >= Window_GetVisibleWidth(window) || c >= Window_GetVisibleHeight(window)) {
    return Window_CallClassProc(window, message, a, b, c);
  }
  Editor_settleCanvas();
  if (!Window_IsAlive(window, serial)) return 1;
  // The focus first: the object that loses it settles the canvas, which
  // would end a band already begun.
  Window_SetFocus(window, 0);
  if (!Window_IsAlive(window, serial) || !Pointer_IsLive(p)) return 1;
  Pointer_SetOwnerTag(p, EDITOR_POINTER_TAG);
  Pointer_Capture(p, window);
  doc.dragFlags = EDITOR_DRAG_PRESSED;
  StartBand(window, p, int32_t(b), int32_t(c));
  return 1;
}

// The pointer moving over a container: its band follows the pointer, and
// an object it left loses its hover mark.
intptr_t ContainerPointerMove(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  EditorDocument& doc = Editor_Document();
  CanvasState& g = Canvas();
  PointerRecord* p = reinterpret_cast<PointerRecord*>(a);
  if (Owned(p) && doc.dragFlags != EDITOR_DRAG_IDLE && g.bandWindow == window) {
    if (!Captured(p)) {
      CancelDrag();
      return 1;
    }
    UpdateBand(window, int32_t(b), int32_t(c));
    return 1;
  }
  if (g.hoverWindow && g.hoverWindow != window && Alive(g.hoverWindow, g.hoverSerial)) {
    Window_Redraw(g.hoverWindow);
    g.hoverWindow = nullptr;
    g.hovered = 0;
  }
  return Window_CallClassProc(window, message, a, b, c);
}

// Selects what the container's band (l, t, r, btm in its client area)
// caught; a band that caught nothing selects the container itself, unless
// Shift adds to a selection that has something. serial is the container's,
// taken when its message came.
void SelectByContainerBand(WINDOW* window, uint64_t serial, int32_t l, int32_t t, int32_t r, int32_t btm) {
  EditorDocument& doc = Editor_Document();
  // With Shift held the band adds to the selection, as inside a
  // container object.
  const bool adding = ShiftDown();
  if (!adding) doc.clearSelection();
  const int32_t before = doc.selection.count;
  EditorItem* lastBefore = before > 0 ? doc.selection.items[before - 1] : nullptr;
  Editor_bandSelect(window, l, t, r, btm);
  if (!Window_IsAlive(window, serial)) return;
  const int32_t count = doc.selection.count;
  const bool caught = count > 0 && (count != before || doc.selection.items[count - 1] != lastBefore);
  if (caught) {
    SelectThrough(doc.selection.items[count - 1], 0);
  } else if (adding && count > 0) {
    // Nothing new under the band: the selection stays.
  } else if (EditorItem* self = Editor_ItemOf(window)) {
    Editor_toggleSelection(window, 1);
    if (self->type && ItemAlive(self)) self->type->select(self, 0);
  }
  doc.rebuildInspector();
}

// The left button let go over a container: the band it began ends and
// selects.
intptr_t ContainerLeftRelease(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  CanvasState& g = Canvas();
  PointerRecord* p = reinterpret_cast<PointerRecord*>(a);
  const uint64_t serial = Window_GetSerial(window);
  if (!Owned(p)) return Window_CallClassProc(window, message, a, b, c);
  Pointer_SetOwnerTag(p, 0);
  if (!Captured(p) || g.bandWindow != window) {
    if (g.bandWindow == window) CancelDrag();
    return 1;
  }
  int32_t l, t, r, btm;
  FinishBand(window, p, &l, &t, &r, &btm);
  SelectByContainerBand(window, serial, l, t, r, btm);
  return 1;
}

// The pointer and focus messages of a container: a press on its free space
// starts a rubber band, the right button selects the container itself.
// What it does not answer here (moves, sizes, texts, timers, scrolling,
// reading and writing) goes to its class.
intptr_t ContainerPointerProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  EditorDocument& doc = Editor_Document();
  PointerRecord* p = reinterpret_cast<PointerRecord*>(a);
  switch (message) {
    case MSG_SETFOCUS:
      if (a == 0) Editor_settleCanvas();
      return Window_CallClassProc(window, message, a, b, c);
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
      return ContainerLeftPress(window, message, a, b, c);
    case MSG_MOUSEMOVE:
      return ContainerPointerMove(window, message, a, b, c);
    case MSG_LBUTTONUP:
      return ContainerLeftRelease(window, message, a, b, c);
    case MSG_RBUTTONDOWN:
      if (!Pointer_IsLive(p) || Pointer_GetOwnerTag(p) != 0) return Window_CallClassProc(window, message, a, b, c);
      Editor_settleCanvas();
      doc.clearSelection();
      Editor_toggleSelection(window, 1);
      doc.rebuildInspector();
      return 1;
    case MSG_RBUTTONUP: {
      const uint64_t serial = Window_GetSerial(window);
      if (Pointer_IsLive(p) && Captured(p) && Pointer_GetWindow(p) == window) Pointer_ReleaseCapture(p);
      if (Window_IsAlive(window, serial)) OpenContextMenu(window);
      return 1;
    }
    default:
      return Window_CallClassProc(window, message, a, b, c);
  }
}

// The procedure of both kinds of canvas window: the messages they answer
// alike here, the pointer's and the focus's in each kind's own procedure.
intptr_t CanvasItemProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c, bool container) {
  if (message == MSG_DESTROY) return Destroyed(window, message, a, b, c);
  EditorItem* item = Editor_ItemOf(window);
  if (!item || Editor_Document().preview) return Window_CallClassProc(window, message, a, b, c);
  switch (message) {
    case MSG_MOUSE_HIT:
      // An object answers for its area; a container lets the press reach
      // what lies under its free space.
      return Runtime_FindTopObject(Window_GetParent(window)) ? -1 : (container ? 0 : 1);
    case MSG_KEYDOWN:
    case MSG_KEYUP: {
      const intptr_t answer = HandleKey(window, item, message, a, container);
      if (answer >= 0) return answer;
      return Window_CallClassProc(window, message, a, b, c);
    }
    case MSG_DRAG_ENTER:
      return DragEnter(window, item, reinterpret_cast<const EditorDragData*>(a), container);
    case MSG_DRAG_LEAVE:
      ClearHighlight(window, item);
      return 1;
    case MSG_DRAG_MOVE:
      return 1;
    case MSG_DRAG_DROP: {
      const EditorDragData* data = reinterpret_cast<const EditorDragData*>(a);
      // A container takes only objects and element texts.
      const uint32_t type = data ? data->type : 0;
      if (container && type != EDITOR_DRAG_OBJECT && type != EDITOR_DRAG_XML) {
        ClearHighlight(window, item);
        return 1;
      }
      return Drop(window, item, data, int32_t(b), int32_t(c), container);
    }
    default:
      return container ? ContainerPointerProc(window, message, a, b, c)
                       : ObjectPointerProc(window, item, message, a, b, c);
  }
}

}  // namespace

intptr_t Editor_objectProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  return CanvasItemProc(window, message, a, b, c, false);
}

intptr_t Editor_containerProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  return CanvasItemProc(window, message, a, b, c, true);
}

// ---------------------------------------------------------------------------
// Painters.

void Editor_paintObjectFrame(WINDOW* window, int32_t width, int32_t height) {
  Window_CallClassPaint(window, width, height);
  EditorDocument& doc = Editor_Document();
  if (doc.preview) return;
  EditorItem* item = Editor_ItemOf(window);
  if (!item) return;
  if (item->dropHighlight) {
    DrawFrame(width, height, 4, 0x3F7F2060u);
  } else if (item->selected) {
    const bool current = doc.selection.count > 0 && doc.selection.itemAt(doc.currentItem) == item;
    if (current) DrawFrame(width, height, kMarkThickness, 0);
    else DrawFrame(width, height, 2, 0x3F606060u);
  }
  CanvasState& g = Canvas();
  if (g.hoverWindow == window && Alive(window, g.hoverSerial)) DrawHandles(window, width, height, g.hovered);
}

void Editor_paintContainer(WINDOW* window, int32_t width, int32_t height) {
  Window_CallClassPaint(window, width, height);
  EditorDocument& doc = Editor_Document();
  if (doc.preview) return;
  EditorItem* item = Editor_ItemOf(window);
  if (!item) return;
  if (item->dropHighlight) {
    DrawFrame(width, height, 4, 0x3F7F2060u);
  } else if (item->selected && Window_IsOfClass(window, RUNTIME_TAB_TAG)) {
    const bool current = doc.selection.count > 0 && doc.selection.itemAt(doc.currentItem) == item;
    if (current) DrawFrame(width, height, kMarkThickness, 0);
    else DrawFrame(width, height, 2, 0x3F606060u);
  }
}

void Editor_redrawSelectionMarks(WINDOW* window) {
  if (!Window_IsValid(window)) return;
  if (Window_GetPaintProc(window) != Editor_paintContainer) {
    Window_Redraw(window);
    return;
  }
  if (!Window_IsOfClass(window, RUNTIME_TAB_TAG)) return;
  // The frame Editor_paintContainer draws along the edges, at its thickest.
  const int32_t w = Window_GetWidth(window), h = Window_GetHeight(window);
  const int32_t t = std::min(kMarkThickness, std::min(w, h));
  const Rect edges[4] = {{0, 0, w, t}, {0, h - t, w, t}, {0, t, t, h - 2 * t}, {w - t, t, t, h - 2 * t}};
  for (const Rect& edge : edges) {
    if (edge.width > 0 && edge.height > 0) Window_InvalidateArea(window, &edge);
  }
}

void Editor_paintRubberBand(WINDOW* window, int32_t, int32_t) {
  Rect band;
  if (!Editor_getBand(window, &band)) return;
  const ColourWord grey = 0x808080u;
  FillBox(band.x, band.y, band.width, 2, grey);
  FillBox(band.x, band.y + band.height - 2, band.width, 2, grey);
  FillBox(band.x, band.y + 2, 2, band.height - 4, grey);
  FillBox(band.x + band.width - 2, band.y + 2, 2, band.height - 4, grey);
}

