#include "darurivoze/plugin/mapping_helper.h"

#include <deque>

#include "controls/button.h"
#include "controls/combo.h"
#include "controls/control.h"
#include "darurivoze/common/test_desktop.h"
#include "controls/messagebox.h"
#include "controls/textfield.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/mapping_midi.h"
#include "darurivoze/orvexplugin/mapping_osc.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "graphics/bitmapfont.h"
#include "graphics/resources.h"
#include "graphics/text_hooks.h"
#include "platform/display.h"
#include "platform/error.h"
#include "platform/host/clipboard.h"
#include "platform/host/clock.h"
#include "platform/host/dialog_answers_testing.h"
#include "platform/host/oswindow_headless_testing.h"
#include "platform/keys.h"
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

}  // namespace

void QueueModal(ModalStep step) { g_steps.push_back(std::move(step)); }

ModalStep AnswerBox(int32_t button, std::string* text) {
  return [button, text](WINDOW* dialog, const std::string&) {
    if (text) *text = TestDesktop_FirstStatic(dialog);
    TestDesktop_PushButton(dialog, button);
  };
}

std::string S(const string& s) { return TestDesktop_Text(s); }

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
  g_steps.clear();
  g_lastModal = nullptr;
  StartEditor(OnModalFrame, &plugin);
  if (HasFatalFailure()) return;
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
  OrvexPluginState& state = OrvexPlugin_State();
  state.inspectedVariable = nullptr;
  state.inspectedMidiOutput = nullptr;
  doc.dockRoot = nullptr;
  StopEditor(&plugin);
}

void MappingTest::RunTexts(const char* label, const std::string& doText, const std::string& undoText) {
  dstring d, u;
  d.set(doText.c_str());
  u.set(undoText.c_str());
  doc.doAction(label, &d, &u);
}

RuntimeExpression* MappingTest::AddVariable(OBJECT* owner, const std::string& name, const std::string& extra) {
  AddElement(owner, "VARIABLE", name, extra);
  return FindVariable(owner ? owner : Root(), name.substr(0, name.find_first_of("(=")));
}

CUSTOMMIDI* MappingTest::AddMidi(OBJECT* owner, const std::string& name, const std::string& extra) {
  AddElement(owner, "MIDIOUT", name, extra);
  return FindMidi(owner ? owner : Root(), name);
}

SCRIPT* MappingTest::AddScript(OBJECT* owner, const std::string& name, const std::string& extra) {
  AddElement(owner, "SCRIPT", name, extra);
  return FindScript(owner ? owner : Root(), name.substr(0, name.find('(')));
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

void PressTab(bool shift) {
  if (shift) Window_DispatchInput(MSG_KEYDOWN, KEY_SHIFT, 0);
  Window_DispatchInput(MSG_KEYDOWN, KEY_TAB, 0);
  Window_DispatchInput(MSG_KEYUP, KEY_TAB, 0);
  if (shift) Window_DispatchInput(MSG_KEYUP, KEY_SHIFT, 0);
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
