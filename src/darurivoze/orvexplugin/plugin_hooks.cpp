// The runtime's host hooks: one project-tree item per element, kept in
// step with every creation, change, rename and removal the runtime
// reports, the errors list of the elements that do not compile, and the
// inspected references.
#include "darurivoze/orvexplugin/plugin_hooks.h"

#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "controls/codeeditor.h"
#include "controls/tree.h"
#include "darurivoze/editor_canvas.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/mapping_internal.h"
#include "darurivoze/orvexplugin/mapping_midi.h"
#include "darurivoze/orvexplugin/mapping_osc.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_device.h"
#include "darurivoze/orvexplugin/plugin_dialogs.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/orvexplugin/plugin_tree.h"
#include "darurivoze/orvexplugin/script_inspector.h"  // Mapping_showScript, Mapping_showResource
#include "graphics/aged_cache.h"
#include "graphics/resources.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/project_resources.h"
#include "runtime/runtime.h"
#include "runtime/runtime_windows.h"
#include "runtime/script.h"

namespace {



Resource* Icon(const char* name) { return OrvexPlugin_treeIcon(name); }

void SetIcons(TREEITEM* item, const char* icon, const char* icon2) {
  if (!item) return;
  Resource* a = Icon(icon);
  Resource* b = icon2 == icon ? a : Icon(icon2);
  TreeItem_SetIconResources(item, a, b);
  if (a) Resources_Release(a);
  if (b && b != a) Resources_Release(b);
}

void SetText(TREEITEM* item, const string* text) {
  if (item) TreeItem_SetText(item, text);
}

WINDOW* Tree() {
  WINDOW* tree = Editor_Document().tree;
  return Window_IsValid(tree) ? tree : nullptr;
}



// The parent item of a record owned by the object: "Project" for the
// root object's (and for a record without a live owner), else the owner's.
// A widget that has no item yet (one being made or read reports its
// variables while it takes its attributes, before it reports itself) gives
// none: its records get their items under it when it reports them again
// after its own item is made.
TREEITEM* OwnerItem(OBJECT* owner) {
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  if (owner && owner != runtime.rootObject && Window_IsValid(owner)) {
    return Editor_Document().getTreeItem(owner);
  }
  return OrvexPlugin_projectItem();
}

OrvexPluginState& State() { return OrvexPlugin_State(); }

// The script inspector's code editor, while the inspector lives.
WINDOW* ScriptCodeEditor() {
  OrvexPluginState& s = OrvexPlugin_State();
  WINDOW* inspector = OrvexPlugin_Live(s.scriptInspector, s.scriptInspectorSerial);
  if (!inspector) return nullptr;
  std::vector<WINDOW*> stack{inspector};
  while (!stack.empty()) {
    WINDOW* w = stack.back();
    stack.pop_back();
    if (w != inspector && w->windowClass && std::strcmp(w->windowClass->text.c_str(), "CODEEDITOR") == 0) return w;
    for (WINDOW* c = w->first; c; c = c->next) stack.push_back(c);
  }
  return nullptr;
}

void ScriptShow(SCRIPT* script) { Mapping_showScript(script); }
void ResourceShow(ResourceEntry* resource) { Mapping_showResource(resource); }

TREEITEM* InsertWindowItem(WINDOW* window, TREEITEM* parent, const char* icon, const char* icon2, EditorObject* type) {
  WINDOW* tree = Tree();
  if (!tree) return nullptr;
  dstring text(64);
  Window_GetText(window, &text);
  Resource* a = Icon(icon);
  Resource* b = icon2 == icon ? a : Icon(icon2);
  TREEITEM* item = Tree_InsertItemResources(tree, &text, a, b, parent, 0, reinterpret_cast<intptr_t>(type),
                                            nullptr, nullptr);
  if (a) Resources_Release(a);
  if (b && b != a) Resources_Release(b);
  return item;
}

// Creates the editor item of a window with its tree item; on failure the
// tree item goes again. The item, or null (also when the window died).
EditorItem* CreateWindowItem(WINDOW* window, TREEITEM* parent, const char* icon, const char* icon2,
                             EditorObject* type, int32_t kind) {
  const uint64_t serial = Window_GetSerial(window);
  TREEITEM* treeItem = InsertWindowItem(window, parent, icon, icon2, type);
  if (!Window_IsAlive(window, serial)) {
    if (treeItem && treeItem->tree) Tree_DeleteItem(treeItem);
    return nullptr;
  }
  const uint64_t treeSerial = treeItem ? treeItem->serial : 0;
  EditorItem* item = Editor_Document().createItem(window, type, treeItem, kind);
  if (!item || !Editor_IsLiveItem(item) || Editor_ItemOf(window) != item) {
    if (treeItem && treeItem->tree && treeItem->serial == treeSerial && Editor_ItemOf(window) == nullptr) {
      Tree_DeleteItem(treeItem);
    }
    return nullptr;
  }
  return item;
}

// The nearest sibling of the same kind after the window, else before it.
WINDOW* NeighbourOfKind(WINDOW* window, uint32_t kind) {
  for (WINDOW* w = window->next; w; w = w->next) {
    if (Window_IsOfClass(w, kind)) return w;
  }
  for (WINDOW* w = window->previous; w; w = w->previous) {
    if (Window_IsOfClass(w, kind)) return w;
  }
  return nullptr;
}

void SelectTreeItemOf(WINDOW* window) {
  if (TREEITEM* item = Editor_Document().getTreeItem(window)) Tree_SelectItem(item, 0);
}

// Reports held while a project file is read and its load passes run. The
// runtime reports a record
// several times as it reads it (declared, given its expression, its
// attributes read, compiled again, the whole project told again), and each
// report would set the record's tree item, its errors-list entry and the
// inspectors anew. While held, a report only gives a new record its item (in
// the place and order it would have had) and notes the record; the release
// brings every noted record up to date once, from what it holds then. A
// removal is never held: the record is about to be freed.
enum RecordKind : uint8_t { kVariableRecord, kMidiOutputRecord, kScriptRecord, kResourceRecord };

struct HeldReports {
  bool held = false;
  std::vector<std::pair<void*, RecordKind>> order;        // first report first
  std::unordered_map<const void*, RecordKind> noted;      // the records still to bring up to date
};

HeldReports& Held() {
  static HeldReports held;
  return held;
}

int64_t g_recordRefreshes = 0;

bool HoldReport(void* element, RecordKind kind) {
  HeldReports& held = Held();
  if (!held.held && Editor_Document().loadingMode != EDITOR_LOADING_FILE) return false;
  auto [at, added] = held.noted.emplace(element, kind);
  if (added) {
    held.order.emplace_back(element, kind);
  } else if (at->second != kind) {
    // Another record at the address of one removed while held.
    at->second = kind;
    held.order.emplace_back(element, kind);
  }
  return true;
}

void ForgetHeldReport(const void* element) { Held().noted.erase(element); }

}  // namespace


