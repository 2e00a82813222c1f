// Project elements through the real window-tree reader: project-level
// elements, variables, MIDI outputs and scripts, deletion and undo texts,
// the writers' round trip, schema checks and the device size change.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>
#include <random>
#include <string>

#include <sys/stat.h>
#include <cstdlib>

#include "common/error_text.h"
#include "graphics/render.h"
#include "graphics/resource_sources.h"
#include "runtime/runtime_testing.h"
#include "window/window_testing.h"
#include "window/xml_window.h"
#include "runtime/project.h"
#include "runtime/project_testing.h"
#include "runtime/project_resources.h"
#include "runtime_helper.h"

using namespace rttest;

namespace {

std::vector<std::string> SortedLines(const std::string& t) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p < t.size()) {
    size_t e = t.find('\n', p);
    out.push_back(t.substr(p, e == std::string::npos ? std::string::npos : e - p));
    p = e == std::string::npos ? t.size() : e + 1;
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A variable's values as "i:1 f:2.5 s:abc" (integer, float, text).
std::string Described(RuntimeExpression* v) {
  std::string described;
  for (int32_t i = 0; i < v->count(); i++) {
    const Parser_Value& value = v->scriptValues()[i];
    char text[32] = "";
    if (value.type == PARSER_INT) std::snprintf(text, sizeof text, "i:%d", value.intValue());
    else if (value.type == PARSER_FLOAT) std::snprintf(text, sizeof text, "f:%g", double(value.floatValue()));
    std::string item = text;
    if (value.type == PARSER_STRING) item = "s:" + std::string(value.str() ? value.str()->c_str() : "");
    described += (i ? " " : "") + item;
  }
  return described;
}

class ProjectTest : public RuntimeTest {
 protected:
  bool Apply(const std::string& text, string* undo = nullptr) {
    dstring t(int(text.size()) + 16);
    t.set(text.c_str());
    return Window_LoadXmlText(host_, &t, nullptr, nullptr, undo, 0, 0, 0) == 1;
  }
  // The project's own elements as the project writer puts them.
  std::string Written() {
    dstring out(4096);
    Window_SendMessage(host_, MSG_XML_WRITE_TAG, reinterpret_cast<intptr_t>(&out), 1, 0);
    Window_SendMessage(host_, MSG_XML_WRITE_TAG, reinterpret_cast<intptr_t>(&out), 0, 0);
    return out.c_str();
  }
  // Sends one element to the root object with flags, collecting the undo text.
  void SendElement(const std::string& element, uint32_t flags, string* undo) {
    XmlDocument doc;
    ASSERT_EQ(1, Xml_Parse(&doc, element.c_str(), nullptr, nullptr));
    ASSERT_NE(nullptr, doc.tags.first);
    Window_SendMessage(host_, MSG_XML_READ_TAG, reinterpret_cast<intptr_t>(doc.tags.first), intptr_t(flags),
                       reinterpret_cast<intptr_t>(undo));
  }
  RuntimeExpression* Var(const char* name) {
    SYMBOL* s = runtime_->rootObject->scope.findSymbol(name);
    return s && s->ownerTag == SYMBOL_OWNER_EXPRESSION ? static_cast<RuntimeExpression*>(s->ownerRecord) : nullptr;
  }
  SCRIPT* Script(const char* name) {
    SYMBOL* s = runtime_->rootObject->scope.findSymbol(name);
    return s && s->ownerTag == SYMBOL_OWNER_SCRIPT ? static_cast<SCRIPT*>(s->ownerRecord) : nullptr;
  }
};

TEST_F(ProjectTest, ResetThenProjectSetsTriggerRuleAndSchemaChecks) {
  Start();
  ASSERT_TRUE(Apply("<RESET/><PROJECT version=\"5799\"/>"));
  EXPECT_EQ(1, runtime_->midiTriggerRule);
  EXPECT_EQ(5799, runtime_->schemaVersion);
  EXPECT_EQ(1, Runtime_UpgradeProject(runtime_.get()));
  EXPECT_EQ(5800, runtime_->schemaVersion);

  ASSERT_TRUE(Apply("<PROJECT version=\"5801\" midi_mapping_trigger_rule=\"0\"/>"));
  EXPECT_EQ(0, runtime_->midiTriggerRule);
  EXPECT_EQ(0, Runtime_UpgradeProject(runtime_.get()));
  EXPECT_STREQ("Project schema version 5801 is newer than supported version 5800", LastErrorText());
  EXPECT_EQ(5801, runtime_->schemaVersion);

  EXPECT_EQ(0, Runtime_CheckModuleVersion(host_, 6000));
  EXPECT_STREQ("Module schema version 6000 is newer than supported version 5800", LastErrorText());

  struct Case {
    const char* text;
    int32_t version;
  } cases[] = {{"x <MODULE version=\"5700\"><A/></MODULE>", 5700},
               {"<MODULE>", 0},
               {"<WINDOW/>", -1},
               {"<MODULEX version=\"3\"/><MODULE version=\"9\"/>", 9},
               {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(c.version, Runtime_ReadModuleVersion(c.text)) << c.text;
}

TEST_F(ProjectTest, VariableElementsReadNameExpressionValuesAndMappings) {
  Start();
  ASSERT_TRUE(Apply("<VARIABLE name=\"a=\" value=\"1,2,3\"/>"
                    "<VARIABLE name=\" b = a[1]*2 \" midi_message=\"0xE0,0xE0,20000,-5,7\" midi_scale=\"3,70000\""
                    " osc_scale=\"-1.5 ; -2\" send=\"9\" osc_message=\"my addr\" kbmouse_scale=\"1,2,3,4\"/>"));
  RuntimeExpression* a = Var("a");
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(3, a->count());
  for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(float(i + 1), a->scriptValues()[i].toFloat());
  RuntimeExpression* b = Var("b");
  ASSERT_NE(nullptr, b);
  EXPECT_STREQ("a[1]*2", b->expression.c_str());
  EXPECT_EQ(16383, b->midi.message[2]);
  EXPECT_EQ(0, b->midi.message[3]);
  EXPECT_EQ(1, b->midi.extraCount);
  EXPECT_EQ(65535, b->midi.scaleMaximum);
  EXPECT_FLOAT_EQ(-1.5f, b->oscMinimum);
  EXPECT_FLOAT_EQ(-2.0f, b->oscMaximum);
  EXPECT_STREQ("/myaddr", b->oscAddress.address());
  EXPECT_TRUE(b->oscAddress.isListed());
  // Custom address off: the record leaves the list and takes its path again.
  ASSERT_TRUE(Apply("<VARIABLE name=\"b\" send=\"1\"/>"));
  EXPECT_FALSE(b->oscAddress.isListed());
  EXPECT_STREQ("/b", b->oscAddress.address());
}

// Every comma of a variable's value list starts one value: a number
// without a point is an integer (one beyond 32 bits takes the nearer edge),
// one with a point a float, anything else (hexadecimal, exponents) a text, each
// trimmed of blanks.
TEST_F(ProjectTest, VariableValueListsReadIntegersFloatsAndTexts) {
  Start();
  struct Case {
    const char* value;
    const char* values;  // i: integer, f: float, s: text
  } cases[] = {
      {"1, 2.5 ,abc", "i:1 f:2.5 s:abc"},
      {"-3,7.,.5", "i:-3 f:7 f:0.5"},
      {"'abc',x y", "s:'abc' s:x y"},
      {"1,,2", "i:1 s: i:2"},
      {"a,", "s:a s:"},
      {"0x10,1e3", "s:0x10 s:1e3"},  // plain decimals only
      {"99999999999,-2147483648", "i:2147483647 i:-2147483648"},
      {"\t7\n", "i:7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(Apply(std::string("<VARIABLE name=\"v=\" value=\"") + c.value + "\"/>"));
    RuntimeExpression* v = Var("v");
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(c.values, Described(v));
    ASSERT_TRUE(Apply("<RESET/>"));
  }
}

// Numbers keep their value through save and open: an integer is written as
// an integer and reads back as the same integer up to both edges of the
// 32-bit range (a single-precision parse made 2147483584..2147483647 the
// float 2147483648 and wrapped -2147483649 to 2147483647); an integer text
// beyond the range takes the nearer edge; a float keeps its point and its
// value. The text the program writes reads back to the same values and is
// written again the same.
TEST_F(ProjectTest, IntegersAndFloatsKeepTheirValueThroughSaveAndOpen) {
  Start();
  struct Case {
    const char* value;
    const char* values;
  } cases[] = {
      {"2147483647,2147483584,2147483600", "i:2147483647 i:2147483584 i:2147483600"},
      {"-2147483648,-2147483583,16777217", "i:-2147483648 i:-2147483583 i:16777217"},
      {"2147483648,-2147483649", "i:2147483647 i:-2147483648"},
      {"99999999999999999999999,-99999999999999999999999", "i:2147483647 i:-2147483648"},
      {"4294967296,0,-0", "i:2147483647 i:0 i:0"},
      {"2147483648.0,0.1,-16777217.0", "f:2.14748e+09 f:0.1 f:-1.67772e+07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(Apply(std::string("<VARIABLE name=\"v=\" value=\"") + c.value + "\"/>"));
    ASSERT_NE(nullptr, Var("v"));
    EXPECT_EQ(c.values, Described(Var("v")));
    struct Number {
      int32_t type, whole;
      float real;
    };
    std::vector<Number> first;
    for (int32_t i = 0; i < Var("v")->count(); i++) {
      const Parser_Value& value = Var("v")->scriptValues()[i];
      first.push_back({value.type, value.type == PARSER_INT ? value.intValue() : 0,
                       value.type == PARSER_FLOAT ? value.floatValue() : 0.0f});
    }
    const std::string saved = Written();
    ASSERT_TRUE(Apply("<RESET/>"));
    ASSERT_TRUE(Apply(saved));
    ASSERT_NE(nullptr, Var("v")) << saved;
    EXPECT_EQ(c.values, Described(Var("v"))) << saved;
    for (size_t i = 0; i < first.size() && i < size_t(Var("v")->count()); i++) {
      const Parser_Value& again = Var("v")->scriptValues()[i];
      EXPECT_EQ(first[i].type, again.type) << i;
      const int32_t whole = again.type == PARSER_INT ? again.intValue() : 0;
      const float real = again.type == PARSER_FLOAT ? again.floatValue() : 0.0f;
      EXPECT_EQ(first[i].whole, whole) << i;
      EXPECT_EQ(first[i].real, real) << i;
    }
    EXPECT_EQ(saved, Written());
    ASSERT_TRUE(Apply("<RESET/>"));
  }
}

