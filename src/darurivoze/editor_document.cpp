// The editor's document, its records, the selection and the type handlers'
// base behaviour.
#include "darurivoze/editor_document.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <unordered_set>
#include <vector>

#include "controls/tree.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_canvas.h"
#include "darurivoze/editor_testing.h"
#include "graphics/resources.h"
#include "platform/permanent.h"
#include "platform/saturate.h"
#include "window/xml_window.h"
#include "runtime/object.h"

namespace {

std::unordered_set<const EditorItem*>& LiveItems() {
  static std::unordered_set<const EditorItem*> items;
  return items;
}

void TreeItemGone(TREEITEM* treeItem, void* data) {
  EditorItem* item = static_cast<EditorItem*>(data);
  if (Editor_IsLiveItem(item) && item->treeItem == treeItem) item->treeItem = nullptr;
}

bool WindowAlive(const EditorItem* item) {
  return item && item->window && Window_IsAlive(item->window, item->windowSerial);
}

const char* ClassName(WINDOW* window) {
  return (window && window->windowClass) ? window->windowClass->text.c_str() : "";
}

// Writes the path to the window's parent; answers its depth, -1 on failure.
int32_t WriteParentPath(WINDOW* window, string* output) {
  EditorDocument& doc = Editor_Document();
  WINDOW* parent = Window_GetParent(window);
  if (!parent) return -1;
  if (parent == doc.root) return 0;
  const int32_t depth = Window_WriteXmlPath(parent, output, doc.root);
  return depth > 0 ? depth : -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records.

EditorItem::EditorItem() { LiveItems().insert(this); }

EditorItem::~EditorItem() {
  destroy();
  LiveItems().erase(this);
  delete[] pages;
}

bool EditorItem::addPage(WINDOW* page) {
  if (pageCount >= EDITOR_PANEL_CAPACITY) return false;
  if (!pages) {
    pages = new (std::nothrow) WINDOW*[EDITOR_PANEL_CAPACITY]();
    if (!pages) return false;
  }
  pages[pageCount++] = page;
  return true;
}

void EditorItem::clearPages() {
  pageCount = 0;
  if (pages) std::fill(pages, pages + EDITOR_PANEL_CAPACITY, nullptr);
}

bool Editor_IsLiveItem(const EditorItem* item) { return item && LiveItems().count(item) != 0; }

int32_t Editor_ItemCount() {
  int32_t n = 0;
  for (const EditorItem* item : LiveItems()) {
    if (item->heap) ++n;
  }
  return n;
}

void EditorItem::destroy() {
  EditorDocument& doc = Editor_Document();
  if (selected) {
    // Out of the selection by the record itself: its window may be gone.
    EditorSelection& s = doc.selection;
    for (int32_t i = 0; i < s.count; ++i) {
      if (s.items[i] != this) continue;
      selected = 0;
      if (treeItem) TreeItem_Unselect(treeItem);
      s.items[i] = s.items[s.count - 1];
      s.items[--s.count] = nullptr;
      doc.currentItem = 0;
      if (s.count > 0 && WindowAlive(s.items[0])) Editor_redrawSelectionMarks(s.items[0]->window);
      break;
    }
    selected = 0;
    doc.rebuildInspector();
  }
  if (TREEITEM* t = treeItem) {
    treeItem = nullptr;
    TreeItem_SetDestroyCallback(t, nullptr, nullptr);
    Tree_DeleteItem(t);
  }
  if (WindowAlive(this)) {
    if (Window_GetUserData(window, 0) == reinterpret_cast<intptr_t>(this)) Window_SetUserData(window, 0, 0);
    if (doc.lastCreated == window) doc.lastCreated = nullptr;
  }
  if (doc.lastCreated == window) doc.lastCreated = nullptr;
  window = nullptr;
  windowSerial = 0;
}

EditorItem* Editor_ItemOf(WINDOW* window) {
  // One registry look-up for the window: nothing runs between it and the
  // reads of its fields (painting asks this of every object every frame).
  if (!Window_IsValid(window)) return nullptr;
  EditorItem* item = reinterpret_cast<EditorItem*>(window->userData[0]);
  if (!Editor_IsLiveItem(item) || item->window != window) return nullptr;
  if (item->windowSerial == 0 || item->windowSerial != window->serial) return nullptr;
  return item;
}

void Editor_DestroyItem(EditorItem* item) {
  if (!Editor_IsLiveItem(item)) return;
  if (item->heap) {
    delete item;
  } else {
    item->destroy();
  }
}

void Editor_DestroyItemsBelow(WINDOW* window, bool includeSelf) {
  if (!Window_IsValid(window)) return;
  EditorDocument& doc = Editor_Document();
  doc.beginBusy();
  std::vector<WINDOW*> stack;
  if (includeSelf) {
    stack.push_back(window);
  } else {
    for (WINDOW* c = window->first; c; c = c->next) stack.push_back(c);
  }
  std::vector<EditorItem*> found;
  while (!stack.empty()) {
    WINDOW* w = stack.back();
    stack.pop_back();
    if (EditorItem* item = Editor_ItemOf(w)) found.push_back(item);
    for (WINDOW* c = w->first; c; c = c->next) stack.push_back(c);
  }
  for (EditorItem* item : found) Editor_DestroyItem(item);
  doc.endBusy();
}

void Editor_PruneItems() {
  std::vector<EditorItem*> dead;
  for (const EditorItem* item : LiveItems()) {
    if (item->window && !WindowAlive(item)) dead.push_back(const_cast<EditorItem*>(item));
  }
  if (dead.empty()) return;
  EditorDocument& doc = Editor_Document();
  doc.beginBusy();
  for (EditorItem* item : dead) Editor_DestroyItem(item);
  doc.endBusy();
}

EditorItem* EditorSelection::itemAt(int32_t index) const {
  if (count <= 0 || index <= 0) return items[0];
  if (index >= count) return items[count - 1];
  return items[index];
}

// ---------------------------------------------------------------------------
// Type handlers.

void EditorObjectList::append(EditorObject* type) {
  if (!type) return;
  if (type->owner) type->owner->remove(type);
  type->owner = this;
  type->previous = last;
  type->next = nullptr;
  if (last) last->next = type;
  else first = type;
  last = type;
  ++count;
}

void EditorObjectList::remove(EditorObject* type) {
  if (!type || type->owner != this) return;
  if (type->previous) type->previous->next = type->next;
  else first = type->next;
  if (type->next) type->next->previous = type->previous;
  else last = type->previous;
  type->owner = nullptr;
  type->previous = type->next = nullptr;
  --count;
}

EditorObject* EditorObjectList::find(const char* className) const {
  if (!className) return nullptr;
  for (EditorObject* t = first; t; t = t->next) {
    if (t->className.compareNoCaseText(className) == 0) return t;
  }
  return nullptr;
}

EditorObject::EditorObject(const char* name, const char* display) {
  className.set(name ? name : "");
  displayName.set(display ? display : "");
}

EditorObject::~EditorObject() {
  if (icon) Resources_Release(icon);
  icon = nullptr;
  className.clear();
  displayName.clear();
  if (owner) owner->remove(this);
}

int32_t EditorObject::validateName(EditorItem*, const char*) { return 1; }

int32_t Editor_placeInside(int64_t start, int64_t extent, int64_t area) {
  if (area <= 0 || (start >= 0 && start < area)) return Math_SaturateInt(start);
  const int64_t last = std::max<int64_t>(0, area - std::max<int64_t>(0, extent));
  return Math_SaturateInt(std::clamp<int64_t>(start, 0, last));
}

int32_t EditorObject::writeCreation(const char* text, WINDOW* container, string* output, intptr_t, int32_t x,
                                    int32_t y) {
  if (!output || !Window_IsValid(container)) return 0;
  // Made inside the container's client area, not beyond it (a drop outside
  // the page).
  x = Editor_placeInside(x, defaultWidth, Window_GetClientWidth(container));
  y = Editor_placeInside(y, defaultHeight, Window_GetClientHeight(container));
  uint32_t highest = 0;
  for (WINDOW* c = container->first; c; c = c->next) {
    if (c->id < EDITOR_CODE_ID_BASE && c->id > highest) highest = c->id;
  }
  EditorDocument& doc = Editor_Document();
  int32_t depth = 0;
  if (container != doc.root) {
    depth = Window_WriteXmlPath(container, output, doc.root);
    if (depth <= 0) return 0;
  }
  output->append("<COPY>\n");
  cstring<4> noAttributes;
  dstring textString(64);
  textString.set(text ? text : "");
  Window_WriteXmlOpen(output, &className, &textString, Rect{x, y, defaultWidth, defaultHeight}, highest + 1, 0, 0,
                      &noAttributes, nullptr,
                      WXML_TEXT | WXML_X | WXML_Y | WXML_WIDTH | WXML_HEIGHT | WXML_ID | WXML_GROUP | WXML_EMPTY);
  output->append("</COPY>\n");
  Window_WriteXmlPathEnd(output, depth);
  return 1;
}

void EditorObject::autoMap(EditorItem*) {}

void EditorObject::writeDelete(EditorItem* item, string* doText, string* undoText) {
  if (!Editor_IsLiveItem(item) || !WindowAlive(item) || !doText || !undoText) return;
  WINDOW* w = item->window;
  dstring name(64);
  name.set(ClassName(w));
  dstring text(64);
  Window_GetText(w, &text);
  const int32_t depth = WriteParentPath(w, doText);
  if (depth < 0) return;
  doText->append("<DELETE>\n");
  Window_WriteXmlOpen(doText, &name, &text, w->rect, w->id, 0, 0, nullptr, nullptr, WXML_TEXT | WXML_ID);
  doText->append("</WINDOW>\n</DELETE>\n");
  Window_WriteXmlPathEnd(doText, depth);

  // The UNDO text re-creates the window where it stood among its siblings.
  dstring body(4096);
  if (!Window_WriteXml(w, &body, WXML_TREE, 0, 0)) return;
  const int32_t undoDepth = WriteParentPath(w, undoText);
  if (undoDepth < 0) return;
  cstring<32> z;
  z.printf(" z=\"%d\"", Window_GetIndex(w));
  body.insert(7, z.c_str(), z.length);  // after "<WINDOW"
  undoText->appendString(&body);
  Window_WriteXmlPathEnd(undoText, undoDepth);
}

void EditorObject::select(EditorItem* item, int32_t exclusive) {
  if (!Editor_IsLiveItem(item) || !WindowAlive(item)) return;
  EditorDocument& doc = Editor_Document();
  if (doc.hooks.showSelectionPage) doc.hooks.showSelectionPage(doc.hooks.user);
  if (!Editor_IsLiveItem(item) || !WindowAlive(item)) return;
  Editor_selectItem(item->window, exclusive);
  if (Editor_IsLiveItem(item) && item->treeItem) Tree_SelectItem(item->treeItem, 0);
}

void EditorObject::deselect(EditorItem*) {}

void EditorObject::showContextMenu(EditorItem* item, WINDOW* window) {
  EditorDocument& doc = Editor_Document();
  if (doc.hooks.showContextMenu) doc.hooks.showContextMenu(doc.hooks.user, item, window);
}

void EditorObject::rename(EditorItem*) {}
void EditorObject::openEditor(EditorItem*) {}
int32_t EditorObject::setSend(EditorItem*, int32_t, string*, string*) { return 1; }

int32_t EditorObject::writeXml(EditorItem* item, string* output) {
  if (!Editor_IsLiveItem(item) || !WindowAlive(item) || !output) return 0;
  EditorDocument& doc = Editor_Document();
  return Window_WriteXml(item->window, output, WXML_TREE, -doc.copyOriginX, -doc.copyOriginY);
}

int32_t EditorObject::fillPage(WINDOW*, EditorItem*, const char*, int32_t) { return 0; }

// ---------------------------------------------------------------------------
// The document.

EditorDocument& Editor_Document() {
  static PERMANENT<EditorDocument> document;
  return *document;
}

EditorDocument::EditorDocument() { xmlCommandHookSlot = Editor_xmlCommandHook; }

EditorDocument::~EditorDocument() = default;

WINDOW* EditorDocument::lastCreatedObject() {
  if (lastCreated && Window_IsAlive(lastCreated, lastCreatedSerial)) return lastCreated;
  lastCreated = nullptr;
  return nullptr;
}

EditorItem* EditorDocument::createItem(WINDOW* window, EditorObject* type, TREEITEM* treeItem, int32_t kind) {
  if (!Window_IsValid(window)) return nullptr;
  EditorItem* item = new (std::nothrow) EditorItem();
  if (!item) return nullptr;
  item->heap = true;
  item->document = this;
  item->window = window;
  item->windowSerial = Window_GetSerial(window);
  item->type = type;
  item->treeItem = treeItem;
  item->kind = kind;
  Window_SetUserData(window, 0, reinterpret_cast<intptr_t>(item));
  if (treeItem) {
    TreeItem_SetData(treeItem, reinterpret_cast<intptr_t>(item));
    TreeItem_SetDestroyCallback(treeItem, TreeItemGone, item);
  }
  if (kind == EDITOR_KIND_CONTAINER) {
    if (treeItem) {
      dstring text(64);
      Window_GetText(window, &text);
      TreeItem_SetText(treeItem, &text);
    }
    if (hooks.attachContainer) hooks.attachContainer(hooks.user, window);
  } else {
    lastCreated = window;
    lastCreatedSerial = item->windowSerial;
    if (hooks.attachObject) hooks.attachObject(hooks.user, window);
  }
  if (!Editor_IsLiveItem(item) || !WindowAlive(item)) return nullptr;
  if (item->treeItem) {
    WINDOW* parent = Window_GetParent(window);
    OBJECT* object = parent ? Object_From(parent) : nullptr;
    if (object && (parent->flags & WF_CONTAINER) && (object->objectFlags & OBJECT_GROUP)) {
      TreeItem_Show(item->treeItem, 0);
    }
  }
  if (type && loadingMode != EDITOR_LOADING_IDLE) {
    if (selection.count == 0) {
      type->select(item, 0);
    } else if (loadingMode == EDITOR_LOADING_CREATING) {
      EditorItem* first = selection.items[0];
      if (WindowAlive(first) && Window_GetParent(first->window) == Window_GetParent(window)) type->select(item, 0);
    }
  }
  return Editor_IsLiveItem(item) ? item : nullptr;
}

void EditorDocument::setItemLocked(WINDOW* container, int32_t locked) {
  EditorItem* item = Editor_ItemOf(container);
  locked = locked ? 1 : 0;
  if (!item || item->locked == locked) return;
  item->locked = locked;
  if (locked) {
    bool removed = false;
    beginBusy();
    for (int32_t i = selection.count - 1; i >= 0; --i) {
      if (i >= selection.count) continue;
      EditorItem* s = selection.items[i];
      if (WindowAlive(s) && Window_IsDescendant(container, s->window) && s->window != container) {
        Editor_toggleSelection(s->window, 0);
        removed = true;
      }
    }
    if (removed) rebuildInspector();
    endBusy();
  }
  for (WINDOW* c = container->first; c; c = c->next) {
    if (EditorItem* child = Editor_ItemOf(c)) {
      if (child->treeItem) TreeItem_Show(child->treeItem, locked ? 0 : 1);
    }
  }
}

TREEITEM* EditorDocument::getTreeItem(WINDOW* window) {
  EditorItem* item = Editor_ItemOf(window);
  return item ? item->treeItem : nullptr;
}

void EditorDocument::clearSelection() {
  const int32_t n = selection.count;
  selection.count = 0;
  for (int32_t i = 0; i < n; ++i) {
    EditorItem* item = selection.items[i];
    selection.items[i] = nullptr;
    if (!Editor_IsLiveItem(item)) continue;
    item->selected = 0;
    if (WindowAlive(item)) Editor_redrawSelectionMarks(item->window);
  }
  currentItem = 0;
  if (Window_IsValid(tree)) Tree_ClearSelection(tree);
}

void EditorDocument::addInspectorPanel(WINDOW* panel) {
  prunePanels();
  if (!Window_IsValid(panel) || panelCount >= panelCapacity) return;
  panelSerials[panelCount] = Window_GetSerial(panel);
  panels[panelCount++] = panel;
}

void EditorDocument::prunePanels() {
  for (int32_t i = panelCount - 1; i >= 0; --i) {
    if (!Window_IsAlive(panels[i], panelSerials[i])) removeInspectorPanel(panels[i]);
  }
}

void EditorDocument::removeInspectorPanel(WINDOW* panel) {
  for (int32_t i = 0; i < panelCount; ++i) {
    if (panels[i] != panel) continue;
    for (int32_t j = i; j + 1 < panelCount; ++j) {
      panels[j] = panels[j + 1];
      panelSerials[j] = panelSerials[j + 1];
    }
    panels[--panelCount] = nullptr;
    panelSerials[panelCount] = 0;
    // Pages that lived in the panel are gone with it.
    for (const EditorItem* live : LiveItems()) {
      EditorItem* item = const_cast<EditorItem*>(live);
      if (i < item->pageCount) {
        for (int32_t j = i; j + 1 < item->pageCount; ++j) item->pages[j] = item->pages[j + 1];
        item->pages[--item->pageCount] = nullptr;
      }
    }
    return;
  }
}

void EditorDocument::saveSelectedRects() {
  for (int32_t i = 0; i < selection.count; ++i) {
    EditorItem* item = selection.items[i];
    if (WindowAlive(item)) Window_GetRect(item->window, &item->savedRect);
  }
}

void EditorDocument::restoreSelectedRects() {
  for (int32_t i = 0; i < selection.count; ++i) {
    EditorItem* item = selection.items[i];
    if (!WindowAlive(item)) continue;
    const Rect r = item->savedRect;
    Window_Move(item->window, r.x, r.y, 0);
    if (WindowAlive(item)) Window_Resize(item->window, r.width, r.height, 0);
  }
}

void EditorDocument::beginBusy() { ++busy_; }

void EditorDocument::endBusy() {
  if (busy_ > 0) --busy_;
  if (busy_ > 0) return;
  if (rebuildPending_) {
    rebuildPending_ = false;
    rebuildInspector();
  }
  if (pagesPending_) {
    pagesPending_ = false;
    refreshSelectedPages();
  }
}

void EditorDocument::rebuildInspector() {
  if (busy_ > 0) {
    rebuildPending_ = true;
    return;
  }
  prunePanels();
  if (hooks.rebuildInspector) hooks.rebuildInspector(hooks.user);
}

void EditorDocument::updateTitle() {
  if (hooks.updateTitle) hooks.updateTitle(hooks.user);
}

void EditorDocument::refreshSelectedPages() {
  if (busy_ > 0) {
    pagesPending_ = true;
    return;
  }
  if (hooks.refreshSelectedPages) hooks.refreshSelectedPages(hooks.user);
}

// ---------------------------------------------------------------------------
// Selection.

void Editor_toggleSelection(WINDOW* window, int32_t add) {
  EditorItem* item = Editor_ItemOf(window);
  if (!item) return;
  EditorDocument& doc = Editor_Document();
  EditorSelection& s = doc.selection;
  int32_t position = -1;
  for (int32_t i = 0; i < s.count; ++i) {
    if (s.items[i] == item) {
      position = i;
      break;
    }
  }
  if (add && position < 0) {
    WINDOW* parent = Window_GetParent(window);
    for (int32_t i = 0; i < s.count; ++i) {
      EditorItem* other = s.items[i];
      if (!WindowAlive(other) || Window_GetParent(other->window) != parent) {
        doc.clearSelection();
        break;
      }
    }
    if (s.count >= EDITOR_SELECTION_CAPACITY) return;
    s.items[s.count++] = item;
    item->selected = 1;
    if (item->treeItem) Tree_SelectItem(item->treeItem, 0);
    doc.currentItem = s.count - 1;
    if (!Editor_IsLiveItem(item) || !WindowAlive(item)) return;
    Editor_redrawSelectionMarks(window);
    const int32_t group = Window_GetGroup(window);
    if (group != 0 && parent) {
      for (WINDOW* sib = parent->first; sib && s.count < EDITOR_SELECTION_CAPACITY; sib = sib->next) {
        EditorItem* other = Editor_ItemOf(sib);
        if (!other || other->selected || Window_GetGroup(sib) != group) continue;
        s.items[s.count++] = other;
        other->selected = 1;
        if (other->treeItem) Tree_SelectItem(other->treeItem, 0);
        Editor_redrawSelectionMarks(sib);
      }
    }
  } else if (!add && position >= 0) {
    item->selected = 0;
    if (item->treeItem) TreeItem_Unselect(item->treeItem);
    s.items[position] = s.items[s.count - 1];
    s.items[--s.count] = nullptr;
    doc.currentItem = 0;
    Editor_redrawSelectionMarks(window);
  }
}

int32_t Editor_selectItem(WINDOW* window, int32_t exclusive) {
  EditorDocument& doc = Editor_Document();
  if (!window) {
    doc.clearSelection();
    doc.rebuildInspector();
    return 1;
  }
  EditorItem* item = Editor_ItemOf(window);
  if (!item) return 0;
  if (item->selected) {
    EditorItem* current = doc.selection.count > 0 ? doc.selection.itemAt(doc.currentItem) : nullptr;
    if (current == item) return 1;
    if (WindowAlive(current)) Editor_redrawSelectionMarks(current->window);
    for (int32_t i = 0; i < doc.selection.count; ++i) {
      if (doc.selection.items[i] == item) doc.currentItem = i;
    }
  }
  if (exclusive) doc.clearSelection();
  Editor_toggleSelection(window, 1);
  doc.rebuildInspector();
  return 1;
}

// ---------------------------------------------------------------------------
// Snapping.

namespace {

void Closer(int32_t line, int32_t value, int32_t* best) {
  const int64_t d = int64_t(line) - int64_t(value);
  if (d < INT32_MIN || d > INT32_MAX) return;
  if (std::llabs(d) < std::llabs(int64_t(*best))) *best = int32_t(d);
}

}  // namespace

void Editor_collectSnapLines(WINDOW* window, int32_t includeSelected, EditorSnapLines* lines) {
  if (!lines) return;
  lines->xs.clear();
  lines->ys.clear();
  if (!Window_IsValid(window)) return;
  WINDOW* parent = Window_GetParent(window);
  if (!parent) return;
  Rect client;
  Window_GetClientRect(parent, &client);
  lines->xs.push_back(0);
  lines->xs.push_back(client.width);
  lines->ys.push_back(0);
  lines->ys.push_back(client.height);
  for (WINDOW* sib = parent->first; sib; sib = sib->next) {
    if (sib == window) continue;
    EditorItem* item = Editor_ItemOf(sib);
    if (!item || (item->selected && !includeSelected)) continue;
    // Edges summed as 32-bit words, wrapping like the coordinates they model.
    lines->xs.push_back(sib->rect.x);
    lines->xs.push_back(int32_t(uint32_t(sib->rect.x) + uint32_t(sib->rect.width)));
    lines->ys.push_back(sib->rect.y);
    lines->ys.push_back(int32_t(uint32_t(sib->rect.y) + uint32_t(sib->rect.height)));
  }
}

void Editor_snapToLines(const EditorSnapLines& lines, int32_t x, int32_t y, int32_t* bestDx, int32_t* bestDy) {
  if (!bestDx || !bestDy) return;
  for (int32_t line : lines.xs) Closer(line, x, bestDx);
  for (int32_t line : lines.ys) Closer(line, y, bestDy);
}

void Editor_snapOffset(WINDOW* window, int32_t x, int32_t y, int32_t* bestDx, int32_t* bestDy,
                       int32_t includeSelected, int32_t contentEdges) {
  if (!Window_IsValid(window) || !bestDx || !bestDy) return;
  // Each axis tries its own lines in order, so the two lists give the
  // answer of one walk that tries both.
  static thread_local EditorSnapLines lines;
  Editor_collectSnapLines(window, includeSelected, &lines);
  Editor_snapToLines(lines, x, y, bestDx, bestDy);
  if (contentEdges && (window->flags & WF_CONTAINER)) {
    WINDOW* area = window;
    if ((window->flags & WF_TABBAR) && window->first) area = window->first;
    Rect client;
    Window_GetClientRect(area, &client);
    Closer(client.x, x, bestDx);
    Closer(client.x + client.width, x, bestDx);
    Closer(client.y, y, bestDy);
    Closer(client.y + client.height, y, bestDy);
  }
}

bool Editor_snapApplies(WINDOW* window, int32_t correction) {
  double scale = Window_IsValid(window) ? double(Window_GetScale(window)) : 1.0;
  if (!(scale > 0.0)) scale = 1.0;
  return std::fabs(double(correction)) * scale <= 6.0;
}
