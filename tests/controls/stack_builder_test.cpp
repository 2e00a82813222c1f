// StackBuilder placing, heights, nested stacks, callbacks, font sizes and
// the separator's line.
#include <gtest/gtest.h>

#include "controls/button.h"
#include "controls/controls_helper.h"
#include "controls/stack_builder.h"
#include "graphics/resources.h"

using namespace ctltest;

namespace {

class StackBuilderTest : public ControlTest {};

TEST_F(StackBuilderTest, FixedLabelAndTheRestForTheNextChild) {
  Parent(300, 200);
  WINDOW* label = nullptr;
  WINDOW* button = nullptr;
  int32_t count = 0;
  {
    StackBuilder b(parent_, WindowLayout_Of(0, 0, 200, 30), 1);
    b.addStatic(2, "Name").fixed(80).getPending(label);
    b.addButton(3, "Go", [&](WINDOW* w) { button = w; });
    b.fixed(80);
    b.fixed(10);  // a second fixed does nothing
    for (WINDOW* w = b.stack()->first; w; w = w->next) count++;
    EXPECT_EQ(2 * 80 + 5, b.height());
  }
  EXPECT_EQ(2, count);
  ASSERT_NE(nullptr, label);
  ASSERT_NE(nullptr, button);
  EXPECT_EQ(80, label->rect.width);
  EXPECT_EQ(85, button->rect.x);
  EXPECT_EQ(80, button->rect.width);

  WINDOW* field = nullptr;
  {
    StackBuilder b(parent_, WindowLayout_Of(0, 40, 200, 30), 4);
    b.addStatic(5, "Name").fixed(80);
    b.addButton(6, "rest").getPending(field);
  }  // the end of the builder places the last child with weight 1
  ASSERT_NE(nullptr, field);
  EXPECT_EQ(85, field->rect.x);
  EXPECT_EQ(115, field->rect.width);
}

TEST_F(StackBuilderTest, HeightCountsAnUnplacedChild) {
  Parent(300, 200);
  StackBuilder b = StackBuilder::vertical(parent_, WindowLayout_Of(0, 0, 100, 200), 1);
  b.addButton(2, "a").fixed(20).addButton(3, "b").fixed(30).addButton(4, "c");
  EXPECT_EQ(20 + 30 + 2 * 5, b.height());
  StackBuilder single = StackBuilder::vertical(parent_, WindowLayout_Of(0, 0, 100, 200), 5);
  single.addButton(6, "a").fixed(24);
  EXPECT_EQ(24, single.height());
  // A class that is not registered gives no child and places nothing.
  single.addClass("NOSUCHCLASS", 7).fixed(50);
  EXPECT_EQ(24, single.height());
  WINDOW* pending = nullptr;
  single.getPending(pending);
  EXPECT_EQ(nullptr, pending);
}

TEST_F(StackBuilderTest, NestedRowsPassNotificationsAndInheritTheFontSize) {
  Parent(300, 200);
  WINDOW* inner = nullptr;
  WINDOW* label = nullptr;
  {
    StackBuilder b = StackBuilder::vertical(parent_, WindowLayout_Of(0, 0, 200, 100, 0), 1);
    b.setFontSize(15);
    b.addDefaultStack(2, [&](StackBuilder& row) {
       row.addStatic(3, "Label", [&](WINDOW* w) { label = w; }).fixed(60);
       row.addButton(9, "Push", [&](WINDOW* w) { inner = w; }).tooltip("pushes");
     }).fixed(24);
    b.addSeparator(4);
    EXPECT_EQ(24 + 8 + 5, b.height());
  }
  ASSERT_NE(nullptr, inner);
  ASSERT_NE(nullptr, label);
  EXPECT_EQ(15, Window_FontSize(Window_GetFont(label))) << "the outer builder's font size";
  EXPECT_STREQ("pushes", inner->hint.c_str());
  ClearNotes();
  Window_SendMessage(inner, MSG_KEYDOWN, ' ', 0, 0);
  Window_SendMessage(inner, MSG_KEYUP, ' ', 0, 0);
  ASSERT_EQ(1u, NotesOf(MSG_BUTTON_PUSHED).size());
  EXPECT_EQ(9, NotesOf(MSG_BUTTON_PUSHED)[0].a);
  // Windows made later get the builder's last font.
  WINDOW* later = Make("STATIC", "x", 0, 150, 20, 20, 20);
  (void)later;
  EXPECT_EQ(15, Window_FontSize(Window_GetDefaultFont()));
}

TEST_F(StackBuilderTest, HiddenChildTakesNoRoom) {
  Parent(300, 200);
  WINDOW* a = nullptr;
  WINDOW* c = nullptr;
  StackBuilder b(parent_, WindowLayout_Of(0, 0, 200, 30), 1);
  b.addButton(2, "a").fixed(50).getPending(a);
  b.addButton(3, "b").hidden(true).fixed(50);
  b.addButton(4, "c").fixed(50).getPending(c);
  EXPECT_EQ(55, c->rect.x);
  EXPECT_EQ(150, b.height() - 2 * 5);
}

TEST_F(StackBuilderTest, SeparatorDrawsOneLineThroughItsMiddle) {
  Parent(300, 200);
  WINDOW* separator = nullptr;
  {
    StackBuilder b = StackBuilder::vertical(parent_, WindowLayout_Of(0, 0, 20, 100), 1);
    b.addSeparator(2, 0x7F0000).getPending(separator);
  }
  ASSERT_NE(nullptr, separator);
  EXPECT_EQ(8, separator->rect.height);
  EXPECT_EQ(20, separator->rect.width);
  std::vector<uint32_t> p = Paint(separator, 20, 8);
  auto at = [&](int x, int y) { return p[size_t(y) * 20 + size_t(x)] & 0xFFFFFFu; };
  EXPECT_EQ(0xFE0000u, at(4, 4));
  EXPECT_EQ(0xFE0000u, at(15, 4));
  EXPECT_EQ(0u, at(3, 4)) << "4 pixels short of the side";
  EXPECT_EQ(0u, at(10, 3));
  EXPECT_EQ(0u, at(10, 5));
}

}  // namespace
