#include "controls/dialog_builder.h"

#include <climits>

#include "controls/frame.h"
#include "controls/messagebox.h"
#include "controls/stack_builder.h"
#include "graphics/label.h"

using namespace svPomelBridge;

namespace {

constexpr uint32_t kFrameStyle = 205;
constexpr int32_t kWidth = 300;
constexpr int32_t kMaxWidth = 500;
constexpr int32_t kTextWidth = 284;

bool Lives(WINDOW* window, uint64_t serial) {
  return Window_IsAlive(window, serial) && !(Window_GetFlags(window) & WF_DESTROYED);
}

}  // namespace

intptr_t DialogBuilder_DefaultProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == MSG_BUTTON_PUSHED) {
    Window_EndModal(window, 0);
    return 1;
  }
  return Window_CallClassProc(window, message, a, b, c);
}

DialogBuilder::DialogBuilder(WINDOW* owner, const char* title, uint32_t frameId)
    : owner_(owner), frameId_(frameId), title_(title ? title : "Alert") {}

DialogBuilder& DialogBuilder::setMessage(const char* text) {
  message_ = text ? text : "";
  return *this;
}

DialogBuilder& DialogBuilder::setHandler(WindowMessageProc handler) {
  handler_ = handler;
  return *this;
}

DialogBuilder& DialogBuilder::addContent(uint32_t id, Created callback) {
  contents_.push_back({id, std::move(callback)});
  return *this;
}

DialogBuilder& DialogBuilder::addButton(uint32_t id, const char* caption, Created callback) {
  buttons_.push_back({id, caption ? caption : "Button", std::move(callback)});
  return *this;
}

DialogBuilder& DialogBuilder::addOk() { return addButton(DIALOG_OK, "OK"); }
DialogBuilder& DialogBuilder::addCancel() { return addButton(DIALOG_CANCEL, "Cancel"); }

int32_t DialogBuilder::run() {
  WINDOW* frame = Window_Create("FRAME", title_.c_str(), WindowLayout(), owner_, frameId_, WindowCreatedCallback());
  if (!frame) return 0;
  const uint64_t serial = Window_GetSerial(frame);
  Frame_SetStyle(frame, kFrameStyle);
  Window_SetProc(frame, handler_ ? handler_ : DialogBuilder_DefaultProc, 0);

  int32_t height = 0;
  {
    WindowLayout layout = WindowLayout_Of(8, 8, 8, 8, LAYOUT_STRETCH);
    StackBuilder builder = StackBuilder::vertical(frame, layout, 0);
    builder.setSpacing(5);
    builder.setFontSize(12);
    FontMetrics metrics = FontMetrics_Create(12);
    const int32_t row = FontMetrics_LineHeight(metrics) + 8;
    metrics.setBoundsSize(kTextWidth, metrics.boundsSize().height);
    if (!message_.empty()) {
      const IntSize size = FontMetrics_MeasureText(metrics, message_.c_str());
      builder.addStatic(0, message_.c_str(), [](WINDOW* label) { Window_SetFlags(label, 0xF0); })
          .fixed(size.height + 12);
    }
    for (const DialogContent& content : contents_) {
      if (!Lives(frame, serial)) return 0;
      builder.addTextField(content.id, content.callback).fixed(row);
    }
    if (!Lives(frame, serial)) return 0;
    const std::vector<DialogButton>& buttons = buttons_;
    builder
        .addStack(
            0, STACK_HORIZONTAL,
            [&buttons](StackBuilder& line) {
              if (buttons.empty()) {
                line.addButton(DIALOG_OK, "OK").flex(1);
                return;
              }
              for (const DialogButton& b : buttons) line.addButton(b.id, b.caption.c_str(), b.callback).flex(1);
            },
            8)
        .fixed(row + 4);
    height = builder.height();
  }
  if (!Lives(frame, serial)) return 0;

  const int32_t h = height + Frame_GetTitleHeight(frame) + 16;
  Window_Resize(frame, kWidth, h, 0);
  if (!Lives(frame, serial)) return 0;
  frame->layout.minWidth = kWidth;
  frame->layout.maxWidth = kMaxWidth;
  frame->layout.minHeight = frame->layout.maxHeight = h;
  Window_Center(frame);
  if (!Lives(frame, serial)) return 0;

  if (!contents_.empty()) {
    WINDOW* first = Window_FindById(frame, contents_.front().id);
    if (first) Window_SetFocus(first, 0);
    if (!Lives(frame, serial)) return 0;
  }

  const int32_t result = Window_RunModal(frame, 0, Dialog_ModalFrame, const_cast<char*>("dialog"));
  // A handler may have destroyed the frame during the loop.
  if (Lives(frame, serial)) Window_Destroy(frame);
  return result;
}
