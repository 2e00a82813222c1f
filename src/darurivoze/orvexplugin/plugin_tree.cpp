// The project tree's branches, record items, item texts and icons, the
// errors list and the helpers other parts use: the compile-state colour, the
// item order and the unique-name search.
#include "darurivoze/orvexplugin/plugin_tree.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "darurivoze/orvexplugin/plugin_testing.h"

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "bridge/midi_tables.h"
#include "controls/control.h"
#include "controls/dock.h"
#include "controls/frame.h"
#include "controls/tree.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_tree.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/tools_common.h"
#include "graphics/resources.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/project_resources.h"
#include "runtime/runtime.h"
#include "runtime/script.h"
#include "script/builtins.h"
#include "script/code.h"
#include "script/symbol.h"

namespace {

// A tree item followed by its serial.
struct HeldItem {
  TREEITEM* item = nullptr;
  uint64_t serial = 0;
  TREEITEM* get() const { return item && item->tree && item->serial == serial ? item : nullptr; }
  void set(TREEITEM* t) {
    item = t;
    serial = t ? t->serial : 0;
  }
};

HeldItem g_project, g_resources, g_internal;

EditorItem* ProjectRecord() {
  // Reachable for the program's life; never a heap record of the document.
  static EditorItem* record = new EditorItem();
  return record;
}

// The icons the tree's items took so far, each record held by name: every
// report of a record sets its item's icons again (several times an element
// while a project opens), and the resource manager finds a name by walking
// all its records. About twenty names are ever asked for.
struct HeldIcon {
  std::string name;
  Resource* resource = nullptr;
};

std::vector<HeldIcon>& HeldIcons() {
  static std::vector<HeldIcon>* held = new std::vector<HeldIcon>();
  return *held;
}

int64_t g_iconLookups = 0;

Resource* IconResource(const char* name) { return OrvexPlugin_treeIcon(name); }

TREEITEM* InsertBranch(WINDOW* tree, const char* text, const char* open, const char* close, TREEITEM* parent,
                       intptr_t data, intptr_t value) {
  Resource* icon = IconResource(open);
  Resource* icon2 = IconResource(close);
  TREEITEM* item = Tree_InsertItemResourcesText(tree, text, icon, icon2, parent, data, value);
  if (icon) Resources_Release(icon);
  if (icon2) Resources_Release(icon2);
  if (item) TreeItem_SetCheckBox(item, 0);
  return item;
}

WINDOW* LiveWindow(WINDOW* window) { return Window_IsValid(window) ? window : nullptr; }

}  // namespace

// The icon "orvexplugin/<name>", or an image with a folder of its own; a
// held record that lost its image (its source went away) is looked up again.
Resource* OrvexPlugin_treeIcon(const char* name) {
  if (!name) return nullptr;
  std::vector<HeldIcon>& held = HeldIcons();
  HeldIcon* slot = nullptr;
  for (HeldIcon& h : held) {
    if (h.name == name) {
      slot = &h;
      break;
    }
  }
  if (slot && slot->resource && slot->resource->bitmap()) return Resources_AddRef(slot->resource);
  ++g_iconLookups;
  Resource* found = nullptr;
  if (std::strchr(name, '/')) {
    found = Resources_Get(name);
  } else {
    cstring<96> full;
    full.printf("orvexplugin/%s", name);
    found = Resources_Get(full.c_str());
  }
  if (!found) return nullptr;
  if (!slot) {
    held.push_back(HeldIcon{name, nullptr});
    slot = &held.back();
  }
  if (slot->resource) Resources_Release(slot->resource);
  slot->resource = Resources_AddRef(found);
  return found;
}

int64_t OrvexPlugin_treeIconLookups() { return g_iconLookups; }

// ---------------------------------------------------------------------------
// Branches.

TREEITEM* OrvexPlugin_projectItem() { return g_project.get(); }
TREEITEM* OrvexPlugin_resourcesItem() { return g_resources.get(); }
TREEITEM* OrvexPlugin_internalItem() { return g_internal.get(); }
EditorItem* OrvexPlugin_projectRoot() { return ProjectRecord(); }

void OrvexPlugin_clearProjectRoot() {
  EditorItem* record = ProjectRecord();
  record->treeItem = nullptr;
  record->window = nullptr;
  record->windowSerial = 0;
}

