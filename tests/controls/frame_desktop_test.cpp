// FRAME on a real desktop (a private Xvfb display with a stand-in window
// manager that places the main window elsewhere than it asked): a real
// drag of a dialog's resize grip resizes that dialog and leaves the main
// window where it is, and a drag of the main window's body moves it by
// just as much as the pointer went.
#include <gtest/gtest.h>

#include "controls/controls_helper.h"
#include "controls/frame.h"
#include "platform/display.h"
#include "platform/error.h"
#include "platform/host/oswindow_sdl.h"
#include "platform/host/oswindow_sdl_testing.h"
#include "window/window_native.h"
// Xlib last: its macros clash with names above.
#include "common/error_text.h"
#include "platform/desktop_display.h"

using namespace ctltest;
using namespace desktoptest;

namespace {

class FrameDesktopTest : public ControlTest {
 protected:
  static void SetUpTestSuite() {
    XInitThreads();  // the stand-in window manager runs on a thread of its own
    display_ = StartPrivateDisplay();
  }

  void SetUp() override {
    ControlTest::SetUp();
    if (!display_) GTEST_SKIP() << "no X server (Xvfb) could be started";
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const OsWindowDriver* driver = OsSdl_Open();
    ASSERT_NE(nullptr, driver) << LastErrorText();
    OsWindow_SetDriver(driver);
    WindowNative_Install();
    opened_ = true;
    Display_Refresh();
    Window_UpdateDesktopBounds();
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, x_);
  }

  void TearDown() override {
    ControlTest::TearDown();  // the windows go while the desktop's driver is in
    if (opened_) {
      WindowNative_Uninstall();
      OsWindow_SetDriver(nullptr);
    }
    if (x_) XCloseDisplay(x_);
  }

  static void Pump() {
    while (OsWindow_WaitEvents(0) > 0) {
    }
  }

  Rect ScreenRect(WINDOW* top) {
    XWindowAttributes a{};
    XGetWindowAttributes(x_, Window(OsSdl_GetX11Window(top->nativeWindow)), &a);
    return Rect{a.x, a.y, a.width, a.height};
  }

  // A left-button drag by the user from (x, y) by (dx, dy), in steps.
  void Drag(int32_t x, int32_t y, int32_t dx, int32_t dy) {
    PointerTo(x_, x, y);
    WaitFor([] { return false; }, Pump, 0.05);
    LeftButton(x_, true);
    WaitFor([] { return false; }, Pump, 0.05);
    for (int step = 1; step <= 4; ++step) {
      PointerTo(x_, x + dx * step / 4, y + dy * step / 4);
      WaitFor([] { return false; }, Pump, 0.03);
    }
    LeftButton(x_, false);
    WaitFor([] { return false; }, Pump, 0.1);
  }

  static bool display_;
  bool opened_ = false;
  Display* x_ = nullptr;
};

bool FrameDesktopTest::display_ = false;

TEST_F(FrameDesktopTest, DraggingADialogsGripResizesTheDialogNotTheMainWindow) {
  StandInWindowManager wm;
  ASSERT_TRUE(wm.start(37, 23));
  // The main window as the editor's: moved by a drag anywhere on it.
  WINDOW* main = Window_Create("FRAME", "Main", WindowLayout_Of(100, 100, 700, 500), nullptr, 0, {});
  ASSERT_NE(nullptr, main);
  Frame_SetStyle(main, 0xfd);
  // A resizable dialog inside it.
  WINDOW* dialog = Window_Create("FRAME", "Dialog", WindowLayout_Of(150, 100, 300, 200), main, 0, {});
  ASSERT_NE(nullptr, dialog);
  Frame_SetStyle(dialog, 0xcd);
  EXPECT_TRUE(WaitFor([&] { return ScreenRect(main).x == 137 && main->rect.x == 137 && main->rect.y == 123; }, Pump))
      << "the main window stays at " << main->rect.x << "," << main->rect.y << " for the platform";

  // The grip's place on the screen: the dialog's corner inside the native
  // window, which is where the window manager put it.
  Rect onDesktop;
  Window_GetScreenRect(dialog, &onDesktop);
  const Rect native = ScreenRect(main);
  const int32_t gripX = native.x + (onDesktop.x - main->rect.x) + onDesktop.width - 3;
  const int32_t gripY = native.y + (onDesktop.y - main->rect.y) + onDesktop.height - 3;
  Drag(gripX, gripY, 60, 40);
  EXPECT_EQ(360, dialog->rect.width);
  EXPECT_EQ(240, dialog->rect.height);
  EXPECT_EQ(150, dialog->rect.x);
  EXPECT_EQ(100, dialog->rect.y);
  EXPECT_EQ(137, ScreenRect(main).x) << "the main window moved";
  EXPECT_EQ(123, ScreenRect(main).y);
  EXPECT_EQ(137, main->rect.x);

  // Its body moves the main window, native window and all.
  Drag(native.x + 20, native.y + main->rect.height - 30, 50, 30);
  EXPECT_TRUE(WaitFor([&] { return ScreenRect(main).x == 187 && ScreenRect(main).y == 153; }, Pump))
      << ScreenRect(main).x << "," << ScreenRect(main).y;
  EXPECT_EQ(187, main->rect.x);
  EXPECT_EQ(153, main->rect.y);
  EXPECT_EQ(360, dialog->rect.width);
  Window_Destroy(main);
  Pump();
}

}  // namespace

// Xlib's macros end with this file: the files compiled after it in one
// batch use these words as names.
#undef None
#undef Bool
#undef Status
