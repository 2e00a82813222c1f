// The script inspector: token colours as runs, commits as "Edit Script"
// actions, typing that survives a refresh, refused over-long commits, the
// mode picker and the settings windows, the MIDI range and message-type
// rules, and the variable expression field.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "controls/codeeditor.h"
#include "controls/combo.h"
#include "controls/messagebox.h"
#include "controls/texteditor.h"
#include "controls/texteditor_window.h"
#include "controls/textfield.h"
#include "controls/tree.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_hooks.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/orvexplugin/plugin_tree.h"
#include "darurivoze/orvexplugin/script_inspector.h"
#include "darurivoze/plugin/tools_helper.h"
#include "graphics/aged_cache.h"
#include "graphics/aged_cache_testing.h"
#include "platform/keys.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "runtime/script.h"
#include "script/tokenizer.h"

using namespace tooltest;
using Inspector = MultilineScriptInspectorWindow;

namespace {

constexpr uint32_t kColours[7] = {0x646464, 0x7F5027, 0x1D5064, 0x773A54, 0x646464, 0x3D4349, 0x7F2C2C};

class ScriptInspectorTest : public ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    for (int32_t i = 0; i < 7; i++) OrvexPlugin_Instance().syntaxColours[i] = kColours[i];
    dock_ = Window_Create("FRAME", "SCRIPT", WindowLayout_Of(0, 0, 700, 300), main_, 0, WindowCreatedCallback());
    inspector_ = OrvexPlugin_createScriptInspector(dock_);
    ASSERT_NE(nullptr, inspector_);
  }
  void TearDown() override {
    OrvexPluginState& s = OrvexPlugin_State();
    s.inspectedScript = nullptr;
    s.inspectedVariable = nullptr;
    s.inspectedResource = nullptr;
    s.inspectedMidiOutput = nullptr;
    ToolsTest::TearDown();
  }
  static uint32_t Id(const char* name) { return ScriptInspector_id(name); }
  WINDOW* Code() { return inspector_->code; }
  sv::TextEditor* Editor() { return static_cast<CODEEDITORWINDOW*>(Code())->editor.get(); }
  // True when the character at index has the colour.
  bool ColourAt(uint32_t index, uint32_t colour) {
    const TextStyle want = TextEditorWindow_StyleOf(colour, Editor()->spanStyle());
    const TextStyle got = Editor()->styleAt(index);
    return got.red == want.red && got.green == want.green && got.blue == want.blue;
  }
  void TypeCode(const std::string& text) {
    CodeEditor_SetText(Code(), text.c_str());
    inspector_->onMessage(MSG_TEXT_CHANGED, Id("code"), 0, 0);
  }
  void CommitCode() { inspector_->onMessage(MSG_CHANGE_END, Id("code"), 0, 0); }
  Inspector::ExecutionModeSettingsWindow* Settings() { return inspector_->mode->settingsWindow(); }
  // Chooses the combo item with that data in the window, as the user does.
  static void Choose(WINDOW* owner, WINDOW* combo, intptr_t data) {
    for (COMBOITEM* item = Combo_GetFirstItem(combo); item; item = ComboItem_GetNext(item)) {
      if (reinterpret_cast<intptr_t>(ComboItem_GetData(item)) == data) {
        ComboItem_Select(item);
        Window_SendMessage(owner, MSG_ITEM_SELECTED, combo->id, reinterpret_cast<intptr_t>(item),
                           reinterpret_cast<intptr_t>(ComboItem_GetData(item)));
        return;
      }
    }
    ADD_FAILURE() << "no item " << data;
  }
  static intptr_t SelectedData(WINDOW* combo) {
    COMBOITEM* item = Combo_GetSelectedItem(combo);
    return item ? reinterpret_cast<intptr_t>(ComboItem_GetData(item)) : -999;
  }
  // Text typed into the focus window and Tab (Shift+Tab with shift) as the
  // window system routes keys.
  static void TypeAndTab(const std::string& text, bool shift) {
    for (unsigned char ch : text) Window_DispatchInput(MSG_CHAR, ch, 0);
    if (shift) Window_DispatchInput(MSG_KEYDOWN, KEY_SHIFT, 0);
    Window_DispatchInput(MSG_KEYDOWN, KEY_TAB, 0);
    Window_DispatchInput(MSG_KEYUP, KEY_TAB, 0);
    if (shift) Window_DispatchInput(MSG_KEYUP, KEY_SHIFT, 0);
  }
  static void EnterField(WINDOW* owner, WINDOW* field, const char* text) {
    TextField_SetText(field, text);
    Window_SendMessage(owner, MSG_TEXT_CHANGED, field->id, 0, 0);
    Window_SendMessage(owner, MSG_CHANGE_END, field->id, 0, 2);
  }

  WINDOW* dock_ = nullptr;
  Inspector* inspector_ = nullptr;
};