void OrvexPlugin_buildProjectTree() {
  EditorDocument& doc = Editor_Document();
  WINDOW* tree = LiveWindow(doc.tree);
  if (!tree) return;
  Tree_SetCompare(tree, OrvexPlugin_treeCompare);
  EditorItem* record = ProjectRecord();
  TREEITEM* project = InsertBranch(tree, "Project", "quib_global_open", "quib_global_close", nullptr,
                                   reinterpret_cast<intptr_t>(record),
                                   reinterpret_cast<intptr_t>(static_cast<EditorObject*>(Editor_OrvexObject())));
  g_project.set(project);
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  record->document = &doc;
  record->window = runtime.rootObject;
  record->windowSerial = runtime.rootObject ? Window_GetSerial(runtime.rootObject) : 0;
  record->type = Editor_OrvexObject();
  record->treeItem = project;
  g_resources.set(InsertBranch(tree, "Resources", "quib_internal_open", "quib_internal_close", project, 0, 0));
  TREEITEM* internal = InsertBranch(tree, "Internal", "quib_internal_open", "quib_internal_close", nullptr, 0, 0);
  g_internal.set(internal);
  if (!internal) return;
  const intptr_t helpType = reinterpret_cast<intptr_t>(static_cast<EditorObject*>(Editor_ParserHelpObject()));
  Resource* icon = IconResource("quib_internal");
  for (SYMBOL* s = runtime.machine.globalScope.symbols.first; s; s = s->next) {
    if (!s->handler || !(s->flags & SYMBOL_CALLABLE) || s->key.length == 0) continue;
    TREEITEM* parent = g_internal.get();
    if (!parent) break;
    if (s->category && s->category[0]) {
      TREEITEM* category = nullptr;
      for (TREEITEM* c = TreeItem_GetFirstChild(parent); c; c = TreeItem_GetNext(c)) {
        if (std::strcmp(c->text, s->category) == 0) {
          category = c;
          break;
        }
      }
      if (!category) category = InsertBranch(tree, s->category, "quib_internal_open", "quib_internal_close", parent, 0, 0);
      if (category) parent = category;
    }
    TREEITEM* item = Tree_InsertItemResourcesText(tree, s->name(), icon, icon, parent, reinterpret_cast<intptr_t>(s),
                                                  helpType);
    if (item) TreeItem_SetCheckBox(item, 0);
  }
  if (icon) Resources_Release(icon);
}

// ---------------------------------------------------------------------------
// Errors list.

void OrvexPlugin_buildErrorsFrame() {
  EditorDocument& doc = Editor_Document();
  OrvexPlugin& plugin = OrvexPlugin_Instance();
  WINDOW* dockRoot = LiveWindow(doc.dockRoot);
  WINDOW* project = LiveWindow(doc.treePanel);
  if (!dockRoot) return;
  WINDOW* frame = Window_Create("FRAME", "ERRORS", WindowLayout_Of(0, 0, 0, 0, LAYOUT_STRETCH), dockRoot, 0,
                                [](WINDOW* w) {
                                  Frame_SetStyle(w, 0x240);
                                  Window_SetProc(w, OrvexPlugin_errorsProc, 1);
                                });
  if (!frame) return;
  plugin.errorsFrame = frame;
  WINDOW* tree = Window_Create("TREE", "", WindowLayout_Of(6, 6, 6, 6, LAYOUT_STRETCH), frame,
                               ORVEX_ERRORS_TREE_ID, [](WINDOW* w) {
                                 if (Resource* font = Resources_GetFont(nullptr, 11, 0)) {
                                   Window_SetFont(w, font);
                                   Resources_Release(font);
                                 }
                                 Tree_SetStyle(w, 0);
                                 Tree_SetCompare(w, OrvexPlugin_treeCompare);
                                 Tree_SetBackgroundColour(w, EDITOR_TREE_BACKGROUND_COLOUR);
                                 Tree_SetSelectionColour(w, EDITOR_TREE_SELECTION_COLOUR);
                                 Window_SetColor(w, EDITOR_TREE_TEXT_COLOUR);
                               });
  plugin.errorsTree = tree;
  if (project) {
    Dock_AddWindow(project, frame, 2, -1, 0);
    Dock_ShowWindow(project);
  }
  plugin.updateErrorTabs();
}

