// Actions: apply, record, ask the plug-ins, revert on refusal.
#include "darurivoze/editor_action.h"

#include <cstring>

#include "controls/messagebox.h"
#include "controls/tree.h"
#include "darurivoze/editor_document.h"
#include "graphics/resources.h"
#include "platform/error.h"
#include "platform/xml.h"
#include "platform/xml_attributes.h"
#include "platform/xml_window.h"
#include "runtime/object.h"
#include "runtime/project.h"

namespace {

TREEITEM* InsertTreeItem(EditorDocument& doc, WINDOW* window, EditorObject* type, bool container) {
  if (!Window_IsValid(doc.tree)) return nullptr;
  TREEITEM* parentItem = doc.getTreeItem(Window_GetParent(window));
  dstring text(64);
  Window_GetText(window, &text);
  Resource* icon = nullptr;
  Resource* icon2 = nullptr;
  if (container) {
    icon = Resources_Get("editor/container_close");
    icon2 = Resources_Get("editor/container_open");
  } else {
    icon = Resources_Get("editor/editor_object");
  }
  TREEITEM* item = Tree_InsertItemResources(doc.tree, &text, icon, icon2, parentItem, 0,
                                            reinterpret_cast<intptr_t>(type), nullptr, nullptr);
  if (icon) Resources_Release(icon);
  if (icon2) Resources_Release(icon2);
  if (item) TreeItem_SetCheckBox(item, 0);
  return item;
}

}  // namespace

int32_t Editor_xmlCommandHook(WINDOW* window, void* user, int32_t deleting) {
  if (!Window_IsValid(window)) return 0;
  EditorDocument& doc = Editor_Document();
  if (deleting) {
    const bool mine = Editor_ItemOf(window) != nullptr;
    // Every record inside goes with the window.
    Editor_DestroyItemsBelow(window, true);
    return mine ? 1 : 0;
  }
  if (user) Runtime_CheckModuleVersion(window, *static_cast<int32_t*>(user));
  if (!Window_IsValid(window)) return 0;
  EditorItem* item = Editor_ItemOf(window);
  if (!item) {
    EditorObject* type = doc.objects.find(window->windowClass ? window->windowClass->text.c_str() : nullptr);
    if (!type) return 0;
    const bool container = (window->flags & WF_CONTAINER) != 0;
    const uint64_t serial = Window_GetSerial(window);
    TREEITEM* treeItem = InsertTreeItem(doc, window, type, container);
    if (!Window_IsAlive(window, serial)) return 0;
    // Runtime objects (containers among them) are moved and resized on the
    // canvas; interfaces, tabs and other containers are not.
    const bool object = !container || Object_From(window) != nullptr;
    item = doc.createItem(window, type, treeItem, object ? EDITOR_KIND_OBJECT : EDITOR_KIND_CONTAINER);
    if (!item) {
      if (treeItem && Editor_ItemOf(window) == nullptr) Tree_DeleteItem(treeItem);
      return 0;
    }
  }
  if (item->treeItem) {
    dstring text(64);
    Window_GetText(window, &text);
    TreeItem_SetText(item->treeItem, &text);
  }
  return 1;
}

int32_t Editor_applyText(const string* text) {
  EditorDocument& doc = Editor_Document();
  return Window_LoadXmlText(doc.root, text, Editor_xmlCommandHook, nullptr, nullptr, 0, 0, 0);
}

void EditorDocument::doAction(const char* label, const string* doText, const string* undoText) {
  if (inCommand || !doText) return;  // an action never starts inside another one
  if (hooks.settle) hooks.settle(hooks.user);
  if (inCommand) return;
  ++inCommand;
  beginBusy();
  Editor_PruneItems();
  Error_Clear();
  // Copies: the scratch strings may be the arguments and the plug-ins and
  // windows run code while the texts are applied.
  dstring doCopy(doText->length + 16);
  doCopy.setString(doText);
  dstring undoCopy(4096);
  int32_t version = Editor_ModuleVersionOf(&doCopy);
  const bool generate = undoText == nullptr;
  if (!generate) undoCopy.setString(undoText);

  Window_LoadXmlText(root, &doCopy, Editor_xmlCommandHook, &version, generate ? &undoCopy : nullptr, 0, 0, 0);
  if (generate) this->undoText.setString(&undoCopy);
  dstring error(256);
  if (string* e = Error_Get()) error.setString(e);

  if (undoCopy.length > 0 && history.push(label, &doCopy, &undoCopy)) {
    Error_Clear();
    if (EditorPlugins_DocumentChanged(&doCopy)) {
      projectOpen = 1;
      history.commit();
    } else {
      if (string* e = Error_Get()) error.setString(e);
      if (error.length == 0) error.set("Action Canceled");
      Window_LoadXmlText(root, &undoCopy, Editor_xmlCommandHook, nullptr, nullptr, 0, 0, 0);
      history.discardPending();
    }
    rebuildInspector();
    updateTitle();
    refreshSelectedPages();
  }
  endBusy();
  --inCommand;
  if (error.length > 0) MessageBox_ShowText("Error", &error, MB_OK, Window_IsValid(mainWindow) ? mainWindow : nullptr);
}

namespace {

int32_t Replay(bool undo) {
  EditorDocument& doc = Editor_Document();
  if (doc.inCommand) return 0;
  if (doc.hooks.settle) doc.hooks.settle(doc.hooks.user);
  if (doc.inCommand) return 0;
  UndoEntry* entry = undo ? doc.history.undoTop() : doc.history.redoTop();
  if (!entry) return 0;
  ++doc.inCommand;
  doc.beginBusy();
  Editor_PruneItems();
  dstring text(4096);
  text.setString(undo ? &entry->undoText : &entry->doText);
  int32_t version = Editor_ModuleVersionOf(&text);
  Window_LoadXmlText(doc.root, &text, Editor_xmlCommandHook, undo ? nullptr : &version, nullptr, 0, 0, 0);
  if (undo) {
    doc.history.undo(nullptr);
  } else {
    doc.history.redo(nullptr);
  }
  EditorPlugins_DocumentChanged(&text);
  doc.rebuildInspector();
  doc.updateTitle();
  doc.refreshSelectedPages();
  doc.endBusy();
  --doc.inCommand;
  return 1;
}

}  // namespace

int32_t Editor_undo() { return Replay(true); }
int32_t Editor_redo() { return Replay(false); }
