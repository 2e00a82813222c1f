// Widgets moved from outside: values sent by OSC to the editor's runtime
// port move a fader's cap, and the cap's old place shows the page again at
// once: a fader whose cap went up and came down looks as one whose cap only
// went to the same value.
#include <string>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class OscMoveScenario : public ScenarioTest {};

// The names (texts) of the elements of the project text that open with
// start, in their order.
std::vector<std::string> NamesOf(const std::string& project, const std::string& start) {
  std::vector<std::string> names;
  for (size_t at = project.find(start); at != std::string::npos; at = project.find(start, at + 1)) {
    names.push_back(AttributeOf(project.substr(at), start, "text"));
  }
  return names;
}

TEST_F(OscMoveScenario, AFaderMovedByOscLeavesNothingAtItsOldPlace) {
  ASSERT_TRUE(StartWithLayout());
  const Point at[2] = {{40, 40}, {200, 40}};
  for (const Point& p : at) ASSERT_TRUE(DropKind("Fader", p));
  const std::string path = PathIn("faders.qbml");
  ASSERT_TRUE(SaveAs(path));
  const std::vector<std::string> names = NamesOf(ReadFile(path), "<WINDOW class=\"Fader\"");
  ASSERT_EQ(2u, names.size()) << ReadFile(path);
  const std::string width = AttributeOf(ReadFile(path), "<WINDOW class=\"Fader\"", "width");
  const std::string height = AttributeOf(ReadFile(path), "<WINDOW class=\"Fader\"", "height");
  const Box page = layout_->interface;
  auto fader = [&](int i) { return Box{page.x + at[i].x, page.y + at[i].y, std::stoi(width), std::stoi(height)}; };
  // Whether the two faders show alike (each grab placed at the first's
  // box), and where they differ.
  Box apart;
  auto alike = [&] {
    Image first = Grab(fader(0)), second = Grab(fader(1));
    second.box = first.box;
    apart = Changed(first, second);
    return apart.empty();
  };
  // Nothing selected, the pointer away from both: they show only
  // themselves, at the same value, alike.
  Click(Point{page.x + page.w - 20, page.y + page.h - 20});
  ASSERT_TRUE(WaitUntil(alike)) << "the click on the page left a fader selected";

  // The first goes up near its top and comes down; the second goes to the
  // same value at once.
  struct Send {
    int fader;
    float value;
  };
  for (const Send& s : {Send{0, 0.9f}, Send{0, 0.1f}, Send{1, 0.1f}}) {
    const Image before = Grab(fader(s.fader));
    ASSERT_TRUE(SendUdp(8003, OscMessage("/" + names[size_t(s.fader)] + "/x", {s.value})));
    ASSERT_TRUE(WaitChanged(before)) << names[size_t(s.fader)] << " did not move to " << s.value;
  }
  // The second's cap has moved: once both have been drawn at the value
  // they show alike, unless the first's old place still shows its cap.
  if (!WaitUntil(alike)) {
    Image first = Grab(fader(0)), second = Grab(fader(1));
    ADD_FAILURE() << "the faders at the same value differ from y " << apart.y - page.y << " to "
                  << apart.y + apart.h - page.y << " in the page: " << SaveImage("osc-moved", first) << " "
                  << SaveImage("osc-set", second);
  }
}

}  // namespace