TEST_F(ScriptInspectorTest, NoSelectionThenAScript) {
  inspector_->refresh();
  EXPECT_TRUE(Window_GetFlags(inspector_->background) & WF_VISIBLE);
  EXPECT_FALSE(Window_GetFlags(Code()) & WF_VISIBLE);
  SCRIPT* s = AddScript(nullptr, "go", "script=\"x = 1;\"");
  Mapping_showScript(s);
  EXPECT_FALSE(Window_GetFlags(inspector_->background) & WF_VISIBLE);
  EXPECT_TRUE(Window_GetFlags(Code()) & WF_VISIBLE);
  EXPECT_FALSE(Window_GetFlags(inspector_->expression) & WF_VISIBLE);
  EXPECT_STREQ("x = 1;", CodeEditor_GetText(Code()));
  EXPECT_STREQ("go()", inspector_->title->text.c_str());
  // A resource leaves "No selection".
  Mapping_showResource(nullptr);
  EXPECT_TRUE(Window_GetFlags(inspector_->background) & WF_VISIBLE);
}

TEST_F(ScriptInspectorTest, RemovingTheInspectedScriptDropsWhatTheCacheKeepsUnderItsSerial) {
  SCRIPT* s = AddScript(nullptr, "gone", "script=\"x = 1;\"");
  ASSERT_NE(nullptr, s);
  Mapping_showScript(s);
  ASSERT_EQ(s, OrvexPlugin_State().inspectedScript);
  const uint32_t serial = s->serial;
  AgedCache_Shared().findOrCreate(serial, "gone", 0, 0);
  AgedCache_Shared().findOrCreate(serial + 1, "other", 0, 0);
  // The removal reaches the plug-in through the runtime's hooks, which the
  // plug-in's start installs.
  RuntimeHostHooks saved = OrvexPlugin_Runtime().hooks;
  OrvexPlugin_fillHostHooks(&OrvexPlugin_Runtime().hooks);
  Action("Delete", "<DELETE>\n<SCRIPT name=\"gone\"/>\n</DELETE>\n");
  OrvexPlugin_Runtime().hooks = saved;
  ASSERT_EQ(nullptr, FindScript(nullptr, "gone"));
  EXPECT_FALSE(AgedCacheInspect::contains(AgedCache_Shared(), serial));
  EXPECT_TRUE(AgedCacheInspect::contains(AgedCache_Shared(), serial + 1));
  AgedCache_Shared().erase(serial + 1);
}

TEST_F(ScriptInspectorTest, TokenColoursAsRuns) {
  const std::string text = "decl a = p * 2.5; if (a > 1) { a = 's'; } // c";
  SCRIPT* s = AddScript(nullptr, "f(p)", "script=\"" + text + "\"");
  ASSERT_NE(nullptr, s);
  Mapping_showScript(s);
  ASSERT_EQ(text, CodeEditor_GetText(Code()));
  struct Case {
    const char* token;
    uint32_t colour;
  };
  const Case cases[] = {{"decl", kColours[1]}, {"a", kColours[4]},    {"=", kColours[0]},  {"p", kColours[4]},
                        {"2.5", kColours[2]},  {"if", kColours[1]},   {"1", kColours[2]},  {"'s'", kColours[3]},
                        {"// c", kColours[5]}, {"*", kColours[0]},    {";", kColours[0]}};
  for (const Case& k : cases) {
    const size_t at = text.find(k.token);
    ASSERT_NE(std::string::npos, at) << k.token;
    for (size_t i = at; i < at + std::strlen(k.token); i++) {
      EXPECT_TRUE(ColourAt(uint32_t(i), k.colour)) << k.token << " at " << i;
    }
  }
  // An error colours the whole text.
  TypeCode("decl = ;");
  for (uint32_t i = 0; i < 8; i++) EXPECT_TRUE(ColourAt(i, kColours[6])) << i;
  // An unknown name is an error, a parameter of the signature is not.
  TypeCode("q = 1;");
  EXPECT_TRUE(ColourAt(0, kColours[6]));
  TypeCode("p = 1;");
  EXPECT_TRUE(ColourAt(0, kColours[4]));
}

