// The hint of the SCRIPT dock's trigger box as a user meets it: the pointer
// rests on the box until its hint shows ("Script must be executed manually
// via function call"), or the box is clicked at once while its hint still
// waits to show; either way the hint goes when the box's list opens, and
// none shows while the list is open, over it or beside it.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

// A combo box's face and a hint's face, as the screen shows them.
constexpr uint32_t kTriggerBoxFace = 0xE5E5E5;
constexpr uint32_t kTriggerHintFace = 0xFEF4BE;
// A hint shows as a box some hundred pixels wide: fewer of its colour is
// no hint.
constexpr int kTriggerHintPixels = 200;

class TriggerHintScenario : public DesktopScenario {
 protected:
  // The pixels of the hint's colour on the whole screen.
  int HintPixels() {
    const Box window = WindowBox(), screen = ScreenBox();
    return CountNear(Grab(Box{screen.x - window.x, screen.y - window.y, screen.w, screen.h}), kTriggerHintFace, 3);
  }
};

TEST_F(TriggerHintScenario, TheHintGoesWhenTheTriggerListOpens) {
  ASSERT_TRUE(StartWithLayout());
  // A script made with "Create Script" shows in the SCRIPT dock; its
  // trigger box, left above the code, shows its mode, "Manual".
  ASSERT_TRUE(CreateByDialog("ctrl+shift+x", "blink"));
  Box code;
  ASSERT_TRUE(WaitUntil([&] { return !(code = CodeEditor()).empty(); })) << "no code editor in the SCRIPT dock";
  const Box header{code.x, code.y - 70, code.w, 70};
  ASSERT_TRUE(WaitSettled(header));
  const std::vector<Box> boxes = FlatBoxes(Grab(header), kTriggerBoxFace, 60, 5);
  ASSERT_FALSE(boxes.empty()) << "no trigger box above the code: " << SaveScreenshot("trigger-hint-no-box");
  const Point trigger = boxes[0].centre();

  struct Case {
    const char* name;
    bool waitForHint;  // the pointer rests until the hint shows, else clicks at once
  };
  // No hint has closed yet: the first arrival waits for its hint.
  const Case cases[] = {{"the hint waiting", false}, {"the hint shown", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Onto the box from the code below, in small steps, as a hand moves.
    for (int i = 12; i >= 0; --i) MoveTo(Point{trigger.x - 4 * i, trigger.y + 3 * i});
    if (k.waitForHint) {
      ASSERT_TRUE(WaitUntil([&] { return HintPixels() > kTriggerHintPixels; }))
          << "the trigger box shows no hint: " << SaveScreenshot("trigger-hint-none");
    }
    Click(trigger);
    std::vector<Box> lists;
    ASSERT_TRUE(WaitUntil([&] { return (lists = DropDownWindows()).size() == 1; }))
        << lists.size() << " drop-down windows: " << SaveScreenshot("trigger-hint-no-list");
    // A hint still waiting would show a little later: the program runs
    // frames past that time before the screen is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long passes = ProgramPasses();
    ASSERT_TRUE(WaitUntil([&] { return ProgramPasses() >= passes + 5; }));
    ASSERT_TRUE(WaitSettled(Box{0, 0, WindowBox().w, WindowBox().h}));
    EXPECT_EQ(0, HintPixels()) << "a hint shows with the list open at " << BoxText(lists[0]) << ": "
                               << SaveScreenshot(std::string("trigger-hint-") + (k.waitForHint ? "shown" : "waiting"));
    // The list closes as it opened, on its box, which keeps its mode.
    Key("Escape");
    ASSERT_TRUE(WaitUntil([&] { return DropDownWindows().empty(); })) << "the list stayed open";
    // The pointer leaves the box: a hint that showed again goes.
    for (int i = 1; i <= 12; ++i) MoveTo(Point{trigger.x - 4 * i, trigger.y + 3 * i});
    ASSERT_TRUE(WaitUntil([&] { return HintPixels() == 0; })) << SaveScreenshot("trigger-hint-stays");
  }
}

}  // namespace
