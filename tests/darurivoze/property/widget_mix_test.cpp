// Several widgets of different kinds selected: a change made in one page
// reaches the control of the same identifier on every selected widget's
// page, and each widget's own binding clamps the value to its own range.
#include <gtest/gtest.h>

#include "darurivoze/property/widget_pages_helper.h"

using namespace widgetpages;
using proptest::kBehavior;
using proptest::kProperties;

namespace {

class WidgetMixTest : public WidgetPagesTest {};

TEST_F(WidgetMixTest, BallsAndSlidersClampToTheirOwnRanges) {
  WINDOW* ms = Make("MultiSlider", "ms", "nbr=\"8\"");
  WINDOW* mb = Make("Multiball", "mb", "nbr=\"4\"", 100, 10);
  Select({ms, mb}, 0);
  const std::string before = Saved();
  const int32_t actions = Actions();
  Type(Ctl(ms, kProperties, "qnbr"), "50");
  ASSERT_EQ(actions + 1, Actions()) << "one action for both";
  EXPECT_EQ("50", Attr(ms, "nbr"));
  EXPECT_EQ("10", Attr(mb, "nbr"));
  EXPECT_NE(std::string::npos, LastDo().find("nbr=\"50\"")) << LastDo();
  EXPECT_NE(std::string::npos, LastDo().find("nbr=\"10\"")) << LastDo();
  EXPECT_NE(std::string::npos, LastUndo().find("nbr=\"8\"")) << LastUndo();
  EXPECT_NE(std::string::npos, LastUndo().find("nbr=\"4\"")) << LastUndo();
  Undo();
  EXPECT_EQ(before, Saved());
}

TEST_F(WidgetMixTest, GridStepsOfOneAndTwoAxes) {
  // 'qgrv' edits the one value of a range and the X value of a multiball.
  WINDOW* r = Make("Range", "r", "grid_steps=\"3\"");
  WINDOW* mb = Make("Multiball", "mb", "grid_steps=\"4,5\"", 100, 10);
  Select({r, mb}, 0);
  Type(Ctl(r, kBehavior, "qgrv"), "7");
  EXPECT_EQ("7", Attr(r, "grid_steps"));
  EXPECT_EQ("7,5", Attr(mb, "grid_steps"));
  // A field only the multiball has is disabled on the range's page... and
  // the multiball's page on display enables it.
  EXPECT_EQ(nullptr, Ctl(r, kBehavior, "qgrw"));
  Select({r, mb}, 1);
  EXPECT_FALSE(Window_IsEnabled(Ctl(mb, kBehavior, "qgrw")));
  EXPECT_TRUE(Window_IsEnabled(Ctl(mb, kBehavior, "qgrv")));
}

TEST_F(WidgetMixTest, LabelFlagOnEveryKind) {
  // Each kind keeps the other bits of its own label word.
  WINDOW* p = Make("Pads", "p", "label=\"2\"");
  WINDOW* k = Make("Knob", "k", "label=\"0\"", 100, 10);
  WINDOW* s = Make("Switches", "s", "label=\"3\"", 200, 10);
  Select({p, k, s}, 0);
  Check(Ctl(p, kProperties, "qlab"), true);
  EXPECT_EQ("3", Attr(p, "label"));
  EXPECT_EQ("1", Attr(k, "label"));
  EXPECT_EQ("3", Attr(s, "label"));
  Check(Ctl(p, kProperties, "qlab"), false);
  EXPECT_EQ("2", Attr(p, "label"));
  EXPECT_EQ("0", Attr(k, "label"));
  EXPECT_EQ("2", Attr(s, "label"));
}

// Widgets read with values out of every range, names of images that do
// not exist and texts at their longest: every page builds, refreshes and
// survives an undo that removes its widget.
TEST_F(WidgetMixTest, PagesOfWidgetsWithExtremeValues) {
  const std::string big = "2147483647";
  const std::string name(300, 'n');
  struct Kind {
    const char* className;
    std::string attributes;
  };
  const Kind kinds[] = {
      {"Multiball", "grid_steps=\"-5," + big + "\" cursor=\"9\" polyphony=\"-1\" physic=\"7\" label=\"" + big +
                        "\" nbr=\"0\" style=\"9\" bitmap=\"" + name + "\""},
      {"Pads", "column=\"99\" row=\"-3\" style=\"-1\" color=\"-1,-2\" bitmap_off=\"" + name + "\""},
      {"Switches", "column=\"0\" row=\"" + big + "\" style=\"3\" multicolor=\"5\" bitmap_on=\"\\\"\""},
      {"Range", "grid_steps=\"" + big + "\" physic=\"-9\""},
      {"RingArea", "style=\"4\" bitmap=\"" + name + "\""},
      {"SignalScope", "mode=\"9\" label=\"-1\""},
      {"Text", "content=\"" + std::string(400, 'c') + "\""},
      {"StepSwitch", "steps=\"999\" div=\"0\" clock=\"12\" row=\"-1\""},
      {"StepSlider", "steps=\"-4\" div=\"" + big + "\""},
      {"StepNote", "target=\"44\" steps=\"65\""},
      {"Knob", "mode=\"" + big + "\" type=\"8\" cursor=\"-1\" precision=\"99\" unit=\"" + name + "\""},
      {"Image", "bitmap=\"" + name + "\" resizeable=\"7\""},
      {"MultiSlider", "nbr=\"500\" grid_steps=\"0\""},
  };
  int32_t n = 0;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.className);
    WINDOW* w = Make(k.className, ("x" + std::to_string(++n)).c_str(), k.attributes);
    ASSERT_NE(nullptr, w);
    Select({w});
    ASSERT_NE(nullptr, Page(w, kProperties));
    Refresh();
    // The undo of the creation removes the widget under its pages.
    Undo();
    Refresh();
    EXPECT_EQ(0, doc.selection.count);
  }
}

// A choice reaches every selected widget, each clamped to its own range.
TEST_F(WidgetMixTest, ChoicesClampToEachWidgetsRange) {
  WINDOW* f = Make("Fader", "f", "cursor=\"0\"");
  WINDOW* k = Make("Knob", "k", "cursor=\"0\"", 100, 10);
  Select({f, k}, 0);
  Choose(Ctl(f, kBehavior, "qcur"), 4);
  EXPECT_EQ("4", Attr(f, "cursor"));
  EXPECT_EQ("2", Attr(k, "cursor"));
  WINDOW* p = Make("Pads", "p", "style=\"0\"", 10, 100);
  WINDOW* r = Make("RingArea", "r", "style=\"0\"", 100, 100);
  Select({p, r}, 0);
  Choose(Ctl(p, kProperties, "styl"), 2);
  EXPECT_EQ("2", Attr(p, "style"));
  EXPECT_EQ("1", Attr(r, "style"));
}

}  // namespace