// The compile's token callback colours the code editor from each token's
// position in the plug-in's colour for the token's type.
TEST_F(ScriptInspectorTest, TokenCallbackColoursFromEachPosition) {
  const std::string text = "decl a = 2; 'x' // c";
  CodeEditor_SetText(Code(), text.c_str());
  struct Case {
    uint32_t position;
    int32_t tokenType;
    uint32_t colour;
  };
  const Case cases[] = {{0, T_KEYWORD, kColours[1]},  {5, T_IDENTIFIER, kColours[4]}, {7, 0, kColours[0]},
                        {9, T_INTCONSTANT, kColours[2]}, {10, 0, kColours[0]},         {12, T_STRING, kColours[3]},
                        {15, 0, kColours[0]},            {16, T_COMMENT, kColours[5]}};
  for (const Case& k : cases) OrvexPlugin_tokenColourCallback(int32_t(k.position), k.tokenType, Code());
  for (size_t c = 0; c < std::size(cases); c++) {
    const uint32_t end = c + 1 < std::size(cases) ? cases[c + 1].position : uint32_t(text.size());
    for (uint32_t i = cases[c].position; i < end; i++) EXPECT_TRUE(ColourAt(i, cases[c].colour)) << i;
  }
  OrvexPlugin_tokenColourCallback(0, T_COMMENT, nullptr);  // no editor: nothing happens
  EXPECT_TRUE(ColourAt(0, kColours[1]));
}

TEST_F(ScriptInspectorTest, CommitRunsEditScriptAndUndoRestores) {
  SCRIPT* s = AddScript(nullptr, "go", "script=\"x = 1;\"");
  Mapping_showScript(s);
  TypeCode("x = 2;");
  CommitCode();
  EXPECT_EQ("Edit Script", LastLabel());
  EXPECT_STREQ("x = 2;", s->text.c_str());
  ASSERT_FALSE(plugin.changes.empty());
  EXPECT_NE(std::string::npos, plugin.changes.back().find("script=\"x = 2;\"")) << plugin.changes.back();
  const int32_t count = UndoCount();
  // The same text again runs nothing.
  CommitCode();
  EXPECT_EQ(count, UndoCount());
  EXPECT_TRUE(Undo());
  EXPECT_STREQ("x = 1;", s->text.c_str());
  inspector_->refresh();
  EXPECT_STREQ("x = 1;", CodeEditor_GetText(Code()));
}

TEST_F(ScriptInspectorTest, TypingSurvivesARefreshOfTheSameScript) {
  SCRIPT* s = AddScript(nullptr, "go", "script=\"x = 1;\"");
  SCRIPT* other = AddScript(nullptr, "other", "script=\"y = 1;\"");
  Mapping_showScript(s);
  TypeCode("x = 1; x = 3;");
  // A hook of the owner fires (a rename, a device text): the same script.
  inspector_->refresh();
  EXPECT_STREQ("x = 1; x = 3;", CodeEditor_GetText(Code()));
  // Another script shows its own text; coming back shows the stored one.
  Mapping_showScript(other);
  EXPECT_STREQ("y = 1;", CodeEditor_GetText(Code()));
  Mapping_showScript(s);
  EXPECT_STREQ("x = 1;", CodeEditor_GetText(Code()));
}

