#include "darurivoze/orvexplugin/script_inspector.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "darurivoze/orvexplugin/plugin_testing.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/midi_tables.h"
#include "controls/button.h"
#include "controls/codeeditor.h"
#include "controls/combo.h"
#include "controls/frame.h"
#include "controls/messagebox.h"
#include "controls/stack_builder.h"
#include "controls/textfield.h"
#include "controls/tree.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/mapping_midi.h"
#include "darurivoze/orvexplugin/mapping_osc.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_resources.h"
#include "darurivoze/orvexplugin/plugin_tree.h"
#include "darurivoze/orvexplugin/tools_common.h"
#include "platform/parse.h"
#include "window/xml_window.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/project.h"
#include "runtime/project_resources.h"
#include "runtime/runtime.h"
#include "runtime/script.h"
#include "script/compiler.h"
#include "script/symbol.h"

using Inspector = MultilineScriptInspectorWindow;

namespace {

// The "Custom Address" check box keeps the width the inspector laid it out
// with (128 at 12 points), more than its box and caption need.
constexpr int32_t kCustomAddressWidth = 128;

constexpr ScriptModeEntry kModes[] = {
    {"On Expression", 0, "Script executes when the expression value changes"},
    {"On Frame", 1, "Script executes once per screen refresh"},
    {"On Clock", 6, "Script executes on MIDI clock"},
    {"On OSC", 2, "Script executes when OSC input is received"},
    {"On MIDI", 3, "Script executes when MIDI input is received"},
    {"On Load", 5, "Script executes when the project first loads"},
    {"Manual", 4, "Script must be executed manually via function call"},
};

constexpr ClockDivisionEntry kDivisions[] = {{"1/1", 1},   {"1/2", 2},   {"1/3", 3},   {"1/4", 4},
                                             {"1/6", 6},   {"1/8", 8},   {"1/12", 12}, {"1/16", 16},
                                             {"1/24", 24}, {"1/32", 32}, {"1/48", 48}, {"1/64", 64}};

uint32_t Id(const char* name) { return Editor_hashName(name); }

uint32_t ErrorColour() { return OrvexPlugin_Instance().syntaxColours[ORVEX_COLOUR_ERROR]; }

// The inspected script while it is a live record.
SCRIPT* LiveScript() {
  OrvexPluginState& state = OrvexPlugin_State();
  if (state.inspectedScript && !Tools_IsLiveScript(state.inspectedScript)) state.inspectedScript = nullptr;
  return state.inspectedScript;
}

RuntimeExpression* LiveVariable() {
  OrvexPluginState& state = OrvexPlugin_State();
  if (state.inspectedVariable && !Tools_IsLiveVariable(state.inspectedVariable)) state.inspectedVariable = nullptr;
  return state.inspectedVariable;
}

// The inspected variable when the dock shows its expression.
RuntimeExpression* DockVariable() {
  RuntimeExpression* variable = LiveVariable();
  return variable && (variable->flags & VARIABLE_HEAP) ? variable : nullptr;
}

void* ItemData(COMBOITEM* item) { return item ? ComboItem_GetData(item) : nullptr; }
intptr_t ItemWord(COMBOITEM* item) { return reinterpret_cast<intptr_t>(ItemData(item)); }
void* Word(intptr_t value) { return reinterpret_cast<void*>(value); }

COMBOITEM* FindData(WINDOW* combo, intptr_t data) {
  for (COMBOITEM* item = Combo_GetFirstItem(combo); item; item = ComboItem_GetNext(item)) {
    if (ItemWord(item) == data) return item;
  }
  return nullptr;
}

void SelectData(WINDOW* combo, intptr_t data) {
  COMBOITEM* item = FindData(combo, data);
  Combo_ClearSelection(combo);
  if (item) ComboItem_Select(item);
}

int32_t WidestText(std::initializer_list<const char*> texts) {
  int32_t w = 0;
  for (const char* t : texts) w = std::max(w, Tools_TextWidth(t));
  return w;
}

// Runs an action of the shared DO and UNDO texts filled by fill.
template <class Fill>
void RunSetter(const char* label, Fill fill) {
  EditorDocument& doc = Editor_Document();
  doc.doText.clear();
  doc.undoText.clear();
  fill(&doc.doText, &doc.undoText);
  if (doc.doText.length == 0) return;
  doc.doAction(label, &doc.doText, &doc.undoText);
}

// A commit that would not fit its field is refused visibly.
bool RefuseLongText(const char* what, int32_t length, int32_t limit, WINDOW* owner) {
  if (length <= limit) return false;
  dstring message(128);
  message.printf("The %s has %d characters; at most %d are kept. Shorten it to store it.", what, length, limit);
  MessageBox_ShowText("Edit Script", &message, MB_OK, owner);
  return true;
}

// Compile colour of an expression text in the owner's scope.
uint32_t ExpressionTextColour(OBJECT* owner, const char* text) {
  ControllerRuntime* runtime = OrvexPlugin_RunningRuntime();
  if (!owner || !runtime) return 0;
  Parser_Code code;
  // The code's status and constant flag tell how the text compiled.
  (void)Parser_Compile(&runtime->machine, &owner->scope, &code, text ? text : "", nullptr);
  return Expression_statusColor(&code);
}

// The signature the runtime defines the script's function with: the name
// with the arguments its trigger passes (OSC and MIDI input, a
// notification's arguments) or, for a manual script, its own parameter list.
void ScriptSignature(const SCRIPT* s, string* out) {
  const char* base = s->key.length ? s->name() : s->manualSignature.c_str();
  switch (s->triggerType) {
    case SCRIPT_ON_OSC:
      out->printf("%s(OSC_ARGS)", base);
      break;
    case SCRIPT_ON_MIDI:
      out->printf("%s(MIDI_ARGS)", base);
      break;
    case SCRIPT_MANUAL:
      out->set(s->manualSignature.length ? s->manualSignature.c_str() : base);
      break;
    case SCRIPT_ON_NOTIFICATION: {
      Notification* n = s->ownerObject ? OBJECT::findNotification(s->ownerObject, s->notificationName.c_str()) : nullptr;
      out->printf("%s(%s)", base, n ? n->argumentNames.c_str() : "");
      break;
    }
    default:
      out->printf("%s()", base);
      break;
  }
}

int32_t ChannelOf(int32_t status) { return status >= 0xF0 ? 1 : (status & 0x0F) + 1; }

}  // namespace

