// The Switches' pages: every bound control edits the widget as the pages
// say; the bitmap and colour rows follow `style` and `multicolor`; the
// label bits share one word; the Behavior page has two rows and no label
// column.
#include <gtest/gtest.h>

#include "darurivoze/property/widget_pages_helper.h"

using namespace widgetpages;
using proptest::kBehavior;
using proptest::kProperties;

namespace {

class SwitchesPagesTest : public WidgetPagesTest {};

TEST_F(SwitchesPagesTest, EveryControlWritesItsAttributeOrVariable) {
  const std::string base = "capture=\"1\" paint=\"0\" label=\"1\" radio=\"0\" column=\"4\" row=\"3\"";
  RunEdits({
      {"Switches", base, kBehavior, "qcap", kUncheck, "", 0, "capture=\"0\"", "capture=\"1\"", "capture", "0"},
      {"Switches", base, kBehavior, "qpnt", kCheck, "", 0, "paint=\"1\"", "paint=\"0\"", "paint", "1"},
      {"Switches", base, kProperties, "qlab", kUncheck, "", 0, "label=\"0\"", "label=\"1\"", "label", "0"},
      {"Switches", base, kProperties, "qlnb", kCheck, "", 0, "label=\"3\"", "label=\"1\"", "label", "3"},
      {"Switches", base, kProperties, "qrad", kCheck, "", 0, "radio=\"1\"", "radio=\"0\"", "radio", "1"},
      {"Switches", base, kProperties, "qcol", kType, "17", 0, "column=\"16\"", "column=\"4\"", "column", "16"},
      {"Switches", base, kProperties, "qrow", kType, "0", 0, "row=\"1\"", "row=\"3\"", "row", "1"},
      {"Switches", base, kProperties, "qrow", kType, "99999999999999999999999999999999999999999", 0, "row=\"16\"",
       "row=\"3\"", "row", "16"},
      {"Switches", base + " multilabel=\"0\"", kProperties, "mull", kCheck, "", 0, "multilabel=\"1\"",
       "multilabel=\"0\"", "multilabel", "1"},
      {"Switches", base + " multicolor=\"0\"", kProperties, "mulc", kCheck, "", 0, "multicolor=\"1\"",
       "multicolor=\"0\"", "multicolor", "1"},
      {"Switches", base + " style=\"2\"", kProperties, "styl", kChoose, "", 1, "style=\"1\"", "style=\"2\"",
       "style", "1"},
      {"Switches", base, kProperties, "ligh", kType, "-1", 0, "name=\"light=-1\"", "name=\"light", "$light", "-1"},
      {"Switches", base, kProperties, "16384", kType, "abc", 0, ",8,", "<WINDOW", nullptr, ""},
  });
}

TEST_F(SwitchesPagesTest, BindingsMatchTheClass) { CheckBindings(Make("Switches", "s")); }

TEST_F(SwitchesPagesTest, RowsFollowStyleAndMulticolorAfterEachAction) {
  WINDOW* s = Make("Switches", "s", "style=\"0\" multicolor=\"0\"");
  Select({s});
  for (int32_t style : {0, 1, 2}) {
    for (int32_t multicolor : {0, 1}) {
      SCOPED_TRACE("style " + std::to_string(style) + " multicolor " + std::to_string(multicolor));
      if (Attr(s, "style") != std::to_string(style)) Choose(Ctl(s, kProperties, "styl"), style);
      if (Attr(s, "multicolor") != std::to_string(multicolor)) Check(Ctl(s, kProperties, "mulc"), multicolor != 0);
      ASSERT_EQ(std::to_string(style), Attr(s, "style"));
      ASSERT_EQ(std::to_string(multicolor), Attr(s, "multicolor"));
      EXPECT_EQ(style > 0, RowShown(s, kProperties, "BitmapOffRow"));
      EXPECT_EQ(style > 0, RowShown(s, kProperties, "BitmapOnRow"));
      EXPECT_EQ(style != 1 && multicolor == 0, RowShown(s, kProperties, "ColorOffRow"));
      EXPECT_EQ(style != 1, RowShown(s, kProperties, "ColorOnRow"));
    }
  }
}

TEST_F(SwitchesPagesTest, BehaviorPageHasTwoRowsAndNoLabelColumn) {
  WINDOW* s = Make("Switches", "s");
  Select({s});
  int32_t w = -1, h = 0;
  PropertyPanel_Metrics(&Switches_BehaviorTable, &w, &h);
  EXPECT_EQ(2, Switches_BehaviorTable.rowCount);
  EXPECT_EQ(0, w) << "no label column";
  EXPECT_EQ(2 * h + 5 + 16, Page(s, kBehavior)->contentHeight) << "two rows, one gap, the margins";
  EXPECT_EQ("Allow contiguous switch activation from cursor move", Hint(Ctl(s, kBehavior, "qpnt")));
}

TEST_F(SwitchesPagesTest, BitmapChoicesFollowTheProjectImages) {
  AddImage("a");
  WINDOW* s = Make("Switches", "s", "style=\"2\" bitmap_off=\"a\" bitmap_on=\"\"");
  Select({s});
  EXPECT_EQ((std::vector<std::string>{"a"}), Items(Ctl(s, kProperties, "biof")));
  EXPECT_EQ("a", Current(Ctl(s, kProperties, "biof")));
  AddImage("b");
  Refresh();
  ChooseText(Ctl(s, kProperties, "biof"), "b");
  ChooseText(Ctl(s, kProperties, "bion"), "a");
  EXPECT_EQ("b", Attr(s, "bitmap_off"));
  EXPECT_EQ("a", Attr(s, "bitmap_on"));
  Undo();
  EXPECT_EQ("", Attr(s, "bitmap_on"));
  Undo();
  EXPECT_EQ("a", Attr(s, "bitmap_off"));
  RemoveImage("a");
  Refresh();
  EXPECT_EQ((std::vector<std::string>{"b", "a (not found)"}), Items(Ctl(s, kProperties, "biof")));
  EXPECT_EQ("a (not found)", Current(Ctl(s, kProperties, "biof")));
}

}  // namespace