TEST_F(ScriptInspectorTest, OverlongCommitIsRefusedAndKept) {
  SCRIPT* s = AddScript(nullptr, "go", "script=\"x = 1;\"");
  Mapping_showScript(s);
  std::string text = "x = 1;";
  text += std::string(4096 - text.size() - 3, ' ');
  text += "//.";
  ASSERT_EQ(4096u, text.size());
  TypeCode(text);
  const int32_t count = UndoCount();
  QueueDialog(Box(MB_OK));
  CommitCode();
  EXPECT_EQ(count, UndoCount());
  EXPECT_EQ(1u, DialogsSeen().size());
  EXPECT_EQ(text.size(), std::string(CodeEditor_GetText(Code())).size());
  EXPECT_STREQ("x = 1;", s->text.c_str());
  // 4095 characters are stored.
  text.pop_back();
  TypeCode(text);
  CommitCode();
  EXPECT_EQ(count + 1, UndoCount());
  EXPECT_EQ(4095, s->text.length);
}

TEST_F(ScriptInspectorTest, ModePickerFollowsTheTriggerType) {
  struct Case {
    int32_t type;
    const char* hint;
  };
  const Case cases[] = {{0, "Script executes when the expression value changes"},
                        {1, "Script executes once per screen refresh"},
                        {2, "Script executes when OSC input is received"},
                        {3, "Script executes when MIDI input is received"},
                        {4, "Script must be executed manually via function call"},
                        {5, "Script executes when the project first loads"},
                        {6, "Script executes on MIDI clock"}};
  SCRIPT* s = AddScript(nullptr, "go");
  Mapping_showScript(s);
  WINDOW* picker = inspector_->mode->picker;
  int32_t items = 0;
  for (COMBOITEM* i = Combo_GetFirstItem(picker); i; i = ComboItem_GetNext(i)) items++;
  EXPECT_EQ(7, items);
  for (const Case& k : cases) {
    Choose(inspector_->mode, picker, k.type);
    EXPECT_EQ("Script Trigger", LastLabel());
    EXPECT_EQ(k.type, s->triggerType);
    inspector_->refresh();
    EXPECT_EQ(k.type, SelectedData(picker));
    EXPECT_STREQ(k.hint, picker->hint.c_str());
  }
}

TEST_F(ScriptInspectorTest, NotificationsOfTheOwnerAreModes) {
  WINDOW* pads = Make("Pads", "pads1");
  ASSERT_NE(nullptr, pads);
  OBJECT* owner = Object_From(pads);
  ASSERT_NE(nullptr, owner->notifications.first) << "Pads has notifications";
  SCRIPT* s = AddScript(owner, "onit");
  // A notification trigger whose notification the owner lacks.
  s->triggerType = SCRIPT_ON_NOTIFICATION;
  s->notificationName.set("nothere");
  Mapping_showScript(s);
  WINDOW* picker = inspector_->mode->picker;
  EXPECT_EQ(nullptr, Combo_GetSelectedItem(picker));  // no matching notification
  const std::string first = owner->notifications.first->name.c_str();
  for (COMBOITEM* i = Combo_GetFirstItem(picker); i; i = ComboItem_GetNext(i)) {
    dstring text;
    if (std::string(ComboItem_GetText(i, &text)) != first) continue;
    Window_SendMessage(inspector_->mode, MSG_ITEM_SELECTED, picker->id, reinterpret_cast<intptr_t>(i), 255);
    break;
  }
  EXPECT_EQ(255, s->triggerType);
  EXPECT_EQ(first, s->notificationName.c_str());
}