// ---------------------------------------------------------------------------
// Tables and pure helpers.

uint32_t ScriptInspector_id(const char* name) { return Id(name); }

int32_t ScriptInspector_messageTypeOf(int32_t status) { return status >= 0xF0 ? status : (status & 0xF0); }

void ScriptInspector_applyMessageType(int32_t chosen, const int32_t current[2], int32_t out[2]) {
  for (int32_t i = 0; i < 2; i++) {
    if (chosen >= 0xF0) {
      out[i] = chosen;
    } else {
      // A system status carries no channel: it gives channel 1.
      const int32_t channelBits = current[i] >= 0xF0 ? 0 : (current[i] & 0x0F);
      out[i] = (chosen & 0xF0) | channelBits;
    }
  }
}

ScriptMidiRange ScriptInspector_applyRange(const ScriptMidiRange& current, const char* const texts[4],
                                           int32_t sender) {
  ScriptMidiRange r = current;
  int32_t low = String_ToInt(texts[0], 0, 127, current.value[0]);
  int32_t high = String_ToInt(texts[1], 0, 127, current.value[1]);
  int32_t lowChannel = String_ToInt(texts[2], 1, 16, ChannelOf(current.status[0]));
  int32_t highChannel = String_ToInt(texts[3], 1, 16, ChannelOf(current.status[1]));
  if (sender == 0 && low >= high) high = low;
  if (sender == 1 && high <= low) low = high;
  if (sender == 2 && lowChannel >= highChannel) highChannel = lowChannel;
  if (sender == 3 && highChannel <= lowChannel) lowChannel = highChannel;
  r.value[0] = low;
  r.value[1] = high;
  if (current.status[0] < 0xF0) {
    const int32_t kind = current.status[0] & 0xF0;
    r.status[0] = kind + lowChannel - 1;
    r.status[1] = kind + highChannel - 1;
  }
  return r;
}

// ---------------------------------------------------------------------------
// The inspector.

void Inspector::onCreate() {
  const int32_t row = Tools_RowHeight();
  StackBuilder b = StackBuilder::vertical(this, WindowLayout_Uniform(8), 0);
  b.addStatic(Id("bg"), "No selection", [this](WINDOW* w) {
     background = w;
     Window_SetFlags(w, 0xF0);
     Window_Enable(w, 0);
   })
      .hidden(true)
      .flex(1);
  b.addStatic(Id("title"), "thisIsALongFunctionName(arg0, arg1, arg2, arg3)", [this](WINDOW* w) { title = w; })
      .fixed(row);
  b.addTextField(Id("expression"), [this](WINDOW* w) { expression = w; }).fixed(row);
  auto* modeWindow = new ExecutionModeInspectorWindow();
  b.addWindow(modeWindow, Id("mode"), [this, modeWindow](WINDOW*) { mode = modeWindow; }).fixed(row);
  b.addSeparator(0, SCRIPT_SEPARATOR_COLOUR);
  b.getPending(separator);
  b.addClass("CODEEDITOR", Id("code"), [this](WINDOW* w) { code = w; }).flex(1);
  b.commitPending();
  if (WINDOW* dock = Window_GetParent(this)) {
    dock->layout.minHeight = Frame_GetTitleHeight(dock) + 2 * (row + 16);
  }
  refresh();
}

void Inspector::onDestroy() {
  OrvexPluginState& state = OrvexPlugin_State();
  if (state.scriptInspector == this) {
    state.scriptInspector = nullptr;
    state.scriptInspectorSerial = 0;
  }
}

