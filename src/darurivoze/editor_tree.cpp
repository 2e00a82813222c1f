// The project tree panel.
#include "darurivoze/editor_tree.h"

#include <vector>

#include "controls/button.h"
#include "controls/control.h"
#include "controls/messagebox.h"
#include "controls/tree.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_palette.h"
#include "darurivoze/editor_plugin.h"
#include "darurivoze/editor_project.h"
#include "graphics/resources.h"
#include "platform/error.h"
#include "platform/host/clipboard.h"
#include "platform/keys.h"
#include "runtime/object.h"

namespace {

constexpr uint32_t C(const char (&code)[5]) { return FourCC(code); }

constexpr uint32_t kTreeStyle = 23;
constexpr int32_t kTreeFontSize = 11;

// A tree item of the project tree, followed by its serial across calls
// that may run other code.
struct HeldItem {
  TREEITEM* item = nullptr;
  uint64_t serial = 0;
  bool alive() const { return item && Mem_IsValid(item, TREEITEM_TAG) && item->serial == serial && item->tree; }
};

HeldItem Hold(TREEITEM* item) {
  HeldItem h;
  if (item && Mem_IsValid(item, TREEITEM_TAG)) {
    h.item = item;
    h.serial = item->serial;
  }
  return h;
}

// The selected tree items with a type and data, in selection order.
std::vector<HeldItem> SelectedItems() {
  std::vector<HeldItem> items;
  WINDOW* tree = Editor_Document().tree;
  if (!Window_IsValid(tree)) return items;
  const int32_t n = Tree_GetSelectionCount(tree);
  for (int32_t i = 0; i < n; ++i) {
    TREEITEM* item = Tree_GetSelectedItem(tree, i);
    if (Editor_treeItemType(item) && Editor_treeItemData(item)) items.push_back(Hold(item));
  }
  return items;
}

int32_t SelectionCount() {
  WINDOW* tree = Editor_Document().tree;
  return Window_IsValid(tree) ? Tree_GetSelectionCount(tree) : 0;
}

// Copies the selected items (the library text of their XML, with the
// pictures the widgets among them show) to the clipboard; 0 when nothing is
// selected or the text cannot be written whole (which is told).
int32_t Copy() {
  EditorDocument& doc = Editor_Document();
  if (SelectionCount() == 0) return 0;
  const std::vector<HeldItem> items = SelectedItems();
  Editor_computeSelectionOrigin();
  watchedstring text(64 << 10);
  Editor_writeModuleHeader(&text);
  const int32_t header = text.length;
  ControllerRuntime* runtime = nullptr;
  int32_t whole = 1;
  for (const HeldItem& held : items) {
    if (!held.alive()) continue;
    EditorObject* type = Editor_treeItemType(held.item);
    EditorItem* data = Editor_treeItemData(held.item);
    if (!type || !data) continue;
    Error_Clear();
    if (!type->writeXml(data, &text)) {
      // An item that could not write itself has said why.
      if (!Error_Get() || Error_Get()->length == 0) Error_Set("The selection could not be written");
      whole = 0;
      break;
    }
    if (!runtime && Window_IsValid(data->window)) runtime = Runtime_FromWindow(data->window);
  }
  doc.copyOriginX = 0;
  doc.copyOriginY = 0;
  if (!whole || !Editor_finishCopy(&text, header, runtime, &doc.doText)) {
    Editor_showLastError();
    return 0;
  }
  // The clipboard takes the text without a terminator of its own.
  if (!Clipboard_SetText(doc.doText.c_str(), doc.doText.length)) {
    Editor_showLastError();
    return 0;
  }
  doc.copyOriginX = 0;
  doc.copyOriginY = 0;
  return 1;
}

void Cut() {
  EditorDocument& doc = Editor_Document();
  if (doc.inCommand || !Copy()) return;
  const std::vector<HeldItem> items = SelectedItems();
  doc.doText.clear();
  doc.undoText.clear();
  for (const HeldItem& held : items) {
    if (!held.alive()) continue;
    EditorObject* type = Editor_treeItemType(held.item);
    EditorItem* data = Editor_treeItemData(held.item);
    if (type && data) type->writeDelete(data, &doc.doText, &doc.undoText);
  }
  if (doc.doText.length > 0 && doc.undoText.length > 0) doc.doAction("Cut", &doc.doText, &doc.undoText);
}

void Duplicate() {
  EditorDocument& doc = Editor_Document();
  if (doc.inCommand || SelectionCount() == 0) return;
  WINDOW* focus = Window_GetFocus();
  const uint64_t focusSerial = Window_GetSerial(focus);
  const std::vector<HeldItem> items = SelectedItems();
  Editor_computeSelectionOrigin();
  doc.doText.clear();
  doc.undoText.clear();
  for (const HeldItem& held : items) {
    if (!held.alive()) continue;
    EditorObject* type = Editor_treeItemType(held.item);
    EditorItem* data = Editor_treeItemData(held.item);
    if (type && data) type->writeXml(data, &doc.undoText);
  }
  doc.copyOriginX = 0;
  doc.copyOriginY = 0;
  // The copy lands in the container of the first selected item: beside a
  // window in its parent, beside a variable, MIDI output or script in its
  // owner.
  EditorItem* first = items.empty() ? nullptr : Editor_treeItemData(items[0].item);
  WINDOW* container = Editor_duplicateContainer(first);
  if (!container || !Editor_selectItem(container, 1)) doc.clearSelection();
  if (doc.undoText.length > 0) {
    dstring text(doc.undoText.length + 16);
    text.setString(&doc.undoText);
    Editor_pasteXml("Duplicate", &text);
  }
  if (Window_IsAlive(focus, focusSerial)) {
    Window_SetFocus(focus, 0);
  } else if (Window_IsValid(doc.tree)) {
    Window_SetFocus(doc.tree, 0);
  }
}

void Rename() {
  WINDOW* tree = Editor_Document().tree;
  TREEITEM* item = Window_IsValid(tree) ? Tree_GetSelectedItem(tree, 0) : nullptr;
  EditorObject* type = Editor_treeItemType(item);
  EditorItem* data = Editor_treeItemData(item);
  if (type && data) type->rename(data);
}

void NewObject(WINDOW* frame) {
  if (Editor_runCreationDialog()) return;
  dstring text(256);
  if (string* error = Error_Get()) text.setString(error);
  const uint64_t serial = Window_GetSerial(frame);
  MessageBox_ShowText("Error", &text, MB_OK, Window_IsAlive(frame, serial) ? frame : nullptr);
}

void DeleteItem(TREEITEM* item) {
  EditorDocument& doc = Editor_Document();
  EditorObject* type = Editor_treeItemType(item);
  EditorItem* data = Editor_treeItemData(item);
  if (!type || !data || doc.inCommand) return;
  doc.doText.clear();
  doc.undoText.clear();
  type->writeDelete(data, &doc.doText, &doc.undoText);
  if (doc.doText.length == 0) return;
  doc.doAction("Delete", &doc.doText, doc.undoText.length > 0 ? &doc.undoText : nullptr);
}

// The check box of an item (the send flag); with Alt, every item of its
// list from the first (at the top level: from the item itself). Every item
// changes or none: one that cannot be written refuses the change and says
// why.
void SetSend(TREEITEM* item, int32_t on) {
  EditorDocument& doc = Editor_Document();
  if (!Editor_treeItemType(item) || doc.inCommand) return;
  doc.doText.clear();
  doc.undoText.clear();
  const HeldItem clicked = Hold(item);
  std::vector<HeldItem> items;
  if (Key_IsDown(KEY_ALT)) {
    TREEITEM* start = TreeItem_GetParentOrNull(item) ? TreeItem_GetFirstSibling(item) : item;
    for (TREEITEM* i = start; i; i = TreeItem_GetNext(i)) items.push_back(Hold(i));
  } else {
    items.push_back(Hold(item));
  }
  for (const HeldItem& held : items) {
    if (!held.alive()) continue;
    EditorObject* type = Editor_treeItemType(held.item);
    EditorItem* data = Editor_treeItemData(held.item);
    Error_Clear();
    if (type && data && !type->setSend(data, on, &doc.doText, &doc.undoText)) {
      if (!Error_Get() || Error_Get()->length == 0) Error_Set("The change could not be written");
      doc.doText.clear();
      doc.undoText.clear();
      // The box the user ticked shows again what its object holds.
      if (clicked.alive()) TreeItem_SetChecked(clicked.item, on ? 0 : 1);
      Editor_showLastError();
      return;
    }
  }
  if (doc.doText.length == 0) return;
  doc.doAction("Edit Property", &doc.doText, doc.undoText.length > 0 ? &doc.undoText : nullptr);
}

void BuildPanel(WINDOW* frame) {
  EditorDocument& doc = Editor_Document();
  WINDOW* button = Window_Create("BUTTON", "", WindowLayout_Of(40, 6, 24, 24, LAYOUT_BOTTOM), frame,
                                 EDITOR_NEW_OBJECT_ID, {});
  if (button) {
    Resource* off = nullptr;
    Resource* on = nullptr;
    // A missing image leaves its slot empty; the button draws without it.
    (void)Control_LoadImage(&off, "editor/new_object_off");
    (void)Control_LoadImage(&on, "editor/new_object_on");
    Button_SetImages(button, off, on, on, off);
    if (off) Resources_Release(off);
    if (on) Resources_Release(on);
    Button_SetColours(button, 0, 0, 0, 0);
    Button_SetStyle(button, 0);
    dstring hint(128);
    Editor_newObjectHint(&hint);
    Window_SetHint(button, hint.c_str());
  }
  WINDOW* tree = Window_Create("TREE", "", WindowLayout_Of(6, 6, 6, 38, LAYOUT_STRETCH), frame, EDITOR_TREE_ID, {});
  if (tree) {
    if (Resource* font = Resources_GetFont(nullptr, kTreeFontSize, 0)) {
      Window_SetFont(tree, font);
      Resources_Release(font);
    }
    Tree_SetStyle(tree, kTreeStyle);
    Tree_SetBackgroundColour(tree, EDITOR_TREE_BACKGROUND_COLOUR);
    Tree_SetSelectionColour(tree, EDITOR_TREE_SELECTION_COLOUR);
    Window_SetColor(tree, EDITOR_TREE_TEXT_COLOUR);
  }
  doc.tree = tree;
  WindowLayout layout = frame->layout;
  layout.minWidth = EDITOR_TREE_MIN_WIDTH;
  layout.minHeight = EDITOR_TREE_MIN_HEIGHT;
  Window_SetLayout(frame, &layout);
}

// The commands of the panel: 1 when the code is one of them or a plug-in
// took it.
intptr_t Command(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  EditorDocument& doc = Editor_Document();
  const uint32_t code = uint32_t(a);
  const uint64_t serial = Window_GetSerial(frame);
  switch (code) {
    case C("copy"):
      Copy();
      break;
    case C("cut "):
      Cut();
      break;
    case C("del "): {
      WINDOW* tree = doc.tree;
      TREEITEM* first = Window_IsValid(tree) ? Tree_GetSelectedItem(tree, 0) : nullptr;
      Window_SendMessage(frame, MSG_ITEM_DELETE, EDITOR_TREE_ID, reinterpret_cast<intptr_t>(first), 0);
      break;
    }
    case C("dupl"):
      Duplicate();
      return 1;
    case C("nobj"):
      NewObject(frame);
      break;
    case C("past"):
      if (Window_IsValid(doc.mainWindow)) Window_SendMessage(doc.mainWindow, message, a, b, c);
      break;
    case C("rena"):
      Rename();
      break;
    default: {
      WINDOW* control = Window_FindById(frame, code);
      EditorPlugin* plugin = control ? Editor_PluginOfControl(control) : nullptr;
      if (plugin) plugin->command(code);
      break;
    }
  }
  if (Window_IsAlive(frame, serial) && Window_IsValid(doc.tree)) Window_SetFocus(doc.tree, 0);
  return 1;
}

}  // namespace