// A project's variable takes room for the values it holds, not for the
// most it could hold; values that arrive later (its expression, a script's
// store, a text) make room up to that most.
TEST_F(ProjectTest, AProjectVariableHoldsRoomForItsValuesAndGrowsAsValuesArrive) {
  Start();
  ASSERT_TRUE(Apply("<VARIABLE name=\"one=2*5\"/><VARIABLE name=\"three=\" value=\"1,2,3\"/>"
                    "<VARIABLE name=\"list={1,2,3,4,5,6,7,8,9,10}\"/><VARIABLE name=\"stored=\"/>"
                    "<VARIABLE name=\"most=\"/>"));
  runtime_->recompileAll();
  for (const char* name : {"one", "three", "list", "stored", "most"}) ASSERT_NE(nullptr, Var(name)) << name;
  RuntimeExpression* one = Var("one");
  RuntimeExpression::update(one);
  EXPECT_EQ(1, one->capacity()) << "one value, room for one";
  EXPECT_EQ(10, one->outputValues()[0].toInt());
  RuntimeExpression* three = Var("three");
  EXPECT_EQ(3, three->count());
  EXPECT_GE(three->capacity(), 3);
  EXPECT_LE(three->capacity(), 4);
  EXPECT_EQ(3, three->scriptValues()[2].toInt());
  RuntimeExpression* list = Var("list");
  RuntimeExpression::update(list);
  EXPECT_EQ(10, list->outputCount);
  EXPECT_EQ(10, list->outputValues()[9].toInt());
  EXPECT_LE(list->capacity(), 20);

  struct Case {
    const char* store;
    const char* name;
    int32_t count;
    int32_t last;
  } cases[] = {
      {"stored[40] = 7;", "stored", 41, 7},
      {"stored = {5, 6};", "stored", 2, 6},
      {"most[255] = 9;", "most", 256, 9},
      {"most[300] = 4;", "most", 256, 9},  // past the most a variable holds: nothing is stored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    SCRIPT* s = MakeScript(runtime_->rootObject, "store", SCRIPT_MANUAL, c.store);
    ASSERT_NE(nullptr, s);
    SCRIPT::run(s, nullptr, nullptr, 0);
    delete s;
    RuntimeExpression* v = Var(c.name);
    EXPECT_EQ(c.count, v->count());
    EXPECT_GE(v->capacity(), c.count);
    EXPECT_EQ(c.last, v->scriptValues()[c.count - 1].toInt());
  }
}

