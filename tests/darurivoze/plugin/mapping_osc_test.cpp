// The OSC mapping inspector on the editor fixture: rows shown per record,
// combo choices, checkboxes and field commits with their actions, texts and
// focus; the default-target row; stale "Property" entries; the "OSC"
// settings page.
#include <gtest/gtest.h>

#include "controls/button.h"
#include "controls/combo.h"
#include "controls/textfield.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/mapping_midi.h"
#include "darurivoze/orvexplugin/mapping_osc.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_hooks.h"
#include "darurivoze/plugin/mapping_helper.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "platform/keys.h"

using namespace maptest;

namespace {

class OscInspectorTest : public MappingTest {
 protected:
  void SetUp() override {
    MappingTest::SetUp();
    frame_ = OscFrame();
    inspector_ = ById(frame_, Editor_hashName("OSCMappingInspector"));
    ASSERT_NE(nullptr, inspector_);
  }
  WINDOW* W(uint32_t id) { return ById(inspector_, id); }
  bool Visible(uint32_t id) { return W(id) && Window_IsVisible(W(id)); }
  bool Enabled(uint32_t id) { return W(id) && Window_IsEnabled(W(id)); }
  void Inspect(RuntimeExpression* v) {
    Mapping_showExpression(v);
    OSCMapping_showExpression(v);
  }
  WINDOW* frame_ = nullptr;
  WINDOW* inspector_ = nullptr;
};

TEST_F(OscInspectorTest, BuiltEmptyThenRowsFollowTheRecord) {
  EXPECT_FALSE(Enabled(2));
  EXPECT_FALSE(Enabled(3));
  EXPECT_TRUE(ComboTexts(W(3)).empty());
  for (uint32_t row : {7u, 4u, 13u, 10u, 14u}) EXPECT_FALSE(Visible(row)) << row;
  OBJECT* fader = Object_From(Make("Fader", "f"));
  RuntimeExpression* x = FindVariable(fader, "x");
  Inspect(x);
  for (uint32_t row : {7u, 4u, 13u, 10u, 14u}) EXPECT_TRUE(Visible(row)) << row;
  EXPECT_EQ(reinterpret_cast<intptr_t>(x), ComboCurrent(W(9)));
  EXPECT_EQ(x->oscTarget, ComboCurrent(W(6)));
  EXPECT_EQ("/f/x", FieldText(W(11)));
  EXPECT_FALSE(Enabled(11));  // no custom address
  EXPECT_EQ(0, Checkbox_IsChecked(W(13)));
  EXPECT_EQ((std::vector<intptr_t>{1, 2, 3, 4, 5, 6}), ComboData(W(12)));
  EXPECT_EQ("0", FieldText(W(16)));
  EXPECT_EQ("1", FieldText(W(18)));
  // A user VARIABLE never shows the Scale row; none hides everything.
  RuntimeExpression* mine = AddVariable(fader, "mine=1");
  Inspect(mine);
  EXPECT_TRUE(Visible(10));
  EXPECT_FALSE(Visible(14));
  Inspect(nullptr);
  for (uint32_t row : {7u, 4u, 13u, 10u, 14u}) EXPECT_FALSE(Visible(row)) << row;
}

// With Custom Address ticked and Scale off the address is the page's one
// field: Tab applies it and keeps the caret there, and the Delete typed
// next edits the field; the widget stays.
TEST_F(OscInspectorTest, TabInTheOnlyFieldKeepsTheCaretThere) {
  WINDOW* faderWindow = Make("Fader", "f");
  const uint64_t faderSerial = Window_GetSerial(faderWindow);
  OBJECT* fader = Object_From(faderWindow);
  RuntimeExpression* x = FindVariable(fader, "x");
  Inspect(x);
  Tick(W(13), true);
  ASSERT_TRUE(Enabled(11));
  ASSERT_FALSE(Enabled(16)) << "Scale is off";
  Editor_selectItem(faderWindow, 1);
  ASSERT_TRUE(Window_SetFocus(W(11), 0) == W(11));
  TypeText(W(11), "/lead");
  const int32_t before = UndoCount();
  PressTab();
  EXPECT_EQ(before + 1, UndoCount()) << "Tab applied the address";
  EXPECT_EQ("OSC Address", LastLabel());
  EXPECT_EQ(W(11), Window_GetFocus()) << "the caret left the only field";
  Window_DispatchInput(MSG_KEYDOWN, KEY_DELETE, 0);
  Window_DispatchInput(MSG_KEYUP, KEY_DELETE, 0);
  EXPECT_TRUE(Window_IsAlive(faderWindow, faderSerial)) << "Delete went to the canvas and deleted the widget";
  EXPECT_EQ("", FieldText(W(11))) << "Delete cleared the field's selected text";
  Window_SetFocus(nullptr, 0);
}

TEST_F(OscInspectorTest, EditsRunTheirActions) {
  OBJECT* fader = Object_From(Make("Fader", "f"));
  RuntimeExpression* x = FindVariable(fader, "x");
  Inspect(x);
  struct Step {
    const char* name;
    std::function<void()> act;
    const char* label;
    std::function<bool()> check;
  };
  const std::vector<Step> steps = {
      {"target", [&] { Choose(W(6), 3); }, "OSC Target", [&] { return x->oscTarget == 3; }},
      {"trigger", [&] { Choose(W(12), 4); }, "OSC Target", [&] { return x->oscTrigger == 4; }},
      {"custom on", [&] { Tick(W(13), true); }, "OSC Custom Address",
       [&] { return (x->flags & 0x8) && Enabled(11); }},
      {"address by Enter",
       [&] {
         TypeText(W(11), "/my/addr");
         Commit(W(11), 2);
       },
       "OSC Address", [&] { return std::string(x->oscAddress.address()) == "/my/addr"; }},
      {"scale on", [&] { Tick(W(15), true); }, "OSC Scale", [&] { return (x->flags & 0x4) && Enabled(16); }},
      {"minimum by Tab",
       [&] {
         TypeText(W(16), "-2.5");
         Commit(W(16), 3);
       },
       "OSC Scale", [&] { return x->oscMinimum == -2.5f && x->oscMaximum == 1.0f; }},
      {"maximum not a number keeps it",
       [&] {
         TypeText(W(18), "abc");
         Commit(W(18), 2);
       },
       "OSC Scale", [&] { return x->oscMaximum == 1.0f && FieldText(W(18)) == "1"; }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const int32_t before = UndoCount();
    s.act();
    EXPECT_EQ(before + 1, UndoCount());
    EXPECT_EQ(s.label, LastLabel());
    EXPECT_TRUE(s.check());
  }
  // Tab after the minimum moved the focus on to the maximum field.
  Window_SetFocus(W(16), 0);
  TypeText(W(16), "-1");
  Commit(W(16), 3);
  EXPECT_EQ(W(18), Window_GetFocus());
  Commit(W(18), 4);
  EXPECT_EQ(W(16), Window_GetFocus());
  // Tab and Shift+Tab in a field left as it was move on as well.
  PressTab();
  EXPECT_EQ(W(18), Window_GetFocus());
  PressTab(true);
  EXPECT_EQ(W(16), Window_GetFocus());
  Window_SetFocus(nullptr, 0);
  // While typing nothing happens.
  const int32_t before = UndoCount();
  TypeText(W(11), "/typing");
  EXPECT_EQ(before, UndoCount());
  // Without a record every edit is ignored.
  Inspect(nullptr);
  Choose(W(6), 2);
  Tick(W(13), false);
  Commit(W(11), 2);
  EXPECT_EQ(before, UndoCount());
}

TEST_F(OscInspectorTest, ARefusedEditShowsTheRecordAsItStayed) {
  OBJECT* fader = Object_From(Make("Fader", "f"));
  RuntimeExpression* x = FindVariable(fader, "x");
  Inspect(x);
  const int32_t old = x->oscTarget;
  plugin.accept = 0;
  std::string box;
  QueueModal(AnswerBox(1, &box));
  ASSERT_TRUE(Choose(W(6), 6));
  EXPECT_EQ("Refused", box);
  EXPECT_EQ(old, x->oscTarget);
  EXPECT_EQ(old, ComboCurrent(W(6)));
  plugin.accept = 1;
}

TEST_F(OscInspectorTest, DefaultTargetActsOnTheProjectOrTheObject) {
  OBJECT* fader = Object_From(Make("Fader", "f"));
  OBJECT* root = Root();
  // Nothing selected: the project.
  Mapping_fillObjectOscTargets(root);
  EXPECT_TRUE(Enabled(3));
  ASSERT_TRUE(Choose(W(3), 3));
  EXPECT_EQ("Project OSC Target", LastLabel());
  EXPECT_EQ(3, root->oscTarget[0]);
  ASSERT_FALSE(plugin.changes.empty());
  EXPECT_EQ(0u, plugin.changes.back().find("<PROJECT osc_target=\"3\""));
  // A project variable shown and the fader selected: its owner, the project.
  RuntimeExpression* top = AddVariable(nullptr, "t=1");
  Editor_selectItem(fader, 1);
  Inspect(top);
  Mapping_fillObjectOscTargets(root);
  ASSERT_TRUE(Choose(W(3), 5));
  EXPECT_EQ("Project OSC Target", LastLabel());
  EXPECT_EQ(5, root->oscTarget[0]);
  // The fader's variable shown: the fader.
  Inspect(FindVariable(fader, "x"));
  Mapping_fillObjectOscTargets(fader);
  EXPECT_EQ(fader->oscTarget[0], ComboCurrent(W(3)));
  ASSERT_TRUE(Choose(W(3), 1));
  EXPECT_EQ("Object OSC Target", LastLabel());
  EXPECT_EQ(1, fader->oscTarget[0]);
  // No object: the row is emptied and disabled.
  Mapping_fillObjectOscTargets(nullptr);
  EXPECT_FALSE(Enabled(2));
  EXPECT_TRUE(ComboTexts(W(3)).empty());
}

TEST_F(OscInspectorTest, PropertyChoicesShowRecordsAndStaleEntriesAreIgnored) {
  OBJECT* fader = Object_From(Make("Fader", "f"));
  RuntimeExpression* x = FindVariable(fader, "x");
  RuntimeExpression* mine = AddVariable(fader, "mine=1");
  CUSTOMMIDI* out = AddMidi(fader, "out");
  ASSERT_TRUE(mine && out);
  Inspect(x);
  ASSERT_TRUE(Choose(W(9), reinterpret_cast<intptr_t>(mine)));
  EXPECT_EQ(mine, Mapping_shownExpression());
  EXPECT_EQ(reinterpret_cast<intptr_t>(mine), ComboCurrent(W(9)));
  ASSERT_TRUE(Choose(W(9), reinterpret_cast<intptr_t>(out)));
  EXPECT_EQ(out, Mapping_shownCustomMidi());
  EXPECT_EQ(nullptr, Mapping_shownExpression());
  EXPECT_FALSE(Visible(10));
  // The list still names "mine" after it went: choosing it reads nothing.
  Inspect(x);
  std::string end;
  const std::string path = PathOf(fader, &end);
  Action("Delete", path + "<DELETE>\n<VARIABLE name=\"mine\"/>\n</DELETE>\n" + end);
  ASSERT_EQ(nullptr, FindVariable(fader, "mine"));
  ASSERT_TRUE(Choose(W(9), reinterpret_cast<intptr_t>(mine)));
  EXPECT_EQ(x, Mapping_shownExpression());
  // A refill drops it.
  Mapping_recordsChanged(fader);
  const std::vector<intptr_t> data = ComboData(W(9));
  EXPECT_EQ(data.end(), std::find(data.begin(), data.end(), reinterpret_cast<intptr_t>(mine)));
}

// The shown variable goes with its widget, or on its own: the page empties
// as the OBJECT page does, and takes no edit for a record that went.
TEST_F(OscInspectorTest, DeletingTheShownRecordEmptiesThePage) {
  struct Case {
    const char* name;
    const char* shown;
    bool widget;  // the fader is deleted, else the variable alone
  };
  const Case cases[] = {{"the widget", "x", true}, {"the variable", "mine", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    OBJECT* fader = Object_From(Make("Fader", "f"));
    ASSERT_NE(nullptr, AddVariable(fader, "mine=1"));
    Inspect(FindVariable(fader, k.shown));
    ASSERT_TRUE(Visible(10));
    dstring path, end;
    Window_WriteXmlPathEnd(&end, Window_WriteXmlPath(k.widget ? Page() : fader, &path, doc.root));
    const std::string gone = k.widget ? "<WINDOW class=\"Fader\" text=\"f\"/>" : "<VARIABLE name=\"mine\"/>";
    // The removal reaches the plug-in through the runtime's hooks, as the
    // plug-in's start installs them.
    const RuntimeHostHooks saved = OrvexPlugin_Runtime().hooks;
    OrvexPlugin_fillHostHooks(&OrvexPlugin_Runtime().hooks);
    Action("Delete", std::string(path.c_str()) + "<DELETE>\n" + gone + "\n</DELETE>\n" + end.c_str());
    OrvexPlugin_Runtime().hooks = saved;
    EXPECT_EQ(nullptr, Mapping_shownExpression());
    for (uint32_t row : {7u, 4u, 13u, 10u, 14u}) EXPECT_FALSE(Visible(row)) << row;
    if (!k.widget) {
      ASSERT_EQ(nullptr, FindVariable(fader, "mine"));
      Window_Destroy(fader);
    }
    ASSERT_EQ(std::string::npos, ProjectText().find("class=\"Fader\"")) << ProjectText();
  }
}

class OscSettingsTest : public MappingTest {
 protected:
  WINDOW* Page(bool connected) {
    ControllerRuntime& runtime = OrvexPlugin_Runtime();
    WINDOW* page = Window_Create("FRAME", "OSC", WindowLayout_Of(0, 0, 320, 240), main_, 0, WindowCreatedCallback());
    // The page asks only whether a link is open while it is built.
    static int dummy;
    NETSOCKET* saved = runtime.link.connectionSocket;
    if (connected) runtime.link.connectionSocket = reinterpret_cast<NETSOCKET*>(&dummy);
    Window_SetProc(page, OrvexPlugin_oscSettingsProc, 1);
    runtime.link.connectionSocket = saved;
    return page;
  }
};

TEST_F(OscSettingsTest, WithoutADeviceOnlyALabel) {
  WINDOW* page = Page(false);
  ASSERT_NE(nullptr, page->first);
  EXPECT_STREQ("No Orvex Connected", page->first->text.c_str());
  EXPECT_EQ(nullptr, page->first->next);
  const int32_t count = UndoCount();
  Window_SendMessage(page, MSG_BUTTON_PUSHED, 1, 0, 0);
  EXPECT_EQ(count, UndoCount());
}

TEST_F(OscSettingsTest, TargetsAreWrittenAsOneActionWithEscapedHostNames) {
  ControllerRuntime& runtime = OrvexPlugin_Runtime();
  runtime.osc.targets[0].hostName.set("studio.local");
  runtime.osc.targets[0].port = 9000;
  runtime.osc.targets[1].hostName.clear();
  runtime.osc.targets[1].address = 0;
  runtime.osc.targets[1].port = 8000;
  runtime.osc.targets[2].hostName.clear();
  runtime.osc.targets[2].address = 0xC0A80002;
  runtime.osc.targets[2].port = 7000;
  OrvexPlugin_State().localAddress = 0x0A000005;
  WINDOW* page = Page(true);
  auto text = [&](uint32_t id) {
    dstring t;
    Window_GetText(ById(page, id), &t);
    return S(t);
  };
  EXPECT_EQ("studio.local", text(100));
  EXPECT_EQ("0.0.0.0", text(101));
  EXPECT_EQ("192.168.0.2", text(102));
  EXPECT_EQ("9000", text(200));
  // "My IP" writes the chosen local address.
  Window_SendMessage(page, MSG_BUTTON_PUSHED, 302, 0, 0);
  EXPECT_EQ("10.0.0.5", text(102));
  // A host name that tries to add an attribute stays one value.
  Window_SetText(ById(page, 100), "a\" port=\"1");
  Window_SetText(ById(page, 200), "9001");
  const std::string before = ProjectText();
  Window_SendMessage(page, MSG_BUTTON_PUSHED, 1, 0, 0);
  EXPECT_EQ("Change Settings", LastLabel());
  ASSERT_FALSE(plugin.changes.empty());
  const std::string& d = plugin.changes.back();
  EXPECT_NE(std::string::npos, d.find("<OSC target=\"0\" hostname=\"a\\\" port=\\\"1\" port=\"9001\"/>")) << d;
  // The dotted text of the address 0 is written as a host name.
  EXPECT_NE(std::string::npos, d.find("<OSC target=\"1\" hostname=\"0.0.0.0\" port=\"8000\"/>")) << d;
  EXPECT_NE(std::string::npos, d.find("<OSC target=\"2\" ip=\"10.0.0.5\" port=\"7000\"/>")) << d;
  EXPECT_STREQ("a\" port=\"1", runtime.osc.targets[0].hostName.c_str());
  EXPECT_EQ(9001, runtime.osc.targets[0].port);
  EXPECT_EQ(0x0A000005u, runtime.osc.targets[2].address);
  EXPECT_STREQ("0.0.0.0", runtime.osc.targets[1].hostName.c_str());
  ASSERT_TRUE(Undo());
  EXPECT_STREQ("studio.local", runtime.osc.targets[0].hostName.c_str());
  EXPECT_EQ(9000, runtime.osc.targets[0].port);
  EXPECT_EQ(0xC0A80002u, runtime.osc.targets[2].address);
  // Undo gives target 1 its address form back: no host name is left.
  EXPECT_STREQ("", runtime.osc.targets[1].hostName.c_str());
  // A dotted address typed over a host name replaces it.
  WINDOW* again = Page(true);
  Window_SetText(ById(again, 100), "10.1.2.3");
  Window_SendMessage(again, MSG_BUTTON_PUSHED, 1, 0, 0);
  EXPECT_STREQ("", runtime.osc.targets[0].hostName.c_str());
  EXPECT_EQ(0x0A010203u, runtime.osc.targets[0].address);
}

}  // namespace
