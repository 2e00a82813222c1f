// The step sequencers' pages: every bound control edits the sequencer as
// the pages say; the rows of the target and of the per-step expressions
// show, and are bound, only for the sequencer that has them (a StepSwitch
// declares `value`; a StepNote `velocity`, `pitch`, `channel` and the
// attribute `target`).
#include <gtest/gtest.h>

#include "darurivoze/property/widget_pages_helper.h"

using namespace widgetpages;
using proptest::kBehavior;
using proptest::kProperties;

namespace {

class StepPagesTest : public WidgetPagesTest {};

TEST_F(StepPagesTest, StepSliderControlsWriteTheirAttributesAndVariables) {
  const std::string base = "grid=\"0\" grid_steps=\"4\" capture=\"1\" label=\"0\" clock=\"0\" steps=\"16\" div=\"16\"";
  RunEdits({
      {"StepSlider", base, kBehavior, "qgro", kCheck, "", 0, "grid=\"1\"", "grid=\"0\"", "grid", "1"},
      {"StepSlider", base, kBehavior, "qgrv", kType, "99", 0, "grid_steps=\"33\"", "grid_steps=\"4\"", "grid_steps",
       "33"},
      {"StepSlider", base, kBehavior, "qcap", kUncheck, "", 0, "capture=\"0\"", "capture=\"1\"", "capture", "0"},
      {"StepSlider", base, kProperties, "qlab", kCheck, "", 0, "label=\"1\"", "label=\"0\"", "label", "1"},
      {"StepSlider", base, kProperties, "cloc", kChooseText, "Clock 7", 0, "clock=\"7\"", "clock=\"0\"", "clock",
       "7"},
      {"StepSlider", base, kProperties, "step", kType, "80", 0, "steps=\"64\"", "steps=\"16\"", "steps", "64"},
      {"StepSlider", base, kProperties, "div ", kChooseText, "1/12", 0, "div=\"12\"", "div=\"16\"", "div", "12"},
      {"StepSlider", base, kProperties, "ramp", kType, "x", 0, "name=\"ramp=x\"", "name=\"ramp", "$ramp", "x"},
  });
}

TEST_F(StepPagesTest, StepSwitchAndStepNoteControlsWriteTheirAttributesAndVariables) {
  const std::string base = "label=\"0\" clock=\"1\" steps=\"16\" row=\"2\" div=\"16\" free_run=\"0\" color=\"10,20\"";
  RunEdits({
      {"StepSwitch", base, kBehavior, "qpnt", kCheck, "", 0, "paint=\"1\"", "paint=\"0\"", "paint", "1"},
      {"StepSwitch", base, kProperties, "qrow", kType, "0", 0, "row=\"1\"", "row=\"2\"", "row", "1"},
      {"StepSwitch", base, kProperties, "qrow", kType, "40", 0, "row=\"32\"", "row=\"2\"", "row", "32"},
      {"StepSwitch", base, kProperties, "valu", kType, "0.5", 0, "name=\"value=0.5\"", "name=\"value", "$value",
       "0.5"},
      {"StepSwitch", base, kProperties, "leng", kType, "0.25", 0, "name=\"length=0.25\"", "name=\"length",
       "$length", "0.25"},
      {"StepSwitch", base, kProperties, "free", kCheck, "", 0, "free_run=\"1\"", "free_run=\"0\"", "free_run", "1"},
      {"StepNote", base + " target=\"0\"", kProperties, "targ", kChooseText, "MIDI 5", 0, "target=\"5\"",
       "target=\"0\"", "target", "5"},
      {"StepNote", base, kProperties, "pitc", kType, "60+x", 0, "name=\"pitch=60+x\"", "name=\"pitch", "$pitch",
       "60+x"},
      {"StepNote", base, kProperties, "velo", kType, "0.8", 0, "name=\"velocity=0.8\"", "name=\"velocity",
       "$velocity", "0.8"},
      {"StepNote", base, kProperties, "chan", kType, "2", 0, "name=\"channel=2\"", "name=\"channel", "$channel",
       "2"},
      {"StepNote", base, kProperties, "lega", kType, "1", 0, "name=\"legato=1\"", "name=\"legato", "$legato", "1"},
      {"StepNote", base, kProperties, "swin", kType, "0.1", 0, "name=\"swing=0.1\"", "name=\"swing", "$swing",
       "0.1"},
      {"StepNote", base, kProperties, "div ", kChooseText, "1/64", 0, "div=\"64\"", "div=\"16\"", "div", "64"},
  });
}

TEST_F(StepPagesTest, BindingsMatchEachClass) {
  CheckBindings(Make("StepSwitch", "sw"));
  CheckBindings(Make("StepSlider", "sl"));
  CheckBindings(Make("StepNote", "sn"));
}

TEST_F(StepPagesTest, RowsShowByWhatTheSequencerDeclares) {
  WINDOW* sw = Make("StepSwitch", "sw");
  WINDOW* sn = Make("StepNote", "sn", "", 10, 100);
  struct Row {
    const char* name;
    bool onSwitch, onNote;
  };
  const Row rows[] = {
      {"StepTargetRow", false, true},  {"StepPitchRow", false, true}, {"StepVelocityRow", false, true},
      {"StepValueRow", true, false},   {"StepChannelRow", false, true},
  };
  Select({sw, sn});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.onSwitch, RowShown(sw, kProperties, r.name));
    EXPECT_EQ(r.onNote, RowShown(sn, kProperties, r.name));
  }
  // After an action the rows stay as they are.
  Check(Ctl(sw, kProperties, "qlab"), true);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.onSwitch, RowShown(sw, kProperties, r.name));
    EXPECT_EQ(r.onNote, RowShown(sn, kProperties, r.name));
  }
  // A StepSlider's page has none of them.
  WINDOW* sl = Make("StepSlider", "sl", "", 10, 200);
  Select({sl});
  EXPECT_EQ(nullptr, Ctl(sl, kProperties, "targ"));
  EXPECT_NE(nullptr, Ctl(sl, kProperties, "ramp"));
}

