// Drags as a hand makes them, small steps with pauses between: the main
// window by its title bar (also with the motion coming faster than the
// program draws frames, and on a machine busy with other work), the
// "Connection" dialog by its title, its lower-right corner and its bottom
// edge, the "Create Script" dialog by its resize grip, a palette kind onto
// the page and a widget across the page. Each is checked where a
// user sees it: the window's place on the screen, the dialog's box on the
// screen, the saved project.
#include <memory>
#include <ostream>
#include <string>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

// The main window's title bar: the title text sits in its middle.
Point TitleText(const Box& window) { return Point{window.w / 2, 9}; }

struct TitleDrag {
  const char* name;
  int steps, dx, dy;  // each step's move
  int pauseMs;        // between two steps
  bool busy;          // other work keeps every core busy meanwhile
};
void PrintTo(const TitleDrag& drag, std::ostream* out) { *out << drag.name; }

class TitleDragScenario : public ScenarioTest, public ::testing::WithParamInterface<TitleDrag> {};

TEST_P(TitleDragScenario, TheWindowFollowsThePointerAllTheWay) {
  const TitleDrag& drag = GetParam();
  ASSERT_TRUE(StartEditor());
  // Away from the screen's edges first, so that no edge holds the window.
  ASSERT_TRUE(MoveWindowTo(300, 300));
  WaitSettled(Box{0, 0, WindowBox().w, 60});
  const Box before = WindowBox();
  {
    std::unique_ptr<CpuLoad> load(drag.busy ? new CpuLoad() : nullptr);
    HandDrag(TitleText(before), drag.steps * drag.dx, drag.steps * drag.dy, drag.steps, drag.pauseMs);
  }
  const int toX = before.x + drag.steps * drag.dx, toY = before.y + drag.steps * drag.dy;
  Box after;
  EXPECT_TRUE(WaitUntil([&] {
    after = WindowBox();
    return after.x == toX && after.y == toY;
  })) << "the window went from " << before.x << "," << before.y << " to " << after.x << "," << after.y
      << " instead of " << toX << "," << toY;
  EXPECT_EQ(before.w, after.w);
  EXPECT_EQ(before.h, after.h);
  // The window is drawn where it now is: its title bar and toolbar.
  EXPECT_TRUE(WaitSettled(Box{0, 0, after.w, 60}));
  const Image top = Grab(Box{0, 0, after.w, 60});
  int colours = 0;
  for (uint32_t p : top.pixels) colours += Near(p, top.pixels[0], 8) ? 0 : 1;
  EXPECT_GT(colours, 100) << "the moved window is not drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Hands, TitleDragScenario,
    ::testing::Values(TitleDrag{"SlowSmallSteps", 40, 5, 4, 25, false}, TitleDrag{"BusyLargeSteps", 6, 20, 15, 120, true},
                      TitleDrag{"BusyBackwards", 12, -10, -8, 120, true},
                      TitleDrag{"FasterThanFrames", 40, 5, 4, 0, false}),
    [](const ::testing::TestParamInfo<TitleDrag>& info) { return std::string(info.param.name); });

// Dialogs show inside the main window; the main window must stay where it
// is whatever a dialog is dragged by.
class DialogDragScenario : public DesktopScenario {};

TEST_F(DialogDragScenario, ItsTitleMovesTheDialogAndNotTheMainWindow) {
  ASSERT_TRUE(StartEditor());
  const Box dialog = OpenConnection();
  ASSERT_FALSE(dialog.empty());
  const Box main = WindowBox();
  HandDrag(Point{dialog.centre().x, dialog.y + 9}, 60, 40, 12);
  Box seen;
  EXPECT_TRUE(WaitDialogAt(Box{dialog.x + 60, dialog.y + 40, dialog.w, dialog.h}, &seen))
      << "the dialog went from " << BoxText(dialog) << " to " << BoxText(seen);
  EXPECT_EQ(main.x, WindowBox().x) << "the main window moved";
  EXPECT_EQ(main.y, WindowBox().y) << "the main window moved";
}

