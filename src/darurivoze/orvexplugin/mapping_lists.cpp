// The lists of the mapping inspectors: targets, MIDI messages, the records
// of an object and the trigger modes, each entry carrying the value the
// setters write.
#include "bridge/midi_tables.h"
#include "controls/combo.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/mapping_internal.h"
#include "darurivoze/orvexplugin/mapping_testing.h"
#include "graphics/resources.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/runtime.h"

namespace {

// The "value" of a "Property" entry: what kind of record its data is.
constexpr int32_t kEntryVariable = 0;
constexpr int32_t kEntryMidi = 1;

const char* const kTriggerImages[7] = {
    "orvexplugin/trigger_none", "orvexplugin/trigger_any", "orvexplugin/trigger_up",  "orvexplugin/trigger_down",
    "orvexplugin/trigger_both", "orvexplugin/trigger_inc", "orvexplugin/trigger_dec",
};

const char* const kTriggerHints[7] = {
    "Change of value doesn't trigger message sending",
    "Message sent any time value changes",
    "Message sent when value goes from 0 to positive",
    "Message sent when value goes from positive to 0",
    "Message sent when value reaches or leaves 0",
    "Message sent when value increases",
    "Message sent when value decreases",
};

void* Data(int32_t value) { return reinterpret_cast<void*>(intptr_t(value)); }

void Add(WINDOW* combo, const char* text, int32_t data) { Combo_AddItem(combo, text, nullptr, Data(data), 0); }

void AddWithIcon(WINDOW* combo, const char* text, const char* image, void* data, int32_t value) {
  Resource* icon = image ? Resources_Get(image) : nullptr;
  Combo_AddItemWithIcon(combo, text, icon, data, value);
  if (icon) Resources_Release(icon);
}

// "None", then the eight numbered targets.
void AddNumbered(WINDOW* combo, const char* prefix) {
  Add(combo, "None", -1);
  cstring<32> text;
  for (int32_t i = 0; i < 8; i++) {
    text.printf("%s%d", prefix, i);
    Add(combo, text.c_str(), i);
  }
}

// "Default (OSC 3)": the lead, then the prefix and the effective target, or
// "None" for a negative one, then ")".
void AddInherited(WINDOW* combo, const char* lead, const char* prefix, int32_t effective, int32_t data) {
  cstring<64> text;
  if (effective >= 0) {
    text.printf("%s%s%d)", lead, prefix, effective);
  } else {
    text.printf("%sNone)", lead);
  }
  Add(combo, text.c_str(), data);
}

bool Begin(WINDOW* combo, bool unsorted) {
  if (!Window_IsValid(combo)) return false;
  if (unsorted) Combo_SetCompare(combo, nullptr);
  Combo_RemoveAll(combo);
  return true;
}

OBJECT* ParentObjectOf(OBJECT* object) {
  SCOPE* parent = object ? object->scope.parentScope() : nullptr;
  return parent ? parent->window : nullptr;
}

}  // namespace

const char* Mapping_triggerHint(int32_t mode) { return mode >= 0 && mode <= 6 ? kTriggerHints[mode] : nullptr; }

int32_t Mapping_messageKind(int32_t status) { return status < 0xF0 ? (status & 0xF0) : status; }

bool Mapping_isMidiEntry(COMBOITEM* item) { return item && ComboItem_GetValue(item) == kEntryMidi; }

void Mapping_listExpressionOscTargets(WINDOW* combo, RuntimeExpression* v) {
  if (!Begin(combo, true)) return;
  OBJECT* owner = mapping::OwnerOfExpression(v);
  if (!owner) return;
  AddNumbered(combo, "OSC ");
  AddInherited(combo, "Default (", "OSC ", owner->oscTarget[1], -2);
  if (!mapping::IsProjectRoot(owner)) {
    OBJECT* root = mapping::ProjectRoot();
    AddInherited(combo, "Project (", "OSC ", root ? root->oscTarget[1] : -1, -3);
  }
}

void Mapping_listRecordMidiTargets(WINDOW* combo, OBJECT* owner) {
  if (!Begin(combo, true)) return;
  if (!owner) return;
  AddNumbered(combo, "MIDI ");
  AddInherited(combo, "Default (", "MIDI ", owner->midiTarget[1], -2);
  if (!mapping::IsProjectRoot(owner)) {
    OBJECT* root = mapping::ProjectRoot();
    AddInherited(combo, "Project (", "MIDI ", root ? root->midiTarget[1] : -1, -3);
  }
}

void Mapping_listObjectOscTargets(WINDOW* combo, OBJECT* object) {
  if (!Begin(combo, true)) return;
  if (!object) return;
  AddNumbered(combo, "OSC ");
  OBJECT* parent = ParentObjectOf(object);
  if (parent && parent != object) AddInherited(combo, "Parent (", "OSC ", parent->oscTarget[1], -2);
  OBJECT* root = mapping::ProjectRoot();
  if (!mapping::IsProjectRoot(object) && parent && parent != root) {
    AddInherited(combo, "Project (", "OSC ", root ? root->oscTarget[1] : -1, -3);
  }
}

