// A click after the window moved lands where the user sees it: the window
// is moved on the screen (as a window manager moves it), then a click on a
// widget selects that widget (its Properties page shows in the inspector and
// the selection frame is drawn around it).
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class MoveScenario : public ScenarioTest {};

TEST_F(MoveScenario, AClickAfterTheWindowMovedSelectsTheWidgetUnderThePointer) {
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(DropKind("Pads", Point{200, 60}));
  // Nothing selected: a click on the empty page.
  const Box page = layout_->interface;
  Click(Point{page.x + 20, page.y + page.h - 20});
  ASSERT_TRUE(WaitUntil([&] { return InspectorFields().empty(); })) << "the widget stayed selected";
  WaitSettled(page);
  const Image unselected = Grab(page);

  const Box at = WindowBox();
  ASSERT_TRUE(MoveWindowTo(at.x + 120, at.y + 70)) << "the window did not move";
  WaitSettled(Box{0, 0, WindowBox().w, 200});
  Click(Point{page.x + 230, page.y + 90});
  ASSERT_TRUE(WaitUntil([&] { return !InspectorFields().empty(); })) << "the click after the move selected nothing";
  // The selection frame is drawn around the widget, not elsewhere.
  Box changed;
  ASSERT_TRUE(WaitChanged(unselected, &changed));
  EXPECT_LE(changed.x, page.x + 200 + 2);
  EXPECT_LE(changed.y, page.y + 60 + 2);
  EXPECT_GE(changed.x, page.x + 200 - 12);
  EXPECT_GE(changed.y, page.y + 60 - 12);
}

}  // namespace
