// Shared mapping helpers: the runtime and its project root, owner paths,
// record liveness and the shown records.
#include <algorithm>
#include <unordered_map>

#include "controls/combo.h"
#include "controls/control.h"
#include "controls/tree.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/mapping_internal.h"
#include "darurivoze/orvexplugin/mapping_testing.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "graphics/label.h"
#include "platform/parse.h"
#include "window/xml_window.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "runtime/script.h"
#include "script/code.h"

namespace mapping {

ControllerRuntime* Runtime() {
  EditorDocument& doc = Editor_Document();
  ControllerRuntime* runtime = Window_IsValid(doc.root) ? Runtime_FromWindow(doc.root) : nullptr;
  return runtime ? runtime : OrvexPlugin_RunningRuntime();
}

OBJECT* ProjectRoot() {
  ControllerRuntime* runtime = Runtime();
  return runtime ? runtime->rootObject : nullptr;
}

bool IsProjectRoot(const OBJECT* object) { return object && object == ProjectRoot(); }

int32_t WriteOwnerPath(OBJECT* owner, string* out) {
  if (!owner || IsProjectRoot(owner)) return 0;
  WINDOW* w = owner;
  EditorDocument& doc = Editor_Document();
  if (!Window_IsValid(w) || w == doc.root) return 0;
  const int32_t depth = Window_WriteXmlPath(w, out, doc.root);
  return depth > 0 ? depth : 0;
}

namespace {

struct OwnerSearch {
  const void* record;
  int32_t kind;  // 0 variable, 1 MIDI output, 2 script
  OBJECT* found;
};

bool Holds(OBJECT* object, const void* record, int32_t kind) {
  switch (kind) {
    case 0:
      for (RuntimeExpression* v = object->variables.first; v; v = v->next) {
        if (v == record) return true;
      }
      return false;
    case 1:
      for (CUSTOMMIDI* m = object->midiOutputs.first; m; m = m->next) {
        if (m == record) return true;
      }
      return false;
    default:
      for (SCRIPT* s = object->scripts.first; s; s = s->next) {
        if (s == record) return true;
      }
      return false;
  }
}

int32_t SearchProc(OBJECT* object, void* user) {
  auto* search = static_cast<OwnerSearch*>(user);
  if (!search->found && Holds(object, search->record, search->kind)) search->found = object;
  return 0;
}

// The records the runtime reported, with the owner each was reported with:
// a report of a record's removal takes it out again, so an entry always
// names a live record and its owner, and the owner is found without a walk
// over the whole object tree. Records never reported yet (a widget's own
// variable before its first change) are found by the walk.
struct KnownRecord {
  int32_t kind = 0;
  OBJECT* owner = nullptr;
  uint64_t serial = 0;
};

std::unordered_map<const void*, KnownRecord>& KnownRecords() {
  static std::unordered_map<const void*, KnownRecord> records;
  return records;
}

uint64_t g_ownerWalks = 0;

// The reported owner of a record of that kind while it lives in the
// project's runtime, else null.
OBJECT* KnownOwner(const void* record, int32_t kind) {
  auto found = KnownRecords().find(record);
  if (found == KnownRecords().end() || found->second.kind != kind) return nullptr;
  OBJECT* owner = found->second.owner;
  if (!Window_IsAlive(owner, found->second.serial)) return nullptr;
  OBJECT* root = ProjectRoot();
  if (!root || (owner != root && Runtime_OfObject(owner) != Runtime_OfObject(root))) return nullptr;
  return owner;
}

// The widget the editor made last, when it holds the record: a widget
// being made shows its own variable before the runtime reported it (a
// paste selects every widget it makes), and a walk over every object for
// each would cost the whole project's size per widget.
OBJECT* LastMadeOwner(const void* record, int32_t kind, OBJECT* root) {
  WINDOW* made = Editor_Document().lastCreatedObject();
  OBJECT* object = made ? Object_From(made) : nullptr;
  if (!object || Runtime_OfObject(object) != Runtime_OfObject(root)) return nullptr;
  return Holds(object, record, kind) ? object : nullptr;
}

OBJECT* FindOwner(const void* record, int32_t kind) {
  if (!record) return nullptr;
  OBJECT* root = ProjectRoot();
  if (!root) return nullptr;
  if (OBJECT* owner = KnownOwner(record, kind)) return owner;
  if (OBJECT* owner = LastMadeOwner(record, kind, root)) return owner;
  ++g_ownerWalks;
  OwnerSearch search{record, kind, nullptr};
  Runtime_WalkObjects(root, SearchProc, &search);
  return search.found;
}

}  // namespace

}  // namespace mapping