void Inspector::refresh() {
  if (!Window_GetParent(this)) return;
  WINDOW* self = this;
  const uint64_t serial = Window_GetSerial(self);
  SCRIPT* script = LiveScript();
  RuntimeExpression* variable = script ? nullptr : DockVariable();
  const void* element = script ? static_cast<const void*>(script) : static_cast<const void*>(variable);
  const bool same = element && element == shownElement;
  if (!same) {
    codeDirty = false;
    expressionDirty = false;
  }
  shownElement = element;
  shownKind = script ? 1 : variable ? 2 : 0;
  refreshing = true;
  if (script) {
    Window_Show(background, 0, 0);
    Window_Show(expression, 0, 0);
    Window_SetText(title, Tools_ScriptFullName(script));
    Window_Show(title, 1, 0);
    Window_Show(mode, 1, 0);
    Window_Show(separator, 1, 0);
    Window_Show(code, 1, 0);
    if (mode) {
      mode->refreshModeCombo(script);
      if (!Window_IsAlive(self, serial)) return;
      mode->showSettingsWindow(script);
      if (!Window_IsAlive(self, serial)) return;
    }
    CodeEditor_BeginUpdate(code);
    Window_Enable(code, 1);
    const uint32_t undoId = script->serial ? script->serial : 1;
    CodeEditor_SetUndoStack(code, undoId);
    if (!(same && codeDirty)) {
      // Typing not yet committed stays; otherwise the stored text shows.
      CodeEditor_SetText(code, script->text.c_str());
      CodeEditor_SetUndoStack(code, undoId);
    }
    checkScript(script, code);
    CodeEditor_EndUpdate(code);
  } else if (variable) {
    Window_Show(background, 0, 0);
    Window_Show(mode, 0, 0);
    Window_Show(separator, 0, 0);
    Window_Show(code, 0, 0);
    dstring text(96);
    text.set(variable->name.c_str());
    text.append("=");
    Window_SetText(title, text.c_str());
    Window_Show(title, 1, 0);
    Window_Show(expression, 1, 0);
    Window_Enable(expression, 1);
    if (same && expressionDirty) {
      const char* typed = TextField_GetText(expression);
      dstring trimmed(256);
      Parser_TrimName(&trimmed, typed ? typed : "");
      TextField_SetTextColor(expression, ExpressionTextColour(variable->ownerObject, trimmed.c_str()));
    } else {
      TextField_SetText(expression, variable->expression.c_str());
      TextField_SetTextColor(expression,
                             Expression_statusColor(&variable->symbol.code));
    }
  } else {
    Window_Show(background, 1, 0);
    for (WINDOW* w : {title, expression, static_cast<WINDOW*>(mode), separator, code}) Window_Show(w, 0, 0);
    if (mode) mode->showSettingsWindow(nullptr);
  }
  refreshing = false;
  if (Window_IsAlive(self, serial)) Window_Redraw(self);
}

void Inspector::checkScript(SCRIPT* script, WINDOW* editor) {
  ControllerRuntime* runtime = OrvexPlugin_RunningRuntime();
  if (!editor) return;
  CodeEditor_BeginUpdate(editor);
  if (!script || !script->ownerObject || !runtime) {
    CodeEditor_ClearHighlights(editor);
    CodeEditor_EndUpdate(editor);
    return;
  }
  const std::string text = CodeEditor_GetText(editor);
  // The parameters of the function's signature are the body's first locals.
  cstring<512> text512;
  ScriptSignature(script, &text512);
  SYMBOL signature;
  // A name that is no signature gives no parameters; the body is
  // highlighted without them.
  (void)Parser_ParseSignature(&runtime->machine, text512.c_str(), &signature);
  // Each token colours the text from its position on; text before the
  // first token keeps no colour. The window is redrawn once, at the end.
  CodeEditor_ClearHighlights(editor);
  Parser_Code compiled;
  const int32_t ok = Parser_CompileWithTokens(&runtime->machine, &script->ownerObject->scope, &compiled, text.c_str(),
                                              &signature, OrvexPlugin_tokenColourCallback, editor);
  const uint32_t error = ErrorColour();
  if (compiled.status == PARSER_CODE_ERROR && error != 0) {
    CodeEditor_HighlightRange(editor, 0, error);
  } else if (ok && compiled.constant) {
    CodeEditor_HighlightRange(editor, 0, SCRIPT_COLOUR_CONSTANT);
  }
  CodeEditor_EndUpdate(editor);
}

int32_t Inspector::editExpression(WINDOW* field, int32_t commit) {
  RuntimeExpression* variable = LiveVariable();
  if (!variable || !field) return 0;
  const char* typed = TextField_GetText(field);
  dstring scratch(256);
  Parser_TrimName(&scratch, typed ? typed : "");
  if (commit && String_Compare(scratch.c_str(), variable->expression.c_str()) != 0) {
    if (RefuseLongText("expression", scratch.length, VARIABLE_EXPRESSION_SIZE - 1, Window_GetParent(this))) {
      return 1;
    }
    OBJECT* owner = variable->ownerObject;
    EditorDocument& doc = Editor_Document();
    doc.doText.clear();
    doc.undoText.clear();
    // The element with the formula group, as it is and with the new text.
    dstring asIs(512);
    Variable_WriteXml(variable, &asIs, XMLMASK_TEXTS);
    dstring oldPart(512), newPart(512);
    Project_AppendEscaped(&oldPart, variable->name.c_str());
    Project_AppendEscaped(&newPart, variable->name.c_str());
    oldPart.appendChar('=');
    newPart.appendChar('=');
    Project_AppendEscaped(&oldPart, variable->expression.c_str());
    Project_AppendEscaped(&newPart, scratch.c_str());
    dstring changed(512);
    changed.setString(&asIs);
    const int32_t at = changed.find(oldPart.c_str());
    if (at < 0) return 1;
    changed.erase(at, oldPart.length);
    changed.insert(at, newPart.c_str(), newPart.length);
    for (int32_t pass = 0; pass < 2; pass++) {
      string* out = pass == 0 ? &doc.doText : &doc.undoText;
      const int32_t depth = Tools_WriteOwnerPath(owner, out);
      out->appendString(pass == 0 ? &changed : &asIs);
      Window_WriteXmlPathEnd(out, depth);
    }
    expressionDirty = false;
    WINDOW* self = this;
    const uint64_t serial = Window_GetSerial(self);
    doc.doAction("Edit Expression", &doc.doText, &doc.undoText);
    if (Window_IsAlive(self, serial) && Window_IsValid(doc.tree)) Window_SetFocus(doc.tree, 0);
    return 1;
  }
  if (!commit) expressionDirty = true;
  TextField_SetTextColor(field, ExpressionTextColour(variable->ownerObject, scratch.c_str()));
  return 1;
}

