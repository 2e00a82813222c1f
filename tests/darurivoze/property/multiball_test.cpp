// The Multiball's pages: every bound control edits the widget as the pages
// say; the cursor and polyphony rows follow `ephemere`, the bitmap row
// follows `style`; the label bits share one word; the bitmap choice
// follows the project's images.
#include <gtest/gtest.h>

#include "darurivoze/property/widget_pages_helper.h"

using namespace widgetpages;
using proptest::kBehavior;
using proptest::kProperties;

namespace {

class MultiballPagesTest : public WidgetPagesTest {};

TEST_F(MultiballPagesTest, EveryControlWritesItsAttributeOrVariable) {
  const std::string base = "grid_steps=\"5,6\" capture=\"1\" label=\"0\" nbr=\"4\"";
  RunEdits({
      {"Multiball", base, kBehavior, "qgro", kCheck, "", 0, "grid=\"1\"", "grid=\"0\"", "grid", "1"},
      {"Multiball", base, kBehavior, "qgrv", kType, "0", 0, "grid_steps=\"1,6\"", "grid_steps=\"5,6\"", "grid_steps",
       "1,6"},
      {"Multiball", base, kBehavior, "qgrv", kType, "40", 0, "grid_steps=\"33,6\"", "grid_steps=\"5,6\"",
       "grid_steps", "33,6"},
      {"Multiball", base, kBehavior, "qgrw", kType, "7", 0, "grid_steps=\"5,7\"", "grid_steps=\"5,6\"", "grid_steps",
       "5,7"},
      {"Multiball", base, kBehavior, "qgrw", kType, "abc", 0, "grid_steps=\"5,6\"", "grid_steps=\"5,6\"",
       "grid_steps", "5,6"},
      {"Multiball", base + " ephemere=\"0\"", kBehavior, "qeph", kCheck, "", 0, "ephemere=\"1\"", "ephemere=\"0\"", "ephemere", "1"},
      {"Multiball", base, kBehavior, "qcap", kUncheck, "", 0, "capture=\"0\"", "capture=\"1\"", "capture", "0"},
      {"Multiball", base + " cursor=\"0\"", kBehavior, "qcum", kChoose, "", 3, "cursor=\"3\"", "cursor=\"0\"", "cursor", "3"},
      {"Multiball", base + " polyphony=\"0\" ephemere=\"1\"", kBehavior, "qphn", kChoose, "", 2, "polyphony=\"2\"",
       "polyphony=\"0\"", "polyphony", "2"},
      {"Multiball", base + " physic=\"0\"", kBehavior, "qphy", kChoose, "", 2, "physic=\"2\"", "physic=\"0\"",
       "physic", "2"},
      {"Multiball", base, kBehavior, "qatr", kType, "0.5", 0, "name=\"attraction=0.5\"", "name=\"attraction",
       "$attraction", "0.5"},
      {"Multiball", base, kBehavior, "qfri", kType, "  0.25", 0, "name=\"friction=0.25\"", "name=\"friction",
       "$friction", "0.25"},
      {"Multiball", base, kBehavior, "qspe", kType, "-2", 0, "name=\"speed=-2\"", "name=\"speed", "$speed", "-2"},
      {"Multiball", base, kBehavior, "qata", kType, "0.1", 0, "name=\"attack=0.1\"", "name=\"attack", "$attack",
       "0.1"},
      {"Multiball", base, kBehavior, "qdec", kType, "0.2", 0, "name=\"decay=0.2\"", "name=\"decay", "$decay", "0.2"},
      {"Multiball", base, kBehavior, "qsus", kType, "0.3", 0, "name=\"sustain=0.3\"", "name=\"sustain",
       "$sustain", "0.3"},
      {"Multiball", base, kBehavior, "qrel", kType, "0.4", 0, "name=\"release=0.4\"", "name=\"release",
       "$release", "0.4"},
      {"Multiball", base, kBehavior, "qhol", kType, "1", 0, "name=\"hold=1\"", "name=\"hold", "$hold", "1"},
      {"Multiball", base, kBehavior, "qhx_", kType, "x>0", 0, "name=\"holdX=x>0\"", "name=\"holdX", "$holdX",
       "x>0"},
      {"Multiball", base, kBehavior, "qhy_", kType, "0", 0, "name=\"holdY=0\"", "name=\"holdY", "$holdY", "0"},
      {"Multiball", base, kProperties, "qlab", kCheck, "", 0, "label=\"1\"", "label=\"0\"", "label", "1"},
      {"Multiball", base, kProperties, "qlnb", kCheck, "", 0, "label=\"2\"", "label=\"0\"", "label", "2"},
      {"Multiball", base + " multilabel=\"0\"", kProperties, "mull", kCheck, "", 0, "multilabel=\"1\"",
       "multilabel=\"0\"", "multilabel", "1"},
      {"Multiball", base + " multicolor=\"0\"", kProperties, "mulc", kCheck, "", 0, "multicolor=\"1\"",
       "multicolor=\"0\"", "multicolor", "1"},
      {"Multiball", base, kProperties, "qnbr", kType, "12", 0, "nbr=\"10\"", "nbr=\"4\"", "nbr", "10"},
      {"Multiball", base, kProperties, "qnbr", kType, "0", 0, "nbr=\"1\"", "nbr=\"4\"", "nbr", "1"},
      {"Multiball", base, kProperties, "qnbr", kType, "-", 0, "nbr=\"4\"", "nbr=\"4\"", "nbr", "4"},
      {"Multiball", base + " style=\"0\"", kProperties, "styl", kChoose, "", 2, "style=\"2\"", "style=\"0\"", "style",
       "2"},
      {"Multiball", base, kProperties, "16384", kType, "30", 0, ",24,", "<WINDOW", nullptr, ""},
  });
}

TEST_F(MultiballPagesTest, BindingsMatchTheClass) { CheckBindings(Make("Multiball", "m")); }

TEST_F(MultiballPagesTest, CursorAndPolyphonyRowsFollowEphemeralAfterEachAction) {
  WINDOW* m = Make("Multiball", "m", "ephemere=\"0\"");
  Select({m});
  EXPECT_TRUE(RowShown(m, kBehavior, "QC_CURSOR_ROW"));
  EXPECT_FALSE(RowShown(m, kBehavior, "QC_POLYPHONY_ROW"));
  Check(Ctl(m, kBehavior, "qeph"), true);
  EXPECT_EQ("1", Attr(m, "ephemere"));
  // The refresh that follows the action.
  EXPECT_FALSE(RowShown(m, kBehavior, "QC_CURSOR_ROW"));
  EXPECT_TRUE(RowShown(m, kBehavior, "QC_POLYPHONY_ROW"));
  Undo();
  EXPECT_TRUE(RowShown(m, kBehavior, "QC_CURSOR_ROW"));
  EXPECT_FALSE(RowShown(m, kBehavior, "QC_POLYPHONY_ROW"));
  Redo();
  EXPECT_FALSE(RowShown(m, kBehavior, "QC_CURSOR_ROW"));
  EXPECT_TRUE(RowShown(m, kBehavior, "QC_POLYPHONY_ROW"));
}

TEST_F(MultiballPagesTest, BitmapRowFollowsStyleAfterEachAction) {
  WINDOW* m = Make("Multiball", "m", "style=\"0\"");
  Select({m});
  EXPECT_FALSE(RowShown(m, kProperties, "MultiballStyle"));
  for (int32_t style : {1, 2, 0, 2}) {
    SCOPED_TRACE(style);
    Choose(Ctl(m, kProperties, "styl"), style);
    EXPECT_EQ(std::to_string(style), Attr(m, "style"));
    EXPECT_EQ(style > 0, RowShown(m, kProperties, "MultiballStyle"));
  }
  Undo();  // back to 0
  EXPECT_FALSE(RowShown(m, kProperties, "MultiballStyle"));
}

TEST_F(MultiballPagesTest, TooltipsFollowTheState) {
  WINDOW* m = Make("Multiball", "m", "capture=\"1\" cursor=\"2\" polyphony=\"1\" physic=\"0\"");
  Select({m});
  EXPECT_EQ("On : Cursors control the object until raised", Hint(Ctl(m, kBehavior, "qcap")));
  EXPECT_EQ("New cursor takes control of oldest ball", Hint(Ctl(m, kBehavior, "qcum")));
  EXPECT_EQ("New cursor takes control of oldest ball", Hint(Ctl(m, kBehavior, "qphn")));
  EXPECT_EQ("Instant jump to new value", Hint(Ctl(m, kBehavior, "qphy")));
  Check(Ctl(m, kBehavior, "qcap"), false);
  Choose(Ctl(m, kBehavior, "qcum"), 3);
  Choose(Ctl(m, kBehavior, "qphy"), 2);
  EXPECT_EQ("Off : Cursors are lost after leaving the object", Hint(Ctl(m, kBehavior, "qcap")));
  EXPECT_EQ("New cursor takes control of closest ball", Hint(Ctl(m, kBehavior, "qcum")));
  EXPECT_EQ("Oscillate around cursors", Hint(Ctl(m, kBehavior, "qphy")));
  // The labels of the choice rows carry their own identifiers.
  EXPECT_NE(nullptr, Ctl(m, kBehavior, "qcun"));
  EXPECT_NE(nullptr, Ctl(m, kBehavior, "qpho"));
  EXPECT_NE(nullptr, Ctl(m, kBehavior, "qphz"));
}

TEST_F(MultiballPagesTest, LabelBitsShareOneWord) {
  struct Case {
    const char* id;
    bool on;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"qlab", false, "3", "2"}, {"qlnb", false, "3", "1"}, {"qlab", true, "2", "3"},
      {"qlnb", true, "1", "3"},  {"qlnb", true, "0", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " from " + c.before);
    WINDOW* m = Make("Multiball", (std::string("m") + c.id + c.before).c_str(),
                     std::string("label=\"") + c.before + "\"");
    Select({m});
    EXPECT_EQ((std::stoi(c.before) & 1) != 0, Checkbox_IsChecked(Ctl(m, kProperties, "qlab")) != 0);
    EXPECT_EQ((std::stoi(c.before) & 2) != 0, Checkbox_IsChecked(Ctl(m, kProperties, "qlnb")) != 0);
    Check(Ctl(m, kProperties, c.id), c.on);
    EXPECT_NE(std::string::npos, LastDo().find(std::string("label=\"") + c.after + "\"")) << LastDo();
    EXPECT_NE(std::string::npos, LastUndo().find(std::string("label=\"") + c.before + "\"")) << LastUndo();
    EXPECT_EQ(c.after, Attr(m, "label"));
  }
}

