// Creating widgets from the palette as a user does: each kind is dragged from
// its palette row onto the interface and lands with its top-left corner at
// the drop point; saving writes one window of the kind's class.
#include <string>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

// A fresh editor's empty project: the device area is black, as the device
// shows it, and the logo in its middle stands out (it is white: it was lost
// on a white area).
class EmptyProjectScenario : public ScenarioTest {};

TEST_F(EmptyProjectScenario, ShowsTheLogoOnBlack) {
  ASSERT_TRUE(StartWithLayout());
  const Box area = layout_->interface;
  const Image image = Grab(area);
  int bright = 0;
  for (int y = 0; y < area.h; ++y) {
    for (int x = 0; x < area.w; ++x) {
      const uint32_t p = image.at(area.x + x, area.y + y);
      if (((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0) ++bright;
    }
  }
  EXPECT_GT(CountNear(image, 0x000000, 8), area.w * area.h * 9 / 10) << "the device area is not black";
  EXPECT_GT(bright, 200) << "no logo shows";
}

// The palette's kinds in its order.
std::vector<std::string> AllKinds() {
  std::vector<std::string> kinds;
  for (const auto& category : PaletteKinds()) kinds.insert(kinds.end(), category.begin(), category.end());
  return kinds;
}

// One case per kind (a program start each keeps every case short).
class PaletteScenario : public ScenarioTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(PaletteScenario, EveryKindDraggedOntoTheInterfaceIsSaved) {
  ASSERT_TRUE(StartWithLayout());
  const Layout& layout = *layout_;
  ASSERT_EQ(22u, layout.paletteOrder.size());
  ASSERT_GE(layout.interface.w, 600);
  ASSERT_GE(layout.interface.h, 300);

  // The kind is dropped on the empty page and the project saved: the file
  // holds that one widget, its top-left corner at the drop point. Undo
  // empties the page again.
  const std::string& kind = GetParam();
  const std::string path = PathIn(kind + ".qbml");
  const Point at{40, 30};
  const Point target{layout.interface.x + at.x, layout.interface.y + at.y};
  const Image before = Grab(layout.interface);
  Drag(layout.paletteRows.at(kind), target);
  ASSERT_TRUE(WaitChanged(before)) << "nothing appeared where " << kind << " was dropped";
  ASSERT_TRUE(SaveAs(path));
  const std::string saved = ReadFile(path);
  const std::string element = "<WINDOW class=\"" + kind + "\"";
  EXPECT_EQ(1, CountOf(saved, element)) << saved;
  EXPECT_EQ(std::to_string(at.x), AttributeOf(saved, element, "x"));
  EXPECT_EQ(std::to_string(at.y), AttributeOf(saved, element, "y"));
  // The page (one window of its own) holds nothing else.
  EXPECT_EQ(2, CountOf(saved, "<WINDOW class=\"")) << saved;
  EXPECT_EQ(0, CountOf(saved, "<WINDOW class=\"Gesture\"")) << "Gesture is not on the palette";
  MoveTo(layout.interface.centre());
  Key("ctrl+z");
  ASSERT_TRUE(WaitUntil([&] { return Changed(before, Grab(layout.interface)).empty(); }))
      << "Undo left " << kind << " on the page";
}

INSTANTIATE_TEST_SUITE_P(Kinds, PaletteScenario, ::testing::ValuesIn(AllKinds()));

}  // namespace
