// Projects keep what they hold: a project opened in the editor (with the
// controller plug-in and its runtime), saved, opened again and saved again
// gives the same bytes, with each value as it was written; pastes and
// imports are undoable edits that reach the plug-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "darurivoze/editor_action.h"
#include "darurivoze/editor_mainwindow.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/editor_selection.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/plugin/session_helper.h"
#include "fuzz/project_fuzz_body.h"
#include "platform/host/clipboard.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/project.h"
#include "runtime/project_testing.h"
#include "runtime/runtime_windows.h"
#include "runtime/script.h"
#include "script/symbol.h"

namespace {

// Records what the plug-ins are asked (beside the controller plug-in).
class Recorder : public EditorPlugin {
 public:
  int32_t init() override { return 1; }
  int32_t documentChanged(const string* text) override {
    changes.emplace_back(text->c_str(), size_t(text->length));
    return 1;
  }
  std::vector<std::string> changes;
};

class RoundTripTest : public EditorSessionTest {
 protected:
  void TearDown() override {
    Editor_Plugins().remove(&recorder_);
    EditorSessionTest::TearDown();
    Clipboard_Shutdown();
  }

  // Opens the text as a project file.
  void OpenText(const std::string& text) {
    ASSERT_TRUE(project_fuzz::WriteFile(Path("input.qbml"), text));
    ASSERT_EQ(1, session_.Open(Path("input.qbml")));
  }

  // Saves the open project, opens the file and saves again: both files must
  // be equal. Answers the saved text (line feeds as the editor holds them).
  std::string SaveOpenSave() {
    std::string first, second;
    EXPECT_EQ("", session_.Save(Path("first.qbml"), &first));
    EXPECT_EQ(1, session_.Open(Path("first.qbml")));
    EXPECT_EQ("", session_.Save(Path("second.qbml"), &second));
    EXPECT_EQ(first, second) << project_fuzz::FirstDifference(first, second);
    std::string text;
    for (char c : first) {
      if (c != '\r') text.push_back(c);
    }
    return text;
  }

  static OBJECT* Root() { return OrvexPlugin_Runtime().rootObject; }
  static RuntimeExpression* Var(const char* name) {
    SYMBOL* s = Root()->scope.findSymbol(name);
    return s && s->ownerTag == SYMBOL_OWNER_EXPRESSION ? static_cast<RuntimeExpression*>(s->ownerRecord) : nullptr;
  }
  static SCRIPT* Script(const char* name) {
    SYMBOL* s = Root()->scope.findSymbol(name);
    return s && s->ownerTag == SYMBOL_OWNER_SCRIPT ? static_cast<SCRIPT*>(s->ownerRecord) : nullptr;
  }
  static WINDOW* Find(const char* text) {
    std::vector<WINDOW*> stack{Editor_Document().root};
    while (!stack.empty()) {
      WINDOW* w = stack.back();
      stack.pop_back();
      if (std::strcmp(w->text.c_str(), text) == 0) return w;
      for (WINDOW* c = w->first; c; c = c->next) stack.push_back(c);
    }
    return nullptr;
  }
  void Paste(const std::string& text) {
    dstring t(int(text.size()) + 16);
    t.setN(text.data(), int(text.size()));
    Editor_fixModuleHeader("Paste", &t);
  }
  // Puts the text on the desktop's clipboard and runs the Paste command.
  static void PasteCommand(const std::string& text) {
    ASSERT_TRUE(Clipboard_SetText(text.data(), int32_t(text.size())));
    Editor_runCommand(FourCC("past"), 0);
  }
  static int32_t VariableCount() {
    int32_t n = 0;
    for (RuntimeExpression* v = Root()->variables.first; v; v = v->next) n++;
    return n;
  }

