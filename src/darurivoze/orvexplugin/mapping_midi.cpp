// The MIDI mapping inspector: the outer window of the "MIDI" dock frame with
// the object-level rows (default MIDI target, the project's trigger rule)
// and the host of the two record pages; the frame's procedure; the runtime
// hooks of the mapping; the scale of a message's width.
#include "darurivoze/orvexplugin/mapping_midi.h"

#include <algorithm>

#include "bridge/midi_tables.h"
#include "controls/combo.h"
#include "controls/control.h"
#include "controls/frame.h"
#include "controls/stack_builder.h"
#include "controls/tree.h"
#include "darurivoze/editor_canvas.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/mapping_internal.h"
#include "darurivoze/orvexplugin/mapping_midi_pages.h"
#include "darurivoze/orvexplugin/mapping_osc.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "runtime/script.h"

namespace {

void* Data(intptr_t value) { return reinterpret_cast<void*>(value); }

void Show(WINDOW* window, bool show) {
  if (window) Window_Show(window, show ? 1 : 0, 0);
}

void Enable(WINDOW* window, bool enable) {
  if (window) Window_Enable(window, enable ? 1 : 0);
}

constexpr const char* kRuleScaledHint =
    "MIDI mappings evaluate trigger conditions using the scaled value, rather than the source expression";
constexpr const char* kRuleSourceHint =
    "MIDI mappings evaluate trigger conditions using the source expression, rather than the scaled value";

}  // namespace

// ---------------------------------------------------------------------------
// MIDIMappingInspector.

void MIDIMappingInspector::onCreate() {
  ScrollBar_Message(this, MSG_CREATE, 0, 0, 0);
  const int32_t h = mapping::RowHeight();
  const int32_t w = mapping::TextWidth("Default Target");
  int32_t recorded = 0;
  {
    StackBuilder b = StackBuilder::vertical(this, WindowLayout_Of(8, 8, 0, 0, 0), 0);
    b.addStack(
         MIDIMAP_ROW_DEFAULT_TARGET, 0,
         [&](StackBuilder& r) {
           r.addStatic(MIDIMAP_LABEL_DEFAULT_TARGET, "Default Target").fixed(w);
           r.addCombo(MIDIMAP_COMBO_DEFAULT_TARGET, [](WINDOW* c) { Combo_SetCompare(c, nullptr); }).flex(1);
         },
         8)
        .fixed(h);
    b.addStack(
         MIDIMAP_ROW_TRIGGER_RULE, 0,
         [&](StackBuilder& r) {
           r.addStatic(MIDIMAP_LABEL_TRIGGER_RULE, "Trigger Rule").fixed(w);
           r.addCombo(MIDIMAP_COMBO_TRIGGER_RULE, [](WINDOW* c) {
              Combo_SetCompare(c, nullptr);
              Combo_AddItem(c, "Source Expression", nullptr, Data(0), 0);
              Combo_AddItem(c, "Scaled MIDI Value", nullptr, Data(1), 0);
            }).flex(1);
         },
         8)
        .fixed(h);
    b.addSeparator(0, 0x282828);
    recorded = b.height();
    host = new CUSTOMWINDOW();
    b.addWindow(host, 0).flex(1);
    stack = b.stack();
  }
  if (host && !Window_IsValid(host)) host = nullptr;
  if (host) {
    const WindowLayout stretched = WindowLayout_Of(0, 0, 0, 0, 0x33);
    expressionPage = new ExpressionMIDIMappingInspector();
    if (!Window_Attach(expressionPage, "", stretched, host, mapping::Hash("Expression"), {})) expressionPage = nullptr;
    customMidiPage = new CustomMIDIMappingInspector();
    if (!Window_Attach(customMidiPage, "", stretched, host, mapping::Hash("CustomMIDI"), {})) customMidiPage = nullptr;
  }
  noSelection = Window_Create("STATIC", "No Selection", WindowLayout_Of(0, 0, 0, h, 0x3), this, 0, {});
  if (noSelection) {
    Window_Enable(noSelection, 0);
    Window_SetFlags(noSelection, 0xF0);
    Show(noSelection, false);
  }
  Show(Window_FindById(this, MIDIMAP_ROW_DEFAULT_TARGET), true);
  Show(expressionPage, false);
  Show(customMidiPage, false);
  const int32_t pages = std::max(expressionPage ? expressionPage->rowsHeight : 0,
                                 customMidiPage ? customMidiPage->rowsHeight : 0);
  const int32_t content = recorded + 16 + pages;
  Window_SetContentSize(this, 0, content);
  if (stack) Window_SetRect(stack, 8, 8, Window_GetScrollBarSize(this) + 8, content, 0x3);
  Enable(Window_FindById(this, MIDIMAP_LABEL_DEFAULT_TARGET), false);
  WINDOW* combo = Window_FindById(this, MIDIMAP_COMBO_DEFAULT_TARGET);
  Enable(combo, false);
  Combo_RemoveAll(combo);
  Show(Window_FindById(this, MIDIMAP_ROW_TRIGGER_RULE), mapping::ProjectRoot() == nullptr);
  MIDIMapping_RefreshTriggerRule();
}

