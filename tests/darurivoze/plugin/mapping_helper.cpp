#include "darurivoze/plugin/mapping_helper.h"

#include <deque>

#include "controls/button.h"
#include "controls/combo.h"
#include "controls/control.h"
#include "controls/messagebox.h"
#include "controls/textfield.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "graphics/bitmapfont.h"
#include "graphics/resources.h"
#include "graphics/text_hooks.h"
#include "platform/display.h"
#include "platform/error.h"
#include "platform/host/clipboard.h"
#include "platform/host/clock.h"
#include "platform/host/dialog_answers_testing.h"
#include "platform/host/oswindow_headless.h"
#include "window/xml_window.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "runtime/script.h"
#include "widgets/widget.h"

namespace maptest {
namespace {

std::deque<ModalStep> g_steps;
int32_t g_idle = 0;
WINDOW* g_lastModal = nullptr;
uint64_t g_lastSerial = 0;

void OnModalFrame(void*, WINDOW* dialog, const char* kind) {
  if (dialog == g_lastModal && Window_GetSerial(dialog) == g_lastSerial) return;
  g_lastModal = dialog;
  g_lastSerial = Window_GetSerial(dialog);
  if (g_steps.empty()) {
    ADD_FAILURE() << "unexpected modal window " << (kind ? kind : "") << ": " << dialog->text.c_str();
    Window_EndModal(dialog, 0);
    return;
  }
  ModalStep step = std::move(g_steps.front());
  g_steps.pop_front();
  step(dialog, kind ? kind : "");
}

int32_t FrameStep() {
  if (++g_idle < 10000) return 1;
  ADD_FAILURE() << "a modal loop ran 10000 frames";
  g_idle = 0;
  if (WINDOW* modal = Window_GetModal()) Window_EndModal(modal, 0);
  return 0;
}

std::string FirstStaticText(WINDOW* root) {
  for (WINDOW* c = root ? root->first : nullptr; c; c = c->next) {
    if (c->windowClass && std::string(c->windowClass->text.c_str()) == "STATIC") return c->text.c_str();
    std::string inner = FirstStaticText(c);
    if (!inner.empty()) return inner;
  }
  return "";
}

}  // namespace

void QueueModal(ModalStep step) { g_steps.push_back(std::move(step)); }

ModalStep AnswerBox(int32_t button, std::string* text) {
  return [button, text](WINDOW* dialog, const std::string&) {
    if (text) *text = FirstStaticText(dialog);
    const uint64_t serial = Window_GetSerial(dialog);
    Window_SendMessage(dialog, MSG_BUTTON_PUSHED, button, 0, 0);
    if (Window_IsAlive(dialog, serial) && Window_GetModal() == dialog) Window_EndModal(dialog, button);
  };
}

std::string S(const string& s) { return std::string(s.c_str(), size_t(s.length)); }

WINDOW* ById(WINDOW* root, uint32_t id) {
  if (!root) return nullptr;
  for (WINDOW* c = root->first; c; c = c->next) {
    if (c->id == id) return c;
    if (WINDOW* found = ById(c, id)) return found;
  }
  return nullptr;
}

int32_t MappingPlugin::documentChanged(const string* text) {
  changes.push_back(S(*text));
  if (!accept) Error_Set("Refused");
  return accept;
}

void MappingTest::SetUp() {
  OsHeadless_Reset();
  Display_SetBackend(nullptr);
  Display_ResetState();
  Clock_SetTimeSource(nullptr);
  g_steps.clear();
  g_idle = 0;
  g_lastModal = nullptr;
  DialogAnswerSeam seam;
  seam.onFrame = OnModalFrame;
  Dialog_SetAnswerSeam(&seam);
  DialogAnswers_Enable(1);
  TextEngineHooks_Install();
  ASSERT_GT(BitmapFont_RegisterBuiltins(), 0);
  Resources_SetDefaultFontName("tahoma");
  WindowResourceHooks hooks = Window_ResourceManagerHooks();
  Window_SetResourceHooks(&hooks);
  Window_SetFrameStep(FrameStep);
  ASSERT_EQ(1, Window_InitSystem());
  ASSERT_EQ(1, Controls_RegisterAll());
  main_ = Window_Create("FRAME", "Main", WindowLayout_Of(0, 0, 1200, 800), nullptr, 0, WindowCreatedCallback());
  doc.mainWindow = main_;
  doc.root = Window_Create("FRAME", "ORVEX", WindowLayout_Of(0, 0, 800, 600), main_, 0, WindowCreatedCallback());
  ASSERT_NE(nullptr, doc.root);
  doc.tree = Window_Create("TREE", "", WindowLayout_Of(900, 0, 200, 400), main_, 5, WindowCreatedCallback());
  doc.history.setLimit(100);
  doc.history.clear(0);
  ControllerRuntime& runtime = Runtime_Instance();
  runtime.mode = RUNTIME_MODE_EDITOR;
  runtime.registerWidgetClasses = Widgets_RegisterClasses;
  ASSERT_EQ(1, runtime.init(doc.root, 800, 600, 64u << 20)) << (Error_Get() ? Error_Get()->c_str() : "");
  Editor_RegisterWidgetKinds(doc);
  Editor_installObjects();
  Editor_Plugins().append(&plugin);
  OrvexPluginState& state = OrvexPlugin_State();
  state.inspectedVariable = nullptr;
  state.inspectedMidiOutput = nullptr;
  state.inspectedScript = nullptr;
  state.inspectedResource = nullptr;
  state.automap[0] = 1;
  state.automap[1] = 0;
  state.automap[2] = 0xB0;
}

void MappingTest::TearDown() {
  EXPECT_EQ(0u, g_steps.size()) << "queued modal steps left unused";
  g_steps.clear();
  Editor_Plugins().remove(&plugin);
  OrvexPluginState& state = OrvexPlugin_State();
  state.inspectedVariable = nullptr;
  state.inspectedMidiOutput = nullptr;
  doc.clearSelection();
  if (Window_IsValid(doc.root)) Editor_DestroyItemsBelow(doc.root, false);
  Editor_PruneItems();
  doc.history.clear(0);
  Editor_UnregisterWidgetKinds(doc);
  ControllerRuntime& runtime = Runtime_Instance();
  if (runtime.initialised) {
    runtime.reset();
    runtime.shutdown();
  }
  doc.hooks = EditorHooks();
  doc.panelCount = 0;
  doc.projectOpen = 0;
  doc.dockRoot = nullptr;
  Window_ShutdownSystem();
  Clipboard_Shutdown();
  doc.root = nullptr;
  doc.tree = nullptr;
  doc.mainWindow = nullptr;
  doc.lastCreated = nullptr;
  Dialog_SetAnswerSeam(nullptr);
  DialogAnswers_Enable(0);
  Window_SetFrameStep(nullptr);
  Window_SetResourceHooks(nullptr);
  Display_ResetState();
  OsHeadless_Reset();
}

void MappingTest::Action(const char* label, const std::string& doText) {
  dstring d;
  d.set(doText.c_str());
  doc.doAction(label, &d, nullptr);
}

void MappingTest::RunTexts(const char* label, const std::string& doText, const std::string& undoText) {
  dstring d, u;
  d.set(doText.c_str());
  u.set(undoText.c_str());
  doc.doAction(label, &d, &u);
}

std::string MappingTest::ProjectText() {
  dstring text;
  EXPECT_EQ(1, Editor_buildProjectText(&text));
  return S(text);
}

std::string MappingTest::LastLabel() {
  UndoEntry* top = doc.history.undoTop();
  return top ? S(top->label) : std::string();
}

int32_t MappingTest::UndoCount() {
  int32_t n = 0;
  for (UndoEntry* e = doc.history.undoTop(); e; e = e->previous) n++;
  return n;
}

bool MappingTest::Undo() { return Editor_undo() == 1; }
bool MappingTest::Redo() { return Editor_redo() == 1; }

WINDOW* MappingTest::Page() {
  if (!page_) {
    Action("Create", "<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Page\"/>\n</COPY>\n");
    page_ = Runtime_FindInterfaceByIndex(doc.root, 0);
  }
  return page_;
}

WINDOW* MappingTest::Make(const char* cls, const char* name, WINDOW* container) {
  WINDOW* page = container ? container : Page();
  if (!page) return nullptr;
  dstring path;
  const int32_t depth = Window_WriteXmlPath(page, &path, doc.root);
  dstring end;
  Window_WriteXmlPathEnd(&end, depth);
  Action("Create", S(path) + "<COPY>\n<WINDOW class=\"" + cls + "\" text=\"" + name +
                       "\" x=\"10\" y=\"10\" width=\"60\" height=\"60\"/>\n</COPY>\n" + S(end));
  for (WINDOW* c = page->first; c; c = c->next) {
    if (std::string(c->text.c_str()) == name) return c;
  }
  return nullptr;
}

OBJECT* MappingTest::Root() { return Runtime_Instance().rootObject; }

std::string MappingTest::PathOf(OBJECT* owner, std::string* end) {
  end->clear();
  if (!owner || owner == Root()) return "";
  dstring path;
  const int32_t depth = Window_WriteXmlPath(owner, &path, doc.root);
  dstring e;
  Window_WriteXmlPathEnd(&e, depth);
  *end = S(e);
  return S(path);
}

RuntimeExpression* MappingTest::Var(OBJECT* owner, const std::string& name) {
  if (!owner) owner = Runtime_Instance().rootObject;
  for (RuntimeExpression* v = owner ? owner->variables.first : nullptr; v; v = v->next) {
    std::string n = v->name.c_str();
    if (n.substr(0, n.find('(')) == name) return v;
  }
  return nullptr;
}

CUSTOMMIDI* MappingTest::Midi(OBJECT* owner, const std::string& name) {
  if (!owner) owner = Runtime_Instance().rootObject;
  for (CUSTOMMIDI* m = owner ? owner->midiOutputs.first : nullptr; m; m = m->next) {
    if (name == m->name()) return m;
  }
  return nullptr;
}

SCRIPT* MappingTest::Script(OBJECT* owner, const std::string& name) {
  if (!owner) owner = Runtime_Instance().rootObject;
  for (SCRIPT* s = owner ? owner->scripts.first : nullptr; s; s = s->next) {
    if (name == s->name()) return s;
  }
  return nullptr;
}

RuntimeExpression* MappingTest::AddVariable(OBJECT* owner, const std::string& name, const std::string& extra) {
  if (!owner) owner = Root();
  std::string end;
  const std::string path = PathOf(owner, &end);
  Action("Add", path + "<COPY>\n<VARIABLE name=\"" + name + "\" " + extra + "/>\n</COPY>\n" + end);
  return Var(owner, name.substr(0, name.find_first_of("(=")));
}

CUSTOMMIDI* MappingTest::AddMidi(OBJECT* owner, const std::string& name, const std::string& extra) {
  if (!owner) owner = Root();
  std::string end;
  const std::string path = PathOf(owner, &end);
  Action("Add", path + "<COPY>\n<MIDIOUT name=\"" + name + "\" " + extra + "/>\n</COPY>\n" + end);
  return Midi(owner, name);
}

SCRIPT* MappingTest::AddScript(OBJECT* owner, const std::string& name, const std::string& extra) {
  if (!owner) owner = Root();
  std::string end;
  const std::string path = PathOf(owner, &end);
  Action("Add", path + "<COPY>\n<SCRIPT name=\"" + name + "\" " + extra + "/>\n</COPY>\n" + end);
  return Script(owner, name.substr(0, name.find('(')));
}

WINDOW* MappingTest::OscFrame() {
  if (!oscFrame_) {
    oscFrame_ = Window_Create("FRAME", "OSC", WindowLayout_Of(0, 0, 300, 400), main_, 0, WindowCreatedCallback());
    Window_SetProc(oscFrame_, Mapping_buildOscInspector, 1);
  }
  return oscFrame_;
}

WINDOW* MappingTest::MidiFrame() {
  if (!midiFrame_) {
    midiFrame_ = Window_Create("FRAME", "MIDI", WindowLayout_Of(300, 0, 300, 500), main_, 0, WindowCreatedCallback());
    Window_SetProc(midiFrame_, Mapping_buildMidiInspector, 1);
  }
  return midiFrame_;
}

bool Choose(WINDOW* combo, intptr_t data) {
  COMBOITEM* item = Combo_FindItemByData(combo, reinterpret_cast<void*>(data));
  if (!item) return false;
  ComboItem_Select(item);
  Control_Notify(combo, MSG_ITEM_SELECTED, reinterpret_cast<intptr_t>(item), data);
  return true;
}

void TypeText(WINDOW* field, const std::string& text) {
  TextField_SetText(field, text.c_str());
  Control_Notify(field, MSG_TEXT_CHANGED, reinterpret_cast<intptr_t>(TextField_GetText(field)), 0);
}

void Commit(WINDOW* field, int32_t reason) {
  std::string text = TextField_GetText(field) ? TextField_GetText(field) : "";
  Control_Notify(field, MSG_CHANGE_END, reinterpret_cast<intptr_t>(text.c_str()), reason);
}

void Tick(WINDOW* checkbox, bool on) {
  Checkbox_SetChecked(checkbox, on ? 1 : 0);
  Control_Notify(checkbox, MSG_ITEM_CHECKED, 0, on ? 1 : 0);
}

std::vector<std::string> ComboTexts(WINDOW* combo) {
  std::vector<std::string> out;
  for (COMBOITEM* i = Combo_GetFirstItem(combo); i; i = ComboItem_GetNext(i)) {
    cstring<64> t;
    ComboItem_GetText(i, &t);
    out.push_back(t.c_str());
  }
  return out;
}

std::vector<intptr_t> ComboData(WINDOW* combo) {
  std::vector<intptr_t> out;
  for (COMBOITEM* i = Combo_GetFirstItem(combo); i; i = ComboItem_GetNext(i)) {
    out.push_back(reinterpret_cast<intptr_t>(ComboItem_GetData(i)));
  }
  return out;
}

intptr_t ComboCurrent(WINDOW* combo) {
  COMBOITEM* i = Combo_GetSelectedItem(combo);
  return i ? reinterpret_cast<intptr_t>(ComboItem_GetData(i)) : INTPTR_MIN;
}

std::string FieldText(WINDOW* field) {
  const char* t = TextField_GetText(field);
  return t ? t : "";
}

}  // namespace maptest