intptr_t Inspector::onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  const uint32_t id = uint32_t(a);
  if (id == Id("code") && (message == MSG_TEXT_CHANGED || message == MSG_CHANGE_END)) {
    SCRIPT* script = LiveScript();
    if (message == MSG_TEXT_CHANGED) {
      if (!refreshing) codeDirty = true;
      if (script) checkScript(script, code);
      return 1;
    }
    if (!script) return 1;
    const std::string text = CodeEditor_GetText(code);
    if (String_Compare(text.c_str(), script->text.c_str()) == 0) {
      codeDirty = false;
      return 1;
    }
    if (RefuseLongText("script", int32_t(text.size()), SCRIPT_TEXT_LIMIT, Window_GetParent(this))) return 1;
    codeDirty = false;
    RunSetter("Edit Script",
              [&](string* d, string* u) { Mapping_setScriptText(d, u, script, text.c_str()); });
    return 1;
  }
  if (id == Id("expression") && (message == MSG_TEXT_CHANGED || message == MSG_CHANGE_END)) {
    if (refreshing) return 1;
    editExpression(expression, message == MSG_CHANGE_END ? 1 : 0);
    return 1;
  }
  return CUSTOMWINDOW::onMessage(message, a, b, c);
}

// ---------------------------------------------------------------------------
// The mode inspector.

void Inspector::ExecutionModeInspectorWindow::onCreate() {
  StackBuilder b(this, WindowLayout_Uniform(0), 0);
  int32_t widest = 0;
  for (const ScriptModeEntry& m : kModes) widest = std::max(widest, Tools_TextWidth(m.text));
  b.addCombo(Id("modePicker"), [this](WINDOW* w) { picker = w; }).fixed(widest + 64);
  b.addSeparator(0, SCRIPT_SEPARATOR_COLOUR);
  b.addBlank(0).getPending(host).flex(1);
  b.commitPending();
}

Inspector::ExecutionModeSettingsWindow* Inspector::ExecutionModeInspectorWindow::settingsWindow() {
  if (!settings || !Window_IsAlive(settings, settingsSerial) || Window_GetParent(settings) != host) {
    settings = nullptr;
    settingsSerial = 0;
  }
  return settings;
}

void Inspector::ExecutionModeInspectorWindow::refreshModeCombo(SCRIPT* script) {
  Combo_RemoveAll(picker);
  Window_Enable(picker, 0);
  if (!script) {
    Window_SetHint(picker, "");
    return;
  }
  Window_Enable(picker, 1);
  Combo_SetCompare(picker, nullptr);
  for (const ScriptModeEntry& m : kModes) Combo_AddItem(picker, m.text, nullptr, Word(m.type), 0);
  if (OBJECT* owner = script->ownerObject) {
    for (Notification* n = owner->notifications.first; n; n = n->next) {
      Combo_AddItem(picker, n->name.c_str(), nullptr, Word(SCRIPT_ON_NOTIFICATION), 0);
    }
  }
  Combo_ClearSelection(picker);
  if (script->triggerType < SCRIPT_ON_NOTIFICATION) {
    SelectData(picker, script->triggerType);
  } else {
    dstring text(64);
    for (COMBOITEM* item = Combo_GetFirstItem(picker); item; item = ComboItem_GetNext(item)) {
      if (ItemWord(item) != SCRIPT_ON_NOTIFICATION) continue;
      ComboItem_GetText(item, &text);
      if (script->notificationName.length > 0 && String_Compare(text.c_str(), script->notificationName.c_str()) == 0) {
        ComboItem_Select(item);
        break;
      }
    }
  }
  const char* hint = "";
  for (const ScriptModeEntry& m : kModes) {
    if (m.type == script->triggerType) hint = m.hint;
  }
  Window_SetHint(picker, hint);
}