void OrvexPlugin_selectScriptDockItem() {
  WINDOW* tree = Tree();
  const void* shown = OrvexPlugin_scriptDockElement();
  TREEITEM* item = shown ? OrvexPlugin_elementItem(shown) : nullptr;
  if (!tree || !item) return;
  TREEITEM* selected = Tree_GetSelectedItem(tree, 0);
  if (selected == item && Tree_GetSelectionCount(tree) == 1) return;
  if (selected) {
    auto* held = reinterpret_cast<EditorItem*>(TreeItem_GetData(selected));
    if (Editor_IsLiveItem(held) && !dynamic_cast<EditorRecord*>(held)) return;
  }
  Tree_SelectItem(item, 1);
}

// ---------------------------------------------------------------------------
// Windows.

namespace {

// The mapping pages that show a record of a dying object empty, as the
// OBJECT page does with its widget: no edit made there afterwards goes to
// a record that went. The object's own variables go with it without a
// report of their own, so the shown slots are compared with it by address
// (nothing of theirs is read).
void ForgetShownRecordsOf(OBJECT* object) {
  OrvexPluginState& s = State();
  if (s.shownVariable.record && s.shownVariable.owner == object) {
    Mapping_showExpression(nullptr);
    OSCMapping_showExpression(nullptr);
    MIDIMapping_showExpression(nullptr);
  }
  if (s.shownMidiOutput.record && s.shownMidiOutput.owner == object) {
    Mapping_showCustomMidi(nullptr);
    s.inspectedMidiOutput = nullptr;
    OSCMapping_showExpression(nullptr);
    MIDIMapping_showCustomMidi(nullptr);
  }
}

}  // namespace

