// The Image's pages: no Behavior rows; the picture among the project's
// images and the resize mode.
#include <gtest/gtest.h>

#include "darurivoze/property/widget_pages_helper.h"

using namespace widgetpages;
using proptest::kBehavior;
using proptest::kProperties;

namespace {

class ImagePagesTest : public WidgetPagesTest {};

TEST_F(ImagePagesTest, ResizeWritesItsValue) {
  RunEdits({
      {"Image", "resizeable=\"0\"", kProperties, "resi", kChooseText, "Free", 0, "resizeable=\"2\"",
       "resizeable=\"0\"", "resizeable", "2"},
      {"Image", "resizeable=\"2\"", kProperties, "resi", kChooseText, "Lock Ratio", 0, "resizeable=\"1\"",
       "resizeable=\"2\"", "resizeable", "1"},
  });
}

TEST_F(ImagePagesTest, BindingsMatchTheClassAndBehaviorIsEmpty) {
  WINDOW* i = Make("Image", "i");
  CheckBindings(i);
  EXPECT_EQ(nullptr, Page(i, kBehavior)->first);
}

TEST_F(ImagePagesTest, BitmapChoicesFollowTheProjectImages) {
  AddImage("one");
  AddImage("two");
  WINDOW* i = Make("Image", "i", "bitmap=\"\"");
  Select({i});
  EXPECT_EQ((std::vector<std::string>{"one", "two", "(empty)"}), Items(Ctl(i, kProperties, "bitm")));
  EXPECT_EQ("(empty)", Current(Ctl(i, kProperties, "bitm")));
  const std::string before = Saved();
  const int32_t actions = Actions();
  ChooseText(Ctl(i, kProperties, "bitm"), "(empty)");
  EXPECT_EQ(actions, Actions()) << "(empty) writes nothing";
  ChooseText(Ctl(i, kProperties, "bitm"), "two");
  EXPECT_NE(std::string::npos, LastDo().find("bitmap=\"two\"")) << LastDo();
  // Not resized freely, the widget takes the picture's size; the UNDO text
  // carries the size it had.
  EXPECT_EQ(2, Window_GetWidth(i));
  EXPECT_NE(std::string::npos, LastUndo().find("width=\"60\" height=\"60\"")) << LastUndo();
  EXPECT_NE(std::string::npos, LastUndo().find("bitmap=\"\"")) << LastUndo();
  ChooseText(Ctl(i, kProperties, "bitm"), "one");
  EXPECT_NE(std::string::npos, LastUndo().find("bitmap=\"two\"")) << LastUndo();
  EXPECT_EQ("one", Attr(i, "bitmap"));
  Undo();
  Undo();
  EXPECT_EQ(before, Saved());
  EXPECT_EQ(60, Window_GetWidth(i));
  // The named image is removed: the name shows as not found, last.
  ChooseText(Ctl(i, kProperties, "bitm"), "two");
  RemoveImage("two");
  AddImage("three");
  Refresh();
  EXPECT_EQ((std::vector<std::string>{"one", "three", "two (not found)"}), Items(Ctl(i, kProperties, "bitm")));
  EXPECT_EQ("two (not found)", Current(Ctl(i, kProperties, "bitm")));
  const int32_t now = Actions();
  ChooseText(Ctl(i, kProperties, "bitm"), "two (not found)");
  EXPECT_EQ(now, Actions()) << "choosing the missing name again writes nothing";
}

}  // namespace
