// Creating widgets from the palette as a user does: each kind is dragged from
// its palette row onto the interface and lands with its top-left corner at
// the drop point; saving writes one window of each kind's class.
#include <string>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class PaletteScenario : public ScenarioTest {};

TEST_F(PaletteScenario, EveryKindDraggedOntoTheInterfaceIsSavedOnce) {
  ASSERT_TRUE(StartEditor());
  const Box whole = WindowBox();
  Layout layout;
  std::string why;
  ASSERT_TRUE(FindLayout(Grab(Box{0, 0, whole.w, whole.h}), &layout, &why)) << why;
  ASSERT_EQ(22u, layout.paletteOrder.size());
  ASSERT_GE(layout.interface.w, 600);
  ASSERT_GE(layout.interface.h, 300);

  // Drop points on a grid over the interface, used from the right and the
  // bottom first: a widget grows right and down from its drop point, so no
  // later drop lands on an earlier widget.
  std::vector<Point> drops;
  for (int column = 7; column >= 0; --column) {
    for (int row = 2; row >= 0; --row) drops.push_back(Point{20 + column * 80, 20 + row * 100});
  }
  struct Created {
    std::string kind;
    Point at;  // relative to the interface
  };
  std::vector<Created> created;
  for (size_t i = 0; i < layout.paletteOrder.size(); ++i) {
    const std::string& kind = layout.paletteOrder[i];
    SCOPED_TRACE(kind);
    const Point at = drops[i];
    const Point target{layout.interface.x + at.x, layout.interface.y + at.y};
    const Image before = Grab(layout.interface);
    // The interface's edge shows the drop highlight while the kind hovers
    // over it.
    const Box edge{layout.interface.x, layout.interface.y, layout.interface.w, 3};
    const Image edgeBefore = Grab(edge);
    ASSERT_TRUE(Drag(layout.paletteRows[kind], target, [&] { return !Changed(edgeBefore, Grab(edge)).empty(); }))
        << "the interface never showed that it takes " << kind;
    Box changed;
    ASSERT_TRUE(WaitChanged(before, &changed)) << "nothing appeared where " << kind << " was dropped";
    EXPECT_TRUE(changed.contains(target) || changed.contains(Point{target.x + 2, target.y + 2}))
        << kind << " changed " << changed.x << "," << changed.y << " " << changed.w << "x" << changed.h;
    created.push_back(Created{kind, at});
  }
  ASSERT_TRUE(WaitUntil([&] { return Title() == "Orvex Editor [Untitled *]"; })) << Title();

  const std::string path = PathIn("every kind.qbml");
  QueueChooserAnswer(path);
  MoveTo(layout.interface.centre());
  Key("ctrl+s");
  ASSERT_TRUE(WaitUntil([&] { return Title() == "Orvex Editor [every kind.qbml]"; })) << Title();
  const std::string saved = ReadFile(path);
  ASSERT_NE(std::string::npos, saved.find("</QBML>")) << saved;
  for (const Created& c : created) {
    SCOPED_TRACE(c.kind);
    const std::string element = "<WINDOW class=\"" + c.kind + "\"";
    EXPECT_EQ(1, CountOf(saved, element)) << saved;
    EXPECT_EQ(std::to_string(c.at.x), AttributeOf(saved, element, "x"));
    EXPECT_EQ(std::to_string(c.at.y), AttributeOf(saved, element, "y"));
  }
  EXPECT_EQ(0, CountOf(saved, "<WINDOW class=\"Gesture\"")) << "Gesture is not on the palette";
}

}  // namespace