TEST_F(ScriptInspectorTest, SettingsWindowReplacedOnlyOnATypeChange) {
  SCRIPT* s = AddScript(nullptr, "go", "trigger_type=\"3\" midi_message=\"0x92,0x95,1,2\"");
  Mapping_showScript(s);
  Inspector::ExecutionModeSettingsWindow* first = Settings();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(3, first->triggerType());
  EXPECT_EQ(3u, first->id);
  const uint64_t serial = Window_GetSerial(first);
  inspector_->refresh();
  EXPECT_EQ(first, Settings());
  EXPECT_TRUE(Window_IsAlive(first, serial));
  Choose(inspector_->mode, inspector_->mode->picker, 1);
  inspector_->refresh();
  EXPECT_EQ(nullptr, Settings());
  EXPECT_EQ(nullptr, inspector_->mode->host->first);
  Choose(inspector_->mode, inspector_->mode->picker, 3);
  inspector_->refresh();
  ASSERT_NE(nullptr, Settings());
  EXPECT_FALSE(Window_IsAlive(first, serial));
  for (int32_t type : {0, 2, 6}) {
    Choose(inspector_->mode, inspector_->mode->picker, type);
    inspector_->refresh();
    ASSERT_NE(nullptr, Settings()) << type;
    EXPECT_EQ(type, Settings()->triggerType());
  }
}

TEST_F(ScriptInspectorTest, MessageTypeTable) {
  struct Case {
    int32_t chosen;
    int32_t current[2];
    int32_t result[2];
  };
  const Case cases[] = {{0xB0, {0x92, 0x95}, {0xB2, 0xB5}}, {0xF8, {0x92, 0x95}, {0xF8, 0xF8}},
                        {0xB0, {0xF8, 0xF8}, {0xB0, 0xB0}}, {0x90, {0xBF, 0xB0}, {0x9F, 0x90}},
                        {0xFF, {0x90, 0x90}, {0xFF, 0xFF}}};
  for (const Case& k : cases) {
    int32_t out[2];
    ScriptInspector_applyMessageType(k.chosen, k.current, out);
    EXPECT_EQ(k.result[0], out[0]) << std::hex << k.chosen << " " << k.current[0];
    EXPECT_EQ(k.result[1], out[1]) << std::hex << k.chosen << " " << k.current[1];
  }
  EXPECT_EQ(0xF8, ScriptInspector_messageTypeOf(0xF8));
  EXPECT_EQ(0x90, ScriptInspector_messageTypeOf(0x9C));
}

TEST_F(ScriptInspectorTest, MidiWindowWritesStatusesAndRanges) {
  SCRIPT* s = AddScript(nullptr, "go", "trigger_type=\"3\" midi_message=\"0x92,0x95,50,60\"");
  Mapping_showScript(s);
  auto* midi = static_cast<Inspector::OnMIDISetingsWindow*>(Settings());
  ASSERT_NE(nullptr, midi);
  int32_t types = 0;
  for (COMBOITEM* i = Combo_GetFirstItem(midi->messageType); i; i = ComboItem_GetNext(i)) types++;
  EXPECT_EQ(18, types);
  EXPECT_EQ(0x90, SelectedData(midi->messageType));
  EXPECT_STREQ("3", TextField_GetText(midi->minChan));
  EXPECT_STREQ("6", TextField_GetText(midi->maxChan));
  Choose(midi, midi->messageType, 0xB0);
  EXPECT_EQ("MIDI Message", LastLabel());
  EXPECT_EQ(0xB2, s->midi.message[0]);
  EXPECT_EQ(0xB5, s->midi.message[1]);
  inspector_->refresh();
  Choose(midi, midi->messageType, 0xF8);
  EXPECT_EQ(0xF8, s->midi.message[0]);
  EXPECT_EQ(0xF8, s->midi.message[1]);
  inspector_->refresh();
  EXPECT_EQ(0xF8, SelectedData(midi->messageType));
  EXPECT_STREQ("1", TextField_GetText(midi->minChan));
  Choose(midi, midi->messageType, 0xB0);
  EXPECT_EQ(0xB0, s->midi.message[0]);
  EXPECT_EQ(0xB0, s->midi.message[1]);
  inspector_->refresh();
  // Ranges: the bound not edited moves.
  EnterField(midi, midi->maxChan, "4");
  EXPECT_EQ("MIDI Mapping", LastLabel());
  inspector_->refresh();
  EnterField(midi, midi->minChan, "12");
  EXPECT_EQ(0xBB, s->midi.message[0]);
  EXPECT_EQ(0xBB, s->midi.message[1]);
  inspector_->refresh();
  EXPECT_STREQ("12", TextField_GetText(midi->maxChan));
  EnterField(midi, midi->valueMax, "10");
  EXPECT_EQ(10, s->midi.message[2]);
  EXPECT_EQ(10, s->midi.message[3]);
  inspector_->refresh();
  EnterField(midi, midi->valueMin, "300");  // clamped
  EXPECT_EQ(127, s->midi.message[2]);
  EXPECT_EQ(127, s->midi.message[3]);
  inspector_->refresh();
  EnterField(midi, midi->valueMin, "abc");  // no number: kept
  EXPECT_EQ(127, s->midi.message[2]);
  inspector_->refresh();
  // Typed with the keys: Tab and Shift+Tab go on among the four numbers,
  // changed or not, and what is typed next lands in the field moved to.
  struct Step {
    const char* typed;  // replaces the focused field's text (the focus selected it)
    bool shift;
    WINDOW* focus;  // after the key
  };
  const Step steps[] = {{"5", false, midi->valueMax}, {"20", false, midi->minChan},
                        {"", true, midi->valueMax},   {"", true, midi->valueMin},
                        {"", true, midi->maxChan},    {"", false, midi->valueMin}};
  Window_SetFocus(midi->valueMin, 0);
  for (const Step& k : steps) {
    SCOPED_TRACE(std::string(k.typed) + (k.shift ? " Shift+Tab" : " Tab"));
    TypeAndTab(k.typed, k.shift);
    EXPECT_EQ(k.focus, Window_GetFocus());
  }
  Window_SetFocus(nullptr, 0);
  EXPECT_EQ(5, s->midi.message[2]);
  EXPECT_EQ(20, s->midi.message[3]);
  // Another trigger type: the window answers 0 and writes nothing.
  s->triggerType = 1;
  const int32_t count = UndoCount();
  EXPECT_EQ(0, midi->onMessage(MSG_CHANGE_END, Id("valueMin"), 0, 2));
  EXPECT_EQ(count, UndoCount());
  s->triggerType = 3;
}

