// The target, message, record and trigger-mode lists: (text, data) tables
// at project, interface and nested level, effective targets set and -1.
#include <gtest/gtest.h>

#include "controls/combo.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/plugin/mapping_helper.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/runtime.h"

using namespace maptest;

namespace {

using Entries = std::vector<std::pair<std::string, intptr_t>>;

class ListsTest : public MappingTest {
 protected:
  void SetUp() override {
    MappingTest::SetUp();
    combo_ = Window_Create("COMBO", "", WindowLayout_Of(0, 0, 100, 20), main_, 77, WindowCreatedCallback());
    ASSERT_NE(nullptr, combo_);
    Combo_SetCompare(combo_, nullptr);  // as the inspectors' combos
  }
  Entries Read() {
    Entries out;
    std::vector<std::string> texts = ComboTexts(combo_);
    std::vector<intptr_t> data = ComboData(combo_);
    for (size_t i = 0; i < texts.size(); i++) out.emplace_back(texts[i], data[i]);
    return out;
  }
  static Entries Numbered(const std::string& prefix) {
    Entries e = {{"None", -1}};
    for (int i = 0; i < 8; i++) e.emplace_back(prefix + std::to_string(i), i);
    return e;
  }
  static Entries Plus(Entries e, const Entries& more) {
    e.insert(e.end(), more.begin(), more.end());
    return e;
  }
  void SetProjectTargets(int osc, int midi) {
    Action("Targets", "<PROJECT osc_target=\"" + std::to_string(osc) + "\" midi_target=\"" + std::to_string(midi) +
                          "\" width=\"800\" height=\"600\"/>");
  }
  WINDOW* combo_ = nullptr;
};

TEST_F(ListsTest, ObjectTargetsAtEachLevel) {
  SetProjectTargets(4, 6);
  WINDOW* page = Page();
  OBJECT* fader = Object_From(Make("Fader", "f"));
  OBJECT* box = Object_From(Make("Container", "box"));
  OBJECT* knob = Object_From(Make("Knob", "k", box));
  ASSERT_TRUE(fader && box && knob);
  // The container sends to OSC 2 and no MIDI: the knob inside inherits it.
  // Interfaces hold no targets: a widget on an interface has the project
  // as its parent, so it shows a Parent entry and no Project entry.
  std::string end;
  const std::string path = PathOf(box, &end);
  Action("Box", path.substr(0, path.rfind("<WINDOW")) +
                    "<WINDOW class=\"Container\" id=\"2\" osc_target=\"2\" midi_target=\"-1\"/>\n</WINDOW>\n");
  ASSERT_EQ(2, box->oscTarget[1]);
  (void)page;
  struct Case {
    const char* name;
    OBJECT* object;
    bool midi;
    Entries expected;
  };
  const std::vector<Case> cases = {
      {"fader osc", fader, false, Plus(Numbered("OSC "), {{"Parent (OSC 4)", -2}})},
      {"fader midi", fader, true, Plus(Numbered("MIDI "), {{"Parent (MIDI 6)", -2}})},
      {"nested osc", knob, false, Plus(Numbered("OSC "), {{"Parent (OSC 2)", -2}, {"Project (OSC 4)", -3}})},
      {"nested midi", knob, true, Plus(Numbered("MIDI "), {{"Parent (None)", -2}, {"Project (MIDI 6)", -3}})},
      {"project osc", Root(), false, Numbered("OSC ")},
      {"project midi", Root(), true, Numbered("MIDI ")},
      {"none", nullptr, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.midi) {
      Mapping_listObjectMidiTargets(combo_, c.object);
    } else {
      Mapping_listObjectOscTargets(combo_, c.object);
    }
    EXPECT_EQ(c.expected, Read());
  }
}

TEST_F(ListsTest, RecordTargetsShowEffectiveTargetsOrNone) {
  SetProjectTargets(3, -1);
  OBJECT* fader = Object_From(Make("Fader", "f"));
  RuntimeExpression* x = FindVariable(fader, "x");
  RuntimeExpression* top = AddVariable(nullptr, "t=1");
  ASSERT_TRUE(x && top);
  const std::string faderOsc = std::to_string(fader->oscTarget[1]);
  Mapping_listExpressionOscTargets(combo_, x);
  EXPECT_EQ(Plus(Numbered("OSC "), {{"Default (OSC " + faderOsc + ")", -2}, {"Project (OSC 3)", -3}}), Read());
  // A project variable: its owner is the project; no Project entry.
  Mapping_listExpressionOscTargets(combo_, top);
  EXPECT_EQ(Plus(Numbered("OSC "), {{"Default (OSC 3)", -2}}), Read());
  // MIDI: the project's effective target is -1, so every Project entry
  // reads "None".
  Mapping_listRecordMidiTargets(combo_, fader);
  const std::string faderMidi =
      fader->midiTarget[1] >= 0 ? "Default (MIDI " + std::to_string(fader->midiTarget[1]) + ")" : "Default (None)";
  EXPECT_EQ(Plus(Numbered("MIDI "), {{faderMidi, -2}, {"Project (None)", -3}}), Read());
  Mapping_listRecordMidiTargets(combo_, Root());
  EXPECT_EQ(Plus(Numbered("MIDI "), {{"Default (None)", -2}}), Read());
  // No record: empty.
  Mapping_listExpressionOscTargets(combo_, nullptr);
  EXPECT_TRUE(Read().empty());
  Mapping_listRecordMidiTargets(nullptr, fader);  // no combo: nothing
}

TEST_F(ListsTest, TheEighteenMessages) {
  Mapping_listMidiMessages(combo_);
  const Entries expected = {
      {"128 - Note Off", 128},         {"144 - Note On", 144},          {"160 - Key Pressure", 160},
      {"176 - Control Change", 176},   {"192 - Program Change", 192},   {"208 - Channel Pressure", 208},
      {"224 - Pitch Bend", 224},       {"240 - System Exclusive", 240}, {"242 - Song Position", 242},
      {"243 - Song Select", 243},      {"245 - Bus Select", 245},       {"246 - Tune Request", 246},
      {"248 - Timing Tick", 248},      {"250 - Start Song", 250},       {"251 - Continue Song", 251},
      {"252 - Stop Song", 252},        {"254 - Active Sensing", 254},   {"255 - System Reset", 255},
  };
  EXPECT_EQ(expected, Read());
  EXPECT_EQ(0xB0, Mapping_messageKind(0xB3));
  EXPECT_EQ(0xF8, Mapping_messageKind(0xF8));
}

TEST_F(ListsTest, RecordsOfAnObjectLeaveFunctionsOut) {
  OBJECT* fader = Object_From(Make("Fader", "f"));
  AddVariable(fader, "mine=1");
  AddVariable(fader, "fn(a)=a*2");
  AddMidi(fader, "out");
  Mapping_listObjectRecords(combo_, fader);
  std::vector<std::string> texts = ComboTexts(combo_);
  EXPECT_EQ(texts.end(), std::find(texts.begin(), texts.end(), "fn(a)"));
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ("x", texts.front());
  EXPECT_EQ("out", texts.back());
  EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), "mine"));
  // The MIDI output is told apart from the variables.
  int midiEntries = 0;
  for (COMBOITEM* i = Combo_GetFirstItem(combo_); i; i = ComboItem_GetNext(i)) {
    const bool midi = Mapping_isMidiEntry(i);
    midiEntries += midi;
    EXPECT_EQ(midi, ComboItem_GetData(i) == FindMidi(fader, "out"));
  }
  EXPECT_EQ(1, midiEntries);
  Mapping_listObjectRecords(combo_, nullptr);
  EXPECT_TRUE(Read().empty());
}

TEST_F(ListsTest, TriggerModesAndHints) {
  Mapping_listTriggerModes(combo_, 1);
  EXPECT_EQ((std::vector<intptr_t>{0, 1, 2, 3, 4, 5, 6}), ComboData(combo_));
  Mapping_listTriggerModes(combo_, 0);
  EXPECT_EQ((std::vector<intptr_t>{1, 2, 3, 4, 5, 6}), ComboData(combo_));
  for (const std::string& t : ComboTexts(combo_)) EXPECT_EQ("", t);
  Mapping_triggerRuleText(combo_, 2);
  EXPECT_STREQ("Message sent when value goes from 0 to positive", combo_->hint.c_str());
  Mapping_triggerRuleText(combo_, 9);  // outside 0..6: unchanged
  EXPECT_STREQ("Message sent when value goes from 0 to positive", combo_->hint.c_str());
  Mapping_triggerRuleText(combo_, 0);
  EXPECT_STREQ("Change of value doesn't trigger message sending", combo_->hint.c_str());
}

}  // namespace
