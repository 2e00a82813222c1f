// The Range's pages: every bound control edits the widget as the pages
// say; the grid-steps field is 48 wide; the capture tooltip follows the
// state; unticking Physic leaves the parameter rows.
#include <gtest/gtest.h>

#include "darurivoze/property/widget_pages_helper.h"
#include "widgets/range.h"

using namespace widgetpages;
using proptest::kBehavior;
using proptest::kProperties;

namespace {

class RangePagesTest : public WidgetPagesTest {};

TEST_F(RangePagesTest, EveryControlWritesItsAttributeOrVariable) {
  const std::string base = "grid=\"0\" grid_steps=\"5\" capture=\"1\" physic=\"1\" horizontal=\"0\" label=\"0\"";
  RunEdits({
      {"Range", base, kBehavior, "qgro", kCheck, "", 0, "grid=\"1\"", "grid=\"0\"", "grid", "1"},
      {"Range", base, kBehavior, "qgrv", kType, "0", 0, "grid_steps=\"1\"", "grid_steps=\"5\"", "grid_steps", "1"},
      {"Range", base, kBehavior, "qgrv", kType, "99", 0, "grid_steps=\"33\"", "grid_steps=\"5\"", "grid_steps",
       "33"},
      {"Range", base, kBehavior, "qgrv", kType, "x", 0, "grid_steps=\"5\"", "grid_steps=\"5\"", "grid_steps", "5"},
      {"Range", base, kBehavior, "qcap", kUncheck, "", 0, "capture=\"0\"", "capture=\"1\"", "capture", "0"},
      {"Range", base, kBehavior, "qph2", kUncheck, "", 0, "physic=\"0\"", "physic=\"1\"", "physic", "0"},
      {"Range", base, kBehavior, "qten", kType, "0.4", 0, "name=\"tension=0.4\"", "name=\"tension", "$tension",
       "0.4"},
      {"Range", base, kBehavior, "qfri", kType, "0.2", 0, "name=\"friction=0.2\"", "name=\"friction", "$friction",
       "0.2"},
      {"Range", base, kBehavior, "qhei", kType, "0.1", 0, "name=\"min_height=0.1\"", "name=\"min_height",
       "$min_height", "0.1"},
      {"Range", base, kBehavior, "qhej", kType, "0.9", 0, "name=\"max_height=0.9\"", "name=\"max_height",
       "$max_height", "0.9"},
      {"Range", base, kBehavior, "drag", kType, "1+", 0, "name=\"drag=1+\"", "name=\"drag", "$drag", "1+"},
      {"Range", base, kProperties, "hori", kCheck, "", 0, "horizontal=\"1\"", "horizontal=\"0\"", "horizontal", "1"},
      {"Range", base, kProperties, "qlab", kCheck, "", 0, "label=\"1\"", "label=\"0\"", "label", "1"},
      {"Range", base, kProperties, "ligh", kType, "2", 0, "name=\"light=2\"", "name=\"light", "$light", "2"},
  });
}

TEST_F(RangePagesTest, BindingsMatchTheClass) { CheckBindings(Make("Range", "r")); }

TEST_F(RangePagesTest, GridFieldIs48WideAndPhysicsRowsStay) {
  WINDOW* r = Make("Range", "r", "capture=\"0\" physic=\"1\"");
  Select({r});
  EXPECT_EQ(48, Window_GetWidth(Ctl(r, kBehavior, "qgrv")));
  EXPECT_EQ("Off : Cursors are lost after leaving the object", Hint(Ctl(r, kBehavior, "qcap")));
  Check(Ctl(r, kBehavior, "qcap"), true);
  EXPECT_EQ("On : Cursors control the object until raised", Hint(Ctl(r, kBehavior, "qcap")));
  Check(Ctl(r, kBehavior, "qph2"), false);
  for (const char* id : {"qten", "qfri", "qhei", "qhej", "drag"}) {
    SCOPED_TRACE(id);
    WINDOW* field = Ctl(r, kBehavior, id);
    ASSERT_NE(nullptr, field);
    EXPECT_TRUE(Window_IsVisible(field));
    EXPECT_TRUE(Window_IsEnabled(field));
  }
  // A formula that does not compile turns the field to the error colour
  // while typing and is still written when the edit ends.
  WINDOW* drag = Ctl(r, kBehavior, "drag");
  const int32_t actions = Actions();
  Keystroke(drag, "1+*");
  EXPECT_EQ(0x7F2C2Cu, drag->colour);
  EXPECT_EQ(actions, Actions()) << "typing records nothing";
  Type(drag, "1+*");
  EXPECT_EQ("1+*", Expression(r, "drag"));
}

}  // namespace