void Inspector::ExecutionModeInspectorWindow::showSettingsWindow(SCRIPT* script) {
  if (!host) return;
  if (!script) {
    Window_DestroyChildren(host);
    settings = nullptr;
    return;
  }
  if (ExecutionModeSettingsWindow* current = settingsWindow()) {
    if (current->triggerType() == script->triggerType) {
      current->updateFromScript(script);
      return;
    }
  }
  Window_DestroyChildren(host);
  settings = nullptr;
  ExecutionModeSettingsWindow* created = nullptr;
  switch (script->triggerType) {
    case SCRIPT_ON_EXPRESSION:
      created = new OnExpressionSettingsWindow();
      break;
    case SCRIPT_ON_OSC:
      created = new OnOSCSettingsWindow();
      break;
    case SCRIPT_ON_MIDI:
      created = new OnMIDISetingsWindow();
      break;
    case SCRIPT_ON_CLOCK:
      created = new OnClockSettingsWindow();
      break;
    default:
      return;
  }
  if (!created) return;
  if (!Window_Attach(created, "", WindowLayout_Of(0, 0, 0, 0, LAYOUT_STRETCH), host, 0, WindowCreatedCallback())) {
    return;
  }
  settings = created;
  settingsSerial = Window_GetSerial(created);
  created->updateFromScript(script);
}

intptr_t Inspector::ExecutionModeInspectorWindow::onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == MSG_ITEM_SELECTED && uint32_t(a) == Id("modePicker")) {
    SCRIPT* script = LiveScript();
    COMBOITEM* item = reinterpret_cast<COMBOITEM*>(b);
    if (!script || !item) return 0;
    const int32_t type = int32_t(ItemWord(item));
    dstring name(64);
    if (type == SCRIPT_ON_NOTIFICATION) ComboItem_GetText(item, &name);
    RunSetter("Script Trigger", [&](string* d, string* u) {
      Mapping_setScriptTriggerType(d, u, script, type, type == SCRIPT_ON_NOTIFICATION ? name.c_str() : nullptr);
    });
    return 1;
  }
  return CUSTOMWINDOW::onMessage(message, a, b, c);
}

// ---------------------------------------------------------------------------
// On Expression.

uint32_t Inspector::OnExpressionSettingsWindow::expressionColour(SCRIPT* script, const char* text) {
  if (!script || script->triggerType != SCRIPT_ON_EXPRESSION) return 0;
  return ExpressionTextColour(script->ownerObject, text);
}

void Inspector::OnExpressionSettingsWindow::onCreate() {
  id = SCRIPT_ON_EXPRESSION;
  StackBuilder b(this, WindowLayout_Uniform(0), 0);
  b.addTextField(Id("expressionTextField"), [this](WINDOW* w) { field = w; }).flex(1);
  b.addCombo(Id("triggerCombo"), [this](WINDOW* w) {
     combo = w;
     Mapping_listTriggerModes(w, 0);
   }).fixed(Tools_TextWidth("any") + 36);
  b.commitPending();
}

void Inspector::OnExpressionSettingsWindow::updateFromScript(SCRIPT* script) {
  if (!script || script->triggerType != SCRIPT_ON_EXPRESSION) return;
  TextField_SetText(field, script->triggerExpression.c_str());
  TextField_SetTextColor(field, expressionColour(script, script->triggerExpression.c_str()));
  SelectData(combo, script->triggerMode);
  Mapping_triggerRuleText(combo, script->triggerMode);
}