EditorObject* Editor_treeItemType(TREEITEM* item) {
  if (!item || !Mem_IsValid(item, TREEITEM_TAG)) return nullptr;
  return reinterpret_cast<EditorObject*>(TreeItem_GetValue(item));
}

EditorItem* Editor_treeItemData(TREEITEM* item) {
  if (!item || !Mem_IsValid(item, TREEITEM_TAG)) return nullptr;
  // Only a live record is handed on (checked against the registry without
  // reading through the pointer): help entries carry nothing, and a record
  // freed behind the tree is never touched.
  EditorItem* data = reinterpret_cast<EditorItem*>(TreeItem_GetData(item));
  return Editor_IsLiveItem(data) ? data : nullptr;
}

int32_t Editor_treeItemIsSelected(TREEITEM* item) {
  if (!Editor_treeItemType(item)) return 0;
  EditorItem* data = Editor_treeItemData(item);
  if (!data) return 0;
  // Records of variables, MIDI outputs, scripts and resources stand beside
  // the canvas selection; only window items are part of it.
  if (dynamic_cast<EditorRecord*>(data)) return 0;
  if (!Window_IsAlive(data->window, data->windowSerial)) return 0;
  return data->selected ? 1 : 0;
}

void Editor_newObjectHint(string* out) {
  if (!out) return;
  out->clear();
  out->appendf("Create Object\n\x03(%s+%s+O)", Key_GetName(KEY_CONTROL), Key_GetName(KEY_SHIFT));
}

