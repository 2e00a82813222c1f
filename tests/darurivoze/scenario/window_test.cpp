// The main window and a dialog as a desktop user handles them: a move by
// the title bar that Escape takes back before the button comes up (the main
// window, which the platform moves on the screen, and the "Connection"
// dialog inside it), and the window's size, which the desktop may change
// down to the editor's minimum: the size hints name a minimum and no
// maximum, a window manager's resize takes, and the editor lays itself out
// at the size it got.
#include <string>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

class WindowScenario : public DesktopScenario {
 protected:
  // Waits until the main window's top-left corner is at (x, y) on the
  // screen; false with where it is.
  bool WaitWindowAt(int x, int y, Box* seen) {
    return WaitUntil([&] {
      *seen = WindowBox();
      return seen->x == x && seen->y == y;
    });
  }
};

TEST_F(WindowScenario, EscapeDuringATitleDragPutsTheMainWindowBack) {
  ASSERT_TRUE(StartEditor());
  ASSERT_TRUE(MoveWindowTo(300, 300));
  WaitSettled(Box{0, 0, WindowBox().w, 60});
  const Box before = WindowBox();
  HoldDrag(Point{before.w / 2, 9}, 80, 60, 10);
  Box seen;
  ASSERT_TRUE(WaitWindowAt(before.x + 80, before.y + 60, &seen)) << "the held drag took the window to " << BoxText(seen);
  Key("Escape");
  Release();
  EXPECT_TRUE(WaitWindowAt(before.x, before.y, &seen)) << "after Escape the window stays at " << BoxText(seen);
  // The release after Escape moves nothing: the window stays put.
  WaitSettled(Box{0, 0, before.w, 60});
  seen = WindowBox();
  EXPECT_EQ(before.x, seen.x);
  EXPECT_EQ(before.y, seen.y);
}

TEST_F(WindowScenario, EscapeDuringATitleDragPutsTheConnectionDialogBack) {
  ASSERT_TRUE(StartEditor());
  const Box dialog = OpenConnection();
  ASSERT_FALSE(dialog.empty());
  HoldDrag(Point{dialog.centre().x, dialog.y + 9}, 60, 40, 12);
  Box seen;
  ASSERT_TRUE(WaitDialogAt(Box{dialog.x + 60, dialog.y + 40, dialog.w, dialog.h}, &seen))
      << "the held drag took the dialog to " << BoxText(seen);
  Key("Escape");
  Release();
  EXPECT_TRUE(WaitDialogAt(dialog, &seen)) << "after Escape the dialog is at " << BoxText(seen) << " instead of "
                                           << BoxText(dialog);
  // Still open: a second Escape closes it.
  Key("Escape");
  EXPECT_TRUE(WaitDialogGone());
}

TEST_F(WindowScenario, TheDesktopResizesTheMainWindowDownToItsMinimum) {
  ASSERT_TRUE(StartEditor());
  const Box before = WindowBox();
  // The hints pin a minimum below the window's size and no maximum.
  const SizeHints hints = MainWindowHints();
  ASSERT_TRUE(hints.hasMin) << "no minimum size";
  EXPECT_LT(hints.minW, before.w);
  EXPECT_LT(hints.minH, before.h);
  EXPECT_TRUE(!hints.hasMax || (hints.maxW > before.w && hints.maxH > before.h))
      << "a maximum of " << hints.maxW << "x" << hints.maxH << " for a window of " << BoxText(before);
  // A resize asked of the desktop takes (a window manager follows the
  // hints; without one the X server applies it).
  const int width = before.w - 300, height = before.h - 500;
  Box now = RequestMainWindowSize(width, height);
  EXPECT_EQ(width, now.w);
  EXPECT_EQ(height, now.h);
  if (WithWindowManager()) {
    // Not below the minimum.
    now = RequestMainWindowSize(hints.minW - 100, hints.minH - 100);
    EXPECT_EQ(hints.minW, now.w);
    EXPECT_EQ(hints.minH, now.h);
  }
  // The editor lays itself out at its new size: its border runs along the
  // window's bottom row and its right column.
  now = WindowBox();
  constexpr uint32_t kBorder = 0x485858;
  EXPECT_TRUE(WaitUntil([&] {
    return Near(PixelAt(Point{now.w / 2, now.h - 1}), kBorder, 3) && Near(PixelAt(Point{now.w - 1, now.h / 2}), kBorder, 3);
  })) << "no border at the window's new edges";
}

// At the editor's minimum size the inspector lays its fields out across the
// narrower dock: each ends in its rounded corner inside the dock, none is
// cut off at the dock's edge.
TEST_F(WindowScenario, AtTheMinimumSizeTheInspectorFieldsAreWhole) {
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(DropKind("Fader", Point{60, 40}));
  const SizeHints hints = MainWindowHints();
  ASSERT_TRUE(hints.hasMin) << "no minimum size";
  const Box now = RequestMainWindowSize(hints.minW, hints.minH);
  ASSERT_EQ(hints.minW, now.w);
  ASSERT_EQ(hints.minH, now.h);
  // The inspector's dock: the lower left of the window.
  const Box dock{0, now.h / 2, now.w / 2, now.h / 2};
  constexpr uint32_t kField = 0xD2D2D2;
  std::vector<Box> fields;
  ASSERT_TRUE(WaitUntil([&] {
    WaitSettled(dock);
    fields = FlatBoxes(Grab(dock), kField, 30, 10);
    return fields.size() >= 5;
  })) << "not the Name, X, W, Y and H fields";
  const Image shown = Grab(dock);
  for (const Box& field : fields) {
    // The middle row of a whole field reaches past its top row, which the
    // rounded corner shortens; a field cut off ends straight.
    EXPECT_TRUE(Near(shown.at(field.x + field.w, field.y + field.h / 2), kField, 3))
        << "the field at " << BoxText(field) << " is cut off at its right end";
  }
}

}  // namespace
