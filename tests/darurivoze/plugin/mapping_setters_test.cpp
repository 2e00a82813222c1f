// The mapping setters on a live runtime: golden DO and UNDO texts per
// setter, at project level and nested, with characters that need escapes;
// a random series of setter actions through the real action machinery
// (DO changes exactly the field, Undo gives the saved project back byte for
// byte, Redo equals DO); the working copy leaves the record and the runtime
// as they were; stale records write nothing.
#include <gtest/gtest.h>

#include <random>

#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/plugin/mapping_helper.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/project.h"
#include "runtime/runtime.h"
#include "runtime/script.h"

using namespace maptest;

namespace {

class SettersTest : public MappingTest {
 protected:
  // DO and UNDO of one setter call.
  template <class F>
  std::pair<std::string, std::string> Texts(F call) {
    dstring d, u;
    call(&d, &u);
    return {S(d), S(u)};
  }
  const std::string kPagePath = "<WINDOW class=\"QUIBINTERFACE\" id=\"1\">\n";
  const std::string kFaderPath = kPagePath + "<WINDOW class=\"Fader\" id=\"1\">\n";
  const std::string kEnd2 = "</WINDOW>\n</WINDOW>\n";
};

TEST_F(SettersTest, VariableOfAWidgetGoldenTexts) {
  OBJECT* f = Object_From(Make("Fader", "f"));
  ASSERT_NE(nullptr, f);
  RuntimeExpression* x = FindVariable(f, "x");
  ASSERT_NE(nullptr, x);
  const uint32_t flags = x->flags;
  struct Case {
    const char* name;
    std::function<void(string*, string*)> call;
    std::string doElement, undoElement;
  };
  const std::vector<Case> cases = {
      {"midi target", [&](string* d, string* u) { Mapping_setExpressionMidiTarget(d, u, x, 2); },
       "<PARAM name=\"x\" midi_target=\"2\"/>\n", "<PARAM name=\"x\" midi_target=\"-1\"/>\n"},
      {"osc target", [&](string* d, string* u) { Mapping_setExpressionOscTarget(d, u, x, 5); },
       "<PARAM name=\"x\" osc_target=\"5\"/>\n", "<PARAM name=\"x\" osc_target=\"0\"/>\n"},
      {"osc trigger", [&](string* d, string* u) { Mapping_setExpressionOscTrigger(d, u, x, 4); },
       "<PARAM name=\"x\" osc_trigger=\"4\"/>\n", "<PARAM name=\"x\" osc_trigger=\"1\"/>\n"},
      {"midi trigger", [&](string* d, string* u) { Mapping_setExpressionMidiTrigger(d, u, x, 6); },
       "<PARAM name=\"x\" midi_trigger=\"6\"/>\n", "<PARAM name=\"x\" midi_trigger=\"1\"/>\n"},
      {"osc address", [&](string* d, string* u) { Mapping_setExpressionOscAddress(d, u, x, "/a\"b\\c<&"); },
       "<PARAM name=\"x\" osc_message=\"/a\\\"b\\\\c<&\"/>\n", "<PARAM name=\"x\" osc_message=\"/f/x\"/>\n"},
      {"osc scale", [&](string* d, string* u) { Mapping_setExpressionOscScale(d, u, x, -1.5f, 2.0f); },
       "<PARAM name=\"x\" osc_scale=\"-1.5,2\"/>\n", "<PARAM name=\"x\" osc_scale=\"0,1\"/>\n"},
      {"midi scale", [&](string* d, string* u) { Mapping_setExpressionMidiScale(d, u, x, 10, 200); },
       "<PARAM name=\"x\" midi_scale=\"10,200\"/>\n", "<PARAM name=\"x\" midi_scale=\"0,16383\"/>\n"},
      {"expression", [&](string* d, string* u) { Mapping_setExpressionText(d, u, x, "a<\"b\"&\\"); },
       "<PARAM name=\"x=a<\\\"b\\\"&\\\\\"/>\n", "<PARAM name=\"x=\"/>\n"},
      {"flags (AutoScale off)",
       [&](string* d, string* u) { Mapping_setExpressionField(d, u, x, flags & ~0x10u); },
       "<PARAM name=\"x\" send=\"" + std::to_string((flags & ~0x10u) & 0xFF) + "\"/>\n",
       "<PARAM name=\"x\" send=\"" + std::to_string(flags & 0xFF) + "\" osc_message=\"/f/x\"/>\n"},
      {"two parameters",
       [&](string* d, string* u) {
         const int32_t p[2] = {3, 4};
         Mapping_setExpressionMidiMessage(d, u, x, 0xB1, 0xB1, p, 2);
       },
       "<PARAM name=\"x\" midi_message=\"0xB1,0xB1,3,4\"/>\n", "<PARAM name=\"x\" midi_message=\"0x90,0x90,0,0\"/>\n"},
      {"system exclusive",
       [&](string* d, string* u) {
         const int32_t p[7] = {0, 0, 1, 2, 3, 4, 5};
         Mapping_setExpressionMidiMessage(d, u, x, 0xF0, 0xF0, p, 7);
       },
       "<PARAM name=\"x\" midi_message=\"0xF0,0xF0,0,0,1,2,3,4,5\"/>\n",
       "<PARAM name=\"x\" midi_message=\"0x90,0x90,0,0\"/>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [d, u] = Texts(c.call);
    EXPECT_EQ(kFaderPath + c.doElement + kEnd2, d);
    EXPECT_EQ(kFaderPath + c.undoElement + kEnd2, u);
  }
}

TEST_F(SettersTest, ProjectLevelVariableAndFunctionGetNoPath) {
  RuntimeExpression* v = AddVariable(nullptr, "v=1");
  ASSERT_NE(nullptr, v);
  auto [d, u] = Texts([&](string* d, string* u) { Mapping_setExpressionOscTarget(d, u, v, 3); });
  EXPECT_EQ("<VARIABLE name=\"v\" osc_target=\"3\"/>\n", d);
  EXPECT_EQ("<VARIABLE name=\"v\" osc_target=\"0\"/>\n", u);
  // A VARIABLE never writes its OSC scale: the element names it only.
  auto [d2, u2] = Texts([&](string* d, string* u) { Mapping_setExpressionOscScale(d, u, v, 0, 5); });
  EXPECT_EQ("<VARIABLE name=\"v\"/>\n", d2);
  // A FUNCTION writes its text and send only.
  RuntimeExpression* fn = AddVariable(nullptr, "g(a)=a*2");
  ASSERT_NE(nullptr, fn);
  auto [d3, u3] = Texts([&](string* d, string* u) { Mapping_setExpressionText(d, u, fn, "a+\"q\""); });
  EXPECT_EQ("<FUNCTION name=\"g(a)=a+\\\"q\\\"\"/>\n", d3);
  EXPECT_EQ("<FUNCTION name=\"g(a)=a*2\"/>\n", u3);
  auto [d4, u4] = Texts([&](string* d, string* u) { Mapping_setExpressionMidiTarget(d, u, fn, 1); });
  EXPECT_EQ("<FUNCTION name=\"g(a)\"/>\n", d4);
}

TEST_F(SettersTest, NestedUserVariableGoldenTexts) {
  OBJECT* box = Object_From(Make("Container", "box"));
  OBJECT* knob = Object_From(Make("Knob", "kn", box));
  ASSERT_TRUE(box && knob);
  RuntimeExpression* v = AddVariable(knob, "w=a<b");
  ASSERT_NE(nullptr, v);
  const std::string path = kPagePath + "<WINDOW class=\"Container\" id=\"1\">\n<WINDOW class=\"Knob\" id=\"1\">\n";
  const std::string end = "</WINDOW>\n</WINDOW>\n</WINDOW>\n";
  // AutoScale on: send with 0x10 in DO; the old word and the address in UNDO.
  auto [d, u] = Texts([&](string* d, string* u) { Mapping_setExpressionField(d, u, v, v->flags | 0x10); });
  EXPECT_EQ(path + "<VARIABLE name=\"w\" send=\"" + std::to_string((v->flags | 0x10) & 0xFF) + "\"/>\n" + end, d);
  EXPECT_EQ(path + "<VARIABLE name=\"w\" send=\"" + std::to_string(v->flags & 0xFF) +
                "\" osc_message=\"/box/kn/w\"/>\n" + end,
            u);
  auto [d2, u2] = Texts([&](string* d, string* u) { Mapping_setExpressionText(d, u, v, "\"q\"&\\<"); });
  EXPECT_EQ(path + "<VARIABLE name=\"w=\\\"q\\\"&\\\\<\"/>\n" + end, d2);
  EXPECT_EQ(path + "<VARIABLE name=\"w=a<b\"/>\n" + end, u2);
  auto [d3, u3] = Texts([&](string* d, string* u) { Mapping_setExpressionOscAddress(d, u, v, "/\"&<\\"); });
  EXPECT_EQ(path + "<VARIABLE name=\"w\" osc_message=\"/\\\"&<\\\\\"/>\n" + end, d3);
  // Applied and undone through the action machinery.
  const std::string before = ProjectText();
  RunTexts("Edit Property", d2, u2);
  EXPECT_STREQ("\"q\"&\\<", v->expression.c_str());
  ASSERT_TRUE(Undo());
  EXPECT_EQ(before, ProjectText());
}

TEST_F(SettersTest, MidiOutputAndScriptGoldenTexts) {
  OBJECT* f = Object_From(Make("Fader", "f"));
  CUSTOMMIDI* m = AddMidi(f, "out", "data1=\"x*127\"");
  ASSERT_NE(nullptr, m);
  SCRIPT* s = AddScript(nullptr, "run()", "script=\"a=1;\" trigger_type=\"4\"");
  ASSERT_NE(nullptr, s);
  const int32_t modes[4] = {0, 2, 3, 4};
  struct Case {
    const char* name;
    std::function<void(string*, string*)> call;
    std::string doText, undoText;
  };
  const std::string mp = kFaderPath, me = kEnd2;
  const std::vector<Case> cases = {
      {"midi field", [&](string* d, string* u) { Mapping_setCustomMidiField(d, u, m, 0x11); },
       mp + "<MIDIOUT name=\"out\" flag=\"17\"/>\n" + me, mp + "<MIDIOUT name=\"out\" flag=\"1\"/>\n" + me},
      {"midi message", [&](string* d, string* u) { Mapping_setCustomMidiMessage(d, u, m, 0xB0); },
       mp + "<MIDIOUT name=\"out\" message=\"0xB0\"/>\n" + me, mp + "<MIDIOUT name=\"out\" message=\"0x90\"/>\n" + me},
      {"midi scale", [&](string* d, string* u) { Mapping_setCustomMidiScale(d, u, m, 1, 2); },
       mp + "<MIDIOUT name=\"out\" scale=\"1,2\"/>\n" + me, mp + "<MIDIOUT name=\"out\" scale=\"0,16383\"/>\n" + me},
      {"midi params", [&](string* d, string* u) { Mapping_setCustomMidiParams(d, u, m, "a\"", nullptr, "c<", "&\\"); },
       mp + "<MIDIOUT name=\"out\" data1=\"a\\\"\" data2=\"\" channel=\"c<\" trigger_script=\"&\\\\\"/>\n" + me,
       mp + "<MIDIOUT name=\"out\" data1=\"x*127\" data2=\"\" channel=\"1\" trigger_script=\"\"/>\n" + me},
      {"midi target", [&](string* d, string* u) { Mapping_setCustomMidiTarget(d, u, m, 7); },
       mp + "<MIDIOUT name=\"out\" target=\"7\"/>\n" + me, mp + "<MIDIOUT name=\"out\" target=\"-1\"/>\n" + me},
      {"midi trigger", [&](string* d, string* u) { Mapping_setCustomMidiTrigger(d, u, m, modes); },
       mp + "<MIDIOUT name=\"out\" trigger=\"0,2,3,4\"/>\n" + me,
       mp + "<MIDIOUT name=\"out\" trigger=\"1,1,1,1\"/>\n" + me},
      {"script address", [&](string* d, string* u) { Mapping_setScriptField(d, u, s, "/q\"<&"); },
       "<SCRIPT name=\"run()\" osc_message=\"/q\\\"<&\"/>\n", "<SCRIPT name=\"run()\" osc_message=\"/run\"/>\n"},
      {"script null address", [&](string* d, string* u) { Mapping_setScriptField(d, u, s, nullptr); },
       "<SCRIPT name=\"run()\" osc_message=\"\"/>\n", "<SCRIPT name=\"run()\" osc_message=\"/run\"/>\n"},
      {"script flag", [&](string* d, string* u) { Mapping_setScriptFlag(d, u, s, 9); },
       "<SCRIPT name=\"run()\" flag=\"9\"/>\n", "<SCRIPT name=\"run()\" flag=\"1\"/>\n"},
      {"script text", [&](string* d, string* u) { Mapping_setScriptText(d, u, s, "b=\"\\\";"); },
       "<SCRIPT name=\"run()\" script=\"b=\\\"\\\\\\\";\" trigger_script=\"\"/>\n",
       "<SCRIPT name=\"run()\" script=\"a=1;\" trigger_script=\"\"/>\n"},
      {"script trigger expression", [&](string* d, string* u) { Mapping_setScriptTriggerExpression(d, u, s, "x>1"); },
       "<SCRIPT name=\"run()\" script=\"a=1;\" trigger_script=\"x>1\"/>\n",
       "<SCRIPT name=\"run()\" script=\"a=1;\" trigger_script=\"\"/>\n"},
      {"script clock", [&](string* d, string* u) { Mapping_setScriptClock(d, u, s, 3); },
       "<SCRIPT name=\"run()\" trigger_type=\"4\" trigger=\"1\" clock=\"3\" clock_div=\"4\"/>\n",
       "<SCRIPT name=\"run()\" trigger_type=\"4\" trigger=\"1\" clock=\"0\" clock_div=\"4\"/>\n"},
      {"script clock division", [&](string* d, string* u) { Mapping_setScriptClockDivision(d, u, s, 16); },
       "<SCRIPT name=\"run()\" trigger_type=\"4\" trigger=\"1\" clock=\"0\" clock_div=\"16\"/>\n",
       "<SCRIPT name=\"run()\" trigger_type=\"4\" trigger=\"1\" clock=\"0\" clock_div=\"4\"/>\n"},
      {"script trigger", [&](string* d, string* u) { Mapping_setScriptTrigger(d, u, s, 5); },
       "<SCRIPT name=\"run()\" trigger_type=\"4\" trigger=\"5\" clock=\"0\" clock_div=\"4\"/>\n",
       "<SCRIPT name=\"run()\" trigger_type=\"4\" trigger=\"1\" clock=\"0\" clock_div=\"4\"/>\n"},
      {"script notification trigger",
       [&](string* d, string* u) { Mapping_setScriptTriggerType(d, u, s, 255, "onLoad\"x"); },
       "<SCRIPT name=\"run\" trigger_type=\"255\" trigger_name=\"onLoad\\\"x\" trigger=\"1\" clock=\"0\" clock_div=\"4\"/>\n",
       "<SCRIPT name=\"run()\" trigger_type=\"4\" trigger=\"1\" clock=\"0\" clock_div=\"4\"/>\n"},
      {"script midi target", [&](string* d, string* u) { Mapping_setScriptMidiTarget(d, u, s, 2); },
       "<SCRIPT name=\"run()\" midi_target=\"2\"/>\n", "<SCRIPT name=\"run()\" midi_target=\"-1\"/>\n"},
      {"script midi message",
       [&](string* d, string* u) {
         const int32_t p[3] = {1, 2, 9};
         Mapping_setScriptMidiMessage(d, u, s, 0xF0, 0xF0, p, 3);
       },
       "<SCRIPT name=\"run()\" midi_message=\"0xF0,0xF0,1,2,9\"/>\n",
       "<SCRIPT name=\"run()\" midi_message=\"0x90,0x90,0,0\"/>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [d, u] = Texts(c.call);
    EXPECT_EQ(c.doText, d);
    EXPECT_EQ(c.undoText, u);
  }
}

TEST_F(SettersTest, ObjectAndProjectTargets) {
  WINDOW* fw = Make("Fader", "f1");
  OBJECT* f = Object_From(fw);
  ASSERT_NE(nullptr, f);
  const int32_t oldOsc = f->oscTarget[0], oldMidi = f->midiTarget[0], oldKb = f->kbMouseTarget[0];
  dstring d, u;
  Mapping_writeObjectTargets(&d, &u, f, 3, 4, oldKb);
  EXPECT_EQ(kPagePath + "<WINDOW class=\"Fader\" text=\"f1\" id=\"1\" osc_target=\"3\" midi_target=\"4\" kbmouse_target=\"" +
                std::to_string(oldKb) + "\"/>\n</WINDOW>\n",
            S(d));
  EXPECT_EQ(kPagePath + "<WINDOW class=\"Fader\" text=\"f1\" id=\"1\" osc_target=\"" + std::to_string(oldOsc) +
                "\" midi_target=\"" + std::to_string(oldMidi) + "\" kbmouse_target=\"" + std::to_string(oldKb) +
                "\"/>\n</WINDOW>\n",
            S(u));
  const std::string before = ProjectText();
  RunTexts("Object OSC Target", S(d), S(u));
  EXPECT_EQ(3, f->oscTarget[0]);
  EXPECT_EQ(4, f->midiTarget[0]);
  ASSERT_TRUE(Undo());
  EXPECT_EQ(before, ProjectText());
  // The project root: nothing, so the caller's action has an empty DO.
  dstring d2, u2;
  Mapping_writeObjectTargets(&d2, &u2, Root(), 1, 1, 1);
  EXPECT_EQ(0, d2.length);
  EXPECT_EQ(0, u2.length);
  // Project targets replace whatever the texts held.
  RuntimeExpression* x = FindVariable(f, "x");
  dstring d3, u3;
  Mapping_setExpressionOscTarget(&d3, &u3, x, 1);
  Mapping_writeProjectTargets(&d3, &u3, 2, 5, -1);
  OBJECT* root = Root();
  EXPECT_EQ("<PROJECT osc_target=\"2\" midi_target=\"5\" kbmouse_target=\"-1\" width=\"800\" height=\"600\"/>", S(d3));
  EXPECT_EQ("<PROJECT osc_target=\"" + std::to_string(root->oscTarget[0]) + "\" midi_target=\"" +
                std::to_string(root->midiTarget[0]) + "\" kbmouse_target=\"" + std::to_string(root->kbMouseTarget[0]) +
                "\" width=\"800\" height=\"600\"/>",
            S(u3));
  RunTexts("Project MIDI Target", S(d3), S(u3));
  EXPECT_EQ(2, root->oscTarget[0]);
  EXPECT_EQ(5, root->midiTarget[0]);
}

TEST_F(SettersTest, TheWorkingCopyLeavesRecordAndRuntimeAlone) {
  OBJECT* f = Object_From(Make("Fader", "f"));
  RuntimeExpression* x = FindVariable(f, "x");
  SCRIPT* s = AddScript(f, "n()", "trigger_type=\"4\"");
  ASSERT_NE(nullptr, s);
  const std::string before = ProjectText();
  const int32_t variables = [&] {
    int32_t n = 0;
    for (RuntimeExpression* v = f->variables.first; v; v = v->next) n++;
    return n;
  }();
  for (int32_t i = 0; i < 3; i++) {
    dstring d, u;
    Mapping_setExpressionOscAddress(&d, &u, x, "/new");
    Mapping_setExpressionField(&d, &u, x, x->flags | 0x8);
    const int32_t p[4] = {1, 2, 3, 4};
    Mapping_setExpressionMidiMessage(&d, &u, x, 0xB0, 0xB0, p, 4);
    Mapping_setScriptTriggerType(&d, &u, s, 255, "onTouchDown");
    Mapping_setScriptText(&d, &u, s, "q=1;");
  }
  // Nothing reached the runtime: same project, same records, the script
  // still manual with no subscription.
  EXPECT_EQ(before, ProjectText());
  int32_t after = 0;
  for (RuntimeExpression* v = f->variables.first; v; v = v->next) after++;
  EXPECT_EQ(variables, after);
  EXPECT_EQ(SCRIPT_MANUAL, s->triggerType);
  EXPECT_EQ(nullptr, s->subscriber.owner);
  EXPECT_EQ(std::string("/f/x"), x->oscAddress.address());
}

TEST_F(SettersTest, AStaleRecordWritesNothing) {
  OBJECT* f = Object_From(Make("Fader", "f"));
  RuntimeExpression* v = AddVariable(f, "w=1");
  CUSTOMMIDI* m = AddMidi(f, "o");
  ASSERT_NE(nullptr, v);
  ASSERT_NE(nullptr, m);
  std::string end;
  const std::string path = PathOf(f, &end);
  Action("Delete", path + "<DELETE>\n<VARIABLE name=\"w\"/>\n<MIDIOUT name=\"o\"/>\n</DELETE>\n" + end);
  ASSERT_EQ(nullptr, FindVariable(f, "w"));
  dstring d, u;
  Mapping_setExpressionMidiTarget(&d, &u, v, 1);
  Mapping_setCustomMidiTarget(&d, &u, m, 1);
  EXPECT_EQ(0, d.length);
  EXPECT_EQ(0, u.length);
  EXPECT_FALSE(Mapping_isLiveRecord(v));
}

// A random series of setter actions on a project with records at project
// level and nested: each DO changes the field it names (read back from the
// runtime), Undo gives the saved project back byte for byte and Redo gives
// the state after DO again.
TEST_F(SettersTest, RandomSetterActionsUndoAndRedoExactly) {
  WINDOW* page = Page();
  OBJECT* fader = Object_From(Make("Fader", "fa"));
  OBJECT* box = Object_From(Make("Container", "box"));
  ASSERT_NE(nullptr, box);
  OBJECT* inner = Object_From(Make("Knob", "kn", box));
  ASSERT_NE(nullptr, inner);
  RuntimeExpression* top = AddVariable(nullptr, "t=2");
  RuntimeExpression* nested = AddVariable(inner, "u=3");
  CUSTOMMIDI* out = AddMidi(fader, "mo");
  CUSTOMMIDI* topOut = AddMidi(nullptr, "po");
  SCRIPT* script = AddScript(inner, "go()", "trigger_type=\"4\"");
  ASSERT_TRUE(top && nested && out && topOut && script);
  (void)page;
  std::vector<RuntimeExpression*> vars = {FindVariable(fader, "x"), FindVariable(inner, "x"), top, nested};
  std::vector<CUSTOMMIDI*> outs = {out, topOut};
  std::mt19937 rng(1234);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };

  struct Op {
    std::string label;
    std::function<void(string*, string*)> write;
    std::function<bool()> check;
  };
  for (int32_t step = 0; step < 60; step++) {
    Op op;
    RuntimeExpression* v = vars[size_t(pick(0, int32_t(vars.size()) - 1))];
    CUSTOMMIDI* m = outs[size_t(pick(0, 1))];
    const int32_t kind = pick(0, 13);
    const int32_t a = pick(-1, 7), b = pick(1, 6), c = pick(0, 127);
    switch (kind) {
      case 0:
        op = {"OSC Target", [=](string* d, string* u) { Mapping_setExpressionOscTarget(d, u, v, a); },
              [=] { return v->oscTarget == a; }};
        break;
      case 1:
        op = {"MIDI Target", [=](string* d, string* u) { Mapping_setExpressionMidiTarget(d, u, v, a); },
              [=] { return v->midi.target == a; }};
        break;
      case 2:
        op = {"OSC Target", [=](string* d, string* u) { Mapping_setExpressionOscTrigger(d, u, v, b); },
              [=] { return v->oscTrigger == b; }};
        break;
      case 3:
        op = {"MIDI Trigger", [=](string* d, string* u) { Mapping_setExpressionMidiTrigger(d, u, v, b); },
              [=] { return v->midi.trigger == b; }};
        break;
      case 4:
        op = {"MIDI Scale", [=](string* d, string* u) { Mapping_setExpressionMidiScale(d, u, v, c, c * 64); },
              [=] { return v->midi.scaleMinimum == c && v->midi.scaleMaximum == c * 64; }};
        break;
      case 5: {
        const int32_t ch = pick(0, 15);
        op = {"MIDI Mapping",
              [=](string* d, string* u) {
                const int32_t p[2] = {c, c};
                Mapping_setExpressionMidiMessage(d, u, v, 0xB0 + ch, 0xB0 + ch, p, 2);
              },
              [=] { return v->midi.message[0] == 0xB0 + ch && v->midi.message[2] == c; }};
        break;
      }
      case 6:
        op = {"MIDI Target", [=](string* d, string* u) { Mapping_setCustomMidiTarget(d, u, m, a); },
              [=] { return m->target == a; }};
        break;
      case 7:
        op = {"MIDI Message", [=](string* d, string* u) { Mapping_setCustomMidiMessage(d, u, m, 0xB0); },
              [=] { return m->message == 0xB0; }};
        break;
      case 8:
        op = {"MIDI Scale", [=](string* d, string* u) { Mapping_setCustomMidiScale(d, u, m, c, 16000); },
              [=] { return m->scale[0] == c && m->scale[1] == 16000; }};
        break;
      case 9: {
        const std::string text = std::to_string(c) + "+1";
        op = {"MIDI Param", [=](string* d, string* u) { Mapping_setCustomMidiParams(d, u, m, text.c_str(), "2", "1", ""); },
              [=] { return text == m->expressions[0].c_str(); }};
        break;
      }
      case 10: {
        const int32_t modes[4] = {b, 1, 0, b};
        op = {"MIDI Trigger", [=](string* d, string* u) { Mapping_setCustomMidiTrigger(d, u, m, modes); },
              [=] { return m->triggers[0] == b && m->triggers[3] == b; }};
        break;
      }
      case 11:
        op = {"Script Clock", [=](string* d, string* u) { Mapping_setScriptClock(d, u, script, pick(0, 7) * 0 + (c & 7)); },
              [=] { return script->clock == (c & 7); }};
        break;
      case 12:
        op = {"MIDI Target", [=](string* d, string* u) { Mapping_setScriptMidiTarget(d, u, script, a); },
              [=] { return script->midi.target == a; }};
        break;
      default: {
        const std::string address = "/m" + std::to_string(c);
        // The address is read only for a custom address: flag and address
        // in one action, as the inspector's two edits would be.
        op = {"OSC Address",
              [=](string* d, string* u) {
                Mapping_setExpressionField(d, u, v, v->flags | 0x8);
                Mapping_setExpressionOscAddress(d, u, v, address.c_str());
              },
              [=] { return address == v->oscAddress.address() && (v->flags & 0x8); }};
        break;
      }
    }
    SCOPED_TRACE("step " + std::to_string(step) + " kind " + std::to_string(kind));
    const std::string before = ProjectText();
    dstring d, u;
    op.write(&d, &u);
    ASSERT_GT(d.length, 0);
    RunTexts(op.label.c_str(), S(d), S(u));
    EXPECT_TRUE(op.check());
    const std::string after = ProjectText();
    ASSERT_TRUE(Undo());
    EXPECT_EQ(before, ProjectText());
    ASSERT_TRUE(Redo());
    EXPECT_EQ(after, ProjectText());
    EXPECT_TRUE(op.check());
  }
}

}  // namespace