TEST_F(ProjectTest, ScriptTriggerNamesAndMidiOutputDefaults) {
  Start();
  ASSERT_TRUE(Apply("<SCRIPT name=\"f\" script=\"x = 1;\" trigger_name=\"onFrame\"/>"
                    "<SCRIPT name=\"g\" script=\"\" trigger_name=\"nothingKnown\"/>"
                    "<SCRIPT name=\"h\" trigger_type=\"5\" clock_div=\"999\"/>"
                    "<MIDIOUT name=\"m\" message=\"0x93\" data1=\"60\" data2=\"127\"/>"
                    "<MIDIOUT name=\"n\" data2=\"5\"/>"));
  ASSERT_NE(nullptr, Script("f"));
  EXPECT_EQ(SCRIPT_ON_FRAME, Script("f")->triggerType);
  ASSERT_NE(nullptr, Script("g"));
  EXPECT_EQ(SCRIPT_MANUAL, Script("g")->triggerType);
  ASSERT_NE(nullptr, Script("h"));
  EXPECT_EQ(SCRIPT_ON_LOAD, Script("h")->triggerType);
  EXPECT_EQ(256, Script("h")->clockDivision);
  EXPECT_TRUE(Script("h")->functionSymbol.flags & SCRIPT_LOAD_PENDING);
  CUSTOMMIDI* m = runtime_->rootObject->midiOutputs.find("m");
  ASSERT_NE(nullptr, m);
  EXPECT_STREQ("4", m->expressions[2].c_str());
  EXPECT_STREQ("127", m->expressions[1].c_str());
  CUSTOMMIDI* n = runtime_->rootObject->midiOutputs.find("n");
  ASSERT_NE(nullptr, n);
  EXPECT_STREQ("", n->expressions[1].c_str());  // data2 only with data1
}