void MIDIMappingInspector::refreshTargets(OBJECT* object) {
  WINDOW* label = Window_FindById(this, MIDIMAP_LABEL_DEFAULT_TARGET);
  WINDOW* combo = Window_FindById(this, MIDIMAP_COMBO_DEFAULT_TARGET);
  if (!object) {
    Combo_RemoveAll(combo);
    Enable(combo, false);
    Enable(label, false);
    shownObject = nullptr;
    shownSerial = 0;
  } else {
    Enable(label, true);
    Enable(combo, true);
    Mapping_listObjectMidiTargets(combo, object);
    if (COMBOITEM* item = Combo_FindItemByData(combo, Data(object->midiTarget[0]))) ComboItem_Select(item);
    shownObject = object;
    shownSerial = Window_GetSerial(object);
  }
  Show(Window_FindById(this, MIDIMAP_ROW_TRIGGER_RULE), object && mapping::IsProjectRoot(object));
  MIDIMapping_RefreshTriggerRule();
  Window_Redraw(this);
}

namespace {

// The object whose default target the outer rows edit.
OBJECT* ObjectLevelTarget() {
  if (RuntimeExpression* v = Mapping_shownExpression()) return mapping::OwnerOfExpression(v);
  if (CUSTOMMIDI* m = Mapping_shownCustomMidi()) return mapping::OwnerOfCustomMidi(m);
  EditorDocument& doc = Editor_Document();
  if (doc.selection.count > 0) {
    EditorItem* item = doc.selection.itemAt(doc.currentItem);
    return item && Editor_IsLiveItem(item) ? Object_From(item->window) : nullptr;
  }
  return mapping::ProjectRoot();
}

}  // namespace

// A disabled row shows no object (nothing selected yet, or a script or a
// resource shown) and stays so.
void MIDIMappingInspector::refreshDefaultTarget() {
  WINDOW* combo = Window_FindById(this, MIDIMAP_COMBO_DEFAULT_TARGET);
  if (!combo || !Window_IsEnabled(combo)) return;
  refreshTargets(ObjectLevelTarget());
}

intptr_t MIDIMappingInspector::onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (intptr_t answer = ScrollBar_Message(this, message, a, b, c)) return answer;
  if (message == MSG_LBUTTONDOWN || message == MSG_LBUTTONDBLCLK) {
    Window_SetFocus(this, 0);
    return 1;
  }
  if (message == MSG_ITEM_SELECTED && b) {
    const uint32_t id = uint32_t(a);
    if (id != MIDIMAP_COMBO_DEFAULT_TARGET && id != MIDIMAP_COMBO_TRIGGER_RULE) return 0;
    OBJECT* object = ObjectLevelTarget();
    if (!object) return 0;
    ControllerRuntime* runtime = mapping::Runtime();
    OBJECT* root = mapping::ProjectRoot();
    const int32_t t = int32_t(c);
    WINDOW* self = this;
    const uint64_t serial = Window_GetSerial(self);
    if (id == MIDIMAP_COMBO_DEFAULT_TARGET) {
      mapping::ClearTexts();
      if (object != root) {
        Mapping_writeObjectTargets(mapping::DoText(), mapping::UndoText(), object, object->oscTarget[0], t,
                                   object->kbMouseTarget[0]);
        mapping::RunAction("Object MIDI Target");
      } else {
        Mapping_writeProjectTargets(mapping::DoText(), mapping::UndoText(), root ? root->oscTarget[0] : -1, t,
                                    root ? root->kbMouseTarget[0] : -1);
        mapping::RunAction("Project MIDI Target");
      }
      if (Window_IsAlive(self, serial) && Object_From(object) == object && Window_IsValid(object)) {
        refreshTargets(object);
      }
      return 1;
    }
    if (object != root || !runtime) return 0;
    if (t != runtime->midiTriggerRule) {
      mapping::ClearTexts();
      mapping::DoText()->printf("<PROJECT midi_mapping_trigger_rule=\"%d\" width=\"%d\" height=\"%d\"/>", t,
                                runtime->deviceWidth, runtime->deviceHeight);
      mapping::UndoText()->printf("<PROJECT midi_mapping_trigger_rule=\"%d\" width=\"%d\" height=\"%d\"/>",
                                  runtime->midiTriggerRule, runtime->deviceWidth, runtime->deviceHeight);
      mapping::RunAction("MIDI Mapping Trigger Rule");
    }
    MIDIMapping_RefreshTriggerRule();
    return 1;
  }
  return CUSTOMWINDOW::onMessage(message, a, b, c);
}

