// FRAME: moves with edge snapping and limits, resizing from the grip,
// Escape putting a drag back, Return and Escape as dialog pushes, the
// close icon, and maximise / restore by double-clicks on the title.
#include <gtest/gtest.h>

#include "controls/button.h"
#include "controls/controls_helper.h"
#include "controls/frame.h"
#include "platform/host/oswindow_headless_testing.h"
#include "platform/keys.h"

using namespace ctltest;

namespace {

class FrameTest : public ControlTest {
 protected:
  // A frame of 100 x 80 at (50, 40) inside a 400 x 300 parent.
  WINDOW* MakeFrame(uint32_t style) {
    WINDOW* frame = Make("FRAME", "Title", 50, 40, 100, 80, 1, Parent(400, 300));
    Frame_SetStyle(frame, style);
    return frame;
  }
  int32_t TitleH(WINDOW* frame) { return Frame_GetTitleHeight(frame); }
};

TEST_F(FrameTest, DefaultsAndClientLayout) {
  WINDOW* frame = MakeFrame(0x85);
  EXPECT_EQ(0x85u, static_cast<FRAMEWINDOW*>(frame)->style);
  EXPECT_GT(TitleH(frame), 8);
  Rect client;
  Window_GetClientRect(frame, &client);
  EXPECT_EQ(1, client.x);
  EXPECT_EQ(TitleH(frame), client.y);
  EXPECT_EQ(98, client.width);
  EXPECT_EQ(80 - TitleH(frame) - 1, client.height);
  Frame_SetStyle(frame, 0);
  Window_GetClientRect(frame, &client);
  EXPECT_EQ(0, client.y);
  EXPECT_EQ(100, client.width);
  EXPECT_TRUE(Window_IsContainer(frame));
  EXPECT_EQ(0x808080u, Window_GetColor(frame));
  EXPECT_EQ(0, Frame_SetStyle(Make("BUTTON", "b", 0, 0, 5, 5, 9, parent_), 0));
}

TEST_F(FrameTest, TitleDragSnapsWithinSevenPixelsAndKeepsFortyVisible) {
  struct Case {
    const char* name;
    int32_t dx, dy;
    int32_t x, y;
  };
  const Case cases[] = {
      {"7 pixels from the left edge snaps", -43, 0, 0, 40},
      {"8 pixels from the left edge does not", -42, 0, 8, 40},
      {"far left keeps 40 visible", -1000, 0, -60, 40},
      {"far up stops at the top", 0, -1000, 50, 0},
      {"right edge snaps", 245, 0, 300, 40},
      {"bottom edge snaps", 0, 175, 50, 220},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WINDOW* frame = MakeFrame(0x85);
    PointerRecord* mouse = Press(50 + 60, 40 + 5);
    EXPECT_TRUE(static_cast<FRAMEWINDOW*>(frame)->style & FRAME_MOVING);
    Move(mouse, 110 + k.dx, 45 + k.dy);
    EXPECT_EQ(k.x, frame->rect.x);
    EXPECT_EQ(k.y, frame->rect.y);
    Release(mouse);
    EXPECT_FALSE(static_cast<FRAMEWINDOW*>(frame)->style & FRAME_STATE_BITS);
    Window_Destroy(parent_);
    parent_ = nullptr;
  }
}

TEST_F(FrameTest, EscapePutsAMoveOrResizeBack) {
  WINDOW* frame = MakeFrame(0x85 | FRAME_STYLE_KEYBOARD | FRAME_STYLE_RESIZABLE);
  PointerRecord* mouse = Press(110, 45);
  Move(mouse, 150, 90);
  EXPECT_EQ(90, frame->rect.x);
  EXPECT_EQ(1, Window_SendMessage(frame, MSG_KEYDOWN, KEY_ESCAPE, 0, 0));
  EXPECT_EQ(50, frame->rect.x);
  EXPECT_EQ(40, frame->rect.y);
  Release(mouse);
  // Resize from the grip at the bottom-right corner.
  mouse = Press(50 + 98, 40 + 78);
  EXPECT_TRUE(static_cast<FRAMEWINDOW*>(frame)->style & FRAME_RESIZING);
  Move(mouse, 50 + 128, 40 + 98);
  EXPECT_EQ(130, frame->rect.width);
  EXPECT_EQ(100, frame->rect.height);
  EXPECT_EQ(1, Window_SendMessage(frame, MSG_KEYDOWN, KEY_ESCAPE, 0, 0));
  EXPECT_EQ(100, frame->rect.width);
  EXPECT_EQ(80, frame->rect.height);
  Release(mouse);
}

// A dialog whose procedure takes Escape first ends a move of its frame
// through Frame_CancelMove, whatever the frame's own keyboard style.
TEST_F(FrameTest, CancelMovePutsAMoveBackOnlyWhileOneIsUnderWay) {
  WINDOW* frame = MakeFrame(0x85);
  EXPECT_EQ(0, Frame_CancelMove(frame)) << "no move under way";
  PointerRecord* mouse = Press(110, 45);
  Move(mouse, 150, 90);
  EXPECT_EQ(90, frame->rect.x);
  EXPECT_EQ(1, Frame_CancelMove(frame));
  EXPECT_EQ(50, frame->rect.x);
  EXPECT_EQ(40, frame->rect.y);
  // The pointer is free: further moves carry nothing.
  Move(mouse, 170, 100);
  EXPECT_EQ(50, frame->rect.x);
  Release(mouse);
  EXPECT_EQ(0, Frame_CancelMove(frame));
}

// A top-level frame the user may resize by its grip lets the desktop resize
// its native window too, down to the window's minimum size; any other
// frame's native window stays pinned at its size.
TEST_F(FrameTest, AResizableTopLevelFrameLetsTheDesktopResizeIt) {
  WindowLayout layout = WindowLayout_Of(20, 30, 400, 300);
  layout.minWidth = 200;
  layout.minHeight = 150;
  WINDOW* frame = Window_Create("FRAME", "Main", layout, nullptr, 0, WindowCreatedCallback());
  ASSERT_NE(nullptr, frame);
  OsHeadlessWindow native;
  ASSERT_TRUE(OsHeadless_GetWindow(frame->nativeWindow, &native));
  EXPECT_EQ(0, native.resizable) << "a new native window is pinned";
  Frame_SetStyle(frame, 0x85 | FRAME_STYLE_RESIZABLE);
  ASSERT_TRUE(OsHeadless_GetWindow(frame->nativeWindow, &native));
  EXPECT_EQ(1, native.resizable);
  EXPECT_EQ(200, native.minWidth);
  EXPECT_EQ(150, native.minHeight);
  Frame_SetStyle(frame, 0x85);
  ASSERT_TRUE(OsHeadless_GetWindow(frame->nativeWindow, &native));
  EXPECT_EQ(0, native.resizable);
  Window_Destroy(frame);
}

TEST_F(FrameTest, ReturnAndEscapePushTheDialogButtons) {
  WINDOW* frame = MakeFrame(0x85 | FRAME_STYLE_KEYBOARD);
  std::vector<intptr_t> pushes;
  Window_SetProc(frame,
                 [](WINDOW* w, uint32_t m, intptr_t a, intptr_t b, intptr_t c) -> intptr_t {
                   if (m == MSG_BUTTON_PUSHED) Window_SetUserData(w, 0, Window_GetUserData(w, 0) * 10 + a);
                   return Window_CallClassProc(w, m, a, b, c);
                 },
                 0);
  EXPECT_EQ(0, Window_SendMessage(frame, MSG_KEYDOWN, KEY_RETURN, 0, 0)) << "no child of id 1";
  WINDOW* ok = Make("BUTTON", "OK", 5, 30, 40, 20, 1, frame);
  Make("BUTTON", "Cancel", 50, 30, 40, 20, 2, frame);
  Window_Enable(ok, 0);
  EXPECT_EQ(1, Window_SendMessage(frame, MSG_KEYDOWN, KEY_RETURN, 0, 0)) << "disabled OK: consumed";
  EXPECT_EQ(0, Window_GetUserData(frame, 0));
  Window_Enable(ok, 1);
  EXPECT_EQ(1, Window_SendMessage(frame, MSG_KEYDOWN, KEY_RETURN, 0, 0));
  EXPECT_EQ(1, Window_SendMessage(frame, MSG_KEYDOWN, KEY_ESCAPE, 0, 0));
  EXPECT_EQ(12, Window_GetUserData(frame, 0));
  Frame_SetStyle(frame, 0x85);
  EXPECT_EQ(0, Window_SendMessage(frame, MSG_KEYDOWN, KEY_RETURN, 0, 0)) << "keys need style 0x40";
}

TEST_F(FrameTest, CloseIconSendsCloseAndDoubleClickMaximisesAndRestores) {
  WINDOW* frame = MakeFrame(0x85 | FRAME_STYLE_ICONS | FRAME_STYLE_RESIZABLE);
  Window_SetProc(frame,
                 [](WINDOW* w, uint32_t m, intptr_t a, intptr_t b, intptr_t c) -> intptr_t {
                   if (m == MSG_CLOSE) Window_SetUserData(w, 1, Window_GetUserData(w, 1) + 1);
                   return Window_CallClassProc(w, m, a, b, c);
                 },
                 0);
  const int32_t ty = 40 + TitleH(frame) / 2;
  PointerRecord* mouse = Pointer_GetMouse();
  Move(mouse, 50 + 10, ty);
  EXPECT_EQ(1, static_cast<FRAMEWINDOW*>(frame)->hovered);
  Pointer_SetButtons(mouse, PF_LEFT);
  Pointer_SetButtons(mouse, 0);
  EXPECT_EQ(1, Window_GetUserData(frame, 1));

  // Title right of the icons: a double-click maximises, another restores.
  Move(mouse, 50 + 80, ty);
  EXPECT_EQ(4, static_cast<FRAMEWINDOW*>(frame)->hovered);
  Pointer_SetButtons(mouse, PF_LEFT | PF_DOUBLE);
  Pointer_SetButtons(mouse, 0);
  EXPECT_EQ(0, frame->rect.x);
  EXPECT_EQ(400, frame->rect.width);
  EXPECT_EQ(300, frame->rect.height);
  Move(mouse, 80, TitleH(frame) / 2);
  Pointer_SetButtons(mouse, PF_LEFT | PF_DOUBLE);
  Pointer_SetButtons(mouse, 0);
  EXPECT_EQ(50, frame->rect.x);
  EXPECT_EQ(40, frame->rect.y);
  EXPECT_EQ(100, frame->rect.width);
}

TEST_F(FrameTest, WithoutResizeStyleTheReduceAndEnlargePlacesAreTitle) {
  WINDOW* frame = MakeFrame(0x85 | FRAME_STYLE_ICONS);
  Move(Pointer_GetMouse(), 50 + 30, 40 + TitleH(frame) / 2);  // where reduce would be
  EXPECT_EQ(0, static_cast<FRAMEWINDOW*>(frame)->hovered);
}

TEST_F(FrameTest, BodyAndBorderPixels) {
  WINDOW* frame = MakeFrame(0x80);
  Frame_SetBackgroundColour(frame, 0x00007F);
  std::vector<uint32_t> p = Paint(frame, 10, 8);
  auto at = [&](int x, int y) { return p[size_t(y) * 10 + size_t(x)] & 0xFFFFFFu; };
  EXPECT_EQ(0x485858u, at(0, 4)) << "left border";
  EXPECT_EQ(0x485858u, at(9, 4)) << "right border";
  EXPECT_EQ(0x485858u, at(5, 7)) << "bottom border";
  EXPECT_EQ(0x485858u, at(5, 0)) << "top line without title";
  EXPECT_EQ(0x0000FEu, at(5, 4)) << "body";
}

// The title bar hides what lies under the frame, active or not: drawn over
// black and over white (colour words 0 and 0x7F7F7F), its pixels are the
// same (all but its bottom-right corner pixel, which its slice leaves
// open).
TEST_F(FrameTest, TitleBarIsOpaque) {
  WINDOW* frame = MakeFrame(0x85);
  Window_SetText(frame, "");
  const int32_t h = TitleH(frame);
  auto title = [&](uint32_t background) {
    std::vector<uint32_t> p = Paint(frame, 100, 80, background);
    p.resize(size_t(h) * 100 - 1);
    for (uint32_t& px : p) px &= 0xFFFFFFu;
    return p;
  };
  const std::vector<uint32_t> overBlack = title(0x000000);
  EXPECT_EQ(overBlack, title(0x7F7F7F)) << "the active title";
  // Another window modal: the title of a frame outside it is drawn "off".
  WINDOW* dialog = Make("FRAME", "Dialog", 200, 40, 100, 80, 2, parent_);
  ASSERT_NE(0, Window_BeginModal(dialog));
  const std::vector<uint32_t> offOverBlack = title(0x000000);
  EXPECT_NE(overBlack, offOverBlack) << "the title is drawn off";
  EXPECT_EQ(offOverBlack, title(0x7F7F7F)) << "the title outside the modal window";
  Window_EndModal(dialog, 1);
}

}  // namespace