void Mapping_noteRecord(const void* record, int32_t kind, OBJECT* owner, int32_t removed) {
  if (!record) return;
  if (removed || !owner || !Window_IsValid(owner)) {
    mapping::KnownRecords().erase(record);
    return;
  }
  mapping::KnownRecords()[record] = mapping::KnownRecord{kind, owner, Window_GetSerial(owner)};
}

void Mapping_forgetRecords() { mapping::KnownRecords().clear(); }

uint64_t Mapping_ownerWalks() { return mapping::g_ownerWalks; }

namespace mapping {

OBJECT* KnownOwnerOf(const void* record, int32_t kind) { return record ? KnownOwner(record, kind) : nullptr; }

OBJECT* OwnerOfExpression(const RuntimeExpression* v) { return FindOwner(v, 0); }
OBJECT* OwnerOfCustomMidi(const CUSTOMMIDI* m) { return FindOwner(m, 1); }
OBJECT* OwnerOfScript(const SCRIPT* s) { return FindOwner(s, 2); }

string* DoText() { return &Editor_Document().doText; }
string* UndoText() { return &Editor_Document().undoText; }

void ClearTexts() {
  DoText()->clear();
  UndoText()->clear();
}

void RunAction(const char* label) {
  EditorDocument& doc = Editor_Document();
  if (doc.doText.length == 0) return;
  // The action machinery copies the texts before it runs anything.
  doc.doAction(label, &doc.doText, &doc.undoText);
}

uint32_t Hash(const char* text) { return Editor_hashName(text); }

int32_t ParseInt(const char* text, int32_t minimum, int32_t maximum, int32_t fallback) {
  int32_t value = fallback;
  if (!text) return std::clamp(fallback, minimum, maximum);
  String_ParseInt(text, &value, minimum, maximum, fallback);
  return std::clamp(value, minimum, maximum);
}

void TextOf(WINDOW* window, string* out) {
  out->clear();
  if (Window_IsValid(window)) Window_GetText(window, out);
}

int32_t TextWidth(const char* text) {
  svPomelBridge::FontMetrics metrics = svPomelBridge::FontMetrics_Create(12);
  return svPomelBridge::FontMetrics_MeasureText(metrics, text).width;
}

int32_t LabelWidth(const char* const* texts, int32_t count) {
  std::vector<std::string> all;
  for (int32_t i = 0; i < count; i++) all.emplace_back(texts[i]);
  svPomelBridge::FontMetrics metrics = svPomelBridge::FontMetrics_Create(12);
  return svPomelBridge::FontMetrics_MeasureLargest(metrics, all).width;
}

int32_t RowHeight() {
  svPomelBridge::FontMetrics metrics = svPomelBridge::FontMetrics_Create(12);
  return svPomelBridge::FontMetrics_LineHeight(metrics) + 8;
}

MappingInspectorWindow* FindInspector(const char* name) {
  const uint32_t id = Hash(name);
  EditorDocument& doc = Editor_Document();
  WINDOW* roots[3] = {doc.dockRoot, doc.mainWindow, Window_GetDesktop()};
  for (WINDOW* root : roots) {
    if (!Window_IsValid(root)) continue;
    if (auto* found = dynamic_cast<MappingInspectorWindow*>(Window_FindById(root, id))) return found;
  }
  return nullptr;
}

void SelectTreeItem(void* record) {
  MappingHooks& hooks = Mapping_Hooks();
  if (hooks.selectTreeItem) {
    hooks.selectTreeItem(hooks.user, record);
    return;
  }
  EditorDocument& doc = Editor_Document();
  if (!Window_IsValid(doc.tree)) return;
  TREEITEM* item = TreeItem_FindByData(Tree_GetRootItem(doc.tree), reinterpret_cast<intptr_t>(record));
  if (item) {
    Tree_SelectItem(item, 1);
  } else {
    Tree_ClearSelection(doc.tree);
  }
}

// A "Property" choice: the record is taken only while it is one of the
// live records of an object.
void ShowChosenRecord(COMBOITEM* item, bool midiOutput) {
  if (!item) return;
  void* record = ComboItem_GetData(item);
  if (midiOutput) {
    auto* m = static_cast<CUSTOMMIDI*>(record);
    if (!mapping::OwnerOfCustomMidi(m)) return;
    Mapping_showCustomMidi(m);
    ShowInInspectors(nullptr, Mapping_shownCustomMidi());
  } else {
    auto* v = static_cast<RuntimeExpression*>(record);
    if (!mapping::OwnerOfExpression(v)) return;
    Mapping_showExpression(v);
    ShowInInspectors(Mapping_shownExpression(), nullptr);
  }
  mapping::SelectTreeItem(record);
}

void ShowInInspectors(RuntimeExpression* variable, CUSTOMMIDI* output) {
  if (Mapping_viewsHeld()) return Mapping_noteListsStale();
  // Through their common window: each inspector shows what it maps.
  MappingInspectorWindow* inspectors[] = {FindInspector("OSCMappingInspector"), FindInspector("MIDIMappingInspector")};
  for (MappingInspectorWindow* inspector : inspectors) {
    if (inspector) inspector->showRecord(variable, output);
  }
}



}  // namespace mapping