const char* const kProject =
    "<PROJECT version=\"5800\" osc_target=\"2\" skin=\"Night\"/>"
    "<VARIABLE name=\"v=1+2\" send=\"9\" osc_message=\"/q\\\"uo\\\\te\" midi_target=\"3\""
    " midi_message=\"0x90,0x9F,1,127,5,6\" kbmouse_message=\"1,2,3\"/>"
    "<VARIABLE name=\"list=\" value=\"1,2.5,7\"/>"
    "<VARIABLE name=\"f(x)=x*2\"/>"
    "<MIDIOUT name=\"out\" message=\"0xB0\" data1=\"\\\"a\\\"\" channel=\"2\" target=\"-2\" trigger=\"1,2,3,4\""
    " scale=\"0,127\" flag=\"3\"/>"
    "<SCRIPT name=\"s\" script=\"v = \\\"t\\\\\\\";\" trigger_name=\"onFrame\" flag=\"1\"/>"
    "<SCRIPT name=\"man(a,b)\" script=\"\" trigger_type=\"4\"/>";

TEST_F(ProjectTest, WriterRoundTripIsStableAndEscapesUserText) {
  Start();
  ASSERT_TRUE(Apply(kProject)) << LastErrorText();
  const std::string first = Written();
  EXPECT_NE(std::string::npos, first.find("osc_message=\"/q\\\"uo\\\\te\"")) << first;
  EXPECT_NE(std::string::npos, first.find("skin=\"Night\"")) << first;
  EXPECT_NE(std::string::npos, first.find("<FUNCTION name=\"f(x)=x*2\" send=")) << first;
  ASSERT_TRUE(Apply("<RESET/>" + first));
  const std::string second = Written();
  EXPECT_EQ(SortedLines(first).size(), SortedLines(second).size());
  ASSERT_TRUE(Apply("<RESET/>" + second));
  EXPECT_EQ(second, Written());
}

TEST_F(ProjectTest, DeletionEndsTheElementAndUndoTextsRestore) {
  Start();
  ASSERT_TRUE(Apply(kProject));
  const std::string before = Written();
  // Deletions read nothing into what they destroyed (ASan checks this).
  dstring undo(4096);
  SendElement("<VARIABLE name=\"v\" value=\"3\" send=\"1\"/>", PROJECT_IN_DELETE, &undo);
  SendElement("<MIDIOUT name=\"out\" message=\"1\"/>", PROJECT_IN_DELETE, &undo);
  SendElement("<SCRIPT name=\"s\" flag=\"0\"/>", PROJECT_IN_DELETE, &undo);
  SendElement("<VARIABLE name=\"nothing\"/>", PROJECT_IN_DELETE, &undo);
  EXPECT_EQ(nullptr, Var("v"));
  EXPECT_EQ(nullptr, Script("s"));
  EXPECT_EQ(nullptr, runtime_->rootObject->midiOutputs.find("out"));
  EXPECT_FALSE(HookLogOf("variable:v:1").empty());
  EXPECT_EQ(1u, HookLogOf("midiout:out:1").size());
  // A copy never takes an existing record: it makes a free name.
  dstring copyUndo(256);
  SendElement("<VARIABLE name=\"list=4\"/>", PROJECT_IN_COPY, &copyUndo);
  EXPECT_NE(nullptr, Var("list2"));
  EXPECT_STREQ("<VARIABLE name=\"list2\"/>\n", copyUndo.c_str());
  SendElement("<VARIABLE name=\"list2\"/>", PROJECT_IN_DELETE, nullptr);
  // A copied manual script is written with its own free name.
  dstring scriptCopy(256);
  SendElement("<SCRIPT name=\"man(a,b)\" script=\"return a;\"/>", PROJECT_IN_COPY, &scriptCopy);
  EXPECT_STREQ("<SCRIPT name=\"man2(a,b)\"/>\n", scriptCopy.c_str());
  EXPECT_NE(std::string::npos, Written().find("<SCRIPT name=\"man2(a,b)\" script=\"return a;\"")) << Written();
  SendElement(scriptCopy.c_str(), PROJECT_IN_DELETE, nullptr);
    // The first variable comes back first: the undo text holds its place.
  EXPECT_NE(std::string::npos, std::string(undo.c_str()).find(" z=\"0\"/>")) << undo.c_str();
  ASSERT_TRUE(Apply(undo.c_str()));
  EXPECT_EQ(before, Written());
}

// One random element edit: a change of one attribute (which creates the
// record when the name is new), a deletion or a copy.
struct Edit {
  std::string element;
  uint32_t flags;
};