intptr_t Inspector::OnExpressionSettingsWindow::onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  const uint32_t control = uint32_t(a);
  const bool mine = control == Id("expressionTextField") || control == Id("triggerCombo");
  if (!mine) return CUSTOMWINDOW::onMessage(message, a, b, c);
  SCRIPT* script = LiveScript();
  if (!script || script->triggerType != SCRIPT_ON_EXPRESSION) return 0;
  if (control == Id("triggerCombo") && message == MSG_ITEM_SELECTED) {
    COMBOITEM* item = reinterpret_cast<COMBOITEM*>(b);
    if (!item) return 0;
    const int32_t rule = int32_t(ItemWord(item));
    RunSetter("Script Trigger", [&](string* d, string* u) { Mapping_setScriptTrigger(d, u, script, rule); });
    return 1;
  }
  if (control == Id("expressionTextField")) {
    const char* text = TextField_GetText(field);
    if (!text) text = "";
    if (message == MSG_TEXT_CHANGED) {
      TextField_SetTextColor(field, expressionColour(script, text));
      return 1;
    }
    if (message == MSG_CHANGE_END || message == MSG_CHANGE_CANCEL) {
      WINDOW* self = this;
      const uint64_t serial = Window_GetSerial(self);
      if (message == MSG_CHANGE_END && String_Compare(text, script->triggerExpression.c_str()) != 0) {
        if (RefuseLongText("trigger expression", String_Length(text), SCRIPT_TRIGGER_LIMIT, this)) return 1;
        const std::string copy = text;
        RunSetter("Edit Script",
                  [&](string* d, string* u) { Mapping_setScriptTriggerExpression(d, u, script, copy.c_str()); });
      }
      // Tab and Shift+Tab keep the caret in the page's one field.
      if (Window_IsAlive(self, serial)) TextField_FocusAfterEnd(self, c);
      return 1;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// On OSC.

void Inspector::OnOSCSettingsWindow::onCreate() {
  id = SCRIPT_ON_OSC;
  StackBuilder b(this, WindowLayout_Uniform(0), 0);
  b.addTextField(Id("oscAddress"), [this](WINDOW* w) { field = w; }).flex(1);
  b.addCheckbox(Id("useCustom"), "Custom Address", [this](WINDOW* w) { checkbox = w; })
      .fixed(std::max(Checkbox_MeasureWidth("Custom Address", 12, Tools_RowHeight()), kCustomAddressWidth));
  b.commitPending();
}

void Inspector::OnOSCSettingsWindow::updateFromScript(SCRIPT* script) {
  if (!script || script->triggerType != SCRIPT_ON_OSC) return;
  TextField_SetText(field, script->oscAddress.address());
  const int32_t custom = (script->flags & SCRIPT_CUSTOM_OSC) ? 1 : 0;
  Checkbox_SetChecked(checkbox, custom);
  Window_Enable(field, custom);
}

intptr_t Inspector::OnOSCSettingsWindow::onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  const uint32_t control = uint32_t(a);
  if (control != Id("oscAddress") && control != Id("useCustom")) return CUSTOMWINDOW::onMessage(message, a, b, c);
  SCRIPT* script = LiveScript();
  if (!script || script->triggerType != SCRIPT_ON_OSC) return 0;
  if (control == Id("useCustom") && message == MSG_ITEM_CHECKED) {
    const int32_t checked = c ? 1 : 0;
    const uint32_t flags = checked ? (script->flags | SCRIPT_CUSTOM_OSC) : (script->flags & ~SCRIPT_CUSTOM_OSC);
    WINDOW* self = this;
    const uint64_t serial = Window_GetSerial(self);
    RunSetter("OSC Custom Address", [&](string* d, string* u) { Mapping_setScriptFlag(d, u, script, flags); });
    if (Window_IsAlive(self, serial)) Window_Enable(field, Checkbox_IsChecked(checkbox) ? 1 : 0);
    return 1;
  }
  if (control == Id("oscAddress") && (message == MSG_CHANGE_END || message == MSG_CHANGE_CANCEL)) {
    WINDOW* self = this;
    const uint64_t serial = Window_GetSerial(self);
    const char* text = TextField_GetText(field);
    if (message == MSG_CHANGE_END && text && String_Compare(text, script->oscAddress.address()) != 0) {
      const std::string copy = text;
      RunSetter("Edit Script Address",
                [&](string* d, string* u) { Mapping_setScriptField(d, u, script, copy.c_str()); });
    }
    // Tab and Shift+Tab keep the caret in the page's one field.
    if (Window_IsAlive(self, serial)) TextField_FocusAfterEnd(self, c);
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// On MIDI.

void Inspector::OnMIDISetingsWindow::onCreate() {
  id = SCRIPT_ON_MIDI;
  StackBuilder b(this, WindowLayout_Uniform(0), 0);
  b.setSpacing(3);
  std::vector<std::pair<std::string, int32_t>> types;
  int32_t typeWidth = 0;
  char text[64];
  for (int32_t i = 0; i < MIDI_PICKER_COUNT; i++) {
    const int32_t status = Midi_StatusAt(i);
    const char* name = Midi_StatusName(status);
    if (status == 0xF7 || !name || !*name) continue;
    std::snprintf(text, sizeof text, "%02X - %s", status, name);
    types.emplace_back(text, status);
    typeWidth = std::max(typeWidth, Tools_TextWidth(text));
  }
  b.addCombo(Id("messageType"), [this, &types](WINDOW* w) {
     messageType = w;
     Combo_SetCompare(w, nullptr);
     for (const auto& t : types) Combo_AddItem(w, t.first.c_str(), nullptr, Word(t.second), 0);
   })
      .tooltip("MIDI message type")
      .fixed(typeWidth + 32);
  const int32_t targetWidth =
      WidestText({"None", "Project (MIDI 999)", "Parent (MIDI 999)", "Project (Unassigneed)"}) + 32;
  b.addCombo(Id("target"), [this](WINDOW* w) {
     target = w;
     Combo_SetCompare(w, nullptr);
     char name[32];
     for (int32_t i = 0; i < 8; i++) {
       std::snprintf(name, sizeof name, "MIDI %d", i);
       Combo_AddItem(w, name, nullptr, Word(i), 0);
     }
   })
      .tooltip("Orvex target")
      .fixed(targetWidth);
  b.addSeparator(0, SCRIPT_SEPARATOR_COLOUR);
  const int32_t numberWidth = Tools_TextWidth("16384") + 16;
  const int32_t toWidth = Tools_TextWidth("to") + 8;
  auto number = [&](const char* name, const char* tip, WINDOW** out) {
    b.addTextField(Id(name), [out](WINDOW* w) {
       *out = w;
       TextField_SetText(w, "0");
     })
        .tooltip(tip)
        .fixed(numberWidth);
  };
  auto to = [&]() { b.addStatic(0, "to", [](WINDOW* w) { Window_SetFlags(w, 0xF0); }).fixed(toWidth); };
  number("valueMin", "Min value", &valueMin);
  to();
  number("valueMax", "Max value", &valueMax);
  b.addSeparator(0, SCRIPT_SEPARATOR_COLOUR);
  number("minChan", "Min channel", &minChan);
  to();
  number("maxChan", "Max channel", &maxChan);
  b.commitPending();
}

void Inspector::OnMIDISetingsWindow::fillTargetCombo(SCRIPT* script) {
  Combo_RemoveAll(target);
  if (!script) return;
  Combo_SetCompare(target, nullptr);
  Combo_AddItem(target, "None", nullptr, Word(-1), 0);
  char text[64];
  for (int32_t i = 0; i < 8; i++) {
    std::snprintf(text, sizeof text, "MIDI %d", i);
    Combo_AddItem(target, text, nullptr, Word(i), 0);
  }
  OBJECT* owner = script->ownerObject;
  ControllerRuntime* runtime = OrvexPlugin_RunningRuntime();
  auto describe = [&](const char* prefix, OBJECT* object) {
    const int32_t t = object ? object->midiTarget[1] : -1;
    if (t < 0) {
      std::snprintf(text, sizeof text, "%s (None)", prefix);
    } else {
      std::snprintf(text, sizeof text, "%s (MIDI %d)", prefix, t);
    }
  };
  if (owner) {
    describe("Parent", owner);
    Combo_AddItem(target, text, nullptr, Word(-2), 0);
  }
  OBJECT* root = runtime ? runtime->rootObject : nullptr;
  if (owner && owner != root) {
    describe("Project", root);
    Combo_AddItem(target, text, nullptr, Word(-3), 0);
  }
  Combo_ClearSelection(target);
}

void Inspector::OnMIDISetingsWindow::updateFromScript(SCRIPT* script) {
  if (!script || script->triggerType != SCRIPT_ON_MIDI) return;
  fillTargetCombo(script);
  const MidiMessageWords& m = script->midi.message;
  SelectData(messageType, ScriptInspector_messageTypeOf(m[0]));
  SelectData(target, script->midi.target);
  TextField_SetInt(valueMin, m[2]);
  TextField_SetInt(valueMax, m[3]);
  TextField_SetInt(minChan, ChannelOf(m[0]));
  TextField_SetInt(maxChan, ChannelOf(m[1]));
}

void Inspector::OnMIDISetingsWindow::applyRangeFields(SCRIPT* script, uint32_t sender) {
  if (!script) return;
  const MidiMessageWords& m = script->midi.message;
  ScriptMidiRange current{{m[0], m[1]}, {m[2], m[3]}};
  const char* texts[4] = {TextField_GetText(valueMin), TextField_GetText(valueMax), TextField_GetText(minChan),
                          TextField_GetText(maxChan)};
  int32_t which = -1;
  if (sender == Id("valueMin")) which = 0;
  if (sender == Id("valueMax")) which = 1;
  if (sender == Id("minChan")) which = 2;
  if (sender == Id("maxChan")) which = 3;
  const ScriptMidiRange r = ScriptInspector_applyRange(current, texts, which);
  const int32_t params[2] = {r.value[0], r.value[1]};
  RunSetter("MIDI Mapping", [&](string* d, string* u) {
    Mapping_setScriptMidiMessage(d, u, script, r.status[0], r.status[1], params, 2);
  });
}

intptr_t Inspector::OnMIDISetingsWindow::onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  const uint32_t control = uint32_t(a);
  const bool isField =
      control == Id("valueMin") || control == Id("valueMax") || control == Id("minChan") || control == Id("maxChan");
  if (control != Id("messageType") && control != Id("target") && !isField) {
    return CUSTOMWINDOW::onMessage(message, a, b, c);
  }
  SCRIPT* script = LiveScript();
  if (!script || script->triggerType != SCRIPT_ON_MIDI) return 0;
  if (message == MSG_ITEM_SELECTED && control == Id("messageType")) {
    COMBOITEM* item = reinterpret_cast<COMBOITEM*>(b);
    if (!item) return 0;
    const int32_t chosen = int32_t(ItemWord(item));
    const int32_t current[2] = {script->midi.message[0], script->midi.message[1]};
    int32_t statuses[2];
    ScriptInspector_applyMessageType(chosen, current, statuses);
    const int32_t params[2] = {script->midi.message[2], script->midi.message[3]};
    RunSetter("MIDI Message", [&](string* d, string* u) {
      Mapping_setScriptMidiMessage(d, u, script, statuses[0], statuses[1], params, 2);
    });
    return 1;
  }
  if (message == MSG_ITEM_SELECTED && control == Id("target")) {
    COMBOITEM* item = reinterpret_cast<COMBOITEM*>(b);
    if (!item) return 0;
    const int32_t t = int32_t(ItemWord(item));
    if (t < -3 || t > 7) return 0;
    RunSetter("MIDI Target", [&](string* d, string* u) { Mapping_setScriptMidiTarget(d, u, script, t); });
    return 1;
  }
  if (isField && (message == MSG_CHANGE_END || message == MSG_CHANGE_CANCEL)) {
    WINDOW* self = this;
    const uint64_t serial = Window_GetSerial(self);
    if (message == MSG_CHANGE_END) applyRangeFields(script, control);
    // Tab and Shift+Tab go on among the four numbers.
    if (Window_IsAlive(self, serial)) TextField_FocusAfterEnd(self, c);
    return 1;
  }
  return isField ? 1 : 0;
}

// ---------------------------------------------------------------------------
// On Clock.

void Inspector::OnClockSettingsWindow::onCreate() {
  id = SCRIPT_ON_CLOCK;
  StackBuilder b(this, WindowLayout_Uniform(0), 0);
  b.addCombo(Id("clock"), [this](WINDOW* w) {
     clock = w;
     Combo_SetCompare(w, nullptr);
     char text[32];
     for (int32_t i = 0; i < 8; i++) {
       std::snprintf(text, sizeof text, "Clock %d", i);
       Combo_AddItem(w, text, nullptr, Word(i), 0);
     }
   }).fixed(Tools_TextWidth("Clock 8") + 64);
  b.addCombo(Id("subdiv"), [this](WINDOW* w) {
     subdiv = w;
     Combo_SetCompare(w, nullptr);
     char text[32];
     for (const ClockDivisionEntry& d : kDivisions) {
       std::snprintf(text, sizeof text, "On %s-Note", d.name);
       Combo_AddItem(w, text, nullptr, Word(d.value), 0);
     }
   }).fixed(Tools_TextWidth("On 1-64 Note") + 64);
  b.commitPending();
}

void Inspector::OnClockSettingsWindow::updateFromScript(SCRIPT* script) {
  if (!script || script->triggerType != SCRIPT_ON_CLOCK) return;
  SelectData(clock, script->clock);
  SelectData(subdiv, script->clockDivision);
}

intptr_t Inspector::OnClockSettingsWindow::onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  const uint32_t control = uint32_t(a);
  if (control != Id("clock") && control != Id("subdiv")) return CUSTOMWINDOW::onMessage(message, a, b, c);
  SCRIPT* script = LiveScript();
  if (!script || script->triggerType != SCRIPT_ON_CLOCK || message != MSG_ITEM_SELECTED) return 0;
  COMBOITEM* item = reinterpret_cast<COMBOITEM*>(b);
  if (!item) return 0;
  const int32_t value = int32_t(ItemWord(item));
  if (control == Id("clock")) {
    if (value < 0 || value > 7) return 0;
    RunSetter("Script Clock", [&](string* d, string* u) { Mapping_setScriptClock(d, u, script, value); });
  } else {
    RunSetter("Script Clock division",
              [&](string* d, string* u) { Mapping_setScriptClockDivision(d, u, script, value); });
  }
  return 1;
}

// ---------------------------------------------------------------------------
// The dock, the entry points and the errors list.

MultilineScriptInspectorWindow* OrvexPlugin_scriptInspector() {
  OrvexPluginState& state = OrvexPlugin_State();
  if (state.scriptInspector && !Window_IsAlive(state.scriptInspector, state.scriptInspectorSerial)) {
    state.scriptInspector = nullptr;
    state.scriptInspectorSerial = 0;
  }
  return static_cast<Inspector*>(state.scriptInspector);
}

MultilineScriptInspectorWindow* OrvexPlugin_createScriptInspector(WINDOW* frame) {
  if (!Window_IsValid(frame)) return nullptr;
  auto* inspector = new Inspector();
  if (!inspector) return nullptr;
  if (!Window_Attach(inspector, "", WindowLayout_Of(0, 0, 0, 0, LAYOUT_STRETCH), frame, 0, WindowCreatedCallback())) {
    return nullptr;
  }
  OrvexPluginState& state = OrvexPlugin_State();
  state.scriptInspector = inspector;
  state.scriptInspectorSerial = Window_GetSerial(inspector);
  // A variable shown by the mapping inspectors shows here too.
  MappingHooks& hooks = Mapping_Hooks();
  if (!hooks.showInScriptInspector) {
    hooks.showInScriptInspector = [](void*, RuntimeExpression*) {
      if (Inspector* i = OrvexPlugin_scriptInspector()) i->refresh();
    };
  }
  return inspector;
}

namespace {

void ShowInspected() {
  if (Mapping_viewsHeld()) return Mapping_noteScriptViewStale();
  if (Inspector* i = OrvexPlugin_scriptInspector()) i->refresh();
}

void EmptyMappingInspectors() {
  OSCMapping_showExpression(nullptr);
  MIDIMapping_showExpression(nullptr);
}

}  // namespace

const void* OrvexPlugin_scriptDockElement() {
  if (SCRIPT* script = LiveScript()) return script;
  return DockVariable();
}

void Mapping_showScript(SCRIPT* script) {
  OrvexPluginState& state = OrvexPlugin_State();
  state.inspectedScript = Tools_IsLiveScript(script) ? script : nullptr;
  state.inspectedVariable = nullptr;
  state.inspectedMidiOutput = nullptr;
  state.inspectedResource = nullptr;
  ShowInspected();
  EmptyMappingInspectors();
  ShowInspected();
}

void Mapping_showResource(ResourceEntry* resource) {
  OrvexPluginState& state = OrvexPlugin_State();
  state.inspectedResource = resource;
  state.inspectedScript = nullptr;
  state.inspectedVariable = nullptr;
  state.inspectedMidiOutput = nullptr;
  if (!OrvexPlugin_liveInspectedResource()) state.inspectedResource = nullptr;
  ShowInspected();
  EmptyMappingInspectors();
  ShowInspected();
}
