#include "darurivoze/orvexplugin/plugin_dialogs.h"

#include <cstring>
#include <type_traits>

#include "controls/dialog_builder.h"
#include "controls/textfield.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/plugin_resources.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/orvexplugin/plugin_tree.h"
#include "darurivoze/orvexplugin/script_inspector.h"
#include "darurivoze/orvexplugin/tools_common.h"
#include "window/xml_window.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/project.h"
#include "runtime/project_resources.h"
#include "runtime/runtime.h"
#include "runtime/script.h"
#include "script/compiler.h"
#include "script/symbol.h"

namespace {

constexpr int32_t kVariableLimit = 68;
constexpr int32_t kScriptLimit = 64;

// The field's text without leading and trailing blanks.
void Trimmed(const char* text, string* out) {
  out->clear();
  if (!text) return;
  while (*text == ' ' || *text == '\t') text++;
  int32_t n = String_Length(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) n--;
  out->setN(text, n);
}

const char* FieldText(WINDOW* dialog) {
  const char* text = TextField_GetText(Window_FindById(dialog, DIALOG_NAME_FIELD));
  return text ? text : "";
}

void SetFieldColour(WINDOW* dialog, bool ok) {
  TextField_SetTextColor(Window_FindById(dialog, DIALOG_NAME_FIELD), ok ? 0 : DIALOG_INVALID_COLOUR);
}

void FocusField(WINDOW* dialog) { Window_SetFocus(Window_FindById(dialog, DIALOG_NAME_FIELD), 0); }

// The variable and script dialogs' check: the name parses as a name with
// an optional parameter list and its base name is free in the object.
bool NewNameAcceptable(OBJECT* owner, const char* typed) {
  ControllerRuntime* runtime = OrvexPlugin_RunningRuntime();
  if (!owner || !runtime) return false;
  dstring text(64);
  Trimmed(typed, &text);
  if (text.length == 0 || text.length >= kVariableLimit) return false;
  SYMBOL probe;
  if (!Parser_ParseSignature(&runtime->machine, text.c_str(), &probe)) return false;
  dstring base(64), unique(64);
  Tools_BaseName(text.c_str(), &base);
  return OrvexPlugin_makeUniqueName(owner, nullptr, base.c_str(), kVariableLimit, 0, &unique) &&
         String_Compare(unique.c_str(), base.c_str()) == 0;
}

void RunAction(const char* label, const string* doText) {
  Editor_Document().doAction(label, doText, nullptr);
}

// DO text: the target's path, a COPY of one self-closing element holding
// only the name, the path's end.
void WriteCreation(OBJECT* target, const char* tag, const char* name, string* out) {
  const int32_t depth = Tools_WriteOwnerPath(target, out);
  out->append("<COPY>\n<");
  out->append(tag);
  out->append(" name=\"");
  Project_AppendEscaped(out, name);
  out->append("\"/>\n</COPY>\n");
  Window_WriteXmlPathEnd(out, depth);
}

bool IsConfirmingEnd(uint32_t message, intptr_t a, intptr_t c) {
  return message == MSG_CHANGE_END && uint32_t(a) == DIALOG_NAME_FIELD && c == 2;
}

// The element's name in an element text: `<TAG name="old...` becomes
// `<TAG name="new...`. Both names are the escaped forms.
void ReplaceName(string* element, const string& oldEscaped, const string& newEscaped) {
  const int32_t at = element->find("name=\"");
  if (at < 0) return;
  const int32_t start = at + 6;
  if (std::strncmp(element->c_str() + start, oldEscaped.c_str(), size_t(oldEscaped.length)) != 0) return;
  element->erase(start, oldEscaped.length);
  element->insert(start, newEscaped.c_str(), newEscaped.length);
}

void Escaped(const char* text, string* out) {
  out->clear();
  Project_AppendEscaped(out, text);
}

// Shared rename writer: the element written with writer under both names.
template <class Record, class Writer>
void WriteRename(Record* record, OBJECT* owner, const char* fullName, const char* newBase, Writer writer,
                 string* doText, string* undoText) {
  dstring newName(128);
  newName.set(newBase);
  const char* paren = std::strchr(fullName, '(');
  if (paren) newName.append(paren);
  dstring oldEscaped(128), newEscaped(128);
  Escaped(fullName, &oldEscaped);
  Escaped(newName.c_str(), &newEscaped);
  dstring shortOld(256), shortNew(256), fullOld(4096), fullNew(4096);
  writer(record, &shortOld, 0u);
  writer(record, &fullOld, XMLMASK_FULL);
  shortNew.setString(&shortOld);
  fullNew.setString(&fullOld);
  ReplaceName(&shortNew, oldEscaped, newEscaped);
  ReplaceName(&fullNew, oldEscaped, newEscaped);
  for (int32_t pass = 0; pass < 2; pass++) {
    string* out = pass == 0 ? doText : undoText;
    if (!out) continue;
    const int32_t depth = Tools_WriteOwnerPath(owner, out);
    out->append("<DELETE>\n");
    out->appendString(pass == 0 ? &shortOld : &shortNew);
    out->append("</DELETE>\n<COPY>\n");
    out->appendString(pass == 0 ? &fullNew : &fullOld);
    out->append("</COPY>\n");
    Window_WriteXmlPathEnd(out, depth);
  }
}

RuntimeExpression* LiveRenamedVariable() {
  OrvexPluginState& state = OrvexPlugin_State();
  if (state.renamedVariable && !Tools_IsLiveVariable(state.renamedVariable)) state.renamedVariable = nullptr;
  return state.renamedVariable;
}

SCRIPT* LiveRenamedScript() {
  OrvexPluginState& state = OrvexPlugin_State();
  if (state.renamedScript && !Tools_IsLiveScript(state.renamedScript)) state.renamedScript = nullptr;
  return state.renamedScript;
}

// The record a rename dialog renames, while it lives.
template <class Record>
Record* LiveRenamed() {
  if constexpr (std::is_same_v<Record, SCRIPT>) {
    return LiveRenamedScript();
  } else {
    return LiveRenamedVariable();
  }
}

// The name the record goes by, its parameter list included.
const char* RenamedFullName(SCRIPT* script) { return Tools_ScriptFullName(script); }
const char* RenamedFullName(RuntimeExpression* variable) { return variable->name.c_str(); }

// The rename flow of both dialogs (OK, or Enter in the field).
template <class Record>
void ConfirmRename(WINDOW* dialog, bool isScript) {
  Record* record = LiveRenamed<Record>();
  if (!record || !record->ownerObject) return;
  OBJECT* owner = record->ownerObject;
  const char* fullName = RenamedFullName(record);
  dstring oldFull(128);
  oldFull.set(fullName);
  dstring oldBase(64);
  Tools_BaseName(oldFull.c_str(), &oldBase);
  dstring unique(64);
  const int32_t limit = isScript ? kScriptLimit : kVariableLimit;
  if (!OrvexPlugin_makeUniqueName(owner, record, FieldText(dialog), limit, Tools_ParameterLength(oldFull.c_str()),
                                  &unique)) {
    SetFieldColour(dialog, false);
    FocusField(dialog);
    return;
  }
  OrvexPluginState& state = OrvexPlugin_State();
  if (String_Compare(unique.c_str(), oldBase.c_str()) == 0) {
    state.renamedScript = nullptr;
    state.renamedVariable = nullptr;
    Window_EndModal(dialog, 0);
    return;
  }
  EditorDocument& doc = Editor_Document();
  doc.doText.clear();
  doc.undoText.clear();
  if constexpr (std::is_same_v<Record, SCRIPT>) {
    OrvexPlugin_writeScriptRename(record, unique.c_str(), &doc.doText, &doc.undoText);
    state.renamedScript = nullptr;
  } else {
    OrvexPlugin_writeExpressionRename(record, unique.c_str(), &doc.doText, &doc.undoText);
    state.renamedVariable = nullptr;
  }
  const uint64_t serial = Window_GetSerial(dialog);
  doc.doAction(isScript ? "Rename Script" : "Rename Expression", &doc.doText, &doc.undoText);
  // Show the element under its new name (or its old one when the rename
  // was refused).
  if (Tools_IsLiveObject(owner)) {
    dstring base(64);
    bool shown = false;
    for (const char* wanted : {unique.c_str(), oldBase.c_str()}) {
      if (shown) break;
      if (isScript) {
        for (SCRIPT* x = owner->scripts.first; x && !shown; x = x->next) {
          Tools_BaseName(Tools_ScriptFullName(x), &base);
          if (String_Compare(base.c_str(), wanted) != 0) continue;
          Mapping_showScript(x);
          Tools_SelectTreeItem(x);
          shown = true;
        }
      } else {
        for (RuntimeExpression* x = owner->variables.first; x && !shown; x = x->next) {
          Tools_BaseName(x->name.c_str(), &base);
          if (String_Compare(base.c_str(), wanted) != 0) continue;
          Mapping_showExpression(x);
          Tools_SelectTreeItem(x);
          shown = true;
        }
      }
    }
  }
  if (Window_IsAlive(dialog, serial)) Window_EndModal(dialog, 0);
}

// The procedure of both rename dialogs: the field turns red while its name
// cannot be taken, Cancel (or Escape in the field) forgets the record, OK
// (or Enter) renames.
template <class Record>
intptr_t RenameProc(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  constexpr bool isScript = std::is_same_v<Record, SCRIPT>;
  const uint32_t id = uint32_t(a);
  if (message == MSG_TEXT_CHANGED && id == DIALOG_NAME_FIELD) {
    Record* record = LiveRenamed<Record>();
    dstring unique(64);
    bool ok = false;
    if (record && record->ownerObject) {
      ok = OrvexPlugin_makeUniqueName(record->ownerObject, record, FieldText(dialog),
                                      isScript ? kScriptLimit : kVariableLimit,
                                      Tools_ParameterLength(RenamedFullName(record)), &unique) != 0;
    }
    SetFieldColour(dialog, ok);
    return 0;
  }
  if ((message == MSG_BUTTON_PUSHED && id == DIALOG_CANCEL) ||
      (message == MSG_CHANGE_CANCEL && id == DIALOG_NAME_FIELD)) {
    if constexpr (isScript) {
      OrvexPlugin_State().renamedScript = nullptr;
    } else {
      OrvexPlugin_State().renamedVariable = nullptr;
    }
    Window_EndModal(dialog, 0);
    return 1;
  }
  if ((message == MSG_BUTTON_PUSHED && id == DIALOG_OK) || IsConfirmingEnd(message, a, c)) {
    ConfirmRename<Record>(dialog, isScript);
    return 1;
  }
  return Window_CallClassProc(dialog, message, a, b, c);
}

int32_t RunNameDialog(const char* title, WindowMessageProc proc, int32_t maxLength, const char* text,
                      bool loadButton) {
  DialogBuilder builder(Tools_MainWindow(), title, 0);
  builder.setHandler(proc);
  std::string initial = text ? text : "";
  builder.addContent(DIALOG_NAME_FIELD, [maxLength, initial](WINDOW* field) {
    if (maxLength > 0) TextField_SetMaxLength(field, maxLength);
    if (!initial.empty()) TextField_SetText(field, initial.c_str());
  });
  builder.addOk();
  builder.addCancel();
  if (loadButton) builder.addButton(DIALOG_ID_LOAD, "Load...");
  return builder.run();
}

}  // namespace

