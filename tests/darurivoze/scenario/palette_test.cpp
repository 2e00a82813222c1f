// Creating widgets from the palette as a user does: each kind is dragged from
// its palette row onto the interface and lands with its top-left corner at
// the drop point; saving writes one window of the kind's class.
#include <string>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

// One case per palette category (a program start each keeps every case
// short).
class PaletteScenario : public ScenarioTest, public ::testing::WithParamInterface<int> {};

TEST_P(PaletteScenario, EveryKindDraggedOntoTheInterfaceIsSaved) {
  ASSERT_TRUE(StartWithLayout());
  const Layout& layout = *layout_;
  ASSERT_EQ(22u, layout.paletteOrder.size());
  ASSERT_GE(layout.interface.w, 600);
  ASSERT_GE(layout.interface.h, 300);

  // Each kind in turn is dropped at the same point of the empty page and the
  // project saved: the file holds that one widget, its top-left corner at
  // the drop point. Undo empties the page for the next kind.
  const std::string path = PathIn("every kind.qbml");
  const Point at{40, 30};
  const Point target{layout.interface.x + at.x, layout.interface.y + at.y};
  bool first = true;
  for (const std::string& kind : PaletteKinds()[size_t(GetParam())]) {
    SCOPED_TRACE(kind);
    const Image before = Grab(layout.interface);
    Drag(layout.paletteRows.at(kind), target);
    ASSERT_TRUE(WaitChanged(before)) << "nothing appeared where " << kind << " was dropped";
    const std::string element = "<WINDOW class=\"" + kind + "\"";
    if (first) {
      ASSERT_TRUE(SaveAs(path));
      first = false;
    } else {
      ASSERT_TRUE(SaveAndWait(path, [&](const std::string& t) { return CountOf(t, element) == 1; }));
    }
    const std::string saved = ReadFile(path);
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
}

INSTANTIATE_TEST_SUITE_P(Categories, PaletteScenario, ::testing::Range(0, 6));

}  // namespace