intptr_t OrvexPlugin_errorsProc(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  const intptr_t handled = Window_CallClassProc(frame, message, a, b, c);
  if (handled) return handled;
  if ((message != MSG_ITEM_SELECTED && message != MSG_ITEM_OPENED) || uint32_t(a) != 100 || !b) return 0;
  TREEITEM* item = reinterpret_cast<TREEITEM*>(b);
  EditorObject* type = reinterpret_cast<EditorObject*>(TreeItem_GetValue(item));
  void* data = reinterpret_cast<void*>(TreeItem_GetData(item));
  if (!data) return 0;
  const bool variable = type == Editor_VariableObject();
  const bool script = type == Editor_ScriptObject();
  if (!variable && !script) return 0;
  // The record must still be one of the project's.
  if (variable && !Tools_IsLiveVariable(static_cast<RuntimeExpression*>(data))) return 0;
  if (script && !Tools_IsLiveScript(static_cast<SCRIPT*>(data))) return 0;
  // The type handlers take the element's record: the one of its project-tree
  // item (so that item is selected too), else one made for this call.
  EditorItem* record = nullptr;
  if (TREEITEM* treeItem = OrvexPlugin_elementItem(data)) {
    EditorItem* held = reinterpret_cast<EditorItem*>(TreeItem_GetData(treeItem));
    EditorRecord* r = Editor_IsLiveItem(held) ? dynamic_cast<EditorRecord*>(held) : nullptr;
    if (r && r->record == data) record = r;
  }
  EditorRecord local;
  if (!record) {
    local.document = &Editor_Document();
    local.type = type;
    local.record = data;
    local.kind = EDITOR_KIND_OBJECT;
    record = &local;
  }
  if (message == MSG_ITEM_SELECTED) {
    type->select(record, 1);
  } else {
    type->openEditor(record);
  }
  return 1;
}

namespace {

// The errors list's entry of each element, by the element's address: every
// record a load reports asks for its entry, and a search of the list for
// each would cost the list's length each time.
std::unordered_map<const void*, HeldItem>& ErrorEntries() {
  static std::unordered_map<const void*, HeldItem> entries;
  return entries;
}

}  // namespace

TREEITEM* OrvexPlugin_errorEntry(const void* element) {
  WINDOW* tree = LiveWindow(OrvexPlugin_Instance().errorsTree);
  if (!tree || !element) return nullptr;
  auto found = ErrorEntries().find(element);
  if (found == ErrorEntries().end()) return nullptr;
  TREEITEM* entry = found->second.get();
  // An entry deleted with its list, or one of an earlier list, is gone.
  if (entry && static_cast<WINDOW*>(entry->tree) == tree && entry->data == reinterpret_cast<intptr_t>(element)) {
    return entry;
  }
  ErrorEntries().erase(found);
  return nullptr;
}

void OrvexPlugin::setErrorEntry(void* element, void* type, int32_t failing, const char* text, const char* icon) {
  if (!LiveWindow(errorsTree)) {
    errorsTree = nullptr;
    return;
  }
  TREEITEM* entry = OrvexPlugin_errorEntry(element);
  if (failing) {
    Resource* r = IconResource(icon);
    if (entry) {
      dstring t(64);
      t.set(text ? text : "");
      TreeItem_SetText(entry, &t);
      TreeItem_SetIconResources(entry, r, r);
    } else {
      entry = Tree_InsertItemResourcesText(errorsTree, text ? text : "", r, r, nullptr,
                                           reinterpret_cast<intptr_t>(element), reinterpret_cast<intptr_t>(type));
      if (entry) {
        ErrorEntries()[element].set(entry);
        TreeItem_SetCheckBox(entry, 0);
        ++errorCount;
        updateErrorTabs();
      }
    }
    if (r) Resources_Release(r);
  } else if (entry) {
    ErrorEntries().erase(element);
    Tree_DeleteItem(entry);
    if (errorCount > 0) --errorCount;
    updateErrorTabs();
  }
}