Edit RandomEdit(std::mt19937& rng) {
  static const char* const names[] = {"v", "list", "w", "f"};
  static const char* const attributes[] = {"value=\"4,5\"",      "send=\"1\"",          "osc_target=\"3\"",
                                           "osc_trigger=\"2\"",  "midi_target=\"-3\"",  "midi_trigger=\"4\"",
                                           "midi_scale=\"1,2\"", "kbmouse_target=\"1\"", "kbmouse_scale=\"4,3,2,1\"",
                                           "osc_message=\"/n\\\"q\"", "midi_message=\"0xB0,0xB1,3,4\""};
  static const char* const outputs[] = {"out", "o2"};
  static const char* const outputAttributes[] = {"message=\"0x91\"", "data1=\"v*2\"", "target=\"5\"",
                                                 "trigger=\"2,2,2,2\"", "scale=\"3,4\"", "flag=\"0\""};
  static const char* const images[] = {"img", "logo"};
  static const char* const scripts[] = {"s", "man(a,b)", "t"};
  static const char* const scriptAttributes[] = {"clock=\"5\"", "clock_div=\"16\"", "trigger=\"3\"", "flag=\"0\"",
                                                 "script=\"x = 2;\"", "trigger_name=\"onLoad\""};
  const uint32_t kind = rng() % 5;
  const uint32_t how = rng() % 4;
  const uint32_t flags = how == 0 ? PROJECT_IN_DELETE : how == 1 ? PROJECT_IN_COPY : 0;
  if (kind == 0 || kind == 1) {
    return {std::string("<VARIABLE name=\"") + names[rng() % 4] + "\" " + attributes[rng() % 11] + "/>", flags};
  }
  if (kind == 4) {
    return {std::string("<SCRIPT name=\"") + scripts[rng() % 3] + "\" " + scriptAttributes[rng() % 6] + "/>", flags};
  }
  if (kind == 2) {
    return {std::string("<MIDIOUT name=\"") + outputs[rng() % 2] + "\" " + outputAttributes[rng() % 6] + "/>", flags};
  }
  // Images: added (a copy makes a free name) or deleted; the same pixels.
  return {std::string("<RESOURCE name=\"") + images[rng() % 2] +
              "\" scale=\"1\" type=\"png\" data=\"iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAYAAAB/qH1jAAAAEUlEQVR42mNgYPj/"
              "HxWjCQAA/yIP8TOWg/IAAAAASUVORK5CYII=\"/>",
          flags == 0 ? 0u : flags};
}

// The text that undoes one edit from what it collected: a record it made
// (a name-only element) is deleted, anything else is applied again.
std::string UndoStep(const std::string& collected) {
  if (collected.empty()) return "";
  const bool created = collected.find("\" ") == std::string::npos;
  return created ? "<DELETE>\n" + collected + "</DELETE>\n" : collected;
}

const char* const kImages =
    "<RESOURCE name=\"img\" scale=\"0\" type=\"png\" data=\"iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAYAAAB/qH1jAAAAEUlEQVR42mNgYPj/"
    "HxWjCQAA/yIP8TOWg/IAAAAASUVORK5CYII=\"/>"
    "<RESOURCE name=\"other\" scale=\"0\" type=\"png\" data=\"iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAYAAAB/qH1jAAAAEUlEQVR42mNgYPj/"
    "HxWjCQAA/yIP8TOWg/IAAAAASUVORK5CYII=\"/>";

TEST_F(ProjectTest, RandomEditsUndoneByCollectedTextsRestoreTheProject) {
  Start();
  ASSERT_TRUE(Apply(std::string(kProject) + "<VARIABLE name=\"w=\" value=\"8\"/>" + kImages));
  const std::string before = Written();
  std::mt19937 rng(7);
  // Each edit undone at once.
  for (int round = 0; round < 60; round++) {
    const Edit edit = RandomEdit(rng);
    dstring undo(4096);
    SendElement(edit.element, edit.flags, &undo);
    const std::string step = UndoStep(undo.c_str());
    if (!step.empty()) {
      ASSERT_TRUE(Apply(step)) << step;
    }
    ASSERT_EQ(before, Written()) << edit.element << " flags " << edit.flags << "\nundo: " << step;
  }
  // Many edits, then one text with every collected step, the last first.
  for (int series = 0; series < 5; series++) {
    std::vector<std::string> steps;
    for (int round = 0; round < 25; round++) {
      const Edit edit = RandomEdit(rng);
      dstring undo(4096);
      SendElement(edit.element, edit.flags, &undo);
      steps.push_back(UndoStep(undo.c_str()));
    }
    std::string text;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) text += *it;
    ASSERT_TRUE(Apply(text)) << text;
    ASSERT_EQ(before, Written()) << text;
  }
}

TEST_F(ProjectTest, ProjectSizeChangesDeviceAndStretchesInterfaces) {
  Start();
  WINDOW* page = MakeInterface("Page");
  TestObject* obj = Make("Knob", page);
  ASSERT_NE(nullptr, obj);
  Window_SetRect(obj, 32, 24, 40, 30, 0);
  runtime_->acceptProjectSize = 0;
  ASSERT_TRUE(Apply("<PROJECT/>"));
  EXPECT_EQ(320, runtime_->deviceWidth);
  runtime_->acceptProjectSize = 1;
  ASSERT_TRUE(Apply("<PROJECT width=\"640\" height=\"480\" stretch=\"1\"/>"));
  EXPECT_EQ(640, runtime_->deviceWidth);
  EXPECT_EQ(640, page->rect.width);
  EXPECT_EQ(64, obj->rect.x);
  EXPECT_EQ(48, obj->rect.y);
  EXPECT_EQ(80, obj->rect.width);
  EXPECT_EQ(60, obj->rect.height);
  ASSERT_TRUE(Apply("<PROJECT/>"));
  EXPECT_EQ(800, runtime_->deviceWidth);
  EXPECT_EQ(600, runtime_->deviceHeight);
  EXPECT_EQ(64, obj->rect.x);  // no stretch
  // From a size of 0 nothing divides by zero.
  runtime_->deviceWidth = 0;
  ASSERT_TRUE(Apply("<PROJECT width=\"100\" height=\"600\" stretch=\"1\"/>"));
  EXPECT_EQ(100, runtime_->deviceWidth);
  EXPECT_EQ(64, obj->rect.x);
}

