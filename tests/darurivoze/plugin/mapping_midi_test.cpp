// The MIDI mapping inspectors on the editor fixture: the object-level rows,
// the expression page's edits and their edge cases (as one table), the MIDI
// output page, the frame's own buttons, and stale "Property" entries.
#include <gtest/gtest.h>

#include "controls/button.h"
#include "controls/combo.h"
#include "controls/messagebox.h"
#include "controls/textfield.h"
#include "darurivoze/editor_canvas.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/mapping_midi.h"
#include "darurivoze/orvexplugin/mapping_midi_pages.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_hooks.h"
#include "darurivoze/plugin/mapping_helper.h"
#include "platform/keys.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/runtime.h"

using namespace maptest;

namespace {

class MidiInspectorTest : public MappingTest {
 public:
  void SetUp() override {
    MappingTest::SetUp();
    frame_ = MidiFrame();
    outer_ = ById(frame_, Editor_hashName("MIDIMappingInspector"));
    ASSERT_NE(nullptr, outer_);
    expression_ = ById(outer_, Editor_hashName("Expression"));
    custom_ = ById(outer_, Editor_hashName("CustomMIDI"));
    ASSERT_TRUE(expression_ && custom_);
  }
  WINDOW* E(uint32_t id) { return ById(expression_, id); }
  WINDOW* C(uint32_t id) { return ById(custom_, id); }
  WINDOW* O(uint32_t id) { return ById(outer_, id); }
  static bool Visible(WINDOW* w) {
    for (WINDOW* p = w; p; p = Window_GetParent(p)) {
      if (!Window_IsVisible(p)) return false;
    }
    return w != nullptr;
  }
  void Inspect(RuntimeExpression* v) {
    Mapping_showExpression(v);
    MIDIMapping_showExpression(v);
  }
  void InspectMidi(CUSTOMMIDI* m) {
    Mapping_showCustomMidi(m);
    MIDIMapping_showCustomMidi(m);
  }
  // A variable of the project with n values and the given mapping.
  RuntimeExpression* Mapped(const std::string& name, int32_t n, int32_t s1, int32_t s2, int32_t p1, int32_t p2) {
    RuntimeExpression* v = AddVariable(nullptr, name + "=0");
    EXPECT_NE(nullptr, v);
    if (!v) return nullptr;
    EXPECT_EQ(1, RuntimeExpression::resize(v, n, 0));
    RuntimeExpression::setCount(v, n);
    dstring d, u;
    const int32_t p[2] = {p1, p2};
    Mapping_setExpressionMidiMessage(&d, &u, v, s1, s2, p, 2);
    RunTexts("MIDI Mapping", S(d), S(u));
    return v;
  }
  std::string Message(RuntimeExpression* v) {
    std::string out;
    char b[32];
    std::snprintf(b, sizeof b, "0x%X,0x%X,%d,%d", v->midi.message[0], v->midi.message[1], v->midi.message[2],
                  v->midi.message[3]);
    out = b;
    for (int32_t i = 0; i < v->midi.extraCount; i++) out += "," + std::to_string(v->midi.message[4 + i]);
    return out;
  }
  WINDOW* frame_ = nullptr;
  WINDOW* outer_ = nullptr;
  WINDOW* expression_ = nullptr;
  WINDOW* custom_ = nullptr;
};

TEST_F(MidiInspectorTest, ObjectLevelRowsAndTheTriggerRule) {
  // Built: the default-target row disabled and empty, the pages hidden, the
  // trigger rule hidden while a project exists.
  EXPECT_FALSE(Window_IsEnabled(O(MIDIMAP_COMBO_DEFAULT_TARGET)));
  EXPECT_TRUE(ComboTexts(O(MIDIMAP_COMBO_DEFAULT_TARGET)).empty());
  EXPECT_FALSE(Visible(expression_));
  EXPECT_FALSE(Visible(custom_));
  EXPECT_FALSE(Visible(O(MIDIMAP_ROW_TRIGGER_RULE)));
  EXPECT_EQ((std::vector<std::string>{"Source Expression", "Scaled MIDI Value"}),
            ComboTexts(O(MIDIMAP_COMBO_TRIGGER_RULE)));
  // Visible for the project, hidden for any widget.
  OBJECT* fader = Object_From(Make("Fader", "f"));
  MIDIMapping_refreshTargets(Root());
  EXPECT_TRUE(Visible(O(MIDIMAP_ROW_TRIGGER_RULE)));
  MIDIMapping_refreshTargets(fader);
  EXPECT_FALSE(Visible(O(MIDIMAP_ROW_TRIGGER_RULE)));
  EXPECT_EQ(fader->midiTarget[0], ComboCurrent(O(MIDIMAP_COMBO_DEFAULT_TARGET)));
  // The default target of the shown variable's owner.
  Inspect(FindVariable(fader, "x"));
  ASSERT_TRUE(Choose(O(MIDIMAP_COMBO_DEFAULT_TARGET), 5));
  EXPECT_EQ("Object MIDI Target", LastLabel());
  EXPECT_EQ(5, fader->midiTarget[0]);
  // The trigger rule, for the project only; unchanged writes nothing.
  Inspect(nullptr);
  Mapping_showCustomMidi(nullptr);
  MIDIMapping_refreshTargets(Root());
  ASSERT_TRUE(Choose(O(MIDIMAP_COMBO_TRIGGER_RULE), 1));
  EXPECT_EQ("MIDI Mapping Trigger Rule", LastLabel());
  EXPECT_EQ(1, OrvexPlugin_Runtime().midiTriggerRule);
  EXPECT_EQ(std::string("MIDI mappings evaluate trigger conditions using the scaled value, rather than the "
                        "source expression"),
            O(MIDIMAP_COMBO_TRIGGER_RULE)->hint.c_str());
  const int32_t count = UndoCount();
  ASSERT_TRUE(Choose(O(MIDIMAP_COMBO_TRIGGER_RULE), 1));
  EXPECT_EQ(count, UndoCount());
  ASSERT_TRUE(Undo());
  EXPECT_EQ(0, OrvexPlugin_Runtime().midiTriggerRule);
  Mapping_onTriggerRuleChanged();
  EXPECT_EQ(0, ComboCurrent(O(MIDIMAP_COMBO_TRIGGER_RULE)));
  // The project's default MIDI target with nothing shown or selected.
  ASSERT_TRUE(Choose(O(MIDIMAP_COMBO_DEFAULT_TARGET), 4));
  EXPECT_EQ("Project MIDI Target", LastLabel());
  EXPECT_EQ(4, Root()->midiTarget[0]);
}

TEST_F(MidiInspectorTest, ExpressionPageRowsPerMessage) {
  struct Case {
    int32_t status;
    std::vector<uint32_t> rows;
    const char* range;
    const char* value;
  };
  const std::vector<Case> cases = {
      {0x90, {13, 18, 22, 27}, "Pitch", "Velocity"},  {0xA3, {13, 18, 22, 27}, "Key", "Pressure"},
      {0xB0, {13, 18, 22, 27}, "Controller", "Value"}, {0xC0, {18, 22, 27}, nullptr, "Program"},
      {0xD0, {18, 22, 27}, nullptr, "Pressure"},        {0xE0, {18, 22, 27}, nullptr, "Bend"},
      {0xF0, {18, 32}, nullptr, "Trigger"},             {0xF2, {18, 22}, nullptr, "Position"},
      {0xF3, {18, 22}, nullptr, "Song"},                {0xF5, {18, 22}, nullptr, "Bus"},
      {0xF8, {18}, nullptr, "Trigger"},                 {0xF1, {}, nullptr, nullptr},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    RuntimeExpression* v = Mapped("v" + std::to_string(i++), 3, c.status, c.status, 1, 2);
    ASSERT_NE(nullptr, v);
    Inspect(v);
    ASSERT_TRUE(Visible(expression_));
    for (uint32_t row : {13u, 18u, 22u, 27u, 32u}) {
      const bool shown = std::find(c.rows.begin(), c.rows.end(), row) != c.rows.end();
      EXPECT_EQ(shown, Visible(E(row))) << "row " << row;
    }
    if (c.range) {
      EXPECT_STREQ(c.range, E(14)->text.c_str());
    }
    if (c.value) {
      EXPECT_STREQ(c.value, E(19)->text.c_str());
      EXPECT_EQ(std::string(v->name.c_str()) + "[0..2]", FieldText(E(20)));
    }
    // A status the list does not have leaves its first entry showing.
    EXPECT_EQ(c.value ? Mapping_messageKind(c.status) : 0x80, ComboCurrent(E(12)));
  }
  Inspect(nullptr);
  EXPECT_FALSE(Visible(expression_));
}

// The edits of the expression page and their edge cases, each from a fresh
// mapping: (values, mapping, edit) -> the message written, the label.
TEST_F(MidiInspectorTest, ExpressionEditsTable) {
  struct Case {
    const char* name;
    int32_t n, s1, s2, p1, p2;
    std::function<void(MidiInspectorTest*)> edit;
    std::string message;  // "" when nothing is written
    const char* label;
  };
  auto type = [](uint32_t id, const char* text, int32_t reason = 2) {
    return [=](MidiInspectorTest* t) {
      TypeText(t->E(id), text);
      Commit(t->E(id), reason);
    };
  };
  auto choose = [](uint32_t id, intptr_t data) { return [=](MidiInspectorTest* t) { Choose(t->E(id), data); }; };
  const std::vector<Case> cases = {
      {"first number, one channel", 10, 0xB0, 0xB0, 0, 9, type(15, "20"), "0xB0,0xB0,20,29", "MIDI Mapping"},
      {"first number, two channels", 10, 0xB0, 0xB1, 0, 4, type(15, "20"), "0xB0,0xB1,20,24", "MIDI Mapping"},
      {"first number near the end stops at 127", 10, 0xB0, 0xB0, 0, 9, type(15, "125"), "0xB0,0xB0,125,127",
       "MIDI Mapping"},
      {"first number not a number", 10, 0xB0, 0xB0, 5, 14, type(15, "x"), "0xB0,0xB0,5,14", "MIDI Mapping"},
      {"first channel spreads the values", 10, 0xB0, 0xB0, 0, 4, type(29, "3"), "0xB2,0xB3,0,4", "MIDI Mapping"},
      {"first channel 16 stays a controller", 10, 0xB0, 0xB0, 7, 7, type(29, "16"), "0xBF,0xBF,7,7",
       "MIDI Mapping"},
      {"last number", 4, 0x90, 0x90, 60, 63, type(17, "70"), "0x90,0x90,60,70", "MIDI Mapping"},
      {"last channel", 4, 0x90, 0x90, 60, 63, type(31, "4"), "0x90,0x93,60,63", "MIDI Mapping"},
      {"program change keeps channels and numbers", 2, 0xB1, 0xB2, 3, 4, choose(12, 0xC0), "0xC1,0xC2,3,4",
       "MIDI Message"},
      {"timing tick", 2, 0xB1, 0xB2, 3, 4, choose(12, 0xF8), "0xF8,0xF8,3,4", "MIDI Message"},
      {"control change after timing tick is channel 1", 1, 0xF8, 0xF8, 0, 0, choose(12, 0xB0), "0xB0,0xB0,0,0",
       "MIDI Message"},
      {"data list", 1, 0xF0, 0xF0, 0, 0, type(34, "1, 2, 300"), "0xF0,0xF0,0,0,1,2,127", "MIDI Message"},
      {"data list with a NaN element", 1, 0xF0, 0xF0, 0, 0, type(34, "5, 0.0/0.0, 2.6"), "0xF0,0xF0,0,0,5,0,3",
       "MIDI Message"},
      {"data that is no list is one value", 1, 0xF0, 0xF0, 0, 0, type(34, "7"), "0xF0,0xF0,0,0,7", "MIDI Message"},
      {"data that does not compile", 1, 0xF0, 0xF0, 0, 0, type(34, "1,,"), "", nullptr},
      {"trigger", 1, 0x90, 0x90, 0, 0, choose(21, 5), "", "MIDI Trigger"},
      {"target", 1, 0x90, 0x90, 0, 0, choose(3, 6), "", "MIDI Target"},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeExpression* v = Mapped("e" + std::to_string(i++), c.n, c.s1, c.s2, c.p1, c.p2);
    ASSERT_NE(nullptr, v);
    Inspect(v);
    const std::string before = Message(v);
    const int32_t count = UndoCount();
    c.edit(this);
    if (!c.label) {
      EXPECT_EQ(count, UndoCount());
      EXPECT_EQ(before, Message(v));
      continue;
    }
    EXPECT_EQ(count + 1, UndoCount());
    EXPECT_EQ(c.label, LastLabel());
    if (!c.message.empty()) {
      EXPECT_EQ(c.message, Message(v));
    }
  }
}

// A data list whose run does not end answers no list, only the integer 0
// of a stopped run: the mapping keeps its old list (no byte is written,
// no action runs), the field turns red and the reason is shown. In one
// frame the first run spends its whole budget and bounds the frame; the
// second spends the share the frame's later runs have; the third finds it
// spent and is cut before it starts. The next frame evaluates it.
TEST_F(MidiInspectorTest, ADataListWhoseRunDoesNotEndWritesNothing) {
  ASSERT_NE(nullptr, AddScript(nullptr, "spin()", "script=\"while (1) { }\""));
  ASSERT_NE(nullptr, AddVariable(nullptr, "n=4"));
  RuntimeExpression* v = Mapped("sx", 1, 0xF0, 0xF0, 0, 0);
  ASSERT_NE(nullptr, v);
  Inspect(v);
  TypeText(E(34), "9, 8");
  Commit(E(34));
  ASSERT_EQ("0xF0,0xF0,0,0,9,8", Message(v));
  ControllerRuntime* runtime = Runtime_FromWindow(doc.root);
  ASSERT_NE(nullptr, runtime);
  runtime->tick();  // a frame of its own
  struct Case {
    const char* name;
    const char* text;
    const char* why;  // in the message shown
  };
  const Case cases[] = {
      {"a list that never ends", "spin()", "did not end"},
      {"one that spends the frame's later share", "spin()", "did not end"},
      {"one cut before it starts", "n + 1, 2", "script work is spent"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const int32_t count = UndoCount();
    std::string shown;
    QueueModal(AnswerBox(MB_OK, &shown));
    TypeText(E(34), k.text);
    Commit(E(34));
    EXPECT_EQ(count, UndoCount()) << "no action";
    EXPECT_EQ("0xF0,0xF0,0,0,9,8", Message(v)) << "the old list stays";
    EXPECT_EQ(0x800000u, static_cast<uint32_t>(Window_GetColor(E(34))));
    EXPECT_NE(std::string::npos, shown.find(k.why)) << shown;
  }
  runtime->tick();
  TypeText(E(34), "n + 1, 2");
  Commit(E(34));
  EXPECT_EQ("0xF0,0xF0,0,0,5,2", Message(v)) << "the next frame evaluates the list";
}

TEST_F(MidiInspectorTest, ScaleFieldsWorkInTheMessagesWidth) {
  RuntimeExpression* cc = Mapped("cc", 1, 0xB0, 0xB0, 0, 0);
  Inspect(cc);
  Tick(E(23), true);
  EXPECT_EQ("MIDI AutoScale", LastLabel());
  EXPECT_TRUE(cc->flags & 0x10);
  EXPECT_TRUE(Window_IsEnabled(E(24)));
  TypeText(E(26), "127");
  Commit(E(26));
  EXPECT_EQ("MIDI Scale", LastLabel());
  EXPECT_EQ(16383, cc->midi.scaleMaximum);
  EXPECT_EQ("127", FieldText(E(26)));
  TypeText(E(24), "0");
  Commit(E(24));
  EXPECT_EQ(0, cc->midi.scaleMinimum);
  RuntimeExpression* bend = Mapped("bend", 1, 0xE0, 0xE0, 0, 0);
  Inspect(bend);
  TypeText(E(26), "16383");
  Commit(E(26));
  EXPECT_EQ(16383, bend->midi.scaleMaximum);
  TypeText(E(26), "8192");
  Commit(E(26));
  EXPECT_EQ(8256, bend->midi.scaleMaximum);
  EXPECT_EQ(16383, Mapping_scaleStored(0xB0, 127));
  EXPECT_EQ(0, Mapping_scaleStored(0xB0, 0));
  EXPECT_EQ(127, Mapping_scaleShown(0x90, 16383));
}

TEST_F(MidiInspectorTest, CommitsCancelAndFocus) {
  RuntimeExpression* v = Mapped("k", 10, 0xB0, 0xB0, 0, 9);
  Inspect(v);
  // Tab after the first number moves to the next text field.
  Window_SetFocus(E(15), 0);
  TypeText(E(15), "20");
  Commit(E(15), 3);
  EXPECT_EQ(E(17), Window_GetFocus());
  EXPECT_EQ("29", FieldText(E(17)));
  // Shift+Tab moves back.
  Commit(E(17), 4);
  EXPECT_EQ(E(15), Window_GetFocus());
  // Tab and Shift+Tab in a field left as it was move on as well.
  PressTab();
  EXPECT_EQ(E(17), Window_GetFocus());
  PressTab(true);
  EXPECT_EQ(E(15), Window_GetFocus());
  EXPECT_EQ("20", FieldText(E(15)));
  // Escape restores the shown text.
  TypeText(E(15), "99");
  Control_Notify(E(15), MSG_CHANGE_CANCEL, 0, 0);
  EXPECT_EQ("20", FieldText(E(15)));
  // While the data text is typed, its colour tells whether it is a list.
  RuntimeExpression* sx = Mapped("sx", 1, 0xF0, 0xF0, 0, 0);
  Inspect(sx);
  TypeText(E(34), "1, 2");
  EXPECT_EQ(0x80u, static_cast<uint32_t>(Window_GetColor(E(34))));
  TypeText(E(34), "1,,");
  EXPECT_EQ(0x800000u, static_cast<uint32_t>(Window_GetColor(E(34))));
  // More than 254 values: red, and nothing is written.
  std::string many;
  for (int i = 0; i < 255; i++) many += (i ? "," : "") + std::string("1");
  TypeText(E(34), many.c_str());
  EXPECT_EQ(0x800000u, static_cast<uint32_t>(Window_GetColor(E(34))));
  const int32_t count = UndoCount();
  Commit(E(34));
  EXPECT_EQ(count, UndoCount());
  EXPECT_EQ(0, sx->midi.extraCount);
}

TEST_F(MidiInspectorTest, TheFramesOwnButtonsNeverRemap) {
  OBJECT* fader = Object_From(Make("Fader", "f"));
  RuntimeExpression* x = FindVariable(fader, "x");
  Inspect(x);
  const std::string before = Message(x);
  const int32_t count = UndoCount();
  Window_SetFocus(frame_, 0);
  Window_SendMessage(frame_, MSG_KEYDOWN, KEY_RETURN, 0, 0);
  Window_SendMessage(frame_, MSG_BUTTON_PUSHED, 1, 0, 0);
  Window_SendMessage(frame_, MSG_BUTTON_PUSHED, 2, 0, 0);
  EXPECT_EQ(count, UndoCount());
  EXPECT_EQ(before, Message(x));
  // The automatic-mapping control maps.
  OrvexPlugin_State().automap[1] = 1;
  OrvexPlugin_State().automap[2] = 0xB0;
  WINDOW* button = ById(expression_, MIDIMAP_AUTOMAP);
  ASSERT_NE(nullptr, button);
  Control_Notify(button, MSG_BUTTON_PUSHED, 0, 0);
  EXPECT_EQ("AutoMap Expression", LastLabel());
  EXPECT_EQ(1, x->midi.target);
  EXPECT_EQ(0xB0, x->midi.message[0]);
}

TEST_F(MidiInspectorTest, StalePropertyEntryIsIgnored) {
  OBJECT* fader = Object_From(Make("Fader", "f"));
  RuntimeExpression* x = FindVariable(fader, "x");
  RuntimeExpression* gone = AddVariable(fader, "gone=1");
  CUSTOMMIDI* out = AddMidi(fader, "out");
  Inspect(x);
  std::string end;
  const std::string path = PathOf(fader, &end);
  Action("Delete", path + "<DELETE>\n<VARIABLE name=\"gone\"/>\n<MIDIOUT name=\"out\"/>\n</DELETE>\n" + end);
  // The combo still holds both; choosing them reads no freed record.
  ASSERT_TRUE(Choose(E(9), reinterpret_cast<intptr_t>(gone)));
  ASSERT_TRUE(Choose(E(9), reinterpret_cast<intptr_t>(out)));
  EXPECT_EQ(x, Mapping_shownExpression());
  EXPECT_EQ(nullptr, Mapping_shownCustomMidi());
  // With the hooks chained, a record created or removed refills the lists.
  RuntimeHostHooks saved = OrvexPlugin_Runtime().hooks;
  Mapping_chainHostHooks(&OrvexPlugin_Runtime().hooks);
  Mapping_chainHostHooks(&OrvexPlugin_Runtime().hooks);  // twice: still once
  RuntimeExpression* added = AddVariable(fader, "added=1");
  std::vector<intptr_t> data = ComboData(E(9));
  EXPECT_NE(data.end(), std::find(data.begin(), data.end(), reinterpret_cast<intptr_t>(added)));
  EXPECT_EQ(data.end(), std::find(data.begin(), data.end(), reinterpret_cast<intptr_t>(gone)));
  Action("Delete", path + "<DELETE>\n<VARIABLE name=\"added\"/>\n</DELETE>\n" + end);
  data = ComboData(E(9));
  EXPECT_EQ(data.end(), std::find(data.begin(), data.end(), reinterpret_cast<intptr_t>(added)));
  OrvexPlugin_Runtime().hooks = saved;
  // The shown record itself going leaves the slot empty.
  RuntimeExpression* mine = AddVariable(fader, "mine=1");
  Inspect(mine);
  Action("Delete", path + "<DELETE>\n<VARIABLE name=\"mine\"/>\n</DELETE>\n" + end);
  EXPECT_EQ(nullptr, Mapping_shownExpression());
  const int32_t count = UndoCount();
  TypeText(E(15), "3");
  Commit(E(15));
  Choose(E(3), 2);
  EXPECT_EQ(count, UndoCount());
}

TEST_F(MidiInspectorTest, InterfaceSwitchClearsTheRecordViews) {
  WINDOW* first = Page();
  OBJECT* fader = Object_From(Make("Fader", "f"));
  Action("Create", "<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Second\"/>\n</COPY>\n");
  WINDOW* second = Runtime_FindInterfaceByIndex(doc.root, 1);
  ASSERT_TRUE(first && second);
  Inspect(FindVariable(fader, "x"));
  ASSERT_TRUE(Visible(expression_));
  // The plug-in gives interfaces their records; here the test does.
  if (!Editor_ItemOf(second)) doc.createItem(second, Editor_InterfaceObject(), nullptr, EDITOR_KIND_CONTAINER);
  ASSERT_NE(nullptr, Editor_ItemOf(second));
  Mapping_onInterfaceSwitched(second);
  EXPECT_EQ(second, OrvexPlugin_Runtime().currentInterface);
  EXPECT_EQ(nullptr, Mapping_shownExpression());
  EXPECT_FALSE(Visible(expression_));
  // Nothing while the canvas drags.
  doc.createItem(first, Editor_InterfaceObject(), nullptr, EDITOR_KIND_CONTAINER);
  doc.dragFlags = EDITOR_DRAG_MOVE;
  Mapping_onInterfaceSwitched(first);
  EXPECT_EQ(second, OrvexPlugin_Runtime().currentInterface);
  doc.dragFlags = EDITOR_DRAG_IDLE;
  // A window without an editor record changes nothing.
  Inspect(FindVariable(fader, "x"));
  Mapping_onInterfaceSwitched(main_);
  EXPECT_EQ(second, OrvexPlugin_Runtime().currentInterface);
  EXPECT_NE(nullptr, Mapping_shownExpression());
}

TEST_F(MidiInspectorTest, MidiOutputPage) {
  OBJECT* fader = Object_From(Make("Fader", "f"));
  CUSTOMMIDI* m = AddMidi(fader, "out", "data1=\"60\" data2=\"x*127\"");
  ASSERT_NE(nullptr, m);
  InspectMidi(m);
  EXPECT_TRUE(Visible(custom_));
  EXPECT_FALSE(Visible(expression_));
  for (uint32_t row : {13u, 17u, 27u, 21u, 24u}) EXPECT_TRUE(Visible(C(row))) << row;
  EXPECT_STREQ("Pitch", C(14)->text.c_str());
  EXPECT_EQ("60", FieldText(C(15)));
  EXPECT_EQ("x*127", FieldText(C(19)));
  EXPECT_EQ((std::vector<intptr_t>{0, 1, 2, 3, 4, 5, 6}), ComboData(C(16)));
  // Edits.
  ASSERT_TRUE(Choose(C(16), 0));
  EXPECT_EQ("MIDI Trigger", LastLabel());
  EXPECT_EQ(0, m->triggers[0]);
  EXPECT_EQ(1, m->triggers[1]);
  TypeText(C(19), "x*100");
  Commit(C(19));
  EXPECT_EQ("MIDI Param", LastLabel());
  EXPECT_STREQ("x*100", m->expressions[1].c_str());
  EXPECT_STREQ("60", m->expressions[0].c_str());
  Tick(C(28), true);
  EXPECT_EQ("MIDI AutoScale", LastLabel());
  EXPECT_TRUE(m->flags & 0x10);
  TypeText(C(31), "100");
  Commit(C(31));
  EXPECT_EQ("MIDI Scale", LastLabel());
  EXPECT_EQ(Mapping_scaleStored(0x90, 100), m->scale[1]);
  // A text that does not compile shows the error colour while typed.
  TypeText(C(15), "1+");
  EXPECT_EQ(0x7F2C2Cu, static_cast<uint32_t>(Window_GetColor(C(15))));
  // It is the error colour the settings give, as in every other inspector.
  uint32_t& error = OrvexPlugin_Instance().syntaxColours[ORVEX_COLOUR_ERROR];
  const uint32_t saved = error;
  error = 0x102030;
  TypeText(C(15), "2+");
  EXPECT_EQ(0x102030u, static_cast<uint32_t>(Window_GetColor(C(15))));
  error = saved;
  TypeText(C(15), "64");
  EXPECT_EQ(0x18187Eu, static_cast<uint32_t>(Window_GetColor(C(15))));
  // Tab in a field left as it was moves to the page's next field, and
  // Shift+Tab back.
  const std::vector<WINDOW*> order = TextField_CollectFocusable(custom_);
  ASSERT_GE(order.size(), 2u);
  Window_SetFocus(order[0], 0);
  PressTab();
  EXPECT_EQ(order[1], Window_GetFocus());
  PressTab(true);
  EXPECT_EQ(order[0], Window_GetFocus());
  Window_SetFocus(nullptr, 0);
  // The message: System Exclusive shows Trigger and Data only.
  ASSERT_TRUE(Choose(C(12), 0xF0));
  EXPECT_EQ("MIDI Message", LastLabel());
  EXPECT_EQ(0xF0, m->message);
  EXPECT_TRUE(Visible(C(13)));
  EXPECT_TRUE(Visible(C(17)));
  EXPECT_FALSE(Visible(C(27)));
  EXPECT_FALSE(Visible(C(21)));
  EXPECT_STREQ("Data", C(18)->text.c_str());
  ASSERT_TRUE(Choose(C(3), 2));
  EXPECT_EQ("MIDI Target", LastLabel());
  EXPECT_EQ(2, m->target);
}

}  // namespace