// ---------------------------------------------------------------------------

OBJECT* OrvexPlugin_dialogTarget() {
  EditorDocument& doc = Editor_Document();
  EditorItem* item = doc.selection.count > 0 ? doc.selection.itemAt(0) : nullptr;
  WINDOW* window = item && Editor_IsLiveItem(item) && Window_IsValid(item->window) ? item->window : doc.root;
  return Window_IsValid(window) ? Runtime_FindObject(window) : nullptr;
}

RuntimeExpression* OrvexPlugin_renamedExpression() { return LiveRenamedVariable(); }
SCRIPT* OrvexPlugin_renamedScript() { return LiveRenamedScript(); }

void OrvexPlugin_forgetRenamed(const void* element) {
  OrvexPluginState& state = OrvexPlugin_State();
  if (!element) return;
  if (state.renamedVariable == element) state.renamedVariable = nullptr;
  if (state.renamedScript == element) state.renamedScript = nullptr;
}

void OrvexPlugin_writeExpressionRename(RuntimeExpression* variable, const char* newBase, string* doText,
                                       string* undoText) {
  if (!variable || !newBase) return;
  WriteRename(variable, variable->ownerObject, variable->name.c_str(), newBase,
              [](RuntimeExpression* v, string* out, uint32_t mask) { Variable_WriteXml(v, out, mask); }, doText,
              undoText);
}

