#include "controls/messagebox.h"
#include "controls/controls_testing.h"

#include <climits>
#include <deque>

#include "controls/frame.h"
#include "controls/stack.h"
#include "controls/stack_builder.h"
#include "controls/static_text.h"
#include "graphics/label.h"
#include "platform/keys.h"

using namespace svPomelBridge;

namespace {

DialogAnswerSeam g_seam;

constexpr int32_t kWidth = 220;
constexpr int32_t kMargin = 8;
constexpr int32_t kSpacing = 12;
constexpr int32_t kFontSize = 12;

struct ButtonName {
  int32_t flag;
  const char* text;
};
const ButtonName kOrder[] = {{MB_OK, "OK"},         {MB_YES, "Yes"},     {MB_NO, "No"},
                             {MB_CANCEL, "Cancel"}, {MB_RETRY, "Retry"}, {MB_IGNORE, "Ignore"}};

bool HasDescendant(WINDOW* root, uint32_t id) {
  std::deque<WINDOW*> queue;
  for (WINDOW* c = root->first; c; c = c->next) queue.push_back(c);
  while (!queue.empty()) {
    WINDOW* w = queue.front();
    queue.pop_front();
    if (w->id == id) return true;
    for (WINDOW* c = w->first; c; c = c->next) queue.push_back(c);
  }
  return false;
}

}  // namespace

void Dialog_SetAnswerSeam(const DialogAnswerSeam* seam) { g_seam = seam ? *seam : DialogAnswerSeam(); }

int32_t Dialog_ModalFrame(WINDOW* dialog, void* kind) {
  if (g_seam.onFrame) g_seam.onFrame(g_seam.user, dialog, static_cast<const char*>(kind));
  return 1;
}

void MessageBox_AddButtons(StackBuilder& row, int32_t buttons) {
  for (const ButtonName& b : kOrder) {
    if (buttons & b.flag) row.addButton(uint32_t(b.flag), b.text).flex(1);
  }
}

intptr_t MessageBox_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  const uint64_t serial = Window_GetSerial(window);
  if (intptr_t answer = Window_CallClassProc(window, message, a, b, c)) return answer;
  if (!Window_IsAlive(window, serial)) return 0;
  int32_t result = 0;
  if (message == MSG_BUTTON_PUSHED) {
    if (a > 0 && a <= INT32_MAX && HasDescendant(window, uint32_t(a))) result = int32_t(a);
  } else if (message == MSG_KEYDOWN && b == 0) {
    const bool control = Key_IsDown(KEY_CONTROL) != 0;
    switch (a) {
      case 'I': case 'i': result = MB_IGNORE; break;
      case 'N': case 'n': result = control ? 0 : MB_NO; break;
      case 'O': case 'o': result = MB_OK; break;
      case 'R': case 'r': result = MB_RETRY; break;
      case 'Y': case 'y': result = control ? 0 : MB_YES; break;
      case KEY_ESCAPE: result = MB_CANCEL; break;
      default: break;
    }
  } else if (message == MSG_CLOSE) {
    // Asked to close (the window manager's close of the box, or the
    // program's close request when the box is its only window): the box
    // ends as Escape ends it, so no caller reads it as a choice made.
    result = MB_CANCEL;
  }
  if (!result) return 0;
  Window_SetUserData(window, 0, result);
  Window_EndModal(window, 0);
  return 0;
}

int32_t MessageBox_ShowText(const char* title, const string* text, int32_t buttons, WINDOW* parent) {
  return MessageBox_Show(title, text ? text->c_str() : "", buttons, parent);
}

int32_t MessageBox_Show(const char* title, const char* text, int32_t buttons, WINDOW* parent) {
  WindowLayout layout = WindowLayout_Of(0, 0, kWidth, 0);
  layout.maxWidth = layout.maxHeight = INT_MAX;
  WINDOW* frame = Window_Create("FRAME", title ? title : "", layout, parent, 0, WindowCreatedCallback());
  if (!frame) return 0;
  const uint64_t serial = Window_GetSerial(frame);
  Frame_SetStyle(frame, 0x85);
  Window_SetProc(frame, MessageBox_Message, 0);

  // The content: the text over a row of buttons, inside margins of 8.
  int32_t total = 0;
  {
    StackBuilder builder =
        StackBuilder::vertical(frame, WindowLayout_Of(kMargin, kMargin, kMargin, kMargin, 0x33), 0);
    builder.setSpacing(kSpacing);
    FontMetrics metrics = FontMetrics_Create(kFontSize);
    const int32_t lineHeight = FontMetrics_LineHeight(metrics);
    LabelView measure = LabelView_Create();
    LabelView_SetFontSize(measure, kFontSize);
    LabelView_SetLayoutFlags(measure, 10);
    LabelView_SetText(measure, text ? text : "");
    const int32_t textH = LabelView_MeasureInBox(measure, kWidth - 2 * 16, 32767).height;
    // The label shows the text whole, past the 255 characters a window's
    // own text keeps.
    builder
        .addStatic(0, text ? text : "",
                   [text](WINDOW* label) {
                     Window_SetFlags(label, 0xF0);
                     Static_SetText(label, text ? text : "");
                   })
        .fixed(textH);
    builder
        .addStack(0, STACK_HORIZONTAL, [buttons](StackBuilder& row) { MessageBox_AddButtons(row, buttons); }, 5)
        .fixed(lineHeight + 8);
    total = builder.height();
  }
  if (!Window_IsAlive(frame, serial)) return 0;

  Window_Resize(frame, kWidth, Frame_GetTitleHeight(frame) + total + 16, 0);
  if (!Window_IsAlive(frame, serial)) return 0;
  Window_SetFocus(frame, 0);
  Window_Center(frame);
  if (!Window_IsAlive(frame, serial)) return 0;
  Window_RunModal(frame, 0, Dialog_ModalFrame, const_cast<char*>("messagebox"));
  if (!Window_IsAlive(frame, serial)) return 0;
  const int32_t result = int32_t(Window_GetUserData(frame, 0));
  Window_Destroy(frame);
  return result;
}
