#include "darurivoze/orvexplugin/plugin_services.h"

#include "controls/dock.h"
#include "controls/tree.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/plugin_dialogs.h"
#include "darurivoze/orvexplugin/plugin_resources.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "darurivoze/orvexplugin/plugin_tree.h"
#include "darurivoze/orvexplugin/script_inspector.h"

namespace {

void ShowScript(void*, SCRIPT* script) { Mapping_showScript(script); }
void ShowResource(void*, ResourceEntry* resource) { Mapping_showResource(resource); }

void ShowDockPage(void*, uint32_t page, uint32_t control) { OrvexPlugin_showDockPage(page, control); }

int32_t RenameExpression(void*, RuntimeExpression* variable) { return OrvexPlugin_runRenameExpression(variable); }
int32_t RenameScript(void*, SCRIPT* script) { return OrvexPlugin_runRenameScript(script); }

// The window edits the inspected resource: this one.
int32_t EditResource(void*, ResourceEntry* resource) {
  Mapping_showResource(resource);
  EditorDocument& doc = Editor_Document();
  return OrvexPlugin_runResourceEditor(Window_IsValid(doc.mainWindow) ? doc.mainWindow : nullptr);
}

uint32_t LocalAddress(void*) { return OrvexPlugin_State().localAddress; }

// A record chosen elsewhere (an inspector's "Property" list, a rename, an
// import) is selected in the project tree; a record without an item clears
// the tree's selection.
void SelectTreeItem(void*, void* record) {
  WINDOW* tree = Editor_Document().tree;
  if (!Window_IsValid(tree)) return;
  TREEITEM* item = record ? OrvexPlugin_elementItem(record) : nullptr;
  if (!item) {
    Tree_ClearSelection(tree);
    return;
  }
  Tree_SelectItem(item, 1);
  Tree_ShowItem(item);
}

void ShowInScriptInspector(void*, RuntimeExpression*) {
  if (MultilineScriptInspectorWindow* inspector = OrvexPlugin_scriptInspector()) inspector->refresh();
}

// A variable or MIDI output shown in the mapping inspectors replaces the
// inspected script and resource.
void ClearOtherViews(void*) {
  OrvexPluginState& s = OrvexPlugin_State();
  s.inspectedScript = nullptr;
  s.inspectedResource = nullptr;
}

}  // namespace

void OrvexPlugin_showDockPage(uint32_t page, uint32_t control) {
  EditorDocument& doc = Editor_Document();
  OrvexPluginState& s = OrvexPlugin_State();
  WINDOW* mapping = OrvexPlugin_Live(s.mappingDock, s.mappingDockSerial);
  if (page == ORVEX_PAGE_EXPRESSION) {
    if (Window_IsValid(doc.dockRoot)) Dock_ShowGroup(doc.dockRoot, int32_t(ORVEX_DOCK_GROUP_EXPR));
    mapping = OrvexPlugin_Live(s.mappingDock, s.mappingDockSerial);
    if (mapping) Dock_ShowGroup(mapping, int32_t(ORVEX_DOCK_GROUP_EXPR));
  } else if (page == ORVEX_PAGE_MIDI) {
    // The MIDI frame lives in the mapping dock, which comes forward too.
    if (mapping) Dock_ShowWindow(mapping);
    if (WINDOW* midi = OrvexPlugin_Live(s.midiFrame, s.midiFrameSerial)) Dock_ShowWindow(midi);
  } else if (page == ORVEX_PAGE_SCRIPT) {
    if (WINDOW* script = OrvexPlugin_Live(s.scriptFrame, s.scriptFrameSerial)) Dock_ShowWindow(script);
  }
  if (control != ORVEX_FOCUS_CODE && control != ORVEX_FOCUS_EXPRESSION) return;
  MultilineScriptInspectorWindow* inspector = OrvexPlugin_scriptInspector();
  if (!inspector) return;
  WINDOW* target = control == ORVEX_FOCUS_CODE ? inspector->code : inspector->expression;
  if (Window_IsValid(target) && Window_IsVisible(target)) Window_SetFocus(target, 0);
}

void OrvexPlugin_installServices() {
  EditorObjectServices& services = Editor_ObjectServices();
  services.showScript = ShowScript;
  services.showResource = ShowResource;
  services.showDockPage = ShowDockPage;
  services.renameExpression = RenameExpression;
  services.renameScript = RenameScript;
  services.editResource = EditResource;

  MappingHooks& hooks = Mapping_Hooks();
  hooks.user = nullptr;
  hooks.localAddress = LocalAddress;
  hooks.selectTreeItem = SelectTreeItem;
  hooks.showInScriptInspector = ShowInScriptInspector;
  hooks.clearOtherViews = ClearOtherViews;
}

void OrvexPlugin_removeServices() { Mapping_Hooks() = MappingHooks(); }
