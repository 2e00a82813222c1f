// Orvex Editor started at the same moment as the window manager, as an
// .xinitrc or a session's autostart starts them: openbox drops a map request
// made while it starts, and the editor's main window shows all the same.
// Whether openbox drops one depends on the moment; a manager's stand-in
// that drops the first map request of every window makes the drop certain.
#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class StartScenario : public DesktopScenario {};

// The cases start the window manager themselves: the build runs them on the
// bare server alone (ONCE in tests/CMakeLists.txt).

TEST_F(StartScenario, TheEditorStartedTogetherWithTheWindowManagerShowsItsWindow) {
  ASSERT_FALSE(WithWindowManager()) << "a window manager already runs: the case must start its own";
  ASSERT_TRUE(StartEditorWithWindowManager("openbox"));
  const Box window = WindowBox();
  EXPECT_GT(window.w, 0);
  EXPECT_GT(window.h, 0);
  EXPECT_TRUE(EditorRunning());
}

TEST_F(StartScenario, TheEditorShowsItsWindowWhenTheManagerDropsTheFirstMapRequests) {
  ASSERT_FALSE(WithWindowManager()) << "a window manager already runs: the case must bring its own";
  StandInManager manager({.dropFirstMaps = 2, .holdPressMs = 0});
  ASSERT_TRUE(manager.Running()) << "the stand-in manager did not take the display";
  ASSERT_TRUE(StartEditor());
  EXPECT_GE(manager.DroppedMaps(), 2);
  const Box window = WindowBox();
  EXPECT_GT(window.w, 0);
  EXPECT_GT(window.h, 0);
  EXPECT_TRUE(EditorRunning());
}

}  // namespace