// ---------------------------------------------------------------------------
// The dock frame and the show calls.

intptr_t Mapping_buildMidiInspector(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  switch (message) {
    case MSG_INIT: {
      Frame_SetStyle(frame, 0x200);
      auto* inspector = new MIDIMappingInspector();
      Window_Attach(inspector, "", WindowLayout_Of(0, 0, 0, 0, 0x33), frame, mapping::Hash("MIDIMappingInspector"), {});
      frame->layout.minWidth = 230;
      frame->layout.minHeight = 60;
      return 1;
    }
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
      Window_SetFocus(frame, 0);
      return 1;
    case MSG_BUTTON_PUSHED:
      // Only the automatic-mapping control maps: the frame's own Enter and
      // Escape arrive here too (as 1 and 2) and must not remap anything.
      if (uint32_t(a) == MIDIMAP_AUTOMAP) {
        if (RuntimeExpression* v = Mapping_shownExpression()) {
          const uint64_t serial = Window_GetSerial(frame);
          Mapping_autoMapExpression(v);
          if (Window_IsAlive(frame, serial)) MIDIMapping_showExpression(Mapping_shownExpression());
          return 1;
        }
      }
      return Window_CallClassProc(frame, message, a, b, c);
    default:
      return Window_CallClassProc(frame, message, a, b, c);
  }
}

namespace {

// The variable's page shown with it (the MIDI output's page hidden), or
// hidden when the variable is no live record.
void ShowExpressionPage(MIDIMappingInspector* inspector, RuntimeExpression* v) {
  if (!mapping::OwnerOfExpression(v)) v = nullptr;
  if (v) {
    Show(inspector->customMidiPage, false);
    Show(inspector->expressionPage, true);
    if (inspector->expressionPage) inspector->expressionPage->refresh(v);
  } else {
    Show(inspector->expressionPage, false);
  }
}

// Likewise the MIDI output's page.
void ShowCustomMidiPage(MIDIMappingInspector* inspector, CUSTOMMIDI* m) {
  if (!mapping::OwnerOfCustomMidi(m)) m = nullptr;
  if (m) {
    Show(inspector->expressionPage, false);
    Show(inspector->customMidiPage, true);
    if (inspector->customMidiPage) inspector->customMidiPage->refresh(m);
  } else {
    Show(inspector->customMidiPage, false);
  }
}

}  // namespace

MIDIMappingInspector* mapping::FindMidiInspector() {
  return dynamic_cast<MIDIMappingInspector*>(FindInspector("MIDIMappingInspector"));
}

void MIDIMapping_showExpression(RuntimeExpression* v) {
  if (Mapping_viewsHeld()) return Mapping_noteListsStale();
  if (MIDIMappingInspector* inspector = mapping::FindMidiInspector()) ShowExpressionPage(inspector, v);
}

void MIDIMapping_showCustomMidi(CUSTOMMIDI* m) {
  if (Mapping_viewsHeld()) return Mapping_noteListsStale();
  if (MIDIMappingInspector* inspector = mapping::FindMidiInspector()) ShowCustomMidiPage(inspector, m);
}

// The variable's page, or else the MIDI output's; the other page hides.
void MIDIMappingInspector::showRecord(RuntimeExpression* variable, CUSTOMMIDI* output) {
  if (variable) return ShowExpressionPage(this, variable);
  ShowExpressionPage(this, nullptr);
  ShowCustomMidiPage(this, output);
}