TEST_F(MultiballPagesTest, BitmapChoicesFollowTheProjectImages) {
  AddImage("ball");
  AddImage("dot");
  WINDOW* m = Make("Multiball", "m", "style=\"1\" bitmap=\"\"");
  Select({m});
  WINDOW* combo = Ctl(m, kProperties, "bitm");
  EXPECT_EQ((std::vector<std::string>{"ball", "dot", "(empty)"}), Items(combo));
  EXPECT_EQ("(empty)", Current(combo));
  // Two choices, then two undos.
  const std::string empty = Saved();
  ChooseText(combo, "dot");
  EXPECT_NE(std::string::npos, LastDo().find("bitmap=\"dot\"")) << LastDo();
  EXPECT_NE(std::string::npos, LastUndo().find("bitmap=\"\"")) << LastUndo();
  const std::string withDot = Saved();
  combo = Ctl(m, kProperties, "bitm");
  EXPECT_EQ((std::vector<std::string>{"ball", "dot"}), Items(combo));
  EXPECT_EQ("dot", Current(combo));
  ChooseText(combo, "ball");
  EXPECT_NE(std::string::npos, LastUndo().find("bitmap=\"dot\"")) << "UNDO read when the change happens";
  EXPECT_EQ("ball", Attr(m, "bitmap"));
  Undo();
  EXPECT_EQ(withDot, Saved());
  EXPECT_EQ("dot", Current(Ctl(m, kProperties, "bitm")));
  Undo();
  EXPECT_EQ(empty, Saved());
  EXPECT_EQ("(empty)", Current(Ctl(m, kProperties, "bitm")));
  // Images added, renamed and removed show at the next refresh.
  ChooseText(Ctl(m, kProperties, "bitm"), "dot");
  AddImage("ring");
  RenameImage("dot", "spot");
  Refresh();
  combo = Ctl(m, kProperties, "bitm");
  EXPECT_EQ((std::vector<std::string>{"ball", "spot", "ring", "dot (not found)"}), Items(combo));
  EXPECT_EQ("dot (not found)", Current(combo));
  const int32_t actions = Actions();
  ChooseText(combo, "dot (not found)");
  EXPECT_EQ(actions, Actions()) << "the marked item writes nothing";
  RemoveImage("ball");
  Refresh();
  EXPECT_EQ((std::vector<std::string>{"spot", "ring", "dot (not found)"}), Items(Ctl(m, kProperties, "bitm")));
}

}  // namespace
