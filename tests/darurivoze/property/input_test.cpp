// Real pointer and key input through the window system into the pages: a
// checkbox ticked with the mouse, an integer field, a text field and an
// expression field typed into and ended with Enter.
#include <gtest/gtest.h>

#include <string>

#include "controls/button.h"
#include "controls/textfield.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "darurivoze/property/property_helper.h"

using namespace proptest;

namespace {

class InputTest : public PropertyTest {};

TEST_F(InputTest, CheckboxClickedWithTheMouse) {
  WINDOW* f = Make("Fader", "f", "label=\"0\"");
  Select({f});
  WINDOW* label = Control(f, kProperties, PropertyId("qlab"));
  ASSERT_NE(nullptr, label);
  ASSERT_TRUE(Window_IsVisible(Page(f, kProperties)));
  const int32_t actions = Actions();
  Click(label);
  ASSERT_EQ(actions + 1, Actions());
  EXPECT_NE(std::string::npos, LastDo().find("label=\"1\"")) << LastDo();
  EXPECT_EQ("1", Attr(f, "label"));
  Click(Control(f, kProperties, PropertyId("qlab")));
  EXPECT_EQ("0", Attr(f, "label"));
}

TEST_F(InputTest, FieldsTypedIntoAndEndedWithEnter) {
  WINDOW* f = Make("Fader", "f", "precision=\"3\" unit=\"Hz\"");
  Select({f});
  const std::string before = Saved();
  const int32_t actions = Actions();
  TypeKeys(Control(f, kProperties, PropertyId("qprc")), "7");
  ASSERT_EQ(actions + 1, Actions());
  EXPECT_EQ("7", Attr(f, "precision"));
  TypeKeys(Control(f, kProperties, PropertyId("quni")), "dB");
  EXPECT_EQ("dB", Attr(f, "unit"));
  EXPECT_EQ(actions + 2, Actions());
  // An expression: keystrokes write nothing, Enter writes the text.
  TypeKeys(Control(f, kBehavior, PropertyId("qspe")), "2*x", false);
  EXPECT_EQ(actions + 2, Actions());
  Window_DispatchInput(MSG_KEYDOWN, 13, 0);
  EXPECT_EQ(actions + 3, Actions());
  EXPECT_EQ("2*x", Expression(f, "speed"));
  Undo();
  Undo();
  Undo();
  EXPECT_EQ(before, Saved());
}

}  // namespace
