// Orvex Editor started at the same moment as the window manager, as an
// .xinitrc or a session's autostart starts them: openbox drops a map request
// made while it starts, and the editor's main window shows all the same.
#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class StartScenario : public DesktopScenario {};

TEST_F(StartScenario, TheEditorStartedTogetherWithTheWindowManagerShowsItsWindow) {
  // The case starts the window manager itself: the build runs it on the
  // bare server alone (ONCE in tests/CMakeLists.txt).
  ASSERT_FALSE(WithWindowManager()) << "a window manager already runs: the case must start its own";
  ASSERT_TRUE(StartEditorWithWindowManager("openbox"));
  const Box window = WindowBox();
  EXPECT_GT(window.w, 0);
  EXPECT_GT(window.h, 0);
  EXPECT_TRUE(EditorRunning());
}

}  // namespace