TEST_F(ProjectTest, OscElementsAndDownloadText) {
  Start();
  std::string uploaded;
  ProjectHooks hooks;
  hooks.user = &uploaded;
  hooks.uploadXml = [](ControllerRuntime*, void* user, const string* text) {
    *static_cast<std::string*>(user) += text->c_str();
  };
  Project_SetHooks(runtime_.get(), &hooks);
  ASSERT_TRUE(Apply("<OSC target=\"1\" ip=\"10.0.0.2\" port=\"9000\"/><OSC target=\"2\" hostname=\"h\\\"x\"/>"
                    "<OSC target=\"9\" port=\"5\"/>"));
  EXPECT_EQ(1, runtime_->osc.targetsChanged);
  ASSERT_TRUE(Apply("<OSC request=\"1\"/>"));
  EXPECT_NE(std::string::npos, uploaded.find("<OSC target=\"1\" ip=\"10.0.0.2\" port=\"9000\" />")) << uploaded;
  EXPECT_NE(std::string::npos, uploaded.find("<OSC target=\"2\" hostname=\"h\\\"x\" port=\"-1\" />")) << uploaded;
  uploaded.clear();
  ASSERT_TRUE(Apply("<PROJECT title=\"My \\\"set\\\"\" skin=\"../etc\"/><VARIABLE name=\"k=2\"/><DOWNLOAD/>"));
  EXPECT_EQ(0u, uploaded.find("<RESET/><PROJECT title=\"My \\\"set\\\"\" version=\"5800\" width=\"320\" "
                              "height=\"240\" osc_target=\"-1\" midi_target=\"0\" kbmouse_target=\"-1\" "
                              "midi_mapping_trigger_rule=\"0\"/>"))
      << uploaded;
  EXPECT_NE(std::string::npos, uploaded.find("<VARIABLE name=\"k=2\"")) << uploaded;
  Project_SetHooks(runtime_.get(), nullptr);
}

TEST_F(ProjectTest, FixtureWithEveryElementRoundTripsByteForByte) {
  Start();
  std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/tests/runtime/data/all_elements.qbml");
  const std::string fixture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(fixture.empty());
  ASSERT_TRUE(Apply("<RESET/>" + fixture)) << LastErrorText();
  const std::string first = Written();
  EXPECT_NE(std::string::npos, first.find("<RESOURCE name=\"logo \\\"1\\\"\" scale=\"1\" type=\"png\"")) << first;
  EXPECT_NE(std::string::npos, first.find("value=\"a \\\"b\\\",c\"")) << first;
  EXPECT_NE(std::string::npos, first.find("osc_message=\"/custom\\\"s\"")) << first;
  ASSERT_TRUE(Apply("<RESET/>" + first));
  EXPECT_EQ(first, Written());
}

TEST_F(ProjectTest, OldProjectsReadBackslashesLiterally) {
  Start();
  ASSERT_TRUE(Apply("<RESET/><PROJECT version=\"5300\"/><VARIABLE name=\"p\" send=\"9\" osc_message=\"/a\\b\"/>"));
  ASSERT_NE(nullptr, Var("p"));
  EXPECT_STREQ("/a\\b", Var("p")->oscAddress.address());
}

// What the host's painter asks of the render driver: its colour-0 bands
// and the logo's position and size.
struct PaintCalls {
  std::vector<Rect> bands;
  std::vector<Rect> logos;
};
PaintCalls g_paint;