void OrvexPlugin_writeScriptRename(SCRIPT* script, const char* newBase, string* doText, string* undoText) {
  if (!script || !newBase) return;
  dstring full(128);
  full.set(Tools_ScriptFullName(script));
  WriteRename(script, script->ownerObject, full.c_str(), newBase,
              [](SCRIPT* s, string* out, uint32_t mask) { Script_WriteXml(s, out, mask); }, doText, undoText);
}

// ---------------------------------------------------------------------------
// Creation dialogs.

intptr_t OrvexPlugin_createInterfaceProc(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  const bool confirm = (message == MSG_BUTTON_PUSHED && uint32_t(a) == DIALOG_OK) || IsConfirmingEnd(message, a, c) ||
                       (message == MSG_CHANGE_CANCEL && uint32_t(a) == DIALOG_NAME_FIELD && c == 2);
  if (message == MSG_BUTTON_PUSHED && uint32_t(a) == DIALOG_CANCEL) {
    Window_EndModal(dialog, 0);
    return 1;
  }
  if (!confirm) return Window_CallClassProc(dialog, message, a, b, c);
  dstring name(64);
  Trimmed(FieldText(dialog), &name);
  if (name.length == 0) return 1;
  EditorDocument& doc = Editor_Document();
  dstring doText(256);
  // The interface goes into the project root: the document root here.
  doText.set("<COPY>\n");
  cstring<32> className("QUIBINTERFACE");
  Window_WriteXmlOpen(&doText, &className, &name, Rect(), 0, 0, 0, nullptr, nullptr, WXML_TEXT | WXML_EMPTY);
  doText.append("</COPY>\n");
  const uint64_t serial = Window_GetSerial(dialog);
  doc.clearSelection();
  doc.loadingMode = EDITOR_LOADING_CREATING;
  RunAction("Create Interface", &doText);
  doc.loadingMode = EDITOR_LOADING_IDLE;
  if (Window_IsAlive(dialog, serial)) Window_EndModal(dialog, 0);
  return 1;
}