void OrvexPlugin::updateErrorTabs() {
  if (!LiveWindow(errorsFrame)) {
    errorsFrame = nullptr;
    return;
  }
  EditorDocument& doc = Editor_Document();
  WINDOW* project = LiveWindow(doc.treePanel);
  if (errorCount != 0) {
    if (project) DockNode_SetTitle(project, "PROJECT <!>");
    cstring<32> title;
    title.printf("ERRORS (%d)", errorCount);
    DockNode_SetTitle(errorsFrame, title.c_str());
  } else {
    if (project) DockNode_SetTitle(project, "PROJECT");
    DockNode_SetTitle(errorsFrame, "ERRORS");
  }
}

// ---------------------------------------------------------------------------
// Compile states, texts and icons.

bool OrvexPlugin_variableCompiles(RuntimeExpression* variable) {
  return variable && variable->symbol.code.status != PARSER_CODE_ERROR;
}

bool OrvexPlugin_midiOutputCompiles(CUSTOMMIDI* output) {
  if (!output) return false;
  for (int32_t i = 0; i < 3; ++i) {
    if (output->compiled[i].status == PARSER_CODE_ERROR) return false;
  }
  return true;
}

bool OrvexPlugin_scriptCompiles(SCRIPT* script) {
  if (!script) return false;
  if (script->functionSymbol.code.status == PARSER_CODE_ERROR) return false;
  if (script->triggerType == SCRIPT_ON_EXPRESSION && script->triggerSymbol.code.status == PARSER_CODE_ERROR) {
    return false;
  }
  return true;
}

void OrvexPlugin_variableText(RuntimeExpression* variable, string* out) {
  if (!out) return;
  out->clear();
  if (!variable) return;
  out->append(variable->name.c_str());
  if (variable->flags & VARIABLE_WIDGET_OUTPUT) return;
  const bool compiles = OrvexPlugin_variableCompiles(variable);
  const char colour[2] = {compiles ? ORVEX_TEXT_COLOUR_OK : ORVEX_TEXT_COLOUR_BAD, 0};
  out->append(colour);
  out->append("=");
  const bool function = (variable->symbol.flags & EVAL_FUNCTION) != 0;
  if (!function && compiles && variable->symbol.code.constant) {
    const char constant[2] = {ORVEX_TEXT_CONSTANT, 0};
    out->append(constant);
  }
  out->append(variable->expression.c_str());
}

const char* OrvexPlugin_variableIcon(RuntimeExpression* variable) {
  if (!variable) return "quib_variable";
  const bool send = (variable->flags & VARIABLE_SEND) != 0;
  if (variable->flags & VARIABLE_WIDGET_OUTPUT) return send ? "quib_param_send" : "quib_param";
  const bool compiles = OrvexPlugin_variableCompiles(variable);
  if (variable->symbol.flags & EVAL_FUNCTION) return compiles ? "quib_function" : "quib_function_bad";
  if (!compiles) return "quib_variable_bad";
  return send ? "quib_variable_send" : "quib_variable";
}

void OrvexPlugin_midiOutputText(CUSTOMMIDI* output, string* out) {
  if (!out) return;
  out->clear();
  if (!output) return;
  out->append(output->name());
  const char colour[2] = {OrvexPlugin_midiOutputCompiles(output) ? ORVEX_TEXT_COLOUR_OK : ORVEX_TEXT_COLOUR_BAD,
                          0};
  out->append(colour);
  const int32_t status = output->message & 0xFF;
  const char* shortName = Midi_StatusShortName(status);
  out->appendf("=(%02X) %s", status, shortName ? shortName : "");
}

void OrvexPlugin_resourceText(ResourceEntry* resource, string* out) {
  if (!out) return;
  out->clear();
  if (!resource) return;
  out->append(resource->name.c_str());
  if (resource->refused) {
    // Kept as read, never shown.
    out->append(" \x03" "refused");
  } else if (resource->bytes && resource->size > 0) {
    int32_t w = 0, h = 0;
    resource->pixelSize(&w, &h);
    out->appendf(" \x03%dx%d", w, h);
    const int32_t shift = resource->scaleShift;
    if (shift > 0 && shift < 31) out->appendf(" (%dx)", 1 << shift);
  } else {
    out->append(" \x03" "empty");
  }
}

