// Input the program reads together: a user's hands running ahead of a busy
// program. A drag from the palette ends its own loop with the release;
// whatever the user did next, read in the same pass, still reaches the
// program: the next drag drops its widget and the keys after it save. With
// a window manager, every press passes through the manager first (it
// focuses and raises the window, then lets the press on); the hands wait
// for the X server to take each event, as a user's hands never outrun their
// window manager, so keys do not pass a drag the manager holds back.
#include <string>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class BurstScenario : public ScenarioTest {
 protected:
  void DropTwoAndSaveInABurst() {
    ASSERT_TRUE(StartWithLayout());
    const Box page = layout_->interface;
    const std::string path = PathIn("burst.qbml");
    QueueChooserAnswer(path);
    BeginBurst();
    Drag(layout_->paletteRows.at("Knob"), Point{page.x + 40, page.y + 40});
    Drag(layout_->paletteRows.at("Fader"), Point{page.x + 300, page.y + 40});
    MoveTo(page.centre());
    Key("ctrl+s");
    EndBurst();
    ASSERT_TRUE(WaitUntil([&] { return Title() == "Orvex Editor [burst.qbml]"; }, 60))
        << "Ctrl+S after the drops did not save: " << Title();
    ASSERT_TRUE(WaitForFile(path, [](const std::string& text) { return text.find("</QBML>") != std::string::npos; }));
    const std::string saved = ReadFile(path);
    EXPECT_EQ(1, CountOf(saved, "<WINDOW class=\"Knob\"")) << saved;
    EXPECT_EQ(1, CountOf(saved, "<WINDOW class=\"Fader\"")) << saved;
    EXPECT_EQ("300", AttributeOf(saved, "<WINDOW class=\"Fader\"", "x"));
  }
};

TEST_F(BurstScenario, DropsAndKeysReadTogetherAllArrive) { DropTwoAndSaveInABurst(); }

TEST_F(BurstScenario, DropsAndKeysReadTogetherAllArriveWhileTheManagerHoldsEachPress) {
  // The case brings its own manager: the build runs it on the bare server
  // alone (ONCE in tests/CMakeLists.txt).
  ASSERT_FALSE(WithWindowManager()) << "a window manager already runs: the case must bring its own";
  StandInManager manager({.dropFirstMaps = 0, .holdPressMs = 300});
  ASSERT_TRUE(manager.Running()) << "the stand-in manager did not take the display";
  DropTwoAndSaveInABurst();
  EXPECT_GE(manager.HeldPresses(), 1);
}

}  // namespace