namespace {

// The variable, MIDI output and script creation flows.
intptr_t CreateRecordProc(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c, int32_t kind) {
  const uint32_t id = uint32_t(a);
  if (message == MSG_TEXT_CHANGED && id == DIALOG_NAME_FIELD) {
    OBJECT* target = OrvexPlugin_dialogTarget();
    bool ok = false;
    if (kind == 1) {
      dstring trimmed(64);
      Trimmed(FieldText(dialog), &trimmed);
      ok = target && trimmed.length <= 67;
      for (CUSTOMMIDI* m = target ? target->midiOutputs.first : nullptr; ok && m; m = m->next) {
        if (String_Compare(m->name(), FieldText(dialog)) == 0) ok = false;
      }
    } else {
      ok = NewNameAcceptable(target, FieldText(dialog));
    }
    SetFieldColour(dialog, ok);
    return 0;
  }
  if ((message == MSG_BUTTON_PUSHED && id == DIALOG_CANCEL) ||
      (message == MSG_CHANGE_CANCEL && id == DIALOG_NAME_FIELD && kind != 1)) {
    Window_EndModal(dialog, 0);
    return 1;
  }
  const bool confirm = (message == MSG_BUTTON_PUSHED && id == DIALOG_OK) || (kind != 1 && IsConfirmingEnd(message, a, c));
  if (!confirm) return Window_CallClassProc(dialog, message, a, b, c);
  OBJECT* target = OrvexPlugin_dialogTarget();
  if (!target) return 1;
  dstring name(128);
  name.set(FieldText(dialog));
  if (name.length == 0) {
    FocusField(dialog);
    return 1;
  }
  dstring doText(256);
  OrvexPluginState& state = OrvexPlugin_State();
  const char* label = nullptr;
  if (kind == 0) {
    WriteCreation(target, "VARIABLE", name.c_str(), &doText);
    state.inspectedVariable = nullptr;
    label = "Create Expression";
  } else if (kind == 1) {
    WriteCreation(target, "MIDIOUT", name.c_str(), &doText);
    state.inspectedMidiOutput = nullptr;
    label = "Create Custom MIDI";
  } else {
    WriteCreation(target, "SCRIPT", name.c_str(), &doText);
    state.inspectedScript = nullptr;
    label = "Create Script";
  }
  const uint64_t serial = Window_GetSerial(dialog);
  RunAction(label, &doText);
  if (Window_IsAlive(dialog, serial)) Window_EndModal(dialog, 0);
  return 1;
}

}  // namespace

intptr_t OrvexPlugin_createExpressionProc(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  return CreateRecordProc(dialog, message, a, b, c, 0);
}

intptr_t OrvexPlugin_createCustomMidiProc(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  return CreateRecordProc(dialog, message, a, b, c, 1);
}