void OrvexPlugin_elementPath(OBJECT* owner, const char* name, string* out) {
  if (!out) return;
  out->clear();
  if (!owner) {
    out->append(name ? name : "");
    return;
  }
  Parser_ScopePath(&owner->scope, name, out, '.', 0);
  // The project's own scope has no name: no separator in front.
  if (out->length > 0 && out->c_str()[0] == '.') {
    dstring rest(out->length + 1);
    rest.set(out->c_str() + 1);
    out->setString(&rest);
  }
}

// ---------------------------------------------------------------------------
// Item order.

namespace {

struct IconRank {
  const char* name;
  int32_t rank;
};

const IconRank kIconRanks[] = {
    {"quib_param", 1},           {"quib_param_send", 1},        {"quib_internal_variable", 2},
    {"quib_variable", 3},        {"quib_variable_bad", 3},      {"quib_variable_send", 3},
    {"quib_function", 4},        {"quib_function_bad", 4},      {"quib_midi", 5},
    {"quib_midi_bad", 5},        {"editor/container_close", 6}, {"editor/container_open", 6},
    {"editor/editor_object", 7}, {"quib_global_close", 8},      {"quib_global_open", 8},
    {"quib_internal", 9},        {"quib_internal_close", 9},    {"quib_internal_open", 9},
};
constexpr size_t kIconRankCount = sizeof(kIconRanks) / sizeof(kIconRanks[0]);

// The ranked icons' records, held so a comparison tests pointers instead of
// looking every icon up by name in the resource list (a project tree of n
// items makes about n log n comparisons while it opens). A held record that
// lost its image (its source went away) is looked up again.
Resource* g_rankIcons[kIconRankCount];

void HoldRankIcons() {
  for (size_t i = 0; i < kIconRankCount; ++i) {
    Resource*& held = g_rankIcons[i];
    if (held && held->bitmap()) continue;
    if (held) Resources_Release(held);
    held = IconResource(kIconRanks[i].name);
  }
}

}  // namespace

void OrvexPlugin_releaseTreeIcons() {
  for (Resource*& held : g_rankIcons) {
    if (held) Resources_Release(held);
    held = nullptr;
  }
  for (HeldIcon& h : HeldIcons()) {
    if (h.resource) Resources_Release(h.resource);
  }
  HeldIcons().clear();
}

int32_t OrvexPlugin_treeItemRank(Bitmap* icon) {
  if (!icon) return 0;
  HoldRankIcons();
  for (size_t i = 0; i < kIconRankCount; ++i) {
    if (g_rankIcons[i] && g_rankIcons[i]->bitmap() == icon) return kIconRanks[i].rank;
  }
  return 0;
}

int32_t OrvexPlugin_treeCompare(const char* textA, const char* textB, intptr_t, intptr_t, Bitmap* iconA,
                                Bitmap* iconB) {
  const int32_t a = OrvexPlugin_treeItemRank(iconA);
  const int32_t b = OrvexPlugin_treeItemRank(iconB);
  if (a != b) return a < b ? -1 : 1;
  return String_NaturalCompare(textA ? textA : "", textB ? textB : "");
}

// ---------------------------------------------------------------------------
// Unique names.

namespace {

// True when a variable, script or MIDI output of the owner other than skip
// has the base name, or the name is taken in the owner's scope.
bool NameTaken(OBJECT* owner, const char* base, const void* skip) {
  dstring other(64);
  for (RuntimeExpression* v = owner->variables.first; v; v = v->next) {
    if (v == skip) continue;
    Tools_BaseName(v->name.c_str(), &other);
    if (String_Compare(other.c_str(), base) == 0) return true;
  }
  for (SCRIPT* s = owner->scripts.first; s; s = s->next) {
    if (s == skip) continue;
    Tools_BaseName(Tools_ScriptFullName(s), &other);
    if (String_Compare(other.c_str(), base) == 0) return true;
  }
  for (CUSTOMMIDI* m = owner->midiOutputs.first; m; m = m->next) {
    if (m != skip && String_Compare(m->name(), base) == 0) return true;
  }
  return !Runtime_IsNameFree(&owner->scope, base, nullptr);
}

}  // namespace