void OrvexPlugin_onObjectChanged(OBJECT* object, void*, int32_t removed) {
  WINDOW* window = object;
  if (!Window_IsValid(window)) return;
  EditorDocument& doc = Editor_Document();
  EditorItem* item = Editor_ItemOf(window);
  if (removed) {
    // A dying window gets nothing new; its record goes.
    if (item) Editor_DestroyItem(item);
    ForgetShownRecordsOf(object);
    return;
  }
  if (!item) {
    EditorObject* type = doc.objects.find(window->windowClass ? window->windowClass->text.c_str() : nullptr);
    // A class without a type handler of its own is edited as a plain
    // runtime object.
    if (!type) type = Editor_OrvexObject();
    item = CreateWindowItem(window, doc.getTreeItem(Window_GetParent(window)), "editor/editor_object",
                            "editor/editor_object", type, EDITOR_KIND_OBJECT);
    if (!item) return;
  }
  if (item->treeItem) {
    TreeItem_SetCheckBox(item->treeItem, 1);
    TreeItem_SetChecked(item->treeItem, (object->objectFlags & OBJECT_ENABLED) ? 1 : 0);
  }
  doc.setItemLocked(window, (object->objectFlags & OBJECT_GROUP) ? 1 : 0);
  // Inspectors of the object's elements.
  if (RuntimeExpression* shown = Mapping_shownExpression()) {
    if (shown->ownerObject == object) {
      OSCMapping_showExpression(shown);
      MIDIMapping_showExpression(shown);
    }
  }
  if (CUSTOMMIDI* output = State().inspectedMidiOutput) {
    if (output->ownerObject == object) MIDIMapping_showCustomMidi(output);
  }
  if (SCRIPT* script = State().inspectedScript) {
    // Showing the inspected script again refreshes the script inspector.
    if (script->ownerObject == object) ScriptShow(script);
  }
}

void OrvexPlugin_onInterfaceChanged(WINDOW* window, void*, int32_t removed) {
  if (!Window_IsValid(window)) return;
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  EditorItem* item = Editor_ItemOf(window);
  if (!removed) {
    if (!item) {
      item = CreateWindowItem(window, OrvexPlugin_projectItem(), "editor/container_open", "editor/container_close",
                              Editor_InterfaceObject(), EDITOR_KIND_CONTAINER);
      if (!item) return;
      if (item->treeItem) TreeItem_SetCheckBox(item->treeItem, 0);
      // A page made by the user is shown; the pages of a project file keep
      // the visibility the file gives them, and the page it shows becomes
      // current once it is read (afterLoad).
      if (Window_IsValid(window) && Editor_Document().loadingMode != EDITOR_LOADING_FILE) {
        runtime.switchInterface(window);
      }
    }
    return;
  }
  if (WINDOW* neighbour = NeighbourOfKind(window, RUNTIME_INTERFACE_TAG)) {
    SelectTreeItemOf(neighbour);
    if (Window_IsValid(neighbour)) runtime.switchInterface(neighbour);
  }
  if (EditorItem* gone = Editor_ItemOf(window)) Editor_DestroyItem(gone);
}

