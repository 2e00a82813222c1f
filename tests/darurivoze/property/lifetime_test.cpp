// Pages whose widget goes while one of their fields is being edited: an
// undo that removes the widget, a received project that replaces the tree.
// No action is recorded and nothing freed is read (the suite runs under
// AddressSanitizer).
#include <gtest/gtest.h>

#include <string>

#include "controls/textfield.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "darurivoze/property/property_helper.h"

using namespace proptest;

namespace {

class LifetimeTest : public PropertyTest {
 protected:
  void Hit(int32_t key) {
    Window_DispatchInput(MSG_KEYDOWN, key, 0);
    Window_DispatchInput(MSG_KEYUP, key, 0);
  }
};

TEST_F(LifetimeTest, UndoRemovesTheWidgetOfAFieldBeingEdited) {
  WINDOW* f = Make("Fader", "f");
  Select({f});
  const int32_t actions = Actions();
  TypeKeys(Control(f, kProperties, PropertyId("quni")), "abc", false);
  EXPECT_NE(nullptr, Window_GetFocus());
  EXPECT_EQ(actions, Actions());
  Undo();  // the fader's creation: the widget and its pages go
  EXPECT_EQ(actions - 1, Actions());
  Hit(13);
  for (const char ch : std::string("xyz")) Window_DispatchInput(MSG_CHAR, uint8_t(ch), 0);
  Hit(13);
  EXPECT_EQ(actions - 1, Actions()) << "nothing is written for a widget that went";
  Redo();
  EXPECT_EQ(actions, Actions());
}

TEST_F(LifetimeTest, ReceivedProjectReplacesTheTreeDuringAnEdit) {
  WINDOW* f = Make("Fader", "f");
  WINDOW* b = Make("CustomButton", "b", "", 100, 10);
  Select({f, b});
  const std::string saved = Saved();
  TypeKeys(Control(f, kProperties, PropertyId("qprc")), "5", false);
  const int32_t actions = Actions();
  LoadProject(saved);
  Hit(13);
  EXPECT_EQ(actions, Actions());
  // The new tree's widgets get pages of their own.
  WINDOW* page = Interface();
  ASSERT_NE(nullptr, page);
  ASSERT_NE(nullptr, page->first);
  Select({page->first});
  Type(Control(page->first, kProperties, PropertyId("qprc")), "2");
  EXPECT_EQ(actions + 1, Actions());
  EXPECT_EQ("2", Attr(page->first, "precision"));
}

TEST_F(LifetimeTest, ExpressionEditEndsAfterTheSelectionChanged) {
  WINDOW* f = Make("Fader", "f");
  WINDOW* g = Make("Fader", "g", "", 100, 10);
  Select({f});
  const int32_t actions = Actions();
  const std::string friction = Expression(g, "friction");
  TypeKeys(Control(f, kBehavior, PropertyId("qfri")), "0.33", false);
  // Selecting another fader rebuilds the pages; the field's edit ends as
  // its page goes, for the fader it showed.
  Select({g});
  Hit(13);
  EXPECT_EQ(actions, Actions()) << "the edit of a page that went writes nothing";
  EXPECT_EQ(friction, Expression(g, "friction")) << "the other fader is not edited";
}

}  // namespace