void MIDIMapping_RefreshTriggerRule() {
  if (MappingInspectorWindow* inspector = mapping::FindInspector("MIDIMappingInspector")) inspector->showTriggerRule();
}

// The mapping inspectors' common window paints its scroll bars over its rows.
int32_t MappingInspectorWindow::onPaint(int32_t width, int32_t height) {
  ScrollBar_Paint(this, width, height);
  return 0;
}

// ---------------------------------------------------------------------------
// Liveness.

bool Mapping_isLiveExpression(OBJECT* owner, uint64_t serial, const RuntimeExpression* v) {
  if (!owner || !v || !Window_IsAlive(owner, serial)) return false;
  if (mapping::KnownOwnerOf(v, 0) == owner) return true;
  for (RuntimeExpression* r = owner->variables.first; r; r = r->next) {
    if (r == v) return true;
  }
  return false;
}

bool Mapping_isLiveCustomMidi(OBJECT* owner, uint64_t serial, const CUSTOMMIDI* m) {
  if (!owner || !m || !Window_IsAlive(owner, serial)) return false;
  if (mapping::KnownOwnerOf(m, 1) == owner) return true;
  for (CUSTOMMIDI* r = owner->midiOutputs.first; r; r = r->next) {
    if (r == m) return true;
  }
  return false;
}

bool Mapping_isLiveRecord(const void* record) {
  return mapping::OwnerOfExpression(static_cast<const RuntimeExpression*>(record)) ||
         mapping::OwnerOfCustomMidi(static_cast<const CUSTOMMIDI*>(record)) ||
         mapping::OwnerOfScript(static_cast<const SCRIPT*>(record));
}

// ---------------------------------------------------------------------------
// Shown records. The slots live in the plug-in's state; beside them the
// owner of the shown record is kept with its window serial, so a record
// that went (or an owner that died) is never read.

namespace {

void SetShown(MappingShownSlot* slot, const void* record, OBJECT* owner) {
  slot->record = owner ? record : nullptr;
  slot->owner = owner;
  slot->serial = owner ? Window_GetSerial(owner) : 0;
}

}  // namespace

OBJECT* mapping::ShownOwner() {
  const OrvexPluginState& state = OrvexPlugin_State();
  if (state.shownVariable.record) return state.shownVariable.owner;
  if (state.shownMidiOutput.record) return state.shownMidiOutput.owner;
  return nullptr;
}

MappingHooks& Mapping_Hooks() {
  static MappingHooks hooks;
  return hooks;
}

