// The message box: answered through the dialog answer queue by pushing its
// real buttons or by keys inside its modal loop.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "controls/controls_helper.h"
#include "controls/messagebox.h"
#include "platform/keys.h"

using namespace ctltest;

namespace {

class MessageBoxTest : public ControlTest {};

TEST_F(MessageBoxTest, PushedButtonIsTheResult) {
  Parent(600, 400);
  struct Case {
    int32_t buttons;
    int32_t pushed;
  };
  const Case cases[] = {{MB_OK, MB_OK}, {MB_YES | MB_NO, MB_NO}, {MB_YES | MB_NO | MB_CANCEL, MB_CANCEL},
                        {MB_RETRY | MB_IGNORE, MB_IGNORE}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.buttons);
    QueueButton(k.pushed);
    EXPECT_EQ(k.pushed, MessageBox_Show("Question", "Save the project?", k.buttons, parent_));
    EXPECT_EQ(nullptr, parent_->first) << "the box is gone";
  }
  EXPECT_EQ(4u, AnsweredDialogs().size());
}

TEST_F(MessageBoxTest, KeysAnswerWhetherOrNotTheButtonIsShown) {
  Parent(600, 400);
  struct Case {
    int32_t key;
    bool control;
    int32_t result;
  };
  const Case cases[] = {{KEY_ESCAPE, false, MB_CANCEL}, {'R', false, MB_RETRY}, {'I', false, MB_IGNORE},
                        {'O', false, MB_OK},            {'N', false, MB_NO},    {'Y', false, MB_YES}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    QueueKey(k.key);
    EXPECT_EQ(k.result, MessageBox_Show("Error", "Action Canceled", MB_OK, parent_));
  }
}

TEST_F(MessageBoxTest, ControlNAndControlYDoNotAnswer) {
  Parent(600, 400);
  Key_SetDown(KEY_CONTROL, 1);
  QueueKey('N');
  QueueKey('Y');
  Key_SetDown(KEY_CONTROL, 1);
  QueueButton(MB_NO);
  EXPECT_EQ(MB_NO, MessageBox_Show("Question", "Replace?", MB_YES | MB_NO, parent_));
  Key_SetDown(KEY_CONTROL, 0);
  EXPECT_EQ(3u, AnsweredDialogs().size()) << "the two keys were taken without ending the box";
}

TEST_F(MessageBoxTest, LayoutOfTheBox) {
  Parent(600, 400);
  WINDOW* seen = nullptr;
  int32_t width = 0, buttonCount = 0;
  SetFrameActions({[&]() -> int32_t {
    seen = Window_GetModal();
    width = seen ? seen->rect.width : 0;
    std::vector<WINDOW*> stack{seen};
    while (!stack.empty()) {
      WINDOW* w = stack.back();
      stack.pop_back();
      if (w->id == MB_OK || w->id == MB_CANCEL) ++buttonCount;
      for (WINDOW* c = w->first; c; c = c->next) stack.push_back(c);
    }
    return 1;
  }});
  QueueButton(MB_OK);
  EXPECT_EQ(MB_OK, MessageBox_Show("Title", "Text", MB_OK | MB_CANCEL, parent_));
  EXPECT_EQ(220, width);
  EXPECT_EQ(2, buttonCount);
}

TEST_F(MessageBoxTest, AnUnexpectedBoxFailsTheTestAndEndsWithZero) {
  Parent(600, 400);
  int32_t result = -1;
  EXPECT_NONFATAL_FAILURE(result = MessageBox_Show("Error", "Surprise", MB_OK, parent_), "unexpected dialog");
  EXPECT_EQ(0, result);
  EXPECT_EQ(nullptr, parent_->first);
}

}  // namespace