void OrvexPlugin_onTabChanged(WINDOW* window, void*, int32_t removed) {
  if (!Window_IsValid(window)) return;
  EditorDocument& doc = Editor_Document();
  if (!removed) {
    if (!Editor_ItemOf(window)) {
      EditorItem* item = CreateWindowItem(window, doc.getTreeItem(Window_GetParent(window)), "editor/container_open",
                                          "editor/container_close", Editor_TabObject(), EDITOR_KIND_CONTAINER);
      if (item && item->treeItem) TreeItem_SetCheckBox(item->treeItem, 0);
    }
    return;
  }
  if (WINDOW* neighbour = NeighbourOfKind(window, RUNTIME_TAB_TAG)) SelectTreeItemOf(neighbour);
  if (EditorItem* gone = Editor_ItemOf(window)) Editor_DestroyItem(gone);
}

void OrvexPlugin_onAliasChanged(WINDOW* window, void*, int32_t removed) {
  if (!Window_IsValid(window)) return;
  EditorDocument& doc = Editor_Document();
  EditorItem* item = Editor_ItemOf(window);
  if (removed) {
    if (item) Editor_DestroyItem(item);
    return;
  }
  if (!item) {
    item = CreateWindowItem(window, doc.getTreeItem(Window_GetParent(window)), "alias_object", "alias_object",
                            Editor_AliasObject(), EDITOR_KIND_OBJECT);
    if (!item) return;
    if (item->treeItem) TreeItem_SetCheckBox(item->treeItem, 0);
    item->kind = EDITOR_KIND_OBJECT;
  }
  OBJECTALIAS* alias = dynamic_cast<OBJECTALIAS*>(window);
  const bool resolved = alias && alias->target() != nullptr;
  SetIcons(item->treeItem, resolved ? "alias_object" : "quib_function_bad",
           resolved ? "alias_object" : "quib_function_bad");
}

// ---------------------------------------------------------------------------
// Records.

namespace {

// How a new record item takes part: its record becomes the inspected one
// of its kind always, or only when none is inspected; a resource's item has
// no check box.
constexpr uint32_t kAlwaysShown = 1;
constexpr uint32_t kShownWhenNone = 2;
constexpr uint32_t kNoCheckBox = 4;

// The record's item, made at its first report below parent (with the
// icon, empty until shown); a new item's record becomes *inspected as the
// flags say, and *adopted (when given) tells that it did.
template <typename Record>
TREEITEM* RecordItem(Record* record, EditorObject* type, TREEITEM* parent, const char* icon, Record** inspected,
                     uint32_t flags, bool* adopted = nullptr) {
  if (TREEITEM* item = OrvexPlugin_elementItem(record)) return item;
  if (!parent) return nullptr;
  TREEITEM* item = OrvexPlugin_insertRecordItem(record, type, parent, icon);
  if (!item) return nullptr;
  if (flags & kNoCheckBox) TreeItem_SetCheckBox(item, 0);
  if ((flags & kAlwaysShown) || !*inspected) {
    *inspected = record;
    if (adopted) *adopted = true;
  }
  return item;
}

// What a variable's item shows: icon, check box and text.
void ShowVariable(TREEITEM* item, RuntimeExpression* variable) {
  const char* icon = OrvexPlugin_variableIcon(variable);
  SetIcons(item, icon, icon);
  const bool function = (variable->symbol.flags & EVAL_FUNCTION) != 0;
  const bool checkBox = (variable->flags & VARIABLE_WIDGET_OUTPUT) || !function;
  TreeItem_SetCheckBox(item, checkBox ? 1 : 0);
  TreeItem_SetChecked(item, (variable->flags & VARIABLE_SEND) ? 1 : 0);
  dstring text(128);
  OrvexPlugin_variableText(variable, &text);
  SetText(item, &text);
}

// The item a variable of these kinds gets, made at its first report.
TREEITEM* VariableItem(RuntimeExpression* variable) {
  return RecordItem(variable, Editor_VariableObject(), OwnerItem(variable->ownerObject), nullptr,
                    &State().inspectedVariable, kAlwaysShown);
}

}  // namespace

