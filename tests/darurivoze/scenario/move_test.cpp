// A click after the window moved lands where the user sees it: the window
// is moved on the screen (as a window manager moves it), then a click on a
// widget selects that widget (the inspector shows its Properties page again
// and the selection frame is drawn around it).
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class MoveScenario : public ScenarioTest {};

TEST_F(MoveScenario, AClickAfterTheWindowMovedSelectsTheWidgetUnderThePointer) {
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(DropKind("Pads", Point{200, 60}));
  // A click on the empty page selects the page instead.
  const Box page = layout_->interface;
  const Box whole = WindowBox();
  const Box inspector{layout_->paletteLeft - 20, layout_->paletteBottom,
                      layout_->paletteRight - layout_->paletteLeft + 40, whole.h - layout_->paletteBottom};
  const Image padsSelected = Grab(inspector);
  Click(Point{page.x + 20, page.y + page.h - 20});
  ASSERT_TRUE(WaitChanged(padsSelected)) << "the inspector still shows the widget";
  WaitSettled(inspector);
  WaitSettled(page);
  const Image pageInspector = Grab(inspector), pageCanvas = Grab(page);

  const Box at = WindowBox();
  ASSERT_TRUE(MoveWindowTo(at.x + 120, at.y + 70)) << "the window did not move";
  WaitSettled(Box{0, 0, whole.w, 200});
  Click(Point{page.x + 230, page.y + 90});
  // The inspector shows the widget again, and the selection frame is drawn
  // around it, not elsewhere.
  ASSERT_TRUE(WaitChanged(pageInspector)) << "the click after the move selected nothing";
  Box changed;
  ASSERT_TRUE(WaitChanged(pageCanvas, &changed));
  WaitSettled(page);
  changed = Changed(pageCanvas, Grab(page));
  EXPECT_LE(changed.x, page.x + 200 + 2);
  EXPECT_LE(changed.y, page.y + 60 + 2);
  EXPECT_GE(changed.x, page.x + 200 - 12);
  EXPECT_GE(changed.y, page.y + 60 - 12);
}

}  // namespace