void Mapping_listObjectMidiTargets(WINDOW* combo, OBJECT* object) {
  if (!Begin(combo, true)) return;
  if (!object) return;
  AddNumbered(combo, "MIDI ");
  OBJECT* parent = ParentObjectOf(object);
  if (parent && parent != object) AddInherited(combo, "Parent (", "MIDI ", parent->midiTarget[1], -2);
  OBJECT* root = mapping::ProjectRoot();
  if (!mapping::IsProjectRoot(object) && parent && parent != root) {
    AddInherited(combo, "Project (", "MIDI ", root ? root->midiTarget[1] : -1, -3);
  }
}

namespace {

bool Listed(int32_t status) {
  const char* name = Midi_StatusName(status);
  return status != 0xF7 && name && *name;
}

// The combo holds the message list already (its entries carry the listed
// statuses in their order): the list never changes, so it is not built
// again and its texts are not measured again.
bool HoldsMidiMessages(WINDOW* combo) {
  COMBOITEM* item = Combo_GetFirstItem(combo);
  for (int32_t i = 0; i < MIDI_PICKER_COUNT; i++) {
    const int32_t status = Midi_StatusAt(i);
    if (!Listed(status)) continue;
    if (!item || reinterpret_cast<intptr_t>(ComboItem_GetData(item)) != status) return false;
    item = ComboItem_GetNext(item);
  }
  return item == nullptr;
}

MappingListCounts g_listCounts;

}  // namespace

const MappingListCounts& Mapping_listCounts() { return g_listCounts; }

void Mapping_listMidiMessages(WINDOW* combo) {
  if (!Window_IsValid(combo)) return;
  if (HoldsMidiMessages(combo)) {
    // As a list filled afresh: its first entry shows until one is chosen.
    if (COMBOITEM* first = Combo_GetFirstItem(combo)) ComboItem_Select(first);
    return;
  }
  if (!Begin(combo, false)) return;
  ++g_listCounts.midiMessages;
  cstring<64> text;
  for (int32_t i = 0; i < MIDI_PICKER_COUNT; i++) {
    const int32_t status = Midi_StatusAt(i);
    if (!Listed(status)) continue;
    text.printf("%d - %s", status, Midi_StatusName(status));
    Add(combo, text.c_str(), status);
  }
}

void Mapping_listObjectRecords(WINDOW* combo, OBJECT* object) {
  if (!Begin(combo, false)) return;
  if (!object) return;
  ++g_listCounts.objectRecords;
  for (RuntimeExpression* v = object->variables.first; v; v = v->next) {
    const char* image = nullptr;
    if (v->flags & VARIABLE_WIDGET_OUTPUT) {
      image = "orvexplugin/quib_param";
    } else {
      bool function = false;
      for (const char* p = v->name.c_str(); *p; p++) function = function || *p == '(';
      if (function || (v->symbol.flags & EVAL_FUNCTION)) continue;
      image = (v->flags & VARIABLE_HEAP) ? "orvexplugin/quib_variable" : "orvexplugin/quib_internal_variable";
    }
    AddWithIcon(combo, v->name.c_str(), image, v, kEntryVariable);
  }
  for (CUSTOMMIDI* m = object->midiOutputs.first; m; m = m->next) {
    AddWithIcon(combo, m->name(), "orvexplugin/quib_midi", m, kEntryMidi);
  }
}

void Mapping_listTriggerModes(WINDOW* combo, int32_t withNone) {
  if (!Begin(combo, false)) return;
  for (int32_t mode = withNone ? 0 : 1; mode <= 6; mode++) AddWithIcon(combo, "", kTriggerImages[mode], Data(mode), 0);
}

void Mapping_triggerRuleText(WINDOW* combo, int32_t mode) {
  const char* hint = Mapping_triggerHint(mode);
  if (!hint || !Window_IsValid(combo)) return;
  Window_SetHint(combo, hint);
}

void Mapping_fillObjectOscTargets(OBJECT* object) {
  WINDOW* inspector = mapping::FindInspector("OSCMappingInspector");
  if (!inspector) return;
  WINDOW* label = Window_FindById(inspector, 2);
  WINDOW* combo = Window_FindById(inspector, 3);
  if (combo) Combo_RemoveAll(combo);
  if (!object) {
    if (label) Window_Enable(label, 0);
    if (combo) Window_Enable(combo, 0);
    return;
  }
  if (label) Window_Enable(label, 1);
  if (combo) Window_Enable(combo, 1);
  Mapping_listObjectOscTargets(combo, object);
  ComboItem_Select(Combo_FindItemByData(combo, Data(object->oscTarget[0])));
  Window_Redraw(combo);
}
