// DialogBuilder: builds and runs a small modal dialog, a FRAME with a title,
// an optional message, one-line text entry fields and a row of buttons.
// The caller fills a builder, optionally gives it a message procedure for
// the frame (it receives every control's notification with the control's
// id, through the stacks in between) and calls run, which returns when the
// procedure ends the modal loop or the frame is destroyed. The dialog
// exists only during run: a handler reads its fields (by id, from the
// frame) before it ends the loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "window/window.h"

constexpr uint32_t DIALOG_OK = 1;
constexpr uint32_t DIALOG_CANCEL = 2;

struct DialogContent {
  uint32_t id = 0;
  std::function<void(WINDOW*)> callback;
};

struct DialogButton {
  uint32_t id = 0;
  std::string caption;
  std::function<void(WINDOW*)> callback;
};

class DialogBuilder {
 public:
  using Created = std::function<void(WINDOW*)>;

  // A null title becomes "Alert".
  DialogBuilder(WINDOW* owner, const char* title, uint32_t frameId);
  ~DialogBuilder() = default;

  // Null becomes empty.
  DialogBuilder& setMessage(const char* text);
  DialogBuilder& setHandler(WindowMessageProc handler);
  DialogBuilder& addContent(uint32_t id, Created callback = nullptr);
  // A null caption becomes "Button".
  DialogBuilder& addButton(uint32_t id, const char* caption, Created callback = nullptr);
  DialogBuilder& addOk();
  DialogBuilder& addCancel();
  // Builds the dialog, runs it modally, destroys it (when it still lives)
  // and answers the modal result: 0 when the frame could not be created or
  // was destroyed before the loop ended.
  int32_t run();

 private:
  WINDOW* owner_ = nullptr;
  uint32_t frameId_ = 0;
  std::string title_;
  std::string message_;
  WindowMessageProc handler_ = nullptr;
  std::vector<DialogContent> contents_;
  std::vector<DialogButton> buttons_;
};

// The frame procedure without a handler: MSG_BUTTON_PUSHED ends the modal
// loop with 0 and answers 1; every other message goes to the FRAME class.
intptr_t DialogBuilder_DefaultProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