  Recorder recorder_;
};

std::string Project(const std::string& body) {
  return "<QBML>\n<PROJECT version=\"5800\"/>\n" + body + "</QBML>\n";
}

const std::string kPage = "<WINDOW class=\"QUIBINTERFACE\" text=\"Page\" x=\"0\" y=\"0\" width=\"800\" height=\"600\">\n";

TEST_F(RoundTripTest, ProjectTextsSaveOpenAndSaveToTheSameBytes) {
  const std::string accented = "a" + std::string(63, '\xE9');
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> saved;  // pieces the first save holds
    std::string edit = std::string();  // applied as an action after the text was opened
  } cases[] = {
      {"a float that single-precision reading moved", Project("<VARIABLE name=\"f=\" value=\"120.35\"/>\n"),
       {"<VARIABLE name=\"f=\" value=\"120.35\""}},
      {"floats of seven digits", Project("<VARIABLE name=\"f=\" value=\"0.1234567,1.0000001,-0.0000001\"/>\n"),
       {"value=\"0.1234567,1.0000001,-0.0000001\""}},
      {"integers stay integers, floats keep a point, out-of-range integers clamp to the nearer edge",
       Project("<VARIABLE name=\"n=\" value=\"3,-4,2.5,7.0,5000000000,-5000000000,words\"/>\n"),
       {"value=\"3,-4,2.5,7.0,2147483647,-2147483648,words\""}},
      {"an old float text", Project("<VARIABLE name=\"f=\" value=\"0.250000,1.000000\"/>\n"),
       {"value=\"0.25,1.0\""}},
      {"a widget's scale and value",
       Project(kPage +
               "<WINDOW class=\"Fader\" text=\"F\" x=\"10\" y=\"10\" width=\"60\" height=\"200\">\n"
               "<PARAM name=\"x\" value=\"0.3333333\" osc_scale=\"0.1,127.5\"/>\n</WINDOW>\n</WINDOW>\n"),
       {"<PARAM name=\"x=\" value=\"0.3333333\"", "osc_scale=\"0.1,127.5\""}},
      {"a new fader's zoom",
       Project(kPage + "<WINDOW class=\"Fader\" text=\"F\" x=\"10\" y=\"10\" width=\"60\" height=\"200\"/>\n</WINDOW>\n"),
       {"zoom=\"1\""}},
      // A file names a script once (a second one of its name refuses it);
      // an edit names it again.
      {"a manual script named again by an edit",
       Project("<SCRIPT name=\"man\" script=\"return 1;\" trigger_type=\"4\"/>\n"),
       {"<SCRIPT name=\"man()\" script=\"return 2;\""}, "<SCRIPT name=\"man\" script=\"return 2;\"/>\n"},
      {"a manual script with parameters named again by an edit",
       Project("<SCRIPT name=\"add(a,b)\" script=\"return a+b;\" trigger_type=\"4\"/>\n"),
       {"<SCRIPT name=\"add(x)\" script=\"return x;\""}, "<SCRIPT name=\"add(x)\" script=\"return x;\"/>\n"},
      {"a manual script named again by an edit with a parameter list that does not parse",
       Project("<SCRIPT name=\"man\" script=\"return 1;\" trigger_type=\"4\"/>\n"),
       {"<SCRIPT name=\"man()\" script=\"return 1;\""}, "<SCRIPT name=\"man(a,b[\" script=\"return 2;\"/>\n"},
      {"a variable name with accented letters", Project("<VARIABLE name=\"" + accented + "=\" value=\"1\"/>\n"),
       {"<VARIABLE name=\"a=\" value=\"1\""}},
      {"a name longer than a script name", Project("<VARIABLE name=\"" + std::string(80, 'v') + "=2\"/>\n"),
       {"<VARIABLE name=\"" + std::string(67, 'v') + "=2\""}},
      {"the page shown is not the last one",
       Project("<WINDOW class=\"QUIBINTERFACE\" text=\"A\" x=\"0\" y=\"0\" width=\"800\" height=\"600\" state=\"1\"/>\n"
               "<WINDOW class=\"QUIBINTERFACE\" text=\"B\" x=\"0\" y=\"0\" width=\"800\" height=\"600\" state=\"0\"/>\n"),
       {"text=\"A\" x=\"0\" y=\"0\" width=\"800\" height=\"600\" state=\"1\"",
        "text=\"B\" x=\"0\" y=\"0\" width=\"800\" height=\"600\" state=\"0\""}},
      {"a widget output with an expression and a list of values",
       Project(kPage +
               "<WINDOW class=\"StepSwitch\" text=\"S\" x=\"10\" y=\"10\" width=\"384\" height=\"60\" steps=\"7\">\n"
               "<PARAM name=\"x=time%1\" value=\"1,0,1,0,1,0,1\"/>\n</WINDOW>\n</WINDOW>\n"),
       {"<PARAM name=\"x=time%1\" value=\"1,0,1,0,1,0,1\""}},
      {"values given before the expression, fewer than the steps",
       Project(kPage +
               "<WINDOW class=\"StepSwitch\" text=\"S\" x=\"10\" y=\"10\" width=\"384\" height=\"60\">\n"
               "<PARAM name=\"x\" value=\"1,0,1,0,1,0,1\"/>\n<PARAM name=\"x=time%1\"/>\n</WINDOW>\n</WINDOW>\n"),
       {"<PARAM name=\"x=time%1\" value=\"1,0,1,0,1,0,1\""}},
      {"empty items at the end of a list",
       Project("<VARIABLE name=\"k=\" value=\"a,,\"/>\n<VARIABLE name=\"j=\" value=\",\"/>\n"),
       {"<VARIABLE name=\"k=\" value=\"a,,\"", "<VARIABLE name=\"j=\" value=\",\""}},
      {"an old project reads backslashes literally",
       "<QBML>\n<PROJECT version=\"5000\"/>\n<SCRIPT name=\"s\" script=\"v = 'a\\b';\" trigger_type=\"4\"/>\n</QBML>\n",
       {"version=\"5800\"", "script=\"v = 'a\\\\b';\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenText(c.text);
    if (!c.edit.empty()) {
      dstring edit;
      edit.set(c.edit.c_str());
      Editor_Document().doAction("Edit", &edit, nullptr);
    }
    const std::string saved = SaveOpenSave();
    for (const std::string& piece : c.saved) EXPECT_NE(std::string::npos, saved.find(piece)) << piece << "\n" << saved;
  }
}

TEST_F(RoundTripTest, ValuesReadBackAsTheyWereWritten) {
  OpenText(Project("<VARIABLE name=\"f=\" value=\"120.35,3,2.0,x\"/>\n"));
  SaveOpenSave();
  RuntimeExpression* v = Var("f");
  ASSERT_NE(nullptr, v);
  ASSERT_EQ(4, v->count());
  EXPECT_EQ(PARSER_FLOAT, v->scriptValues()[0].type);
  EXPECT_EQ(120.35f, v->scriptValues()[0].floatValue());
  EXPECT_EQ(PARSER_INT, v->scriptValues()[1].type);
  EXPECT_EQ(3, v->scriptValues()[1].intValue());
  EXPECT_EQ(PARSER_FLOAT, v->scriptValues()[2].type);
  EXPECT_EQ(PARSER_STRING, v->scriptValues()[3].type);
  // Many saves later the float is still the one written.
  for (int i = 0; i < 5; ++i) SaveOpenSave();
  EXPECT_EQ(120.35f, Var("f")->scriptValues()[0].floatValue());
}

// The runtime starts with the root's OSC and keyboard-mouse targets at -2
// (which, without a parent, means none): saved, they read back as the same.
TEST_F(RoundTripTest, RootTargetsWithoutAParentSaveAsNone) {
  Root()->oscTarget[0] = Root()->kbMouseTarget[0] = -2;
  OpenText("<QBML>\n<VARIABLE name=\"k=1\"/>\n</QBML>\n");
  const std::string saved = SaveOpenSave();
  EXPECT_NE(std::string::npos, saved.find("osc_target=\"-1\" midi_target=\"0\" kbmouse_target=\"-1\"")) << saved;
}

// Every kind the palette makes, new as it comes: it saves, opens and saves
// to the same bytes.
TEST_F(RoundTripTest, NewObjectsOfEveryKindSaveOpenAndSaveToTheSameBytes) {
  EditorDocument& doc = Editor_Document();
  OpenText(Project(kPage + "</WINDOW>\n"));
  WINDOW* page = Find("Page");
  ASSERT_NE(nullptr, page);
  std::vector<std::string> kinds;
  int32_t x = 0;
  for (EditorObject* kind = doc.objects.first; kind; kind = kind->next) {
    if (kind->hidden || std::strcmp(kind->className.c_str(), "QUIBINTERFACE") == 0) continue;
    doc.doText.clear();
    doc.undoText.clear();
    const std::string name = std::string("k") + std::to_string(kinds.size());
    kind->writeCreation(name.c_str(), page, &doc.doText, reinterpret_cast<intptr_t>(&doc.undoText), x, 20);
    if (doc.doText.length == 0) continue;
    dstring text(doc.doText.length + 16);
    text.setString(&doc.doText);
    doc.doAction("Create Object", &text, nullptr);
    kinds.push_back(kind->className.c_str());
    x += 10;
  }
  EXPECT_GE(kinds.size(), 20u);
  const std::string saved = SaveOpenSave();
  for (const std::string& k : kinds) {
    EXPECT_NE(std::string::npos, saved.find("class=\"" + k + "\"")) << k;
  }
}

// A paste holding an old PROJECT element reads its own backslashes
// literally but leaves the project's version alone: the next save is read
// back as it was written.
TEST_F(RoundTripTest, PastingAnOldProjectKeepsTheProjectsVersion) {
  OpenText(Project("<SCRIPT name=\"s\" script=\"v = \\\"x\\\"; w = 2;\" trigger_type=\"4\"/>\n"));
  ASSERT_NE(nullptr, Script("s"));
  EXPECT_STREQ("v = \"x\"; w = 2;", Script("s")->text.c_str());
  const int32_t width = OrvexPlugin_Runtime().deviceWidth;
  Paste("<PROJECT version=\"5000\"/>\n<VARIABLE name=\"k=\" value=\"a\\b\"/>\n");
  EXPECT_EQ(5800, OrvexPlugin_Runtime().schemaVersion);
  SaveOpenSave();
  ASSERT_NE(nullptr, Script("s"));
  EXPECT_STREQ("v = \"x\"; w = 2;", Script("s")->text.c_str());
  ASSERT_NE(nullptr, Var("k"));
  ASSERT_NE(nullptr, Var("k")->scriptValues()[0].str());
  EXPECT_STREQ("a\\b", Var("k")->scriptValues()[0].str()->c_str()) << "the old text's backslash is literal";

  // Wrapped in an element the reader does not know, the project-level
  // commands of a paste change nothing either, and what it adds is undone.
  const std::string before = project_fuzz::Session::ProjectText();
  Paste("<FOO><PROJECT version=\"4000\" width=\"100\" osc_target=\"3\"/><RESET/><VARIABLE name=\"j=1\"/></FOO>\n");
  EXPECT_EQ(5800, OrvexPlugin_Runtime().schemaVersion);
  EXPECT_EQ(width, OrvexPlugin_Runtime().deviceWidth) << "a paste does not resize the device";
  ASSERT_NE(nullptr, Script("s")) << "a paste does not reset the project";
  ASSERT_NE(nullptr, Var("j"));
  ASSERT_EQ(1, Editor_undo());
  EXPECT_EQ(nullptr, Var("j"));
  EXPECT_EQ(before, project_fuzz::Session::ProjectText());
}

// Objects wrapped in an element the reader does not know are pasted as an
// action like any others: recorded, marked, sent to the plug-ins, undone.
TEST_F(RoundTripTest, PastedObjectsInsideUnknownElementsAreRecordedAndSent) {
  EditorDocument& doc = Editor_Document();
  OpenText(Project(kPage + "</WINDOW>\n"));
  const std::string before = project_fuzz::Session::ProjectText();
  Editor_Plugins().append(&recorder_);
  Editor_selectItem(Find("Page"), 1);
  Paste("<FOO><BAR><WINDOW class=\"Fader\" text=\"F9\" x=\"5\" y=\"5\" width=\"60\" height=\"200\"/></BAR></FOO>");
  ASSERT_NE(nullptr, Find("F9"));
  ASSERT_NE(nullptr, doc.history.undoTop());
  EXPECT_STREQ("Paste", doc.history.undoTop()->label.c_str());
  EXPECT_TRUE(doc.history.isModified());
  ASSERT_EQ(1u, recorder_.changes.size());
  EXPECT_NE(std::string::npos, recorder_.changes[0].find("F9"));
  EXPECT_EQ(1, Editor_undo());
  EXPECT_EQ(nullptr, Find("F9"));
  EXPECT_EQ(before, project_fuzz::Session::ProjectText());
  EXPECT_EQ(1, Editor_redo());
  EXPECT_NE(nullptr, Find("F9"));
}

// Names made free by the paste: an accented name is made the identifier the
// machine declares, and Undo deletes it again.
TEST_F(RoundTripTest, PastedVariablesWithAccentedNamesAreUndone) {
  OpenText(Project(""));
  const std::string before = project_fuzz::Session::ProjectText();
  Paste("<VARIABLE name=\"b" + std::string(70, '\xE8') + "=1\"/><VARIABLE name=\"" + std::string(63, '\xE9') +
        "=1\"/>");
  EXPECT_NE(nullptr, Var("b"));
  ASSERT_EQ(1, Editor_undo());
  EXPECT_EQ(nullptr, Var("b"));
  EXPECT_EQ(before, project_fuzz::Session::ProjectText());
  // The name without any identifier character names nothing: refused.
  bool refused = false;
  for (const std::string& box : project_fuzz::Boxes()) refused |= box.find("Invalid variable name") != std::string::npos;
  EXPECT_TRUE(refused);
}

// 20 000 copies of one name: the 1 001 candidate names are checked once for
// the whole paste, not once per copy; the copies beyond them find no free
// name at once, and the paste, short of them, is taken back whole and says
// how many could be made. A second paste checks the candidates once more,
// no more.
TEST_F(RoundTripTest, ManyCopiesOfOneNameAreRefusedInBoundedWork) {
  OpenText(Project(""));
  const std::string before = project_fuzz::Session::ProjectText();
  const UndoEntry* top = Editor_Document().history.undoTop();
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "<VARIABLE name=\"level=0\" value=\"1\"/>\n";
  ASSERT_GT(text.size(), 700000u);
  const std::string says =
      std::to_string(OBJECT_NAME_ATTEMPTS) + " of 20000 variables could be made (no free name was found for the others)";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    project_fuzz::Boxes().clear();
    const int64_t checks = Project_NameChecks(&OrvexPlugin_Runtime());
    Paste(text);
    // each copy tried 1 001 names before
    EXPECT_LE(Project_NameChecks(&OrvexPlugin_Runtime()) - checks, 2 * OBJECT_NAME_ATTEMPTS);
    EXPECT_EQ(nullptr, Root()->variables.first);
    EXPECT_EQ(before, project_fuzz::Session::ProjectText());
    EXPECT_EQ(top, Editor_Document().history.undoTop()) << "nothing was added, nothing recorded";
    ASSERT_EQ(1u, project_fuzz::Boxes().size());
    EXPECT_NE(std::string::npos, project_fuzz::Boxes()[0].find(says)) << project_fuzz::Boxes()[0];
  }
}

// A function whose name is no signature (a parameter list with more after
// it, or a character no script reads) could never be declared under that
// name: opened or pasted, the element is refused, as a script's parameter
// list that does not parse is, and it leaves nothing behind that would hide
// the object's other names or outlive an Undo.
TEST_F(RoundTripTest, FunctionsWhoseNameIsNoSignatureAreRefused) {
  std::string letters[2];
  for (char c = 'a'; c <= 'z'; ++c) {
    for (int k = 0; k < 2; ++k) letters[k] += std::string("<VARIABLE name=\"") + c + "=" + std::to_string(k + 1) + "\"/>\n";
  }
  for (const char* name : {"g(a)'", "mix(a,b)a*."}) {
    SCOPED_TRACE(name);
    std::string five;
    for (int i = 0; i < 5; ++i) five += "<FUNCTION name=\"" + std::string(name) + "=a\"/>\n";
    // The names after them are the names given, and an edit finds them
    // again.
    OpenText(Project(five + letters[0] + five));
    EXPECT_EQ(26, VariableCount());
    for (char c = 'a'; c <= 'z'; ++c) {
      RuntimeExpression* v = Var(std::string(1, c).c_str());
      ASSERT_NE(nullptr, v) << c;
      EXPECT_STREQ("1", v->expression.c_str()) << c;
    }
    dstring edit;
    edit.set(letters[1].c_str());
    Editor_Document().doAction("Edit", &edit, nullptr);
    EXPECT_EQ(26, VariableCount());
    for (char c = 'a'; c <= 'z'; ++c) {
      RuntimeExpression* v = Var(std::string(1, c).c_str());
      ASSERT_NE(nullptr, v) << c;
      EXPECT_STREQ("2", v->expression.c_str()) << c;
    }

    // A paste that holds it is told and undone whole.
    const std::string before = project_fuzz::Session::ProjectText();
    project_fuzz::Boxes().clear();
    PasteCommand("<VARIABLE name=\"pasted=1\"/>\n" + five);
    EXPECT_NE(nullptr, Var("pasted"));
    EXPECT_EQ(27, VariableCount());
    ASSERT_EQ(1u, project_fuzz::Boxes().size()) << "the refusal is told";
    EXPECT_NE(std::string::npos, project_fuzz::Boxes()[0].find("Unexpected character")) << project_fuzz::Boxes()[0];
    ASSERT_EQ(1, Editor_runCommand(FourCC("undo"), 0));
    EXPECT_EQ(before, project_fuzz::Session::ProjectText());
    const std::string saved = SaveOpenSave();
    EXPECT_EQ(std::string::npos, saved.find("<FUNCTION")) << saved;
  }
}

}  // namespace