// Refuses a text that is no identifier, an empty text and one whose length
// plus the reserved (parameter list) part reaches the limit; otherwise
// counts the trailing number up while the name is taken by another element
// than this one, for at most 1001 names within the limit. The element's own
// base name is free for it, though its symbol holds it in the scope.
int32_t OrvexPlugin_makeUniqueName(OBJECT* owner, const void* element, const char* text, int32_t limit,
                                   int32_t reserved, string* result) {
  if (!owner || !text || !result) return 0;
  if (!text[0] || !Parser_IsIdentifier(text)) return 0;
  dstring selfBase(64);
  for (RuntimeExpression* v = owner->variables.first; v && element; v = v->next) {
    if (v == element) Tools_BaseName(v->name.c_str(), &selfBase);
  }
  for (SCRIPT* s = owner->scripts.first; s && element; s = s->next) {
    if (s == element) Tools_BaseName(Tools_ScriptFullName(s), &selfBase);
  }
  for (CUSTOMMIDI* m = owner->midiOutputs.first; m && element; m = m->next) {
    if (m == element) selfBase.set(m->name());
  }
  const auto fits = [&](const string* s) { return int64_t(reserved) + s->length < int64_t(limit); };
  result->set(text);
  for (int32_t candidate = 0; candidate < 1001; ++candidate) {
    if (!fits(result)) return 0;
    const bool own = selfBase.length > 0 && String_Compare(result->c_str(), selfBase.c_str()) == 0;
    if (own || !NameTaken(owner, result->c_str(), element)) return 1;
    Name_NextUnique(result, 0);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Record items: one project-tree item per record element.

namespace {

// Record elements and their tree items (followed by the item's serial: a
// deleted item is never touched, and a later element at the same address
// gets an item of its own).
std::unordered_map<const void*, HeldItem>& ElementItems() {
  static std::unordered_map<const void*, HeldItem> items;
  return items;
}

// The delete callback of a record item: the element forgets its item and
// the item's record is freed.
void RecordItemGone(TREEITEM* item, void* data) {
  EditorRecord* record = static_cast<EditorRecord*>(data);
  if (!Editor_IsLiveItem(record)) return;
  auto found = ElementItems().find(record->record);
  if (found != ElementItems().end() && found->second.item == item) ElementItems().erase(found);
  record->treeItem = nullptr;
  delete record;
}

}  // namespace

TREEITEM* OrvexPlugin_elementItem(const void* element) {
  auto found = ElementItems().find(element);
  if (found == ElementItems().end()) return nullptr;
  if (TREEITEM* item = found->second.get()) return item;
  ElementItems().erase(found);
  return nullptr;
}

TREEITEM* OrvexPlugin_insertRecordItem(void* element, EditorObject* type, TREEITEM* parent, const char* icon) {
  WINDOW* tree = Editor_Document().tree;
  if (!Window_IsValid(tree)) return nullptr;
  EditorRecord* record = new (std::nothrow) EditorRecord();
  if (!record) return nullptr;
  record->document = &Editor_Document();
  record->type = type;
  record->record = element;
  record->kind = EDITOR_KIND_OBJECT;
  Resource* r = OrvexPlugin_treeIcon(icon);
  dstring empty(8);
  TREEITEM* item = Tree_InsertItemResources(tree, &empty, r, r, parent, reinterpret_cast<intptr_t>(record),
                                            reinterpret_cast<intptr_t>(type), RecordItemGone, record);
  if (r) Resources_Release(r);
  if (!item) {
    delete record;
    return nullptr;
  }
  record->treeItem = item;
  ElementItems()[element].set(item);
  return item;
}

void OrvexPlugin_deleteElementItem(const void* element) {
  if (TREEITEM* item = OrvexPlugin_elementItem(element)) Tree_DeleteItem(item);
  ElementItems().erase(element);
}

bool Tools_SelectTreeItem(const void* element) {
  if (!element) return false;
  MappingHooks& hooks = Mapping_Hooks();
  if (hooks.selectTreeItem) {
    hooks.selectTreeItem(hooks.user, const_cast<void*>(element));
    return true;
  }
  // The item of a record element carries the element's EditorRecord, not
  // the element: it is found through the element.
  TREEITEM* item = OrvexPlugin_elementItem(element);
  if (!item) return false;
  Tree_SelectItem(item, 1);
  return true;
}