intptr_t Editor_objectTreeProc(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (intptr_t answer = Window_CallClassProc(frame, message, a, b, c)) return answer;
  EditorDocument& doc = Editor_Document();
  switch (message) {
    case MSG_INIT:
      BuildPanel(frame);
      return 0;
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
      Window_SetFocus(frame, 0);
      return 0;
    case MSG_COMMAND:
    case MSG_BUTTON_PUSHED:
      return Command(frame, message, a, b, c);
    case MSG_KEYDOWN: {
      const bool control = Key_IsDown(KEY_CONTROL) && !Key_IsDown(KEY_SHIFT) && !Key_IsDown(KEY_ALT);
      if (!control) return 0;
      if (a == 'C' || a == 'c') return Window_SendMessage(frame, MSG_COMMAND, C("copy"), 0, 0);
      if (a == 'X' || a == 'x') return Window_SendMessage(frame, MSG_COMMAND, C("cut "), 0, 0);
      return 0;
    }
    case MSG_ITEM_DELETE:
      if (uint32_t(a) != EDITOR_TREE_ID) return 0;
      DeleteItem(reinterpret_cast<TREEITEM*>(b));
      return 1;
    case MSG_ITEM_SELECTED: {
      if (uint32_t(a) != EDITOR_TREE_ID) return 0;
      TREEITEM* item = reinterpret_cast<TREEITEM*>(b);
      EditorObject* type = Editor_treeItemType(item);
      EditorItem* data = Editor_treeItemData(item);
      if (type && data) type->select(data, Editor_treeItemIsSelected(item) ? 0 : 1);
      return 1;
    }
    case MSG_ITEM_OPENED: {
      if (uint32_t(a) != EDITOR_TREE_ID) return 0;
      TREEITEM* item = reinterpret_cast<TREEITEM*>(b);
      EditorObject* type = Editor_treeItemType(item);
      EditorItem* data = Editor_treeItemData(item);
      if (type && data) type->openEditor(data);
      return 1;
    }
    case MSG_ITEM_CHECKED:
      if (uint32_t(a) != EDITOR_TREE_ID) return 0;
      SetSend(reinterpret_cast<TREEITEM*>(b), c ? 1 : 0);
      return 1;
    case MSG_ITEM_MENU: {
      if (uint32_t(a) != EDITOR_TREE_ID) return 0;
      TREEITEM* item = reinterpret_cast<TREEITEM*>(b);
      EditorObject* type = Editor_treeItemType(item);
      EditorItem* data = Editor_treeItemData(item);
      if (type && data) type->showContextMenu(data, Window_IsValid(doc.tree) ? doc.tree : frame);
      return 1;
    }
    case MSG_ITEM_DRAGGED:
    case MSG_ITEM_DRAGENTER:
      return uint32_t(a) == EDITOR_TREE_ID ? 1 : 0;
    default:
      return 0;
  }
}
