// The creation and rename dialogs, driven through the dialog queue: the
// texts they write, the name checks while typing, escaping of odd names,
// renames of variables and scripts, and an element that goes while its
// rename dialog is open.
#include <gtest/gtest.h>

#include <string>

#include "controls/textfield.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_selection.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_dialogs.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/plugin/tools_helper.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/project_resources.h"
#include "runtime/runtime.h"
#include "runtime/script.h"

using namespace tooltest;

namespace {

class DialogsTest : public ToolsTest {
 protected:
  void TearDown() override {
    OrvexPlugin_State().renamedScript = nullptr;
    OrvexPlugin_State().renamedVariable = nullptr;
    ToolsTest::TearDown();
  }
  // The field's colour after typing the text into the dialog.
  static uint32_t ColourAfter(WINDOW* dialog, const std::string& text) {
    Type(dialog, DIALOG_NAME_FIELD, text);
    WINDOW* field = FindId(dialog, DIALOG_NAME_FIELD);
    return field->colour;
  }
  std::vector<std::string> Interfaces() {
    std::vector<std::string> out;
    for (int32_t i = 0; WINDOW* w = Runtime_FindInterfaceByIndex(doc.root, i); i++) out.push_back(w->text.c_str());
    return out;
  }
  static std::vector<std::string> MidiNames(OBJECT* o) {
    std::vector<std::string> out;
    for (CUSTOMMIDI* m = o->midiOutputs.first; m; m = m->next) out.push_back(m->name());
    return out;
  }
};

TEST_F(DialogsTest, CreateAtProjectLevelWithNothingSelected) {
  doc.clearSelection();
  QueueDialog([](WINDOW* dialog, const std::string& kind) {
    EXPECT_EQ("dialog", kind);
    EXPECT_STREQ("Create Expression", dialog->text.c_str());
    Type(dialog, DIALOG_NAME_FIELD, "gain");
    Push(dialog, 1);
  });
  EXPECT_EQ(0, OrvexPlugin_runCreateExpression());
  EXPECT_EQ("Create Expression", LastLabel());
  ASSERT_FALSE(plugin.changes.empty());
  EXPECT_EQ("<COPY>\n<VARIABLE name=\"gain\"/>\n</COPY>\n", plugin.changes.back());
  EXPECT_NE(nullptr, FindVariable(Root(), "gain"));

  QueueDialog(TypeAndOk("run(a, b)"));
  OrvexPlugin_runCreateScript();
  EXPECT_EQ("Create Script", LastLabel());
  EXPECT_EQ("<COPY>\n<SCRIPT name=\"run(a, b)\"/>\n</COPY>\n", plugin.changes.back());

  QueueDialog(TypeAndOk("out"));
  OrvexPlugin_runCreateCustomMidi();
  EXPECT_EQ("Create Custom MIDI", LastLabel());
  EXPECT_EQ("<COPY>\n<MIDIOUT name=\"out\"/>\n</COPY>\n", plugin.changes.back());
  EXPECT_EQ((std::vector<std::string>{"out"}), MidiNames(Root()));
}

TEST_F(DialogsTest, CreateInsideTheSelectedObject) {
  WINDOW* fader = Make("Fader", "f1");
  ASSERT_NE(nullptr, fader);
  Editor_selectItem(fader, 1);
  ASSERT_EQ(Object_From(fader), OrvexPlugin_dialogTarget());
  QueueDialog(TypeAndOk("level"));
  OrvexPlugin_runCreateExpression();
  const std::string& sent = plugin.changes.back();
  EXPECT_EQ(0u, sent.find("<WINDOW class=\"QUIBINTERFACE\""));
  EXPECT_NE(std::string::npos, sent.find("<COPY>\n<VARIABLE name=\"level\"/>\n</COPY>\n</WINDOW>\n</WINDOW>\n"));
  EXPECT_NE(nullptr, FindVariable(Object_From(fader), "level"));
}

TEST_F(DialogsTest, EmptyNameKeepsTheDialogAndCancelCreatesNothing) {
  const int32_t before = UndoCount();
  QueueDialog([](WINDOW* dialog, const std::string&) {
    Type(dialog, DIALOG_NAME_FIELD, "");
    Push(dialog, 1);
  });
  QueueDialog([](WINDOW* dialog, const std::string&) { Push(dialog, 2); });
  EXPECT_EQ(0, OrvexPlugin_runCreateScript());
  EXPECT_EQ(before, UndoCount());
  EXPECT_EQ(1u, DialogsSeen().size());
}

TEST_F(DialogsTest, NameChecksWhileTyping) {
  AddVariable(nullptr, "taken=1");
  AddScript(nullptr, "busy");
  QueueDialog([](WINDOW* dialog, const std::string&) {
    struct Case {
      std::string text;
      uint32_t colour;
    };
    const Case cases[] = {{"fresh", 0},       {" fresh ", 0},     {"taken", 0x800000}, {"busy", 0x800000},
                          {"f(a, b)", 0},     {"2x", 0x800000},   {"f(", 0x800000},    {"", 0x800000},
                          {std::string(67, 'a'), 0}, {std::string(68, 'a'), 0x800000}};
    for (const Case& k : cases) EXPECT_EQ(k.colour, ColourAfter(dialog, k.text)) << k.text;
    Push(dialog, 2);
  });
  OrvexPlugin_runCreateExpression();
  AddScript(nullptr, "x");
  Action("Add", "<COPY>\n<MIDIOUT name=\"m1\"/>\n</COPY>\n");
  QueueDialog([](WINDOW* dialog, const std::string&) {
    EXPECT_EQ(0x800000u, ColourAfter(dialog, "m1"));
    EXPECT_EQ(0u, ColourAfter(dialog, " m1"));  // compared as typed
    EXPECT_EQ(0u, ColourAfter(dialog, "m2"));
    Push(dialog, 2);
  });
  OrvexPlugin_runCreateCustomMidi();
}

TEST_F(DialogsTest, InterfaceNameIsTrimmedAndEscaped) {
  QueueDialog([](WINDOW* dialog, const std::string&) {
    EXPECT_STREQ("Interface", TextField_GetText(FindId(dialog, DIALOG_NAME_FIELD)));
    Type(dialog, DIALOG_NAME_FIELD, "  a\"b\\c&d<e  ");
    Push(dialog, 1);
  });
  OrvexPlugin_runCreateInterface();
  EXPECT_EQ("Create Interface", LastLabel());
  EXPECT_EQ((std::vector<std::string>{"a\"b\\c&d<e"}), Interfaces());
  EXPECT_EQ(EDITOR_LOADING_IDLE, doc.loadingMode);
}

TEST_F(DialogsTest, OddNamesSavedReloadedEqual) {
  const std::string odd = "x\"y\\z&w<v";
  QueueDialog(TypeAndOk(odd));
  OrvexPlugin_runCreateCustomMidi();
  QueueDialog(TypeAndOk(odd));
  EXPECT_EQ(1, OrvexPlugin_runCreateResource());
  QueueDialog(TypeAndOk(odd));
  OrvexPlugin_runCreateInterface();
  const std::string saved = ProjectText();
  EXPECT_EQ((std::vector<std::string>{odd}), MidiNames(Root()));
  OrvexResourceSource* source = ProjectResources_Source(&OrvexPlugin_Runtime());
  ASSERT_NE(nullptr, source->find(odd.c_str()));
  EXPECT_EQ((std::vector<std::string>{odd}), Interfaces());
  // Undo everything, apply the saved text again: the same names.
  while (Undo()) {
  }
  EXPECT_TRUE(Interfaces().empty());
  dstring text;
  text.set(saved.c_str());
  ASSERT_EQ(1, Editor_applyText(&text));
  EXPECT_EQ((std::vector<std::string>{odd}), MidiNames(Root()));
  EXPECT_NE(nullptr, source->find(odd.c_str()));
  EXPECT_EQ((std::vector<std::string>{odd}), Interfaces());
}

TEST_F(DialogsTest, ResourceNameThatExistsIsRedButCreated) {
  Action("Add", "<COPY><RESOURCE name=\"logo\"/></COPY>");
  QueueDialog([](WINDOW* dialog, const std::string&) {
    EXPECT_EQ(0x800000u, ColourAfter(dialog, "logo"));
    EXPECT_EQ(0u, ColourAfter(dialog, "logo2"));
    Type(dialog, DIALOG_NAME_FIELD, "logo");
    Push(dialog, 1);
  });
  EXPECT_EQ(1, OrvexPlugin_runCreateResource());
  EXPECT_EQ("Create resource", LastLabel());
  EXPECT_EQ(2, ProjectResources_Source(&OrvexPlugin_Runtime())->entries.count);
}

TEST_F(DialogsTest, RenameVariableKeepsParametersAndCountsUp) {
  RuntimeExpression* gain = AddVariable(nullptr, "gain(x)=x*2");
  ASSERT_NE(nullptr, gain);
  ASSERT_STREQ("gain(x)", gain->name.c_str());
  QueueDialog([](WINDOW* dialog, const std::string&) {
    EXPECT_STREQ("gain", TextField_GetText(FindId(dialog, DIALOG_NAME_FIELD)));
    Type(dialog, DIALOG_NAME_FIELD, "level");
    EndEdit(dialog, DIALOG_NAME_FIELD, 2);
  });
  OrvexPlugin_runRenameExpression(gain);
  EXPECT_EQ("Rename Expression", LastLabel());
  RuntimeExpression* level = FindVariable(Root(), "level");
  ASSERT_NE(nullptr, level);
  EXPECT_STREQ("level(x)", level->name.c_str());
  EXPECT_STREQ("x*2", level->expression.c_str());
  EXPECT_EQ(nullptr, FindVariable(Root(), "gain"));
  EXPECT_EQ(nullptr, OrvexPlugin_renamedExpression());

  RuntimeExpression* other = AddVariable(nullptr, "other(y)=y");
  QueueDialog(TypeAndOk("level"));
  OrvexPlugin_runRenameExpression(other);
  RuntimeExpression* level2 = FindVariable(Root(), "level2");
  ASSERT_NE(nullptr, level2);
  EXPECT_STREQ("level2(y)", level2->name.c_str());

  // Undo gives the old name back.
  EXPECT_TRUE(Undo());
  EXPECT_NE(nullptr, FindVariable(Root(), "other"));
  EXPECT_EQ(nullptr, FindVariable(Root(), "level2"));
}

TEST_F(DialogsTest, RenameToOwnNameOrARefusedNameRunsNoAction) {
  RuntimeExpression* v = AddVariable(nullptr, "speed=3");
  const int32_t before = UndoCount();
  QueueDialog(TypeAndOk("speed"));
  EXPECT_EQ(0, OrvexPlugin_runRenameExpression(v));
  EXPECT_EQ(before, UndoCount());
  // A refused name keeps the dialog open, red; Cancel ends it.
  QueueDialog([](WINDOW* dialog, const std::string&) {
    Type(dialog, DIALOG_NAME_FIELD, "9lives");
    EXPECT_EQ(0x800000u, FindId(dialog, DIALOG_NAME_FIELD)->colour);
    Push(dialog, 1);
  });
  QueueDialog([](WINDOW* dialog, const std::string&) {
    EXPECT_EQ(0x800000u, FindId(dialog, DIALOG_NAME_FIELD)->colour);
    Push(dialog, 2);
  });
  OrvexPlugin_runRenameExpression(v);
  EXPECT_EQ(before, UndoCount());
  EXPECT_EQ(nullptr, OrvexPlugin_renamedExpression());
}

TEST_F(DialogsTest, RenameScriptTextsAndResult) {
  SCRIPT* s = AddScript(nullptr, "tick", "script=\"x=1;\"");
  ASSERT_NE(nullptr, s);
  dstring d, u;
  OrvexPlugin_writeScriptRename(s, "tock", &d, &u);
  EXPECT_EQ(0u, Str(d).find("<DELETE>\n<SCRIPT name=\"tick()\"/>\n</DELETE>\n<COPY>\n<SCRIPT name=\"tock()\" script=\"x=1;\""))
      << Str(d);
  EXPECT_EQ(0u, Str(u).find("<DELETE>\n<SCRIPT name=\"tock()\"/>\n</DELETE>\n<COPY>\n<SCRIPT name=\"tick()\" script=\"x=1;\""))
      << Str(u);
  QueueDialog(TypeAndOk("tock"));
  OrvexPlugin_runRenameScript(s);
  EXPECT_EQ("Rename Script", LastLabel());
  SCRIPT* renamed = FindScript(Root(), "tock");
  ASSERT_NE(nullptr, renamed);
  EXPECT_STREQ("x=1;", renamed->text.c_str());
  EXPECT_EQ(nullptr, FindScript(Root(), "tick"));
}

TEST_F(DialogsTest, VariableRemovedWhileItsRenameDialogIsOpen) {
  RuntimeExpression* v = AddVariable(nullptr, "doomed=1");
  QueueDialog([this](WINDOW* dialog, const std::string&) {
    Type(dialog, DIALOG_NAME_FIELD, "saved");
    // A device text removes the variable while the dialog runs.
    dstring text;
    text.set("<DELETE>\n<VARIABLE name=\"doomed\"/>\n</DELETE>\n");
    (void)Editor_applyText(&text);
    EXPECT_EQ(nullptr, FindVariable(Root(), "doomed"));
    const int32_t before = UndoCount();
    Push(dialog, 1);
    EXPECT_EQ(before, UndoCount());
    Push(dialog, 2);
  });
  OrvexPlugin_runRenameExpression(v);
  EXPECT_EQ(nullptr, FindVariable(Root(), "saved"));
  EXPECT_EQ(nullptr, OrvexPlugin_renamedExpression());
}

}  // namespace