// "Create Script" (Ctrl+Shift+X) has a resize grip in its lower-right
// corner: dragged three times, it widens the dialog by as much each time
// (its height is fixed: one row of text).
TEST_F(DialogDragScenario, ItsGripResizesTheDialogAndNotTheMainWindow) {
  ASSERT_TRUE(StartEditor());
  MoveTo(Point{WindowBox().w / 2, WindowBox().h / 2});
  Key("ctrl+shift+x");
  const Box dialog = WaitForDialog();
  ASSERT_FALSE(dialog.empty()) << "\"Create Script\" never showed";
  const Box main = WindowBox();
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    const Box now = FindDialog();
    HandDrag(Point{now.x + now.w - 4, now.y + now.h - 4}, 30, 20, 10);
    Box seen;
    ASSERT_TRUE(WaitDialogAt(Box{dialog.x, dialog.y, dialog.w + 30 * round, dialog.h}, &seen))
        << "the dialog went from " << BoxText(dialog) << " to " << BoxText(seen);
    EXPECT_EQ(main.x, WindowBox().x) << "the main window moved";
    EXPECT_EQ(main.y, WindowBox().y) << "the main window moved";
  }
  Key("Escape");
  EXPECT_TRUE(WaitDialogGone());
}

// "Connection" has no grip: its lower-right corner and its bottom edge are
// the dialog's own, and a drag there moves neither the dialog nor the
// window behind it (it moved the main window, a little further each time).
TEST_F(DialogDragScenario, ItsCornerAndBottomEdgeMoveNothing) {
  ASSERT_TRUE(StartEditor());
  const Box dialog = OpenConnection();
  ASSERT_FALSE(dialog.empty());
  const Box main = WindowBox();
  const Point presses[] = {{dialog.x + dialog.w - 4, dialog.y + dialog.h - 4}, {dialog.x + 4, dialog.y + dialog.h - 3}};
  for (const Point& at : presses) {
    SCOPED_TRACE(at.x);
    HandDrag(at, 60, 40, 12);
    WaitSettled(Box{0, 0, main.w, main.h});
    EXPECT_EQ(main.x, WindowBox().x) << "the main window moved";
    EXPECT_EQ(main.y, WindowBox().y) << "the main window moved";
    const Box seen = FindDialog();
    EXPECT_TRUE(seen.x == dialog.x && seen.y == dialog.y && seen.w == dialog.w && seen.h == dialog.h)
        << "the dialog went from " << BoxText(dialog) << " to " << BoxText(seen);
  }
}

// What the hand drags onto and across the page is where it was let go: a
// palette kind dropped on the page, then the widget dragged across it.
class PageDragScenario : public ScenarioTest {};

TEST_F(PageDragScenario, AKindDraggedOntoThePageAndAcrossItIsSavedWhereItWasLetGo) {
  ASSERT_TRUE(StartWithLayout());
  const Box page = layout_->interface;
  const Point row = layout_->paletteRows.at("Fader");
  const Image empty = Grab(DropEdge(Point{page.x + 60, page.y + 40}));
  HandDrag(row, page.x + 60 - row.x, page.y + 40 - row.y, 30);
  ASSERT_TRUE(WaitChanged(empty)) << "nothing appeared where the fader was let go";
  WaitSettled(page);
  const std::string path = PathIn("drag.qbml");
  const std::string fader = "<WINDOW class=\"Fader\"";
  ASSERT_TRUE(SaveAs(path));
  EXPECT_EQ("60", AttributeOf(ReadFile(path), fader, "x"));
  EXPECT_EQ("40", AttributeOf(ReadFile(path), fader, "y"));

  const Image dropped = Grab(page);
  HandDrag(Point{page.x + 60 + 10, page.y + 40 + 10}, 150, 80, 30);
  ASSERT_TRUE(WaitChanged(dropped)) << "the fader did not move";
  ASSERT_TRUE(SaveAndWait(path, [&](const std::string& text) { return AttributeOf(text, fader, "x") != "60"; }));
  EXPECT_EQ("210", AttributeOf(ReadFile(path), fader, "x"));
  EXPECT_EQ("120", AttributeOf(ReadFile(path), fader, "y"));
}

}  // namespace