TEST_F(ScriptInspectorTest, RootScriptTargetsListParentOnly) {
  SCRIPT* s = AddScript(nullptr, "go", "trigger_type=\"3\"");
  Mapping_showScript(s);
  auto* midi = static_cast<Inspector::OnMIDISetingsWindow*>(Settings());
  ASSERT_NE(nullptr, midi);
  std::vector<std::string> texts;
  for (COMBOITEM* i = Combo_GetFirstItem(midi->target); i; i = ComboItem_GetNext(i)) {
    dstring t;
    texts.push_back(ComboItem_GetText(i, &t));
  }
  ASSERT_EQ(10u, texts.size());
  EXPECT_EQ("None", texts[0]);
  EXPECT_EQ(0u, texts[9].find("Parent ("));
  Choose(midi, midi->target, -2);
  EXPECT_EQ("MIDI Target", LastLabel());
  EXPECT_EQ(-2, s->midi.target);
  // A script of an object lists the project's entry too.
  WINDOW* f = Make("Fader", "f1");
  SCRIPT* inner = AddScript(Object_From(f), "go2", "trigger_type=\"3\"");
  Mapping_showScript(inner);
  midi = static_cast<Inspector::OnMIDISetingsWindow*>(Settings());
  int32_t n = 0;
  for (COMBOITEM* i = Combo_GetFirstItem(midi->target); i; i = ComboItem_GetNext(i)) n++;
  EXPECT_EQ(11, n);
}