void OrvexPlugin_onVariableChanged(RuntimeExpression* variable, void*, int32_t removed) {
  if (!variable) return;
  if (!removed && HoldReport(variable, kVariableRecord)) {
    // A new item shows the record as it is at once: the tree keeps its
    // items in order, and an item without its text and icon would have to
    // find its place again among all the others.
    if ((variable->flags & (VARIABLE_WIDGET_OUTPUT | VARIABLE_HEAP)) && !OrvexPlugin_elementItem(variable)) {
      if (TREEITEM* item = VariableItem(variable)) ShowVariable(item, variable);
    }
    return;
  }
  if (removed) ForgetHeldReport(variable);
  if (!removed) ++g_recordRefreshes;
  OrvexPlugin& plugin = OrvexPlugin_Instance();
  const uint32_t kinds = variable->flags & (VARIABLE_WIDGET_OUTPUT | VARIABLE_HEAP);
  const bool function = (variable->symbol.flags & EVAL_FUNCTION) != 0;
  const bool compiles = OrvexPlugin_variableCompiles(variable);
  const bool stopped = compiles && variable->symbol.code.stopped();
  const bool failing = !removed && kinds == VARIABLE_HEAP && (!compiles || stopped);
  {
    dstring path(64);
    if (failing) OrvexPlugin_elementPath(variable->ownerObject, variable->name.c_str(), &path);
    if (failing && stopped) path.append(ORVEX_STOPPED_NOTE);
    plugin.setErrorEntry(variable, Editor_VariableObject(), failing ? 1 : 0, path.c_str(),
                         function ? "quib_function_bad" : "quib_variable_bad");
  }
  if (removed) {
    // The slot is read as it stands: asked through Mapping_shownExpression,
    // a record already out of its owner's list reads as none.
    if (State().inspectedVariable == variable || State().shownVariable.record == variable) {
      Mapping_showExpression(nullptr);
      // The mapping pages empty with their record, as the OBJECT page does
      // with its widget: no edit there goes to a record that went.
      OSCMapping_showExpression(nullptr);
      MIDIMapping_showExpression(nullptr);
    }
    OrvexPlugin_forgetRenamed(variable);
    OrvexPlugin_deleteElementItem(variable);
    return;
  }
  if (kinds == 0) {
    if (Mapping_shownExpression() == variable) {
      Mapping_showExpression(variable);
      OSCMapping_showExpression(variable);
      MIDIMapping_showExpression(variable);
    }
    return;
  }
  if (!VariableItem(variable)) return;
  if (Mapping_shownExpression() == variable) Mapping_showExpression(variable);
  if (TREEITEM* item = OrvexPlugin_elementItem(variable)) ShowVariable(item, variable);
}

namespace {

void ShowMidiOutput(TREEITEM* item, CUSTOMMIDI* output) {
  const char* icon = OrvexPlugin_midiOutputCompiles(output) ? "quib_midi" : "quib_midi_bad";
  SetIcons(item, icon, icon);
  TreeItem_SetChecked(item, (output->flags & 1u) ? 1 : 0);
  TreeItem_SetCheckBox(item, 1);
  dstring text(128);
  OrvexPlugin_midiOutputText(output, &text);
  SetText(item, &text);
}

TREEITEM* MidiOutputItem(CUSTOMMIDI* output) {
  return RecordItem(output, Editor_MidiObject(), OwnerItem(output->ownerObject), nullptr,
                    &State().inspectedMidiOutput, kShownWhenNone);
}

}  // namespace

