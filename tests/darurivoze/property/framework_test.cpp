// The page framework: how pages are reached, built and refreshed, the
// shared helpers and the three change callbacks.
#include <gtest/gtest.h>

#include "controls/button.h"
#include "controls/combo.h"
#include "controls/textfield.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "darurivoze/property/property_helper.h"

using namespace proptest;

namespace {

class FrameworkTest : public PropertyTest {};

TEST_F(FrameworkTest, FaderPagesBuildAndWrite) {
  WINDOW* f = Make("Fader", "f");
  ASSERT_NE(nullptr, f);
  Select({f});
  WINDOW* capture = Control(f, kBehavior, PropertyId("qcap"));
  ASSERT_NE(nullptr, capture);
  EXPECT_TRUE(Checkbox_IsChecked(capture));
  const std::string before = Saved();
  const int32_t actions = Actions();
  Check(capture, false);
  ASSERT_EQ(actions + 1, Actions());
  EXPECT_NE(std::string::npos, LastDo().find("capture=\"0\"")) << LastDo();
  EXPECT_NE(std::string::npos, LastUndo().find("capture=\"1\"")) << LastUndo();
  EXPECT_EQ("0", Attr(f, "capture"));
  Undo();
  EXPECT_EQ(before, Saved());
  Refresh();
  EXPECT_TRUE(Checkbox_IsChecked(Control(f, kBehavior, PropertyId("qcap"))));
  Check(Control(f, kBehavior, PropertyId("qcap")), false);
  Refresh();
  Check(Control(f, kBehavior, PropertyId("qcap")), true);
  EXPECT_NE(std::string::npos, LastDo().find("capture=\"1\"")) << LastDo();
  EXPECT_EQ("1", Attr(f, "capture"));
}

}  // namespace
