// The step widgets' "x" in the PROJECT tree, as a user sees it: a
// StepSlider, a StepNote and a StepSwitch are dropped (or read from a saved
// project); "Project" holds "Default" (the page) and no "x" of theirs beside
// it, each widget's row unfolds to its variables with its "x" among them,
// and a click on that "x" selects its own widget on the canvas, as a click
// on the widget's row does.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

// The tree's background and the light letters of its labels.
constexpr uint32_t kTreeBackground = 0x242424;
constexpr int kLetter = 0x80;

// The widgets, where each is dropped on the interface; each is 384 x 60.
struct Dropped {
  const char* kind;
  Point at;
};
const Dropped kWidgets[] = {{"StepSlider", {20, 20}}, {"StepNote", {20, 120}}, {"StepSwitch", {20, 220}}};
constexpr int kWidgetWidth = 384;

// Whether two ticked rows sit at one depth: their labels begin within a
// few pixels of each other (a depth further in is 20 pixels).
bool SameDepth(const Point& a, const Point& b) { return std::abs(a.x - b.x) <= 4; }

class TreePlaceScenario : public ScenarioTest {
 protected:
  // The ticked rows of the tree once it has finished drawing with at least
  // count of them.
  std::vector<Point> SettledRows(size_t count) {
    if (!WaitUntil([&] { return TickedRows().size() >= count; }) || !WaitSettled(TreeArea())) return {};
    return TickedRows();
  }
  // How wide the label of the row is: from its first to its last column
  // that holds a light letter, right of the row's box (TickedRows' point
  // lies a little inside the label).
  int LabelWidth(Point row) {
    const Box band{row.x - 18, row.y - 6, 120, 13};
    const Image image = Grab(band);
    int first = -1, last = -1;
    for (int x = band.x; x < band.x + band.w; ++x) {
      for (int y = band.y; y < band.y + band.h; ++y) {
        if (int(image.at(x, y) & 0xFF) < kLetter) continue;
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
    return first < 0 ? 0 : last - first + 1;
  }
  // The row's unfold arrow: the first thing drawn in the row from the
  // tree's left edge, left of the row's box and icon.
  Point ArrowOf(Point row) {
    const Box tree = TreeArea();
    const Box band{tree.x, row.y - 6, row.x - 40 - tree.x, 13};
    const Image image = Grab(band);
    for (int x = band.x; x < band.x + band.w; ++x) {
      for (int y = band.y; y < band.y + band.h; ++y) {
        if (!Near(image.at(x, y), kTreeBackground, 40)) return Point{x + 3, row.y};
      }
    }
    return Point{-1, -1};
  }
  // The widget the canvas shows selected (its frame drawn dashed in light
  // and dark along its top edge): its index in kWidgets, -1 for none.
  int SelectedWidget() {
    int found = -1;
    for (int i = 0; i < 3; ++i) {
      const Box edge{layout_->interface.x + kWidgets[i].at.x + 10, layout_->interface.y + kWidgets[i].at.y - 1,
                     kWidgetWidth - 20, 3};
      const Image image = Grab(edge);
      if (CountNear(image, 0xFFFFFF, 60) >= kWidgetWidth / 4) found = found < 0 ? i : -2;
    }
    return found;
  }
};

// The widgets as dropped, and as read from the saved project by a new
// start with its path.
class StepWidgetX : public TreePlaceScenario, public ::testing::WithParamInterface<bool> {};

TEST_P(StepWidgetX, SitsUnderItsWidget) {
  ASSERT_TRUE(StartWithLayout());
  for (const Dropped& w : kWidgets) ASSERT_TRUE(DropKind(w.kind, w.at)) << w.kind;
  if (GetParam()) {
    const std::string path = PathIn("steps.qbml");
    ASSERT_TRUE(SaveAs(path));
    const std::string project = ReadFile(path);
    for (const Dropped& w : kWidgets) {
      ASSERT_EQ(1, CountOf(project, std::string("<WINDOW class=\"") + w.kind + "\"")) << project;
    }
    CloseMainWindow();
    const int status = WaitForExit(60);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status << "\n" << EditorLog();
    ASSERT_TRUE(StartWithLayout({path}));
    ASSERT_TRUE(WaitUntil([&] { return Title() == "Orvex Editor [steps.qbml]"; })) << Title();
    // The opened project shows its page folded under "Project": a widget
    // selected on the canvas unfolds it.
    Click(Point{layout_->interface.x + kWidgets[0].at.x + 100, layout_->interface.y + kWidgets[0].at.y + 30});
    ASSERT_TRUE(WaitUntil([&] { return SelectedWidget() == 0; })) << "the click selected no widget";
  }
  // "Project" unfolded: "Default" with the three widgets' rows under it,
  // folded, and nothing else ticked.
  std::vector<Point> rows = SettledRows(3);
  ASSERT_GE(rows.size(), 3u) << "the tree does not list the widgets";
  const Point widgetRow = rows.back();  // the last listed is a widget's row
  for (const Point& r : rows) {
    EXPECT_TRUE(SameDepth(widgetRow, r)) << "a ticked row at " << r.x << "," << r.y << " is not a widget's row under "
                                << "\"Default\" (an \"x\" beside \"Default\" under \"Project\"?)";
  }
  ASSERT_EQ(3u, rows.size()) << "rows besides the three widgets'";
  // Unfolded from the last up, so that the rows above keep their places.
  for (int i = 2; i >= 0; --i) {
    const Point arrow = ArrowOf(rows[size_t(i)]);
    ASSERT_GE(arrow.x, 0) << "no unfold arrow on the widget row at " << rows[size_t(i)].y;
    const size_t before = TickedRows().size();
    Click(arrow);
    ASSERT_FALSE(SettledRows(before + 1).empty()) << "the widget row at " << rows[size_t(i)].y << " did not unfold";
  }
  rows = TickedRows();
  // Each widget's row, then its variables one step further in; among them
  // one "x" (a label of one letter).
  struct Widget {
    Point row;
    std::vector<Point> xs;
  };
  std::vector<Widget> widgets;
  for (const Point& r : rows) {
    if (SameDepth(widgetRow, r)) {
      widgets.push_back(Widget{r, {}});
      continue;
    }
    ASSERT_GT(r.x, widgetRow.x) << "a ticked row at " << r.y << " is not under a widget";
    ASSERT_FALSE(widgets.empty()) << "a variable row above the widgets";
    if (LabelWidth(r) <= 10) widgets.back().xs.push_back(r);
  }
  ASSERT_EQ(3u, widgets.size());
  // With nothing selected (a click on the interface's empty part), a click
  // on the widget's row selects a widget on the canvas; with nothing
  // selected again, a click on the "x" under the row selects that same
  // widget.
  const Point empty{layout_->interface.x + layout_->interface.w - 40, layout_->interface.y + layout_->interface.h - 30};
  auto selectNothing = [&] {
    Click(empty);
    return WaitUntil([&] { return SelectedWidget() == -1; });
  };
  std::vector<int> chosen;
  for (const Widget& w : widgets) {
    ASSERT_EQ(1u, w.xs.size()) << "no single \"x\" under the widget row at " << w.row.y;
    ASSERT_TRUE(selectNothing()) << "the selection stayed";
    Click(w.row);
    int selected = -1;
    ASSERT_TRUE(WaitUntil([&] { return (selected = SelectedWidget()) >= 0; }))
        << "a click on the widget row at " << w.row.y << " selected no widget";
    ASSERT_TRUE(selectNothing()) << "the selection stayed";
    Click(w.xs[0]);
    ASSERT_TRUE(WaitUntil([&] { return SelectedWidget() == selected; }))
        << "a click on the \"x\" under " << kWidgets[selected].kind << "'s row selected " << SelectedWidget();
    chosen.push_back(selected);
  }
  std::sort(chosen.begin(), chosen.end());
  EXPECT_EQ((std::vector<int>{0, 1, 2}), chosen) << "the widget rows do not name the three widgets";
}

INSTANTIATE_TEST_SUITE_P(Widgets, StepWidgetX, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Opened" : "Dropped"; });

}  // namespace