TEST_F(StepPagesTest, MixedSelectionWritesOnlyWhatEachSequencerHas) {
  WINDOW* sw = Make("StepSwitch", "sw", "clock=\"0\"");
  WINDOW* sn = Make("StepNote", "sn", "clock=\"0\" target=\"0\"", 10, 100);
  // The StepNote's page on display: its target goes to the StepNote only.
  Select({sw, sn}, 1);
  const std::string before = Saved();
  ChooseText(Ctl(sn, kProperties, "targ"), "MIDI 3");
  EXPECT_EQ("3", Attr(sn, "target"));
  EXPECT_EQ(1, proptest::Count(LastDo(), "target=")) << LastDo();
  EXPECT_EQ(std::string::npos, LastDo().find("\"sw\"")) << "nothing for the StepSwitch";
  Undo();
  EXPECT_EQ(before, Saved());
  // A variable both have: one element each, with the typed text.
  Select({sw, sn}, 1);
  Type(Ctl(sn, kProperties, "leng"), "0.75");
  EXPECT_EQ("0.75", Expression(sw, "length"));
  EXPECT_EQ("0.75", Expression(sn, "length"));
  EXPECT_EQ(2, proptest::Count(LastDo(), "name=\"length=0.75\"")) << LastDo();
  // The velocity of the StepNote is not the StepSwitch's value.
  Select({sw, sn}, 1);
  Type(Ctl(sn, kProperties, "velo"), "0.3");
  EXPECT_EQ("0.3", Expression(sn, "velocity"));
  EXPECT_EQ("1.0", Expression(sw, "value"));
  EXPECT_EQ(1, proptest::Count(LastDo(), "<VARIABLE")) << LastDo();
  // A number both have goes to both, each clamped to its own range.
  Select({sw, sn}, 0);
  Type(Ctl(sw, kProperties, "step"), "99");
  EXPECT_EQ("64", Attr(sw, "steps"));
  EXPECT_EQ("64", Attr(sn, "steps"));
  EXPECT_EQ(2, proptest::Count(LastDo(), "steps=\"64\"")) << LastDo();
}

TEST_F(StepPagesTest, LayoutOfTheBehaviorPages) {
  // The StepSlider's grid-steps field is 48 wide; the StepSwitch's and
  // StepNote's Behavior page has no label column and two rows.
  WINDOW* sl = Make("StepSlider", "sl");
  Select({sl});
  EXPECT_EQ(48, Window_GetWidth(Ctl(sl, kBehavior, "qgrv")));
  EXPECT_EQ("", Hint(Ctl(sl, kBehavior, "qcap"))) << "no tooltip";
  EXPECT_EQ(2, StepSwitch_BehaviorTable.rowCount);
  WINDOW* sn = Make("StepNote", "sn", "", 10, 100);
  Select({sn});
  int32_t w = -1, h = 0;
  PropertyPanel_Metrics(&StepSwitch_BehaviorTable, &w, &h);
  EXPECT_EQ(0, w) << "no label column";
  EXPECT_EQ(2 * h + 5 + 16, Page(sn, kBehavior)->contentHeight);
  EXPECT_EQ("Allow contiguous switch activation from cursor move", Hint(Ctl(sn, kBehavior, "qpnt")));
  EXPECT_EQ((std::vector<std::string>{"1/1", "1/2", "1/3", "1/4", "1/6", "1/8", "1/12", "1/16", "1/24", "1/32",
                                      "1/48", "1/64"}),
            Items(Ctl(sn, kProperties, "div ")));
}

TEST_F(StepPagesTest, TargetChoiceReachesEveryStepNote) {
  WINDOW* a = Make("StepNote", "a", "target=\"0\"");
  WINDOW* b = Make("StepNote", "b", "target=\"1\"", 10, 100);
  Select({a, b}, 1);
  ChooseText(Ctl(b, kProperties, "targ"), "MIDI 6");
  EXPECT_EQ("6", Attr(a, "target"));
  EXPECT_EQ("6", Attr(b, "target"));
  EXPECT_NE(std::string::npos, LastUndo().find("target=\"0\"")) << LastUndo();
  EXPECT_NE(std::string::npos, LastUndo().find("target=\"1\"")) << LastUndo();
  EXPECT_EQ("MIDI 6", Current(Ctl(a, kProperties, "targ")));
}

// A choice made in one page reaches the combo of the same identifier on
// every selected sequencer's page.
TEST_F(StepPagesTest, MixedSelectionChoiceReachesEverySequencer) {
  WINDOW* sw = Make("StepSwitch", "sw", "clock=\"0\"");
  WINDOW* sn = Make("StepNote", "sn", "clock=\"0\"", 10, 100);
  Select({sw, sn}, 1);
  ChooseText(Ctl(sn, kProperties, "cloc"), "Clock 4");
  EXPECT_EQ("4", Attr(sn, "clock"));
  EXPECT_EQ("4", Attr(sw, "clock"));
}

}  // namespace
