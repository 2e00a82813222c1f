// Creating widgets from the palette as a user does: each kind is dragged from
// its palette row onto the interface and lands with its top-left corner at
// the drop point; saving writes one window of the kind's class.
#include <string>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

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
