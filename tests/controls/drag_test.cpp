// Drag and drop through a real mouse record under a modal image window:
// enter before leave, refusing targets asked again with their ancestors,
// the drop answer, a release over nothing, Escape, and one drag at a time.
#include <gtest/gtest.h>

#include <string>

#include "controls/controls_helper.h"
#include "controls/controls_testing.h"
#include "controls/drag.h"
#include "platform/keys.h"

using namespace ctltest;

namespace {

void NoPaint(WINDOW*, int32_t, int32_t) {}

class DragTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    Parent(300, 200);
    source = Make("CTLPARENT", "source", 0, 0, 50, 50, 1);
    a = Make("CTLPARENT", "A", 100, 0, 80, 80, 2);
    b = Make("CTLPARENT", "B", 200, 0, 80, 80, 3);
    inner = Make("CTLPARENT", "inner", 10, 10, 30, 30, 4, a);
    SetParentBehaviour([this](WINDOW* w, uint32_t m, intptr_t data, intptr_t x, intptr_t y) -> intptr_t {
      if (m >= MSG_DRAG_ENTER && m <= MSG_DRAG_DROP) {
        log += w->text.c_str() + std::string(":") + std::to_string(m - MSG_DRAG_ENTER) + " ";
        lastData = reinterpret_cast<void*>(data);
        if (m == MSG_DRAG_ENTER) return (w == a && acceptA) || w == b ? 1 : 0;
        if (m == MSG_DRAG_DROP) return 55;
      }
      return 0;
    });
  }
  // Frames that move the mouse through the points and then release it.
  void Script(std::vector<std::pair<int32_t, int32_t>> points, bool release = true) {
    std::vector<std::function<int32_t()>> actions;
    for (auto [x, y] : points) {
      actions.push_back([x, y]() {
        Pointer_MoveTo(Pointer_GetMouse(), x, y);
        return 1;
      });
    }
    if (release) {
      actions.push_back([]() {
        Pointer_SetButtons(Pointer_GetMouse(), 0);
        return 1;
      });
    }
    SetFrameActions(actions);
  }
  intptr_t Start() {
    PointerRecord* mouse = Press(10, 10);
    int data = 0;
    intptr_t r = Drag_Start(mouse, NoPaint, 16, 16, &data, 10, 10, source);
    EXPECT_TRUE(lastData == nullptr || lastData == &data);
    return r;
  }
  WINDOW *source = nullptr, *a = nullptr, *b = nullptr, *inner = nullptr;
  bool acceptA = true;
  std::string log;
  void* lastData = nullptr;
};

TEST_F(DragTest, EnterComesBeforeLeaveAndTheDropAnswerIsTheResult) {
  Script({{120, 50}, {130, 50}, {220, 50}});
  EXPECT_EQ(55, Start());
  // 0 enter, 1 move, 2 leave, 3 drop.
  EXPECT_EQ("A:0 A:1 B:0 A:2 B:3 ", log);
  EXPECT_EQ(0, Drag_IsBusy());
  EXPECT_EQ(nullptr, Window_GetModal());
  EXPECT_EQ(3, [&] { int n = 0; for (WINDOW* c = parent_->first; c; c = c->next) ++n; return n; }())
      << "the image window is gone";
}

TEST_F(DragTest, RefusingTargetIsAskedAgainWithItsAncestors) {
  acceptA = false;
  Script({{115, 15}, {116, 16}});
  EXPECT_EQ(0, Start()) << "released over no accepting window";
  EXPECT_EQ("inner:0 A:0 inner:0 A:0 ", log) << "no drop, asked at every move";
}

TEST_F(DragTest, EscapeLeavesAndCancels) {
  SetFrameActions({[]() {
                     Pointer_MoveTo(Pointer_GetMouse(), 220, 50);
                     return 1;
                   },
                   []() {
                     Window_SendMessage(Window_GetModal(), MSG_KEYDOWN, KEY_ESCAPE, 0, 0);
                     return 1;
                   }});
  EXPECT_EQ(0, Start());
  EXPECT_EQ("B:0 B:2 ", log);
  Pointer_SetButtons(Pointer_GetMouse(), 0);
}

TEST_F(DragTest, OneDragAtATimeAndNullArgumentsRefuse) {
  intptr_t nested = -1;
  SetFrameActions({[&]() {
                     int other = 0;
                     nested = Drag_Start(Pointer_GetMouse(), NoPaint, 4, 4, &other, 0, 0, source);
                     return 1;
                   },
                   []() {
                     Drag_End();
                     return 1;
                   }});
  EXPECT_EQ(0, Start());
  EXPECT_EQ(0, nested);
  Pointer_SetButtons(Pointer_GetMouse(), 0);
  EXPECT_EQ(0, Drag_Start(nullptr, NoPaint, 4, 4, nullptr, 0, 0, source));
  EXPECT_EQ(0, Drag_Start(Pointer_GetMouse(), nullptr, 4, 4, nullptr, 0, 0, source));
  EXPECT_EQ(0, Drag_Start(Pointer_GetMouse(), NoPaint, 4, 4, nullptr, 0, 0, nullptr));
  EXPECT_EQ(0, Drag_StartBitmap(Pointer_GetMouse(), nullptr, nullptr, 0, 0, source));
}

}  // namespace
