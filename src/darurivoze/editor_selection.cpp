// Selection editing: header, align, distribute, group, move, rename, and the
// text-style callbacks.
#include "darurivoze/editor_selection.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "controls/button.h"
#include "controls/combo.h"
#include "controls/stack_builder.h"
#include "controls/textfield.h"
#include "darurivoze/editor_canvas.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/editor_project.h"
#include "graphics/resources.h"
#include "platform/error.h"
#include "platform/saturate.h"
#include "window/xml_window.h"

namespace {

bool ItemAlive(EditorItem* item) {
  return Editor_IsLiveItem(item) && item->window && Window_IsAlive(item->window, item->windowSerial);
}

EditorItem* Current() {
  EditorDocument& doc = Editor_Document();
  if (doc.selection.count == 0) return nullptr;
  EditorItem* item = doc.selection.itemAt(doc.currentItem);
  return ItemAlive(item) ? item : nullptr;
}

// The live selected items in selection order.
std::vector<EditorItem*> Selected() {
  EditorDocument& doc = Editor_Document();
  std::vector<EditorItem*> out;
  out.reserve(size_t(doc.selection.count));
  for (int32_t i = 0; i < doc.selection.count; ++i) {
    EditorItem* item = doc.selection.items[i];
    if (ItemAlive(item)) out.push_back(item);
  }
  return out;
}

WINDOW* HeaderPanel() {
  EditorDocument& doc = Editor_Document();
  doc.prunePanels();
  return doc.panelCount > 0 ? doc.panels[0] : nullptr;
}

// The header's controls, found once per header and followed by serial
// (the geometry fields are refreshed at every drag step).
struct CachedControl {
  uint32_t id = 0;
  WINDOW* window = nullptr;
  uint64_t serial = 0;
  WINDOW* panel = nullptr;
  uint64_t panelSerial = 0;
};
CachedControl g_controls[16];

WINDOW* HeaderControl(uint32_t id) {
  WINDOW* panel = HeaderPanel();
  if (!panel) return nullptr;
  CachedControl* slot = &g_controls[(id ^ (id >> 8) ^ (id >> 16) ^ (id >> 24)) & 15];
  if (slot->id == id && slot->panel == panel && Window_IsAlive(panel, slot->panelSerial) &&
      Window_IsAlive(slot->window, slot->serial) && slot->window->id == id &&
      Window_IsDescendant(panel, slot->window)) {
    return slot->window;
  }
  WINDOW* found = Window_FindById(panel, id);
  if (found) *slot = {id, found, Window_GetSerial(found), panel, Window_GetSerial(panel)};
  return found;
}

void SetField(uint32_t id, const char* text) {
  if (WINDOW* field = HeaderControl(id)) TextField_SetText(field, text);
}

// Only a changed number is set: a drag refreshes the fields at every step.
void SetFieldInt(uint32_t id, int32_t value) {
  WINDOW* field = HeaderControl(id);
  if (!field) return;
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  const char* now = TextField_GetText(field);
  if (now && std::strcmp(now, text) == 0) return;
  TextField_SetInt(field, value);
}

void EnableControl(uint32_t id, bool on) {
  if (WINDOW* c = HeaderControl(id)) Window_Enable(c, on ? 1 : 0);
}

constexpr uint32_t kGeometryMask = WXML_TEXT | WXML_X | WXML_Y | WXML_WIDTH | WXML_HEIGHT | WXML_ID;

// The window's geometry element at `to` into DO and at `from` into UNDO,
// both or neither: a change without its way back would be one Undo cannot
// take back. False (with the last-error text) when either cannot be
// written: the command then refuses the whole change.
bool WriteGeometry(WINDOW* w, const Rect& to, const Rect& from, string* doText, string* undoText) {
  Error_Clear();
  const int32_t doLength = doText->length;
  if (!Editor_writeElement(w, doText, to, kGeometryMask)) return false;
  if (!Editor_writeElement(w, undoText, from, kGeometryMask)) {
    doText->setLength(doLength);
    return false;
  }
  return true;
}

// A command that cannot write the change of every selected window changes
// none of them (moving the others would leave the user with part of what
// they asked for and no word of it): the reason is shown and no action
// runs. Answers 0.
int32_t RefuseCommand() {
  string* e = Error_Get();
  if (!e || e->length == 0) Error_Set("The change could not be written");
  Editor_showLastError();
  return 0;
}

// Runs the edit as one undo step; an edit whose UNDO text says what its DO
// text says leaves every window as it was and is no step (an Undo of it
// would change nothing): the header shows the values again instead.
void RunAction(const char* label, const string* doText, const string* undoText) {
  if (doText->length == 0 || undoText->length == 0) return;
  if (doText->length == undoText->length &&
      std::memcmp(doText->c_str(), undoText->c_str(), size_t(doText->length)) == 0) {
    Editor_describeGroup();
    return;
  }
  Editor_Document().doAction(label, doText, undoText);
}

const char* AlignLabel(uint32_t code) {
  switch (code) {
    case EDITOR_ALIGN_LEFT: return "Align Left";
    case EDITOR_ALIGN_RIGHT: return "Align Right";
    case EDITOR_ALIGN_TOP: return "Align Top";
    case EDITOR_ALIGN_BOTTOM: return "Align Bottom";
    case EDITOR_ALIGN_WIDTH: return "Align Width";
    case EDITOR_ALIGN_HEIGHT: return "Align Height";
    default: return nullptr;
  }
}

void ImageButton(StackBuilder& row, uint32_t id, const char* image) {
  row.addButton(id, "", [image](WINDOW* button) {
    Resource* r = Resources_Get(image);
    if (r) {
      Button_SetImages(button, r, nullptr, nullptr, nullptr);
      Resources_Release(r);
    }
    Button_SetStyle(button, 0);
    Button_SetColours(button, 0, 0x3F608080u, 0x5000u, 0x606060u);
  });
  row.fixed(20);
}

void Column(StackBuilder& row, const char* label, uint32_t field, uint32_t b1, const char* i1, uint32_t b2,
            const char* i2) {
  row.addStack(0, STACK_HORIZONTAL, [=](StackBuilder& col) {
    col.addStatic(0, label).fixed(16);
    col.addTextField(field).flex(1);
    ImageButton(col, b1, i1);
    ImageButton(col, b2, i2);
  }, 2);
  row.flex(1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers.

int32_t Editor_parseInteger(const char* text, int32_t* valid) {
  if (valid) *valid = 0;
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  } else if (*p == '+') {
    ++p;
  }
  int32_t base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  // Accumulated with saturation: a long text never wraps around.
  int64_t value = 0;
  bool digits = false;
  for (;; ++p) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (base == 16 && *p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
    else if (base == 16 && *p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    else break;
    digits = true;
    if (value < (int64_t(1) << 40)) value = value * base + d;
  }
  if (!digits) return 0;
  if (valid) *valid = 1;
  return Math_SaturateInt(negative ? -value : value);
}

int32_t Editor_writeElement(WINDOW* window, string* out, const Rect& rect, uint32_t mask, const char* extra) {
  if (!Window_IsValid(window)) return 0;
  return Editor_writeElementWithFlags(window, out, rect, window->flags, mask | WXML_ID, extra);
}

int32_t Editor_writeElementWithFlags(WINDOW* window, string* out, const Rect& rect, uint32_t flags, uint32_t mask,
                                     const char* extra) {
  if (!Window_IsValid(window) || !out) return 0;
  EditorDocument& doc = Editor_Document();
  WINDOW* parent = Window_GetParent(window);
  if (!parent) return 0;
  // Written aside first: a text that memory cut short is never handed on.
  watchedstring piece(256);
  int32_t depth = 0;
  if (parent != doc.root) {
    depth = Window_WriteXmlPath(parent, &piece, doc.root);
    if (depth <= 0) return 0;
  }
  dstring className(64);
  className.set(window->windowClass ? window->windowClass->text.c_str() : "");
  dstring text(256);
  Window_GetText(window, &text);
  dstring attributes(128);
  if (extra) attributes.set(extra);
  Window_WriteXmlOpen(&piece, &className, &text, rect, window->id, flags, window->group, &attributes,
                      Window_GetFont(window), mask | WXML_TEXT | WXML_EMPTY | (extra ? WXML_CLASS_DATA : 0));
  Window_WriteXmlPathEnd(&piece, depth);
  const int32_t start = out->length;
  if (piece.cut || out->appendString(&piece) != start + piece.length) {
    out->setLength(start);
    return Error_Set("Out of memory: the change could not be written");
  }
  return 1;
}

int32_t Editor_appendChange(const watchedstring* doPiece, const watchedstring* undoPiece, string* doText,
                            string* undoText) {
  if (!doPiece || !undoPiece || !doText || !undoText) return 0;
  const int32_t doLength = doText->length;
  const int32_t undoLength = undoText->length;
  if (!doPiece->cut && !undoPiece->cut && doText->appendString(doPiece) == doLength + doPiece->length &&
      undoText->appendString(undoPiece) == undoLength + undoPiece->length) {
    return 1;
  }
  doText->setLength(doLength);
  undoText->setLength(undoLength);
  return Error_Set("Out of memory: the change could not be written");
}

int32_t Editor_selectionIsOneGroup() {
  EditorDocument& doc = Editor_Document();
  if (doc.selection.count == 0) return 0;
  EditorItem* first = doc.selection.items[0];
  if (!ItemAlive(first)) return 0;
  const int32_t group = Window_GetGroup(first->window);
  if (group == 0) return 0;
  for (EditorItem* item : Selected()) {
    if (Window_GetGroup(item->window) != group) return 0;
  }
  return 1;
}

void Editor_refreshSelectedPages() {
  for (EditorItem* item : Selected()) {
    if (!item->type) continue;
    const uint64_t serial = item->windowSerial;
    for (int32_t i = 0; i < item->pageCount && i < EDITOR_PANEL_CAPACITY; ++i) {
      WINDOW* page = item->pages[i];
      if (!Window_IsValid(page)) continue;
      WINDOW* panel = Window_GetParent(page);
      dstring name(64);
      if (panel) Window_GetText(panel, &name);
      item->type->fillPage(page, item, name.c_str(), 0);
      if (!Editor_IsLiveItem(item) || item->windowSerial != serial) break;
    }
  }
  Editor_describeGroup();
}

// ---------------------------------------------------------------------------
// Header.

void Editor_refreshGeometry() {
  EditorItem* current = Current();
  if (current) {
    Rect r;
    Window_GetRect(current->window, &r);
    SetFieldInt(EDITOR_ID_X, r.x);
    SetFieldInt(EDITOR_ID_Y, r.y);
    SetFieldInt(EDITOR_ID_WIDTH, r.width);
    SetFieldInt(EDITOR_ID_HEIGHT, r.height);
    EnableControl(EDITOR_ID_WIDTH, true);
    EnableControl(EDITOR_ID_HEIGHT, true);
  } else {
    for (uint32_t id : {EDITOR_ID_X, EDITOR_ID_Y, EDITOR_ID_WIDTH, EDITOR_ID_HEIGHT}) SetFieldInt(id, 0);
  }
}

void Editor_describeGroup() {
  EditorDocument& doc = Editor_Document();
  if (!HeaderPanel()) return;
  EditorItem* current = Current();
  dstring text(256);
  if (current) Window_GetText(current->window, &text);
  SetField(EDITOR_ID_NAME, text.c_str());
  const int32_t n = doc.selection.count;
  for (uint32_t id : {EDITOR_ALIGN_LEFT, EDITOR_ALIGN_RIGHT, EDITOR_ALIGN_TOP, EDITOR_ALIGN_BOTTOM,
                      EDITOR_ALIGN_WIDTH, EDITOR_ALIGN_HEIGHT}) {
    EnableControl(id, n > 1);
  }
  EnableControl(EDITOR_DISTRIBUTE_X, n > 2);
  EnableControl(EDITOR_DISTRIBUTE_Y, n > 2);
  Editor_refreshGeometry();
}

int32_t Editor_buildSelectionHeader(WINDOW* panel) {
  if (!Window_IsValid(panel)) return 0;
  EditorDocument& doc = Editor_Document();
  EditorItem* first = doc.selection.count > 0 ? doc.selection.items[0] : nullptr;
  const bool object = ItemAlive(first) && first->kind == EDITOR_KIND_OBJECT;
  const int32_t width = std::max(1, Window_GetClientWidth(panel) - 16);
  StackBuilder sb = StackBuilder::vertical(panel, WindowLayout_Of(8, 8, width, 100), 0);
  WINDOW* stack = sb.stack();
  sb.addDefaultStack(0, [](StackBuilder& row) {
    row.addStatic(0, "Name").fixed(40);
    row.addTextField(EDITOR_ID_NAME).flex(1);
  });
  sb.fixed(20);
  sb.addSeparator(0, 0x282828);
  if (object) {
    sb.addDefaultStack(0, [](StackBuilder& row) {
      Column(row, "X:", EDITOR_ID_X, EDITOR_ALIGN_LEFT, "editor/align_left", EDITOR_ALIGN_RIGHT,
             "editor/align_right");
      Column(row, "W:", EDITOR_ID_WIDTH, EDITOR_ALIGN_WIDTH, "editor/align_width", EDITOR_DISTRIBUTE_X,
             "editor/distribute_horizontal");
    });
    sb.fixed(20);
    sb.addDefaultStack(0, [](StackBuilder& row) {
      Column(row, "Y:", EDITOR_ID_Y, EDITOR_ALIGN_TOP, "editor/align_top", EDITOR_ALIGN_BOTTOM,
             "editor/align_bottom");
      Column(row, "H:", EDITOR_ID_HEIGHT, EDITOR_ALIGN_HEIGHT, "editor/align_height", EDITOR_DISTRIBUTE_Y,
             "editor/distribute_vertical");
    });
    sb.fixed(20);
    sb.addSeparator(0, 0x282828);
  }
  sb.commitPending();
  const int32_t height = sb.height() + sb.getSpacing() + 8;
  // The rows follow the panel's width: a narrower dock lays them out anew
  // (their fields shrink) rather than cutting them off at its edge.
  if (Window_IsValid(stack)) Window_SetRect(stack, 8, 8, 8, sb.height(), LAYOUT_HSTRETCH);
  WindowLayout layout = panel->layout;
  layout.minWidth = 230;
  layout.minHeight = height;
  Window_SetLayout(panel, &layout);
  Editor_describeGroup();
  return height;
}

namespace {

// A value typed into a field of the selection header, applied to the
// selection.
void ApplyHeaderField(uint32_t id, const char* text) {
  dstring copy(256);
  copy.set(text ? text : "");
  if (id == EDITOR_ID_NAME) {
    if (copy.length == 0 || !Editor_renameSelection(copy.c_str())) Editor_describeGroup();
    return;
  }
  const int32_t value = Editor_parseInteger(copy.c_str());
  int32_t applied = 0;
  if (copy.length > 0) {
    if (id == EDITOR_ID_X) applied = Editor_alignSelection(EDITOR_ALIGN_LEFT, value);
    else if (id == EDITOR_ID_HEIGHT) applied = Editor_alignSelection(EDITOR_ALIGN_HEIGHT, value);
    else if (id == EDITOR_ID_Y || id == EDITOR_ID_WIDTH) applied = Editor_setSelectionField(id, value);
  }
  if (!applied) Editor_refreshGeometry();
}

}  // namespace

intptr_t Editor_selectionMenuProc(WINDOW* panel, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  const intptr_t answer = Window_CallClassProc(panel, message, a, b, c);
  if (answer != 0) return answer;
  switch (message) {
    case MSG_CREATE:
      Window_SetClientLayout(panel, 0, 0, 0, 0, LAYOUT_STRETCH);
      return 0;
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
      Window_SetFocus(panel, 0);
      return 0;
    case MSG_BUTTON_PUSHED: {
      const uint32_t id = uint32_t(a);
      if (AlignLabel(id)) Editor_alignSelection(id, EDITOR_NO_VALUE);
      else if (id == EDITOR_DISTRIBUTE_X) Editor_distributeSelection(0);
      else if (id == EDITOR_DISTRIBUTE_Y) Editor_distributeSelection(1);
      else if (id == EDITOR_GROUP) Editor_groupSelection();
      return 0;
    }
    case MSG_CHANGE_END:
    case MSG_CHANGE_CANCEL: {
      const uint32_t id = uint32_t(a);
      if (id != EDITOR_ID_NAME && id != EDITOR_ID_X && id != EDITOR_ID_Y && id != EDITOR_ID_WIDTH &&
          id != EDITOR_ID_HEIGHT) {
        return 0;
      }
      const uint64_t serial = Window_GetSerial(panel);
      if (message == MSG_CHANGE_END) ApplyHeaderField(id, reinterpret_cast<const char*>(b));
      // Tab and Shift+Tab go on to the next (previous) field of the panel,
      // the header's and then the shown page's: what is typed next lands
      // there, and keys such as Delete do not reach the canvas.
      if (Window_IsAlive(panel, serial)) TextField_FocusAfterEnd(panel, c);
      return 0;
    }
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Commands.

int32_t Editor_alignSelection(uint32_t code, int32_t value) {
  EditorItem* current = Current();
  const char* label = AlignLabel(code);
  if (!current || !current->type || !label) return 0;
  Rect R;
  Window_GetRect(current->window, &R);
  int32_t rx = R.x, ry = R.y, rw = R.width, rh = R.height;
  if (value != EDITOR_NO_VALUE) {
    if (code == EDITOR_ALIGN_LEFT) rx = value;
    else if (code == EDITOR_ALIGN_TOP) ry = value;
    else if (code == EDITOR_ALIGN_WIDTH || code == EDITOR_ALIGN_RIGHT) rw = value;
    else rh = value;
  }
  dstring doText(4096), undoText(4096);
  for (EditorItem* item : Selected()) {
    Rect r;
    Window_GetRect(item->window, &r);
    Rect n = r;
    switch (code) {
      case EDITOR_ALIGN_LEFT: n.x = rx; break;
      case EDITOR_ALIGN_RIGHT: n.x = Math_SaturateInt(int64_t(rx) + rw - r.width); break;
      case EDITOR_ALIGN_TOP: n.y = ry; break;
      case EDITOR_ALIGN_BOTTOM: n.y = Math_SaturateInt(int64_t(ry) + rh - r.height); break;
      case EDITOR_ALIGN_WIDTH: n.width = rw; break;
      default: n.height = rh; break;
    }
    if (!WriteGeometry(item->window, n, r, &doText, &undoText)) return RefuseCommand();
  }
  if (doText.length == 0 || undoText.length == 0) return 0;
  RunAction(label, &doText, &undoText);
  return 1;
}

int32_t Editor_setSelectionField(uint32_t code, int32_t value) {
  EditorItem* current = Current();
  if (!current || !current->type) return 0;
  dstring doText(4096), undoText(4096);
  for (EditorItem* item : Selected()) {
    Rect r;
    Window_GetRect(item->window, &r);
    Rect n = r;
    if (code == EDITOR_ID_Y) n.y = value;
    else n.width = value;
    if (!WriteGeometry(item->window, n, r, &doText, &undoText)) return RefuseCommand();
  }
  if (doText.length == 0) return 0;
  RunAction(code == EDITOR_ID_Y ? "Align Top" : "Align Width", &doText, &undoText);
  return 1;
}

int32_t Editor_distributeSelection(int32_t vertical) {
  std::vector<EditorItem*> items = Selected();
  const size_t n = items.size();
  if (n < 3) return 0;
  struct Entry {
    EditorItem* item;
    Rect rect;
    int64_t pos, size;
    bool done;
  };
  std::vector<Entry> e;
  e.reserve(n);
  for (EditorItem* item : items) {
    Rect r;
    Window_GetRect(item->window, &r);
    e.push_back({item, r, vertical ? r.y : r.x, vertical ? r.height : r.width, false});
  }
  // The leftmost: positions of 100000 or more never count as the smallest.
  int64_t sum = 0, maxEnd = INT64_MIN;
  size_t first = n;
  for (size_t i = 0; i < n; ++i) {
    sum += e[i].size;
    maxEnd = std::max(maxEnd, e[i].pos + e[i].size);
    if (e[i].pos >= 100000) continue;
    if (first == n || e[i].pos < e[first].pos) first = i;
  }
  if (first == n) first = 0;
  const int64_t gap = (maxEnd - e[first].pos - sum) / int64_t(n - 1);
  dstring doText(4096), undoText(4096);
  size_t previous = first;
  int64_t previousNew = e[first].pos;
  e[first].done = true;
  for (size_t step = 0; step + 2 < n; ++step) {
    // The next: the smallest position not below the previous one; an equal
    // one only later in the selection; of equal candidates the first wins.
    size_t next = n;
    for (size_t i = 0; i < n; ++i) {
      if (e[i].done) continue;
      const int64_t p = e[i].pos, prev = e[previous].pos;
      if (p < prev || (p == prev && i < previous)) continue;
      if (p - prev >= 100000) continue;
      if (next == n || p < e[next].pos) next = i;
    }
    if (next == n) break;  // nothing qualifies: the walk ends
    const int64_t newPos = previousNew + e[previous].size + gap;
    Rect moved = e[next].rect;
    if (vertical) moved.y = Math_SaturateInt(newPos);
    else moved.x = Math_SaturateInt(newPos);
    if ((moved.x != e[next].rect.x || moved.y != e[next].rect.y) &&
        !WriteGeometry(e[next].item->window, moved, e[next].rect, &doText, &undoText)) {
      return RefuseCommand();
    }
    e[next].done = true;
    previous = next;
    previousNew = newPos;
  }
  if (doText.length == 0 || undoText.length == 0) return 0;
  RunAction(vertical ? "Distribute Y" : "Distribute X", &doText, &undoText);
  return 1;
}

int32_t Editor_groupSelection() {
  EditorDocument& doc = Editor_Document();
  if (doc.selection.count == 0) return 0;
  EditorItem* first = doc.selection.items[0];
  if (!ItemAlive(first)) return 0;
  const int32_t free = Window_FindFreeGroup(first->window);
  const int32_t one = Editor_selectionIsOneGroup();
  const int32_t group = one ? 0 : free;
  dstring doText(4096), undoText(4096);
  for (EditorItem* item : Selected()) {
    WINDOW* w = item->window;
    const int32_t old = w->group;
    w->group = group;
    // Every window's DO and UNDO elements, or no action at all.
    Error_Clear();
    const int32_t written = Editor_writeElement(w, &doText, w->rect, WXML_GROUP);
    w->group = old;
    if (!written || !Editor_writeElement(w, &undoText, w->rect, WXML_GROUP)) return RefuseCommand();
  }
  if (doText.length == 0 || undoText.length == 0) return 0;
  RunAction((one || free == 0) ? "UnGroup" : "Group", &doText, &undoText);
  return 1;
}

void Editor_moveSelection(int32_t commit) {
  EditorDocument& doc = Editor_Document();
  if (doc.selection.count == 0) return;
  Editor_refreshGeometry();
  if (!commit) return;
  // Own texts: the caller's scratch strings may be in use.
  dstring doText(4096), undoText(4096);
  // Every window goes back to its saved rectangle; the action then moves
  // them all, or, when one window's move cannot be written, none of them.
  bool whole = true;
  cstring<256> why;
  for (EditorItem* item : Selected()) {
    Rect now;
    Window_GetRect(item->window, &now);
    const Rect saved = item->savedRect;
    if (now.x == saved.x && now.y == saved.y && now.width == saved.width && now.height == saved.height) continue;
    if (whole && !WriteGeometry(item->window, now, saved, &doText, &undoText)) {
      whole = false;
      if (string* e = Error_Get()) why.setString(e);
    }
    Window_Move(item->window, saved.x, saved.y, 0);
    if (ItemAlive(item)) Window_Resize(item->window, saved.width, saved.height, 0);
  }
  if (!whole) {
    Error_Clear();
    if (why.length > 0) Error_Set("%s", why.c_str());
    RefuseCommand();
    return;
  }
  RunAction("Move", &doText, &undoText);
}

int32_t Editor_renameSelection(const char* name) {
  EditorDocument& doc = Editor_Document();
  if (!name || !*name) return 0;
  // Watched: a text that memory cut short is refused, never applied.
  watchedstring doText(4096);
  int32_t written = 0;
  for (EditorItem* item : Selected()) {
    // A name the type refuses is not applied to any object.
    if (item->type && !item->type->validateName(item, name)) return 0;
  }
  // Every selected object named so already: nothing to rename, no step.
  bool same = true;
  for (EditorItem* item : Selected()) {
    dstring text(256);
    Window_GetText(item->window, &text);
    same = same && std::strcmp(text.c_str(), name) == 0;
  }
  if (same && doc.selection.count > 0) {
    Editor_describeGroup();
    return 1;
  }
  Error_Clear();
  for (EditorItem* item : Selected()) {
    WINDOW* w = item->window;
    WINDOW* parent = Window_GetParent(w);
    if (!parent) continue;
    int32_t depth = 0;
    if (parent != doc.root) {
      // Every selected object is renamed, or none.
      depth = Window_WriteXmlPath(parent, &doText, doc.root);
      if (depth <= 0) return RefuseCommand();
    }
    doText.append("<RENAME text=\"");
    doText.appendEscaped(name, "\"\\");
    doText.append("\">\n");
    dstring className(64);
    className.set(w->windowClass ? w->windowClass->text.c_str() : "");
    dstring text(256);
    Window_GetText(w, &text);
    Window_WriteXmlOpen(&doText, &className, &text, w->rect, w->id, 0, 0, nullptr, nullptr,
                        WXML_TEXT | WXML_ID | WXML_EMPTY);
    doText.append("</RENAME>\n");
    Window_WriteXmlPathEnd(&doText, depth);
    ++written;
  }
  if (doText.cut) {
    Error_Set("Out of memory: the change could not be written");
    return RefuseCommand();
  }
  if (written == 0) return 0;
  doc.doAction("Rename", &doText, nullptr);
  return 1;
}

// ---------------------------------------------------------------------------
// Text-style callbacks.

int32_t Editor_fontSizeCallback(PropertyBinding* binding, WINDOW*, uint32_t message, uint32_t, WINDOW* sender,
                                intptr_t value, string* doText, string* undoText) {
  WINDOW* target = Inspector_bindingTarget(binding);
  if (!target || !doText || !undoText) return 0;
  int32_t size = 0;
  if (message == MSG_CHANGE_END && value) {
    int32_t valid = 0;
    size = Editor_parseInteger(reinterpret_cast<const char*>(value), &valid);
    if (!valid) size = 8;
    size = std::clamp(size, 8, 24);
  } else if (message == MSG_ITEM_SELECTED) {
    COMBOITEM* item = Combo_GetSelectedItem(sender);
    if (!item) return 0;
    size = int32_t(reinterpret_cast<intptr_t>(ComboItem_GetData(item)));
  } else {
    return 0;
  }
  Resource* font = Window_GetFont(target);
  if (!font || font->type != RESOURCE_FONT) return 0;
  Resource* newFont = Resources_GetFont(font->name.c_str(), size, font->request.style);
  if (!newFont) return 0;
  auto element = [&](Resource* f, string* out) {
    dstring extra(160);
    extra.set("font=\"");
    extra.appendEscaped(f->name.c_str(), "\"\\");
    extra.appendf(",%d,%d\"", f->request.size, f->request.style);
    return Editor_writeElement(target, out, target->rect, 0, extra.c_str());
  };
  // DO and UNDO go together or not at all; one that cannot be written
  // refuses the whole change (every selected object's).
  const int32_t doLength = doText->length;
  const int32_t undoLength = undoText->length;
  Error_Clear();
  const bool written = element(newFont, doText) && element(font, undoText);
  if (!written) {
    doText->setLength(doLength);
    undoText->setLength(undoLength);
    Inspector_refuseChange();
  }
  Resources_Release(newFont);
  return written ? 1 : 0;
}

int32_t Editor_windowStateCallback(PropertyBinding* binding, WINDOW*, uint32_t message, uint32_t id, WINDOW* sender,
                                   intptr_t value, string* doText, string* undoText) {
  WINDOW* target = Inspector_bindingTarget(binding);
  if (!target || !doText || !undoText) return 0;
  const uint32_t mask = uint32_t(Inspector_bindingWord(binding));
  const uint32_t state = target->flags & 0xFF;
  uint32_t next;
  if (message == MSG_ITEM_CHECKED) {
    next = value ? (state | mask) : (state & ~mask);
  } else if (message == MSG_ITEM_SELECTED) {
    COMBOITEM* item = Combo_GetSelectedItem(sender);
    if (!item) return 0;
    next = (uint32_t(reinterpret_cast<uintptr_t>(ComboItem_GetData(item))) & mask) | (state & ~mask);
  } else if (message == MSG_BUTTON_PUSHED) {
    next = (id & mask) | (state & ~mask);
  } else {
    return 0;
  }
  const uint32_t saved = target->flags;
  target->flags = (saved & ~0xFFu) | (next & 0xFF);
  // DO and UNDO go together or not at all; one that cannot be written
  // refuses the whole change (every selected object's).
  const int32_t doLength = doText->length;
  const int32_t undoLength = undoText->length;
  Error_Clear();
  const int32_t written = Editor_writeElement(target, doText, target->rect, WXML_STATE);
  target->flags = saved;
  if (!written || !Editor_writeElement(target, undoText, target->rect, WXML_STATE)) {
    doText->setLength(doLength);
    undoText->setLength(undoLength);
    Inspector_refuseChange();
    return 0;
  }
  return 1;
}
