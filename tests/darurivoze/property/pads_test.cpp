// The Pads' pages: every bound control edits the widget as the pages say;
// the bitmap and colour rows follow `style` and `multicolor`; the label
// bits share one word; colours keep the other word; bitmap choices follow
// the project's images.
#include <gtest/gtest.h>

#include "darurivoze/property/widget_pages_helper.h"
#include "widgets/pads.h"

using namespace widgetpages;
using proptest::kBehavior;
using proptest::kProperties;

namespace {

class PadsPagesTest : public WidgetPagesTest {};

TEST_F(PadsPagesTest, EveryControlWritesItsAttributeOrVariable) {
  const std::string base = "capture=\"1\" label=\"0\" column=\"4\" row=\"3\" color=\"100,200\"";
  RunEdits({
      {"Pads", base, kBehavior, "qcap", kUncheck, "", 0, "capture=\"0\"", "capture=\"1\"", "capture", "0"},
      {"Pads", base, kBehavior, "qata", kType, "0.1", 0, "name=\"attack=0.1\"", "name=\"attack", "$attack", "0.1"},
      {"Pads", base, kBehavior, "qdec", kType, "0.2", 0, "name=\"decay=0.2\"", "name=\"decay", "$decay", "0.2"},
      {"Pads", base, kBehavior, "qsus", kType, "0.5", 0, "name=\"sustain=0.5\"", "name=\"sustain", "$sustain",
       "0.5"},
      {"Pads", base, kBehavior, "qrel", kType, "1", 0, "name=\"release=1\"", "name=\"release", "$release", "1"},
      {"Pads", base, kBehavior, "qhol", kType, "x", 0, "name=\"hold=x\"", "name=\"hold", "$hold", "x"},
      {"Pads", base, kProperties, "qlab", kCheck, "", 0, "label=\"1\"", "label=\"0\"", "label", "1"},
      {"Pads", base, kProperties, "qlnb", kCheck, "", 0, "label=\"2\"", "label=\"0\"", "label", "2"},
      {"Pads", base, kProperties, "qcol", kType, "20", 0, "column=\"16\"", "column=\"4\"", "column", "16"},
      {"Pads", base, kProperties, "qcol", kType, "abc", 0, "column=\"4\"", "column=\"4\"", "column", "4"},
      {"Pads", base, kProperties, "qrow", kType, "0", 0, "row=\"1\"", "row=\"3\"", "row", "1"},
      {"Pads", base + " multilabel=\"0\"", kProperties, "mull", kCheck, "", 0, "multilabel=\"1\"",
       "multilabel=\"0\"", "multilabel", "1"},
      {"Pads", base + " multicolor=\"1\"", kProperties, "mulc", kUncheck, "", 0, "multicolor=\"0\"",
       "multicolor=\"1\"", "multicolor", "0"},
      {"Pads", base + " style=\"0\"", kProperties, "styl", kChoose, "", 2, "style=\"2\"", "style=\"0\"", "style",
       "2"},
      {"Pads", base, kProperties, "ligh", kType, "0.5", 0, "name=\"light=0.5\"", "name=\"light", "$light", "0.5"},
  });
}

TEST_F(PadsPagesTest, BindingsMatchTheClass) { CheckBindings(Make("Pads", "p")); }

// Bitmap rows show with a bitmap style; the Off colour with no plain bitmap
// and no per-pad colours; the On colour with no plain bitmap.
TEST_F(PadsPagesTest, RowsFollowStyleAndMulticolorAfterEachAction) {
  WINDOW* p = Make("Pads", "p", "style=\"0\" multicolor=\"0\"");
  Select({p});
  for (int32_t style : {0, 1, 2}) {
    for (int32_t multicolor : {0, 1}) {
      SCOPED_TRACE("style " + std::to_string(style) + " multicolor " + std::to_string(multicolor));
      if (Attr(p, "style") != std::to_string(style)) Choose(Ctl(p, kProperties, "styl"), style);
      if (Attr(p, "multicolor") != std::to_string(multicolor)) Check(Ctl(p, kProperties, "mulc"), multicolor != 0);
      ASSERT_EQ(std::to_string(style), Attr(p, "style"));
      ASSERT_EQ(std::to_string(multicolor), Attr(p, "multicolor"));
      EXPECT_EQ(style > 0, RowShown(p, kProperties, "BitmapOffRow"));
      EXPECT_EQ(style > 0, RowShown(p, kProperties, "BitmapOnRow"));
      EXPECT_EQ(style != 1 && multicolor == 0, RowShown(p, kProperties, "ColorOffRow"));
      EXPECT_EQ(style != 1, RowShown(p, kProperties, "ColorOnRow"));
    }
  }
  // Undo steps back through the same states.
  Undo();  // multicolor 1 -> 0 at style 2
  EXPECT_TRUE(RowShown(p, kProperties, "ColorOffRow"));
  EXPECT_TRUE(RowShown(p, kProperties, "BitmapOnRow"));
}

TEST_F(PadsPagesTest, LabelBitsShareOneWord) {
  WINDOW* p = Make("Pads", "p", "label=\"2\"");
  Select({p});
  Check(Ctl(p, kProperties, "qlab"), true);
  EXPECT_NE(std::string::npos, LastDo().find("label=\"3\"")) << LastDo();
  EXPECT_NE(std::string::npos, LastUndo().find("label=\"2\"")) << LastUndo();
  Check(Ctl(p, kProperties, "qlnb"), false);
  EXPECT_NE(std::string::npos, LastDo().find("label=\"1\"")) << LastDo();
  EXPECT_NE(std::string::npos, LastUndo().find("label=\"3\"")) << LastUndo();
  EXPECT_EQ("1", Attr(p, "label"));
}

TEST_F(PadsPagesTest, OnColourKeepsTheOffWordAndTheLiveColourFollowsTheDrag) {
  WINDOW* p = Make("Pads", "p", "color=\"100,200\"");
  Select({p});
  WINDOW* on = Ctl(p, kProperties, "rgb1");
  DragColour(on, 0x123456);
  EXPECT_EQ("100,200", Attr(p, "color")) << "nothing stored while dragging";
  EXPECT_EQ(0x123456u, static_cast<PADS*>(p)->drawOn) << "the widget shows the live colour";
  EXPECT_EQ(100u, static_cast<PADS*>(p)->drawOff);
  CancelColour(on);
  EXPECT_EQ("100,200", Attr(p, "color"));
  EXPECT_EQ(200u, static_cast<PADS*>(p)->drawOn) << "cancel restores it";
  DragColour(on, 0x123456);
  EndColour(on);
  EXPECT_NE(std::string::npos, LastDo().find("color=\"100," + std::to_string(0x123456) + "\"")) << LastDo();
  EXPECT_NE(std::string::npos, LastUndo().find("color=\"100,200\"")) << LastUndo();
  EXPECT_EQ("100," + std::to_string(0x123456), Attr(p, "color"));
}

TEST_F(PadsPagesTest, BitmapChoicesFollowTheProjectImages) {
  AddImage("off");
  AddImage("on");
  WINDOW* p = Make("Pads", "p", "style=\"1\" bitmap_off=\"gone\" bitmap_on=\"\"");
  Select({p});
  EXPECT_EQ((std::vector<std::string>{"off", "on", "gone (not found)"}), Items(Ctl(p, kProperties, "biof")));
  EXPECT_EQ("gone (not found)", Current(Ctl(p, kProperties, "biof")));
  EXPECT_EQ((std::vector<std::string>{"off", "on", "(empty)"}), Items(Ctl(p, kProperties, "bion")));
  const std::string before = Saved();
  ChooseText(Ctl(p, kProperties, "biof"), "off");
  ChooseText(Ctl(p, kProperties, "bion"), "on");
  EXPECT_EQ("off", Attr(p, "bitmap_off"));
  EXPECT_EQ("on", Attr(p, "bitmap_on"));
  Undo();
  Undo();
  EXPECT_EQ(before, Saved());
  EXPECT_EQ("gone (not found)", Current(Ctl(p, kProperties, "biof")));
  EXPECT_EQ("(empty)", Current(Ctl(p, kProperties, "bion")));
  RenameImage("on", "lit");
  Refresh();
  EXPECT_EQ((std::vector<std::string>{"off", "lit", "(empty)"}), Items(Ctl(p, kProperties, "bion")));
}

}  // namespace