void OrvexPlugin_onMidiOutputChanged(CUSTOMMIDI* output, void*, int32_t removed) {
  if (!output) return;
  if (!removed && HoldReport(output, kMidiOutputRecord)) {
    if (!OrvexPlugin_elementItem(output)) {
      if (TREEITEM* item = MidiOutputItem(output)) ShowMidiOutput(item, output);
    }
    return;
  }
  if (removed) ForgetHeldReport(output);
  if (!removed) ++g_recordRefreshes;
  if (removed) {
    if (State().inspectedMidiOutput == output || State().shownMidiOutput.record == output) {
      Mapping_showCustomMidi(nullptr);
      State().inspectedMidiOutput = nullptr;
      MIDIMapping_showCustomMidi(nullptr);
    }
    OrvexPlugin_deleteElementItem(output);
    return;
  }
  if (!MidiOutputItem(output)) return;
  if (State().inspectedMidiOutput == output) Mapping_showCustomMidi(output);
  if (TREEITEM* item = OrvexPlugin_elementItem(output)) ShowMidiOutput(item, output);
}

namespace {

void ShowScript(TREEITEM* item, SCRIPT* script) {
  const char* icon = OrvexPlugin_scriptCompiles(script) ? "quib_midi" : "quib_midi_bad";
  SetIcons(item, icon, icon);
  TreeItem_SetChecked(item, (script->flags & SCRIPT_ENABLED) ? 1 : 0);
  TreeItem_SetCheckBox(item, 1);
  dstring text(64);
  text.set(script->name());
  SetText(item, &text);
}

// The script's item, made at its first report; adopted tells whether the
// SCRIPT dock took the script up then.
TREEITEM* ScriptItem(SCRIPT* script, bool* adopted) {
  return RecordItem(script, Editor_ScriptObject(), OwnerItem(script->ownerObject), nullptr, &State().inspectedScript,
                    kShownWhenNone, adopted);
}

// The SCRIPT dock took up a script that came (back, by an Undo or a Redo)
// while it showed none: its row becomes the tree's highlighted one, so
// that the two name the same script (and a click on the row that was
// highlighted shows that row's element again). A project being read
// leaves the tree's selection alone.
void SelectAdoptedScript(SCRIPT* script, bool adopted) {
  if (!adopted || State().inspectedScript != script || Editor_Document().loadingMode == EDITOR_LOADING_FILE) return;
  if (TREEITEM* item = OrvexPlugin_elementItem(script)) Tree_SelectItem(item, 1);
}

}  // namespace

void OrvexPlugin_onScriptChanged(SCRIPT* script, void*, int32_t removed) {
  if (!script) return;
  if (!removed && HoldReport(script, kScriptRecord)) {
    bool adopted = false;
    if (!OrvexPlugin_elementItem(script)) {
      if (TREEITEM* item = ScriptItem(script, &adopted)) {
        ShowScript(item, script);
        SelectAdoptedScript(script, adopted);
      }
    }
    return;
  }
  if (removed) ForgetHeldReport(script);
  if (!removed) ++g_recordRefreshes;
  OrvexPlugin& plugin = OrvexPlugin_Instance();
  const bool compiles = OrvexPlugin_scriptCompiles(script);
  const bool stopped = compiles && SCRIPT::stopped(script);
  const bool failing = !removed && (!compiles || stopped);
  {
    dstring path(64);
    if (failing) OrvexPlugin_elementPath(script->ownerObject, script->name(), &path);
    if (failing && stopped) path.append(ORVEX_STOPPED_NOTE);
    plugin.setErrorEntry(script, Editor_ScriptObject(), failing ? 1 : 0, path.c_str(), "quib_midi_bad");
  }
  if (removed) {
    if (State().inspectedScript == script) {
      // The code editor keeps one undo history per script, named by its
      // serial; a removed script's goes with it, and so does whatever the
      // process-wide cache keeps under that serial.
      if (WINDOW* editor = ScriptCodeEditor()) CodeEditor_DropUndoStack(editor, script->serial);
      AgedCache_Shared().erase(script->serial);
      ScriptShow(nullptr);
      State().inspectedScript = nullptr;
    }
    OrvexPlugin_forgetRenamed(script);
    OrvexPlugin_deleteElementItem(script);
    return;
  }
  bool adopted = false;
  if (!ScriptItem(script, &adopted)) return;
  if (State().inspectedScript == script) ScriptShow(script);
  TREEITEM* item = OrvexPlugin_elementItem(script);
  if (!item) return;
  SelectAdoptedScript(script, adopted);
  ShowScript(item, script);
}

