// The Gesture and OrvexMenu pages while their widget goes: a number field
// of the Gesture being edited when an undo removes the gesture or a
// received project replaces the tree, the menu's name field being edited
// when the menu goes. No action is recorded and nothing freed is read (the
// suite runs under AddressSanitizer).
#include <gtest/gtest.h>

#include <string>

#include "controls/list.h"
#include "controls/textfield.h"
#include "darurivoze/orvexproperty/pages_own.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "darurivoze/property/property_helper.h"
#include "widgets/orvexmenu.h"

using namespace proptest;

namespace {

class OwnPagesLifetimeTest : public PropertyTest {
 protected:
  void Hit(int32_t key) {
    Window_DispatchInput(MSG_KEYDOWN, key, 0);
    Window_DispatchInput(MSG_KEYUP, key, 0);
  }
  void Keys(const std::string& text) {
    for (const char ch : text) Window_DispatchInput(MSG_CHAR, uint8_t(ch), 0);
  }
};

TEST_F(OwnPagesLifetimeTest, UndoRemovesTheGestureOfAFieldBeingEdited) {
  WINDOW* g = Make("Gesture", "g", "constrained=\"1\"");
  Select({g});
  const int32_t actions = Actions();
  WINDOW* field = Control(g, kBehavior, PropertyId("maxy"));
  Click(field);
  Keys("0.5");
  EXPECT_EQ(field, Window_GetFocus());
  Undo();  // the gesture's creation: the widget and its pages go
  EXPECT_EQ(actions - 1, Actions());
  Keys("7");
  Hit(13);
  EXPECT_EQ(actions - 1, Actions()) << "nothing is written for a gesture that went";
  Redo();
  EXPECT_EQ(actions, Actions());
}

TEST_F(OwnPagesLifetimeTest, ReceivedProjectReplacesTheTreeWhileAGestureFieldIsEdited) {
  WINDOW* g = Make("Gesture", "g", "constrained=\"1\"");
  WINDOW* m = Make("OrvexMenu", "m", "content=\"A,B\"", 200, 10);
  Select({g, m});
  const std::string saved = Saved();
  WINDOW* field = Control(g, kBehavior, PropertyId("acce"));
  Click(field);
  Keys("0.9");
  const int32_t actions = Actions();
  LoadProject(saved);
  Hit(13);
  EXPECT_EQ(actions, Actions());
  // The new gesture gets pages of its own that write.
  WINDOW* page = Interface();
  ASSERT_NE(nullptr, page);
  WINDOW* fresh = page->first;
  ASSERT_NE(nullptr, fresh);
  Select({fresh});
  Click(Control(fresh, kBehavior, PropertyId("acce")));
  TypeKeys(Control(fresh, kBehavior, PropertyId("acce")), "0.9");
  EXPECT_EQ(actions + 1, Actions());
  EXPECT_EQ("0.900000", Attr(fresh, "acceleration"));
}

TEST_F(OwnPagesLifetimeTest, TheMenuGoesWhileItsNameFieldIsEdited) {
  WINDOW* m = Make("OrvexMenu", "m", "content=\"A,B\"");
  Select({m});
  WINDOW* name = Control(m, kProperties, PropertyId("name"));
  Click(name);
  Keys("Z");
  const int32_t actions = Actions();
  ASSERT_GT(actions, 0);
  EXPECT_EQ("ZA,B", std::string(static_cast<ORVEXMENU*>(m)->content.c_str()));
  Undo();  // the rename
  Undo();  // the menu's creation
  Keys("Q");
  Hit(13);
  EXPECT_EQ(actions - 2, Actions()) << "nothing is written for a menu that went";
}

}  // namespace
