// Undo counts what a user changed: an edit of the selection that changes
// nothing (a number typed into a field of the selection header that is the
// value there already) is no step, so each Ctrl+Z takes back an edit that
// changed the project.
#include <algorithm>
#include <string>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class UndoStepsScenario : public ScenarioTest {
 protected:
  // The selection header's fields by rows, each row left to right: Name;
  // X and W; Y and H.
  std::vector<std::vector<Box>> HeaderRows() {
    std::vector<Box> fields = InspectorFields(20);
    std::vector<std::vector<Box>> rows;
    for (const Box& b : fields) {
      if (rows.empty() || std::abs(rows.back().front().y - b.y) > 3) rows.emplace_back();
      rows.back().push_back(b);
    }
    for (auto& row : rows) std::sort(row.begin(), row.end(), [](const Box& a, const Box& b) { return a.x < b.x; });
    return rows;
  }
};

std::string FaderOf(const std::string& project) {
  const size_t at = project.find("<WINDOW class=\"Fader\"");
  return at == std::string::npos ? std::string() : project.substr(at, project.find('>', at) - at + 1);
}

TEST_F(UndoStepsScenario, EditsThatChangeNothingAreNoSteps) {
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(DropKind("Fader", Point{60, 40}));
  const std::string path = PathIn("steps.qbml");
  ASSERT_TRUE(SaveAs(path));
  ASSERT_EQ("60", AttributeOf(FaderOf(ReadFile(path)), "<WINDOW", "x"));
  ASSERT_EQ("40", AttributeOf(FaderOf(ReadFile(path)), "<WINDOW", "y"));

  // Five edits of the dropped (selected) Fader through the header: its
  // name, X to 100, X to 0100 (the same number), Y to 80, Y to 080.
  const Image before = Grab(layout_->interface);
  std::vector<std::vector<Box>> rows;
  ASSERT_TRUE(WaitUntil([&] { return (rows = HeaderRows()).size() >= 3 && rows[1].size() >= 2; }))
      << "no selection header";
  struct Edit {
    size_t row;
    const char* text;
  };
  for (const Edit& e : {Edit{0, "Level"}, Edit{1, "100"}, Edit{1, "0100"}, Edit{2, "80"}, Edit{2, "080"}}) {
    ASSERT_TRUE(WaitUntil([&] { return (rows = HeaderRows()).size() > e.row; })) << "the header went";
    TypeInto(rows[e.row][0], e.text);
  }
  const Box page = layout_->interface;
  // Three edits changed the Fader: it moved on the page.
  ASSERT_TRUE(WaitChanged(before)) << "the Fader did not move";

  // Two Ctrl+Z take back the last two changes (the moves), and leave the
  // name.
  MoveTo(page.centre());
  Key("ctrl+z");
  Key("ctrl+z");
  ASSERT_TRUE(SaveAndWait(path, [](const std::string& t) {
    return AttributeOf(FaderOf(t), "<WINDOW", "text") == "Level";
  }));
  const std::string fader = FaderOf(ReadFile(path));
  EXPECT_EQ("60", AttributeOf(fader, "<WINDOW", "x")) << "two Ctrl+Z did not take back the two moves";
  EXPECT_EQ("40", AttributeOf(fader, "<WINDOW", "y")) << "two Ctrl+Z did not take back the two moves";
}

}  // namespace