TEST_F(ScriptInspectorTest, ClockOscAndExpressionWindows) {
  SCRIPT* s = AddScript(nullptr, "go", "trigger_type=\"6\"");
  Mapping_showScript(s);
  auto* clock = static_cast<Inspector::OnClockSettingsWindow*>(Settings());
  ASSERT_NE(nullptr, clock);
  Choose(clock, clock->clock, 5);
  EXPECT_EQ("Script Clock", LastLabel());
  EXPECT_EQ(5, s->clock);
  Choose(clock, clock->subdiv, 16);
  EXPECT_EQ("Script Clock division", LastLabel());
  EXPECT_EQ(16, s->clockDivision);
  dstring text;
  EXPECT_STREQ("On 1/16-Note", ComboItem_GetText(Combo_GetSelectedItem(clock->subdiv), &text));

  Choose(inspector_->mode, inspector_->mode->picker, 2);
  inspector_->refresh();
  auto* osc = static_cast<Inspector::OnOSCSettingsWindow*>(Settings());
  ASSERT_NE(nullptr, osc);
  EXPECT_FALSE(Window_IsEnabled(osc->field));
  Window_SendMessage(osc, MSG_ITEM_CHECKED, Id("useCustom"), 0, 1);
  EXPECT_EQ("OSC Custom Address", LastLabel());
  EXPECT_TRUE(s->flags & SCRIPT_CUSTOM_OSC);
  inspector_->refresh();
  EXPECT_TRUE(Window_IsEnabled(osc->field));
  EnterField(osc, osc->field, "/my/address");
  EXPECT_EQ("Edit Script Address", LastLabel());
  EXPECT_STREQ("/my/address", s->oscAddress.address());

  Choose(inspector_->mode, inspector_->mode->picker, 0);
  inspector_->refresh();
  auto* expr = static_cast<Inspector::OnExpressionSettingsWindow*>(Settings());
  ASSERT_NE(nullptr, expr);
  EXPECT_EQ(kColours[6], Inspector::OnExpressionSettingsWindow::expressionColour(s, "nothing_here + "));
  EXPECT_EQ(SCRIPT_COLOUR_CONSTANT, Inspector::OnExpressionSettingsWindow::expressionColour(s, "1 + 2"));
  EnterField(expr, expr->field, "frame");
  EXPECT_EQ("Edit Script", LastLabel());
  EXPECT_STREQ("frame", s->triggerExpression.c_str());
  // 256 characters do not fit the trigger expression: refused, kept.
  const int32_t count = UndoCount();
  QueueDialog(Box(MB_OK));
  EnterField(expr, expr->field, std::string(256, '1').c_str());
  EXPECT_EQ(count, UndoCount());
  EXPECT_EQ(256, String_Length(TextField_GetText(expr->field)));
}

TEST_F(ScriptInspectorTest, VariableExpressionField) {
  RuntimeExpression* v = AddVariable(nullptr, "gain=1+2");
  ASSERT_NE(nullptr, v);
  ASSERT_TRUE(v->flags & VARIABLE_HEAP);
  OrvexPlugin_State().inspectedVariable = v;
  inspector_->refresh();
  EXPECT_TRUE(Window_GetFlags(inspector_->expression) & WF_VISIBLE);
  EXPECT_FALSE(Window_GetFlags(Code()) & WF_VISIBLE);
  EXPECT_STREQ("gain=", inspector_->title->text.c_str());
  EXPECT_STREQ("1+2", TextField_GetText(inspector_->expression));
  EXPECT_EQ(SCRIPT_COLOUR_CONSTANT, inspector_->expression->colour);
  // Typing colours; a refresh keeps the typing.
  TextField_SetText(inspector_->expression, "nope +");
  inspector_->onMessage(MSG_TEXT_CHANGED, Id("expression"), 0, 0);
  EXPECT_EQ(kColours[6], inspector_->expression->colour);
  inspector_->refresh();
  EXPECT_STREQ("nope +", TextField_GetText(inspector_->expression));
  // Commit.
  TextField_SetText(inspector_->expression, " frame * 2");
  inspector_->onMessage(MSG_CHANGE_END, Id("expression"), 0, 2);
  EXPECT_EQ("Edit Expression", LastLabel());
  EXPECT_STREQ("frame * 2", v->expression.c_str());
  EXPECT_EQ("<VARIABLE name=\"gain=frame * 2\"/>\n", plugin.changes.back());
  EXPECT_TRUE(Undo());
  EXPECT_STREQ("1+2", v->expression.c_str());
  // Too long for the expression: refused and kept.
  inspector_->refresh();
  const int32_t count = UndoCount();
  QueueDialog(Box(MB_OK));
  TextField_SetText(inspector_->expression, std::string(300, '1').c_str());
  inspector_->onMessage(MSG_CHANGE_END, Id("expression"), 0, 2);
  EXPECT_EQ(count, UndoCount());
  EXPECT_STREQ("1+2", v->expression.c_str());
}