intptr_t OrvexPlugin_createScriptProc(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  return CreateRecordProc(dialog, message, a, b, c, 2);
}

intptr_t OrvexPlugin_createResourceProc(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  const uint32_t id = uint32_t(a);
  if (message == MSG_TEXT_CHANGED && id == DIALOG_NAME_FIELD) {
    ControllerRuntime* runtime = OrvexPlugin_RunningRuntime();
    OrvexResourceSource* source = runtime ? ProjectResources_Source(runtime) : nullptr;
    SetFieldColour(dialog, !(source && source->find(FieldText(dialog))));
    return 0;
  }
  if (message == MSG_BUTTON_PUSHED && id == DIALOG_CANCEL) {
    Window_EndModal(dialog, 0);
    return 1;
  }
  if (message == MSG_BUTTON_PUSHED && id == DIALOG_ID_LOAD) {
    const uint64_t serial = Window_GetSerial(dialog);
    if (OrvexPlugin_chooseAndImportResources() && Window_IsAlive(dialog, serial)) Window_EndModal(dialog, 1);
    return 1;
  }
  if (!(message == MSG_BUTTON_PUSHED && id == DIALOG_OK)) return Window_CallClassProc(dialog, message, a, b, c);
  dstring name(128);
  name.set(FieldText(dialog));
  if (name.length == 0) {
    FocusField(dialog);
    return 1;
  }
  dstring doText(256);
  doText.set("<COPY><RESOURCE name=\"");
  Project_AppendEscaped(&doText, name.c_str());
  doText.append("\"/></COPY>");
  OrvexPlugin_State().inspectedResource = nullptr;
  const uint64_t serial = Window_GetSerial(dialog);
  RunAction("Create resource", &doText);
  if (Window_IsAlive(dialog, serial)) Window_EndModal(dialog, 1);
  return 1;
}

// ---------------------------------------------------------------------------
// Rename dialogs.

intptr_t OrvexPlugin_renameExpressionProc(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  return RenameProc<RuntimeExpression>(dialog, message, a, b, c);
}

intptr_t OrvexPlugin_renameScriptProc(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  return RenameProc<SCRIPT>(dialog, message, a, b, c);
}

// ---------------------------------------------------------------------------
// Running the dialogs.

int32_t OrvexPlugin_runCreateInterface() {
  return RunNameDialog("Create Interface", OrvexPlugin_createInterfaceProc, 63, "Interface", false);
}

int32_t OrvexPlugin_runCreateExpression() {
  return RunNameDialog("Create Expression", OrvexPlugin_createExpressionProc, 0, nullptr, false);
}

int32_t OrvexPlugin_runCreateCustomMidi() {
  return RunNameDialog("Create Custom MIDI", OrvexPlugin_createCustomMidiProc, 0, nullptr, false);
}

int32_t OrvexPlugin_runCreateScript() {
  return RunNameDialog("Create Script", OrvexPlugin_createScriptProc, 63, nullptr, false);
}

int32_t OrvexPlugin_runCreateResource() {
  return RunNameDialog("Create Resource", OrvexPlugin_createResourceProc, 0, nullptr, true);
}

int32_t OrvexPlugin_runRenameExpression(RuntimeExpression* variable) {
  if (!Tools_IsLiveVariable(variable)) return 0;
  OrvexPluginState& state = OrvexPlugin_State();
  state.renamedVariable = variable;
  dstring base(64);
  Tools_BaseName(variable->name.c_str(), &base);
  const int32_t limit = kVariableLimit - 1 - Tools_ParameterLength(variable->name.c_str());
  const int32_t result =
      RunNameDialog("Rename Expression", OrvexPlugin_renameExpressionProc, limit > 0 ? limit : 1, base.c_str(), false);
  // Closed by its frame or by the program: the reference goes with it.
  state.renamedVariable = nullptr;
  return result;
}

int32_t OrvexPlugin_runRenameScript(SCRIPT* script) {
  if (!Tools_IsLiveScript(script)) return 0;
  OrvexPluginState& state = OrvexPlugin_State();
  state.renamedScript = script;
  dstring base(64);
  Tools_BaseName(Tools_ScriptFullName(script), &base);
  const int32_t limit = kScriptLimit - 1 - Tools_ParameterLength(Tools_ScriptFullName(script));
  const int32_t result =
      RunNameDialog("Rename Script", OrvexPlugin_renameScriptProc, limit > 0 ? limit : 1, base.c_str(), false);
  state.renamedScript = nullptr;
  return result;
}