void MIDIMapping_refreshTargets(OBJECT* object) {
  if (MIDIMappingInspector* inspector = mapping::FindMidiInspector()) inspector->refreshTargets(object);
}

void MIDIMappingInspector::showTriggerRule() {
  ControllerRuntime* runtime = mapping::Runtime();
  WINDOW* combo = Window_FindById(this, MIDIMAP_COMBO_TRIGGER_RULE);
  if (!combo) return;
  const int32_t rule = runtime ? runtime->midiTriggerRule : 0;
  if (COMBOITEM* item = Combo_FindItemByData(combo, Data(rule))) ComboItem_Select(item);
  Window_SetHint(combo, rule == 1 ? kRuleScaledHint : kRuleSourceHint);
  Window_Redraw(combo);
}

void Mapping_recordsChanged(OBJECT* owner) {
  // Only the lists of the shown record's owner can hold the record that
  // came or went.
  if (owner && owner != mapping::ShownOwner()) return;
  // The lists are filled again from the live records; a record that went
  // leaves the shown slot empty.
  RuntimeExpression* v = Mapping_shownExpression();
  CUSTOMMIDI* m = Mapping_shownCustomMidi();
  OSCMapping_showExpression(v);
  MIDIMappingInspector* inspector = mapping::FindMidiInspector();
  if (!inspector) return;
  if (v || (inspector->expressionPage && Window_IsVisible(inspector->expressionPage))) MIDIMapping_showExpression(v);
  if (m || (inspector->customMidiPage && Window_IsVisible(inspector->customMidiPage))) MIDIMapping_showCustomMidi(m);
}

// ---------------------------------------------------------------------------
// Runtime hooks.

void Mapping_onTriggerRuleChanged() {
  if (mapping::FindMidiInspector()) MIDIMapping_RefreshTriggerRule();
}

namespace {

void (*g_variableHook)(RuntimeExpression*, void*, int32_t) = nullptr;
void (*g_midiOutputHook)(CUSTOMMIDI*, void*, int32_t) = nullptr;
void (*g_scriptHook)(SCRIPT*, void*, int32_t) = nullptr;

// The lists of the shown record's owner are filled again, or, while the
// views are held, marked to be filled once when they are released.
void RecordsChanged(OBJECT* owner) {
  if (!Mapping_viewsHeld()) {
    Mapping_recordsChanged(owner);
  } else if (owner == mapping::ShownOwner()) {
    Mapping_noteListsStale();
  }
}

// The record's owner is read before the hook runs: a removed record is out
// of its owner's list already but not yet freed. The record is noted (or
// forgotten) first, so the hook finds its owner without a search.
void VariableHook(RuntimeExpression* v, void* user, int32_t event) {
  OBJECT* owner = v ? v->ownerObject : nullptr;
  Mapping_noteRecord(v, 0, owner, event);
  if (g_variableHook) g_variableHook(v, user, event);
  if (owner) RecordsChanged(owner);
}

void MidiOutputHook(CUSTOMMIDI* m, void* user, int32_t event) {
  OBJECT* owner = m ? m->ownerObject : nullptr;
  Mapping_noteRecord(m, 1, owner, event);
  if (g_midiOutputHook) g_midiOutputHook(m, user, event);
  if (owner) RecordsChanged(owner);
}

void ScriptHook(SCRIPT* s, void* user, int32_t event) {
  Mapping_noteRecord(s, 2, s ? s->ownerObject : nullptr, event);
  if (g_scriptHook) g_scriptHook(s, user, event);
}

}  // namespace

void Mapping_chainHostHooks(RuntimeHostHooks* hooks) {
  if (!hooks) return;
  // A new table: what earlier hooks noted belongs to no runtime now.
  if (hooks->onVariableChanged != VariableHook) Mapping_forgetRecords();
  if (hooks->onVariableChanged != VariableHook) {
    g_variableHook = hooks->onVariableChanged;
    hooks->onVariableChanged = VariableHook;
  }
  if (hooks->onMidiOutputChanged != MidiOutputHook) {
    g_midiOutputHook = hooks->onMidiOutputChanged;
    hooks->onMidiOutputChanged = MidiOutputHook;
  }
  if (hooks->onScriptChanged != ScriptHook) {
    g_scriptHook = hooks->onScriptChanged;
    hooks->onScriptChanged = ScriptHook;
  }
}
