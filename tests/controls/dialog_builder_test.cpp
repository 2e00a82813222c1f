// DialogBuilder dialogs answered inside their modal loops: field texts are
// typed in by a frame action, then the queued button is pushed through the
// real button, so the dialog's own handler runs.
#include <gtest/gtest.h>

#include <string>

#include "controls/controls_helper.h"
#include "controls/dialog_builder.h"
#include "controls/frame.h"
#include "controls/messagebox.h"
#include "controls/textfield.h"
#include "controls/textwin_testing.h"
#include "graphics/label.h"

using namespace ctltest;
using namespace textwin;

namespace {

std::string g_read;
std::vector<intptr_t> g_endReasons;
int32_t g_pushes = 0;

// "Rename Script": OK reads the field by id before ending the loop.
intptr_t RenameHandler(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == MSG_CHANGE_END && a == 10) g_endReasons.push_back(c);
  if (message == MSG_BUTTON_PUSHED) {
    ++g_pushes;
    if (a == DIALOG_OK) {
      g_read = TextField_GetText(Window_FindById(frame, 10));
      Window_EndModal(frame, 5);
    } else {
      Window_EndModal(frame, 2);
    }
    return 1;
  }
  return Window_CallClassProc(frame, message, a, b, c);
}

intptr_t DestroyingHandler(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == MSG_BUTTON_PUSHED) {
    Window_Destroy(frame);
    return 1;
  }
  return Window_CallClassProc(frame, message, a, b, c);
}

class DialogBuilderTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    Parent(800, 600);
    g_read.clear();
    g_endReasons.clear();
    g_pushes = 0;
  }
  void TearDown() override {
    Window_SetFrameHook(nullptr, nullptr);
    ControlTest::TearDown();
  }
  int32_t RowHeight() {
    svPomelBridge::FontMetrics m = svPomelBridge::FontMetrics_Create(12);
    return svPomelBridge::FontMetrics_LineHeight(m) + 8;
  }
};

TEST_F(DialogBuilderTest, PromptHandlerReadsItsFieldById) {
  SetFrameActions({[] {
    Type("Drums");
    return int32_t(1);
  }});
  QueueButton(DIALOG_OK);
  DialogBuilder builder(parent_, "Rename Script", 9);
  builder.addContent(10).addOk().addCancel().setHandler(RenameHandler);
  EXPECT_EQ(5, builder.run());
  EXPECT_EQ("Drums", g_read) << "the first field had the focus and took the typing";
  EXPECT_EQ(nullptr, parent_->first) << "the dialog is gone";
  // The builder runs again with a new frame; Cancel this time.
  QueueButton(DIALOG_CANCEL);
  EXPECT_EQ(2, builder.run());
  EXPECT_EQ(2, g_pushes);
}

TEST_F(DialogBuilderTest, TabInAFieldEndsItsPeriodTowardsTheHandler) {
  SetFrameActions({[] {
    Type("a");
    Hit(KEY_TAB);
    return int32_t(1);
  }});
  QueueButton(DIALOG_OK);
  DialogBuilder builder(parent_, "Values", 9);
  builder.addContent(10).addContent(11).addOk().setHandler(RenameHandler);
  EXPECT_EQ(5, builder.run());
  ASSERT_EQ(1u, g_endReasons.size());
  EXPECT_EQ(3, g_endReasons[0]);
  EXPECT_EQ("a", g_read);
}

TEST_F(DialogBuilderTest, DefaultProcedureAndLayout) {
  struct Case {
    bool ok, cancel;
    int32_t pushed;
  };
  const Case cases[] = {{false, false, DIALOG_OK}, {true, true, DIALOG_OK}, {true, true, DIALOG_CANCEL}};
  for (const Case& k : cases) {
    int32_t height = 0, buttons = 0;
    std::string title;
    SetFrameActions({[&]() -> int32_t {
      WINDOW* frame = Window_GetModal();
      height = frame->rect.height;
      title = frame->text.c_str();
      for (uint32_t id : {DIALOG_OK, DIALOG_CANCEL}) buttons += Window_FindById(frame, id) ? 1 : 0;
      return 1;
    }});
    QueueButton(k.pushed);
    DialogBuilder builder(parent_, nullptr, 0);
    if (k.ok) builder.addOk();
    if (k.cancel) builder.addCancel();
    EXPECT_EQ(0, builder.run()) << "the default procedure ends with 0 whatever the button";
    EXPECT_EQ("Alert", title);
    EXPECT_EQ(k.ok ? 2 : 1, buttons);
    WINDOW* probe = Window_Create("FRAME", "", WindowLayout(), parent_, 0, WindowCreatedCallback());
    Frame_SetStyle(probe, 205);
    const int32_t title_h = Frame_GetTitleHeight(probe);
    Window_Destroy(probe);
    EXPECT_EQ(RowHeight() + 4 + title_h + 16, height) << "no message, no fields: the button row alone";
  }
}

TEST_F(DialogBuilderTest, LongMessageWrapsAndGrowsTheDialog) {
  int32_t shortHeight = 0, longHeight = 0;
  for (int32_t* out : {&shortHeight, &longHeight}) {
    SetFrameActions({[out]() -> int32_t {
      *out = Window_GetModal()->rect.height;
      return 1;
    }});
    QueueButton(DIALOG_OK);
    DialogBuilder builder(parent_, "Invalid Command", 0);
    builder.setMessage(out == &shortHeight ? "This item cannot be deleted."
                                           : "This item cannot be deleted because another item refers to it, "
                                             "and removing it would leave that reference dangling for good.");
    builder.addOk();
    builder.run();
  }
  EXPECT_GT(longHeight, shortHeight + 5);
}

TEST_F(DialogBuilderTest, HandlerThatDestroysTheFrame) {
  QueueButton(DIALOG_OK);
  DialogBuilder builder(parent_, "Gone", 0);
  builder.addContent(10).addOk().setHandler(DestroyingHandler);
  EXPECT_EQ(0, builder.run());
  EXPECT_EQ(nullptr, parent_->first);
}

struct HookState {
  bool opened = false;
  int32_t result = -1;
  WINDOW* owner = nullptr;
};

int32_t OpenDialogFromHook(WINDOW* modal, void* data) {
  HookState* state = static_cast<HookState*>(data);
  if (state->opened) return 1;
  state->opened = true;
  (void)modal;
  DialogBuilder builder(state->owner, "Rename Script", 0);
  builder.addContent(10).addOk().addCancel().setHandler(RenameHandler);
  state->result = builder.run();
  return 1;
}

TEST_F(DialogBuilderTest, DialogOpenedFromAMessageBoxFrameHook) {
  HookState state;
  state.owner = parent_;
  Window_SetFrameHook(OpenDialogFromHook, &state);
  SetFrameActions({[] { return int32_t(1); },
                   [] {
                     Type("Bass");
                     return int32_t(1);
                   }});
  QueueButton(DIALOG_OK);  // the dialog, inside the box's first frame
  QueueButton(MB_OK);      // then the box
  EXPECT_EQ(MB_OK, MessageBox_Show("Notice", "Saved.", MB_OK, parent_));
  Window_SetFrameHook(nullptr, nullptr);
  EXPECT_EQ(5, state.result);
  EXPECT_EQ("Bass", g_read);
  EXPECT_EQ(nullptr, parent_->first);
  ASSERT_EQ(2u, AnsweredDialogs().size());
  EXPECT_EQ("dialog", AnsweredDialogs()[0]);
  EXPECT_EQ("messagebox", AnsweredDialogs()[1]);
}

}  // namespace
