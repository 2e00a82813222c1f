// Orvex Editor started at the same moment as the window manager, as an
// .xinitrc or a session's autostart starts them: openbox drops a map request
// made while it starts, and the editor's main window shows all the same.
#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class StartScenario : public DesktopScenario {};

TEST_F(StartScenario, TheEditorStartedTogetherWithTheWindowManagerShowsItsWindow) {
  if (WithWindowManager()) GTEST_SKIP() << "the window manager of this run started before the editor";
  ASSERT_TRUE(StartEditorWithWindowManager("openbox"));
  const Box window = WindowBox();
  EXPECT_GT(window.w, 0);
  EXPECT_GT(window.h, 0);
  EXPECT_TRUE(EditorRunning());
}

}  // namespace
