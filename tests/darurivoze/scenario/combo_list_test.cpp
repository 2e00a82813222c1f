// A combo box's list near the bottom of the screen, as a user meets it: on
// the maximised editor, with the palette's dock drawn down so that the
// inspector sits at the screen's foot, the MIDI page of a widget's mapping
// shows its "Message" box too low for the list of messages to fit below it.
// The list opens inside the screen, next to the box (above it, where it
// fits); the wheel over it and a click reach its last row, "255 - System
// Reset", and the widget's MIDI message becomes the system reset.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

// The background of a dock between its panels (the gap a splitter drags)
// and a combo box's face.
constexpr uint32_t kDockGap = 0x222222;
constexpr uint32_t kComboFace = 0xE5E5E5;
// The rows of the MIDI page that are combo boxes, top to bottom: "Default
// Target", "Property", "Target", "Message".
constexpr size_t kMessageRow = 3;
// How far a combo box's face lies inside the box's edges.
constexpr int kFaceInset = 4;
// How much of the screen's foot the inspector's dock keeps once its top is
// drawn down: its tabs, the MAPPING page's own tabs and its first rows.
constexpr int kDockKept = 200;

class ComboListScenario : public DesktopScenario {
 protected:
  // The gap between the palette's panel and the inspector's dock under it:
  // the first row of the dock's background below the palette's rows, in
  // the palette's column (-1 when none shows).
  int SplitterY() {
    const int x = (layout_->paletteLeft + layout_->paletteRight) / 2;
    const Box column{x, layout_->paletteBottom, 1, WindowBox().h - layout_->paletteBottom};
    const Image seen = Grab(column);
    for (int y = column.y; y < column.y + column.h; ++y) {
      if (Near(seen.at(x, y), kDockGap, 2)) return y + 1;
    }
    return -1;
  }
};

TEST_F(ComboListScenario, TheMessageListOpensInsideTheScreenAndItsLastRowIsChosen) {
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(DropKind("Fader", Point{60, 40}));
  ASSERT_TRUE(WaitUntil([&] { return !InspectorFields().empty(); })) << "the fader is not selected";
  ASSERT_TRUE(MaximiseMainWindow());
  const Box screen = ScreenBox();

  // The splitter under the palette drawn down: the inspector's dock keeps
  // the screen's foot.
  const int splitter = SplitterY();
  ASSERT_GT(splitter, 0) << "no gap under the palette: " << SaveScreenshot("combo-no-splitter");
  const int dockTop = WindowBox().h - kDockKept;
  const Point grip{(layout_->paletteLeft + layout_->paletteRight) / 2, splitter};
  Drag(grip, Point{grip.x, dockTop});
  const Box dock{layout_->paletteLeft - 4, dockTop - 20, layout_->paletteRight - layout_->paletteLeft + 8,
                 WindowBox().h - (dockTop - 20)};
  ASSERT_TRUE(WaitUntil([&] { return SplitterY() >= dockTop - 10; }))
      << "the splitter did not follow the drag: " << SaveScreenshot("combo-splitter");
  ASSERT_TRUE(WaitSettled(dock));

  // The dock's tabs: "OBJECT" (current) and "MAPPING"; MAPPING opens on its
  // MIDI page, whose rows of combo boxes end with "Message".
  Point mapping{-1, -1};
  ASSERT_TRUE(WaitUntil([&] { return (mapping = LightTab(Grab(dock), dock)).x >= 0; }))
      << "no MAPPING tab: " << SaveScreenshot("combo-no-mapping");
  Click(mapping);
  std::vector<Box> combos;
  ASSERT_TRUE(WaitUntil([&] { return (combos = FlatBoxes(Grab(dock), kComboFace, 100, 5)).size() > kMessageRow; }))
      << "no \"Message\" box on the MIDI page: " << SaveScreenshot("combo-no-message");
  ASSERT_TRUE(WaitSettled(dock));
  combos = FlatBoxes(Grab(dock), kComboFace, 100, 5);
  ASSERT_GT(combos.size(), kMessageRow);
  const Box message = combos[kMessageRow];

  Click(message.centre());
  std::vector<Box> lists;
  ASSERT_TRUE(WaitUntil([&] { return (lists = DropDownWindows()).size() == 1; }))
      << lists.size() << " drop-down windows: " << SaveScreenshot("combo-no-list");
  const Box list = lists[0];
  const Box win = WindowBox();
  const Box box{win.x + message.x, win.y + message.y, message.w, message.h};
  // The scenario holds: below the box there is no room for the list.
  ASSERT_GT(box.y + box.h + list.h, screen.y + screen.h)
      << "the list " << BoxText(list) << " fits below the box " << BoxText(box) << ": nothing to test";
  // The list lies wholly on the screen, against the box's top or bottom.
  EXPECT_TRUE(list.x >= screen.x && list.y >= screen.y && list.x + list.w <= screen.x + screen.w &&
              list.y + list.h <= screen.y + screen.h)
      << "the list " << BoxText(list) << " runs off the screen " << BoxText(screen);
  EXPECT_TRUE(std::abs(list.y + list.h - box.y) <= kFaceInset || std::abs(list.y - (box.y + box.h)) <= kFaceInset)
      << "the list " << BoxText(list) << " is not next to its box " << BoxText(box);

  // The wheel over the list brings its last row in (a list cut to the
  // screen scrolls; a whole one stays as it is), and a click on its bottom
  // row takes it. The pointer reaches no further than the screen's edge.
  const Box shown{list.x - win.x, list.y - win.y, list.w, list.h};
  Wheel(shown.centre(), 8);
  ASSERT_TRUE(WaitSettled(shown));
  const int bottom = std::min(list.y + list.h, screen.y + screen.h) - win.y;
  Click(Point{shown.x + 20, bottom - 4});
  EXPECT_TRUE(WaitUntil([&] { return DropDownWindows().empty(); })) << "the list stayed open";

  const std::string saved = SaveAndRead(PathIn("reset.qbml"));
  // The page shows the fader's output "z", whose message was "Note On".
  EXPECT_EQ(0u, AttributeOf(saved, "<PARAM name=\"z=", "midi_message").rfind("0xFF,0xFF,", 0))
      << "the fader's MIDI message is not the system reset:\n"
      << saved;
}

}  // namespace
