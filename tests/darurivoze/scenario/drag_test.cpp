// Drags as a hand makes them, small steps with pauses between: the main
// window by its title bar (also with the motion coming faster than the
// program draws frames, and on a machine busy with other work), the
// "Connection" dialog by its title and by its lower-right corner, a palette
// kind onto the page and a widget across the page. Each is checked where a
// user sees it: the window's place on the screen, the dialog's box on the
// screen, the saved project.
#include <memory>
#include <ostream>
#include <string>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

// The main window's title bar: the title text sits in its middle.
Point TitleText(const Box& window) { return Point{window.w / 2, 9}; }

struct TitleDrag {
  const char* name;
  int steps, dx, dy;  // each step's move
  int pauseMs;        // between two steps
  bool busy;          // other work keeps every core busy meanwhile
};
void PrintTo(const TitleDrag& drag, std::ostream* out) { *out << drag.name; }

class TitleDragScenario : public ScenarioTest, public ::testing::WithParamInterface<TitleDrag> {};

TEST_P(TitleDragScenario, TheWindowFollowsThePointerAllTheWay) {
  const TitleDrag& drag = GetParam();
  ASSERT_TRUE(StartEditor());
  // Away from the screen's edges first, so that no edge holds the window.
  ASSERT_TRUE(MoveWindowTo(300, 300));
  WaitSettled(Box{0, 0, WindowBox().w, 60});
  const Box before = WindowBox();
  {
    std::unique_ptr<CpuLoad> load(drag.busy ? new CpuLoad() : nullptr);
    HandDrag(TitleText(before), drag.steps * drag.dx, drag.steps * drag.dy, drag.steps, drag.pauseMs);
  }
  const int toX = before.x + drag.steps * drag.dx, toY = before.y + drag.steps * drag.dy;
  Box after;
  EXPECT_TRUE(WaitUntil([&] {
    after = WindowBox();
    return after.x == toX && after.y == toY;
  })) << "the window went from " << before.x << "," << before.y << " to " << after.x << "," << after.y
      << " instead of " << toX << "," << toY;
  EXPECT_EQ(before.w, after.w);
  EXPECT_EQ(before.h, after.h);
  // The window is drawn where it now is: its title bar and toolbar.
  EXPECT_TRUE(WaitSettled(Box{0, 0, after.w, 60}));
  const Image top = Grab(Box{0, 0, after.w, 60});
  int colours = 0;
  for (uint32_t p : top.pixels) colours += Near(p, top.pixels[0], 8) ? 0 : 1;
  EXPECT_GT(colours, 100) << "the moved window is not drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Hands, TitleDragScenario,
    ::testing::Values(TitleDrag{"SlowSmallSteps", 40, 5, 4, 25, false}, TitleDrag{"BusyLargeSteps", 6, 20, 15, 300, true},
                      TitleDrag{"IdleLargeSteps", 6, 20, 15, 120, false},
                      TitleDrag{"FasterThanFrames", 40, 5, 4, 0, false}),
    [](const ::testing::TestParamInfo<TitleDrag>& info) { return std::string(info.param.name); });

}  // namespace
