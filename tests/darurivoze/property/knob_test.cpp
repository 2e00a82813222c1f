// The Knob's pages: every bound control edits the widget as the pages say;
// the control combo writes the polar bit alone, so a `mode` word with more
// bits set (a script may leave one) never turns the knob Endless on reading;
// tooltips follow the choices.
#include <gtest/gtest.h>

#include "controls/combo.h"
#include "darurivoze/property/widget_pages_helper.h"
#include "widgets/knob.h"

using namespace widgetpages;
using proptest::kBehavior;
using proptest::kProperties;

namespace {

class KnobPagesTest : public WidgetPagesTest {};

TEST_F(KnobPagesTest, EveryControlWritesItsAttributeOrVariable) {
  const std::string base = "grid=\"0\" grid_steps=\"5\" cursor=\"0\" physic=\"0\" label=\"0\" value=\"0\" precision=\"3\"";
  RunEdits({
      {"Knob", base, kBehavior, "qgro", kCheck, "", 0, "grid=\"1\"", "grid=\"0\"", "grid", "1"},
      {"Knob", base, kBehavior, "qgrv", kType, "0", 0, "grid_steps=\"1\"", "grid_steps=\"5\"", "grid_steps", "1"},
      {"Knob", base, kBehavior, "qgrv", kType, "40", 0, "grid_steps=\"33\"", "grid_steps=\"5\"", "grid_steps", "33"},
      {"Knob", base, kBehavior, "qcur", kChoose, "", 2, "cursor=\"2\"", "cursor=\"0\"", "cursor", "2"},
      {"Knob", base + " mode=\"1\"", kBehavior, "mode", kChooseText, "Linear", 0, "mode=\"0\"", "mode=\"1\"", "mode",
       "0"},
      {"Knob", base + " mode=\"0\"", kBehavior, "mode", kChooseText, "Polar", 0, "mode=\"1\"", "mode=\"0\"", "mode",
       "1"},
      {"Knob", base, kBehavior, "qphy", kChoose, "", 2, "physic=\"2\"", "physic=\"0\"", "physic", "2"},
      {"Knob", base, kBehavior, "qatr", kType, "0.3", 0, "name=\"attraction=0.3\"", "name=\"attraction",
       "$attraction", "0.3"},
      {"Knob", base, kBehavior, "qfri", kType, "0.1", 0, "name=\"friction=0.1\"", "name=\"friction", "$friction",
       "0.1"},
      {"Knob", base, kBehavior, "qspe", kType, "(", 0, "name=\"speed=(\"", "name=\"speed", "$speed", "("},
      {"Knob", base + " type=\"0\"", kProperties, "type", kChoose, "", 2, "type=\"2\"", "type=\"0\"", "type", "2"},
      {"Knob", base, kProperties, "qlab", kCheck, "", 0, "label=\"1\"", "label=\"0\"", "label", "1"},
      {"Knob", base, kProperties, "qsva", kCheck, "", 0, "value=\"1\"", "value=\"0\"", "value", "1"},
      {"Knob", base, kProperties, "qval", kType, "x*100", 0, "name=\"value=x*100\"", "name=\"value", "$value",
       "x*100"},
      {"Knob", base + " unit=\"dB\"", kProperties, "quni", kType, "Hz", 0, "unit=\"Hz\"", "unit=\"dB\"", "unit",
       "Hz"},
      {"Knob", base, kProperties, "qprc", kType, "12", 0, "precision=\"9\"", "precision=\"3\"", "precision", "9"},
  });
}

TEST_F(KnobPagesTest, BindingsMatchTheClass) { CheckBindings(Make("Knob", "k")); }

TEST_F(KnobPagesTest, ControlWritesThePolarBitAlone) {
  // A script left `mode` at 3: the combo shows Polar.
  WINDOW* k = Make("Knob", "k", "type=\"0\"");
  static_cast<KNOB*>(k)->mode = 3;
  Select({k});
  WINDOW* mode = Ctl(k, kBehavior, "mode");
  EXPECT_EQ("Polar", Current(mode));
  EXPECT_EQ("Knob controlled by polar coordinates of cursors", Hint(mode));
  ChooseText(mode, "Linear");
  EXPECT_NE(std::string::npos, LastDo().find("mode=\"0\"")) << LastDo();
  EXPECT_NE(std::string::npos, LastUndo().find("mode=\"1\"")) << LastUndo();
  EXPECT_EQ("0", Attr(k, "type")) << "the type stays Standard";
  EXPECT_EQ("Linear", Current(Ctl(k, kBehavior, "mode")));
  EXPECT_EQ("Knob controlled by vertical coordinates of cursors", Hint(Ctl(k, kBehavior, "mode")));
  Undo();
  EXPECT_EQ("1", Attr(k, "mode"));
  EXPECT_EQ("0", Attr(k, "type")) << "the undo keeps the type too";
  Redo();
  EXPECT_EQ("0", Attr(k, "mode"));
  EXPECT_EQ("0", Attr(k, "type"));
  ChooseText(Ctl(k, kBehavior, "mode"), "Polar");
  EXPECT_EQ("1", Attr(k, "mode"));
  EXPECT_EQ("0", Attr(k, "type"));
}

TEST_F(KnobPagesTest, ControlChoiceReachesEverySelectedKnob) {
  WINDOW* a = Make("Knob", "a", "type=\"0\" mode=\"1\"");
  WINDOW* b = Make("Knob", "b", "type=\"1\" mode=\"1\"", 100, 10);
  static_cast<KNOB*>(b)->mode = 3;
  Select({a, b}, 0);
  ChooseText(Ctl(a, kBehavior, "mode"), "Linear");
  EXPECT_EQ("0", Attr(a, "mode"));
  EXPECT_EQ("0", Attr(b, "mode"));
  EXPECT_EQ(2, proptest::Count(LastDo(), "mode=\"0\"")) << LastDo();
  EXPECT_EQ(2, proptest::Count(LastUndo(), "mode=\"1\"")) << LastUndo();
  EXPECT_EQ("0", Attr(a, "type"));
  EXPECT_EQ("1", Attr(b, "type"));
  Undo();
  EXPECT_EQ("1", Attr(b, "mode"));
  EXPECT_EQ("1", Attr(b, "type")) << "each knob keeps its own type";
}

TEST_F(KnobPagesTest, ChoiceListsAndTooltips) {
  WINDOW* k = Make("Knob", "k", "cursor=\"1\" physic=\"1\" mode=\"0\"");
  Select({k});
  EXPECT_EQ((std::vector<std::string>{"Polar", "Linear"}), Items(Ctl(k, kBehavior, "mode")));
  EXPECT_EQ((std::vector<std::string>{"Limited", "Barycentric", "Get Newer"}), Items(Ctl(k, kBehavior, "qcur")));
  EXPECT_EQ((std::vector<std::string>{"Standard", "Bipolar", "Endless"}), Items(Ctl(k, kProperties, "type")));
  EXPECT_EQ("Average position of cursors", Hint(Ctl(k, kBehavior, "qcur")));
  EXPECT_EQ("Interpolate towards new value", Hint(Ctl(k, kBehavior, "qphy")));
  Choose(Ctl(k, kBehavior, "qcur"), 2);
  EXPECT_EQ("Forget old cursors", Hint(Ctl(k, kBehavior, "qcur")));
  EXPECT_NE(nullptr, Ctl(k, kBehavior, "qcus"));
  EXPECT_NE(nullptr, Ctl(k, kBehavior, "rmod"));
  EXPECT_NE(nullptr, Ctl(k, kBehavior, "qphz"));
}

}  // namespace