namespace {

TREEITEM* ResourceItem(ResourceEntry* resource) {
  return RecordItem(resource, Editor_ResourceObject(), OrvexPlugin_resourcesItem(), "quib_param",
                    &State().inspectedResource, kShownWhenNone | kNoCheckBox);
}

}  // namespace

void OrvexPlugin_onResourceChanged(void* element, void*, int32_t removed) {
  ResourceEntry* resource = static_cast<ResourceEntry*>(element);
  if (!resource) return;
  if (!removed && HoldReport(resource, kResourceRecord)) {
    if (!OrvexPlugin_elementItem(resource)) {
      if (TREEITEM* item = ResourceItem(resource)) {
        dstring text(64);
        OrvexPlugin_resourceText(resource, &text);
        SetText(item, &text);
      }
    }
    return;
  }
  if (removed) ForgetHeldReport(resource);
  if (removed) {
    if (State().inspectedResource == resource) {
      ResourceShow(nullptr);
      State().inspectedResource = nullptr;
    }
    OrvexPlugin_deleteElementItem(resource);
    return;
  }
  ++g_recordRefreshes;
  dstring text(64);
  OrvexPlugin_resourceText(resource, &text);
  if (!ResourceItem(resource)) return;
  if (State().inspectedResource == resource) ResourceShow(resource);
  if (TREEITEM* item = OrvexPlugin_elementItem(resource)) SetText(item, &text);
}

void OrvexPlugin_holdRecordReports() { Held().held = true; }

void OrvexPlugin_releaseRecordReports() {
  HeldReports& held = Held();
  if (!held.held && held.order.empty()) return;
  // Taken out first: bringing a record up to date may report again.
  HeldReports noted = std::move(held);
  held = HeldReports();
  for (const auto& [element, kind] : noted.order) {
    auto at = noted.noted.find(element);
    if (at == noted.noted.end() || at->second != kind) continue;
    noted.noted.erase(at);
    switch (kind) {
      case kVariableRecord:
        OrvexPlugin_onVariableChanged(static_cast<RuntimeExpression*>(element), nullptr, 0);
        break;
      case kMidiOutputRecord:
        OrvexPlugin_onMidiOutputChanged(static_cast<CUSTOMMIDI*>(element), nullptr, 0);
        break;
      case kScriptRecord:
        OrvexPlugin_onScriptChanged(static_cast<SCRIPT*>(element), nullptr, 0);
        break;
      case kResourceRecord:
        OrvexPlugin_onResourceChanged(element, nullptr, 0);
        break;
    }
  }
}

int64_t OrvexPlugin_recordRefreshes() { return g_recordRefreshes; }

// An action's text reports each record it makes several times (made, read,
// compiled, the project told again), and each report would fill the tree
// item, the errors list and the mapping inspectors' lists anew, the lists
// from every record of the project: held as a file load holds them, every
// noted record and the inspectors are brought up to date once at its end.
void OrvexPlugin::beforeChange() {
  OrvexPluginState& s = State();
  if (s.changeDepth++ == 0) {
    WINDOW* shown = OrvexPlugin_Runtime().currentInterface;
    s.changeShown = Window_IsValid(shown) ? shown : nullptr;
    s.changeShownSerial = s.changeShown ? Window_GetSerial(s.changeShown) : 0;
    s.changeHistoryState = Editor_Document().history.currentSerial();
  }
  Mapping_holdViews();
  OrvexPlugin_holdRecordReports();
}