// The device area (320 x 240) becomes the host's client rectangle: centred
// in a larger host, from the edge over the visible size in a smaller one;
// the host's painter fills exactly that area with its background, the rest
// of the window black, and centres the logo in the device area.
TEST_F(ProjectTest, SizeMessageCentresTheDeviceArea) {
  Start();
  ASSERT_EQ(nullptr, host_->first) << "no interface: the logo is drawn";
  Window_SetColor(host_, 0x404040);  // the background told from the bands
  RenderDriver* d = Render_Driver();
  ASSERT_NE(nullptr, d);
  const RenderDriver saved = *d;
  d->fillRect = [](int32_t x, int32_t y, int32_t w, int32_t h, ColourWord colour) {
    if (colour == 0) g_paint.bands.push_back(Rect{x, y, w, h});
  };
  d->drawBitmap = [](int32_t x, int32_t y, Bitmap* bitmap, ColourWord, uint32_t) {
    const int32_t shift = bitmap->scaleShift & 7;
    g_paint.logos.push_back(Rect{x, y, int32_t(bitmap->width) >> shift, int32_t(bitmap->height) >> shift});
  };
  struct Case {
    const char* name;
    int32_t width, height;
  };
  const Case cases[] = {{"larger", 400, 300}, {"same size", 320, 240}, {"narrower", 200, 300}, {"lower", 400, 100}};
  struct Fill {
    int32_t x, y, width, height;
  };
  std::vector<Fill> fills;
  WindowFillObserver observer;
  observer.user = &fills;
  observer.fill = [](void* user, WINDOW*, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t) {
    static_cast<std::vector<Fill>*>(user)->push_back({x, y, w, h});
  };
  Window_SetFillObserver(&observer);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window_Resize(host_, c.width, c.height, 0);
    Window_SendMessage(host_, MSG_SIZE, 0, 0, 0);
    ProjectState* state = Project_State(runtime_.get());
    const int32_t vw = Window_GetVisibleWidth(host_), vh = Window_GetVisibleHeight(host_);
    const int32_t x = vw >= 320 ? (vw - 320) / 2 : 0, y = vh >= 240 ? (vh - 240) / 2 : 0;
    EXPECT_EQ(x, state->deviceX);
    EXPECT_EQ(y, state->deviceY);
    Rect client;
    Window_GetClientRect(host_, &client);
    EXPECT_EQ(x, client.x);
    EXPECT_EQ(y, client.y);
    EXPECT_EQ(std::min(vw, 320), client.width);
    EXPECT_EQ(std::min(vh, 240), client.height);
    if (vw >= 320) {
      EXPECT_EQ(0, host_->scrollX);
    }
    fills.clear();
    g_paint = PaintCalls();
    host_->paintProc(host_, c.width, c.height);
    ASSERT_EQ(1u, fills.size()) << "one background fill";
    EXPECT_EQ(client.x, fills[0].x);
    EXPECT_EQ(client.y, fills[0].y);
    EXPECT_EQ(client.width, fills[0].width);
    EXPECT_EQ(client.height, fills[0].height);
    // The black bands and the device area cover the window once.
    int64_t covered = int64_t(client.width) * client.height;
    for (const Rect& band : g_paint.bands) {
      covered += int64_t(band.width) * band.height;
      EXPECT_TRUE(band.x + band.width <= client.x || band.x >= client.x + client.width ||
                  band.y + band.height <= client.y || band.y >= client.y + client.height)
          << "a band over the device area at " << band.x << "," << band.y;
    }
    EXPECT_EQ(int64_t(c.width) * c.height, covered);
    // The logo is centred in the whole device area (scrolled where the
    // window is smaller).
    ASSERT_EQ(1u, g_paint.logos.size());
    const Rect& logo = g_paint.logos[0];
    EXPECT_EQ(client.x + (320 - logo.width) / 2 - host_->scrollX, logo.x);
    EXPECT_EQ(client.y + (240 - logo.height) / 2 - host_->scrollY, logo.y);
  }
  *d = saved;
  Window_SetFillObserver(nullptr);
}

TEST_F(ProjectTest, ModuleHookEnablesWindowsOfOldModulesInContainers) {
  Start();
  WINDOW* page = MakeInterface("Page");
  TestObject* group = Make("Group", page, true);
  ASSERT_NE(nullptr, group);
  group->objectFlags |= OBJECT_GROUP;
  TestObject* child = Make("Child", group);
  ASSERT_NE(nullptr, child);
  child->objectFlags &= ~OBJECT_ENABLED;
  int32_t version = 5800;
  Runtime_LoadModuleHook(child, &version, 0);
  EXPECT_FALSE(child->objectFlags & OBJECT_ENABLED);
  version = 5000;
  Runtime_LoadModuleHook(child, &version, 0);
  EXPECT_TRUE(child->objectFlags & OBJECT_ENABLED);
  // A whole project below 5800 enables every container's children.
  child->objectFlags &= ~OBJECT_ENABLED;
  runtime_->schemaVersion = 5000;
  EXPECT_EQ(1, Runtime_UpgradeProject(runtime_.get()));
  EXPECT_TRUE(child->objectFlags & OBJECT_ENABLED);
}

TEST_F(ProjectTest, ProjectSkinIsSelectedFromTheRuntimesSkinFolders) {
  Start();
  char pattern[] = "/tmp/orvex_project_skins_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::string folder = std::string(pattern) + "/Skins";
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  ASSERT_EQ(0, mkdir((folder + "/Night").c_str(), 0700));
  ASSERT_EQ(0, mkdir((folder + "/Day").c_str(), 0700));
  Resources_AddStandardHandlers();  // skins are folder sources
  ASSERT_TRUE(runtime_->skins.addFolder(folder.c_str()));
  cstring<64> name;
  struct Case {
    uint8_t apply;
    const char* element;
    const char* selected;  // the skin selected afterwards
    const char* written;   // the skin attribute written
  } cases[] = {
      {1, "<PROJECT skin=\"Night\"/>", "Night", "Night"},
      {1, "<PROJECT skin=\"Gone\"/>", "Night", "Night"},  // not installed: the current one stays
      {1, "<PROJECT skin=\"../Skins\"/>", "Night", "Night"},  // a path, not a folder name
      {0, "<PROJECT skin=\"Day\"/>", "Night", "Night"},  // the host keeps its own skin
      {1, "<PROJECT skin=\"Day\"/>", "Day", "Day"},
  };
  for (const Case& c : cases) {
    runtime_->applyProjectSkin = c.apply;
    Error_Clear();
    ASSERT_TRUE(Apply(c.element)) << c.element;
    EXPECT_EQ(nullptr, Error_Get()) << c.element;
    runtime_->skins.currentName(&name);
    EXPECT_STREQ(c.selected, name.c_str()) << c.element;
    EXPECT_NE(std::string::npos, Written().find(std::string("skin=\"") + c.written + "\"")) << c.element;
  }
  EXPECT_EQ(folder + "/Day", SkinManager_CurrentPath(runtime_->skins));
  EXPECT_TRUE(runtime_->skins.select(nullptr));
  // With no skin selected the project's own skin name is kept.
  EXPECT_NE(std::string::npos, Written().find("skin=\"Day\""));
  EXPECT_EQ(0, std::system(("rm -rf '" + std::string(pattern) + "'").c_str()));
}

