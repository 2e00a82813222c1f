// The RingArea's pages: every bound control edits the widget as the pages
// say; the bitmap row follows `style`; the bitmap choice follows the
// project's images.
#include <gtest/gtest.h>

#include "darurivoze/property/widget_pages_helper.h"

using namespace widgetpages;
using proptest::kBehavior;
using proptest::kProperties;

namespace {

class RingAreaPagesTest : public WidgetPagesTest {};

TEST_F(RingAreaPagesTest, EveryControlWritesItsAttributeOrVariable) {
  const std::string base = "capture=\"1\" label=\"0\" style=\"0\"";
  RunEdits({
      {"RingArea", base, kBehavior, "qcap", kUncheck, "", 0, "capture=\"0\"", "capture=\"1\"", "capture", "0"},
      {"RingArea", base, kBehavior, "qatr", kType, "0.5", 0, "name=\"attraction=0.5\"", "name=\"attraction",
       "$attraction", "0.5"},
      {"RingArea", base, kBehavior, "qfri", kType, "0.5", 0, "name=\"friction=0.5\"", "name=\"friction",
       "$friction", "0.5"},
      {"RingArea", base, kBehavior, "qspe", kType, "5", 0, "name=\"speed=5\"", "name=\"speed", "$speed", "5"},
      {"RingArea", base, kBehavior, "qatx", kType, "0.25", 0, "name=\"attraction_x=0.25\"", "name=\"attraction_x",
       "$attraction_x", "0.25"},
      {"RingArea", base, kBehavior, "qaty", kType, "0.75", 0, "name=\"attraction_y=0.75\"", "name=\"attraction_y",
       "$attraction_y", "0.75"},
      {"RingArea", base, kProperties, "qlab", kCheck, "", 0, "label=\"1\"", "label=\"0\"", "label", "1"},
      {"RingArea", base, kProperties, "styl", kChooseText, "Bitmap", 0, "style=\"1\"", "style=\"0\"", "style", "1"},
  });
}

TEST_F(RingAreaPagesTest, BindingsMatchTheClass) { CheckBindings(Make("RingArea", "r")); }

TEST_F(RingAreaPagesTest, BitmapRowFollowsStyleAndTheBitmapKeepsItsText) {
  AddImage("ring");
  WINDOW* r = Make("RingArea", "r", "style=\"0\" bitmap=\"ring\"");
  Select({r});
  EXPECT_EQ((std::vector<std::string>{"Standard", "Bitmap"}), Items(Ctl(r, kProperties, "styl")));
  EXPECT_FALSE(RowShown(r, kProperties, "BitmapRow"));
  Choose(Ctl(r, kProperties, "styl"), 1);
  EXPECT_TRUE(RowShown(r, kProperties, "BitmapRow"));
  EXPECT_EQ("ring", Current(Ctl(r, kProperties, "bitm")));
  Choose(Ctl(r, kProperties, "styl"), 0);
  EXPECT_FALSE(RowShown(r, kProperties, "BitmapRow"));
  EXPECT_EQ("ring", Attr(r, "bitmap"));
}

TEST_F(RingAreaPagesTest, BitmapChoicesFollowTheProjectImages) {
  WINDOW* r = Make("RingArea", "r", "style=\"1\" bitmap=\"lost\"");
  Select({r});
  EXPECT_EQ((std::vector<std::string>{"lost (not found)"}), Items(Ctl(r, kProperties, "bitm")));
  AddImage("a");
  AddImage("b");
  Refresh();
  EXPECT_EQ((std::vector<std::string>{"a", "b", "lost (not found)"}), Items(Ctl(r, kProperties, "bitm")));
  const std::string before = Saved();
  ChooseText(Ctl(r, kProperties, "bitm"), "a");
  ChooseText(Ctl(r, kProperties, "bitm"), "b");
  EXPECT_NE(std::string::npos, LastUndo().find("bitmap=\"a\"")) << LastUndo();
  Undo();
  EXPECT_EQ("a", Attr(r, "bitmap"));
  Undo();
  EXPECT_EQ(before, Saved());
  EXPECT_EQ("lost (not found)", Current(Ctl(r, kProperties, "bitm")));
  RenameImage("a", "lost");
  Refresh();
  EXPECT_EQ((std::vector<std::string>{"lost", "b"}), Items(Ctl(r, kProperties, "bitm")));
  EXPECT_EQ("lost", Current(Ctl(r, kProperties, "bitm")));
}

}  // namespace