void OrvexPlugin::afterChange() {
  // A change that is refused or taken back leaves the history where it was:
  // the page shown before it is shown again (the pages it made showed
  // themselves, and their going a neighbour).
  OrvexPluginState& s = State();
  if (s.changeDepth > 0 && --s.changeDepth == 0) {
    ControllerRuntime& runtime = OrvexPlugin_Runtime();
    WINDOW* shown = s.changeShown;
    if (shown && Window_IsAlive(shown, s.changeShownSerial) && runtime.currentInterface != shown &&
        Editor_Document().history.currentSerial() == s.changeHistoryState) {
      runtime.switchInterface(shown);
    }
    s.changeShown = nullptr;
  }
  // A device text applied in parts keeps them held to its own end.
  if (OrvexPlugin_deviceViewsWait()) return;
  OrvexPlugin_releaseRecordReports();
  Mapping_releaseViews();
}

// ---------------------------------------------------------------------------
// The runtime switched interfaces.

namespace {

// The views show nothing, and the interface's item is selected.
void ShowInterface(WINDOW* interfaceWindow) {
  EditorItem* item = Editor_ItemOf(interfaceWindow);
  if (!item) return;
  ControllerRuntime* runtime = mapping::Runtime();
  if (runtime && runtime->currentInterface != interfaceWindow) {
    runtime->selectInterface(interfaceWindow, 0);
    runtime->sendCurrentInterface();
  }
  Mapping_showExpression(nullptr);
  Mapping_showCustomMidi(nullptr);
  Mapping_showScript(nullptr);
  Mapping_showResource(nullptr);
  OSCMapping_showExpression(nullptr);
  MIDIMapping_showExpression(nullptr);
  MIDIMapping_showCustomMidi(nullptr);
  if (!Editor_IsLiveItem(item) || !item->type) return;
  item->type->select(item, 1);
  if (Editor_IsLiveItem(item) && item->treeItem) Tree_SelectItem(item->treeItem, 1);
}

}  // namespace

void Mapping_onInterfaceSwitched(WINDOW* interfaceWindow) {
  // Nothing while the canvas is pressed or dragging.
  if (!Window_IsValid(interfaceWindow) || Editor_Document().dragFlags != EDITOR_DRAG_IDLE) return;
  // The runtime calls this hook from its own switch, and selecting the
  // interface's item switches again: the nested calls have nothing to add.
  OrvexPluginState& state = OrvexPlugin_State();
  if (state.switchingInterface) return;
  state.switchingInterface = true;
  ShowInterface(interfaceWindow);
  OrvexPlugin_State().switchingInterface = false;
}

// ---------------------------------------------------------------------------
// The table.

namespace {

void InterfaceSwitched(WINDOW* window) { Mapping_onInterfaceSwitched(window); }
// After the passes that follow device texts: the inspectors and the records
// the texts held (ApplyNow) catch up once; after a text applied in parts the
// frame hook brings them up to date a little later, in a frame of their own.
void ProjectReceived(void*) {
  if (!OrvexPlugin_deviceViewsWait()) {
    OrvexPlugin_releaseRecordReports();
    Mapping_releaseViews();
  }
  Mapping_onTriggerRuleChanged();
}

}  // namespace

void OrvexPlugin_fillHostHooks(RuntimeHostHooks* hooks) {
  if (!hooks) return;
  hooks->user = nullptr;
  hooks->onObjectChanged = OrvexPlugin_onObjectChanged;
  hooks->onInterfaceChanged = OrvexPlugin_onInterfaceChanged;
  hooks->onInterfaceSelected = InterfaceSwitched;
  hooks->onVariableChanged = OrvexPlugin_onVariableChanged;
  hooks->onMidiOutputChanged = OrvexPlugin_onMidiOutputChanged;
  hooks->onScriptChanged = OrvexPlugin_onScriptChanged;
  hooks->onResourceChanged = OrvexPlugin_onResourceChanged;
  hooks->onTabChanged = OrvexPlugin_onTabChanged;
  hooks->onAliasChanged = OrvexPlugin_onAliasChanged;
  hooks->onProjectReceived = ProjectReceived;
  hooks->projectReceivedUser = nullptr;
}
