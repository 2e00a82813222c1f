// The MultiSlider's pages: every bound control edits the widget as the
// pages say; the colour row follows `multicolor` after each action.
#include <gtest/gtest.h>

#include "darurivoze/property/widget_pages_helper.h"

using namespace widgetpages;
using proptest::kBehavior;
using proptest::kProperties;

namespace {

class MultiSliderPagesTest : public WidgetPagesTest {};

TEST_F(MultiSliderPagesTest, EveryControlWritesItsAttributeOrVariable) {
  const std::string base =
      "grid=\"0\" grid_steps=\"5\" capture=\"1\" physic=\"1\" horizontal=\"0\" bipolar=\"0\" label=\"0\" nbr=\"8\" "
      "gradient=\"0\" multicolor=\"0\"";
  RunEdits({
      {"MultiSlider", base, kBehavior, "qgro", kCheck, "", 0, "grid=\"1\"", "grid=\"0\"", "grid", "1"},
      {"MultiSlider", base, kBehavior, "qgrv", kType, "40", 0, "grid_steps=\"33\"", "grid_steps=\"5\"",
       "grid_steps", "33"},
      {"MultiSlider", base, kBehavior, "qcap", kUncheck, "", 0, "capture=\"0\"", "capture=\"1\"", "capture", "0"},
      {"MultiSlider", base, kBehavior, "qph2", kUncheck, "", 0, "physic=\"0\"", "physic=\"1\"", "physic", "0"},
      {"MultiSlider", base, kBehavior, "qten", kType, "0.3", 0, "name=\"tension=0.3\"", "name=\"tension",
       "$tension", "0.3"},
      {"MultiSlider", base, kBehavior, "qfri", kType, "0.6", 0, "name=\"friction=0.6\"", "name=\"friction",
       "$friction", "0.6"},
      {"MultiSlider", base, kBehavior, "qhei", kType, "0.5", 0, "name=\"height=0.5\"", "name=\"height", "$height",
       "0.5"},
      {"MultiSlider", base, kProperties, "hori", kCheck, "", 0, "horizontal=\"1\"", "horizontal=\"0\"",
       "horizontal", "1"},
      {"MultiSlider", base, kProperties, "bipo", kCheck, "", 0, "bipolar=\"1\"", "bipolar=\"0\"", "bipolar", "1"},
      {"MultiSlider", base, kProperties, "qlab", kCheck, "", 0, "label=\"1\"", "label=\"0\"", "label", "1"},
      {"MultiSlider", base, kProperties, "qnbr", kType, "0", 0, "nbr=\"1\"", "nbr=\"8\"", "nbr", "1"},
      {"MultiSlider", base, kProperties, "qnbr", kType, "100", 0, "nbr=\"64\"", "nbr=\"8\"", "nbr", "64"},
      {"MultiSlider", base, kProperties, "qnbr", kType, "abc", 0, "nbr=\"8\"", "nbr=\"8\"", "nbr", "8"},
      {"MultiSlider", base, kProperties, "grad", kCheck, "", 0, "gradient=\"1\"", "gradient=\"0\"", "gradient", "1"},
      {"MultiSlider", base, kProperties, "mulc", kCheck, "", 0, "multicolor=\"1\"", "multicolor=\"0\"",
       "multicolor", "1"},
      {"MultiSlider", base, kProperties, "ligh", kType, "1", 0, "name=\"light=1\"", "name=\"light", "$light", "1"},
  });
}

TEST_F(MultiSliderPagesTest, BindingsMatchTheClass) { CheckBindings(Make("MultiSlider", "m")); }

TEST_F(MultiSliderPagesTest, ColourRowFollowsMulticolorAfterEachAction) {
  WINDOW* m = Make("MultiSlider", "m", "multicolor=\"0\"");
  Select({m});
  EXPECT_TRUE(RowShown(m, kProperties, "ColorRow"));
  Check(Ctl(m, kProperties, "mulc"), true);
  EXPECT_FALSE(RowShown(m, kProperties, "ColorRow"));
  Check(Ctl(m, kProperties, "mulc"), false);
  EXPECT_TRUE(RowShown(m, kProperties, "ColorRow"));
  Undo();
  EXPECT_FALSE(RowShown(m, kProperties, "ColorRow"));
  Redo();
  EXPECT_TRUE(RowShown(m, kProperties, "ColorRow"));
}

}  // namespace
