// The mouse wheel goes to what lies under the pointer: with a widget
// selected and the window at its smallest, the widget's page in the dock
// under the palette is taller than the dock, and wheel turns over it scroll
// that page, not the palette above (from which the widget was just dragged,
// and which is itself too short for its rows).
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class WheelScenario : public DesktopScenario {};

TEST_F(WheelScenario, TheWheelOverTheInspectorScrollsTheInspectorAndNotThePalette) {
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(DropKind("Fader", Point{60, 40}));
  const SizeHints hints = MainWindowHints();
  ASSERT_TRUE(hints.hasMin) << "no minimum size";
  const Box now = RequestMainWindowSize(hints.minW, hints.minH + 200);
  ASSERT_EQ(hints.minH + 200, now.h);
  // The inspector's dock lies in the lower left of the window, the palette
  // above it; the Name field heads the widget's page.
  constexpr uint32_t kField = 0xD2D2D2;
  const Box lowerLeft{0, now.h / 2, now.w / 2, now.h / 2};
  std::vector<Box> fields;
  ASSERT_TRUE(WaitUntil([&] { return !(fields = FlatBoxes(Grab(lowerLeft), kField, 80, 10)).empty(); }))
      << "no Name field: " << SaveScreenshot("wheel-no-field");
  const Box name = fields[0];
  const Box inspector{0, name.y - 4, name.x + name.w + 10, now.h - 10 - (name.y - 4)};
  const Box palette{0, 90, inspector.w, name.y - 70 - 90};
  ASSERT_TRUE(WaitSettled(inspector));
  ASSERT_TRUE(WaitSettled(palette));
  const Image paletteBefore = Grab(palette);

  // Over a field of the widget's own page, below the selection header:
  // neither the field nor the page scrolls, the dock's panel around them
  // does, and the Name field moves up out of its place.
  ASSERT_GE(fields.size(), 2u) << "no field on the widget's page: " << SaveScreenshot("wheel-fields");
  Wheel(fields[1].centre(), 3);
  EXPECT_TRUE(WaitUntil([&] {
    const std::vector<Box> seen = FlatBoxes(Grab(lowerLeft), kField, 80, 10);
    return seen.empty() || seen[0].y != name.y;
  })) << "the inspector did not scroll: " << SaveScreenshot("wheel-inspector");
  WaitSettled(inspector);
  EXPECT_TRUE(Grab(palette) == paletteBefore) << "the palette moved: " << SaveScreenshot("wheel-palette");
}

}  // namespace