namespace {

// The script inspector's expression view follows the shown variable (it
// reads the inspected references when it refreshes).
void UpdateScriptView(RuntimeExpression* v) {
  MappingHooks& hooks = Mapping_Hooks();
  if (hooks.clearOtherViews) hooks.clearOtherViews(hooks.user);
  if (Mapping_viewsHeld()) {
    Mapping_noteScriptViewStale();
    return;
  }
  if (hooks.showInScriptInspector) hooks.showInScriptInspector(hooks.user, v);
}

struct HeldViews {
  bool held = false;
  bool lists = false;
  bool script = false;
};

HeldViews& Held() {
  static HeldViews held;
  return held;
}

}  // namespace

void Mapping_holdViews() { Held().held = true; }

bool Mapping_viewsHeld() { return Held().held; }

void Mapping_noteListsStale() {
  if (Held().held) Held().lists = true;
}

void Mapping_noteScriptViewStale() {
  if (Held().held) Held().script = true;
}

void Mapping_releaseViews() {
  HeldViews& held = Held();
  if (!held.held) return;
  const bool lists = held.lists;
  const bool script = held.script;
  held = HeldViews();
  if (lists) {
    // The pages show the record current now, as the last show call left it.
    RuntimeExpression* v = Mapping_shownExpression();
    mapping::ShowInInspectors(v, v ? nullptr : Mapping_shownCustomMidi());
  }
  if (script) {
    MappingHooks& hooks = Mapping_Hooks();
    if (hooks.showInScriptInspector) hooks.showInScriptInspector(hooks.user, Mapping_shownExpression());
  }
  // The change may have taken away or brought back what is selected, or
  // changed a default target: the "Default Target" rows follow.
  for (const char* name : {"OSCMappingInspector", "MIDIMappingInspector"}) {
    if (MappingInspectorWindow* inspector = mapping::FindInspector(name)) inspector->refreshDefaultTarget();
  }
}

OBJECT* Mapping_reportedOwner(const void* record, int32_t kind) { return mapping::KnownOwnerOf(record, kind); }

RuntimeExpression* Mapping_shownExpression() {
  OrvexPluginState& state = OrvexPlugin_State();
  RuntimeExpression* v = state.inspectedVariable;
  if (!v) return nullptr;
  const MappingShownSlot& shown = state.shownVariable;
  if (v == shown.record && Mapping_isLiveExpression(shown.owner, shown.serial, v)) return v;
  OBJECT* owner = mapping::OwnerOfExpression(v);
  if (!owner) {
    state.inspectedVariable = nullptr;
    SetShown(&state.shownVariable, nullptr, nullptr);
    return nullptr;
  }
  SetShown(&state.shownVariable, v, owner);
  return v;
}

CUSTOMMIDI* Mapping_shownCustomMidi() {
  OrvexPluginState& state = OrvexPlugin_State();
  CUSTOMMIDI* m = state.inspectedMidiOutput;
  if (!m) return nullptr;
  const MappingShownSlot& shown = state.shownMidiOutput;
  if (m == shown.record && Mapping_isLiveCustomMidi(shown.owner, shown.serial, m)) return m;
  OBJECT* owner = mapping::OwnerOfCustomMidi(m);
  if (!owner) {
    state.inspectedMidiOutput = nullptr;
    SetShown(&state.shownMidiOutput, nullptr, nullptr);
    return nullptr;
  }
  SetShown(&state.shownMidiOutput, m, owner);
  return m;
}

void Mapping_showExpression(RuntimeExpression* v) {
  OrvexPluginState& state = OrvexPlugin_State();
  OBJECT* owner = mapping::OwnerOfExpression(v);
  if (!owner) v = nullptr;
  SetShown(&state.shownVariable, v, owner);
  state.inspectedVariable = v;
  state.inspectedMidiOutput = nullptr;
  state.inspectedScript = nullptr;
  state.inspectedResource = nullptr;
  UpdateScriptView(v);
}

void Mapping_showCustomMidi(CUSTOMMIDI* m) {
  OrvexPluginState& state = OrvexPlugin_State();
  OBJECT* owner = mapping::OwnerOfCustomMidi(m);
  if (!owner) m = nullptr;
  SetShown(&state.shownMidiOutput, m, owner);
  state.inspectedMidiOutput = m;
  state.inspectedVariable = nullptr;
  state.inspectedScript = nullptr;
  state.inspectedResource = nullptr;
  UpdateScriptView(nullptr);
}