TEST_F(ScriptInspectorTest, WidgetOutputShowsNoSelection) {
  WINDOW* f = Make("Fader", "f1");
  RuntimeExpression* x = Object_From(f)->variables.first;
  ASSERT_NE(nullptr, x);
  ASSERT_FALSE(x->flags & VARIABLE_HEAP);
  OrvexPlugin_State().inspectedVariable = x;
  inspector_->refresh();
  EXPECT_TRUE(Window_GetFlags(inspector_->background) & WF_VISIBLE);
}

TEST_F(ScriptInspectorTest, ScriptDeletedWhileShownIsForgotten) {
  SCRIPT* s = AddScript(nullptr, "go", "script=\"x = 1;\"");
  Mapping_showScript(s);
  Action("Delete", "<DELETE>\n<SCRIPT name=\"go\"/>\n</DELETE>\n");
  TypeCode("x = 5;");
  const int32_t count = UndoCount();
  CommitCode();
  EXPECT_EQ(count, UndoCount());
  inspector_->refresh();
  EXPECT_TRUE(Window_GetFlags(inspector_->background) & WF_VISIBLE);
}

}  // namespace

namespace {

TEST_F(ScriptInspectorTest, ErrorsListReachesLiveRecordsOnly) {
  RuntimeExpression* v = AddVariable(nullptr, "bad=nothing+");
  SCRIPT* s = AddScript(nullptr, "go");
  WINDOW* frame = Window_Create("FRAME", "ERRORS", WindowLayout_Of(0, 0, 200, 200), main_, 0, WindowCreatedCallback());
  Window_SetProc(frame, OrvexPlugin_errorsProc, 0);
  WINDOW* tree = Window_Create("TREE", "", WindowLayout_Of(0, 0, 200, 200), frame, 100, WindowCreatedCallback());
  TREEITEM* variableItem = Tree_InsertItemText(tree, "bad", nullptr, nullptr, nullptr, reinterpret_cast<intptr_t>(v),
                                               reinterpret_cast<intptr_t>(Editor_VariableObject()), nullptr, nullptr);
  TREEITEM* scriptItem = Tree_InsertItemText(tree, "go", nullptr, nullptr, nullptr, reinterpret_cast<intptr_t>(s),
                                             reinterpret_cast<intptr_t>(Editor_ScriptObject()), nullptr, nullptr);
  TREEITEM* otherItem = Tree_InsertItemText(tree, "x", nullptr, nullptr, nullptr, reinterpret_cast<intptr_t>(v), 0, nullptr, nullptr);
  ASSERT_NE(nullptr, variableItem);
  EXPECT_EQ(1, OrvexPlugin_errorsProc(frame, MSG_ITEM_SELECTED, 100, reinterpret_cast<intptr_t>(variableItem), 0));
  EXPECT_EQ(1, OrvexPlugin_errorsProc(frame, MSG_ITEM_OPENED, 100, reinterpret_cast<intptr_t>(scriptItem), 0));
  EXPECT_EQ(0, OrvexPlugin_errorsProc(frame, MSG_ITEM_SELECTED, 100, reinterpret_cast<intptr_t>(otherItem), 0));
  EXPECT_EQ(0, OrvexPlugin_errorsProc(frame, MSG_ITEM_SELECTED, 101, reinterpret_cast<intptr_t>(variableItem), 0));
  EXPECT_EQ(0, OrvexPlugin_errorsProc(frame, MSG_ITEM_SELECTED, 100, 0, 0));
  // A record that is gone is not followed.
  Action("Delete", "<DELETE>\n<VARIABLE name=\"bad\"/>\n</DELETE>\n");
  EXPECT_EQ(0, OrvexPlugin_errorsProc(frame, MSG_ITEM_SELECTED, 100, reinterpret_cast<intptr_t>(variableItem), 0));
}

}  // namespace