std::string ReadFixture(const char* name) {
  std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/tests/runtime/data/" + name);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One small fixture per element family, each in the writer's own form: it
// loads and writes back the same text, twice.
TEST_F(ProjectTest, EachFamilyFixtureLoadsAndWritesItself) {
  Start();
  std::string answer;
  ProjectHooks hooks;
  hooks.user = &answer;
  hooks.uploadXml = [](ControllerRuntime*, void* user, const string* text) {
    *static_cast<std::string*>(user) = text->c_str();
  };
  Project_SetHooks(runtime_.get(), &hooks);
  struct Family {
    const char* file;
    std::function<void()> check;
  } families[] = {
      {"project.qbml",
       [&] {
         EXPECT_EQ(4, runtime_->rootObject->oscTarget[0]);
         ASSERT_TRUE(Apply("<OSC request=\"1\"/>"));
         std::string expected;
         for (int i = 0; i < 8; i++) {
           expected += "<OSC target=\"" + std::to_string(i) + "\" ";
           expected += i == 0   ? "ip=\"192.168.1.20\" port=\"9000\" />"
                       : i == 3 ? "hostname=\"stage \\\"left\\\"\" port=\"8000\" />"
                       : i == 7 ? "ip=\"10.0.0.7\" port=\"-1\" />"
                                : "ip=\"0.0.0.0\" port=\"0\" />";
         }
         EXPECT_EQ(expected, answer);
       }},
      {"variables.qbml",
       [&] {
         ASSERT_NE(nullptr, Var("names"));
         EXPECT_EQ(3, Var("names")->count());
         ASSERT_NE(nullptr, Var("speed"));
         EXPECT_STREQ("/speed\"x\"", Var("speed")->oscAddress.address());
         ASSERT_NE(nullptr, Var("mix"));
         EXPECT_EQ(16000, Var("speed")->midi.scaleMaximum);
       }},
      {"midiout.qbml",
       [&] {
         EXPECT_EQ(3, runtime_->rootObject->midiOutputs.count);
         CUSTOMMIDI* cc = runtime_->rootObject->midiOutputs.find("cc");
         ASSERT_NE(nullptr, cc);
         EXPECT_STREQ("4", cc->expressions[2].c_str()) << "channel from the message";
       }},
      {"scripts.qbml",
       [&] {
         const int32_t types[][2] = {{0, SCRIPT_ON_FRAME}, {1, SCRIPT_ON_OSC}, {2, SCRIPT_ON_MIDI},
                                     {3, SCRIPT_ON_CLOCK}, {4, SCRIPT_MANUAL},  {5, SCRIPT_ON_LOAD}};
         const char* const names[] = {"tick", "hit", "knob", "beat", "add", "boot"};
         for (const auto& t : types) {
           ASSERT_NE(nullptr, Script(names[t[0]])) << names[t[0]];
           EXPECT_EQ(t[1], Script(names[t[0]])->triggerType) << names[t[0]];
         }
       }},
      {"resources.qbml",
       [&] {
         OrvexResourceSource* images = ProjectResources_Source(runtime_.get());
         ASSERT_NE(nullptr, images);
         ASSERT_NE(nullptr, images->find("logo@2x \"big\""));
         EXPECT_EQ(1, images->find("logo@2x \"big\"")->scaleShift);
       }},
  };
  for (const Family& f : families) {
    const std::string fixture = ReadFixture(f.file);
    ASSERT_FALSE(fixture.empty()) << f.file;
    // What the writer gives back: the fixture without the OSC settings,
    // which travel in answers only.
    std::string expected;
    for (size_t at = 0; at < fixture.size();) {
      size_t end = fixture.find('\n', at);
      end = end == std::string::npos ? fixture.size() : end + 1;
      if (fixture.compare(at, 4, "<OSC") != 0) expected += fixture.substr(at, end - at);
      at = end;
    }
    ASSERT_TRUE(Apply("<RESET/>" + fixture)) << f.file;
    EXPECT_EQ(expected, Written()) << f.file;
    f.check();
    ASSERT_TRUE(Apply("<RESET/>" + Written())) << f.file;
    EXPECT_EQ(expected, Written()) << f.file;
  }
  Project_SetHooks(runtime_.get(), nullptr);
}

}  // namespace
